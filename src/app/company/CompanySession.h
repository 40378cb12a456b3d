// The open company: opening the last one at start-up, opening, unloading and closing, with the
// last-company mark "DerSoc" of the workstation.
#pragma once

#include "app/company/CompanyHooks.h"

#include <QString>
#include <memory>

namespace fo::dao {
class Database;
}

namespace fo::app {

// Results of OpenCompany.
enum CompanyOpenStatus { CompanyOpened = 0, CompanyFailed = 1, CompanyOpenedAfterError = 2 };

// "DerSoc": a mark followed by the company code.
struct LastCompanyMark {
    QChar mark; // '#' while open, '-' once closed normally, null when missing
    QString code; // at most 8 characters, trimmed
    static LastCompanyMark parse(const QString& stored);
};

class CompanySession {
public:
    explicit CompanySession(CompanyHooks& hooks = companyHooks());

    // The company of "/DERSOC:" or of the workstation's mark; leaves the code empty when none
    // could be opened.
    void OpenLastCompany();
    // Opens the company whose code is set (ProgramState::companyCode).
    int OpenCompany(bool login = false, const QString& user = {}, const QString& password = {});
    // The automation class's way in: sets the code and opens with a login by user and password.
    // A protected company is refused without a valid user, as for a user at the keyboard.
    int OpenCompanyAs(const QString& code, const QString& user, const QString& password);
    // Closes the open company's databases without ending anything; the code stays set.
    void UnloadCompany();
    // The "-" mark and every open database closed; the company fields cleared. Ending the
    // program is the caller's (the main window's unloading).
    void CloseCompany();
    // After an unloading whose folder was replaced (a restore): the "-" mark and the company
    // fields cleared, so that the company choice offers it again; other databases stay open.
    void ForgetCompany();

    int status() const { return m_status; }
    // How many openings ended with the company open (status 0 or 2): the main window tells a
    // new company from a choice window left with the same one.
    int openings() const { return m_openings; }
    const std::shared_ptr<dao::Database>& companyDatabase() const { return m_company; }
    const std::shared_ptr<dao::Database>& paramDatabase() const { return m_param; }
    // The password of the current user, in memory only (handed to linked programs).
    const QString& currentPassword() const { return m_password; }

    static QString lastCompanyKey() { return QStringLiteral("DerSoc"); }
    static QString workstationSection();
    static QString unfinishedSessionText(const QString& code);
    static QString openErrorText();
    // Users in the company's SysUtil that a login must satisfy: any named user, or a company
    // password that is not empty.
    static bool IsProtected(dao::Database& company);
    // The company's only protection is one company password that is not empty.
    static bool ProtectedByCompanyPassword(dao::Database& company);
    // A user and password given without the login window (a command line, a linked program):
    // no user opens an unprotected company, or one whose company password is given right; named
    // users need their name. Nothing of the program's login session changes.
    LoginResult CheckGivenUser(dao::Database& db, const QString& user, const QString& password) const;

private:
    int openCompany(bool login, const QString& user, const QString& password);
    LoginResult loginWindow(dao::Database& db) const;
    void loadDefaultCompanyRecord() const;
    void writeMark(QChar mark, const QString& code) const;
    int ask(const QString& text, const QString& title, const QString& buttons) const;

    CompanyHooks& m_hooks;
    int m_status = CompanyOpened;
    int m_openings = 0;
    std::shared_ptr<dao::Database> m_company;
    std::shared_ptr<dao::Database> m_param;
    QString m_password;
};

// The program's one session.
CompanySession& companySession();

} // namespace fo::app
