// Button string, marks, counting steps, colour rules and the confirmation wording.
#include "ListTestSupport.h"
#include "lists/ButtonString.h"
#include "lists/ColourRules.h"
#include "lists/ListActionQuestion.h"
#include "lists/ListFormat.h"
#include "lists/ListMarks.h"
#include "lists/ListQueryServices.h"
#include "lists/RowCounter.h"
#include "lists/SqlText.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "platform/vb/Regional.h"

#include <QtEndian>
#include <cstdint>
#include <gtest/gtest.h>

using namespace fo::lists;
using fo::vb::Variant;

namespace {

QByteArray bkm(qint64 n)
{
    QByteArray b(8, '\0');
    qToLittleEndian<qint64>(n, b.data());
    return b;
}

TEST(ButtonString, Entries)
{
    const auto b = ParseButtonString(
        QStringLiteral("1,&Fermer,Ech,27;0,&Valider,Ent,13;;5, &Imprimer ,F5,116,3:LOGO,1;25,Tout,1,0"));
    ASSERT_EQ(5u, b.size());
    EXPECT_EQ(1, b[0].index);
    EXPECT_EQ(27, b[0].keyCode);
    EXPECT_TRUE(b[0].closesList());
    EXPECT_TRUE(b[2].gap);
    EXPECT_EQ(QStringLiteral("&Imprimer;F5"), b[3].buttonCaption());
    EXPECT_TRUE(b[3].isPrint());
    EXPECT_EQ(3, b[3].pictureType);
    EXPECT_EQ(QStringLiteral("LOGO"), b[3].pictureResource);
    EXPECT_EQ(1, b[3].dataFlag);
    EXPECT_FALSE(b[3].closesList());
    EXPECT_EQ(20, b[4].index);
    EXPECT_TRUE(b[4].checkBox);
    EXPECT_EQ(QStringLiteral("1"), b[4].keyName);
    EXPECT_EQ(1, EscapeButtonIndex(b));
    EXPECT_FALSE(HasOnlyStandardButtons(b));
    EXPECT_TRUE(
        HasOnlyStandardButtons(ParseButtonString(QStringLiteral("1,&Fermer,Ech,27;0,&Valider,Ent,13"))));
    EXPECT_EQ(0, EscapeButtonIndex(ParseButtonString(QStringLiteral("0,&Valider,F2,113"))));
}

TEST(ListMarks, LimitOrderAndInvertedMode)
{
    ListMarks m;
    for (int i = 500; i >= 1; --i)
        EXPECT_EQ(ListMarks::Toggle::Marked, m.toggle(bkm(i * 10)));
    EXPECT_EQ(ListMarks::Toggle::Full, m.toggle(bkm(7)));
    EXPECT_EQ(500, m.count(-1));
    EXPECT_EQ(bkm(10), m.first());
    EXPECT_EQ(bkm(30), m.next(bkm(20)));
    EXPECT_EQ(bkm(20), m.next(bkm(15)));
    EXPECT_EQ(bkm(10), m.previous(bkm(20)));
    EXPECT_TRUE(m.next(bkm(5000)).isEmpty());
    EXPECT_EQ(ListMarks::Toggle::Unmarked, m.toggle(bkm(20)));
    EXPECT_EQ(ListMarks::Toggle::Unchanged, m.toggle(bkm(20), true));
    EXPECT_FALSE(m.isMarked(bkm(20)));

    m.clear(true);
    EXPECT_TRUE(m.isMarked(bkm(1)));
    EXPECT_EQ(-1, m.count(-1));
    m.toggle(bkm(1));
    m.toggle(bkm(2));
    EXPECT_FALSE(m.isMarked(bkm(2)));
    EXPECT_EQ(98, m.count(100));
}

TEST(RowCounter, StepsGrowByHalfWhileQuick)
{
    double now = 0;
    RowCounter c([&] { return now; });
    std::vector<long> steps;
    long reached = 0;
    const long rows = 1000;
    int ticks = 0;
    while (c.counting() && ticks < 100) {
        ++ticks;
        c.tick([&](long step) {
            steps.push_back(step);
            // The fifth step is slow: the step stays the same once.
            now += steps.size() == 5 ? 0.07 : 0.01;
            reached += step;
            return reached >= rows;
        });
    }
    const std::vector<long> expected = { 10, 15, 23, 35, 53, 53, 80, 120, 180, 270, 405 };
    EXPECT_EQ(expected, steps);
    EXPECT_EQ(RowCounter::PollingInterval, c.interval());

    c.setTableCount(1000);
    EXPECT_EQ(RowCounter::Change::None, c.poll(1000, 0.1, false, false));
    EXPECT_EQ(RowCounter::Change::Rebuild, c.poll(1001, 0.1, false, false));
    EXPECT_EQ(RowCounter::Change::ShowRefresh, c.poll(1002, 0.1, true, false));
    EXPECT_EQ(RowCounter::Change::ShowRefresh, c.poll(1003, 0.6, false, false));
    EXPECT_EQ(RowCounter::Change::ShowRefresh, c.poll(1004, 0.1, false, true));
    // Rows written by the program change what is shown even when their count stays.
    EXPECT_EQ(RowCounter::Change::Rebuild, c.poll(1004, 0.1, false, false, true));
    EXPECT_EQ(RowCounter::Change::ShowRefresh, c.poll(1004, 0.1, true, false, true));
    EXPECT_EQ(RowCounter::Change::None, c.poll(1004, 0.1, false, false, false));
    c.restart();
    EXPECT_EQ(RowCounter::CountingInterval, c.interval());
    EXPECT_EQ(10, c.step());
}

TEST(ColourRules, FirstMatchWins)
{
    std::vector<fo::dao::Field> fields = { fo::dao::Field(QStringLiteral("Montant"), fo::dao::dbCurrency),
        fo::dao::Field(QStringLiteral("Tiers"), fo::dao::dbText, 30) };
    for (auto& f : fields) {
        f.SourceTable = QStringLiteral("Echeance");
        f.SourceField = f.Name;
    }
    std::vector<ColourRule> rules
        = ParseColourRules(QStringLiteral("Montant\nEntre\n100,200\n255\tTiers\nComme\nDU*\n65280\tMontant\n>"
                                          "\n50\n16711680\tMontant\nEntre\n5\n1\t"));
    ASSERT_EQ(4u, rules.size());
    PrepareColourRules(rules, nullptr, fields, QStringLiteral("Echeance"));
    EXPECT_EQ(0, rules[0].column);
    EXPECT_EQ(1, rules[1].column);
    struct Row {
        Variant amount;
        QString tiers;
        long colour;
    };
    const std::vector<Row> rows = {
        { Variant(100.0), "X", 255 },
        { Variant(200.0), "Dupont", 255 },
        { Variant(201.0), "Dupont", 65280 },
        { Variant(60.0), "Martin", 16711680 },
        { Variant(5.0), "Martin", -1 },
        { Variant::null(), "A", -1 },
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.colour, RowColour(rules, { r.amount, Variant(r.tiers) })) << r.tiers.toStdString();
}

// "Comme" on a date: a whole date is that day, as in the filter; a pattern is tried on the date
// as shown and with its four-digit year.
TEST(ColourRules, DatePatternsSeeTheFourDigitYear)
{
    std::vector<fo::dao::Field> fields = { fo::dao::Field(QStringLiteral("DateE"), fo::dao::dbDate) };
    fields[0].SourceTable = QStringLiteral("Echeance");
    fields[0].SourceField = QStringLiteral("DateE");
    const Variant in1931(fo::vb::DateSerial(1931, 2, 3));
    const Variant in2031(fo::vb::DateSerial(2031, 2, 3));
    const struct {
        const char* pattern;
        bool matches1931, matches2031;
    } cases[] = {
        { "*/2031", false, true }, { "*/1931", true, false }, { "03/02/2031", false, true },
        { "03/02/1931", true, false }, { "03/02/31", false, true }, { "??/02/19*", true, false },
        { "*/2031, */1931", true, true }, { "04/02/2031", false, false },
    };
    for (const auto& c : cases) {
        std::vector<ColourRule> rules { ColourRule { QStringLiteral("DateE"), QStringLiteral("Comme"),
            QString::fromUtf8(c.pattern), 255 } };
        PrepareColourRules(rules, nullptr, fields, QStringLiteral("Echeance"));
        EXPECT_EQ(c.matches1931, RowColour(rules, { in1931 }) == 255) << c.pattern;
        EXPECT_EQ(c.matches2031, RowColour(rules, { in2031 }) == 255) << c.pattern;
    }
}

TEST(ListActionQuestion, Wording)
{
    struct Case {
        QString action, object;
        bool feminine;
        long marked, rows;
        bool all;
        QString text;
    };
    const std::vector<Case> cases = {
        { "Suppression", "règlement", false, 1, 10, false,
            "?#Confirmez-vous la suppression@du règlement sélectionné ?" },
        { "suppression", "échéance", true, 0, 10, false,
            "?#Confirmez-vous la suppression@de l'échéance courante ?" },
        { "suppression", "échéance", true, 3, 10, false,
            "?#Confirmez-vous la suppression@des 3 échéances sélectionnées ?" },
        { "remise", "journal", false, 0, 10, true,
            "?#Confirmez-vous la remise@de tous les journaux de la liste ?" },
        { "remise", "banque", true, 0, 10, false, "?#Confirmez-vous la remise@de la banque courante ?" },
        { "Impression", "bordereau", false, 2, 10, false,
            "?#Confirmez-vous la impression@des 2 bordereaux sélectionnés ?" },
    };
    for (const Case& c : cases) {
        const ListActionQuestion q
            = BuildListActionQuestion(c.action, c.object, c.feminine, c.marked, c.rows, c.all);
        EXPECT_FALSE(q.emptyList);
        EXPECT_EQ(c.text, q.text);
    }
    const ListActionQuestion empty
        = BuildListActionQuestion(QStringLiteral("suppression"), QStringLiteral("lien"), false, 0, 0);
    EXPECT_TRUE(empty.emptyList);
    EXPECT_EQ(QStringLiteral("!#Suppression impossible : la liste est vide..."), empty.text);
    EXPECT_EQ(QStringLiteral("Suppression"), empty.title);
    EXPECT_EQ(QStringLiteral("?#Confirmez-vous la suppression@du lien courant ?\r\rAttention"),
        BuildListActionQuestion(QStringLiteral("suppression"), QStringLiteral("lien"), false, 0, 4, false,
            QStringLiteral("Attention"))
            .text);
}

} // namespace

namespace {

// Arbitrary text through the parsers: nothing may crash or hang, and cut parts stay inside the text.
TEST(ListParsers, ArbitraryTextIsSafe)
{
    const QString alphabet
        = QStringLiteral("SELECT FROM WHERE ORDER BY GROUP PARAMETERS ()[]\"';,.*?#&0123456789 ab\r\n");
    quint32 seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int n = 0; n < 3000; ++n) {
        QString text;
        const int length = int(next() % 80);
        for (int i = 0; i < length; ++i)
            text += alphabet[int(next() % alphabet.size())];
        const fo::lists::SqlClauses parts = fo::lists::SplitSqlClauses(text);
        EXPECT_LE(
            parts.select.size() + parts.from.size() + parts.where.size() + parts.rest.size(), text.size());
        fo::lists::SelectItems(text);
        fo::lists::ParseSelectList(text, 1);
        fo::lists::NormaliseListSql(text);
        fo::lists::ParseButtonString(text);
        fo::lists::ParseParameterDeclarations(text);
        fo::lists::SubstituteQueryParameters(
            text, { { QStringLiteral("a"), fo::dao::dbText, Variant(QStringLiteral("x")) } });
        QString table, field;
        fo::lists::SplitFieldReference(text, table, field);
        QString from = QStringLiteral("T");
        QString parameters;
        const QString where = fo::lists::BuildWhereClause(nullptr,
            { { QStringLiteral("F"), QStringLiteral("="), text } }, parameters, from, QStringLiteral("T"));
        // The typed value is one literal or one parameter: the condition is one comparison.
        EXPECT_TRUE(where.startsWith(QStringLiteral(" [F] = "))) << text.toStdString();
        EXPECT_EQ(QStringLiteral("T"), from);
    }
}

} // namespace

// An amount in its default format reads as the general formatting writes it, with the program's
// separators and with none: rounding half away from zero, the minus of an amount rounding to
// zero, groups of three, the type's extremes.
TEST(ListFormat, DefaultAmountsReadAsTheGeneralFormatWritesThem)
{
    using fo::vb::Currency;
    using fo::vb::Regional;
    using fo::vb::Variant;
    const int64_t raws[] = { 0, 1, 49, 50, 51, 99, 100, 149, 150, 9950, 9999, 10000, 12345678, 999999950,
        9999999950, 12345678900000, -1, -49, -50, -51, -150, -12345678, -999999950, INT64_MAX, INT64_MAX - 49,
        INT64_MIN + 1, INT64_MIN };
    const Regional french = Regional::current();
    Regional plain = french;
    plain.thousandsSeparator = QChar();
    plain.decimalSeparator = QLatin1Char('.');
    for (const Regional& r : { french, plain }) {
        Regional::setCurrent(r);
        for (const int64_t raw : raws) {
            const Variant v(Currency::fromRaw(raw));
            const QString general = fo::vb::Format(v, QStringLiteral("#,##0.00"));
            for (const char* format : { "", "#,##0.00", " Défaut ", "#,##0.00 " })
                EXPECT_EQ(general, FormatListValue(v, fo::dao::dbCurrency, QString::fromUtf8(format)))
                    << raw << " '" << format << "'";
        }
    }
    Regional::setCurrent(french);
    EXPECT_EQ(QStringLiteral("1 234,57"), FormatListValue(Variant(Currency::fromRaw(12345650)), fo::dao::dbCurrency, {}));
    EXPECT_EQ(QStringLiteral("-0,01"), FormatListValue(Variant(Currency::fromRaw(-50)), fo::dao::dbCurrency, {}));
    EXPECT_EQ(QStringLiteral("-0,00"), FormatListValue(Variant(Currency::fromRaw(-49)), fo::dao::dbCurrency, {}));
    EXPECT_EQ(QStringLiteral("922 337 203 685 477,58"),
        FormatListValue(Variant(Currency::fromRaw(INT64_MAX)), fo::dao::dbCurrency, {}));
}

// A date in its default format likewise: the day's time ignored, dates before 1900 and at the
// type's ends, another separator, and a serial outside the type.
TEST(ListFormat, DefaultDatesReadAsTheGeneralFormatWritesThem)
{
    using fo::vb::Regional;
    using fo::vb::Variant;
    const double serials[] = { 0, 1, -1, -0.5, 0.999, 2, 60, 61, 36526, 45292.75, 46387.5, -657434, 2958465.99,
        -657435, 2958466 };
    const Regional french = Regional::current();
    Regional dashes = french;
    dashes.dateSeparator = QLatin1Char('-');
    for (const Regional& r : { french, dashes }) {
        Regional::setCurrent(r);
        for (const double serial : serials) {
            const Variant v { fo::vb::Date(serial) };
            // Outside the type both raise the overflow.
            const auto text = [](const auto& format) {
                try {
                    return format();
                } catch (const fo::vb::RuntimeError& e) {
                    return QStringLiteral("raised %1").arg(e.number());
                }
            };
            const QString general = text([&] { return fo::vb::Format(v, QStringLiteral("dd/mm/yy")); });
            for (const char* format : { "", "dd/mm/yy", "Défaut" })
                EXPECT_EQ(general, text([&] { return FormatListValue(v, fo::dao::dbDate, QString::fromUtf8(format)); }))
                    << serial << " '" << format << "'";
        }
    }
    Regional::setCurrent(french);
    EXPECT_EQ(QStringLiteral("01/01/24"), FormatListValue(Variant { fo::vb::Date(45292.75) }, fo::dao::dbDate, {}));
    EXPECT_EQ(QStringLiteral("30/12/99"), FormatListValue(Variant { fo::vb::Date(0) }, fo::dao::dbDate, {}));
}
