// The progress window of a long task.
#include "frmProgression.h"

#include "ControlHelpers.h"
#include "ShowMessage.h"
#include "WindowManager.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace fo::core {

// Shows the progress of a long task in a non-modal dialog. SetProgress opens or re-arms the
// window, DoProgress is called for each item, and FinProgress ends the run. Each percentage and
// remaining time comes from a ProgressEstimate fed with seconds from m_clock. A cancel request can
// come from the button, a bare Escape key or IsCancelRequested. It always leads to a confirmation
// question first, and an interrupted DoProgress has already unloaded the window by the time it
// returns false.
frmProgression::frmProgression(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmProgression"));
    auto* layout = new QVBoxLayout(this);
    PanelTitre = new QLabel(this);
    PanelTitre->setObjectName(QStringLiteral("PanelTitre"));
    NomFic = new QLabel(this);
    NomFic->setObjectName(QStringLiteral("NomFic"));
    TexteDefaut = new QLabel(QStringLiteral("Travail en cours..."), this);
    TexteDefaut->setObjectName(QStringLiteral("TexteDefaut"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    TimeRest = new QLabel(this);
    TimeRest->setObjectName(QStringLiteral("TimeRest"));
    TimeRest->hide();
    // The part after the semicolon is the button's key part, so "Ech" lets the Escape key press
    // it.
    Bouton = makeBouton(this, QStringLiteral("&Interrompre;Ech"), 0);
    for (QWidget* w : { static_cast<QWidget*>(PanelTitre), static_cast<QWidget*>(NomFic),
                        static_cast<QWidget*>(TexteDefaut), static_cast<QWidget*>(Progress),
                        static_cast<QWidget*>(TimeRest), static_cast<QWidget*>(Bouton) })
        layout->addWidget(w);
    // Clicking only raises a flag, and the question is asked from the next DoProgress, so a task
    // that stops calling DoProgress is never interrupted.
    connect(Bouton, &QPushButton::clicked, this, [this] { m_cancelAsked = true; });
    resize(380, 160);
    // One timer serves every instance and is started on the first construction. m_clock turns its
    // milliseconds into seconds, and setClock can replace it.
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    m_clock = [] { return steady.elapsed() / 1000.0; };
}

double frmProgression::now() const
{
    return m_clock();
}

int frmProgression::percent() const
{
    return Progress->value();
}

QString frmProgression::remainingText() const
{
    return TimeRest->text();
}

bool frmProgression::remainingVisible() const
{
    return !TimeRest->isHidden();
}

void frmProgression::SetProgress(const QString& title, int total, int current, const QString& heading,
                                 const QString& item, bool remainingTime)
{
    const bool withHeading = !heading.isEmpty();
    PanelTitre->setText(heading);
    NomFic->setText(withHeading ? item : QString());
    PanelTitre->setVisible(withHeading);
    NomFic->setVisible(withHeading);
    TexteDefaut->setVisible(!withHeading);
    // Only the first call after FinProgress opens and places the window and clears a pending
    // cancel. Later calls only re-arm the title, total and estimate.
    if (!m_open) {
        m_open = true;
        m_cancelAsked = false;
        if (QWidget* main = WindowManager::instance().mainWindow())
            setWindowIcon(main->windowIcon());
        CenterForm(this);
        // When this window is itself the active one, it is not given as its own opener.
        QWidget* opener = QApplication::activeWindow();
        OpenWindow(opener == this ? nullptr : opener, this);
    }
    m_title = title;
    setWindowTitle(title);
    // Each call restarts the estimate, so the remaining time is measured from here.
    // DoProgress(current) then shows the starting percentage.
    m_estimate.start(total, now(), remainingTime);
    Progress->setValue(0);
    TimeRest->hide();
    repaint();
    DoProgress(current);
}

bool frmProgression::DoProgress(int current, const QString& item, const QString& heading)
{
    // The wait cursor is pushed once and popped in FinProgress or FinProgress_Hide. askInterrupt
    // clears the flag, so the next step pushes it again.
    if (!m_hourglass) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_hourglass = true;
    }
    if (!item.isEmpty()) {
        NomFic->setText(item);
        if (!heading.isEmpty())
            PanelTitre->setText(heading);
    }
    // With a total of 0 there is nothing to measure, so the window closes and the call still
    // reports success. The same happens after FinProgress, which resets the estimate.
    if (m_estimate.total() == 0) {
        FinProgress();
        return true;
    }
    const auto step = m_estimate.step(current, now());
    if (step.clamped)
        TimeRest->hide();
    if (step.percentChanged) {
        Progress->setValue(step.percent);
        if (step.hideRemaining)
            TimeRest->hide();
        if (step.showRemaining) {
            TimeRest->setText(step.remainingText);
            TimeRest->show();
            fo::forms::ModalWait::yield();
        }
    }
    // Any of the three sources of a cancel request leads to the confirmation question rather than
    // stopping at once.
    if (m_cancelAsked || IsCancelRequested(Qt::Key_Escape, Bouton) || m_cancelAsked)
        return askInterrupt();
    return true;
}

bool frmProgression::askInterrupt()
{
    // Cleared first so that one request asks only once, even when the user goes on.
    m_cancelAsked = false;
    const double asked = now();
    const int answer = ShowMessage(QStringLiteral("!#Confirmez-vous l'interruption ?"), m_title,
                                   QStringLiteral("&Interrompre;+-&Poursuivre"));
    // The message window gave the normal pointer back.
    m_hourglass = false;
    // Answer 1 unloads the window and makes DoProgress return false; any other answer resumes the
    // task.
    if (answer == 1) {
        FinProgress();
        return false;
    }
    // The time spent answering is not time of the task.
    m_estimate.shiftStart(now() - asked);
    return true;
}

void frmProgression::FinProgress()
{
    if (m_hourglass) {
        QApplication::restoreOverrideCursor();
        m_hourglass = false;
    }
    // WindowClosed is told only when the window had been opened, so a second call does not release
    // the entry again.
    const bool wasOpen = m_open;
    m_open = false;
    m_cancelAsked = false;
    m_estimate = ProgressEstimate {};
    Progress->setValue(0);
    TimeRest->hide();
    // m_unloading is true only around this hide, the one span in which closeEvent lets the window
    // close.
    m_unloading = true;
    hide();
    m_unloading = false;
    if (wasOpen)
        WindowClosed(this);
}

// Unlike FinProgress, it keeps the estimate, the bar value and the cancel flag, and it always
// calls WindowClosed.
void frmProgression::FinProgress_Hide()
{
    if (m_hourglass) {
        QApplication::restoreOverrideCursor();
        m_hourglass = false;
    }
    hide();
    m_open = false;
    WindowClosed(this);
}

void frmProgression::closeEvent(QCloseEvent* event)
{
    // The user cannot close it: only the task ends it.
    if (!m_unloading)
        event->ignore();
}

void frmProgression::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape raises the cancel flag; with any modifier the key goes on to the base
    // class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_cancelAsked = true;
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace fo::core
