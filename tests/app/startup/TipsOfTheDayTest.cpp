// Tips of the day: the tips file, the tip chosen, each station's memory and the window.
#include "app/startup/TipsOfTheDay.h"
#include "app/startup/ui/Astuces.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdLabel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::app;
using fo::core::programState;
using fo::core::ReadIni;
using fo::core::stationState;
using fo::core::WriteIni;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

// Points the data folder and the application profile into the temporary folder and uses station
// 03; the program state and station number are saved here and restored in TearDown.
class TipsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = programState();
        savedStation = stationState().stationNumber;
        programState().dataFolder = dir.path() + QLatin1Char('/');
        programState().applicationProfile = dir.filePath("Vestrel.ini");
        stationState().stationNumber = "03";
    }
    void TearDown() override
    {
        programState() = saved;
        stationState().stationNumber = savedStation;
        fo::core::WindowManager::instance().reset();
    }
    void writeTips(const QByteArray& bytes)
    {
        QFile file(dir.filePath("Astuces.dat"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Each station's tip number and check-box choice live in a profile section named after its
    // station number.
    static QString section(const char* station) { return QStringLiteral("Poste : ") + station; }

    QTemporaryDir dir;
    fo::core::ProgramState saved;
    QString savedStation;
};

// The tips are in Windows-1252, as the windows-1252 case below shows; the second tip's surrounding
// spaces are trimmed from the text shown.
const QByteArray ThreeTips = "Premi\xe8re astuce\r\n  Deuxi\xe8me astuce  \r\nTroisi\xe8me astuce\r\n";

TEST(TipsFileTest, Lines)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    };
    // CRLF, LF and CR all end a line; a last line without an ending still counts, a lone line
    // ending gives one empty line, and empty bytes give no lines.
    const Case cases[] = {
        { "crlf", "a\r\nb\r\n", { "a", "b" } },
        { "lf, no last end", "a\nb", { "a", "b" } },
        { "cr", "a\rb\r", { "a", "b" } },
        { "empty", "", {} },
        { "one blank line", "\r\n", { "" } },
        { "blank in the middle", "a\r\n\r\nb\r\n", { "a", "", "b" } },
        { "windows-1252", "\xc9\x63hap \x80\r\n", { QString::fromUtf8("Échap €") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TipsOfTheDay::parse(c.bytes), c.lines);
    }
}

TEST(TipsFileTest, StoredNumberGoesRoundTheFile)
{
    const struct {
        qint64 stored;
        // Numbers below 1 give the first tip, while numbers past the count wrap round: of 3, 4
        // gives 1, 5 gives 2 and 7 gives 1, and 4000000000, beyond int range, gives 1.
        int count, position;
    } cases[] = { { 0, 3, 1 }, { -4, 3, 1 }, { 1, 3, 1 }, { 3, 3, 3 }, { 4, 3, 1 }, { 5, 3, 2 }, { 7, 3, 1 },
        { 1, 1, 1 }, { 9, 1, 1 }, { 4000000000LL, 3, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(TipsOfTheDay::positionOf(c.stored, c.count), c.position) << c.stored << " of " << c.count;
}

TEST_F(TipsTest, NoFileOrEmptyFileShowsNothing)
{
    TipsOfTheDay tips;
    // Open answers false with no file and with an empty file, both at start-up and on request.
    EXPECT_FALSE(tips.Open(programState().dataFolder, false));
    EXPECT_FALSE(tips.Open(programState().dataFolder, true));
    writeTips("");
    EXPECT_FALSE(tips.Open(programState().dataFolder, false));
    EXPECT_FALSE(tips.Open(programState().dataFolder, true));
}

TEST_F(TipsTest, StoredNumberPastTheEndShowsItsPlaceAndClosingMovesOn)
{
    writeTips(ThreeTips);
    WriteIni(section("03"), "NumeroAstuce", "5");
    TipsOfTheDay tips;
    ASSERT_TRUE(tips.Open(programState().dataFolder, true));
    // The stored 5 of three tips wraps to the second tip.
    EXPECT_EQ(tips.number(), 2);
    EXPECT_EQ(tips.text(), QString::fromUtf8("Deuxième astuce"));
    tips.Fermer(true);
    // Closing stores the number after the shown tip, so showing 2 stores 3, together with the
    // check box as 1 or 0.
    EXPECT_EQ(ReadIni(section("03"), "NumeroAstuce"), "3");
    EXPECT_EQ(ReadIni(section("03"), "CaseCochee"), "1");

    ASSERT_TRUE(tips.Open(programState().dataFolder, true));
    EXPECT_EQ(tips.number(), 3);
    tips.Suivante();
    // Suivante wraps too; two steps from the third tip reach 2, so 3 is stored again.
    EXPECT_EQ(tips.number(), 1) << "after the last tip comes the first";
    EXPECT_EQ(tips.text(), QString::fromUtf8("Première astuce"));
    tips.Suivante();
    tips.Fermer(true);
    EXPECT_EQ(ReadIni(section("03"), "NumeroAstuce"), "3");
}

TEST_F(TipsTest, EachStationKeepsItsOwnPlaceAndChoice)
{
    writeTips(ThreeTips);
    TipsOfTheDay tips;
    ASSERT_TRUE(tips.Open(programState().dataFolder, true));
    EXPECT_EQ(tips.number(), 1) << "no number stored: the first tip";
    tips.Suivante();
    // Station 03 closes on the second tip with the box unchecked; station 07 keeps its own start
    // and stores its own values.
    tips.Fermer(false);

    stationState().stationNumber = "07";
    ASSERT_TRUE(tips.Open(programState().dataFolder, true)) << "station 07 still wants tips";
    EXPECT_EQ(tips.number(), 1);
    tips.Fermer(true);

    EXPECT_EQ(ReadIni(section("03"), "NumeroAstuce"), "3");
    EXPECT_EQ(ReadIni(section("03"), "CaseCochee"), "0");
    EXPECT_EQ(ReadIni(section("07"), "NumeroAstuce"), "2");
    EXPECT_EQ(ReadIni(section("07"), "CaseCochee"), "1");
}

TEST_F(TipsTest, StartupChoice)
{
    writeTips(ThreeTips);
    const struct {
        const char* stored;
        bool atStartup;
    } cases[] = { { "", true }, { "1", true }, { "-1", true }, { "0", false }, { " 0 ", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteIni(section("03"), "CaseCochee", c.stored);
        TipsOfTheDay tips;
        EXPECT_EQ(tips.Open(programState().dataFolder, true), c.atStartup);
        // Open on request succeeds whatever the choice, and showAtStartup() reports the stored
        // choice.
        ASSERT_TRUE(tips.Open(programState().dataFolder, false)) << "on request a tip is always shown";
        EXPECT_EQ(tips.showAtStartup(), c.atStartup);
    }
}

TEST_F(TipsTest, WindowButtonsNextAndClose)
{
    writeTips(ThreeTips);
    WriteIni(section("03"), "NumeroAstuce", "3");
    fo::forms::ScopedModalAnswers hook;
    QStringList seen;
    bool checkedAtOpen = false;
    // This action runs inside the modal window: the box is checked at opening, Bouton[0] moves
    // from the third tip to the first, and Bouton[1] closes with the box unchecked, storing 2 and
    // 0.
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* window = qobject_cast<Astuces*>(w);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "Astuce ...");
        checkedAtOpen = window->Coche->value() == 1;
        seen << window->TexteTips->text();
        window->Bouton[0]->click();
        seen << window->TexteTips->text();
        window->Coche->setValue(0);
        window->Bouton[1]->click();
    }));
    ShowTipOfTheDay(nullptr, true);
    EXPECT_EQ(ModalAnswers::pending(), 0);
    EXPECT_TRUE(checkedAtOpen);
    EXPECT_EQ(seen, QStringList({ QString::fromUtf8("Troisième astuce"), QString::fromUtf8("Première astuce") }));
    EXPECT_EQ(ReadIni(section("03"), "NumeroAstuce"), "2");
    EXPECT_EQ(ReadIni(section("03"), "CaseCochee"), "0");

    // Switched off: nothing at start-up, still shown from the menu.
    ModalAnswers::push(ModalAnswer::caption("Fermer"));
    // With tips switched off, no window opens at start-up, so the queued "Fermer" stays pending
    // until the call from the menu uses it.
    ShowTipOfTheDay(nullptr, true);
    EXPECT_EQ(ModalAnswers::pending(), 1) << "no window at start-up";
    ShowTipOfTheDay(nullptr, false);
    EXPECT_EQ(ModalAnswers::pending(), 0);
    EXPECT_EQ(ModalAnswers::misses(), 0);
    EXPECT_EQ(ReadIni(section("03"), "NumeroAstuce"), "3");
    EXPECT_EQ(ReadIni(section("03"), "CaseCochee"), "0");
}

TEST_F(TipsTest, WindowKeys)
{
    writeTips(ThreeTips);
    fo::forms::ScopedModalAnswers hook;
    QStringList seen;
    int choice = -1;
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* window = qobject_cast<Astuces*>(w);
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        // The keys are sent only once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_F2);
        QApplication::processEvents(); // the key's click is posted
        seen << window->TexteTips->text();
        QTest::keyClick(window, Qt::Key_A, Qt::AltModifier);
        QApplication::processEvents();
        choice = window->Coche->value();
        EXPECT_TRUE(window->Coche->hasFocus()) << "Alt+A moves to the check box";
        // Escape closes the window and stores the number after the second tip, 3, with the choice
        // unchanged.
        QTest::keyClick(window, Qt::Key_Escape);
    }));
    ShowTipOfTheDay(nullptr, false);
    EXPECT_EQ(ModalAnswers::pending(), 0);
    EXPECT_EQ(seen, QStringList({ QString::fromUtf8("Deuxième astuce") }));
    EXPECT_EQ(choice, 1) << "the access key does not change the choice";
    EXPECT_EQ(ReadIni(section("03"), "NumeroAstuce"), "3") << "Escape closes as Fermer does";
    EXPECT_EQ(ReadIni(section("03"), "CaseCochee"), "1");
}

TEST_F(TipsTest, NoDataFolderShowsNothing)
{
    programState().dataFolder.clear();
    fo::forms::ScopedModalAnswers hook;
    // With an empty data folder no window opens, so no modal window is left unanswered.
    ShowTipOfTheDay(nullptr, false);
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

} // namespace
