// Every window with a period field, opened fresh from the main menu on the installed company,
// shows its period's two dates: empty dates would select every date without a word.
#include "RunningProgram.h"
#include "business/DatePeriods.h"
#include "business/ui/PeriodFields.h"

#include <QLineEdit>
#include <set>

namespace {

// Fixture with no members of its own; answer, run and the running program all come from
// fotest::RunningProgram.
class PeriodDefaultsEndToEndTest : public fotest::RunningProgram { };

TEST_F(PeriodDefaultsEndToEndTest, EveryReportWindowOpensOnItsPeriodWithBothDatesFilled)
{
    QStringList messages;
    // Ignores widgets with no message text or with the application's title; any other message is
    // recorded as title and text and answered with its button at position 1, so it cannot block
    // the loop but still fails the empty-messages check.
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << w->windowTitle() + QStringLiteral(": ") + text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    struct Item {
        const char* menu;
        int index;
        // Only the two Synt entries are false: for them the dates are checked only when a period
        // name is shown.
        bool defaultPeriod; // the window opens on "Mois courant"
    };
    const Item items[] = {
        { "Ech", 3, true }, { "Ech", 4, true }, { "Ech", 5, true }, { "Ech", 7, true },
        { "Ech", 10, true }, { "Ech", 12, true },
        { "EchEC", 0, true }, { "EchEC", 1, true }, { "EchEC", 2, true }, { "EchEC", 3, true }, { "EchEC", 4, true },
        { "EchEF", 0, true }, { "EchEF", 1, true }, { "EchEF", 2, true }, { "EchEF", 3, true }, { "EchEF", 4, true },
        { "regl", 3, true }, { "regl", 4, true }, { "regl", 6, true }, { "regl", 7, true }, { "regl", 8, true },
        { "Cons", 0, true }, { "Cons", 1, true },
        { "Synt", 1, false }, { "Synt", 7, false },
    };
    int checked = 0;
    run([&](fo::app::frmMenu& menu) {
        const QDate today = QDate::currentDate();
        for (const Item& item : items) {
            SCOPED_TRACE(std::string(item.menu) + " " + std::to_string(item.index));
            messages.clear();
            // The opened window is taken as the last visible window that is not in this list, so
            // windows already loaded never count.
            const QList<QWidget*> before = fo::core::loadedWindows();
            menu.RunItem(QString::fromLatin1(item.menu), item.index);
            QWidget* opened = nullptr;
            for (QWidget* w : fo::core::loadedWindows())
                if (!before.contains(w) && w->isVisible())
                    opened = w;
            ASSERT_NE(opened, nullptr) << menu.statusMessage().toStdString();
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
            std::set<const QLineEdit*> periods;
            for (QLineEdit* field : opened->findChildren<QLineEdit*>()) {
                const fo::business::PeriodFieldSet set = fo::business::PeriodFieldsOf(field);
                // Several fields can lead to the same set, so each period field is handled once; a
                // set without a from field or a period field is skipped.
                if (!set.from || !set.period || !periods.insert(set.period).second)
                    continue;
                SCOPED_TRACE(opened->windowTitle().toStdString());
                if (item.defaultPeriod) {
                    EXPECT_EQ(set.period->text(), fo::business::DefaultPeriodName);
                    // From must be the first day of the current month, for example 1 March when
                    // today is 17 March.
                    EXPECT_EQ(fo::business::FieldDate(set.from), QDate(today.year(), today.month(), 1));
                    ASSERT_TRUE(set.to);
                    const QDate end = fo::business::FieldDate(set.to);
                    // To is compared by month only, so any day in the current month passes.
                    EXPECT_EQ(QDate(end.year(), end.month(), 1), QDate(today.year(), today.month(), 1));
                }
                // Whatever the period, one shown has its dates; no period leaves them to the user.
                if (!set.period->text().isEmpty()) {
                    EXPECT_FALSE(set.from->text().trimmed().isEmpty());
                    EXPECT_FALSE(set.to && set.to->text().trimmed().isEmpty());
                }
                ++checked;
            }
            opened->close();
            // Lets the close be handled before the next item runs.
            QApplication::processEvents();
        }
    });
    // Distinct period sets are counted across all windows, so with 25 items exactly 25 sets must
    // be found.
    EXPECT_EQ(checked, int(std::size(items)));
}

} // namespace
