// The list's page after any sequence of moves and changes: the rows copied from the page before
// leave exactly the pixels a whole drawing gives.
#include "ListTestSupport.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "lists/ColourRules.h"
#include "lists/ui/ListDrawingWarmUp.h"
#include "lists/ui/PageRows.h"
#include "lists/ui/frmPopupMenu.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Connection.h"
#include "platform/forms/ModalAnswers.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cstring>
#include <functional>
#include <random>
#include <gtest/gtest.h>

using namespace fo::lists;
using fo::forms::ModalAnswers;
using fo::vb::Variant;

namespace {

class PageCopyOwner : public fo::core::ListOwner {
public:
    void FromQELListe(fo::core::ListWindow&, const QString&, int) override { }
};

const QString PageCopyButtons = QStringLiteral("1,&Fermer,Ech,27;0,&Valider,F2,113");

class ListPageCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fo::core::stationState().computerIdentifier = QStringLiteral("POSTE-A");
        fo::core::programState().debug = false;
        ModalAnswers::setAnswersRequired(true);
        // A message (totals with no column to add up) is answered and counted.
        ModalAnswers::setHandler([this](QWidget* w) {
            ++messages;
            return fo::forms::ModalAnswer::position(1).apply(w);
        });
        table = company.db->sqlTable(QStringLiteral("Echeance")).qualified();
    }
    void TearDown() override
    {
        EXPECT_EQ(0, ModalAnswers::unanswered());
        ModalAnswers::setAnswersRequired(false);
        ModalAnswers::clear();
    }
    // Labels of every kind the page meets: accents on capitals, descenders; the euro sign on one row.
    void insertRows(int count, bool plain = false)
    {
        if (plain) {
            exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                "INSERT INTO %2 (Tiers, DateEch, Montant, Libelle) SELECT 'C' || (i % 7), 45292, "
                                "i * 1.25, 'Ecole ' || i FROM n")
                     .arg(count)
                     .arg(table));
            return;
        }
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO %2 (Tiers, DateEch, Montant, Libelle) SELECT 'C' || (i % 7), 45292 + (i "
                            "% 30), i * 1.25, CASE WHEN i % 40 = 0 THEN 'Été ' || i WHEN i % 5 = 1 THEN 'Ça ÿ gjpq ' || "
                            "i WHEN i % 5 = 2 THEN 'Règlement ' || i WHEN i % 5 = 3 THEN 'Frais ' || i ELSE 'L' || i "
                            "END FROM n")
                 .arg(count)
                 .arg(table));
        exec(QStringLiteral("UPDATE %1 SET Libelle = 'Frais 12 €' WHERE NumEch = 150").arg(table));
    }
    void exec(const QString& sql) { company.db->connection().exec(sql); }
    void open(const QString& sql, bool totals = true)
    {
        list = std::make_unique<frmQELListe>();
        // The test drives the ticks: the real timer, firing during its event processing on a slow
        // machine, would tick beside them.
        list->timer().blockSignals(true);
        list->Init(QStringLiteral("LECHC"), QString(), QStringLiteral("Echeance"), sql, PageCopyButtons, &owner, true,
            false, false, QString(), QString(), 0, QStringLiteral("frmMenu"), QStringLiteral("ClsEch"), false,
            Variant(), false, false, 0, false, totals);
        list->resize(600, 400);
        list->show();
        for (int i = 0; i < 5 && list->IdVue() < 0; ++i)
            QApplication::processEvents();
        list->timer().stop();
    }
    QWidget* canvas() const { return list->findChild<QWidget*>(QStringLiteral("pic")); }
    // The page as shown, then as a whole drawing draws it (the rows copied since are forgotten).
    void expectWholePage(const std::string& what, frmQELListe* other = nullptr)
    {
        frmQELListe& drawn = other ? *other : *list;
        const QImage shown = drawn.page().toImage();
        drawn.drawWholePage();
        const QImage whole = drawn.page().toImage();
        // The layout gave the canvas another size since the last drawing (an icon shown): the page
        // waits for the next drawing, a whole one, whatever the rows.
        if (whole.size() != shown.size())
            return;
        if (shown == whole)
            return;
        int first = -1, last = -1;
        for (int y = 0; y < whole.height(); ++y)
            if (std::memcmp(shown.constScanLine(y), whole.constScanLine(y), size_t(whole.bytesPerLine())) != 0) {
                if (first < 0)
                    first = y;
                last = y;
            }
        ADD_FAILURE() << what << ": pixel lines " << first << " to " << last << " differ (rows of "
                      << drawn.recordHeight() << " px)";
    }

    liststest::CompanyDatabase company;
    PageCopyOwner owner;
    std::unique_ptr<frmQELListe> list;
    QString table;
    int messages = 0;
};

// Seeded random sequences of what a user and the other stations do; the page is compared with a
// whole drawing after a random number of steps, so that copies of copies are checked too.
TEST_F(ListPageCopyTest, RandomMovesAndChangesLeaveTheWholePagesPixels)
{
    insertRows(400);
    QTemporaryDir dir;
    const QString savedProfile = fo::core::programState().applicationProfile;
    fo::core::programState().applicationProfile = dir.filePath(QStringLiteral("Vestrel.ini"));
    struct Restore {
        QString profile;
        ~Restore() { fo::core::programState().applicationProfile = profile; }
    } restore { savedProfile };
    open(QStringLiteral("SELECT NumEch, Tiers, Montant, Libelle, DateEch FROM Echeance ORDER BY NumEch"));
    ASSERT_GT(list->rowsPerPage(), 6);
    QScrollBar* hscroll = nullptr;
    for (QScrollBar* bar : list->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal)
            hscroll = bar;
    ASSERT_TRUE(hscroll);
    QScrollBar* vscroll = nullptr;
    for (QScrollBar* bar : list->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Vertical)
            vscroll = bar;
    ASSERT_TRUE(vscroll);
    const QString rules[] = { QString(), QStringLiteral("Montant\nEntre\n20,4\n255\tTiers\n=\nC3\n65280\t"),
        QStringLiteral("Tiers\n=\nC5\n16711680\t") };
    int nextLabel = 0;
    auto rowAround = [&](std::mt19937& rng) {
        return list->absolutePosition() + long(std::uniform_int_distribution<int>(-list->rowsPerPage(), list->rowsPerPage())(rng));
    };
    struct Step {
        const char* name;
        std::function<void(std::mt19937&)> run;
    };
    const std::vector<Step> steps = {
        { "Positionne(+-1)", [&](std::mt19937& rng) { list->Positionne(rng() % 2 ? 1 : -1); } },
        { "Positionne(+-2..4)", [&](std::mt19937& rng) { list->Positionne(long(rng() % 3 + 2) * (rng() % 2 ? 1 : -1)); } },
        { "page down/up, page-1, page+1",
            [&](std::mt19937& rng) {
                const int rows = list->rowsPerPage();
                const long by[] = { rows, -rows, rows - 1, 1 - rows, rows + 1, -rows - 1, 3 * rows };
                list->Positionne(by[rng() % 7]);
            } },
        { "keys", [&](std::mt19937& rng) {
             const Qt::Key keys[] = { Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home,
                 Qt::Key_End };
             QTest::keyClick(canvas(), keys[rng() % 6]);
             QApplication::processEvents();
         } },
        { "wheel", [&](std::mt19937& rng) {
             const QPoint at(40, 60);
             QWheelEvent wheel(at, canvas()->mapToGlobal(at), QPoint(), QPoint(0, rng() % 2 ? 120 : -120),
                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(canvas(), &wheel);
         } },
        { "a row clicked, Ctrl held or not", [&](std::mt19937& rng) {
             const int h = list->recordHeight();
             const int line = int(rng() % unsigned(list->rowsPerPage()));
             QTest::mouseClick(canvas(), Qt::LeftButton, rng() % 2 ? Qt::ControlModifier : Qt::NoModifier,
                 QPoint(30, h + 3 + line * h + h / 2));
         } },
        { "scroll bar dragged", [&](std::mt19937& rng) {
             vscroll->setSliderDown(true);
             vscroll->setValue(std::max(0, vscroll->value() + int(rng() % 61) - 30));
             vscroll->setSliderDown(false);
         } },
        { "absolute", [&](std::mt19937& rng) { list->Positionne(long(rng() % 420), 2); } },
        { "mark", [&](std::mt19937&) { list->Selectionne(); } },
        { "mark with Space and move", [&](std::mt19937&) {
             QTest::keyClick(canvas(), Qt::Key_Space);
             QTest::keyClick(canvas(), Qt::Key_Down);
             QApplication::processEvents();
         } },
        { "colour rules", [&](std::mt19937& rng) { list->setColourRules(ParseColourRules(rules[rng() % 3])); } },
        { "another station changes a row in view", [&](std::mt19937& rng) {
             exec(QStringLiteral("UPDATE %1 SET Libelle = 'Changé %2', Tiers = 'C%3' WHERE NumEch = %4")
                      .arg(table)
                      .arg(++nextLabel)
                      .arg(rng() % 7)
                      .arg(rowAround(rng) + 1));
             list->MajListe();
         } },
        { "another station deletes a row in view", [&](std::mt19937& rng) {
             exec(QStringLiteral("DELETE FROM %1 WHERE NumEch = %2").arg(table).arg(rowAround(rng) + 1));
             list->RegenereRcs();
         } },
        { "another station adds a row", [&](std::mt19937&) {
             exec(QStringLiteral("INSERT INTO %1 (Tiers, DateEch, Montant, Libelle) VALUES ('C1', 45300, 3.5, 'Ajout %2')")
                      .arg(table)
                      .arg(++nextLabel));
             list->MajListe();
         } },
        { "horizontal scroll", [&](std::mt19937& rng) { hscroll->setValue(int(rng() % 4) * 15); } },
        { "window resized", [&](std::mt19937& rng) {
             const QSize sizes[] = { { 600, 400 }, { 450, 400 }, { 600, 330 }, { 700, 420 } };
             list->resize(sizes[rng() % 4]);
             QApplication::processEvents();
         } },
        { "totals", [&](std::mt19937& rng) { list->setTotalsShown(rng() % 2); } },
        { "font chosen", [&](std::mt19937& rng) {
             const char* sizes[] = { "9", "11", "8" };
             fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontSize"), QLatin1String(sizes[rng() % 3]));
             fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontBold"), rng() % 2 ? QStringLiteral("True") : QStringLiteral("False"));
             list->optionCommand(frmPopupMenu::PresFont, 0);
         } },
        { "sort", [&](std::mt19937& rng) { list->ModifOrderBy(rng() % 2 ? 20 : 10, int(rng() % 4)); } },
    };
    int copies = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        list->Positionne(0, 0);
        list->drawWholePage();
        int untilCheck = 1;
        std::string trail;
        for (int i = 0; i < 60; ++i) {
            const Step& step = steps[rng() % steps.size()];
            trail += std::string(trail.empty() ? "" : ", ") + step.name;
            step.run(rng);
            copies += list->rowsDrawn() < list->rowsPerPage() ? 1 : 0;
            if (--untilCheck == 0) {
                expectWholePage("seed " + std::to_string(seed) + " after " + trail);
                if (HasFailure())
                    return;
                trail.clear();
                untilCheck = int(rng() % 5) + 1;
            }
        }
    }
    // Most steps copied rows: the sequences tried the copy, not only whole drawings.
    EXPECT_GT(copies, 120);
}

// Lists about a page long, at both ends: moves of a row, a page and more, Home and End; rows
// added by another station until the list fills the window, then deleted.
TEST_F(ListPageCopyTest, ListsAboutAPageLongAtBothEnds)
{
    open(QStringLiteral("SELECT NumEch, Tiers, Montant, Libelle FROM Echeance ORDER BY NumEch"), false);
    const int rows = list->rowsPerPage();
    ASSERT_GT(rows, 4);
    const long moves[] = { 1, -1, 2, rows - 1, rows, rows + 1, -rows, -rows - 1, 3 * rows, -3 * rows };
    for (const int count : { 0, 1, 2, rows - 1, rows, rows + 1, 2 * rows - 1, 2 * rows, 2 * rows + 1 }) {
        exec(QStringLiteral("DELETE FROM %1").arg(table));
        if (count > 0)
            insertRows(count, true);
        list->RegenereRcs();
        list->Positionne(0, 0);
        list->drawWholePage();
        for (const long by : moves) {
            list->Positionne(by);
            expectWholePage(std::to_string(count) + " rows, moved by " + std::to_string(by));
        }
        for (const Qt::Key key : { Qt::Key_End, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_PageDown }) {
            QTest::keyClick(canvas(), key);
            QApplication::processEvents();
            expectWholePage(std::to_string(count) + " rows, key " + std::to_string(key));
        }
        // Another station deletes the page's first row and adds one at the end.
        exec(QStringLiteral("DELETE FROM %1 WHERE NumEch = (SELECT MIN(NumEch) FROM %1)").arg(table));
        exec(QStringLiteral("INSERT INTO %1 (Tiers, DateEch, Montant, Libelle) VALUES ('C1', 45300, 3.5, 'Ajout')")
                 .arg(table));
        list->MajListe();
        expectWholePage(std::to_string(count) + " rows, one deleted, one added");
        if (HasFailure())
            return;
    }
}

// A text whose marks stack past its row (decomposed accents, marks on marks): the rows around it
// copied would lose or keep its ink where a whole drawing draws it.
TEST_F(ListPageCopyTest, MarksStackedPastTheirRowAreDrawnWithTheWholePage)
{
    insertRows(200, true);
    const QString texts[] = {
        QStringLiteral("Ecole E\u0301cole"), // decomposed: the mark on a capital
        QStringLiteral("E\u0301\u0301\u0301\u0301 A\u030A\u0301\u0301"), // marks on marks, above
        QStringLiteral("g\u0327\u0327\u0327\u0327 \u0328\u0328\u0328"), // and below
        QStringLiteral("\u0416\u0483\u0483\u0483\u0483"), // another script's marks below its range
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        exec(QStringLiteral("UPDATE %1 SET Libelle = '%2' WHERE NumEch = 4").arg(table, text));
        open(QStringLiteral("SELECT NumEch, Tiers, Montant, Libelle FROM Echeance ORDER BY NumEch"), false);
        // The text on the page's fourth line, the cursor on the line above it, then moved on.
        list->Positionne(2);
        ASSERT_EQ(2, list->cursorLine());
        list->drawWholePage();
        list->Positionne(1);
        expectWholePage("the cursor moved off the line above");
        // The page moved down a row at a time until the text is on its first line.
        list->Positionne(list->rowsPerPage() - 1 - list->cursorLine());
        for (long top = 1; top <= 3; ++top) {
            list->Positionne(1);
            ASSERT_EQ(top, list->pageTop());
            expectWholePage("the page's first row " + std::to_string(top));
        }
        list.reset();
    }
}

// A character the list's font lacks is drawn by another font, whose taller line moves every glyph of
// the text checked with it: met on one page with a capital whose accent leaves the row, the
// capital passed for staying in it and its accent was lost from the rows copied after.
TEST_F(ListPageCopyTest, ACharacterTheFontLacksDrawsTheWholePage)
{
    insertRows(200, true);
    exec(QStringLiteral("UPDATE %1 SET Libelle = 'Ñandú' WHERE NumEch = 4").arg(table));
    exec(QStringLiteral("UPDATE %1 SET Libelle = 'Աբ' WHERE NumEch = 10").arg(table));
    QTemporaryDir dir;
    const QString saved = fo::core::programState().applicationProfile;
    fo::core::programState().applicationProfile = dir.filePath(QStringLiteral("Vestrel.ini"));
    fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontName"), QStringLiteral("Liberation Mono"));
    fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontSize"), QStringLiteral("9"));
    // Nothing known of the font yet: both characters are met on the first page.
    PageRows::staysInRow({ QStringLiteral("1") }, QFont(QStringLiteral("DejaVu Sans Mono"), 23), 40);
    open(QStringLiteral("SELECT NumEch, Tiers, Montant, Libelle FROM Echeance ORDER BY NumEch"), false);
    fo::core::programState().applicationProfile = saved;
    ASSERT_EQ(QStringLiteral("Liberation Mono"), list->font().family());
    EXPECT_FALSE(PageRows::staysInRow({ QStringLiteral("Աբ") }, list->font(), list->recordHeight()));
    // The row under the capital drawn again, then the page moved with the capital on its first line.
    list->Positionne(2);
    list->drawWholePage();
    list->Positionne(1);
    expectWholePage("the cursor moved off the line under the capital");
    list->Positionne(list->rowsPerPage() - 1 - list->cursorLine());
    for (long top = 1; top <= 3; ++top) {
        list->Positionne(1);
        expectWholePage("the page's first row " + std::to_string(top));
    }
}

// Two lists in two fonts (one opened before a font was chosen, one after), moved in turn: each
// one's characters are checked in its own font, whichever list checked last.
TEST_F(ListPageCopyTest, TwoListsInTwoFontsMovedInTurn)
{
    insertRows(200, true);
    exec(QStringLiteral("UPDATE %1 SET Libelle = 'Ñandú' WHERE NumEch IN (4, 40, 80)").arg(table));
    QTemporaryDir dir;
    const QString saved = fo::core::programState().applicationProfile;
    fo::core::programState().applicationProfile = dir.filePath(QStringLiteral("Vestrel.ini"));
    const QString sql = QStringLiteral("SELECT NumEch, Tiers, Montant, Libelle FROM Echeance ORDER BY NumEch");
    // Rows of one height: Ñ stays in its row in the first font, its tilde leaves it in the second.
    fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontName"), QStringLiteral("Liberation Sans"));
    fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontSize"), QStringLiteral("9"));
    open(sql, false);
    std::unique_ptr<frmQELListe> first = std::move(list);
    fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontName"), QStringLiteral("Liberation Mono"));
    fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontSize"), QStringLiteral("9"));
    open(sql, false);
    fo::core::programState().applicationProfile = saved;
    std::unique_ptr<frmQELListe> second = std::move(list);
    ASSERT_NE(first->font(), second->font());
    ASSERT_EQ(first->recordHeight(), second->recordHeight());
    const long moves[] = { 1, 5, 1, -2, 1, 20, -1, 3, 1, 1 };
    for (size_t i = 0; i < std::size(moves); ++i)
        for (frmQELListe* shown : { first.get(), second.get() }) {
            shown->Positionne(moves[i]);
            expectWholePage("move " + std::to_string(i) + " of the list in " + shown->font().family().toStdString(),
                shown);
        }
}

// The font the user chose for the lists is the one whose characters the warm-up checks: the
// first list then finds them known.
TEST(ListPageCopyWarmUp, TheChosenFontsUsualCharactersAreKnownBeforeTheFirstList)
{
    QTemporaryDir dir;
    const QString saved = fo::core::programState().applicationProfile;
    fo::core::programState().applicationProfile = dir.filePath(QStringLiteral("Vestrel.ini"));
    fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontName"), QStringLiteral("DejaVu Serif"));
    fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontSize"), QStringLiteral("11"));
    PageRows::staysInRow({ QStringLiteral("1") }, QFont(QStringLiteral("DejaVu Sans Mono"), 23), 40);
    RenderBareListOnce(QSize(640, 480));
    frmQELListe first;
    first.ChangePolice(true);
    fo::core::programState().applicationProfile = saved;
    EXPECT_EQ(QStringLiteral("DejaVu Serif"), first.font().family());
    EXPECT_GE(PageRows::knownCharacters(first.font(), first.recordHeight()), 2 * 26 + 10);
}

} // namespace
