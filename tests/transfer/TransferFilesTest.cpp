// The two import files: field layouts, the split of large amounts, and golden files of a company
// with every payment mode.
#include "transfer/TransferFiles.h"

#include "TransferFixture.h"
#include "platform/win/CodePage.h"
#include "transfer/EntryPreparation.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace fo::transfer;
using fotest::day;
using fotest::money;

namespace {

// Byte-exact comparison with a file beside the test; FO_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const QString& name, const QByteArray& actual)
{
    // The path comes from the FO_TEST_DATA_DIR build macro. When FO_UPDATE_GOLDEN is set, the
    // actual bytes overwrite the golden file and the function returns without comparing, so every
    // golden check passes in that mode.
    const QString path = QStringLiteral(FO_TEST_DATA_DIR "/") + name;
    if (qEnvironmentVariableIsSet("FO_UPDATE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(actual);
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray expected = in.readAll();
    if (expected == actual)
        return;
    // On a mismatch both sides are split on '\n' and only the first differing line is reported,
    // numbered from 1. A line that one side lacks compares as empty. Records that end in "\r\n"
    // keep their '\r' in the compared lines.
    const QList<QByteArray> e = expected.split('\n'), a = actual.split('\n');
    for (int i = 0; i < std::max(e.size(), a.size()); ++i) {
        const QByteArray el = i < e.size() ? e[i] : QByteArray(), al = i < a.size() ? a[i] : QByteArray();
        if (el != al) {
            ADD_FAILURE() << name.toStdString() << " line " << i + 1 << "\nexpected: " << el.toStdString()
                          << "\nactual:   " << al.toStdString();
            return;
        }
    }
}

// Builds one entry with reference FA001, dated 5 January 2026, rate 6.55957 and currency "E". The
// currency amounts are set equal to the base amounts, so every field a record prints is known in
// advance.
EntryLine line(const char* journal, const char* account, const char* label, const char* debit, const char* credit, int piece)
{
    EntryLine l;
    l.journal = QString::fromUtf8(journal);
    l.reference = QStringLiteral("FA001");
    l.compte = QString::fromUtf8(account);
    l.libmanu = QString::fromUtf8(label);
    l.date = day(5);
    l.debitDev = l.debit = money(debit);
    l.creditDev = l.credit = money(credit);
    l.cours = 6.55957;
    l.devise = QStringLiteral("E");
    l.piece = piece;
    return l;
}

TEST(TransferFilesTest, WinAccountCodes)
{
    struct {
        const char* account;
        const char* code;
    } cases[] = { { "411000123", "900012" }, { "401234567", "023456" }, { "512000000", "512000" }, { "53", "53" } };
    for (const auto& c : cases)
        EXPECT_EQ(WinAccountCode(QString::fromLatin1(c.account)), QString::fromLatin1(c.code)) << c.account;
}

TEST(TransferFilesTest, LargeAmountsAreSplitAtTheLimit)
{
    // The text asserted for parts[0] puts DatAmountLimit at 99999999999,99. So 250000000000 splits
    // into two parts at the limit and a remainder of 50000000000,02, and the sum is unchanged.
    const auto parts = SplitAmount(money("250000000000"), DatAmountLimit);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], DatAmountLimit);
    EXPECT_EQ(parts[1], DatAmountLimit);
    EXPECT_EQ(parts[0] + parts[1] + parts[2], money("250000000000"));
    EXPECT_EQ(TransferAmountText(parts[0]), QStringLiteral("99999999999,99"));
    // A zero amount yields no parts at all. An amount exactly at the limit stays as one part.
    EXPECT_TRUE(SplitAmount({}, DatAmountLimit).empty());
    EXPECT_EQ(SplitAmount(DatAmountLimit, DatAmountLimit).size(), 1u);
    // Thirteen characters is the width of an amount field in a Win record (see the offsets at 40
    // and 54 below), so each part must print within it.
    for (fo::vb::Currency part : SplitAmount(money("250000000000"), WinAmountLimit))
        EXPECT_LE(TransferAmountText(part).size(), 13);
}

TEST(TransferFilesTest, DatRecordLayout)
{
    // Two lines of piece 1 in journal BQ and one line of piece 2 in journal VT. The 250000000000
    // debit is split in three, as in the test above.
    EntryLines lines { line("BQ", "411000001", "Règl. Chèque", "0", "100", 1), line("BQ", "512000000", "Banque", "250000000000", "0", 1),
        line("VT", "512000000", "Autre", "5", "0", 2) };
    // One file per journal, so the BQ and VT lines go to separate files.
    const auto files = BuildDatFiles(lines, false);
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(files[0].count(), 4); // one credit, then the debit split in three
    ASSERT_EQ(files[0].bytes.size(), 4 * DatRecordLength);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(files[0].record(i).endsWith("\r\n")) << i;
    // The record is decoded from Windows-1252 so that each accented letter is one character and
    // the string offsets match byte offsets. The layout checked below is: reference 8, account 9,
    // date DDMMYY, label 60, debit 20 (blank when zero), credit 20 right-justified with a comma
    // decimal, currency at 783, rate at 791, label again at 811, and a piece flag at 871.
    const QString first = fo::win::fromCp1252(files[0].record(0));
    EXPECT_EQ(first.mid(0, 8), QStringLiteral("FA001   "));
    EXPECT_EQ(first.mid(8, 9), QStringLiteral("411000001"));
    EXPECT_EQ(first.mid(17, 6), QStringLiteral("050126"));
    EXPECT_EQ(first.mid(23, 60).trimmed(), QStringLiteral("Règl. Chèque"));
    EXPECT_EQ(first.mid(83, 20), QString(20, QLatin1Char(' ')));
    EXPECT_EQ(first.mid(103, 20), QStringLiteral("100,00").rightJustified(20));
    EXPECT_EQ(first.mid(783, 8), QStringLiteral("E       "));
    EXPECT_EQ(first.mid(791, 20).trimmed(), QStringLiteral("6,55957"));
    EXPECT_EQ(first.mid(811, 60).trimmed(), QStringLiteral("Règl. Chèque"));
    // '1' at offset 871 marks the record that opens a piece.
    EXPECT_EQ(first.at(871), QLatin1Char('1'));
    // The rest of the piece, split records included, does not open a piece.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(files[0].record(i).at(871), '0') << i;
    // The VT file starts a new piece (piece 2), so its first record opens a piece again.
    EXPECT_EQ(files[1].record(0).at(871), '1');
}

// Two thousand lines of every kind of text (accents, characters Windows-1252 lacks, blanks of
// other kinds, controls, surrogates, texts longer than their fields), amounts split at the limit,
// negative and sub-cent amounts, several rates and journals: the ".DAT" files keep these exact
// bytes, built whole or streamed, through any rework of the writer.
TEST(TransferFilesTest, TwoThousandLinesKeepTheirBytes)
{
    static const char16_t* const pieces[] = { u"a", u"Z", u"7", u" ", u"é", u"È", u"ç", u"œ", u"€", u"ß", u"ÿ",
        u"Ÿ", u"\t", u"\n", u"\x01", u"\x85", u"\xa0", u"\u2009", u"\u3000", u"中", u"\U0001F600", u"\xdc00", u"'",
        u"-", u"0" };
    static const char* const journals[] = { "BQ", "ca", "CA", "VT", "BQC" };
    static const char* const currencies[] = { "E", " USD ", "", "FRF" };
    static const double rates[] = { 1, 0, 6.55957, 0.0000001, 123456789.123, 1.5 };
    // A fixed seed makes the two thousand lines identical on every run, which the SHA-256
    // comparison below depends on.
    std::mt19937 random(922);
    auto draw = [&](int n) { return int(random() % unsigned(n)); };
    auto anyText = [&](int length) {
        QString t;
        for (int i = 0; i < length; ++i)
            t += QStringView(pieces[draw(int(std::size(pieces)))]);
        return t;
    };
    // Out of six draws: zero; a sum above the limit with a sub-cent part; a negative raw value; a
    // raw value under 100; and, for draws 4 and 5, an ordinary value.
    auto amount = [&] {
        switch (draw(6)) {
        case 0:
            return fo::vb::Currency();
        case 1:
            return money("250000000000.005");
        case 2:
            return fo::vb::Currency::fromRaw(-int64_t(draw(10000000)));
        case 3:
            return fo::vb::Currency::fromRaw(draw(100));
        default:
            return fo::vb::Currency::fromRaw(int64_t(draw(100000)) * 1000 + draw(1000));
        }
    };
    EntryLines lines;
    for (int i = 0; i < 2000; ++i) {
        EntryLine l;
        l.journal = QLatin1String(journals[draw(int(std::size(journals)))]);
        // Every third reference is random text, which also covers empty and overlong references.
        // The others read "FA" followed by the index.
        l.reference = i % 3 == 0 ? anyText(draw(12)) : QStringLiteral("FA%1").arg(i);
        // Accounts alternate between the 411 and 512 prefixes, each followed by random text.
        l.compte = (i % 2 == 0 ? QStringLiteral("411") : QStringLiteral("512")) + anyText(draw(8));
        l.libmanu = anyText(draw(70));
        const int month = 1 + draw(12);
        l.date = day(1 + draw(28), month);
        l.debitDev = amount();
        l.creditDev = amount();
        l.cours = rates[draw(int(std::size(rates)))];
        // The piece number goes up every three lines: i = 0..2 give piece 1, i = 3..5 give piece
        // 2.
        l.piece = 1 + i / 3;
        l.devise = QLatin1String(currencies[draw(int(std::size(currencies)))]);
        l.codeTiers = anyText(draw(10));
        l.nomTiers = anyText(draw(70));
        lines.push_back(l);
    }
    // The builders are fed sorted lines here, as in the golden test, so the files come out in that
    // order.
    SortJournalDatePiece(lines);
    // Each setting of details is checked against its own hash and against its own streamed output.
    for (bool details : { false, true }) {
        QByteArray whole;
        size_t records = 0;
        for (const DatFile& f : BuildDatFiles(lines, details)) {
            // Each file's name is put before its bytes, so the hash also pins the file names and
            // the order of the files.
            whole += DatFileName(f.journal).toUtf8() + '\n' + f.bytes;
            records += f.written.size();
        }
        // The opener makes a buffer the first time a journal is asked for and notes that order.
        // The streamed result is then rebuilt in the order in which StreamDatFiles opened the
        // journals.
        std::map<QString, std::unique_ptr<QBuffer>> devices;
        std::vector<QString> order;
        size_t heard = 0;
        StreamDatFiles(
            lines, details,
            [&](const QString& journal) -> QIODevice* {
                auto& d = devices[journal];
                if (!d) {
                    d = std::make_unique<QBuffer>();
                    d->open(QIODevice::WriteOnly);
                    order.push_back(journal);
                }
                return d.get();
            },
            [&](const WrittenRecord&) { ++heard; });
        QByteArray streamed;
        for (const QString& j : order)
            streamed += DatFileName(j).toUtf8() + '\n' + devices[j]->data();
        // Streaming must give the same bytes, names and file order as building the files whole.
        EXPECT_EQ(streamed, whole) << details;
        // The callback must fire once for each record that the whole build reports as written.
        EXPECT_EQ(heard, records);
        // The hash pins the exact bytes, so any change to the output of either writer fails here.
        EXPECT_EQ(QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex().toStdString(),
            // of the files as the writer wrote them before its rework
            details ? "0156b21b7fb292f0e864b1be1df8263764c6b12707c0adaa85ca556df28e9b8b"
                    : "06448e4c02dc1211d2bba33e06649940d38fbc29d2acd415c75262725f3c4c03")
            << details << " " << records << " records";
    }
}

TEST(TransferFilesTest, WinRecordLayout)
{
    // A one-letter journal and a four-letter one, both in piece 7. The second line is moved to 9
    // February so the two lines' dates differ.
    EntryLines lines { line("B", "411000123", "Règl. Chèque", "0", "100", 7), line("BANQ", "512000000", "Banque", "100", "0", 7) };
    lines[1].date = day(9, 2);
    const auto records = BuildWinRecords(lines);
    // Two lines give four records: one for each line, then two more after them.
    ASSERT_EQ(records.size(), 4u);
    for (const QByteArray& r : records)
        ASSERT_EQ(r.size(), WinRecordLength);
    const QString first = fo::win::fromCp1252(records[0]);
    // The test expects "B0" for journal B and, at 225, "BA" for journal BANQ as the two-character
    // opening field.
    EXPECT_EQ(first.left(3), QStringLiteral("B0|"));
    EXPECT_EQ(first.mid(3, 9), QStringLiteral("05012026|"));
    EXPECT_EQ(first.mid(12, 7), QStringLiteral("     1|"));
    EXPECT_EQ(first.mid(19, 7), QStringLiteral("     1|"));
    EXPECT_EQ(first.mid(26, 7), QStringLiteral("     5|"));
    EXPECT_EQ(first.mid(33, 7), QStringLiteral("900012|"));
    // A zero debit is printed as thirteen blanks before the separator, while the 100 credit is
    // right-justified as "100,00".
    EXPECT_EQ(first.mid(40, 14), QString(13, QLatin1Char(' ')) + QLatin1Char('|'));
    EXPECT_EQ(first.mid(54, 14), QStringLiteral("100,00").rightJustified(13) + QLatin1Char('|'));
    EXPECT_EQ(first.mid(102, 6), QStringLiteral("    7|"));
    EXPECT_EQ(first.mid(122, 21), QStringLiteral("0| | |          0|  |"));
    EXPECT_EQ(fo::win::fromCp1252(records[1]).left(3), QStringLiteral("BA|"));
    const QString follow = fo::win::fromCp1252(records[2]);
    // The first following record carries the date and day of the last line written, 9 February,
    // and prints a zero amount as "0,00" rather than blanks.
    EXPECT_EQ(follow.left(3), QStringLiteral("1e|"));
    EXPECT_EQ(follow.mid(3, 9), QStringLiteral("09022026|")); // the last line written
    EXPECT_EQ(follow.mid(19, 7), QStringLiteral("     1|"));
    EXPECT_EQ(follow.mid(26, 7), QStringLiteral("     9|"));
    EXPECT_EQ(follow.mid(40, 14), QStringLiteral("0,00").rightJustified(13) + QLatin1Char('|'));
    EXPECT_EQ(follow.mid(122, 21), QStringLiteral(" | | |          0|  |"));
}

TEST(TransferFilesTest, GoldenFilesOfEveryMode)
{
    // The temporary folder holds the company database and is removed when the test ends.
    QTemporaryDir dir;
    fotest::TransferDatabase data(dir.path());
    data.fillCompany();
    data.addCounterpartDrawnBills();
    const TransferEnvironment env = data.environment();
    const TransferParameters parameters = ReadTransferParameters(env);
    TransferCriteria criteria;
    // The criteria cover January 2026, which holds every payment and remittance that fillCompany
    // and addCounterpartDrawnBills create.
    criteria.dateFrom = fo::vb::Variant(day(1));
    criteria.dateTo = fo::vb::Variant(day(31));
    PreparationResult prepared = PrepareAccountingEntries(env, parameters, criteria);
    // Each prepared piece must balance before any file is built from the lines.
    EXPECT_TRUE(UnbalancedPieces(prepared.lines).empty());
    // The lines are copied so that sorting leaves prepared.lines as they were.
    EntryLines lines = prepared.lines;
    SortJournalDatePiece(lines);
    QByteArray dat;
    for (const DatFile& f : BuildDatFiles(lines, false)) {
        // A header line with the file name and CRLF separates the files, so one golden file holds
        // every journal's file.
        dat += "== " + DatFileName(f.journal).toLatin1() + "\r\n";
        dat += f.bytes;
    }
    expectGolden(QStringLiteral("every-mode.dat"), dat);
    QByteArray win;
    for (const QByteArray& r : BuildWinRecords(lines))
        win += r;
    expectGolden(QStringLiteral("every-mode.win"), win);
}

TEST(TransferFilesTest, TheAccountingFolderIsWhereTheCompanyProfileRecordsIt)
{
    QTemporaryDir dir;
    // The company folder SOC sits inside the temporary folder, which plays the data folder.
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/SOC")));
    fotest::TransferDatabase data(dir.path() + QStringLiteral("/SOC"));
    // The parent of the company folder, with a trailing slash. A relative recorded path is
    // expected to resolve against it.
    const QString dataFolder = QDir(dir.path()).absolutePath() + QLatin1Char('/');
    struct Row {
        const char* name;
        QString recorded;
        QString folder;
    };
    const Row rows[] = {
        {"none: the company's folder", QString(), data.folder},
        {"full path, Windows separators", QStringLiteral("/srv/compta\\"), QStringLiteral("/srv/compta/")},
        // Recorded from the data folder, which each station may reach by its own path.
        {"inside the data folder", QStringLiteral("COMPTA\\"), dataFolder + QStringLiteral("COMPTA/")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The key follows the fixture's "section|key" form, so readCompanyIni("AppClient",
        // "Compta") returns the recorded value.
        data.ini[QStringLiteral("AppClient|Compta")] = row.recorded;
        EXPECT_EQ(ReadTransferParameters(data.environment()).folder, row.folder);
    }
}

} // namespace
