// A company file written by an earlier release, in each state the program meets it (before the
// posted figures, before their date, reorganised first or not, with a restore note of that
// release pending), opened: every third party's balance ends on the rule once, whatever one
// refused third party does to the others, and deleting everything gives back what was posted.
#include "ReceivablesFixture.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/PostedFigures.h"
#include "receivables/RestoredBalances.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>

#include "support/QtPrinters.h"

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

const fo::vb::Date kDocumentDay = fo::vb::DateSerial(2026, 1, 10);
const fo::vb::Date kDueDay = fo::vb::DateSerial(2026, 4, 10);

// Francs suisses at 0.8 per euro until April, 0.7 in April, 0.6 from May (today's rate).
void francsSuissesMoving()
{
    receivablesServices().convertAmount = [](Currency a, fo::vb::Date date, const QString& from, const QString& to) {
        if (from == to)
            return a;
        const double rate = date < fo::vb::DateSerial(2026, 4, 1) ? 0.8 : date < fo::vb::DateSerial(2026, 5, 1) ? 0.7 : 0.6;
        return Currency::fromDouble(
            std::round((from == QLatin1String("CHF") ? a.toDouble() / rate : a.toDouble() * rate) * 100) / 100);
    };
}

// The linked applications' balances in euros, one per third party ("C:CLI1"), each posting
// converted at its date; a third party can be refused, every posting can be made to throw.
class PartyBalances final : public LinkedBalancePosting {
public:
    QMap<QString, Currency> balances;
    std::set<QString> refused;
    bool raise = false;
    std::vector<LinkedBalanceEntry> entries;

    bool AddToLinkedBalance(const LinkedBalanceEntry& entry) override
    {
        if (raise)
            throw fo::vb::RuntimeError(3260, QStringLiteral("Verrouillé"));
        const QString key = entry.typeTiers + QLatin1Char(':') + entry.code;
        if (refused.count(key))
            return false;
        entries.push_back(entry);
        balances[key] += receivablesServices().ConvertAmount(entry.amount, entry.date, entry.codeDevise, QStringLiteral("E"), 2);
        return true;
    }
};

enum class Kind { BeforeFigures, BeforeFiguresReorganised, BeforeTheirDate, BeforeTheirDateReorganised };

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::BeforeFigures:
        return "before the posted figures";
    case Kind::BeforeFiguresReorganised:
        return "before the posted figures, reorganised";
    case Kind::BeforeTheirDate:
        return "before their date";
    case Kind::BeforeTheirDateReorganised:
        return "before their date, reorganised";
    }
    return "";
}

constexpr Kind kKinds[] = { Kind::BeforeFigures, Kind::BeforeFiguresReorganised, Kind::BeforeTheirDate,
    Kind::BeforeTheirDateReorganised };

class OlderCompaniesTest : public ::testing::Test {
protected:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<fotest::ReceivablesDatabase> data;
    PartyBalances linked;

    void SetUp() override { fresh(); }
    void TearDown() override
    {
        setLinkedBalancePosting(nullptr);
        receivablesServices().convertAmount = nullptr;
        data.reset();
    }
    void fresh()
    {
        data.reset();
        dir = std::make_unique<QTemporaryDir>();
        data = std::make_unique<fotest::ReceivablesDatabase>(dir->path(), true);
        francsSuissesMoving();
        linked = {};
        setLinkedBalancePosting(&linked);
        fotest::grantEveryReservation();
    }
    QString databasePath() const { return QDir(dir->path()).filePath(QStringLiteral("Vestrel.mdb")); }

    qint32 dueDate(const char* typeTiers, const char* code, const char* amount, const char* devise, fo::vb::Date dueOn,
        const char* document)
    {
        ClsEch ech;
        DueDateKeys keys;
        keys.provApp = QStringLiteral("G");
        keys.provFic = QStringLiteral("F");
        keys.typeTiers = QLatin1String(typeTiers);
        keys.numGest = QLatin1String(document);
        EXPECT_TRUE(ech.Init(0, keys));
        ech.SetMessage(false);
        ech.setVCode(QLatin1String(code));
        ech.setVRefDoc(QLatin1String(document));
        ech.setVModeP(QStringLiteral("C"));
        ech.setVCodeDev(QLatin1String(devise));
        ech.setVDateP(Variant(kDocumentDay));
        ech.setVDateE(Variant(dueOn));
        ech.setVMtDev(cur(amount));
        EXPECT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
        return ech.vNumEch();
    }

    // The company as today's program writes it: CLI1 owes a CHF 100 invoice due 10 April, paid in
    // full on that day, and a 50 EUR invoice; CLI2 a CHF 100 invoice due 10 April; CLI3 a CHF 100
    // invoice due in February (no rate change); supplier 401A a CHF 50 due date of 10 April.
    void writeCompany()
    {
        const qint32 swiss = dueDate("C", "CLI1", "100", "CHF", kDueDay, "FA1");
        dueDate("C", "CLI1", "50", "E", kDueDay, "FA2");
        dueDate("C", "CLI2", "100", "CHF", kDueDay, "FA3");
        dueDate("C", "CLI3", "100", "CHF", fo::vb::DateSerial(2026, 2, 10), "FA4");
        dueDate("F", "401A", "50", "CHF", kDueDay, "FF1");
        ClsReg reg;
        reg.SetMessage(false);
        fotest::preparePayment(reg, cur("100"));
        reg.setVCodeDev(QStringLiteral("CHF"));
        reg.setVDateR(Variant(kDueDay));
        reg.setVDateE(Variant(kDueDay));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        ASSERT_TRUE(reg.MajLien(swiss, cur("100"), cur("100"))) << reg.Erreur().toStdString();
        ASSERT_EQ(show(linked.balances), show(onTheRule()));
    }

    // What the rule gives for the company written above.
    static QMap<QString, Currency> onTheRule()
    {
        return { { QStringLiteral("C:CLI1"), cur("50") }, { QStringLiteral("C:CLI2"), cur("142.86") },
            { QStringLiteral("C:CLI3"), cur("125") }, { QStringLiteral("F:401A"), cur("71.43") } };
    }

    // The file brought back to what an earlier release left: its due dates posted at their
    // document's date, the columns that release did not have gone, or added empty by the
    // reorganisation.
    void age(Kind kind, bool reorganised = true)
    {
        auto rs = data->db->OpenRecordset(
            QStringLiteral("SELECT NumEch, TypeTiers, Code, MontantDev + MontantInteret, CodeDevise, DateP, DateE, provFic "
                           "FROM Echeance"),
            fo::dao::dbOpenSnapshot);
        std::map<qint32, Currency> atDocument;
        for (; !rs->isEOF(); rs->MoveNext()) {
            const QString devise = rs->value(4).toString();
            const Currency amount = rs->value(3).toCurrency();
            atDocument[rs->value(0).toLong()] = CompanyFigure(amount, rs->value(5), devise);
            if (!rs->value(7).isNull() && rs->value(7).toString() == QLatin1String("R"))
                continue;
            linked.balances[rs->value(1).toString() + QLatin1Char(':') + rs->value(2).toString()]
                += CompanyFigure(amount, rs->value(5), devise) - CompanyFigure(amount, rs->value(6), devise);
        }
        rs.reset();
        fo::dao::Database& db = *data->db;
        db.deleteField(QStringLiteral("Echeance"), PostedFigureDateColumn());
        if (kind == Kind::BeforeFigures || kind == Kind::BeforeFiguresReorganised) {
            db.deleteField(QStringLiteral("Echeance"), PostedFigureColumn());
            db.deleteField(QStringLiteral("Reglement"), PostedFigureColumn());
            db.deleteField(QStringLiteral("Lien"), CashDeskRaiseColumn());
            db.deleteField(QStringLiteral("Reglement"), QStringLiteral("MontantTropPercu"));
        } else {
            for (const auto& [number, figure] : atDocument)
                KeepPostedFigure(QStringLiteral("Echeance"), QStringLiteral("NumEch"), number, figure);
        }
        if (reorganised)
            reorganise(kind);
    }

    // The reorganisation of a reorganised kind: the columns that release did not have, added empty.
    void reorganise(Kind kind)
    {
        fo::dao::Database& db = *data->db;
        if (kind == Kind::BeforeFiguresReorganised) {
            db.appendField(QStringLiteral("Echeance"), fo::dao::Field(PostedFigureColumn(), fo::dao::dbCurrency));
            db.appendField(QStringLiteral("Reglement"), fo::dao::Field(PostedFigureColumn(), fo::dao::dbCurrency));
            db.appendField(QStringLiteral("Lien"), fo::dao::Field(CashDeskRaiseColumn(), fo::dao::dbCurrency));
            db.appendField(QStringLiteral("Reglement"), fo::dao::Field(QStringLiteral("MontantTropPercu"), fo::dao::dbCurrency));
        }
        if (kind == Kind::BeforeFiguresReorganised || kind == Kind::BeforeTheirDateReorganised)
            db.appendField(QStringLiteral("Echeance"), fo::dao::Field(PostedFigureDateColumn(), fo::dao::dbDate));
    }

    // Every payment deleted, then every due date, as a user would.
    void deleteEverything()
    {
        for (auto rs = data->db->OpenRecordset(QStringLiteral("SELECT NumRgl FROM Reglement"), fo::dao::dbOpenSnapshot);
             !rs->isEOF(); rs->MoveNext()) {
            ClsReg del;
            del.SetMessage(false);
            EXPECT_TRUE(del.Supprime(rs->value(0).toLong())) << del.Erreur().toStdString();
        }
        for (auto rs = data->db->OpenRecordset(QStringLiteral("SELECT NumEch FROM Echeance"), fo::dao::dbOpenSnapshot);
             !rs->isEOF(); rs->MoveNext()) {
            ClsEch del;
            del.SetMessage(false);
            EXPECT_TRUE(del.Supprime(rs->value(0).toLong())) << del.Erreur().toStdString();
        }
    }

    // Balances as text, for readable failures.
    static QString show(const QMap<QString, Currency>& balances)
    {
        QStringList out;
        for (auto it = balances.cbegin(); it != balances.cend(); ++it)
            out << it.key() + QLatin1Char(' ') + it.value().toString();
        return out.join(QStringLiteral(", "));
    }

    static QMap<QString, Currency> nonZero(const QMap<QString, Currency>& balances)
    {
        QMap<QString, Currency> out;
        for (auto it = balances.cbegin(); it != balances.cend(); ++it)
            if (!it.value().isZero())
                out[it.key()] = it.value();
        return out;
    }
};

} // namespace

// Each older kind of file, opened twice: every balance on the rule after the first opening (the
// move posted at the due day), nothing more at the second, nothing left once everything is deleted.
TEST_F(OlderCompaniesTest, EachOlderKindOfFileEndsEveryBalanceOnTheRuleOnce)
{
    for (const Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        fresh();
        writeCompany();
        age(kind);
        ASSERT_EQ(linked.balances.value(QStringLiteral("C:CLI1")), cur("32.14")) << "as the earlier release left it";
        linked.entries.clear();
        QStringList refused;
        EXPECT_TRUE(UpgradePostedFigures(*data->db, &refused));
        EXPECT_EQ(refused, QStringList());
        EXPECT_EQ(show(linked.balances), show(onTheRule()));
        for (const LinkedBalanceEntry& e : linked.entries)
            EXPECT_EQ(e.date, kDueDay) << "the move is posted at the due day: " << e.code.toStdString();
        EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE DateSolde IS NULL")), 0);
        EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE MontantSolde IS NULL")), 0);
        EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
        EXPECT_EQ(show(linked.balances), show(onTheRule())) << "once";
        deleteEverything();
        EXPECT_EQ(show(nonZero(linked.balances)), QString());
    }
}

// The linked application refuses CLI2 (deleted there): the others move all the same, CLI2 is
// named with the 17.86 its balance lacks, and the next opening posts nothing more.
TEST_F(OlderCompaniesTest, OneRefusedThirdPartyLeavesTheOthersMovedAndIsNamed)
{
    for (const Kind kind : { Kind::BeforeFiguresReorganised, Kind::BeforeTheirDate }) {
        SCOPED_TRACE(nameOf(kind));
        fresh();
        writeCompany();
        age(kind);
        linked.refused.insert(QStringLiteral("C:CLI2"));
        const QString text = UpgradePostedFiguresAtOpening(*data->db);
        EXPECT_TRUE(text.contains(QStringLiteral("Client CLI2 (G) : 17,86 E"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Corrigez leur solde"))) << text.toStdString();
        QMap<QString, Currency> expected = onTheRule();
        expected[QStringLiteral("C:CLI2")] = cur("125");
        EXPECT_EQ(show(linked.balances), show(expected));
        linked.refused.clear();
        EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
        EXPECT_EQ(show(linked.balances), show(expected)) << "told once, never posted twice";
    }
}

// An upgrade that fails (the linked application throws) is told, keeps nothing, and the next
// opening does it whole.
TEST_F(OlderCompaniesTest, AFailedUpgradeIsToldAndDoneAtTheNextOpening)
{
    writeCompany();
    age(Kind::BeforeFiguresReorganised);
    const QMap<QString, Currency> before = linked.balances;
    linked.raise = true;
    const QString text = UpgradePostedFiguresAtOpening(*data->db);
    EXPECT_TRUE(text.contains(QStringLiteral("prochaine ouverture"))) << text.toStdString();
    EXPECT_EQ(show(linked.balances), show(before));
    linked.raise = false;
    EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
    EXPECT_EQ(show(linked.balances), show(onTheRule()));
}

// A thousand foreign due dates, in a file made before the figures and in one reorganised first:
// one opening figures and moves every one of them.
TEST_F(OlderCompaniesTest, AThousandDueDatesAreUpgradedInOneOpening)
{
    for (const Kind kind : { Kind::BeforeFigures, Kind::BeforeFiguresReorganised }) {
        SCOPED_TRACE(nameOf(kind));
        fresh();
        for (int i = 0; i < 1000; ++i)
            data->addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F%1").arg(i), QStringLiteral("CHF"));
        data->db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #2026-04-10#"));
        age(kind);
        linked.balances = { { QStringLiteral("C:CLI1"), cur("125000") } };
        EXPECT_TRUE(UpgradePostedFigures(*data->db));
        EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE DateSolde IS NULL")), 0);
        EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE MontantSolde = 142.86")), 1000);
        EXPECT_EQ(linked.balances.value(QStringLiteral("C:CLI1")), cur("142860"));
        EXPECT_FALSE(UpgradePostedFigures(*data->db)) << "once";
    }
}

// A restore by the earlier release killed before its postings left its note pending, in that
// release's form (eight fields, the restored side not noted): the replaced company held one more
// 40 EUR due date for CLI3. The opening upgrades the file, then posts the note: the 40 goes back
// and every other balance is on the rule, the move to the due day posted once.
TEST_F(OlderCompaniesTest, AnEarlierReleasesRestoreNotePostsTheMoveOnlyOnce)
{
    for (const Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        fresh();
        writeCompany();
        age(kind, false);
        // What that release read of the replaced company: its due dates at their document's date.
        PostedBalances replaced = ReadPostedBalances();
        ClsReg::BalanceEffect gone;
        gone.typeTiers = QStringLiteral("C");
        gone.provApp = QStringLiteral("G");
        gone.code = QStringLiteral("CLI3");
        gone.devise = QStringLiteral("E");
        gone.amount = cur("40");
        gone.date = Variant(kDocumentDay);
        replaced.dueDates[99999] = gone;
        linked.balances[QStringLiteral("C:CLI3")] += cur("40");
        reorganise(kind);
        NotePendingBalances(databasePath(), replaced);
        data->db->Execute(QStringLiteral("DELETE FROM SoldesRestauration WHERE Genre IN ('P', 'D', '+')"));
        for (auto rs = data->db->OpenRecordset(QStringLiteral("SELECT Genre, Numero, Effet FROM SoldesRestauration"),
                 fo::dao::dbOpenSnapshot);
             !rs->isEOF(); rs->MoveNext()) {
            const QString effect = rs->value(2).isNull() ? QString() : rs->value(2).toString();
            data->db->Execute(QStringLiteral("PARAMETERS [pEffet] Memo, [pGenre] Text, [pNumero] Long;\r\n"
                                             "UPDATE SoldesRestauration SET Effet = [pEffet] WHERE Genre = [pGenre] AND Numero = [pNumero]"),
                { Variant(effect.section(QLatin1Char('\t'), 0, 7)), rs->value(0), rs->value(1) });
        }
        EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
        const std::optional<QStringList> refused = PostPendingBalances();
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, QStringList());
        EXPECT_EQ(show(linked.balances), show(onTheRule()));
        EXPECT_FALSE(PostPendingBalances()) << "posted once";
    }
}

// A due date written by today's program keeps the day its figure was taken at: its rate corrected
// since, the next opening takes it for already moved and posts nothing, and its deletion gives
// back exactly what its write took.
TEST_F(OlderCompaniesTest, ADueDateWrittenTodayIsNeverMovedAgain)
{
    const qint32 num = dueDate("C", "CLI1", "100", "CHF", kDueDay, "FA1");
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE DateSolde = #2026-04-10#")), 1);
    ASSERT_EQ(show(linked.balances), QStringLiteral("C:CLI1 142,86"));
    // The April rate corrected to 0.65 after the write.
    receivablesServices().convertAmount = [](Currency a, fo::vb::Date date, const QString& from, const QString& to) {
        if (from == to)
            return a;
        const double rate = date < fo::vb::DateSerial(2026, 4, 1) ? 0.8 : 0.65;
        return Currency::fromDouble(
            std::round((from == QLatin1String("CHF") ? a.toDouble() / rate : a.toDouble() * rate) * 100) / 100);
    };
    EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
    EXPECT_FALSE(UpgradePostedFigures(*data->db));
    EXPECT_EQ(show(linked.balances), QStringLiteral("C:CLI1 142,86"));
    ClsEch del;
    del.SetMessage(false);
    ASSERT_TRUE(del.Supprime(num)) << del.Erreur().toStdString();
    EXPECT_EQ(show(nonZero(linked.balances)), QString());
}

// A reorganised file whose upgrade failed at its opening (told, left to the next one), where the
// user then wrote a due date: that row holds its figure, the older ones none. The next opening
// still figures and moves every older row.
TEST_F(OlderCompaniesTest, ARowWrittenBeforeTheUpgradeWentThroughLeavesTheOlderRowsUpgraded)
{
    writeCompany();
    age(Kind::BeforeFiguresReorganised);
    dueDate("C", "CLI3", "10", "E", kDueDay, "FA5");
    EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
    QMap<QString, Currency> expected = onTheRule();
    expected[QStringLiteral("C:CLI3")] += cur("10");
    EXPECT_EQ(show(linked.balances), show(expected));
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE DateSolde IS NULL")), 0);
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE MontantSolde IS NULL")), 0);
    deleteEverything();
    EXPECT_EQ(show(nonZero(linked.balances)), QString());
}

// An upgraded company's opening asks whether its payments hold figures at all: the first one
// answers it. Counting every payment that does read the whole table at each start (a third of a
// second at a million payments, before the first list could show).
TEST_F(OlderCompaniesTest, TheOpeningOfAnUpgradedCompanyReadsNoPaymentPastTheFirst)
{
    constexpr int payments = 100000;
    data->db->connection().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                               "INSERT INTO %2 (TypeTiers, Code, DateR, ModeP, MontantDev, MontantSolde, Libelle) "
                                               "SELECT 'C', 'T' || (i % 500), 45000 + (i % 700), 'C', (i % 100000) / 100.0, "
                                               "(i % 100000) / 100.0, 'Règlement ' || i FROM n")
                                    .arg(payments)
                                    .arg(data->db->sqlTable(QStringLiteral("Reglement")).qualified()));
    EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
    // The engine's instructions, in hundreds, while the next opening checks the file: a scan
    // of the payments takes several per row.
    long hundreds = 0;
    sqlite3_progress_handler(
        data->db->connection().handle(), 100,
        [](void* counted) {
            ++*static_cast<long*>(counted);
            return 0;
        },
        &hundreds);
    EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
    sqlite3_progress_handler(data->db->connection().handle(), 0, nullptr, nullptr);
    EXPECT_LT(hundreds * 100, payments);
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE MontantSolde IS NULL")), 0);
}

// An upgraded company's opening asks whether a due date was left without its figure or its date
// (by a failed opening, or an earlier release's station writing since): answered without reading
// the due dates, at every opening, also with a remittance's own bills (which post nothing) among them.
TEST_F(OlderCompaniesTest, TheOpeningOfAnUpgradedCompanyReadsNoDueDateWhole)
{
    constexpr int dues = 100000;
    // One in fifty is a remittance's own bill: neither figure nor date.
    data->db->connection().exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO %2 (TypeTiers, Code, DateP, DateE, RefDoc, provFic, CodeDevise, MontantDev, MontantSolde, DateSolde) "
                       "SELECT 'C', 'T' || (i % 500), 45000 + (i % 700), 45030 + (i % 700), 'D' || i, "
                       "CASE WHEN i % 50 = 0 THEN 'R' ELSE 'G' END, 'E', (i % 100000) / 100.0, "
                       "CASE WHEN i % 50 = 0 THEN NULL ELSE (i % 100000) / 100.0 END, "
                       "CASE WHEN i % 50 = 0 THEN NULL ELSE 45030 + (i % 700) END FROM n")
            .arg(dues)
            .arg(data->db->sqlTable(QStringLiteral("Echeance")).qualified()));
    DeclarePostedFigureIndexes();
    EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
    // As the opening does after the upgrade: the speed indexes its file lacks.
    data->db->buildMissingSpeedIndexes();
    long hundreds = 0;
    sqlite3_progress_handler(
        data->db->connection().handle(), 100,
        [](void* counted) {
            ++*static_cast<long*>(counted);
            return 0;
        },
        &hundreds);
    EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
    sqlite3_progress_handler(data->db->connection().handle(), 0, nullptr, nullptr);
    // Not even the remittances' bills (a fiftieth of them, some twenty instructions each) one by one.
    EXPECT_LT(hundreds * 100, dues / 10);
    // A due date an earlier release wrote since, without either: found, and figured.
    data->db->connection().exec(QStringLiteral("UPDATE %1 SET MontantSolde = NULL, DateSolde = NULL WHERE RefDoc = 'D77777'")
                                    .arg(data->db->sqlTable(QStringLiteral("Echeance")).qualified()));
    EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE RefDoc = 'D77777' AND MontantSolde = 777.77")), 1);
    // And one whose figure lacks its date: dated.
    data->db->connection().exec(QStringLiteral("UPDATE %1 SET DateSolde = NULL WHERE RefDoc = 'D88888'")
                                    .arg(data->db->sqlTable(QStringLiteral("Echeance")).qualified()));
    EXPECT_EQ(UpgradePostedFiguresAtOpening(*data->db), QString());
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE DateSolde IS NULL AND provFic <> 'R'")), 0);
}
