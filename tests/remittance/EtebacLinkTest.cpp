// The bank communication link against the simulator program and a fake launcher: what counts as
// sent, the refusals before anything starts, and the texts of the bank's codes.
#include "platform/win/ByteLockFile.h"
#include "platform/win/FakeLauncher.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/CodePage.h"
#include "remittance/EtebacLink.h"
#include "support/AwkwardTexts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::remittance;

namespace {

class EtebacLinkTest : public ::testing::Test {
protected:
    // Holds the bank file, the link's parameter and lock files and the outbox, all removed with
    // the fixture.
    QTemporaryDir dir;
    // Starts the real simulator program for the tests that need an actual exchange.
    fo::win::ProcessLauncher processes;
    QString file;

    void SetUp() override
    {
        file = dir.filePath("LCR.BNQ");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Gives the exchange a non-empty bank file of 160 bytes.
        f.write(QByteArray(160, '0'));
        // The mode is cleared here and in TearDown so that a mode one test sets never reaches the
        // next; the outbox is where a successful run is expected to leave its copy of the file.
        qunsetenv("FO_ETEBAC_MODE");
        qputenv("FO_ETEBAC_OUTBOX", dir.filePath("outbox").toLocal8Bit());
    }
    void TearDown() override
    {
        qunsetenv("FO_ETEBAC_MODE");
        qunsetenv("FO_ETEBAC_OUTBOX");
    }

    // Each link gets its parameter and lock files in the test folder and the launcher given; a
    // program path can replace the simulator's to test a missing or empty program.
    EtebacSettings settings(fo::win::Launcher& launcher, const QString& program = QStringLiteral(FO_ETEBACSIM))
    {
        EtebacSettings s;
        s.program = program;
        s.parameterFile = dir.filePath("ETEBAC01.ini");
        s.lockFile = dir.filePath("ETEBAC01.lck");
        s.launcher = &launcher;
        s.timeoutMs = 60000;
        return s;
    }
    EtebacExchange exchange() const
    {
        // Action L, a subscriber, a card made of the remittance root and a 72-character journal,
        // the bank file and the exchange's name; a journal one character short is refused below.
        return { "L", "ABONNE1", EtebacRemittanceRoot + QString(72, QLatin1Char('X')), file, "Fondral - LCR" };
    }
    QString read(const char* key) const
    {
        return fo::win::PrivateProfile(dir.filePath("ETEBAC01.ini")).read(EtebacSection, QLatin1String(key));
    }
};

TEST_F(EtebacLinkTest, TheSimulatorFilesTheFileAndTheExchangeCountsAsSent)
{
    EtebacLink link(settings(processes));
    const EtebacResult r = link.EtebacTransfer(exchange());
    EXPECT_TRUE(r.sent) << r.failure.toStdString() << r.refusal.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("outbox/LCR.BNQ")));
    EXPECT_EQ(read("TypeAction"), "L");
    EXPECT_EQ(read("NumeroAbonne"), "ABONNE1") << "read back trimmed, written blank-filled";
    // The associated file is written with the platform's separators.
    EXPECT_EQ(read("FichierAssocie"), QDir::toNativeSeparators(file));
    EXPECT_EQ(link.EtebacReturnText("L"), "") << "both codes left at 9999";
}

// A link put in the company folder under the link's parameter or lock file's name leads to
// another file: the exchange is refused naming it, the other file is left whole.
TEST_F(EtebacLinkTest, ALinkUnderItsParameterOrLockFileIsRefused)
{
    for (const char* name : {"ETEBAC01.ini", "ETEBAC01.lck"}) {
        SCOPED_TRACE(name);
        QTemporaryDir other;
        const QString victim = other.filePath("Vestrel.mdb");
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("another company's base");
        v.close();
        // Both names are cleared first so that only the one under test is a link, with nothing
        // left from the earlier pass.
        QFile::remove(dir.filePath("ETEBAC01.ini"));
        QFile::remove(dir.filePath("ETEBAC01.lck"));
        ASSERT_TRUE(QFile::link(victim, dir.filePath(name)));
        fo::win::FakeLauncher launcher;
        EtebacLink link(settings(launcher));
        const EtebacResult r = link.EtebacTransfer(exchange());
        EXPECT_FALSE(r.sent);
        EXPECT_TRUE(r.refusal.contains(QLatin1String(name))) << r.refusal.toStdString();
        // The refusal comes before any launch request is made.
        EXPECT_TRUE(launcher.requests().empty());
        QFile back(victim);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), QByteArray("another company's base"));
        // Removes this pass's link so the next name starts from a clean folder.
        QFile::remove(dir.filePath(name));
    }
}

TEST_F(EtebacLinkTest, AProgramThatFailsNeverCountsAsSent)
{
    // A verdict left from an earlier exchange must not be read as this one's.
    fo::win::PrivateProfile(dir.filePath("ETEBAC01.ini")).write(EtebacSection, "Retour", "1");
    const struct {
        const char* mode;
        const char* why;
    } cases[] = {
        { "noreturn", "ends with status 0 but writes no verdict" },
        { "exit:3", "claims success in the file but exits with status 3" },
    };
    for (const auto& c : cases) {
        qputenv("FO_ETEBAC_MODE", c.mode);
        EtebacLink link(settings(processes));
        const EtebacResult r = link.EtebacTransfer(exchange());
        EXPECT_FALSE(r.sent) << c.why;
        // A failure after launch is reported in failure and never as a refusal, which is kept for
        // the checks made before starting.
        EXPECT_TRUE(r.refusal.isEmpty()) << c.why;
    }
    qputenv("FO_ETEBAC_MODE", "exit:3");
    // The exit status appears in the failure text, here as code 3.
    EXPECT_TRUE(EtebacLink(settings(processes)).EtebacTransfer(exchange()).failure.contains("code 3"));

    // A program that cannot be started.
    EtebacLink missing(settings(processes, dir.filePath("absent/ETEBAC.EXE")));
    const EtebacResult r = missing.EtebacTransfer(exchange());
    EXPECT_FALSE(r.sent);
    EXPECT_FALSE(r.failure.isEmpty());
}

TEST_F(EtebacLinkTest, TheBanksRefusalIsReadBackAsText)
{
    // With this mode the run is expected to end refused: the first code comes back as detail1, and
    // the return text for action V joins the texts of both codes.
    qputenv("FO_ETEBAC_MODE", "refuse:2202,3110");
    EtebacLink link(settings(processes));
    const EtebacResult r = link.EtebacTransfer(exchange());
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.detail1, "2202");
    EXPECT_EQ(link.EtebacReturnText("V"),
        "Le mot de passe reçu est inexact@pour la combinaison client/service."
        "Le transfert qui vient de s'achever@sera tarifé en heures pleines.");
}

TEST_F(EtebacLinkTest, RefusalsBeforeAnythingStarts)
{
    fo::win::FakeLauncher fake;
    EtebacExchange shortCard = exchange();
    // With 71 characters after the root instead of 72, the card is refused and the profile is
    // never created.
    shortCard.card = EtebacRemittanceRoot + QString(71, QLatin1Char('X'));
    EXPECT_EQ(EtebacLink(settings(fake)).EtebacTransfer(shortCard).refusal, etebacInvalidCardText());
    EXPECT_FALSE(QFile::exists(dir.filePath("ETEBAC01.ini"))) << "nothing written for a refused card";

    EtebacExchange badAction = exchange();
    badAction.action = "X";
    // An unknown action letter and an empty program path are each refused with their own text.
    EXPECT_EQ(EtebacLink(settings(fake)).EtebacTransfer(badAction).refusal, etebacInvalidActionText());
    EXPECT_EQ(EtebacLink(settings(fake, "")).EtebacTransfer(exchange()).refusal, etebacNoProgramText());

    // The station's exchange is already running: its lock is held.
    fo::win::ByteLockFile running;
    ASSERT_TRUE(running.open(dir.filePath("ETEBAC01.lck")).ok());
    ASSERT_TRUE(running.lock(1, 1).done());
    EXPECT_EQ(EtebacLink(settings(fake)).EtebacTransfer(exchange()).refusal, etebacInUseText());
    // None of these refusals reached the launcher.
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(EtebacLinkTest, TheProgramsCommandLine)
{
    fo::win::FakeLauncher fake;
    // The fake answers the simulator's path with status 0, so the link gets as far as the launch
    // and its arguments can be read.
    fake.setExitCode(QStringLiteral(FO_ETEBACSIM), 0);
    EtebacLink(settings(fake)).EtebacTransfer(exchange());
    ASSERT_EQ(fake.requests().size(), 1u);
    // The launch passes the profile's native path after /B: and the exchange name after /N: with a
    // trailing ~. EtebacArguments does not add that ~ itself, and an empty name drops /N:
    // altogether, as the next two checks show.
    EXPECT_EQ(fake.last().arguments,
        QStringList({ "/B:" + QDir::toNativeSeparators(dir.filePath("ETEBAC01.ini")), "/N:Fondral - LCR~" }));
    EXPECT_EQ(EtebacArguments("p.ini", "LCR"), QStringList({ "/B:p.ini", "/N:LCR" }));
    EXPECT_EQ(EtebacArguments("p.ini", ""), QStringList({ "/B:p.ini" }));
    // After a launch that the fake ends with status 0, the profile holds Detail1 at 9999 and
    // Retour at 0.
    EXPECT_EQ(read("Detail1"), "9999");
    EXPECT_EQ(read("Retour"), "0");
}

TEST(EtebacCodes, TextsOfTheBanksCodes)
{
    const struct {
        const char* code;
        const char* action;
        const char* text;
    } cases[] = {
        { "9999", "L", "" },
        { "0000", "L", "Le client est inconnu de la banque." },
        { "2200", "V", "Le client est inconnu de la banque." },
        { "0004", "L", "Le fichier a déjà été reçu par votre banque." },
        { "0004", "V", "Le fichier a déjà été reçu par votre banque." },
        { "0004", "R", "Le relevé n'est plus disponible." },
        { "2100", "V", "La longueur de la carte paramètre n'est pas de 80 caractères." },
        { "2302", "V", "Pas de transferts Banque => Client pour l'instand." },
        { "2420", "V", "Un fichier à identification identique@a déjà été reçu." },
        { "3110", "V", "Le transfert qui vient de s'achever@sera tarifé en heures pleines." },
        { "1234", "V", "Autre retour non géré." },
        { "", "V", "Autre retour non géré." },
    };
    // The same code can read differently by action (0004 under R), and an unknown or empty code
    // falls back to the catch-all text.
    for (const auto& c : cases)
        EXPECT_EQ(EtebacCodeText(c.code, c.action), QString::fromUtf8(c.text)) << c.code << " " << c.action;
    // When both details are 9999 the return text is empty.
    EXPECT_EQ(EtebacReturnText("V", "9999", "9999"), "");
}

TEST(EtebacCodes, JournalCardsAreBlankFilledToTheirLength)
{
    // A short journal is blank-filled to 72 characters: 3 letters and 69 spaces. An empty journal
    // stays empty, and 73 characters are refused.
    EXPECT_EQ(*NormalisedJournalCard("ABC"), "ABC" + QString(69, QLatin1Char(' ')));
    EXPECT_EQ(*NormalisedJournalCard(""), "");
    EXPECT_FALSE(NormalisedJournalCard(QString(73, QLatin1Char('A'))));
    // Over the awkward texts: a card is 72 bytes once sent, or refused.
    for (const QString& text : fotest::awkwardTexts(72)) {
        const auto card = NormalisedJournalCard(text);
        // A text is refused if it holds a character Windows-1252 cannot encode or a line end;
        // every other non-empty text encodes to exactly EtebacJournalCardLength bytes.
        if (fotest::outsideCp1252(text) || text.contains('\n') || text.contains('\r')) {
            EXPECT_FALSE(card) << text.toStdString();
            continue;
        }
        ASSERT_TRUE(card) << text.toStdString();
        if (!text.isEmpty())
            EXPECT_EQ(fo::win::encodeCp1252(*card).bytes.size(), EtebacJournalCardLength) << text.toStdString();
    }
}

// A card handed over by a linked program reaches the profile only as 80 bytes of characters the
// bank file carries: 80 UTF-16 units holding a character outside it, or a line end, are refused
// before anything is written.
TEST_F(EtebacLinkTest, ACardTheProfileCannotCarryIsRefusedBeforeAnythingStarts)
{
    fo::win::FakeLauncher fake;
    // Each journal is 72 UTF-16 units: 68 + a + the two-unit emoji + b, 71 + Ł, 35 + CR LF + 35,
    // and 36 + LF + 35. Each one holds an emoji, a character outside Windows-1252 or a line end.
    for (const QString& journal : {QString(68, 'X') + QString::fromUtf8("a😀b"), QString(71, 'X') + QString::fromUtf8("Ł"),
             QString(35, 'X') + "\r\n" + QString(35, 'X'), QString(36, 'X') + "\n" + QString(35, 'X')}) {
        EtebacExchange bad = exchange();
        bad.card = EtebacRemittanceRoot + journal;
        EXPECT_EQ(EtebacLink(settings(fake)).EtebacTransfer(bad).refusal, etebacInvalidCardText()) << journal.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("ETEBAC01.ini"))) << journal.toStdString();
    }
    // No bad card reached the launcher.
    EXPECT_TRUE(fake.requests().empty());
    EtebacExchange fine = exchange();
    // ë, the curly apostrophe and the euro sign are all in Windows-1252, so this 72-unit journal
    // passes and the card is written to the profile as given.
    fine.card = EtebacRemittanceRoot + QString::fromUtf8("Zoë’s €") + QString(65, 'X');
    fake.setExitCode(QStringLiteral(FO_ETEBACSIM), 0);
    EtebacLink(settings(fake)).EtebacTransfer(fine);
    EXPECT_EQ(read("CarteParametre"), fine.card);
}

// The exchange profile is Windows-1252: a remittance file whose path (or a subscriber) it cannot
// carry stops the exchange naming the character, the profile left as the last exchange wrote it
// (never half this exchange's values over the last one's), the program not started.
TEST_F(EtebacLinkTest, AFileOrSubscriberTheProfileCannotCarryLeavesTheProfileWhole)
{
    fo::win::FakeLauncher fake;
    fake.setExitCode(QStringLiteral(FO_ETEBACSIM), 0);
    // A first exchange writes the profile, and its bytes must come through the two bad exchanges
    // unchanged.
    EtebacLink(settings(fake)).EtebacTransfer(exchange());
    ASSERT_EQ(fake.requests().size(), 1u);
    QFile written(dir.filePath("ETEBAC01.ini"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    written.close();

    QDir().mkpath(dir.filePath(QString::fromUtf8("łukasz")));
    // A copy of the bank file inside a folder whose name holds ł, which Windows-1252 cannot carry.
    const QString elsewhere = dir.filePath(QString::fromUtf8("łukasz/LCR.BNQ"));
    ASSERT_TRUE(QFile::copy(file, elsewhere));
    EtebacExchange badFile = exchange();
    // This card differs from the first exchange's, so any part of this exchange written to the
    // profile would change its bytes.
    badFile.card = EtebacRemittanceRoot + QString(72, QLatin1Char('Y'));
    badFile.file = elsewhere;
    EtebacExchange badSubscriber = exchange();
    badSubscriber.card = badFile.card;
    badSubscriber.subscriber = QString::fromUtf8("ABΩ");
    for (const auto& [bad, named] : {std::pair {badFile, QString::fromUtf8("« ł »")}, std::pair {badSubscriber, QString::fromUtf8("« Ω »")}}) {
        const EtebacResult r = EtebacLink(settings(fake)).EtebacTransfer(bad);
        // Whichever field carries the message, it names the offending character between « and ».
        EXPECT_TRUE((r.refusal + r.failure).contains(named)) << (r.refusal + r.failure).toStdString();
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), before);
        written.close();
    }
    // Only the first exchange was launched.
    EXPECT_EQ(fake.requests().size(), 1u);
}

} // namespace
