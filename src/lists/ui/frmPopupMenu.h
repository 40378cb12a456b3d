// The shared pop-up menus: the list's column and options menus, and the menus of the calendar,
// the main window's background and the predefined periods. The caller adjusts the items, shows
// one menu and reads the value of the item chosen once.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QAction;
class QMenu;

namespace fo::lists {

class frmPopupMenu : public QWidget {
    Q_OBJECT
public:
    explicit frmPopupMenu(QWidget* parent = nullptr);

    // Indexes of the options menu's items.
    enum Option { OptViews = 1, OptSelectAll = 3, OptInvert = 4, OptUnselect = 5, OptPrint = 10 };
    enum Presentation {
        PresTitle = 20,
        PresFormat = 21,
        PresFixed = 22,
        PresColours = 23,
        PresHeight = 24,
        PresTotal = 25,
        PresFont = 27
    };

    QMenu* Col = nullptr;
    QMenu* Opt = nullptr;
    QMenu* SousOpt = nullptr; // "&Présentation"
    QMenu* mnuExp = nullptr; // "E&xport"
    QMenu* MnuCalendrier = nullptr;
    QMenu* PFond = nullptr;
    QMenu* MnuSaisie = nullptr;
    std::vector<QAction*> colItems; // by index 0..2
    std::vector<QAction*> optItems; // by value; null where none
    std::vector<QAction*> presItems; // by value - 20
    std::vector<QAction*> expItems; // by value - 40
    QAction* optPresentation = nullptr;
    QAction* optExport = nullptr;
    std::vector<QAction*> calendarItems, backgroundItems, entryItems;

    // Read once: then -1 and "".
    int Mnuindex();
    QString MnuTitre();
    // The value of a column, options, presentation or export item chosen ("-1": none).
    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

    // Shows the menu at that place of the screen and returns when it is closed.
    void PopupMenu(QMenu* menu, const QPoint& globalPosition);

private:
    QMenu* makeMenu(const QString& title, const QString& name);
    QAction* addItem(QMenu* menu, const QString& text, std::function<void()> chosen);

    int m_index = -1;
    QString m_title;
    QString m_tag = QStringLiteral("-1");
};

} // namespace fo::lists
