// The work table of prepared lines.
#include "EntryWorkTable.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "platform/vb/Variant.h"

namespace fo::transfer {

namespace {

// A text column of the given size that accepts empty strings.
dao::Field text(const char* name, int size)
{
    dao::Field f(QLatin1String(name), dao::dbText, size);
    f.AllowZeroLength = true;
    return f;
}

// A required column whose default value is "0".
dao::Field required(const char* name, int type)
{
    dao::Field f(QLatin1String(name), type);
    f.Required = true;
    f.DefaultValue = QStringLiteral("0");
    return f;
}

} // namespace

// The suffix is appended to "TMPECR"; for example, suffix "2" gives "TMPECR2" and an empty suffix
// gives "TMPECR".
QString EntryWorkTableName(const QString& suffix)
{
    return QStringLiteral("TMPECR") + suffix;
}

// The column list is fixed. thirdPartyDetails adds CodeTiers (8) and NomTiers (30), both
// defaulting to a quoted empty string. An index named JournalDatePiece covers Journal, date and
// Piece.
dao::TableDef EntryWorkTableDef(const QString& name, bool thirdPartyDetails)
{
    dao::TableDef t;
    t.Name = name;
    t.Fields = { text("Journal", 5), text("Reference", 9), text("Compte", 9), text("LibelleCompte", 60),
        text("Libmanu", 60), dao::Field(QStringLiteral("date"), dao::dbDate), required("Debit", dao::dbCurrency),
        required("Credit", dao::dbCurrency), required("DebitDev", dao::dbCurrency), required("CreditDev", dao::dbCurrency),
        required("Cours", dao::dbDouble), required("idRgl", dao::dbLong), required("Piece", dao::dbLong), text("Devise", 8),
        required("FlRemise", dao::dbBoolean) };
    if (thirdPartyDetails) {
        dao::Field code = text("CodeTiers", 8);
        code.DefaultValue = QStringLiteral("\"\"");
        dao::Field name30 = text("NomTiers", 30);
        name30.DefaultValue = QStringLiteral("\"\"");
        t.Fields.push_back(code);
        t.Fields.push_back(name30);
    }
    dao::Index index;
    index.Name = QStringLiteral("JournalDatePiece");
    // parseFields takes the field names separated by ";".
    index.Fields = dao::Index::parseFields(QStringLiteral("Journal;date;Piece"));
    t.Indexes.push_back(index);
    return t;
}

void StoreEntryWorkTable(dao::Database& db, const QString& suffix, bool thirdPartyDetails, const EntryLines& lines)
{
    const QString name = EntryWorkTableName(suffix);
    try {
        db.deleteTableDef(name);
    } catch (const vb::RuntimeError&) {
        // none left by an earlier run
    }
    // The table is created anew on every call, so no rows from an earlier store remain and the
    // third-party columns match this call's flag.
    db.appendTableDef(EntryWorkTableDef(name, thirdPartyDetails));
    dao::Workspace& ws = db.workspace();
    // The table is created before the transaction begins; all rows are added inside it.
    ws.BeginTrans();
    try {
        auto rs = db.OpenRecordset(name, dao::dbOpenTable);
        for (const EntryLine& l : lines) {
            rs->AddNew();
            rs->setValue(QStringLiteral("Journal"), vb::Variant(l.journal));
            rs->setValue(QStringLiteral("Reference"), vb::Variant(l.reference));
            rs->setValue(QStringLiteral("Compte"), vb::Variant(l.compte));
            rs->setValue(QStringLiteral("LibelleCompte"), vb::Variant(l.libelleCompte));
            rs->setValue(QStringLiteral("Libmanu"), vb::Variant(l.libmanu));
            rs->setValue(QStringLiteral("date"), vb::Variant(l.date));
            rs->setValue(QStringLiteral("Debit"), vb::Variant(l.debit));
            rs->setValue(QStringLiteral("Credit"), vb::Variant(l.credit));
            rs->setValue(QStringLiteral("DebitDev"), vb::Variant(l.debitDev));
            rs->setValue(QStringLiteral("CreditDev"), vb::Variant(l.creditDev));
            rs->setValue(QStringLiteral("Cours"), vb::Variant(l.cours));
            rs->setValue(QStringLiteral("idRgl"), vb::Variant(l.idRgl));
            rs->setValue(QStringLiteral("Piece"), vb::Variant(l.piece));
            rs->setValue(QStringLiteral("Devise"), vb::Variant(l.devise));
            rs->setValue(QStringLiteral("FlRemise"), vb::Variant(l.flRemise));
            // Third-party values are written only when those columns exist.
            if (thirdPartyDetails) {
                rs->setValue(QStringLiteral("CodeTiers"), vb::Variant(l.codeTiers));
                rs->setValue(QStringLiteral("NomTiers"), vb::Variant(l.nomTiers));
            }
            rs->Update();
        }
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        throw;
    }
}

} // namespace fo::transfer
