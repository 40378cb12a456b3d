// Record layouts of the two import files.
#include "TransferFiles.h"

#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Variant.h"
#include "platform/win/CodePage.h"

namespace fo::transfer {

namespace {

const QString Crlf = QStringLiteral("\r\n");

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString ddmmyy(vb::Date date)
{
    return twoDigits(vb::Day(date)) + twoDigits(vb::Month(date)) + twoDigits(vb::Year(date) % 100);
}

QString ddmmyyyy(vb::Date date)
{
    return twoDigits(vb::Day(date)) + twoDigits(vb::Month(date))
        + QStringLiteral("%1").arg(vb::Year(date), 4, 10, QLatin1Char('0'));
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// Fields of the delimited file: the content in one character less than the width, then "|".
QString winField(const QString& text, int width, bool rightAligned = false)
{
    return PadWithBlanks(text, width - 1, rightAligned) + QLatin1Char('|');
}

// The records of one side of a line: none for 0.
template <typename Emit>
void emitSides(const EntryLine& line, vb::Currency limit, Emit write)
{
    for (vb::Currency part : SplitAmount(line.debitDev, limit))
        write(part, vb::Currency());
    for (vb::Currency part : SplitAmount(line.creditDev, limit))
        write(vb::Currency(), part);
}

} // namespace

QString PadWithBlanks(const QString& text, int width, bool rightAligned)
{
    QString t = text.trimmed();
    if (t.size() > width)
        t.truncate(width);
    return rightAligned ? t.rightJustified(width, QLatin1Char(' ')) : t.leftJustified(width, QLatin1Char(' '));
}

QString TransferAmountText(vb::Currency amount)
{
    if (amount.round(2) == vb::Currency())
        return {};
    return amount.toFixed(2, QLatin1Char(','));
}

std::vector<vb::Currency> SplitAmount(vb::Currency amount, vb::Currency limit)
{
    std::vector<vb::Currency> parts;
    if (amount == vb::Currency())
        return parts;
    while (amount - limit > vb::Currency()) {
        parts.push_back(limit);
        amount -= limit;
    }
    parts.push_back(amount);
    return parts;
}

QString WinAccountCode(const QString& account)
{
    if (account.startsWith(QLatin1String("411")))
        return QLatin1Char('9') + account.right(6).left(5);
    if (account.startsWith(QLatin1String("401")))
        return QLatin1Char('0') + account.right(6).left(5);
    return account.left(6);
}

QString DatFileName(const QString& journal)
{
    return QStringLiteral("ECR") + journal + QStringLiteral(".DAT");
}

std::vector<DatFile> BuildDatFiles(const EntryLines& lines, bool thirdPartyDetails)
{
    std::vector<DatFile> files;
    QString previousPiece;
    for (const EntryLine& line : lines) {
        if (files.empty() || QString::compare(files.back().journal, line.journal, Qt::CaseInsensitive) != 0) {
            files.push_back({ line.journal, {}, {} });
            previousPiece.clear();
        }
        DatFile& file = files.back();
        const QString piece = QString::number(line.piece);
        bool first = piece != previousPiece;
        previousPiece = piece;
        const QString head = PadWithBlanks(line.reference, 8) + PadWithBlanks(line.compte, 9)
            + ddmmyy(line.date) + PadWithBlanks(line.libmanu, 60);
        const QString tail = blanks(260) + blanks(400) + PadWithBlanks(line.devise, 8)
            + PadWithBlanks(vb::CStr(vb::Variant(line.cours)), 20)
            + PadWithBlanks(thirdPartyDetails ? line.nomTiers : line.libmanu, 60);
        const QString end = blanks(34)
            + PadWithBlanks(thirdPartyDetails && line.compte.startsWith(QLatin1Char('4')) ? line.codeTiers : QString(), 8)
            + blanks(6) + Crlf;
        emitSides(line, DatAmountLimit, [&](vb::Currency debit, vb::Currency credit) {
            const QString record = head + PadWithBlanks(TransferAmountText(debit), 20, true)
                + PadWithBlanks(TransferAmountText(credit), 20, true) + tail
                + QLatin1Char(first ? '1' : '0') + end;
            first = false;
            file.records.push_back(win::toCp1252(record));
            file.written.push_back({ &line, debit, credit });
        });
    }
    return files;
}

std::vector<QByteArray> BuildWinRecords(const EntryLines& lines, std::vector<WrittenRecord>* written)
{
    std::vector<QByteArray> records;
    const QString tail = QStringLiteral("0| | |") + blanks(10) + QStringLiteral("0|  |") + Crlf;
    const QString followTail = QStringLiteral(" | | |") + blanks(10) + QStringLiteral("0|  |") + Crlf;
    int number = 0;
    vb::Date lastDate;
    for (const EntryLine& line : lines) {
        ++number;
        lastDate = line.date;
        const QString head = winField((line.journal.left(2) + QStringLiteral("00")).left(2), 3)
            + winField(ddmmyyyy(line.date), 9) + winField(QStringLiteral("1"), 7, true)
            + winField(QString::number(number), 7, true) + winField(QString::number(vb::Day(line.date)), 7, true)
            + winField(WinAccountCode(line.compte), 7);
        const QString rest = winField(line.libmanu.trimmed().left(30), 31) + winField({}, 3)
            + winField(QString::number(line.piece), 6, true) + winField({}, 5) + winField({}, 9) + tail;
        emitSides(line, WinAmountLimit, [&](vb::Currency debit, vb::Currency credit) {
            records.push_back(win::toCp1252(head + winField(TransferAmountText(debit), 14, true)
                + winField(TransferAmountText(credit), 14, true) + rest));
            if (written)
                written->push_back({ &line, debit, credit });
        });
    }
    const QString zero = QStringLiteral("0,00");
    const QString lastDay = QString::number(vb::Day(lastDate));
    number = 0;
    for (const EntryLine& line : lines) {
        ++number;
        QString account = WinAccountCode(line.compte).trimmed();
        if (account.size() < 6)
            account += QString(6 - account.size(), QLatin1Char('0'));
        records.push_back(win::toCp1252(winField(QStringLiteral("1e"), 3) + winField(ddmmyyyy(lastDate), 9)
            + winField(QStringLiteral("1"), 7, true) + winField(QString::number(number), 7, true)
            + winField(lastDay, 7, true) + winField(account, 7) + winField(zero, 14, true)
            + winField(zero, 14, true) + winField(line.libmanu.trimmed().left(30), 31) + winField({}, 3)
            + winField({}, 6) + winField({}, 5) + winField({}, 9) + followTail));
    }
    return records;
}

std::vector<WrittenRecord> SplitForDisplay(const EntryLines& lines, vb::Currency limit)
{
    std::vector<WrittenRecord> out;
    for (const EntryLine& line : lines)
        emitSides(line, limit, [&](vb::Currency debit, vb::Currency credit) { out.push_back({ &line, debit, credit }); });
    return out;
}

} // namespace fo::transfer
