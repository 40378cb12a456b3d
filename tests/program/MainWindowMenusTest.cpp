// The main window's menus and icon bar as the user finds them once the program works, again
// after a list opened and closed (the menus locked and given back), and with rights forbidding
// whole menus: every item's name, caption, keys and state, and the menu bar laid out for the
// items it shows, in the window's font and in a larger one. The expected states are kept
// in data/main_window_menus.txt; FO_WRITE_MENUS=<file> writes them again.
#include "RunningProgram.h"

#include "core/ui/WindowHost.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QTextStream>
#include <QToolButton>

namespace {

class MainWindowMenusTest : public fotest::RunningProgram { };

void describeMenu(const QList<QAction*>& actions, int depth, QStringList& lines)
{
    for (QAction* a : actions) {
        QString state;
        state += a->isEnabled() ? 'E' : '-';
        state += a->isVisible() ? 'V' : '-';
        if (a->isCheckable())
            state += a->isChecked() ? 'C' : 'c';
        const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
        lines << QString(depth * 2, ' ') + name + " | " + (a->isSeparator() ? "-" : a->text()) + " | "
                + a->shortcut().toString() + " | " + state;
        if (QMenu* sub = a->menu())
            describeMenu(sub->actions(), depth + 1, lines);
    }
}

QStringList describeWindow(fo::app::frmMenu& menu)
{
    QStringList lines;
    describeMenu(menu.menuBar()->actions(), 0, lines);
    lines << QString("icon bar %1").arg(menu.iconBarVisible() ? "shown" : "hidden");
    for (int n = 0; n < menu.iconCount(); ++n) {
        QToolButton* b = menu.icon(n);
        lines << b->objectName() + " | " + b->text() + " | " + b->toolTip() + " | " + (b->isEnabled() ? 'E' : '-')
                + (b->isHidden() ? '-' : 'V') + (b->icon().isNull() ? "" : " picture");
    }
    return lines;
}

// The menu bar's items where a bar laid out afresh with the same items puts them, and on the
// screen as the bar draws them: a state changed while the layout was held back leaves no stale
// place or picture.
QStringList misplacedTopMenus(fo::app::frmMenu& menu)
{
    QMenuBar* bar = menu.menuBar();
    bool stale = false;
    // The screen shows the bar as it draws itself now, greyed items included.
    QApplication::processEvents();
    const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = menu.screen()
                             ->grabWindow(menu.winId(), bar->x(), bar->y(), bar->width(), bar->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (drawn != shown)
        stale = true;
    QMenuBar fresh(&menu);
    fresh.setGeometry(bar->geometry());
    fresh.setFont(bar->font());
    for (QAction* a : bar->actions())
        fresh.addAction(a);
    fresh.show();
    QStringList misplaced;
    if (bar->height() != fresh.heightForWidth(bar->width()))
        misplaced << QString("the bar %1 high for %2").arg(bar->height()).arg(fresh.heightForWidth(bar->width()));
    for (QAction* a : bar->actions())
        if (bar->actionGeometry(a) != fresh.actionGeometry(a))
            misplaced << a->text();
    fresh.hide();
    if (stale)
        misplaced << "the bar on the screen";
    return misplaced;
}

TEST_F(MainWindowMenusTest, EveryItemsCaptionKeysAndStateAtStartAfterAWindowAndUnderRights)
{
    QStringList atStart, afterList, underRights, misplacedAtStart, misplacedAfter, misplacedUnderRights;
    QStringList misplacedInLargerFont;
    std::vector<int> heights;
    bool listOpenedAndClosed = false;
    run([&](fo::app::frmMenu& menu) {
        atStart = describeWindow(menu);
        misplacedAtStart = misplacedTopMenus(menu);
        menu.RunItem("regl", 0);
        QApplication::processEvents();
        const int opened = int(fo::core::visibleFrames(menu.mdiArea()).size());
        fo::core::closeHostedWindows(menu.mdiArea());
        QApplication::processEvents();
        listOpenedAndClosed = opened == 1 && fo::core::visibleFrames(menu.mdiArea()).isEmpty();
        afterList = describeWindow(menu);
        misplacedAfter = misplacedTopMenus(menu);
        // Every item of "&Init." and of the consultations forbidden, and the customers' schedule.
        fo::app::LoadUserRights("/1/6/8/9/12/38/43/13/");
        menu.OuvreMenu(std::nullopt);
        underRights = describeWindow(menu);
        misplacedUnderRights = misplacedTopMenus(menu);
        // A larger font: the window makes room for the taller bar.
        QMenuBar* bar = menu.menuBar();
        const int width = bar->width();
        const int before = bar->heightForWidth(width);
        QFont larger = bar->font();
        larger.setPointSize(larger.pointSize() + 4);
        bar->setFont(larger);
        // The height the window's layout is given next is the bar's own measure in the new font.
        heights = { before, bar->heightForWidth(width), bar->QMenuBar::heightForWidth(width) };
        QApplication::processEvents();
        misplacedInLargerFont = misplacedTopMenus(menu);
    });
    const QStringList got = QStringList { "at start" } + atStart + QStringList { "after a list" } + afterList
        + QStringList { "under rights" } + underRights;
    if (const QString out = qEnvironmentVariable("FO_WRITE_MENUS"); !out.isEmpty()) {
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream(&file) << got.join('\n') << '\n';
    }
    QFile expectedFile(QStringLiteral(FO_SOURCE_DIR) + "/tests/program/data/main_window_menus.txt");
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList expected = QString::fromUtf8(expectedFile.readAll()).split('\n');
    if (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype k = 0; k < got.size(); ++k)
        EXPECT_EQ(got[k], expected[k]) << "line " << k + 1;
    EXPECT_TRUE(listOpenedAndClosed);
    EXPECT_EQ(misplacedAtStart, QStringList());
    EXPECT_EQ(misplacedAfter, QStringList());
    EXPECT_EQ(misplacedUnderRights, QStringList());
    EXPECT_EQ(misplacedInLargerFont, QStringList());
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_GT(heights[1], heights[0]);
    EXPECT_EQ(heights[1], heights[2]);
}

} // namespace
