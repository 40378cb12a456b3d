// Archive files of the fax journal, its purge, and the next free directory code.
#include "dunning/FaxArchive.h"

#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/win/CodePage.h"

#include <QDir>
#include <QFile>

namespace fo::dunning {

using fo::jet::JetQuote;

// Fields that need no quoting are written unchanged, so the fields a, x;y and say "hi" give:
// a;"x;y";"say ""hi""". Quoting lets ParseArchive read a separator, quote or line break back as
// part of one field.
QString ArchiveLine(const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields) {
        const bool quote = f.contains(u';') || f.contains(u'"') || f.contains(u'\r') || f.contains(u'\n')
            || (!f.isEmpty() && (f.front().isSpace() || f.back().isSpace()));
        out << (quote ? u'"' + QString(f).replace(u'"', QStringLiteral("\"\"")) + u'"' : f);
    }
    return out.join(u';');
}

// Reads one character at a time. `quoted` is true inside a quoted field, where a doubled quote
// gives one quote and separators and line breaks count as text. `any` is true once the current
// line has started a record, so a blank line gives no record while a line holding only ; or ""
// gives one.
std::vector<QStringList> ParseArchive(const QString& text)
{
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only at the field's start; a quote met later is kept as an
        // ordinary character.
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            any = true;
        } else if (c == u';') {
            record << field;
            field.clear();
            any = true;
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is taken as a single line end by skipping the LF.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            if (any || !field.isEmpty()) {
                record << field;
                records.push_back(record);
            }
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // A last record with no line break after it is still kept.
    if (any || !field.isEmpty()) {
        record << field;
        records.push_back(record);
    }
    return records;
}

// The time of day is dropped before the days are taken off, so the cut-off is a midnight. Today at
// 15:30 with 30 days gives midnight 30 days earlier, and rows sent strictly before it are
// selected.
vb::Date ArchiveCutoff(vb::Date today, int days)
{
    return vb::Date(today.datePart().serial() - days);
}

namespace {

// Null and Empty both give empty text. Dates use FaxDateText's dd/MM/yyyy hh:mm:ss, the format
// LoadArchive tries first.
QString fieldText(const dao::Field& def, const vb::Variant& v)
{
    if (v.isNull() || v.isEmpty())
        return {};
    if (def.Type == dao::dbDate)
        return FaxDateText(v.toDate());
    return v.toString();
}

} // namespace

// Works in three phases. It builds the whole text and checks each line's encoding, then writes the
// file, and only then deletes the rows. Any failure before the deletion leaves the journal
// untouched. Deletion goes by the collected IdFax values rather than by the date condition, so a
// row that did not reach the file is never deleted.
ArchiveResult ArchiveJournal(dao::Database& db, const QString& dataFolder, vb::Date cutoff)
{
    ArchiveResult result;
    const dao::TableDef& def = db.tableDef(QStringLiteral("Journal"));
    QString text;
    std::vector<long> ids;
    {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM Journal WHERE DateHeureEnv < ")
                + JetQuote::date(cutoff) + QStringLiteral(" ORDER BY IdFax"),
            dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            QStringList fields;
            // Fields go in table-definition order, the positional order LoadArchive reads back
            // into Archive, which has the same fields.
            for (const dao::Field& f : def.Fields)
                fields << fieldText(f, rs->value(f.Name));
            const QString line = ArchiveLine(fields);
            // The archive is Windows-1252 and its rows leave the journal: a character it lacks
            // would be lost for good, so nothing is archived.
            if (const win::Cp1252Bytes bytes = win::encodeCp1252(line); !bytes.ok()) {
                result.error = QStringLiteral("!#Le fax n° %1 ne peut pas être archivé :@").arg(rs->value("IdFax").toLong())
                    + bytes.refusal + QStringLiteral("@Aucun fax n'a été archivé.");
                return result;
            }
            text += line + QStringLiteral("\r\n");
            ids.push_back(rs->value("IdFax").toLong());
        }
    }
    // Nothing before the cut-off gives rows 0, no file and no error.
    if (ids.empty())
        return result;
    QDir data(dataFolder);
    if (!data.mkpath(QStringLiteral("Archive"))) {
        result.error = QStringLiteral("!#Impossible de créer le dossier Archive.");
        return result;
    }
    const QByteArray bytes = win::toCp1252(text); // every line checked above
    // The first free number, taken exclusively so two stations never write one file.
    for (int n = 0; n < 100000 && result.file.isEmpty(); ++n) {
        const QString path = data.filePath(QStringLiteral("Archive/Arch%1.Arc").arg(n));
        QFile file(path);
        if (file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        const bool ok = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        // The partial file is removed, so no incomplete archive remains and its number is free
        // again.
        if (!ok) {
            file.remove();
            result.error = QStringLiteral("!#Impossible d'écrire le fichier archive.");
            return result;
        }
        result.file = path;
    }
    if (result.file.isEmpty()) {
        result.error = QStringLiteral("!#Impossible de créer le fichier archive.");
        return result;
    }
    dao::Workspace& ws = db.workspace();
    ws.BeginTrans();
    // If any delete throws, every deletion is rolled back and the archive file is removed, so the
    // rows are not in both places; the exception goes on to the caller.
    try {
        for (long id : ids)
            db.Execute(QStringLiteral("DELETE FROM Journal WHERE IdFax=") + JetQuote::integer(id));
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        QFile::remove(result.file);
        throw;
    }
    result.rows = int(ids.size());
    return result;
}

// The table's old contents are replaced inside one transaction, so an exception leaves them as
// they were. Fields are matched by position: extra record fields are ignored and missing ones are
// left unset.
int LoadArchive(dao::Database& db, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    const auto records = ParseArchive(win::fromCp1252(bytes));
    const dao::TableDef def = db.tableDef(QStringLiteral("Archive"));
    dao::Workspace& ws = db.workspace();
    ws.BeginTrans();
    try {
        db.Execute(QStringLiteral("DELETE FROM Archive"));
        auto rs = db.OpenRecordset(QStringLiteral("Archive"));
        for (const QStringList& record : records) {
            rs->AddNew();
            for (int i = 0; i < int(def.Fields.size()) && i < record.size(); ++i) {
                const dao::Field& f = def.Fields[i];
                const QString value = record[i];
                // The counter is skipped, so the database gives each loaded row a new IdFax
                // instead of the archived one.
                if (f.isCounter())
                    continue;
                // The archive's own date format is tried first, then a general date parse; text
                // that neither reads is left unset.
                if (f.Type == dao::dbDate) {
                    QDateTime dt
                        = QDateTime::fromString(value.trimmed(), QStringLiteral("dd/MM/yyyy hh:mm:ss"));
                    if (dt.isValid())
                        rs->setValue(f.Name, vb::fromQDateTime(dt));
                    else if (auto d = vb::parseDate(value.trimmed()))
                        rs->setValue(f.Name, *d);
                } else if (f.Type == dao::dbText) {
                    rs->setValue(f.Name, value.trimmed());
                } else {
                    // The remaining journal fields are integers; text that is not a number is
                    // stored as 0.
                    rs->setValue(f.Name, int16_t(value.trimmed().toInt()));
                }
            }
            rs->Update();
        }
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        throw;
    }
    return int(records.size());
}

// Any other style deletes nothing and returns 0. Otherwise the count comes from the single Execute
// just run.
int PurgeJournal(dao::Database& db, const QString& style, vb::Date cutoff)
{
    if (style == u"ANNUL")
        db.Execute(QStringLiteral("DELETE FROM Journal WHERE Resultat=") + JetQuote::text(kFaxCancelled));
    else if (style == u"DUREE")
        db.Execute(QStringLiteral("DELETE FROM Journal WHERE DateHeureEnv < ") + JetQuote::date(cutoff));
    else
        return 0;
    return db.RecordsAffected();
}

// Only the trailing digits are raised, and there is no carry into the head. With width 8, "CL0099"
// gives "CL0100", while "CL99" gives nullopt because 100 needs three digits. A start longer than
// the width also gives nullopt.
std::optional<QString> NextTextCode(const QString& start, int width)
{
    qsizetype digits = 0;
    while (digits < start.size() && start[start.size() - 1 - digits].isDigit())
        ++digits;
    if (digits == 0)
        return std::nullopt;
    const QString head = start.left(start.size() - digits);
    const QString tail = start.right(digits);
    const qulonglong next = tail.toULongLong() + 1;
    QString number = QString::number(next);
    if (number.size() > digits || head.size() + digits > width)
        return std::nullopt;
    return head + number.rightJustified(digits, u'0');
}

// Field or table names that JetQuote cannot quote give nullopt without any query. The width comes
// from the field's size, or 8 when the field is unknown or has no size. A given `after` is raised
// without reading the table.
std::optional<QString> FirstFreeNumericCode(
    dao::Database& db, const QString& table, const QString& field, const QString& after)
{
    const auto name = JetQuote::name(field);
    const auto tableName = JetQuote::name(table);
    if (!name || !tableName)
        return std::nullopt;
    const dao::Field* def = db.tableDef(table).field(field);
    const int width = def && def->Size > 0 ? def->Size : 8;
    QString start = after;
    if (start.isEmpty()) {
        // Max over a text field orders the values as text.
        auto rs = db.OpenRecordset(
            QStringLiteral("SELECT Max(") + *name + QStringLiteral(") AS Dernier FROM ") + *tableName,
            dao::dbOpenSnapshot);
        if (!rs->isEOF() && !rs->value("Dernier").isNull())
            start = rs->value("Dernier").toString();
        if (start.isEmpty())
            return QString(width - 1, u'0') + u'1';
    }
    return NextTextCode(start, width);
}

QString NoNextCodeMessage(const QString& code)
{
    return QStringLiteral("i#Impossible de déterminer le premier@code qui suit '") + code
        + QStringLiteral("'.");
}

} // namespace fo::dunning
