// The calendar window: one month as a grid, holidays and rest days marked, a period selected and
// written back into the date fields it was opened on, reminders and the export to other companies.
#pragma once

#include "business/CompanyCalendar.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QLineEdit;

namespace fo::forms {
class StdBout;
}

namespace fo::business {

class CalendarGrid;

class frmCalendrier : public QWidget {
    Q_OBJECT
public:
    // Menu items, in the order of the day's menu.
    enum MenuItem { DateDuJour, FerieLegal, FerieSociete, Informations, Alarme, Export, Quitter };
    // Side panel modes.
    enum PanelMode { NoPanel = 0, ExportPanel = 1, AlarmPanel = 2 };

    explicit frmCalendrier(QWidget* parent = nullptr);
    ~frmCalendrier() override;

    // The fields the selection is written into (either may be none).
    void setFields(QLineEdit* from, QLineEdit* to);
    // Shows the month of 'shown' with the period start..end selected.
    void showPeriod(const QDate& start, const QDate& end, const QDate& shown);

    QDate shownDate() const { return m_shown; }
    QDate selectionStart() const { return m_start; }
    QDate selectionEnd() const { return m_end; }
    PanelMode panelMode() const { return m_panel; }
    QStringList yearItems() const;

    // The day's menu: enabled and checked states for the shown day, and its actions.
    bool menuItemEnabled(MenuItem item) const;
    bool menuItemChecked(MenuItem item) const;
    void menuAction(MenuItem item);
    // Moves the shown day (with extend: the period grows to it); false (a beep) out of range.
    bool moveShownDate(const QDate& date, bool extend);
    // A click on a day, or on a weekday heading (0 Monday..6 Sunday).
    void clickDay(const QDate& date, bool extend);
    void clickHeading(int weekday);
    // The side panel's buttons: 1 "Valider;F2", 0 "Quitter;Ech".
    void Bouton_Click(int index);
    // The panel's editors (tests and the window).
    QPlainTextEdit* alarmEditor() const { return m_alarmText; }
    QListWidget* companyList() const { return m_companies; }
    // Closes the window; the rest days are kept.
    void closeCalendar();

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildWindow();
    void refresh();
    void writeFields();
    void showPanel(PanelMode mode);
    void hidePanel();
    void showMenu(const QPoint& at);
    bool singleDay() const { return m_start == m_end; }

    CalendarGrid* m_grid = nullptr;
    QComboBox* m_month = nullptr;
    QComboBox* m_year = nullptr;
    QWidget* m_panelBox = nullptr;
    QLabel* m_panelTitle = nullptr;
    QPlainTextEdit* m_alarmText = nullptr;
    QListWidget* m_companies = nullptr;
    QPointer<QLineEdit> m_from;
    QPointer<QLineEdit> m_to;
    QDate m_shown;
    QDate m_start;
    QDate m_end;
    PanelMode m_panel = NoPanel;
    bool m_syncing = false;
    bool m_closing = false;
};

// The date picker (PopupCalendrier): the calendar over a window, on one or two date fields, or on
// the given dates when there are none. The one window of the program is reused.
frmCalendrier* PopupCalendrier(QWidget* parent, QLineEdit* from, QLineEdit* to = nullptr,
    const QDate& selStart = {}, const QDate& selEnd = {});
// The open calendar window, or none.
frmCalendrier* openCalendarWindow();
// Closes the calendar window (company closed).
void CloseCalendarWindow();
// The reminders of the day (after the company opened).
void AfficheAlarmes();


} // namespace fo::business
