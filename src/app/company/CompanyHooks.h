// What opening, loading and closing a company ask of the windows and of later subsystems. Each
// empty slot does what the program does with nothing of that kind configured.
#pragma once

#include "app/company/CompanyVersions.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace fo::dao {
class Database;
}

namespace fo::app {

struct LoginResult {
    bool accepted = false;
    QString user; // "" when accepted without a current user
    QString password;
    QString rightsText;
    bool rightsLoaded = false; // the login already loaded them
};

struct CompanyHooks {
    // Questions and messages (ShowMessage). Empty: nothing shown, the default button (0).
    AskFunction ask;
    // A trapped error with its tag (ReportError). Empty: nothing reported.
    std::function<void(int number, const QString& text, const QString& tag)> reportError;

    // Users: a given user and password against the company's users. Empty: accepted without
    // user only when the company has no users at all.
    std::function<LoginResult(dao::Database& company, const QString& user, const QString& password)> checkUser;
    // Users: the login window (GetPassWord of frmPassWord). Empty: no window can ask, so access
    // is granted only when the company has no users.
    std::function<LoginResult(dao::Database& company)> loginWindow;
    // Users: the login this program accepted at its opening becomes its login session (a linked
    // program's check never does). Empty: none kept.
    std::function<void(const LoginResult&)> loginAccepted;
    // Rights: load the user's rights text. Empty: nothing forbidden.
    std::function<void(const QString& rightsText)> loadUserRights;
    // Rights: may this company be opened (CheckTaskAllowed). Empty: yes.
    std::function<bool(const QString& code)> checkTaskAllowed;
    // Rights: release the company's task (ReleaseTask). Empty: none registered.
    std::function<void()> releaseTask;
    // Main menus: disable the company menus after an opening passed over an error. Empty: none.
    std::function<void()> disableCompanyMenus;

    // Linked applications: check the link (VerifyApplicationLink); false when the master
    // application cannot be reached, which fails the opening. Empty: no linked application.
    std::function<bool()> verifyApplicationLink;
    // Linked applications: close their shared recordsets and databases; the master's letter.
    std::function<void()> closeSourceAppRecordsets;
    std::function<void()> closeSourceAppDatabases;
    std::function<QString()> sourceAppLetter;
    // Company record DefSte: the program-wide company settings. Empty: the name is line 1 of
    // the company's "Ste.Dat" and the settings keep their defaults.
    std::function<void()> loadCompanyRecord;
    // Calendar: open, close, the alarms of the day. Empty: no calendar.
    std::function<void()> openCalendar;
    std::function<void()> closeCalendar;
    std::function<void()> showCalendarAlarms;
    // What is bound to the open company (preferences, window positions): after an opening that
    // left it usable, and before its databases close. Empty: nothing bound.
    std::function<void()> companyOpened;
    std::function<void()> companyUnloaded;
    // The open company was replaced under the program (a restore): what shows its data goes.
    std::function<void()> companyForgotten;
    // Main window: its title, its hourglass.
    std::function<void()> rebuildTitle;
    std::function<void()> removeCompanyFromTitle;

    // Loading after opening, in order. Empty: nothing to do.
    std::function<void()> showUtilityMenus; // Util 11 and 12
    std::function<void(bool restricted)> setListRestriction;
    std::function<void()> initPreferences;
    std::function<void()> buildOutputChoice;
    std::function<void()> generateOptionMenu; // MainOption 1006 and Pub_GenereOptionMenu
    std::function<void()> purgeHistory;
    // Speed indexes: build those the open company lacks, once, with a progress window the user
    // can interrupt. Empty: built without a window.
    std::function<void()> buildSpeedIndexes;
    // Columns a file made by an earlier release lacks, added and filled once. Empty: none.
    std::function<void()> upgradeCompany;
    // Remittances: say which committed remittances' files never reached the bank. Empty: none.
    std::function<void()> showUnsentBankFiles;
    std::function<bool(int right)> hasRight; // empty: granted
};

// The program's one set, filled at start-up.
CompanyHooks& companyHooks();

} // namespace fo::app
