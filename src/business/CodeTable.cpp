/*
 * Row helpers for the record classes whose tables are opened in table mode on the company
 * database. OpenIndexedTable takes the database from recordServices(), opens the table and makes
 * the index current, so callers can Seek straight away; SeekCode and SeekNumber both depend on
 * that current index. The Field readers turn Null into neutral values so a record class can copy a
 * row without testing each field, and DateForField turns an Empty date back into Null when
 * writing.
 */
#include "CodeTable.h"

#include "RecordServices.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"

namespace fo::business {

std::unique_ptr<dao::Recordset> OpenIndexedTable(const QString& table, const QString& index)
{
    std::shared_ptr<dao::Database> db = recordServices().Database();
    // The database is checked before OpenRecordset, so a closed company raises the runtime error
    // 3420 with its usual message.
    if (!db)
        throw vb::RuntimeError(3420, QStringLiteral("Objet invalide ou n'est plus défini."));
    std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(table, dao::dbOpenTable);
    rs->setIndex(index);
    return rs;
}

std::unique_ptr<dao::Recordset> OpenCodeTable(const QString& table)
{
    return OpenIndexedTable(table, QStringLiteral("Code"));
}

bool SeekCode(dao::Recordset& rs, const QString& code)
{
    if (code.isEmpty())
        return false;
    rs.Seek(QStringLiteral("="), vb::Variant(code));
    return !rs.NoMatch();
}

bool SeekNumber(dao::Recordset& rs, const QString& index, qint32 number)
{
    if (number == 0)
        return false;
    // The index set here stays current on the recordset, so a caller that later uses SeekCode on
    // the same recordset must first make "Code" current again.
    rs.setIndex(index);
    rs.Seek(QStringLiteral("="), vb::Variant(number));
    return !rs.NoMatch();
}

QString FieldText(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// Empty converts to 0 and false by itself.
vb::Currency FieldAmount(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() ? vb::Currency() : v.toCurrency();
}

qint32 FieldLong(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() ? 0 : v.toLong();
}

// Yes/no fields read as set for any value but 0, whichever way they were written.
bool FieldFlag(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return !v.isNull() && v.toBool();
}

vb::Variant FieldDateValue(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() ? vb::Variant() : v;
}

vb::Variant DateForField(const vb::Variant& v)
{
    return v.isEmpty() || v.isNull() ? vb::Variant::null() : v;
}

int FieldSize(const dao::Recordset& rs, const char* name, int fallback)
{
    int size = fallback;
    // Names match without regard to case, a size of 0 or less keeps the fallback, and if several
    // fields match, the last one wins.
    for (const dao::Field& f : rs.Fields())
        if (f.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 && f.Size > 0)
            size = f.Size;
    return size;
}

} // namespace fo::business
