// Puts the login of the users table into the company opening's hooks.
#pragma once

namespace fo::app {

struct CompanyHooks;
struct StartupServices;

// checkUser: the "/UTIMOT:" user and password against SysUtil, without window; loginWindow:
// frmPassWord. Both leave the accepted user in loginSession().
void InstallLoginHooks(CompanyHooks& hooks);

// The login hooks of the program's company opening, and the computer identifier window as the
// start-up's identifier prompt.
void InstallLoginServices(StartupServices& services);

} // namespace fo::app
