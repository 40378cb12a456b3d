// The linked applications' databases, the shared recordsets of the company database and the
// link check run at every company opening.
#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace fo::link {

struct LinkedAppState {
    // Handles by group letter: C, G, T, P, E, A, R. Only C, E and T are ever opened.
    std::shared_ptr<dao::Database> DbAppC, DbAppG, DbAppT, DbAppP, DbAppE, DbAppA, DbAppR;
    // Shared recordsets of the company database; users set the index before every search.
    std::unique_ptr<dao::Recordset> RsBqUsuelle, RsEcheance, RsJournaux, RsReglement, RsLien;
    QString MessageLien;
    int NbLiensAbsents = 0;
    QString CodeAppMaitre;
    QString RepertAppMaitre;
    // The last link check made the company opening fail (the master's database could not be
    // opened, or no application is linked at all).
    bool openingFailed = false;
    // The company folder the last link check ran for.
    QString checkedCompanyFolder;

    // The handle serving a letter (nullptr for a letter outside the table).
    std::shared_ptr<dao::Database>* handleOf(const QString& letter);
};

LinkedAppState& linkedAppState();

// What higher subsystems lend the linked applications' module.
struct LinkServices {
    // ConvertAmount (amount, date, from, to, source letter). Empty: equal codes unchanged and the
    // fixed Franc-Euro rate; any other pair cannot be converted (nullopt).
    std::function<std::optional<vb::Currency>(vb::Currency amount, const vb::Variant& date, const QString& from,
        const QString& to, const QString& letter)>
        convertAmount;

    std::optional<vb::Currency> ConvertAmount(vb::Currency amount, const vb::Variant& date, const QString& from,
        const QString& to, const QString& letter) const;
};

LinkServices& linkServices();

// Texts of the link check.
QString NoLinkText();
QString LinkNoLongerValidText(const QString& code);
QString LinkMessageTitle();

// The folder of an application's data as the company profile records it ("\" or "/", relative
// to the data folder when not absolute), ending with "/"; "" when none is recorded.
QString LinkedFolderOf(const QString& code);
// The full path of a letter's database in its recorded folder, "" when none is recorded.
QString LinkedDatabasePath(const QString& letter);

std::shared_ptr<dao::Database> OpenLinkedDatabase(const QString& letter);
// A table of the letter's database in table mode; none for a closed handle, a missing table or a
// letter outside the table. Never shows a message.
std::unique_ptr<dao::Recordset> OpenSourceAppRecordset(const QString& letter, const QString& table);
void CloseSourceAppDatabases();
void CloseSourceAppRecordsets();
void CheckApplicationLink();

} // namespace fo::link
