// The input field driven by keys: lookup on F4, French typing, arrows, checks on leaving.
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace fo::forms;
using fo::vb::Currency;

namespace {

// The three fields share one shown and active window, so Tab, arrows and focus move between real
// widgets. The layout makes the window their owner. TearDown turns arrow handling back off because
// it is a static setting shared across tests.
class StdSaisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        for (auto* f : { first, second, third })
            layout->addWidget(f);
        window.show();
        window.activateWindow();
        // Key clicks reach the focused field only once the window is active, so the test stops
        // here if activation never comes.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        first->setFocus();
    }
    void TearDown() override { StdSais::setGestFleches(false); }

    QWidget window;
    StdSais* first = new StdSais;
    StdSais* second = new StdSais;
    StdSais* third = new StdSais;
};

// F4 emits recherche only when lookup is on: RCH in the entry format string or, once that string
// is emptied, the R option of the short format. The string has to be cleared because it overrides
// the short format.
TEST_F(StdSaisTest, F4RaisesSearchOnlyWithLookup)
{
    QSignalSpy search(first, &StdSais::recherche);
    first->setParam("A8 Car=M RCH");
    QTest::keyClick(first, Qt::Key_F4);
    EXPECT_EQ(search.count(), 1);
    first->setParam("A8 Car=M");
    QTest::keyClick(first, Qt::Key_F4);
    EXPECT_EQ(search.count(), 1);
    first->setParam("");
    first->setFormat("9;M;R;S");
    QTest::keyClick(first, Qt::Key_F4);
    EXPECT_EQ(search.count(), 2);
}

// With no handler connected, F4 calls Recherche on a parent window that implements
// EntrySearchHost, passing the field itself.
TEST(StdSaisHost, F4CallsTheWindowsSearchByName)
{
    struct Host : QWidget, EntrySearchHost {
        QList<StdSais*> asked;
        void Recherche(StdSais* field) override { asked << field; }
    } host;
    auto* field = new StdSais(&host);
    field->setParam("D JMA RCH Obl=N");
    QTest::keyClick(field, Qt::Key_F4);
    EXPECT_EQ(host.asked, QList<StdSais*> { field });
}

// Car=M upper-cases each letter and A5 stops input at five characters: "dup nt2" keeps "DUP N",
// with the space counted.
TEST_F(StdSaisTest, TypingTextFollowsCaseAndLength)
{
    first->setParam("A5@CODE Car=M");
    QTest::keyClicks(first, "dup nt2");
    EXPECT_EQ(first->text(), "DUP N");
    EXPECT_EQ(first->value().toString(), "DUP N");
}

// The keypad period is typed as a comma and 'x' is refused. Leaving with Tab checks the entry and
// reformats it with a thousands blank and two decimals.
TEST_F(StdSaisTest, FrenchNumberTyping)
{
    first->setParam("N10.2");
    QTest::keyClicks(first, "1234");
    QTest::keyClick(first, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClicks(first, "5x");
    EXPECT_EQ(first->text(), "1234,5");
    EXPECT_EQ(first->value().currencyValue(), Currency::fromRaw(12345000));
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_FALSE(first->ErreurSaisie());
    EXPECT_EQ(first->text(), "1 234,50");
}

// For an impossible date, lostFocus is still emitted, the text stays as typed and the value is
// null. The error is flagged on the field and in the static lastEntryError.
TEST_F(StdSaisTest, LeavingWithBadEntryKeepsTextAndError)
{
    QSignalSpy left(first, &StdSais::lostFocus);
    first->setParam("D JMA RCH");
    QTest::keyClicks(first, "31/02/01");
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(left.count(), 1);
    EXPECT_TRUE(first->ErreurSaisie());
    EXPECT_TRUE(StdSais::lastEntryError());
    EXPECT_EQ(first->GetMessageErreur(), "La date saisie est invalide !");
    EXPECT_EQ(first->text(), "31/02/01");
    EXPECT_TRUE(first->value().isNull());
    EXPECT_EQ(first->ValeurGotFocus(), "");
}

// Six digits are read as day, month and year and shown again with slashes, and dateParts returns
// the four-digit year.
TEST_F(StdSaisTest, DateTypedAndReformatted)
{
    first->setParam("D JMA");
    QTest::keyClicks(first, "010229");
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_FALSE(first->ErreurSaisie());
    EXPECT_EQ(first->text(), "01/02/29");
    int d = 0, m = 0, y = 0;
    ASSERT_TRUE(first->dateParts(d, m, y));
    EXPECT_EQ(y, 2029);
}

// The field shows two digits of the year: leaving it must not move a date to another century,
// whether its year was typed in full or it was shown and only passed through.
TEST_F(StdSaisTest, LeavingADateFieldKeepsTheCenturyOfItsDate)
{
    // The fixed today gives the 1976 to 2075 window for typed two-digit years. The rows use years
    // outside that window to prove leaving keeps each date's own century.
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    fo::vb::ScopedClock scoped(clock);
    struct Case {
        const char* typed; // empty: the date is shown by the program
        QDate date;
        const char* shown;
    };
    const Case cases[] = {
        { "31/12/2099", QDate(2099, 12, 31), "31/12/99" },
        { "01/01/1900", QDate(1900, 1, 1), "01/01/00" },
        { "15/03/2031", QDate(2031, 3, 15), "15/03/31" },
        { "", QDate(1950, 6, 15), "15/06/50" },
        { "", QDate(2090, 3, 31), "31/03/90" },
    };
    first->setParam("D JMA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString().toStdString());
        first->setFocus();
        // A non-empty row sets the full four-digit text as if typed, while an empty row shows the
        // date through setValue.
        if (*c.typed)
            first->setText(QString::fromLatin1(c.typed));
        else
            first->setValue(fo::vb::Variant(fo::vb::fromQDate(c.date)));
        QTest::keyClick(first, Qt::Key_Tab);
        ASSERT_FALSE(first->ErreurSaisie());
        EXPECT_EQ(first->text(), c.shown);
        const fo::vb::Variant v = first->value();
        ASSERT_TRUE(v.isDate());
        EXPECT_EQ(fo::vb::toQDate(v.dateValue()), c.date);
        int d = 0, m = 0, y = 0;
        ASSERT_TRUE(first->dateParts(d, m, y));
        EXPECT_EQ(y, c.date.year());
    }
}

// Down does nothing while arrow handling is off. Once the static setting is on, Down moves focus
// to the next field and emits deplacement with move::LineDown, and Up moves back.
TEST_F(StdSaisTest, ArrowsMoveBetweenFieldsWhenHandlingIsOn)
{
    QSignalSpy moved(first, &StdSais::deplacement);
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(moved.count(), 0);
    StdSais::setGestFleches(true);
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_TRUE(second->hasFocus());
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][0].toInt(), move::LineDown);
    QTest::keyClick(second, Qt::Key_Up);
    EXPECT_TRUE(first->hasFocus());
}

// Typing a choice's letter shows the full caption and stores the key letter, and setValue with a
// key shows its caption.
TEST_F(StdSaisTest, ChoiceByLetter)
{
    first->setTypeChamp(3);
    first->setFormat("&Sur Place;&Hors Place");
    QTest::keyClicks(first, "h");
    EXPECT_EQ(first->text(), "Hors Place");
    EXPECT_EQ(first->value().toString(), "H");
    first->setValue(fo::vb::Variant("S"));
    EXPECT_EQ(first->text(), "Sur Place");
}

// F4, Alt+Down and the arrow button each open the same popup menu, which lists the captions with
// their '&' and checks the current one. The picks alternate h, s, h so that each opening starts
// from a different checked value.
TEST_F(StdSaisTest, AChoiceListDropsDownOnItsKeysAndItsArrow)
{
    first->setTypeChamp(3);
    first->setFormat("&Sur Place;&Hors Place");
    first->setValue(fo::vb::Variant("S"));
    second->setFormat("9;M");
    // A list shows its arrow, as a combo box does; a plain field shows none.
    auto* arrow = first->findChild<QToolButton*>();
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->isVisibleTo(first));
    EXPECT_EQ(second->findChild<QToolButton*>(), nullptr);
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        { "F4", [&] { QTest::keyClick(first, Qt::Key_F4); } },
        { "Alt+Down", [&] { QTest::keyClick(first, Qt::Key_Down, Qt::AltModifier); } },
        { "arrow", [&] { QTest::mouseClick(arrow, Qt::LeftButton); } },
    };
    const char* const picked[] = { "h", "s", "h" };
    int n = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const QString before = first->value().toString();
        way.open();
        auto* list = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(list, nullptr);
        QStringList captions;
        QString checked;
        for (QAction* a : list->actions()) {
            captions << a->text();
            if (a->isChecked())
                checked = a->text();
        }
        EXPECT_EQ(captions, (QStringList { "&Sur Place", "&Hors Place" }));
        EXPECT_EQ(checked, before == "S" ? "&Sur Place" : "&Hors Place");
        // The letter of a choice picks it and closes the list.
        QTest::keyClicks(list, picked[n]);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(first->value().toString(), QString(picked[n]).toUpper());
        ++n;
    }
    // F4 on a field without a list reaches the window, as before.
    second->setFocus();
    QTest::keyClick(second, Qt::Key_F4);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Séparateur has no '&', yet typing 's' in the list picks it by its first letter, just as typing
// in the field does. textChanged fires once for each of the two picks.
TEST_F(StdSaisTest, TheDroppedListTakesTheLettersTheFieldTakes)
{
    // A caption without "&" answers to its first letter when typed in the field: in the list too.
    second->setTypeChamp(3);
    second->setFormat("&Appel Externe;Etat &Libre;Séparateur;#F");
    QSignalSpy changed(second, &QLineEdit::textChanged);
    second->setFocus();
    const struct {
        const char* letter;
        QString shown;
    } picks[] = { { "s", "Séparateur" }, { "a", "Appel Externe" } };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.letter);
        QTest::keyClick(second, Qt::Key_F4);
        auto* list = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(list, nullptr);
        QTest::keyClicks(list, pick.letter);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // Closes a popup left open by a failed pick so the next pick does not start under it.
        if (auto* open = QApplication::activePopupWidget())
            open->close();
        EXPECT_EQ(second->text(), pick.shown);
    }
    EXPECT_EQ(second->value().toString(), "A");
    EXPECT_EQ(changed.count(), 2);
}

// The first field refuses to be left because its lostFocus handler calls GardeFocus on error. The
// click on the second field's arrow therefore opens no list, fires no gotFocus and leaves "S"
// unchanged.
TEST_F(StdSaisTest, TheArrowOfAListDropsNothingWhenTheFieldLeftRefusesToBeLeft)
{
    // The field left says why it refuses and keeps the focus: the list must not change a field
    // that never got it, its own leaving checks would then never run.
    first->setParam("D JMA");
    QObject::connect(first, &StdSais::lostFocus, first, [this] {
        if (first->ErreurSaisie())
            first->GardeFocus();
    });
    second->setTypeChamp(3);
    second->setFormat("&Sur Place;&Hors Place");
    second->setValue(fo::vb::Variant("S"));
    QSignalSpy entered(second, &StdSais::gotFocus);
    QTest::keyClicks(first, "31/02/01");
    auto* arrow = second->findChild<QToolButton*>();
    ASSERT_NE(arrow, nullptr);
    QTest::mouseClick(arrow, Qt::LeftButton);
    auto* list = QApplication::activePopupWidget();
    EXPECT_EQ(list, nullptr);
    if (list)
        list->close();
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(entered.count(), 0);
    EXPECT_EQ(second->value().toString(), "S");
}

// Sel=-1 selects the whole text when the field gets focus by Tab, and qWait lets pending events
// run before the selection is read. Clearing the field gives a null value, not an empty string.
TEST_F(StdSaisTest, SelectAllOnFocusAndEmptyIsNull)
{
    second->setParam("A255@FILTRE RCH Sel=-1");
    second->setText("Tout");
    second->setFocus(Qt::TabFocusReason);
    QTest::qWait(1);
    EXPECT_EQ(second->selectedText(), "Tout");
    second->clear();
    EXPECT_TRUE(second->value().isNull());
}

// The filter only records key presses reaching the window and returns false, so normal handling
// goes on. F2, Escape and F4 on a read-only choice field must all arrive, in that order.
TEST_F(StdSaisTest, KeysOfTheWindowPassThrough)
{
    // Enter, Escape and function keys reach the window's own key handling.
    struct Recorder : QObject {
        QList<int> keys;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                keys << static_cast<QKeyEvent*>(e)->key();
            return false;
        }
    } recorder;
    window.installEventFilter(&recorder);
    QTest::keyClick(first, Qt::Key_F2);
    QTest::keyClick(first, Qt::Key_Escape);
    // A choice field that drops no list (read only) leaves F4 to the window as well.
    second->setTypeChamp(3);
    second->setFormat("&Oui;&Non;#F");
    second->setReadOnly(true);
    second->setFocus();
    QTest::keyClick(second, Qt::Key_F4);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(recorder.keys, (QList<int> { Qt::Key_F2, Qt::Key_Escape, Qt::Key_F4 }));
}

} // namespace
