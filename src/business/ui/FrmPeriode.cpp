// The period list and the period editor.
#include "FrmPeriode.h"

#include "PeriodFields.h"
#include "frmCalendrier.h"
#include "business/DatePeriods.h"
#include "core/errors/ReportError.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

namespace fo::business {

namespace {

// Row 0 of the list is always this calendar line; the stored periods begin at row 1.
const QString CalendarLine = QStringLiteral("Calendrier");

} // namespace

// A tool window kept on top of its report window and shown without taking activation; the list's
// key presses are filtered through this window.
FrmPeriode::FrmPeriode(QWidget* reportWindow)
    : QWidget(reportWindow, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_reportWindow(reportWindow)
{
    setObjectName(QStringLiteral("FrmPeriode"));
    setWindowTitle(QStringLiteral("Périodes"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    layout->addWidget(m_list);
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
}

// Keeps the target fields and the code, fills the list, sizes it and places it just right of the
// to field, or of the from field without one.
void FrmPeriode::Affiche(QLineEdit* from, QLineEdit* to, QLineEdit* period, const QString& code)
{
    m_from = from;
    m_to = to;
    m_period = period;
    m_code = code;
    fill();
    // Wide enough for its title beside the frame's buttons, which would cut it to "P... es".
    int width = std::max(120, fontMetrics().horizontalAdvance(windowTitle()) + 110);
    for (const QString& line : lines())
        width = std::max(width, fontMetrics().horizontalAdvance(line) + 30);
    // Example: four rows at a font height of 15 give (4 + 1) * 15 + 12 = 87 pixels; the height
    // never exceeds 300.
    resize(width, std::min(300, (m_list->count() + 1) * fontMetrics().height() + 12));
    // With neither field given the list keeps its position.
    if (QWidget* anchor = to ? static_cast<QWidget*>(to) : static_cast<QWidget*>(from))
        move(anchor->mapToGlobal(QPoint(anchor->width() + 4, 0)));
    show();
}

void FrmPeriode::fill()
{
    // The current row survives the refill when still in range: row 5 with three lines becomes row
    // 2, and no selection (-1) becomes row 0.
    const int row = currentRow();
    m_list->clear();
    m_orders.clear();
    m_list->addItem(CalendarLine);
    try {
        for (const PeriodStore::Period& p : companyPeriodStore().periods(m_code)) {
            m_list->addItem(p.name);
            // m_orders[i] holds the store order of list row i + 1.
            m_orders << p.order;
        }
    } catch (const vb::RuntimeError& e) {
        // A store error is reported, and the calendar line and the periods read before it stay
        // listed.
        core::ReportError(e, QStringLiteral("Périodes (FL)"));
    }
    setCurrentRow(std::clamp(row, 0, m_list->count() - 1));
}

QStringList FrmPeriode::lines() const
{
    QStringList list;
    for (int i = 0; i < m_list->count(); ++i)
        list << m_list->item(i)->text();
    return list;
}

int FrmPeriode::currentRow() const { return m_list->currentRow(); }
void FrmPeriode::setCurrentRow(int row) { m_list->setCurrentRow(row); }

// Row 0 and rows out of range give order 0, which the editor takes as a new period.
int FrmPeriode::orderOfRow(int row) const { return row >= 1 && row <= m_orders.size() ? m_orders[row - 1] : 0; }

void FrmPeriode::closeList()
{
    // The report window is held in a guarded pointer and raised only if it still exists after the
    // list closes.
    QPointer<QWidget> report = m_reportWindow;
    close();
    if (report) {
        report->raise();
        report->activateWindow();
    }
}

void FrmPeriode::choose()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // The calendar line opens the calendar on the from and to fields and leaves the list open.
    if (row == 0) {
        PopupCalendrier(m_reportWindow, m_from, m_to);
        return;
    }
    // The period's name is read before the list closes, then evaluated into the from field.
    const QString name = m_list->item(row)->text();
    closeList();
    if (m_from)
        EvalDateFormula(m_from, name);
}

bool FrmPeriode::menuItemEnabled(MenuItem item) const
{
    // On the calendar line or with no selection only Ajouter is offered.
    return item == Ajouter || currentRow() > 0;
}

void FrmPeriode::menuAction(MenuItem item)
{
    // Store errors thrown by any action are reported under one title, and the list stays open.
    try {
        switch (item) {
        case Ajouter:
            add();
            break;
        case Modifier:
            modify();
            break;
        case Supprimer:
            remove();
            break;
        case Haut:
            moveLine(-1);
            break;
        case Bas:
            moveLine(1);
            break;
        }
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("Périodes (BC)"));
    }
}

void FrmPeriode::add()
{
    FrmPeriodeParam editor(this);
    editor.setLocales(m_code, 0);
    // On success the list is refilled and its last row selected.
    if (editor.edit()) {
        fill();
        setCurrentRow(m_list->count() - 1);
    }
}

void FrmPeriode::modify()
{
    // The calendar line and no selection cannot be modified and only beep.
    if (currentRow() <= 0) {
        core::Beep();
        return;
    }
    const int row = currentRow();
    FrmPeriodeParam editor(this);
    editor.setLocales(m_code, orderOfRow(row));
    if (editor.edit()) {
        fill();
        setCurrentRow(row);
    }
}

void FrmPeriode::remove()
{
    const int row = currentRow();
    if (row <= 0) {
        core::Beep();
        return;
    }
    const QString name = m_list->item(row)->text();
    // Only button 1, "Oui", removes the period.
    if (core::ShowMessage(QStringLiteral("?#Confirmez-vous la suppression du paramétrage@") + name + QStringLiteral("?"),
            QStringLiteral("Suppression"), QStringLiteral("&Oui;+-&Non"))
        != 1)
        return;
    // A period field showing the removed name is cleared before the removal.
    if (m_period && m_period->text() == name)
        m_period->clear();
    PeriodStore store = companyPeriodStore();
    // A failed removal shows the store's error; the list is refilled either way.
    if (!store.remove(m_code, orderOfRow(row)))
        core::ShowMessage(QStringLiteral("!#") + store.lastError(), QStringLiteral("Suppression"));
    fill();
}

void FrmPeriode::moveLine(int step)
{
    const int row = currentRow();
    const int other = row + step;
    // The calendar line never moves and nothing moves above it: row 1 with step -1 gives other 0
    // and a beep.
    if (row <= 0 || other <= 0 || other >= m_list->count()) {
        core::Beep();
        return;
    }
    PeriodStore store = companyPeriodStore();
    // Swaps the store orders of the two rows; on failure the list is left as it was.
    if (!store.swap(m_code, orderOfRow(row), orderOfRow(other))) {
        core::ShowMessage(QStringLiteral("!#") + store.lastError(), QStringLiteral("Périodes"));
        return;
    }
    fill();
    // The selection follows the moved line.
    setCurrentRow(other);
}

void FrmPeriode::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        return;
    case Qt::Key_Escape:
        closeList();
        return;
    case Qt::Key_Insert:
        menuAction(Ajouter);
        return;
    case Qt::Key_Delete:
        menuAction(Supprimer);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Shift with Up or Down moves the line; plain arrows reach the base handler and move the
        // selection.
        if (shift) {
            menuAction(event->key() == Qt::Key_Up ? Haut : Bas);
            return;
        }
        break;
    case Qt::Key_Space: {
        // Space opens the context menu as from the keyboard, at 10, 10 inside the window.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(10, 10), mapToGlobal(QPoint(10, 10)));
        contextMenuEvent(&menu);
        return;
    }
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool FrmPeriode::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        const int k = key->key();
        // Only the keys keyPressEvent handles are taken from the list; every other key keeps the
        // list's own handling.
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape || k == Qt::Key_Insert || k == Qt::Key_Delete
            || k == Qt::Key_Space || (shift && (k == Qt::Key_Up || k == Qt::Key_Down))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmPeriode::contextMenuEvent(QContextMenuEvent* event)
{
    static const char* const captions[] = { "&Ajouter", "&Modifier", "&Supprimer", "Déplac. &Haut", "Déplac. &Bas" };
    QMenu menu(this);
    // Items 0 to Bas are built in caption order, each carrying its MenuItem as data, so the
    // captions must follow the enum order.
    for (int i = 0; i <= Bas; ++i) {
        QAction* a = menu.addAction(QString::fromUtf8(captions[i]));
        a->setEnabled(menuItemEnabled(MenuItem(i)));
        a->setData(i);
    }
    if (QAction* chosen = menu.exec(event->globalPos()))
        menuAction(MenuItem(chosen->data().toInt()));
}

// Editor of one period: a name of at most 20 characters and a filter formula of at most 255.
FrmPeriodeParam::FrmPeriodeParam(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmPeriodeParam"));
    setWindowTitle(QStringLiteral("Définition du Filtre"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setMaxLength(20);
    m_formula = new QLineEdit(this);
    m_formula->setMaxLength(255);
    form->addRow(QStringLiteral("Nom:"), m_name);
    form->addRow(QStringLiteral("Filtre:"), m_formula);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* ok = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    auto* cancel = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    connect(ok, &QAbstractButton::clicked, this, [this] { validate(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { quit(); });
    // Kept so that a field left for the quit button is not checked.
    m_quit = cancel;
    m_name->installEventFilter(this);
    m_formula->installEventFilter(this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void FrmPeriodeParam::setLocales(const QString& code, int order)
{
    m_code = code;
    m_order = order;
    // Order 0 means a new period and leaves both fields empty, as does an order the store does not
    // find.
    if (order != 0) {
        if (auto p = companyPeriodStore().at(code, order)) {
            m_name->setText(p->name);
            m_formula->setText(p->formula);
        }
    }
}

QString FrmPeriodeParam::name() const { return m_name->text().trimmed(); }
QString FrmPeriodeParam::formula() const { return m_formula->text().trimmed(); }

bool FrmPeriodeParam::edit()
{
    m_result = false;
    show();
    // Blocks in ModalWait::whileVisible until the editor is hidden, passing quit as its callback;
    // m_result is true only after a successful validate.
    forms::ModalWait::whileVisible(this, [this] { quit(); });
    return m_result;
}

bool FrmPeriodeParam::validate()
{
    // Checks run in order: a name, a formula, then CheckFormula; the first failure shows its
    // message, focuses its field and keeps the editor open.
    if (name().isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Vous devez saisir un nom de paramétrage."), QStringLiteral("Erreur"));
        m_name->setFocus();
        return false;
    }
    if (formula().isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Vous devez définir le paramétrage."), QStringLiteral("Erreur"));
        m_formula->setFocus();
        return false;
    }
    const QString problem = CheckFormula(formula());
    if (!problem.isEmpty()) {
        core::ShowMessage(problem, QStringLiteral("Erreur"));
        m_formula->setFocus();
        return false;
    }
    PeriodStore store = companyPeriodStore();
    // Order 0 adds the period, and the add counts as written only when it returns nonzero; any
    // other order updates that period.
    const bool written = m_order == 0 ? store.add(m_code, name(), formula()) != 0
                                      : store.update(m_code, m_order, name(), formula());
    if (!written) {
        core::ShowMessage(QStringLiteral("!#La période n'a pas pu être enregistrée.@") + store.lastError(), QStringLiteral("Erreur"));
        return false;
    }
    m_result = true;
    hide();
    return true;
}

void FrmPeriodeParam::quit()
{
    hide();
}

bool FrmPeriodeParam::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a field checks it, unless the user is leaving the editor.
    if (event->type() == QEvent::FocusOut && isVisible() && !m_checking
        && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && QApplication::focusWidget() != m_quit) {
        QString message;
        if (watched == m_name && name().isEmpty())
            message = QStringLiteral("!#Vous devez saisir un nom de paramétrage.");
        else if (watched == m_formula)
            message = formula().isEmpty() ? QStringLiteral("!#Vous devez définir le filtre de ce paramétrage.") : CheckFormula(formula());
        // The check only warns: the focus still leaves the field.
        if (!message.isEmpty()) {
            m_checking = true;
            core::ShowMessage(message, QStringLiteral("Erreur"));
            m_checking = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmPeriodeParam::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2) {
        validate();
        return;
    }
    // Escape hides the editor without writing, so edit returns false.
    if (event->key() == Qt::Key_Escape) {
        quit();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace fo::business
