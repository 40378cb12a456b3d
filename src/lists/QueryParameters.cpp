// The values of query parameters and the predefined parameters.
#include "lists/QueryParameters.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Currency.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace fo::lists {

QString ParameterValueFromText(const QString& name, int type, const QString& text, vb::Variant& value)
{
    // Dates are parsed from the trimmed text, while text types (and type 0) keep the text exactly
    // as typed, blanks included.
    const QString trimmed = text.trimmed();
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    if (type == dao::dbDate) {
        const auto d = vb::parseDate(trimmed);
        if (!d)
            return QStringLiteral("!#Le paramètre ") + quoted + QStringLiteral(" doit être de type Date.");
        value = vb::Variant(*d);
        return {};
    }
    if (type == 0 || type == dao::dbText || type == dao::dbMemo) {
        value = vb::Variant(text);
        return {};
    }
    const QString numeric = QStringLiteral("!#Le paramètre ") + quoted + QStringLiteral(" doit être de type Numérique.");
    if (type == dao::dbBoolean) {
        const QString upper = trimmed.toUpper();
        // For a yes/no, empty text means false, because this check comes before the empty-to-Null
        // rule below. Any other word is refused with the numeric message.
        if (upper == QLatin1String("VRAI") || upper == QLatin1String("TRUE") || upper == QLatin1String("-1"))
            value = vb::Variant(true);
        else if (upper == QLatin1String("FAUX") || upper == QLatin1String("FALSE") || upper == QLatin1String("0")
            || upper.isEmpty())
            value = vb::Variant(false);
        else
            return numeric;
        return {};
    }
    // For number and currency types, blank text gives Null rather than an error.
    if (trimmed.isEmpty()) {
        value = vb::Variant::null();
        return {};
    }
    if (type == dao::dbCurrency) {
        const auto c = vb::Currency::parse(trimmed);
        if (!c)
            return numeric;
        value = vb::Variant(*c);
        return {};
    }
    // Parsed as typed first; if that fails, retried with points turned into commas.
    auto n = vb::parseNumber(trimmed);
    if (!n) {
        QString dotted = trimmed;
        dotted.replace(QLatin1Char('.'), QLatin1Char(','));
        n = vb::parseNumber(dotted);
    }
    if (!n || !std::isfinite(*n))
        return numeric;
    // Integer types need a whole number within plus or minus 2147483647 and are stored as qint32.
    // Example: "12,0" gives 12, while "2,5" is refused.
    if (type == dao::dbByte || type == dao::dbInteger || type == dao::dbLong) {
        if (*n != std::floor(*n) || std::fabs(*n) > 2147483647.0)
            return numeric;
        value = vb::Variant(qint32(*n));
    } else {
        value = vb::Variant(*n);
    }
    return {};
}

std::optional<PredefinedParameter> FindPredefinedParameter(const QString& folder, const QString& code)
{
    // An empty folder or a blank code finds nothing, without touching the disk.
    if (folder.isEmpty() || code.trimmed().isEmpty())
        return std::nullopt;
    const QString path = QDir(folder).filePath(QStringLiteral("PARAMDEF.MDB"));
    QString found = path;
    // The file name is matched case-insensitively among the folder's files; the last match found
    // is used.
    for (const QString& entry : QDir(folder).entryList(QDir::Files))
        if (entry.compare(QStringLiteral("PARAMDEF.MDB"), Qt::CaseInsensitive) == 0)
            found = QDir(folder).filePath(entry);
    if (!QFileInfo::exists(found))
        return std::nullopt;
    try {
        dao::Workspace ws;
        auto db = ws.OpenDatabase(found, false, true);
        if (!db->tableExists(QStringLiteral("ParamDef")))
            return std::nullopt;
        auto rs = db->OpenRecordset(QStringLiteral("ParamDef"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Code"));
        // Looks the trimmed code up through the Code index; no match gives nothing.
        rs->Seek(QStringLiteral("="), code.trimmed());
        if (rs->NoMatch())
            return std::nullopt;
        // Reads a column as text. A missing column or a Null value gives an empty string, so ID
        // and TypeChamp then become 0 through Val.
        const auto text = [&rs](const char* f) {
            const int i = rs->fieldIndex(QString::fromUtf8(f));
            if (i < 0)
                return QString();
            const vb::Variant v = rs->value(i);
            return v.isNull() ? QString() : v.toString();
        };
        PredefinedParameter p;
        p.id = int(vb::Val(text("ID")));
        p.label = text("Nom");
        p.type = int(vb::Val(text("TypeChamp")));
        p.format = text("Format");
        // "-1", "Vrai" or "True" (either case for the words) mark a system parameter.
        p.system = text("Système") == QLatin1String("-1") || text("Système").compare(QStringLiteral("Vrai"), Qt::CaseInsensitive) == 0
            || text("Système").compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
        p.listType = text("ListeType");
        p.listTable = text("ListeTable");
        p.listSql = text("ListeSqlDef");
        return p;
    } catch (const vb::RuntimeError&) {
        return std::nullopt;
    }
}

QString ParameterLabel(const QString& name)
{
    // The test ignores trailing blanks, but the name is returned untrimmed. Example: "Client"
    // gives "Client :", and "Date :" is unchanged.
    return name.trimmed().endsWith(QLatin1Char(':')) ? name : name + QStringLiteral(" :");
}

} // namespace fo::lists
