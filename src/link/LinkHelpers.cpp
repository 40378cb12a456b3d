// Small helpers of the linked-applications module.
#include "link/LinkHelpers.h"

#include "app/company/CompanySession.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

namespace fo::link {

// Only carriage returns (character 13) are replaced, so a Windows line end "a\r\nb" becomes
// "a@\nb", with the line feed still in place.
QString MarkLineBreaks(const QString& text)
{
    QString marked = text;
    marked.replace(QChar(13), QLatin1Char('@'));
    return marked;
}

QString ListCodeName(const QString& listCode, const vb::Variant& code)
{
    // A Null or blank variant, or a code of spaces only, returns "" before any table is opened.
    if (core::IsBlank(code) || code.toString().trimmed().isEmpty())
        return {};
    QString table;
    // Only these two list codes map to a table; any other list code returns "" without touching
    // the database.
    if (listCode == QLatin1String("LBQEUSU"))
        table = QStringLiteral("BqUsuelle");
    else if (listCode == QLatin1String("LJOURN"))
        table = QStringLiteral("Journaux");
    else
        return {};
    std::shared_ptr<dao::Database> db = core::dataAccessSettings().companyDatabase;
    if (!db)
        return {};
    // Any runtime error from opening, indexing or seeking (for example a missing table or index)
    // gives "" instead of reaching the caller.
    try {
        std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(table, dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Code"));
        rs->Seek(QStringLiteral("="), vb::Variant(code.toString()));
        return rs->NoMatch() ? QString() : core::FieldValue(*rs, QStringLiteral("Nom")).toString();
    } catch (const vb::RuntimeError&) {
        return {};
    }
}

void CurrencyNameAndSymbol(const QString& code, QString& name, QString& symbol)
{
    // Both outputs are cleared first, so every early return leaves them empty.
    name.clear();
    symbol.clear();
    std::shared_ptr<dao::Database> db = core::dataAccessSettings().companyDatabase;
    if (!db)
        return;
    try {
        std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(QStringLiteral("DeviseE"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Code"));
        rs->Seek(QStringLiteral("="), vb::Variant(code));
        if (rs->NoMatch())
            return;
        name = core::FieldValue(*rs, QStringLiteral("Nom")).toString();
        symbol = core::FieldValue(*rs, QStringLiteral("Symbole")).toString();
    } catch (const vb::RuntimeError&) {
        // Cleared again because name may already be set when reading the symbol fails.
        name.clear();
        symbol.clear();
    }
}

namespace {

vb::Variant today()
{
    return vb::Variant(vb::Today());
}

// Any nonzero numeric value counts as set, so both -1 and 1 are true.
bool flag(const dao::Recordset& rs, const char* field)
{
    return core::NumericValue(rs.value(QString::fromLatin1(field))) != 0;
}

} // namespace

vb::Variant ItemConversionDate(const dao::Recordset& rs, int mode)
{
    // A currency never written (Null) is no currency either.
    if (core::NullToText(rs.value(QStringLiteral("CodeDevise"))).toString().isEmpty())
        return today();
    // In mode 2 the order of the tests matters. A credit note with no remittance, or one paid in
    // mode "E", takes DateA. Otherwise mode "E" or an unpaid row takes DateR, and then a row with
    // no remittance takes DateE. Example: FlAvoir -1, FlImpaye 0, Numremise 12, ModeP "C" fails
    // the first three tests and reads the date of remittance 12.
    switch (mode) {
    case 0:
        return rs.value(QStringLiteral("DateR"));
    case 1:
        return rs.value(QStringLiteral("DateE"));
    case 2: {
        // The numeric value is cast to qint32, so a fractional number is truncated.
        const qint32 remittance = static_cast<qint32>(core::NumericValue(rs.value(QStringLiteral("Numremise"))));
        const QString modeP = core::NullToText(rs.value(QStringLiteral("ModeP"))).toString();
        if (flag(rs, "FlAvoir") && (remittance == 0 || modeP == QLatin1String("E")))
            return rs.value(QStringLiteral("DateA"));
        if (modeP == QLatin1String("E") || flag(rs, "FlImpaye"))
            return rs.value(QStringLiteral("DateR"));
        if (remittance == 0)
            return rs.value(QStringLiteral("DateE"));
        // This lookup is outside any try block, so errors from opening "Remise" reach the caller.
        // When the company is not open or the remittance is not found, the result is DateE.
        std::shared_ptr<dao::Database> db = core::dataAccessSettings().companyDatabase;
        if (db) {
            std::unique_ptr<dao::Recordset> remise = db->OpenRecordset(QStringLiteral("Remise"), dao::dbOpenTable);
            remise->setIndex(QStringLiteral("Numero"));
            remise->Seek(QStringLiteral("="), vb::Variant(remittance));
            if (!remise->NoMatch())
                return remise->value(QStringLiteral("Date"));
        }
        return rs.value(QStringLiteral("DateE"));
    }
    default:
        return today();
    }
}

QString FolderInUseText()
{
    return QStringLiteral("i#Le Dossier est en cours d'utilisation par une autre@applicatication (Novark, Comptabilité, "
                          "Access...).@@Veuillez sortir de ces logiciels avant de procéder@à une sauvegarde.");
}

bool CheckFolderNotInUse(const std::function<void(const QString& text, const QString& title)>& show)
{
    app::CompanySession& session = app::companySession();
    // Nothing open, nothing to back up and nobody to reopen.
    if (!session.companyDatabase() || core::programState().companyFolder.isEmpty())
        return true;
    // The program's own connection is released first; while it is held, the exclusive opening
    // below would report the file in use.
    session.UnloadCompany();
    core::errorServices().ShowStatusMessage(QString());
    bool free = true;
    const QString path = core::programState().companyFolder + QStringLiteral("Vestrel.mdb");
    try {
        // The database is closed at once: the check only needs to know whether the exclusive
        // opening succeeds.
        std::shared_ptr<dao::Database> db = core::OpenDatabase(path, true);
        core::CloseDatabase(db);
    } catch (const vb::RuntimeError& e) {
        free = false;
        // Only these two error numbers get the folder-in-use text. Every other error shows its own
        // description, and the result is still false.
        const bool inUse = e.number() == dao::err::AlreadyExclusive || e.number() == dao::err::FileInUse;
        if (show)
            show(inUse ? FolderInUseText() : QStringLiteral("!#") + e.description(), QStringLiteral("Sauvegarde"));
    }
    // The company is reopened whatever the outcome, including after a failed check.
    session.OpenCompany();
    return free;
}

} // namespace fo::link
