// What the report-selection windows share: the parameter list's keys and numbers, and the two
// criteria that exclude each other.
#include "platform/forms/StdSais.h"
#include "report/ui/SelectionWindowGlue.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Builds a window with a parameter list of sets 1, 4 and 7, each keeping its number under
// Qt::UserRole, between two StdSais fields. It then drives the selection-window glue through it.
// ParamListKey gets made-up key presses and must say whether it took them. It must validate only
// on Return and Enter, and leave the list only at its edges. ExcludeOtherCriterion is run over a
// table of texts.
struct Window {
    QWidget window;
    fo::forms::StdSais* above = new fo::forms::StdSais(&window);
    fo::forms::StdSais* below = new fo::forms::StdSais(&window);
    QListWidget* list = new QListWidget(&window);
    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(above);
        layout->addWidget(list);
        layout->addWidget(below);
        for (int set : { 1, 4, 7 }) {
            auto* item = new QListWidgetItem(QString::number(set), list);
            item->setData(Qt::UserRole, set);
        }
        window.show();
        window.activateWindow();
    }
};

// Each call counts validations in the caller's counter, so a key that was consumed and validated
// can be told from one that only moved focus.
bool press(Window& w, int key, int& validated)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    return fo::report::ParamListKey(w.list, &event, w.above, w.below, [&] { ++validated; });
}

} // namespace

TEST(SelectionWindowGlue, ParameterListKeysAndTheChosenSet)
{
    Window w;
    // The focus checks below rely on the window being active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    fo::report::ParamListChoice choice(w.list);
    EXPECT_EQ(choice.count(), 3);
    // With no current row there is no number; after row 1 the number read is the item's stored
    // data, 4, not its position.
    EXPECT_FALSE(choice.selectedNumber().has_value());
    w.list->setCurrentRow(1);
    EXPECT_EQ(choice.selectedNumber(), 4);

    int validated = 0;
    EXPECT_TRUE(press(w, Qt::Key_Return, validated));
    EXPECT_EQ(validated, 1);
    EXPECT_TRUE(press(w, Qt::Key_Enter, validated));
    EXPECT_EQ(validated, 2);
    // Inside the list the arrows are the list's own.
    EXPECT_FALSE(press(w, Qt::Key_Up, validated));
    EXPECT_FALSE(press(w, Qt::Key_Down, validated));
    EXPECT_FALSE(press(w, Qt::Key_F4, validated));
    // Row 0 is the top edge, so Up leaves for the field above; row 2 is the bottom, so Down goes
    // below; neither counts as a validation.
    w.list->setCurrentRow(0);
    EXPECT_TRUE(press(w, Qt::Key_Up, validated));
    EXPECT_TRUE(w.above->hasFocus());
    w.list->setCurrentRow(2);
    EXPECT_TRUE(press(w, Qt::Key_Down, validated));
    EXPECT_TRUE(w.below->hasFocus());
    EXPECT_EQ(validated, 2);
    // Events other than key presses are let through.
    QEvent other(QEvent::FocusAboutToChange);
    EXPECT_FALSE(fo::report::ParamListKey(w.list, &other, w.above, w.below, [] { }));
}

TEST(SelectionWindowGlue, ARestrictingCriterionDisablesTheOther)
{
    Window w;
    fo::forms::StdSais* code = w.above;
    fo::forms::StdSais* account = w.below;
    account->setText("411*");
    struct Case {
        const char* text;
        bool otherAllowed;
        bool otherEnabled;
        const char* otherText;
    };
    // The cases run in order on the same two fields: the first resets the account from 411* to
    // Tout, so later rows also check that Tout is kept; DUPONT and A* disable the other field,
    // TOUT and a blank leave it enabled.
    const Case cases[] = {
        { "DUPONT", true, false, "Tout" },
        { "TOUT", true, true, "Tout" },
        { " ", true, true, "Tout" },
        { "A*", true, false, "Tout" },
        { "tout", false, false, "Tout" },
    };
    for (const Case& c : cases) {
        code->setText(QString::fromUtf8(c.text));
        fo::report::ExcludeOtherCriterion(code, account, c.otherAllowed);
        EXPECT_EQ(account->isEnabled(), c.otherEnabled) << c.text;
        EXPECT_EQ(account->text(), c.otherText) << c.text;
    }
}
