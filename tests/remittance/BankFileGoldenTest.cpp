// The four bank file layouts, byte for byte against files built zone by zone by data/golden.py,
// and the structure every bank file must keep.
#include "remittance/BankFileLayouts.h"
#include "remittance/WorkingDays.h"

#include "platform/vb/DateTime.h"

#include <QCryptographicHash>
#include <QFile>
#include <functional>
#include <random>
#include <gtest/gtest.h>
#include "support/TestValues.h"

using namespace fo::remittance;
using fo::vb::Currency;
using fo::vb::DateSerial;

namespace {

using fotest::money;

// Common parameters for all layouts. Only the mode and the remittance kind letter vary, with "E"
// as the default kind. The settlement date is computed as the fourth working day after the
// remittance date, so the golden files also depend on NthWorkingDayAfter.
BankFileParameters parameters(const QString& mode, const QString& kind = QStringLiteral("E"))
{
    BankFileParameters p;
    p.modeP = mode;
    p.typeRem = kind;
    p.remittanceDate = DateSerial(2026, 3, 13);
    p.today = DateSerial(2026, 3, 12);
    p.currency = QStringLiteral("E");
    p.bankCode = QStringLiteral("30004");
    p.branchCode = QStringLiteral("123");
    p.account = QStringLiteral("12345678");
    p.issuer = QStringLiteral("123456");
    p.domiciliation = QStringLiteral("BNP Paris Opéra");
    p.companyName = QStringLiteral("Bâtiments Martin & Fils SARL");
    p.reference = QStringLiteral("123");
    p.compensation = QStringLiteral("M");
    p.bfCode = QStringLiteral("AB121234567");
    p.settlementDate = NthWorkingDayAfter(p.remittanceDate, 4, WorkingDayCalendar());
    return p;
}

// Three lines chosen for their edges, of which the first count are kept. The first is complete.
// The second has no ref, domi or refDoc, a name longer than any zone, a four-digit rib and half a
// unit. The third has a thirteen-character ref, a newline and non-Latin characters in its name, a
// 25-digit rib, no dateR and the largest amount. A count above three would append default-built
// lines.
std::vector<RemittanceLine> lines(int count)
{
    std::vector<RemittanceLine> all(3);
    all[0].numRgl = 1;
    all[0].ref = QStringLiteral("4711");
    all[0].nom = QStringLiteral("ÉTS DURAND");
    all[0].domi = QStringLiteral("Crédit Agricole Lyon");
    all[0].acp = QStringLiteral("O");
    all[0].rib = QStringLiteral("30002004500000123456789");
    all[0].amount = money("1234.56");
    all[0].dateE = DateSerial(2026, 4, 30);
    all[0].dateR = DateSerial(2026, 3, 1);
    all[0].refDoc = QStringLiteral("FA1234");
    all[1].numRgl = 2;
    all[1].nom = QStringLiteral("Société Générale des Travaux Publics du Rhône");
    all[1].acp = QStringLiteral("N");
    all[1].rib = QStringLiteral("1234");
    all[1].amount = money("0.5");
    all[1].dateE = DateSerial(2026, 3, 1);
    all[1].dateR = DateSerial(2026, 2, 15);
    all[2].numRgl = 3;
    all[2].ref = QStringLiteral("ABCDEFGHIJKLM");
    all[2].nom = QStringLiteral("Müller\nGmbH ß€");
    all[2].domi = QStringLiteral("Caisse d'Épargne");
    all[2].acp = QStringLiteral("B");
    all[2].rib = QStringLiteral("1005100777000001111111199");
    all[2].amount = money("99999.99");
    all[2].dateE = DateSerial(2026, 3, 13);
    all[2].refDoc = QStringLiteral("X");
    all.resize(size_t(count));
    return all;
}

// One layout object writes the whole file, in order: header, one detail per row, then the total.
QByteArray write(BankFileKind kind, const BankFileParameters& p, const std::vector<RemittanceLine>& rows)
{
    auto layout = MakeBankFileLayout(kind, p);
    QByteArray out = layout->header();
    for (const RemittanceLine& l : rows)
        out += layout->detail(l);
    out += layout->total();
    return out;
}

// If the file cannot be opened, a failure is recorded and the empty result then makes the
// comparison fail on sizes.
QByteArray golden(const char* name)
{
    QFile f(QStringLiteral(FO_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The first differing record and column, readable.
std::string firstDifference(const QByteArray& got, const QByteArray& want, int length)
{
    // An empty result means the files are equal, and the test compares against "".
    if (got == want)
        return {};
    const qsizetype n = std::min(got.size(), want.size());
    qsizetype i = 0;
    while (i < n && got.at(i) == want.at(i))
        ++i;
    // The first differing byte i gives a record and a column: with 160-byte records, i = 170 is
    // record 2, column 11. If one file is a prefix of the other, i is the shorter size.
    const qsizetype rec = i / length;
    return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) + ", record "
        + std::to_string(rec + 1) + " column " + std::to_string(i % length + 1) + "\n got:  "
        + got.mid(rec * length, length).toStdString() + "\n want: " + want.mid(rec * length, length).toStdString();
}

// One golden file: the layout to use, the payment mode and remittance kind letters, and how many
// of the three lines to write.
struct GoldenCase {
    const char* file;
    BankFileKind kind;
    const char* mode;
    const char* kindLetter;
    int lines;
};

class BankFileGoldenTest : public ::testing::TestWithParam<GoldenCase> { };

TEST_P(BankFileGoldenTest, MatchesByteForByte)
{
    const GoldenCase& c = GetParam();
    BankFileParameters p = parameters(QLatin1String(c.mode), QLatin1String(c.kindLetter));
    // Only these two files exercise the due date with compensation "E" and the range end.
    if (QByteArray(c.file) == "virement-due.bnq") {
        p.compensation = QStringLiteral("E");
        p.dueDate = DateSerial(2026, 3, 20);
    }
    if (QByteArray(c.file) == "prelevement-many.bnq")
        p.rangeEnd = DateSerial(2026, 3, 31);
    const QByteArray got = write(c.kind, p, lines(c.lines));
    // A second layout is built only to learn the record length for the difference report.
    const int length = MakeBankFileLayout(c.kind, p)->recordLength();
    EXPECT_EQ(firstDifference(got, golden(c.file), length), "") << c.file;
}

INSTANTIATE_TEST_SUITE_P(Layouts, BankFileGoldenTest,
    ::testing::Values(GoldenCase { "lcr-one.bnq", BankFileKind::CfonbBills, "L", "E", 1 },
        GoldenCase { "lcr-many.bnq", BankFileKind::CfonbBills, "L", "D", 3 },
        GoldenCase { "virement-one.bnq", BankFileKind::CfonbTransfers, "V", "", 1 },
        GoldenCase { "virement-due.bnq", BankFileKind::CfonbTransfers, "V", "", 3 },
        GoldenCase { "prelevement-many.bnq", BankFileKind::CfonbTransfers, "P", "", 3 },
        GoldenCase { "lcr-one.bdf", BankFileKind::BdfBills, "L", "E", 1 },
        GoldenCase { "lcr-many.bdf", BankFileKind::BdfBills, "L", "E", 3 },
        GoldenCase { "virement-many.bdf", BankFileKind::BdfTransfers, "V", "", 3 },
        GoldenCase { "prelevement-one.bdf", BankFileKind::BdfTransfers, "P", "", 1 }));

// A thousand bills of every kind of text a database can hold (accents, lower case whose capital
// the OEM page lacks, controls, blanks of other kinds, surrogates, characters of no code page),
// in the four layouts: the files must keep these exact bytes through any rework of the writer.
TEST(BankFileGoldenTest, ThousandBillsKeepTheirBytes)
{
    // The pieces the random texts are built from. The emoji takes two UTF-16 units, and \xd800 is
    // a lone surrogate.
    static const char16_t* const pieces[] = { u"a", u"Z", u"7", u" ", u"é", u"È", u"à", u"Ç", u"ô", u"ü", u"ß",
        u"œ", u"Œ", u"€", u"ñ", u"ÿ", u"µ", u"Æ", u"Ð", u"×", u"Ø", u"\t", u"\n", u"\r", u"\x01", u"\x7f", u"\x85",
        u"\xa0", u"\u2009", u"\u3000", u"中", u"\U0001F600", u"\xd800", u"&", u"'", u"-", u"0", u"9" };
    // The fixed seed makes the thousand lines identical on every run, which the hashes below
    // depend on. std::mt19937's output sequence is fixed by the standard, and the code uses only
    // %, no distribution.
    std::mt19937 random(65);
    auto anyText = [&](int length) {
        QString t;
        for (int i = 0; i < length; ++i)
            t += QStringView(pieces[random() % std::size(pieces)]);
        return t;
    };
    // Each draw in its own statement: the order of a call's arguments is the compiler's.
    auto draw = [&](int n) { return int(random() % unsigned(n)); };
    auto date = [&](int year) {
        const int month = 1 + draw(12);
        return DateSerial(year, month, 1 + draw(28));
    };
    auto digits = [&](int length) {
        QString t;
        for (int i = 0; i < length; ++i)
            t += QChar(char16_t(u'0' + random() % 10));
        return t;
    };
    // Acceptance values beyond the usual ones: lower case, padded with blanks, unknown, and empty.
    static const char* const acceptances[] = { "O", "n", " b ", "X", "" };
    std::vector<RemittanceLine> many;
    for (int i = 0; i < 1000; ++i) {
        RemittanceLine l;
        l.numRgl = i + 1;
        // Every fourth ref is free text and the others are digits, each of random length.
        l.ref = i % 4 == 0 ? anyText(draw(14)) : digits(draw(13));
        // Every third name starts with two blanks.
        l.nom = (i % 3 == 0 ? QStringLiteral("  ") : QString()) + anyText(draw(40));
        l.domi = anyText(draw(30));
        l.acp = QLatin1String(acceptances[random() % std::size(acceptances)]);
        l.rib = i % 5 == 0 ? anyText(draw(26)) : digits(draw(26));
        // The amount's two draws are in separate statements, for the reason given above. Their
        // product reaches about 10^10 in raw ten-thousandths.
        const int64_t high = draw(100000);
        l.amount = Currency::fromRaw(high * draw(100000));
        // Every seventh line leaves dateE unset and every eleventh leaves dateR unset.
        if (i % 7 != 0)
            l.dateE = date(2026);
        if (i % 11 != 0)
            l.dateR = date(2025);
        l.refDoc = i % 2 == 0 ? digits(draw(12)) : anyText(draw(12));
        many.push_back(l);
    }
    struct Case {
        BankFileKind kind;
        const char* mode;
        const char* sha256; // of the file as the writer wrote it once its text zones took the bank's characters
    } cases[] = {
        { BankFileKind::CfonbBills, "L",
            "1959ee634eb90f3fc715ee30576ace0a2dc641273b81caa1a836f474d5ea6a73" },
        { BankFileKind::CfonbTransfers, "V",
            "8c7d8d0d55ad4ab7e4c1a7c2f3943b480f086eabe99c8969e2f84b7fb80ef212" },
        { BankFileKind::CfonbTransfers, "P",
            "b8d953a8deeaeb25602ab6996881ddeb0f657a888590143f0cddb8ba7567558e" },
        { BankFileKind::BdfBills, "L",
            "e68d711e33da0f61b5037c764f7a800549bef80820e87eae7e830137bba07305" },
        { BankFileKind::BdfTransfers, "P",
            "08e43739cc23e602df3175fc84a2b4fad14acc1dc5bdbf6b04136b4110273c36" },
    };
    // All layouts get the same thousand lines, with a company name and domiciliation mixing
    // blanks, a tab and characters outside the code pages.
    for (const Case& c : cases) {
        BankFileParameters p = parameters(QLatin1String(c.mode));
        p.companyName = QStringLiteral("  Bâtiments\tMartin & Fils ÿµ€中 ");
        p.domiciliation = QStringLiteral("Crédit du Nord \U0001F600 Lille");
        const QByteArray file = write(c.kind, p, many);
        // The size is one record per line plus the header and the total.
        EXPECT_EQ(file.size(), qsizetype(many.size() + 2) * MakeBankFileLayout(c.kind, p)->recordLength());
        EXPECT_EQ(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex().toStdString(), c.sha256)
            << c.mode << int(c.kind);
    }
}

// Every record has its length, the codes run header, details, total, and the total is the sum
// of the details, whatever the lines hold.
TEST(BankFileStructureTest, RecordsCodesAndTotals)
{
    // The expected shape of each layout. Zone positions count from 1.
    struct Shape {
        BankFileKind kind;
        const char* mode;
        int length;
        const char* codes; // header, detail, total
        int amountPos, amountLen, totalPos, totalLen;
    } shapes[] = {
        { BankFileKind::CfonbBills, "L", 160, "030608", 103, 12, 103, 12 },
        { BankFileKind::CfonbTransfers, "V", 160, "030608", 103, 16, 103, 16 },
        { BankFileKind::CfonbTransfers, "P", 160, "030608", 103, 16, 103, 16 },
        { BankFileKind::BdfBills, "L", 240, "010409", 229, 12, 229, 12 },
        { BankFileKind::BdfTransfers, "P", 240, "010409", 229, 12, 229, 12 },
    };
    std::vector<RemittanceLine> many;
    for (int i = 0; i < 40; ++i) {
        // Forty lines cycle through the three, with growing amounts. Each name gains a CR, an LF
        // and a tab, none of which may reach the file.
        RemittanceLine l = lines(3)[size_t(i % 3)];
        l.amount = Currency::fromRaw(int64_t(i) * 123456 + 100);
        l.nom += QStringLiteral("\r\n\t%1").arg(i);
        many.push_back(l);
    }
    for (const Shape& s : shapes) {
        const QByteArray file = write(s.kind, parameters(QLatin1String(s.mode)), many);
        ASSERT_EQ(file.size() % s.length, 0);
        EXPECT_FALSE(file.contains('\r') || file.contains('\n'));
        const qsizetype count = file.size() / s.length;
        ASSERT_EQ(count, qsizetype(many.size()) + 2);
        qint64 sum = 0;
        for (qsizetype r = 0; r < count; ++r) {
            const QByteArray rec = file.mid(r * s.length, s.length);
            // The first record is the header, the last is the total, and all the others are
            // details.
            const int which = r == 0 ? 0 : (r == count - 1 ? 2 : 1);
            // s.codes + which * 2 picks that record's two-character code, for example "06" for a
            // CFONB detail.
            EXPECT_EQ(rec.left(2), QByteArray(s.codes + which * 2, 2)) << r;
            if (which == 1)
                sum += rec.mid(s.amountPos - 1, s.amountLen).toLongLong();
            if (which == 2) {
                EXPECT_EQ(rec.mid(s.totalPos - 1, s.totalLen).toLongLong(), sum);
            }
        }
    }
}

// Any text from the database, whatever its characters, keeps every record at its length.
TEST(BankFileStructureTest, AnyTextKeepsTheLayout)
{
    std::mt19937 random(20261212);
    auto anyText = [&](int length) {
        QString t;
        for (int i = 0; i < length; ++i) {
            // Kinds 0 to 2 give a control, an emoji surrogate pair and a lone surrogate. Kinds 3
            // to 5, half of the draws, give a character from 0x20 to 0x2FFF.
            const int kind = int(random() % 6);
            if (kind == 0)
                t += QChar(char16_t(random() % 0x20)); // controls
            else if (kind == 1)
                t += QString::fromUcs4(U"\U0001F600"); // a pair of surrogates
            else if (kind == 2)
                t += QChar(char16_t(0xD800 + random() % 0x800)); // a lone surrogate
            else
                t += QChar(char16_t(0x20 + random() % 0x2FE0));
        }
        return t;
    };
    for (BankFileKind kind :
        { BankFileKind::CfonbBills, BankFileKind::CfonbTransfers, BankFileKind::BdfBills, BankFileKind::BdfTransfers }) {
        // Mode V serves every kind here; only the lengths are checked.
        BankFileParameters p = parameters(QStringLiteral("V"));
        p.companyName = anyText(40);
        p.domiciliation = anyText(40);
        p.issuer = anyText(8);
        auto layout = MakeBankFileLayout(kind, p);
        const int length = layout->recordLength();
        EXPECT_EQ(layout->header().size(), length);
        for (int i = 0; i < 200; ++i) {
            RemittanceLine l = lines(1)[0];
            l.nom = anyText(int(random() % 70));
            l.domi = anyText(int(random() % 40));
            l.ref = anyText(int(random() % 14));
            l.refDoc = anyText(int(random() % 14));
            l.acp = anyText(1);
            l.rib = anyText(int(random() % 30));
            // Every detail must keep the record length, whatever random text fills its zones.
            EXPECT_EQ(layout->detail(l).size(), length);
        }
        EXPECT_EQ(layout->total().size(), length);
    }
}

// Every text zone of every kind of file holds only what the bank reads: capitals without
// accents, digits, the blank and a few signs, whatever the company, bank and customer typed.
TEST(BankFileTextZonesTest, EveryTextZoneHoldsTheBanksCharactersOnly)
{
    // A zone to read back: its record, its position from 1, its width, and the text it must hold
    // before being cut and padded.
    struct Zone {
        int record; // 0 header, 1 detail, 2 total
        int pos, len;
        const char* want;
    };
    // The expected forms show the rules: accents are dropped, œ and æ become OE and AE, ’ becomes
    // ', a tab becomes a blank, and signs such as € « » are removed along with leading blanks.
    const char* company = "SOCIETE GENERALE DES ETANGS";
    const char* nom = "COEUR D'ALENE SARL ETS Y";
    const char* domi = "CAISSE D'EPARGNE ILE-DE-F";
    struct Case {
        BankFileKind kind;
        const char* mode;
        std::vector<Zone> zones;
    } cases[] = {
        { BankFileKind::CfonbBills, "L",
            { { 0, 13, 6, "AE12 O" }, { 0, 31, 24, company }, { 0, 55, 24, "CREDIT DU NORD - LILLE" },
                { 1, 31, 24, nom }, { 1, 55, 24, domi } } },
        { BankFileKind::CfonbTransfers, "V",
            { { 0, 13, 6, "AE12 O" }, { 0, 31, 17, company }, { 1, 13, 6, "AE12 O" }, { 1, 31, 24, nom },
                { 1, 55, 24, domi }, { 1, 119, 31, "VIREMENT REMIS LE 13/03/2026" }, { 2, 13, 6, "AE12 O" } } },
        { BankFileKind::CfonbTransfers, "P",
            { { 1, 119, 31, "PRELEVEMENT REMIS LE 13/03/2026" } } },
        { BankFileKind::BdfBills, "L",
            { { 0, 43, 24, company }, { 1, 43, 24, company }, { 1, 99, 24, nom }, { 1, 131, 24, domi },
                { 2, 43, 24, company } } },
        { BankFileKind::BdfTransfers, "P",
            { { 0, 43, 24, company }, { 1, 43, 24, company }, { 1, 67, 6, "AE12 O" }, { 1, 99, 24, nom },
                { 1, 129, 24, domi }, { 1, 153, 32, "PRELEVEMENT REMIS LE 13/03/2026" }, { 2, 43, 24, company } } },
    };
    BankFileParameters p = parameters(QStringLiteral("L"));
    p.companyName = QStringLiteral(" Société Générale des Étangs");
    p.domiciliation = QStringLiteral("« Crédit du Nord – Lille »");
    p.issuer = QStringLiteral("æ12 ø");
    RemittanceLine l = lines(1)[0];
    l.nom = QStringLiteral("€ Cœur d’Alène SARL\tÉts ÿ");
    l.domi = QStringLiteral("caisse d'épargne île-de-france");
    const QString allowed = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-/'()+&:?*");
    for (const Case& c : cases) {
        // Only the mode changes between cases; company, domiciliation, issuer and the line stay
        // the same.
        p.modeP = QLatin1String(c.mode);
        const QByteArray file = write(c.kind, p, { l });
        const int length = MakeBankFileLayout(c.kind, p)->recordLength();
        for (const Zone& z : c.zones) {
            // The zone starts at record × length + pos - 1 in the file.
            const QByteArray got = file.mid(qsizetype(z.record) * length + z.pos - 1, z.len);
            // The expected text is cut to the zone's width and padded with blanks: the company
            // name becomes seventeen characters in the CFONB transfer header.
            EXPECT_EQ(got, QByteArray(z.want).left(z.len).leftJustified(z.len, ' ')) << c.mode << int(c.kind) << " " << z.pos;
            for (char b : got)
                EXPECT_TRUE(allowed.contains(QLatin1Char(b))) << c.mode << int(c.kind) << " " << z.pos << " " << int(b);
        }
    }
}

TEST(BankFileZonesTest, TextNumbersAndAmounts)
{
    // text trims, removes accents, capitalises and pads on the right.
    EXPECT_EQ(zone::text(QStringLiteral("  Ève Ça  "), 6), QStringLiteral("EVE CA"));
    EXPECT_EQ(zone::text(QStringLiteral("é"), 3), QStringLiteral("E  "));
    // num strips blanks and pads with zeros in front; when too long it keeps the rightmost digits,
    // so 1234567 becomes 34567.
    EXPECT_EQ(zone::num(QStringLiteral(" 42 "), 5), QStringLiteral("00042"));
    EXPECT_EQ(zone::num(QStringLiteral("1234567"), 5), QStringLiteral("34567"));
    // numLeft pads with zeros on the right, and throws rather than cut.
    EXPECT_EQ(zone::numLeft(QStringLiteral("123"), 9), QStringLiteral("123000000"));
    EXPECT_THROW(zone::numLeft(QStringLiteral("123456789012"), 11), BankFileError);
    // 12.345 is 1234.5 cents, and half goes up to 001235. A negative amount throws, and so does
    // 10^10, which needs thirteen digits in a twelve-digit zone.
    EXPECT_EQ(zone::cents(money("12.345"), 6), QStringLiteral("001235"));
    EXPECT_EQ(zone::cents(money("0"), 4), QStringLiteral("0000"));
    EXPECT_THROW(zone::cents(money("-1"), 12), BankFileError);
    EXPECT_THROW(zone::cents(money("10000000000"), 12), BankFileError);
    // Upper-casing never changes the width.
    EXPECT_EQ(EncodeOemUpper(QStringLiteral("ßé€")).size(), 3);
    EXPECT_EQ(EncodeOemUpper(QStringLiteral("é")), QByteArray("\x90"));
    // A newline becomes a blank, one byte for one character.
    EXPECT_EQ(EncodeWindows(QStringLiteral("é\n€")), QByteArray("\xe9 \x80"));
}

// A place that runs past the record's end is cut there, one before its start or past the end
// writes nothing, and the record keeps its length whatever the zone.
TEST(BankFileZonesTest, PlacesCutByTheRecordsEnd)
{
    // Ten-byte records with zones written at 8 for five bytes, so only bytes 8 to 10 remain. Text
    // keeps its left end, but numbers are fitted to the width left, so num "7" gives 007 rather
    // than the front of 00007, and 1.234 gives 123 cents.
    struct Case {
        std::function<void(BankRecord&)> place;
        const char* want;
    } cases[] = {
        { [](BankRecord& r) { r.put(8, 5, u"ABCDE"); }, "       ABC" },
        { [](BankRecord& r) { r.text(8, 5, u" abcde"); }, "       ABC" },
        { [](BankRecord& r) { r.num(8, 5, u"12345"); }, "       345" },
        { [](BankRecord& r) { r.num(8, 5, u"7"); }, "       007" },
        { [](BankRecord& r) { r.numLeft(8, 5, u"12"); }, "       120" },
        { [](BankRecord& r) { r.digits(8, 5, 12345); }, "       345" },
        { [](BankRecord& r) { r.cents(8, 5, money("1.234")); }, "       123" },
        { [](BankRecord& r) { r.bytes(8, 5, "98765"); }, "       987" },
        { [](BankRecord& r) { r.num(1, 3, u"42"); }, "042       " },
        { [](BankRecord& r) { r.text(11, 2, u"AB"); }, "          " },
        { [](BankRecord& r) { r.num(0, 3, u"42"); }, "          " },
        { [](BankRecord& r) { r.put(10, 0, u"X"); }, "          " },
    };
    for (const Case& c : cases) {
        BankRecord r(10, RecordCodePage::Windows);
        c.place(r);
        QByteArray out;
        r.appendTo(out);
        EXPECT_EQ(out, QByteArray(c.want)) << c.want;
    }
    // At the end of the longest record too, where a byte past the place would land past the record.
    const std::function<void(BankRecord&)> last[] = {
        [](BankRecord& r) { r.put(238, 4, u"1234"); },
        [](BankRecord& r) { r.text(238, 4, u"1234"); },
        [](BankRecord& r) { r.num(238, 4, u"0123"); },
        [](BankRecord& r) { r.numLeft(238, 4, u"123"); },
        [](BankRecord& r) { r.digits(238, 4, 123); },
        [](BankRecord& r) { r.bytes(238, 4, "1234"); },
    };
    for (const auto& place : last) {
        // In a 240-byte record, position 238 leaves three bytes, so the written zones give 237
        // blanks followed by 123.
        BankRecord r(240, RecordCodePage::OemUpper);
        place(r);
        QByteArray out;
        r.appendTo(out);
        EXPECT_EQ(out, QByteArray(237, ' ') + "123");
    }
    BankRecord r(10, RecordCodePage::Windows);
    // Even when the zone is cut, numLeft with six digits for five and digits with 123 for width 2
    // still throw.
    EXPECT_THROW(r.numLeft(8, 5, u"123456"), BankFileError);
    EXPECT_THROW(r.digits(8, 2, 123), BankFileError);
}

// Amounts go to the cent, half a cent up, the usual ones and those at the limits alike.
TEST(BankFileZonesTest, AmountsToTheCentUpToTheLimits)
{
    // Both columns are raw ten-thousandths. Half a cent rounds toward positive infinity: 50 gives
    // 100, -50 gives 0, and -51 gives -100. Near the limit, INT64_MAX ends in 807 and rounds down
    // to 800, so nothing overflows.
    constexpr int64_t big = int64_t(1) << 62; // 4611686018427387904
    struct Case {
        int64_t raw, cents; // ten-thousandths
    } cases[] = {
        { 0, 0 }, { 49, 0 }, { 50, 100 }, { 149, 100 }, { 150, 200 }, { 123456749, 123456700 },
        { 123456750, 123456800 }, { big - 5, 4611686018427387900 }, { big, 4611686018427387900 },
        { big + 46, 4611686018427388000 }, { INT64_MAX, 9223372036854775800 },
        { INT64_MAX - 57, 9223372036854775800 }, { -49, 0 }, { -50, 0 }, { -51, -100 }, { -150, -100 },
        { -151, -200 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(BankFileLayout::inCents(Currency::fromRaw(c.raw)).raw(), c.cents) << c.raw;
}

// Records are numbered from 1 in their zone, zeros in front; a remittance with more records than
// the zone has digits for is refused, never numbered from 0 again.
TEST(BankFileStructureTest, RecordNumbersRunToTheirZonesWidth)
{
    struct Number {
        int record;
        const char* digits;
    };
    struct Case {
        BankFileKind kind;
        int pos, width;
        std::vector<Number> numbers;
    } cases[] = {
        { BankFileKind::CfonbBills, 5, 8,
            { { 1, "00000001" }, { 9, "00000009" }, { 10, "00000010" }, { 99, "00000099" }, { 100, "00000100" },
                { 1000, "00001000" }, { 1001, "00001001" } } },
        { BankFileKind::BdfBills, 3, 6,
            { { 1, "000001" }, { 10, "000010" }, { 109, "000109" }, { 110, "000110" }, { 99999, "099999" },
                { 100000, "100000" }, { 999999, "999999" } } },
    };
    // The header is record 1 and every later record is a detail, so record n is the (n-1)th
    // detail.
    const RemittanceLine l = lines(1)[0];
    for (const Case& c : cases) {
        auto layout = MakeBankFileLayout(c.kind, parameters(QStringLiteral("L")));
        // The listed records run in ascending order, which lets the single next index walk through
        // them.
        const int last = c.numbers.back().record;
        QByteArray record;
        size_t next = 0;
        for (int n = 1; n <= last; ++n) {
            record.clear();
            if (n == 1)
                layout->appendHeader(record);
            else
                layout->appendDetail(l, record);
            if (next < c.numbers.size() && c.numbers[next].record == n)
                EXPECT_EQ(record.mid(c.pos - 1, c.width), QByteArray(c.numbers[next++].digits)) << int(c.kind);
        }
        // Every listed record was reached and checked.
        EXPECT_EQ(next, c.numbers.size());
        // The BdF zone has six digits. After 999999 records the total would need 1000000, so it is
        // refused; the CFONB total simply becomes record 1002.
        if (c.width == 6)
            EXPECT_THROW(layout->total(), BankFileError);
        else
            EXPECT_EQ(layout->total().mid(c.pos - 1, c.width), QByteArray("00001002"));
    }
}

// R always gives CFONB bills, even with bdf set. C, B and T have no bank file at all.
TEST(BankFileZonesTest, WriterOfEachMode)
{
    struct Case {
        const char* mode;
        bool bdf;
        BankFileKind kind;
    } cases[] = {
        { "L", false, BankFileKind::CfonbBills }, { "R", false, BankFileKind::CfonbBills },
        { "C", false, BankFileKind::None }, { "B", false, BankFileKind::None }, { "T", false, BankFileKind::None },
        { "V", false, BankFileKind::CfonbTransfers }, { "P", false, BankFileKind::CfonbTransfers },
        { "L", true, BankFileKind::BdfBills }, { "R", true, BankFileKind::CfonbBills },
        { "C", true, BankFileKind::None }, { "V", true, BankFileKind::BdfTransfers },
        { "P", true, BankFileKind::BdfTransfers },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseBankFile(QLatin1String(c.mode), c.bdf), c.kind) << c.mode << c.bdf;
}

TEST(WorkingDaysTest, FourthWorkingDayAfterTheRemittance)
{
    // Makes one Monday a holiday, on top of the default calendar.
    struct Holiday : WorkingDayCalendar {
        bool isWorkingDay(fo::vb::Date d) const override
        {
            return d != DateSerial(2026, 3, 16) && WorkingDayCalendar::isWorkingDay(d);
        }
    };
    const fo::vb::Date friday = DateSerial(2026, 3, 13);
    // Counting starts on the day after the Friday and skips the weekend, so the fourth working day
    // is the next Thursday. With that Monday off it becomes Friday, and starting from the Monday
    // itself also gives Friday.
    EXPECT_EQ(NthWorkingDayAfter(friday, 4, WorkingDayCalendar()), DateSerial(2026, 3, 19));
    EXPECT_EQ(NthWorkingDayAfter(friday, 4, Holiday()), DateSerial(2026, 3, 20));
    EXPECT_EQ(NthWorkingDayAfter(DateSerial(2026, 3, 16), 4, WorkingDayCalendar()), DateSerial(2026, 3, 20));
}

} // namespace
