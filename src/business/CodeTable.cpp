#include "CodeTable.h"

#include "RecordServices.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"

namespace fo::business {

std::unique_ptr<dao::Recordset> OpenCodeTable(const QString& table)
{
    std::shared_ptr<dao::Database> db = recordServices().Database();
    if (!db)
        throw vb::RuntimeError(3420, QStringLiteral("Objet invalide ou n'est plus défini."));
    std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(table, dao::dbOpenTable);
    rs->setIndex(QStringLiteral("Code"));
    return rs;
}

bool SeekCode(dao::Recordset& rs, const QString& code)
{
    if (code.isEmpty())
        return false;
    rs.Seek(QStringLiteral("="), vb::Variant(code));
    return !rs.NoMatch();
}

QString FieldText(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

int FieldSize(const dao::Recordset& rs, const char* name, int fallback)
{
    int size = fallback;
    for (const dao::Field& f : rs.Fields())
        if (f.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 && f.Size > 0)
            size = f.Size;
    return size;
}

} // namespace fo::business
