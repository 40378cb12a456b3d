// The calendar window and the date picker.
#include "frmCalendrier.h"

#include "PeriodFields.h"
#include "app/company/CompanyFolders.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/errors/ReportError.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fo::business {

namespace {

// The single calendar window; it deletes itself on close, the QPointer then turns null and
// PopupCalendrier builds a new one.
QPointer<frmCalendrier> g_window;

// Indexed by month minus one to fill the month combo.
const char* const MonthNames[] = { "Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet", "Août",
    "Septembre", "Octobre", "Novembre", "Décembre" };
// Headings start on Monday: column c is dayOfWeek c + 1, matching the index passed to restDay.
const char* const DayHeadings[] = { "Lu", "Ma", "Me", "Je", "Ve", "Sa", "Di" };

// Today as given by vb::currentClock, the same clock the period formulas use.
QDate today() { return vb::currentClock().now().date(); }

// True only for a date-typed StdSais whose date parts are "MA", in any case.
bool isCalendarMonthField(const QLineEdit* field)
{
    const auto* sais = qobject_cast<const forms::StdSais*>(field);
    return sais && sais->entryFormat().type == forms::EntryType::Date
        && sais->entryFormat().dateParts.compare(QLatin1String("MA"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The month grid: a heading row and six weeks, drawn from the calendar service.
class CalendarGrid : public QWidget {
public:
    // Seven columns by seven rows (heading plus six weeks) at a minimum of 36×26 pixels each; no
    // focus, so keys reach the owner window.
    explicit CalendarGrid(frmCalendrier* owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setMinimumSize(7 * 36, 7 * 26);
        setFocusPolicy(Qt::NoFocus);
    }
    // The Monday on or before the 1st of the shown month: 1 March 2024 is a Friday (dayOfWeek 5),
    // so the grid starts 4 days earlier, on 26 February.
    QDate firstCell() const
    {
        const QDate first(m_owner->shownDate().year(), m_owner->shownDate().month(), 1);
        return first.addDays(1 - first.dayOfWeek());
    }
    // Integer division leaves the leftover pixels at the right and bottom outside every cell.
    QRect cell(int column, int row) const
    {
        const int w = width() / 7;
        const int h = height() / 7;
        return QRect(column * w, row * h, w, h);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const CompanyCalendar& cal = companyCalendar();
        for (int c = 0; c < 7; ++c) {
            const QRect r = cell(c, 0);
            // Rest-day columns get a blue heading, the others grey.
            p.fillRect(r, cal.restDay(c) ? QColor(0, 0, 255) : QColor(128, 128, 128));
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, QString::fromLatin1(DayHeadings[c]));
        }
        QDate d = firstCell();
        // The selection may run backwards (start after end), so it is normalised before the range
        // test.
        const QDate lo = std::min(m_owner->selectionStart(), m_owner->selectionEnd());
        const QDate hi = std::max(m_owner->selectionStart(), m_owner->selectionEnd());
        // 42 cells; d advances one day per cell, so row 1 column 0 is firstCell and the last cell
        // is 41 days later.
        for (int row = 1; row <= 6; ++row) {
            for (int c = 0; c < 7; ++c, d = d.addDays(1)) {
                const QRect r = cell(c, row).adjusted(1, 1, -1, -1);
                // An invalid lo means no selection, and then no cell is highlighted.
                const bool selected = lo.isValid() && d >= lo && d <= hi;
                p.fillRect(r, selected ? QColor(224, 224, 224) : QColor(192, 192, 192));
                if (selected) {
                    p.setPen(Qt::white);
                    p.drawLine(r.topLeft(), r.topRight());
                    p.drawLine(r.topLeft(), r.bottomLeft());
                    p.setPen(Qt::darkGray);
                    p.drawLine(r.bottomLeft(), r.bottomRight());
                    p.drawLine(r.topRight(), r.bottomRight());
                }
                // Ink priority: company holiday, then legal holiday, then rest day; days of
                // neighbouring months are drawn lighter.
                QColor ink(0, 0, 0);
                if (cal.EstceUnJourFerieSociete(d))
                    ink = QColor(192, 0, 192);
                else if (cal.EstceUnJourFerieLegal(d))
                    ink = QColor(255, 0, 0);
                else if (cal.restDay(d.dayOfWeek() - 1))
                    ink = QColor(0, 0, 255);
                if (d.month() != m_owner->shownDate().month())
                    ink = ink.lighter(160);
                p.setPen(ink);
                QFont f = p.font();
                // Only the shown date is bold.
                f.setBold(d == m_owner->shownDate());
                p.setFont(f);
                p.drawText(r, Qt::AlignCenter, QString::number(d.day()));
                // A small red square in the top-right corner marks a day with an alarm.
                if (cal.hasAlarm(d))
                    p.fillRect(QRect(r.right() - 5, r.top() + 2, 4, 4), QColor(255, 0, 0));
            }
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // max(1, …) avoids a division by zero when the grid is narrower than 7 pixels; the column
        // is clamped to 6 for the leftover strip, and clicks below row 6 are ignored.
        const int w = std::max(1, width() / 7);
        const int h = std::max(1, height() / 7);
        const int column = std::min(6, int(event->position().x()) / w);
        const int row = int(event->position().y()) / h;
        if (row == 0) {
            m_owner->clickHeading(column);
            return;
        }
        if (row > 6)
            return;
        // Row and column map to a date: row 2, column 3 is firstCell plus 10 days; Shift extends
        // the selection instead of restarting it.
        m_owner->clickDay(firstCell().addDays((row - 1) * 7 + column), event->modifiers() & Qt::ShiftModifier);
    }

private:
    frmCalendrier* m_owner;
};

// A top-level window deleted on close; it opens with today shown and selected alone, and returns
// to a saved "x;y" position only when both parts are present.
frmCalendrier::frmCalendrier(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmCalendrier"));
    setWindowTitle(QStringLiteral("Calendrier"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildWindow();
    m_shown = m_start = m_end = today();
    refresh();
    const QStringList position = core::ReadIni(QStringLiteral("Calendrier"), QStringLiteral("Position")).split(QLatin1Char(';'));
    if (position.size() == 2)
        move(position[0].toInt(), position[1].toInt());
}

frmCalendrier::~frmCalendrier() = default;

// The year texts in combo order, from 1930 up.
QStringList frmCalendrier::yearItems() const
{
    QStringList years;
    for (int i = 0; i < m_year->count(); ++i)
        years << m_year->itemText(i);
    return years;
}

void frmCalendrier::buildWindow()
{
    auto* layout = new QHBoxLayout(this);
    auto* main = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    // Each arrow button steps the shown date by months[index]: 0 is "<" (−1), 1 is ">" (+1), 2 is
    // "<<" (−12), 3 is ">>" (+12); a step outside the year range beeps.
    auto arrow = [&](const QString& text, int index) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QStringLiteral("Deplacement%1").arg(index));
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(28);
        connect(b, &QPushButton::clicked, this, [this, index] {
            static const int months[] = { -1, 1, -12, 12 };
            if (!moveShownDate(m_shown.addMonths(months[index]), false))
                core::Beep();
        });
        return b;
    };
    top->addWidget(arrow(QStringLiteral("<<"), 2));
    top->addWidget(arrow(QStringLiteral("<"), 0));
    m_month = new QComboBox(this);
    m_month->setObjectName(QStringLiteral("ChMois"));
    for (const char* name : MonthNames)
        m_month->addItem(QString::fromUtf8(name));
    m_year = new QComboBox(this);
    m_year->setObjectName(QStringLiteral("ChAnnee"));
    // Not capped: due dates and periods reach well past the years of the original list.
    const int lastYear = std::max(2099, today().year() + 50);
    for (int y = 1930; y <= lastYear; ++y)
        m_year->addItem(QString::number(y));
    m_month->setFocusPolicy(Qt::NoFocus);
    m_year->setFocusPolicy(Qt::NoFocus);
    // m_syncing keeps refresh's own combo updates from moving the date a second time. The day is
    // clamped: shown 31 January 2024, then February chosen, gives 29 February 2024.
    auto onChoice = [this] {
        if (m_syncing)
            return;
        const int year = m_year->currentText().toInt();
        const int month = m_month->currentIndex() + 1;
        const QDate d(year, month, std::min(m_shown.day(), QDate(year, month, 1).daysInMonth()));
        if (!moveShownDate(d, false))
            core::Beep();
    };
    connect(m_month, &QComboBox::currentIndexChanged, this, onChoice);
    connect(m_year, &QComboBox::currentIndexChanged, this, onChoice);
    top->addWidget(m_month, 1);
    top->addWidget(m_year);
    top->addWidget(arrow(QStringLiteral(">"), 1));
    top->addWidget(arrow(QStringLiteral(">>"), 3));
    main->addLayout(top);
    m_grid = new CalendarGrid(this);
    main->addWidget(m_grid, 1);
    layout->addLayout(main, 1);

    // One side panel serves both the alarm and export modes; it stays hidden until showPanel.
    m_panelBox = new QWidget(this);
    auto* panel = new QVBoxLayout(m_panelBox);
    m_panelTitle = new QLabel(m_panelBox);
    m_alarmText = new QPlainTextEdit(m_panelBox);
    m_alarmText->setObjectName(QStringLiteral("TexteAlarme"));
    m_companies = new QListWidget(m_panelBox);
    m_companies->setObjectName(QStringLiteral("ListeSocietes"));
    m_companies->setSelectionMode(QAbstractItemView::MultiSelection);
    auto* buttons = new QHBoxLayout;
    auto* validate = new forms::StdBout(m_panelBox);
    validate->setCaption(QStringLiteral("Valider;F2"));
    auto* quit = new forms::StdBout(m_panelBox);
    quit->setCaption(QStringLiteral("Quitter;Ech"));
    connect(validate, &QAbstractButton::clicked, this, [this] { Bouton_Click(1); });
    connect(quit, &QAbstractButton::clicked, this, [this] { Bouton_Click(0); });
    buttons->addWidget(validate);
    buttons->addWidget(quit);
    panel->addWidget(m_panelTitle);
    panel->addWidget(m_alarmText);
    panel->addWidget(m_companies);
    panel->addLayout(buttons);
    layout->addWidget(m_panelBox);
    m_panelBox->hide();
    setFocusPolicy(Qt::StrongFocus);
}

// Every later move writes into these fields; either may be null.
void frmCalendrier::setFields(QLineEdit* from, QLineEdit* to)
{
    m_from = from;
    m_to = to;
}

// Sets the selection and shown date without writing the fields.
void frmCalendrier::showPeriod(const QDate& start, const QDate& end, const QDate& shown)
{
    m_start = start;
    m_end = end;
    m_shown = shown;
    refresh();
}

// A year missing from the combo leaves the combo as it was; the grid is repainted in any case.
void frmCalendrier::refresh()
{
    m_syncing = true;
    m_month->setCurrentIndex(m_shown.month() - 1);
    const int yearIndex = m_year->findText(QString::number(m_shown.year()));
    if (yearIndex >= 0)
        m_year->setCurrentIndex(yearIndex);
    m_syncing = false;
    m_grid->update();
}

void frmCalendrier::writeFields()
{
    // With both fields, the earlier date goes to from and the later to to; with from alone, from
    // receives m_start, the anchor of the selection.
    QDate lo = std::min(m_start, m_end);
    QDate hi = std::max(m_start, m_end);
    if (m_from) {
        SetFieldDate(m_from, m_to ? lo : m_start);
        // fromCalendar true makes the change count as the user's, so the period field of the set
        // is emptied.
        ClearPeriodOnDateChange(m_from, true);
    }
    if (m_to) {
        SetFieldDate(m_to, hi);
        ClearPeriodOnDateChange(m_to, true);
    }
}

bool frmCalendrier::moveShownDate(const QDate& date, bool extend)
{
    // Only dates from 1930 to the last year in the combo are accepted; callers beep on false.
    if (!date.isValid() || date.year() < 1930 || date.year() > m_year->itemText(m_year->count() - 1).toInt())
        return false;
    m_shown = date;
    // Extending keeps m_start as anchor and moves m_end; otherwise the selection collapses to the
    // one date.
    if (extend) {
        m_end = date;
    } else {
        m_start = m_end = date;
    }
    writeFields();
    refresh();
    return true;
}

void frmCalendrier::clickDay(const QDate& date, bool extend)
{
    moveShownDate(date, extend);
}

// Flips the rest day of the clicked column (0 is Monday) in the calendar; it is saved when the
// window closes or before an export.
void frmCalendrier::clickHeading(int weekday)
{
    CompanyCalendar& cal = companyCalendar();
    cal.setRestDay(weekday, !cal.restDay(weekday));
    m_grid->update();
}

// The holiday items are enabled only when singleDay() holds, and the company one never on a fixed
// legal holiday.
bool frmCalendrier::menuItemEnabled(MenuItem item) const
{
    switch (item) {
    case FerieLegal:
        return singleDay();
    case FerieSociete:
        return singleDay() && !companyCalendar().isFixedLegalHoliday(m_shown);
    default:
        return true;
    }
}

// Check marks reflect the shown date, not the whole selection.
bool frmCalendrier::menuItemChecked(MenuItem item) const
{
    if (item == FerieLegal)
        return companyCalendar().EstceUnJourFerieLegal(m_shown);
    if (item == FerieSociete)
        return companyCalendar().EstceUnJourFerieSociete(m_shown);
    return false;
}

void frmCalendrier::menuAction(MenuItem item)
{
    CompanyCalendar& cal = companyCalendar();
    // A toggle failure becomes RuntimeError 3051 with the calendar's message; when ReportError
    // answers 1 the window closes, otherwise the grid is repainted like after any other action.
    try {
        switch (item) {
        case DateDuJour:
            moveShownDate(today(), false);
            break;
        case FerieLegal:
            if (singleDay() && !cal.ToggleLegalHoliday(m_shown))
                throw vb::RuntimeError(3051, cal.lastError());
            break;
        case FerieSociete:
            if (menuItemEnabled(FerieSociete) && !cal.ToggleCompanyHoliday(m_shown))
                throw vb::RuntimeError(3051, cal.lastError());
            break;
        case Informations: {
            // The counts cover the normalised selection with the calendar's current idle days.
            PeriodeCalendrier p;
            p.start = vb::Variant(vb::fromQDate(std::min(m_start, m_end)));
            p.end = vb::Variant(vb::fromQDate(std::max(m_start, m_end)));
            p.jourChome = cal.jourChome();
            cal.PeriodDayCounts(p);
            core::ShowMessage(CompanyCalendar::InformationText(p), QStringLiteral("Informations"));
            break;
        }
        case Alarme:
            showPanel(AlarmPanel);
            break;
        case Export:
            showPanel(ExportPanel);
            break;
        case Quitter:
            closeCalendar();
            return;
        }
    } catch (const vb::RuntimeError& e) {
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (MC)")) == 1) {
            closeCalendar();
            return;
        }
    }
    m_grid->update();
}

void frmCalendrier::showPanel(PanelMode mode)
{
    if (mode == ExportPanel) {
        // The export list is filled from the companies of the data folder with the current code
        // passed in; when it is empty a message is shown and the panel stays hidden.
        m_companies->clear();
        const QString current = core::programState().companyCode;
        for (const app::CompanyEntry& entry : app::ListCompanies(core::programState().dataFolder, current))
            m_companies->addItem(entry.listText());
        if (m_companies->count() == 0) {
            core::ShowMessage(QStringLiteral("!# Vous ne pouvez pas copier le calendrier") + QStringLiteral("@ sur une autre société.")
                    + QStringLiteral("@ aucune autre société n'a été créée.  "),
                QStringLiteral("Copie"));
            return;
        }
        m_panelTitle->setText(QStringLiteral("Export de société"));
        setWindowTitle(QStringLiteral("Export de société"));
    } else {
        // The alarm panel edits the text of the shown date, whose date also appears in the title.
        m_panelTitle->setText(QStringLiteral("Alarme du ") + m_shown.toString(QStringLiteral("dd/MM/yy")));
        setWindowTitle(m_panelTitle->text());
        m_alarmText->setPlainText(companyCalendar().alarmText(m_shown));
    }
    m_alarmText->setVisible(mode == AlarmPanel);
    m_companies->setVisible(mode == ExportPanel);
    m_panel = mode;
    m_panelBox->show();
    if (mode == AlarmPanel)
        m_alarmText->setFocus();
}

void frmCalendrier::hidePanel()
{
    m_panel = NoPanel;
    m_panelBox->hide();
    setWindowTitle(QStringLiteral("Calendrier"));
    setFocus();
}

// Index 0 quits, 1 validates; without a panel the call does nothing.
void frmCalendrier::Bouton_Click(int index)
{
    if (m_panel == NoPanel)
        return;
    if (index == 0) {
        hidePanel();
        return;
    }
    CompanyCalendar& cal = companyCalendar();
    if (m_panel == AlarmPanel) {
        // A failing SetAlarm shows its message, yet the panel closes just the same.
        if (!cal.SetAlarm(m_shown, m_alarmText->toPlainText()))
            core::ShowMessage(QStringLiteral("!#") + cal.lastError(), windowTitle());
        hidePanel();
        m_grid->update();
        return;
    }
    // With nothing selected the panel just closes; declining the confirmation keeps it open.
    const QList<QListWidgetItem*> chosen = m_companies->selectedItems();
    if (chosen.isEmpty()) {
        hidePanel();
        return;
    }
    if (core::ShowMessage(QStringLiteral("!#La configuration de votre calendrier@(Jours fériés, jours chômés, alarmes)@va être "
                                         "exportée vers les sociétés@que vous avez sélectionnées.@@Confirmez-vous cette opération ?"),
            QStringLiteral("Attention"), QStringLiteral("+&Confirmer;-&Annuler"))
        != 1)
        return;
    // The rest days the user toggled are the ones exported: keep them first.
    if (cal.restDaysChanged())
        cal.SaveRestDays();
    // Each selected company is exported separately; each failure is kept as "code : error" and all
    // of them are joined by '@' into one message.
    QStringList failures;
    for (QListWidgetItem* item : chosen) {
        const QString code = app::CodeOfListText(item->text());
        const QString folder = app::CompanyFolderOf(core::programState().dataFolder, code);
        const QString error = folder.isEmpty() ? QStringLiteral("dossier introuvable") : cal.ExportTo(folder);
        if (!error.isEmpty())
            failures << code + QStringLiteral(" : ") + error;
    }
    if (!failures.isEmpty())
        core::ShowMessage(QStringLiteral("!#Le calendrier n'a pas été copié sur :@") + failures.join(QLatin1Char('@')),
            QStringLiteral("Copie"));
    hidePanel();
}

void frmCalendrier::showMenu(const QPoint& at)
{
    // The captions are indexed by the same number that is cast to MenuItem and stored as action
    // data, so they follow the items' order up to Quitter.
    static const char* const captions[] = { "&Date du jour", "Jour férié &Légal", "Jour férié &Société", "&Informations",
        "&Alarme", "&Export", "&Quitter" };
    QMenu menu(this);
    for (int i = 0; i <= Quitter; ++i) {
        QAction* a = menu.addAction(QString::fromUtf8(captions[i]));
        a->setEnabled(menuItemEnabled(MenuItem(i)));
        if (i == FerieLegal || i == FerieSociete) {
            a->setCheckable(true);
            a->setChecked(menuItemChecked(MenuItem(i)));
        }
        a->setData(i);
    }
    if (QAction* chosen = menu.exec(at))
        menuAction(MenuItem(chosen->data().toInt()));
}

void frmCalendrier::contextMenuEvent(QContextMenuEvent* event)
{
    // No menu while a panel is open.
    if (m_panel == NoPanel)
        showMenu(event->globalPos());
}

void frmCalendrier::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // While a panel is open Escape and F2 act as its buttons and other keys go to the widget.
    if (m_panel != NoPanel) {
        if (event->key() == Qt::Key_Escape)
            Bouton_Click(0);
        else if (event->key() == Qt::Key_F2)
            Bouton_Click(1);
        else
            QWidget::keyPressEvent(event);
        return;
    }
    // Arrows move a day or a week, Home and End go to the ends of the month, PageUp and PageDown
    // move a month (31 January 2024 gives 29 February); Shift extends the selection; an
    // out-of-range target beeps.
    QDate target;
    switch (event->key()) {
    case Qt::Key_Left:
        target = m_shown.addDays(-1);
        break;
    case Qt::Key_Right:
        target = m_shown.addDays(1);
        break;
    case Qt::Key_Up:
        target = m_shown.addDays(-7);
        break;
    case Qt::Key_Down:
        target = m_shown.addDays(7);
        break;
    case Qt::Key_Home:
        target = QDate(m_shown.year(), m_shown.month(), 1);
        break;
    case Qt::Key_End:
        target = QDate(m_shown.year(), m_shown.month(), m_shown.daysInMonth());
        break;
    case Qt::Key_PageUp:
        target = m_shown.addMonths(-1);
        break;
    case Qt::Key_PageDown:
        target = m_shown.addMonths(1);
        break;
    case Qt::Key_Space:
        showMenu(mapToGlobal(m_grid->geometry().center()));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Enter, F2 and Escape close the calendar; the dates are already in the fields, since each
    // move wrote them.
    case Qt::Key_F2:
    case Qt::Key_Escape:
        closeCalendar();
        return;
    // F10 is consumed and does nothing.
    case Qt::Key_F10:
        return;
    default:
        if (!core::FormKeyDown(this, event->key(), event->modifiers()))
            QWidget::keyPressEvent(event);
        return;
    }
    if (!moveShownDate(target, shift))
        core::Beep();
}

void frmCalendrier::closeCalendar()
{
    close();
}

void frmCalendrier::closeEvent(QCloseEvent* event)
{
    // Rest days toggled on the headings are kept whichever way the window is closed.
    CompanyCalendar& cal = companyCalendar();
    if (cal.restDaysChanged() && !cal.SaveRestDays())
        core::ShowMessage(QStringLiteral("!#Les jours chômés n'ont pas pu être enregistrés.@") + cal.lastError(),
            QStringLiteral("Calendrier"));
    core::WriteIni(QStringLiteral("Calendrier"), QStringLiteral("Position"),
        QString::number(x()) + QLatin1Char(';') + QString::number(y()));
    core::WindowClosed(this);
    emit closed();
    QWidget::closeEvent(event);
}

// Null when no calendar window is open.
frmCalendrier* openCalendarWindow() { return g_window; }

void CloseCalendarWindow()
{
    if (g_window)
        g_window->close();
}

frmCalendrier* PopupCalendrier(QWidget* parent, QLineEdit* from, QLineEdit* to, const QDate& selStart, const QDate& selEnd)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QDate start = selStart;
    QDate end = selEnd;
    // When fields are given, their dates replace selStart and selEnd.
    if (from || to) {
        start = FieldDate(from);
        end = FieldDate(to);
    }
    QDate shown = today();
    // A lone start becomes a one-day selection, a reversed pair is swapped, and the end is shown:
    // from 20/03 and to 05/03 give 05/03 to 20/03 with 20/03 shown. With no valid start, today is
    // selected alone.
    if (start.isValid()) {
        if (!end.isValid())
            end = start;
        if (end < start)
            std::swap(start, end);
        shown = end;
    } else {
        start = end = shown;
    }
    const bool fresh = !g_window;
    if (fresh)
        g_window = new frmCalendrier(nullptr);
    g_window->setFields(from, to);
    g_window->showPeriod(start, end, shown);
    // The fields are rewritten with the normalised dates, so reversed fields come back in order.
    if (from || to) {
        if (from)
            SetFieldDate(from, start);
        if (to)
            SetFieldDate(to, end);
    }
    // A new window is opened through OpenWindow under the parent or the main window, and shown
    // directly when that fails; an existing one is shown and brought forward.
    QWidget* opener = parent ? parent : core::WindowManager::instance().mainWindow();
    if (fresh) {
        if (!core::OpenWindow(opener, g_window)) {
            g_window->show();
        }
    } else {
        g_window->show();
        core::bringWindowForward(g_window);
    }
    QGuiApplication::restoreOverrideCursor();
    return g_window;
}

// Due alarms are shown one at a time; each but the last offers Next or Quit, and any answer other
// than 1 stops the sequence.
void AfficheAlarmes()
{
    const QList<CompanyCalendar::Alarm> due = companyCalendar().TakeDueAlarms(today());
    for (int i = 0; i < due.size(); ++i) {
        const bool last = i == due.size() - 1;
        const int answer = core::ShowMessage(CompanyCalendar::AlarmMessageText(due[i].text),
            QStringLiteral("Alarme du ") + due[i].date.toString(QStringLiteral("dd/MM/yy")),
            last ? QString() : QStringLiteral("+-&Suivant;&Quitter"));
        if (!last && answer != 1)
            break;
    }
}

} // namespace fo::business
