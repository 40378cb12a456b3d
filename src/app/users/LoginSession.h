// Who is logged in to the open company, the last user of each workstation, and the hand-over of
// the login to linked programs and from a command line.
#pragma once

#include "platform/win/Launcher.h"

#include <QMap>
#include <QString>
#include <functional>

namespace fo::app {

class UserStore;

struct LoginSession {
    // "" with the company password and without login.
    QString user;
    // The password in capitals as accepted; kept in memory only, for the linked programs.
    QString password;
    QString rightsText;

    void clear() { *this = LoginSession{}; }
};

// The one instance of the program.
LoginSession& loginSession();

// The rights catalogue's LoadUserRights, set by the program; none: nothing is loaded.
void SetUserRightsLoader(std::function<void(const QString& rightsText)> loader);
void LoadUserRightsText(const QString& rightsText);

// Key "Utilisateur" of the section "Poste : " + station number of the company profile.
QString ReadLastUser();
void WriteLastUser(const QString& user);

// The check of "/UTIMOT:" user and password at company opening, without window.
struct CommandLineLoginResult {
    bool accepted = false;
    QString user;
    QString password;
    QString rightsText;
};
// No user given: accepted without a current user. Otherwise the user must exist and the password
// match; both are compared in capitals.
CommandLineLoginResult CheckCommandLineLogin(const UserStore& store, const QString& user, const QString& password);

// A linked program receives the login in its environment, never on its command line (which
// any local user can read): the variable holds user + ":" + password.
constexpr const char* LoginEnvironmentVariable = "FO_UTIMOT";
QMap<QString, QString> LinkedProgramEnvironment(const QString& user, const QString& password);
// The start of a linked program: "/Uti:" + user and "/DerSoc:" + company folder as arguments,
// the login in the environment.
win::LaunchRequest LinkedProgramRequest(const QString& program, const QString& user, const QString& password,
                                        const QString& companyFolder);
// The same hand-over received by this program: false when the variable is absent; else the user
// and password in capitals, split at the first ":".
bool LoginFromEnvironment(QString& user, QString& password);

} // namespace fo::app
