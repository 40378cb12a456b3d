// The report type catalogue file.
#include "report/layouts/RubricCatalogue.h"

#include "platform/win/CodePage.h"
#include "report/layouts/BinaryFields.h"

#include <QFile>
#include <QSaveFile>

namespace fo::report {

int ReportTypeEntry::FindRubricByNumber(int number) const
{
    // This is a linear scan that returns the index in rubrics, not the number; with duplicate
    // numbers the first one wins.
    for (size_t i = 0; i < rubrics.size(); ++i)
        if (rubrics[i].number == number)
            return int(i);
    return -1;
}

int ReportTypeEntry::RubricNumberByName(const QString& name) const
{
    // Names are compared trimmed and without regard to case, so " Total " matches "TOTAL"; the
    // first match wins.
    const QString wanted = name.trimmed();
    for (const Rubric& r : rubrics)
        if (r.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return r.number;
    return -1;
}

QByteArray RubricCatalogue::typeBlock(const ReportTypeEntry& type, QString* refusal)
{
    ByteWriter w;
    w.setPlace(QStringLiteral("Type d'édition ") + type.code);
    w.i2(type.pageView);
    w.i2(type.maxSets);
    w.i2(type.labels);
    w.i2(type.landscape);
    w.i2(type.scriptLock);
    // This twenty-byte area is written from an empty text; readType() skips the same 20 bytes with
    // raw(20).
    w.fixed(QString(), 20);
    w.str(type.defaultScript);
    w.str(type.testScript);
    w.fixed(type.table, TableWidth);
    // Rubrics use the last-index convention: three rubrics are stored as 2.
    w.i2(qint16(type.rubrics.size()) - 1);
    for (const Rubric& r : type.rubrics) {
        w.str(r.name);
        w.i2(r.kind);
        w.i2(r.number);
        w.str(r.reference);
        // A null type letter is written as a one-byte space.
        w.fixed(r.typeLetter.isNull() ? QString(QLatin1Char(' ')) : QString(r.typeLetter), 1);
        w.str(r.size);
        w.str(r.format);
        w.str(r.allowedBlocks);
        w.str(r.tableReference);
    }
    if (refusal)
        *refusal = w.refusal();
    return w.bytes();
}

QByteArray RubricCatalogue::build(const QStringList& menuLines, const std::vector<ReportTypeEntry>& types, QString* error)
{
    // The catalogue is Windows-1252: a text holding a character it lacks refuses the catalogue.
    QByteArray menu;
    // Each line is encoded on its own and followed by a tab, so n lines give n tabs; readMenu()
    // cuts at the last one.
    for (const QString& line : menuLines) {
        const win::Cp1252Bytes bytes = win::encodeCp1252(line);
        if (!bytes.ok()) {
            if (error)
                *error = QStringLiteral("Menu des éditions, ligne ") + line + QStringLiteral(" : ") + bytes.refusal;
            return {};
        }
        menu += bytes.bytes + '\t';
    }
    // The limit applies to the encoded bytes, tabs included.
    if (menu.size() > MenuBytes) {
        if (error)
            *error = QStringLiteral("Le menu des éditions dépasse %1 caractères.").arg(MenuBytes);
        return {};
    }
    // The directory area is 13000 - 3000 = 10000 bytes: 227 entries of 44 bytes take 9988, while
    // 228 would need 10032.
    if (types.size() > size_t(MaxTypes)) {
        if (error)
            *error = QStringLiteral("Le catalogue ne peut contenir plus de %1 types d'édition.").arg(MaxTypes);
        return {};
    }
    QByteArray head = menu;
    // Padding with spaces to exactly MenuBytes puts the directory at offset 3000, where the
    // readers seek.
    head.append(QByteArray(MenuBytes - menu.size(), ' '));
    QByteArray blocks;
    ByteWriter directory;
    for (const ReportTypeEntry& type : types) {
        // A code must be non-blank and no longer than CodeWidth (10), the width of its fixed
        // directory field.
        if (type.code.trimmed().isEmpty() || type.code.size() > CodeWidth) {
            if (error)
                *error = QStringLiteral("Code de type d'édition incorrect : \"%1\".").arg(type.code);
            return {};
        }
        directory.setPlace(QStringLiteral("Type d'édition ") + type.code);
        directory.fixed(type.code, CodeWidth);
        directory.fixed(type.title, TitleWidth);
        // Positions are 1-based and are taken before this type's block is appended: the first
        // block is at 13001, and the second at 13001 plus the size of the first block.
        directory.i4(qint32(HeadBytes + 1 + blocks.size()));
        QString refusal;
        blocks += typeBlock(type, &refusal);
        // A refusal from the block comes first; the directory's own refusal is used only when the
        // block has none.
        if (refusal.isEmpty())
            refusal = directory.refusal();
        if (!refusal.isEmpty()) {
            if (error)
                *error = refusal;
            return {};
        }
    }
    head += directory.bytes();
    // Spaces fill the directory area up to HeadBytes, so blocks start at offset 13000 as the
    // stored positions assume; the MaxTypes check keeps the head from exceeding it.
    head.append(QByteArray(HeadBytes - head.size(), ' '));
    return head + blocks;
}

QString RubricCatalogue::write(const QString& path, const QStringList& menuLines, const std::vector<ReportTypeEntry>& types)
{
    QString error;
    // Success never gives empty bytes, because the padded head alone is 13000 bytes, so empty
    // output means build() refused and error holds the reason.
    const QByteArray bytes = build(menuLines, types, &error);
    if (bytes.isEmpty())
        return error;
    QSaveFile file(path);
    // QSaveFile replaces path only on commit; a failed open, short write or failed commit leaves
    // the existing file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Impossible d'écrire ") + path + QLatin1Char('.');
    return {};
}

qint32 RubricCatalogue::FindReportTypeEntry(QIODevice& file, const QString& code, QString* title)
{
    const QString wanted = code.trimmed();
    // A blank code or a failed seek gives 0, the same answer as a code that is not listed.
    if (wanted.isEmpty() || !file.seek(MenuBytes))
        return 0;
    // The whole 10000-byte directory area is read at once; a shorter file simply yields fewer
    // whole entries.
    const QByteArray area = file.read(HeadBytes - MenuBytes);
    // Each entry is 44 bytes: a 10-byte code, a 30-byte title and a four-byte position.
    for (int at = 0; at + DirectoryEntryBytes <= area.size(); at += DirectoryEntryBytes) {
        const QByteArray entry = area.mid(at, DirectoryEntryBytes);
        ByteReader r(entry);
        const QString entryCode = r.fixed(CodeWidth).trimmed();
        const QString entryTitle = r.fixed(TitleWidth);
        const qint32 position = r.i4();
        // The first blank code ends the scan, since build() pads with spaces after the last entry.
        if (entryCode.isEmpty())
            break;
        // The comparison uses the trimmed code and ignores case, as build() stores codes padded to
        // their width.
        if (entryCode.compare(wanted, Qt::CaseInsensitive) == 0) {
            if (title)
                *title = entryTitle.trimmed();
            return position;
        }
    }
    return 0;
}

std::vector<ReportDirectoryEntry> RubricCatalogue::readDirectory(QIODevice& file)
{
    std::vector<ReportDirectoryEntry> entries;
    if (!file.seek(MenuBytes))
        return entries;
    const QByteArray area = file.read(HeadBytes - MenuBytes);
    for (int at = 0; at + DirectoryEntryBytes <= area.size(); at += DirectoryEntryBytes) {
        const QByteArray entry = area.mid(at, DirectoryEntryBytes);
        ByteReader r(entry);
        ReportDirectoryEntry e;
        e.code = r.fixed(CodeWidth).trimmed();
        e.title = r.fixed(TitleWidth).trimmed();
        e.position = r.i4();
        // A blank code ends the list for the same reason as in FindReportTypeEntry().
        if (e.code.isEmpty())
            break;
        entries.push_back(e);
    }
    return entries;
}

QStringList RubricCatalogue::readMenu(QIODevice& file)
{
    if (!file.seek(0))
        return {};
    QByteArray menu = file.read(MenuBytes);
    // Everything after the last tab is padding; with no tab at all, the menu counts as empty.
    const qsizetype lastTab = menu.lastIndexOf('\t');
    menu.truncate(lastTab < 0 ? 0 : lastTab);
    if (menu.isEmpty())
        return {};
    return win::fromCp1252(menu).split(QLatin1Char('\t'));
}

std::optional<ReportTypeEntry> RubricCatalogue::readType(QIODevice& file, const QString& code)
{
    QString title;
    const qint32 position = FindReportTypeEntry(file, code, &title);
    // A position of 0 (code not found) or one inside the head is refused; otherwise the whole file
    // is read from its start.
    if (position <= HeadBytes || !file.seek(0))
        return std::nullopt;
    const QByteArray all = file.readAll();
    // The stored position is 1-based, so 13001 starts the reader at offset 13000.
    ByteReader r(all, position - 1);
    ReportTypeEntry type;
    type.code = code.trimmed();
    type.title = title;
    type.pageView = r.i2();
    type.maxSets = r.i2();
    type.labels = r.i2();
    type.landscape = r.i2();
    type.scriptLock = r.i2();
    r.raw(20);
    type.defaultScript = r.str();
    type.testScript = r.str();
    type.table = r.fixed(TableWidth).trimmed();
    const int last = r.i2();
    for (int i = 0; i <= last && r.ok(); ++i) {
        Rubric rubric;
        rubric.name = r.str();
        rubric.kind = r.i2();
        rubric.number = r.i2();
        rubric.reference = r.str();
        const QString letter = win::fromCp1252(r.raw(1));
        // An empty decoding gives a null letter; a stored space comes back as a space, not as
        // null.
        rubric.typeLetter = letter.isEmpty() ? QChar() : letter.at(0);
        rubric.size = r.str();
        rubric.format = r.str();
        rubric.allowedBlocks = r.str();
        rubric.tableReference = r.str();
        type.rubrics.push_back(rubric);
    }
    // A truncated block gives no entry at all rather than a partial type.
    if (!r.ok())
        return std::nullopt;
    return type;
}

std::optional<ReportTypeEntry> RubricCatalogue::readType(const QString& path, const QString& code)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readType(file, code);
}

int RubricDecimals(const QString& size, int companyDecimals)
{
    // For example, "12" gives 0, "12.3" gives 3 and "12.X" gives companyDecimals; a negative or
    // non-numeric decimals part gives 0.
    const qsizetype point = size.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    const QString d = size.mid(point + 1).trimmed();
    if (d.compare(QLatin1String("X"), Qt::CaseInsensitive) == 0)
        return companyDecimals;
    return qMax(0, d.toInt());
}

int ParseRubricRef(const QString& size, int companyDecimals)
{
    const qsizetype point = size.indexOf(QLatin1Char('.'));
    // Only the part before the point counts as n, with negatives and non-numbers taken as 0: "10"
    // gives 10, and "10.2" gives 10 + 1 + 2 = 13.
    const int n = qMax(0, size.left(point < 0 ? size.size() : point).trimmed().toInt());
    if (point < 0)
        return n;
    return n + 1 + RubricDecimals(size, companyDecimals);
}

QString SubstituteRubricOccurrence(const QString& list, const QString& size, int companyDecimals)
{
    const int decimals = RubricDecimals(size, companyDecimals);
    QStringList items = list.split(QLatin1Char(';'));
    for (QString& item : items) {
        const qsizetype point = item.indexOf(QLatin1Char('.'));
        if (point < 0)
            continue;
        // The run of '0' and '#' right after the point is replaced. With size "8.3", "#
        // ##0.00;0.#" becomes "# ##0.000;0.000"; with no decimals the point goes too, so "0.00"
        // becomes "0". Items without a point are left as they are.
        qsizetype end = point + 1;
        while (end < item.size() && (item.at(end) == QLatin1Char('0') || item.at(end) == QLatin1Char('#')))
            ++end;
        const QString digits = decimals > 0 ? QLatin1Char('.') + QString(decimals, QLatin1Char('0')) : QString();
        item = item.left(point) + digits + item.mid(end);
    }
    return items.join(QLatin1Char(';'));
}

} // namespace fo::report
