// The dunning levels and amounts as two stations on one company folder see them.
#include "dunning/DunningLevels.h"
#include "dunning/DunningRun.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace fo;
using namespace fo::dunning;

namespace {

dao::Field auditTextField(const QString& name, int size)
{
    dao::Field f(name, dao::dbText, size);
    f.AllowZeroLength = true;
    return f;
}

struct AuditDue {
    const char* code;
    const char* devise;
    const char* amount;
    const char* paid = "0";
    int numRela = 0;
};

// Two stations on one company folder: "here" runs the letters, "there" is another station.
struct DunningTwoStations : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("Vestrel.mdb");
        here = thisStation.CreateDatabase(path);
        dao::TableDef t;
        t.Name = "Echeance";
        dao::Field num("NumEch", dao::dbLong);
        num.Attributes = dao::dbAutoIncrField;
        t.Fields = { num, auditTextField("TypeTiers", 1), auditTextField("Code", 8),
            auditTextField("Compte", 9), auditTextField("ProvApp", 1), auditTextField("CodeDevise", 1),
            auditTextField("RefDoc", 8), dao::Field("DateE", dao::dbDate), auditTextField("ModeP", 1),
            dao::Field("MontantDev", dao::dbCurrency), dao::Field("MontantInteret", dao::dbCurrency),
            dao::Field("MontantRglDev", dao::dbCurrency), dao::Field("NumRela", dao::dbInteger) };
        dao::Index key;
        key.Name = "NumEch";
        key.Fields = dao::Index::parseFields("NumEch");
        key.Primary = key.Unique = true;
        t.Indexes = { key };
        here->appendTableDef(t);
        there = otherStation.OpenDatabase(path);
    }
    qint32 add(const AuditDue& r)
    {
        auto rs = here->OpenRecordset("Echeance", dao::dbOpenTable);
        rs->AddNew();
        rs->setValue("TypeTiers", QStringLiteral("C"));
        rs->setValue("Code", QString::fromUtf8(r.code));
        rs->setValue("Compte", QStringLiteral("411") + QString::fromUtf8(r.code));
        rs->setValue("ProvApp", QStringLiteral("G"));
        rs->setValue("CodeDevise", QString::fromUtf8(r.devise));
        rs->setValue("RefDoc", QStringLiteral("F1"));
        rs->setValue("DateE", vb::Date(vb::Today().serial() - 10));
        rs->setValue("ModeP", QStringLiteral("C"));
        rs->setValue("MontantDev", *vb::Currency::parse(QString::fromUtf8(r.amount)));
        rs->setValue("MontantInteret", vb::Currency());
        rs->setValue("MontantRglDev", *vb::Currency::parse(QString::fromUtf8(r.paid)));
        rs->setValue("NumRela", vb::Variant(qint16(r.numRela)));
        rs->Update();
        auto last = here->OpenRecordset("SELECT Max(NumEch) FROM Echeance", dao::dbOpenSnapshot);
        return qint32(last->value(0).toLong());
    }
    int level(qint32 numEch)
    {
        return here
            ->OpenRecordset("SELECT NumRela FROM Echeance WHERE NumEch = " + jet::JetQuote::integer(numEch),
                dao::dbOpenSnapshot)
            ->value(0)
            .toInt();
    }
    void setLevelThere(qint32 numEch, int value)
    {
        there->Execute("UPDATE Echeance SET NumRela = " + jet::JetQuote::integer(value)
            + " WHERE NumEch = " + jet::JetQuote::integer(numEch));
    }

    QTemporaryDir dir;
    dao::Workspace thisStation, otherStation;
    std::shared_ptr<dao::Database> here, there;
};

} // namespace

// A letter awaits "s'est-elle correctement imprimée ?" while another station dunned the same due
// date and wrote its own level: whatever the answer, the other station's level stays.
TEST_F(DunningTwoStations, TheAnswerToALetterNeverUndoesAnotherStationsLevel)
{
    enum Outcome { Oui, Non, Abandoned };
    struct Case {
        Outcome outcome;
        int othersLevel;
    } cases[] = {
        { Oui, 4 }, // another letter of level 4 printed and confirmed there
        { Non, 4 }, { Abandoned, 4 }, { Non, -4 }, // another letter there still awaits its own answer
        { Oui, 0 }, // the level set back there by hand
    };
    for (const Case& c : cases) {
        const qint32 due = add({ "C1", "E", "100", "0", 2 });
        DunningLevelStore store([this] { return here; });
        store.BeginLetter();
        ASSERT_EQ(store.Raise(due, 3, false, true, true), -3);
        setLevelThere(due, c.othersLevel);
        if (c.outcome == Abandoned)
            store.Restore();
        else
            store.Confirm(c.outcome == Oui);
        EXPECT_EQ(level(due), c.othersLevel)
            << "outcome " << c.outcome << ", level " << c.othersLevel << " there";
    }
}

// What each customer owes per currency against the minimum: partial payments and credit notes
// count, another currency is never added in, the minimum is reached at its exact amount.
TEST_F(DunningTwoStations, AmountsOwedPerCustomerAndCurrencyAgainstTheMinimum)
{
    const qint32 partly = add({ "C1", "E", "100", "40" });
    const qint32 credit = add({ "C1", "E", "-30" });
    const qint32 dollars = add({ "C1", "D", "50" });
    add({ "C2", "E", "29.99" });
    add({ "C3", "E", "100", "100" }); // paid
    add({ "C4", "E", "-50" }); // only a credit note
    DunningCriteria c;
    c.date = vb::Today();
    c.minimum = *vb::Currency::parse(QStringLiteral("30"));
    std::map<QString, QString> owed;
    for (auto rs = here->OpenRecordset(DunningSelectionQuery(c), dao::dbOpenSnapshot); !rs->isEOF();
         rs->MoveNext())
        owed[rs->value("Code").toString() + rs->value("CodeDevise").toString()]
            = rs->value("Somme").toCurrency().toString();
    const std::map<QString, QString> expected { { QStringLiteral("C1E"),
                                                    vb::Currency::parse(QStringLiteral("30"))->toString() },
        { QStringLiteral("C1D"), vb::Currency::parse(QStringLiteral("50"))->toString() } };
    EXPECT_EQ(owed, expected);

    // The letter of the euro row: its partly paid due date and its credit note, not the dollars.
    DunningSelection chosen;
    chosen.entries.push_back({ { "C1", "411C1" }, 2 });
    chosen.devises.push_back({ { "C1", "411C1" }, "E" });
    const DunningKey key { "C1", "411C1" };
    std::set<qint32> letter;
    for (auto rs = here->OpenRecordset(DunningLetterQuery(c, &key, chosen), dao::dbOpenSnapshot);
         !rs->isEOF(); rs->MoveNext())
        letter.insert(qint32(rs->value("NumEch").toLong()));
    EXPECT_EQ(letter, (std::set<qint32> { partly, credit }));
    (void)dollars;

    // Paid there between the grid and the letter: the letter no longer shows it.
    there->Execute(
        "UPDATE Echeance SET MontantRglDev = 100 WHERE NumEch = " + jet::JetQuote::integer(partly));
    letter.clear();
    for (auto rs = here->OpenRecordset(DunningLetterQuery(c, &key, chosen), dao::dbOpenSnapshot);
         !rs->isEOF(); rs->MoveNext())
        letter.insert(qint32(rs->value("NumEch").toLong()));
    EXPECT_EQ(letter, (std::set<qint32> { credit }));

    // Its due date put off there past the run's date: nothing is left for the letter.
    there->Execute("UPDATE Echeance SET DateE = DateE + 30 WHERE NumEch = " + jet::JetQuote::integer(credit));
    EXPECT_TRUE(here->OpenRecordset(DunningLetterQuery(c, &key, chosen), dao::dbOpenSnapshot)->isEOF());
}

// The minimum weighs what the letters total: each due date converted into the company's currency.
TEST_F(DunningTwoStations, TheMinimumIsComparedWithTheAmountConverted)
{
    const qint32 francs = add({ "C5", "F", "6559.57" }); // 1 000,00 euros
    const qint32 dollars = add({ "C6", "D", "1800" }); // 2 000,00 euros at 0,9
    const qint32 euros = add({ "C7", "E", "1899.99" });
    const qint32 credited = add({ "C8", "D", "900" });
    add({ "C8", "D", "-450" }); // 500,00 euros left in the row
    const qint32 noRate = add({ "C9", "Y", "1950" }); // no rate: compared as it stands
    const qint32 exact = add({ "C10", "G", "950" }); // 1 900,00 euros: the minimum itself
    const DunningConverter convert
        = [](vb::Currency amount, const vb::Variant&, const QString& devise, const QString&) -> std::optional<vb::Currency> {
        if (devise == QLatin1String("E"))
            return amount;
        if (devise == QLatin1String("F"))
            return amount.scaledHalfUp(6.55957, true, 2);
        if (devise == QLatin1String("D"))
            return amount.scaledHalfUp(0.9, true, 2);
        if (devise == QLatin1String("G"))
            return amount + amount;
        return std::nullopt;
    };
    for (const bool detailed : { false, true }) {
        SCOPED_TRACE(detailed ? "detailed" : "grouped");
        DunningCriteria c;
        c.date = vb::Today();
        c.minimum = *vb::Currency::parse(QStringLiteral("1900"));
        c.detailed = detailed;
        ApplyConvertedMinimum(*here, c, convert);
        std::set<QString> proposed;
        for (auto rs = here->OpenRecordset(DunningSelectionQuery(c), dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
            proposed.insert(rs->value("Code").toString());
        EXPECT_EQ(proposed, (std::set<QString> { "C6", "C9", "C10" }));
        // The letters and the list follow the same choice.
        std::set<qint32> letters;
        for (auto rs = here->OpenRecordset(DunningLetterQuery(c, nullptr, {}), dao::dbOpenSnapshot); !rs->isEOF();
             rs->MoveNext())
            letters.insert(qint32(rs->value("NumEch").toLong()));
        EXPECT_EQ(letters, (std::set<qint32> { dollars, noRate, exact }));
        long listed = 0;
        for (auto rs = here->OpenRecordset(DunningGroupedQuery(c), dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
            ++listed;
        EXPECT_EQ(listed, 3);
    }
    (void)francs;
    (void)euros;
    (void)credited;
}

// Another station writes its level between the moment a letter reads the due date and the moment
// it writes it: the letter's level is taken from the row as it now stands, and undoing the letter
// gives back that row's level, not the one read before.
TEST_F(DunningTwoStations, ALetterRaisesFromTheLevelStoredWhenItWrites)
{
    const qint32 due = add({ "C1", "E", "100", "0", 1 });
    bool once = true;
    DunningLevelStore store([this] { return here; },
        AwaitingLetters { [&] {
                             if (once)
                                 setLevelThere(due, 4); // another letter of level 4 printed there meanwhile
                             once = false;
                             return true;
                         },
            [] {}, [] { return false; } });
    store.BeginLetter();
    EXPECT_EQ(store.Raise(due, 5, false, true, true), -5) << "from 4, a letter of level 5 gives 5";
    EXPECT_EQ(level(due), -5);
    store.Confirm(false);
    EXPECT_EQ(level(due), 4) << "Non gives back the other station's level";
}

// The minimum's check past its first fifty due dates, while another station settles or deletes
// one already read: every other customer is proposed, once.
TEST_F(DunningTwoStations, TheMinimumPastFiftyDueDatesKeepsEveryUntouchedCustomer)
{
    for (const bool deletes : { false, true }) {
        SCOPED_TRACE(deletes ? "deleted there" : "settled there");
        there->Execute("DELETE FROM Echeance");
        std::vector<qint32> dues;
        std::vector<QByteArray> codes;
        for (int i = 0; i < 60; ++i) {
            codes.push_back(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
            dues.push_back(add({ codes.back().constData(), "E", "100" }));
        }
        const qint32 touched = dues[5];
        int converted = 0;
        const DunningConverter convert
            = [&](vb::Currency amount, const vb::Variant&, const QString&, const QString&) -> std::optional<vb::Currency> {
            if (++converted == 50)
                there->Execute((deletes ? QStringLiteral("DELETE FROM Echeance WHERE NumEch = ")
                                        : QStringLiteral("UPDATE Echeance SET MontantRglDev = 100 WHERE NumEch = "))
                    + jet::JetQuote::integer(touched));
            return amount;
        };
        for (const bool detailed : { false, true }) {
            SCOPED_TRACE(detailed ? "detailed" : "grouped");
            converted = 0;
            DunningCriteria c;
            c.date = vb::Today();
            c.minimum = *vb::Currency::parse(QStringLiteral("50"));
            c.detailed = detailed;
            ApplyConvertedMinimum(*here, c, convert);
            ASSERT_TRUE(c.reachingMinimum);
            std::multiset<qint32> reaching(c.reachingMinimum->begin(), c.reachingMinimum->end());
            for (qint32 due : dues) {
                if (due != touched)
                    EXPECT_EQ(reaching.count(due), 1u) << due;
            }
            EXPECT_LE(reaching.count(touched), 1u);
            std::set<QString> proposed;
            for (auto rs = here->OpenRecordset(DunningSelectionQuery(c), dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
                proposed.insert(rs->value("Code").toString());
            EXPECT_EQ(proposed.size(), 59u);
            EXPECT_EQ(proposed.count(QStringLiteral("C50")), 1u);
        }
    }
}
