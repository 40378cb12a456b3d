// Record layouts of the two import files.
#include "TransferFiles.h"

#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "platform/vb/Variant.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileDoor.h"
#include "platform/win/WriteBehind.h"

#include <QFileDevice>
#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace fo::transfer {

namespace {

const QString Crlf = QStringLiteral("\r\n");

QString twoDigits(int n)
{
    // Zero-pads to two digits: 7 gives "07". A value above 99 keeps all its digits.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString ddmmyyyy(vb::Date date)
{
    // Day 5 and month 3 give "0503", followed by the year zero-padded to four digits.
    return twoDigits(vb::Day(date)) + twoDigits(vb::Month(date))
        + QStringLiteral("%1").arg(vb::Year(date), 4, 10, QLatin1Char('0'));
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// The byte win::toCp1252 gives each UTF-16 unit on its own ("?" for a surrogate), worked out once.
char cp1252Byte(char16_t u)
{
    // The table of 0x10000 entries is built on the first call only, with the static initialised
    // once. Surrogate positions are encoded from "?".
    static const std::vector<char> bytes = [] {
        QString all(0x10000, QChar(u'?'));
        for (int c = 0; c < 0x10000; ++c)
            if (!QChar::isSurrogate(char32_t(c)))
                all[c] = QChar(char16_t(c));
        const QByteArray encoded = win::toCp1252(all);
        return std::vector<char>(encoded.begin(), encoded.end());
    }();
    return bytes[u];
}

// A field into blanks already in place: trimmed as QString::trimmed trims, left-aligned or
// right-aligned, cut to its width, each UTF-16 unit one Windows-1252 byte.
void putField(char* at, QStringView text, int width, bool rightAligned = false)
{
    const char16_t* first = text.utf16();
    const char16_t* last = first + text.size();
    // These are the same QChar::isSpace tests QString::trimmed applies, done without building a
    // new string.
    while (first < last && QChar::isSpace(*first))
        ++first;
    while (last > first && QChar::isSpace(last[-1]))
        --last;
    const qsizetype n = std::min<qsizetype>(last - first, width);
    // A right-aligned field ends at the width: "AB" in width 5 fills offsets 3 and 4.
    char* p = rightAligned ? at + (width - n) : at;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = first[i];
        // ASCII units are copied directly; only the others go through the table.
        p[i] = u < 0x80 ? char(u) : cp1252Byte(u);
    }
}

// TransferAmountText right-aligned into blanks already in place: cents rounded half away from zero.
void putAmount(char* at, vb::Currency amount, int width)
{
    const int64_t raw = amount.raw();
    const bool negative = raw < 0;
    // The magnitude is built as -(raw+1)+1 so that the most negative raw value does not overflow
    // on negation.
    const uint64_t magnitude = negative ? uint64_t(-(raw + 1)) + 1 : uint64_t(raw);
    // Rounding the magnitude rounds half away from zero: raw 123450 gives 1235 cents, and raw
    // -123450 gives 1235 with the sign.
    uint64_t v = (magnitude + 50) / 100;
    // Zero cents leave the field blank, as TransferAmountText gives "" for such amounts.
    if (v == 0)
        return;
    // Digits are written from the right: two decimals, the comma, then at least one integer digit.
    // 1235 becomes "12,35". Writing stops at the field's start, and the minus goes in only if
    // there is room left.
    char* p = at + width;
    *--p = char('0' + v % 10);
    v /= 10;
    *--p = char('0' + v % 10);
    v /= 10;
    *--p = ',';
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v != 0 && p > at);
    if (negative && p > at)
        *--p = '-';
}

// Fields of the delimited file: the content in one character less than the width, then "|".
QString winField(const QString& text, int width, bool rightAligned = false)
{
    // The content takes width minus one characters and the "|" the last one: winField("1", 7,
    // true) gives five blanks, then "1|".
    return PadWithBlanks(text, width - 1, rightAligned) + QLatin1Char('|');
}

// The label of a delimited record: a "|" inside would end the field early and shift the others.
QString winLabel(const QString& label)
{
    QString text = label.trimmed().left(30);
    text.replace(QLatin1Char('|'), QLatin1Char('/'));
    return text;
}

// The records of one side of a line: none for 0.
template <typename Emit>
void emitSides(const EntryLine& line, vb::Currency limit, Emit write)
{
    // Most amounts fit one record: no list of parts for them.
    if (line.debitDev != vb::Currency() && line.debitDev <= limit)
        write(line.debitDev, vb::Currency());
    else
        for (vb::Currency part : SplitAmount(line.debitDev, limit))
            write(part, vb::Currency());
    // Debit records come first, then credit ones. A zero side gives no records, because
    // SplitAmount returns no parts for zero, and a negative side is at or below the limit, so it
    // gives a single record.
    if (line.creditDev != vb::Currency() && line.creditDev <= limit)
        write(vb::Currency(), line.creditDev);
    else
        for (vb::Currency part : SplitAmount(line.creditDev, limit))
            write(vb::Currency(), part);
}

} // namespace

QString PadWithBlanks(const QString& text, int width, bool rightAligned)
{
    // Trimmed first, then cut to the width, then padded with blanks on the right, or on the left
    // when right-aligned.
    QString t = text.trimmed();
    if (t.size() > width)
        t.truncate(width);
    return rightAligned ? t.rightJustified(width, QLatin1Char(' ')) : t.leftJustified(width, QLatin1Char(' '));
}

QString TransferAmountText(vb::Currency amount)
{
    // An amount that rounds to zero at two decimals gives "", so a zero side prints blank. Any
    // other amount is written with two decimals and a comma.
    if (amount.round(2) == vb::Currency())
        return {};
    return amount.toFixed(2, QLatin1Char(','));
}

std::vector<vb::Currency> SplitAmount(vb::Currency amount, vb::Currency limit)
{
    std::vector<vb::Currency> parts;
    if (amount == vb::Currency())
        return parts;
    // Full parts are taken while the rest exceeds the limit, so 250 with limit 100 gives 100, 100,
    // 50, and exactly 200 gives 100, 100.
    while (amount - limit > vb::Currency()) {
        parts.push_back(limit);
        amount -= limit;
    }
    parts.push_back(amount);
    return parts;
}

QString WinAccountCode(const QString& account)
{
    // For accounts starting with "411" or "401", the last six characters minus their final one
    // follow a prefix digit: "41100123" gives "9" + "10012" = "910012". Other accounts keep their
    // first six characters.
    if (account.startsWith(QLatin1String("411")))
        return QLatin1Char('9') + account.right(6).left(5);
    if (account.startsWith(QLatin1String("401")))
        return QLatin1Char('0') + account.right(6).left(5);
    return account.left(6);
}

QString DatFileName(const QString& journal)
{
    // Journal "BQ" gives "ECRBQ.DAT".
    return QStringLiteral("ECR") + journal + QStringLiteral(".DAT");
}

namespace {

// The records of one line: its parts are encoded once, the split records only differ in their
// amounts and piece mark.
class DatRecordBuilder {
public:
    explicit DatRecordBuilder(bool thirdPartyDetails) : m_details(thirdPartyDetails) {}

    // Called at each new file, so the first line of a file always opens a piece.
    void startJournal() { m_anyPiece = false; }

    template <typename Written>
    void append(const EntryLine& line, QByteArray& out, const Written& written)
    {
        static const QByteArray middle(260 + 400, ' ');
        // A piece starts when the piece number differs from the previous line's. Only the first
        // record of a piece is marked "1", so split records and later lines of the same piece are
        // marked "0".
        bool first = !m_anyPiece || line.piece != m_previousPiece;
        m_anyPiece = true;
        m_previousPiece = line.piece;
        // Rate texts are kept per distinct rate, so each one is converted and padded only once.
        auto rate = m_rateTexts.find(line.cours);
        if (rate == m_rateTexts.end())
            rate = m_rateTexts.emplace(line.cours, PadWithBlanks(vb::CStr(vb::Variant(line.cours)), 20)).first;
        char date[6];
        {
            // The year is reduced modulo 100, so the date takes six digits, day, month and year,
            // two each.
            const int d = vb::Day(line.date), m = vb::Month(line.date), y = vb::Year(line.date) % 100;
            const int parts[3] = { d, m, y };
            for (int i = 0; i < 3; ++i) {
                date[2 * i] = char('0' + parts[i] / 10);
                date[2 * i + 1] = char('0' + parts[i] % 10);
            }
        }
        // With the third-party details, this field carries the third party's name instead of the
        // label.
        const QString& eleventh = m_details ? line.nomTiers : line.libmanu;
        // The third-party code goes only into lines whose account starts with "4", and only with
        // the details.
        const bool withCode = m_details && line.compte.startsWith(QLatin1Char('4'));
        emitSides(line, DatAmountLimit, [&](vb::Currency debit, vb::Currency credit) {
            const qsizetype at = out.size();
            out.resize(at + DatRecordLength);
            char* r = out.data() + at;
            // Each record is first all blanks, with CR LF at offsets 920 and 921. The fields below
            // then fill their fixed offsets, and any fields not written stay blank.
            std::memset(r, ' ', DatRecordLength - 2);
            r[920] = '\r';
            r[921] = '\n';
            putField(r, line.reference, 8);
            putField(r + 8, line.compte, 9);
            std::memcpy(r + 17, date, 6);
            putField(r + 23, line.libmanu, 60);
            putAmount(r + 83, debit, 20);
            putAmount(r + 103, credit, 20);
            putField(r + 783, line.devise, 8);
            putField(r + 791, rate->second, 20);
            putField(r + 811, eleventh, 60);
            r[871] = first ? '1' : '0';
            if (withCode)
                putField(r + 906, line.codeTiers, 8);
            // Further split records of the same line are continuations of its piece.
            first = false;
            // Each record is reported with its own part amounts, and the report points at the
            // line.
            written(WrittenRecord { &line, debit, credit });
        });
    }

private:
    bool m_details;
    bool m_anyPiece = false;
    qint32 m_previousPiece = 0;
    std::map<double, QString> m_rateTexts;
};

} // namespace

std::vector<DatFile> BuildDatFiles(const EntryLines& lines, bool thirdPartyDetails)
{
    std::vector<DatFile> files;
    DatRecordBuilder builder(thirdPartyDetails);
    for (const EntryLine& line : lines) {
        // A new file starts whenever the journal differs, ignoring case, from the previous line's.
        // Lines of one journal that are not adjacent therefore produce a second entry with the
        // same journal.
        if (files.empty() || QString::compare(files.back().journal, line.journal, Qt::CaseInsensitive) != 0) {
            files.push_back({ line.journal, {}, {} });
            builder.startJournal();
        }
        DatFile& file = files.back();
        // The written records point into lines, so they are valid only while lines lives.
        builder.append(line, file.bytes, [&](const WrittenRecord& r) { file.written.push_back(r); });
    }
    return files;
}

void StreamDatFiles(const EntryLines& lines, bool thirdPartyDetails,
    const std::function<QIODevice*(const QString& journal)>& open, const std::function<void(const WrittenRecord&)>& written)
{
    constexpr qsizetype Chunk = 1 << 20;
    DatRecordBuilder builder(thirdPartyDetails);
    QByteArray buffer;
    // The reserve leaves room beyond a chunk for the several records one line may append before
    // the size check.
    buffer.reserve(Chunk + 64 * DatRecordLength);
    QIODevice* device = nullptr;
    QString journal;
    auto flush = [&] {
        // errno is cleared first, so after a short write it holds only that write's reason. A zero
        // errno is reported as ENOSPC, and a device with no file name as "Disque plein".
        errno = 0;
        if (device && !buffer.isEmpty() && device->write(buffer) != buffer.size()) {
            // The medium's reason, naming the accounting file (its new bytes go beside it first).
            const int error = errno;
            const auto* named = qobject_cast<QFileDevice*>(device);
            QString name = named ? named->fileName() : QString();
            // The ".new~" ending is dropped, so the message names the accounting file itself.
            if (name.endsWith(QLatin1String(".new~")))
                name.chop(5);
            throw vb::RuntimeError(61, name.isEmpty() ? QStringLiteral("Disque plein")
                                                      : win::FileReasonText(error != 0 ? error : ENOSPC, name));
        }
        // A file's megabyte goes to the medium while the next is built: the flush that follows
        // the last one waits for little more than that one.
        if (auto* file = qobject_cast<QFileDevice*>(device); file && !buffer.isEmpty() && file->flush())
            win::StartWriteBehind(file->handle());
        // resize(0) keeps the buffer's capacity for the next chunk.
        buffer.resize(0);
    };
    for (const EntryLine& line : lines) {
        // The buffered records of the previous journal are flushed before the next device opens.
        // When open returns null, that journal's records are discarded at the next flush, and open
        // is tried again for the following line.
        if (!device || QString::compare(journal, line.journal, Qt::CaseInsensitive) != 0) {
            flush();
            journal = line.journal;
            device = open(journal);
            builder.startJournal();
        }
        builder.append(line, buffer, written);
        if (buffer.size() >= Chunk)
            flush();
    }
    // The last partial chunk is written here.
    flush();
}

std::vector<QByteArray> BuildWinRecords(const EntryLines& lines, std::vector<WrittenRecord>* written)
{
    std::vector<QByteArray> records;
    // The first-pass records end with "0" in this field, while the follow records of the second
    // pass end with a blank there.
    const QString tail = QStringLiteral("0| | |") + blanks(10) + QStringLiteral("0|  |") + Crlf;
    const QString followTail = QStringLiteral(" | | |") + blanks(10) + QStringLiteral("0|  |") + Crlf;
    int number = 0;
    vb::Date lastDate;
    for (const EntryLine& line : lines) {
        ++number;
        // lastDate ends as the last line's date, which dates every follow record.
        lastDate = line.date;
        // The journal gets its first two characters, padded with "0": "B" gives "B0".
        const QString head = winField((line.journal.left(2) + QStringLiteral("00")).left(2), 3)
            + winField(ddmmyyyy(line.date), 9) + winField(QStringLiteral("1"), 7, true)
            + winField(QString::number(number), 7, true) + winField(QString::number(vb::Day(line.date)), 7, true)
            + winField(WinAccountCode(line.compte), 7);
        const QString rest = winField(winLabel(line.libmanu), 31) + winField({}, 3)
            + winField(QString::number(line.piece), 6, true) + winField({}, 5) + winField({}, 9) + tail;
        // The first pass numbers lines, not records, so the split records of one line share its
        // number.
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
    // The second pass adds one record per line, whether or not it was split, with code "1e", zero
    // amounts and no piece.
    for (const EntryLine& line : lines) {
        ++number;
        QString account = WinAccountCode(line.compte).trimmed();
        // Short codes are padded with "0" to six characters: "5120" gives "512000".
        if (account.size() < 6)
            account += QString(6 - account.size(), QLatin1Char('0'));
        records.push_back(win::toCp1252(winField(QStringLiteral("1e"), 3) + winField(ddmmyyyy(lastDate), 9)
            + winField(QStringLiteral("1"), 7, true) + winField(QString::number(number), 7, true)
            + winField(lastDay, 7, true) + winField(account, 7) + winField(zero, 14, true)
            + winField(zero, 14, true) + winField(winLabel(line.libmanu), 31) + winField({}, 3)
            + winField({}, 6) + winField({}, 5) + winField({}, 9) + followTail));
    }
    return records;
}

std::vector<WrittenRecord> SplitForDisplay(const EntryLines& lines, vb::Currency limit)
{
    std::vector<WrittenRecord> out;
    // The records are split exactly as the files are, without encoding any bytes.
    for (const EntryLine& line : lines)
        emitSides(line, limit, [&](vb::Currency debit, vb::Currency credit) { out.push_back({ &line, debit, credit }); });
    return out;
}

} // namespace fo::transfer
