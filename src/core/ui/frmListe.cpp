// The choice list.
#include "frmListe.h"

#include "ControlHelpers.h"
#include "WindowManager.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::core {

frmListe::frmListe(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmListe"));
    setWindowTitle(QStringLiteral("Liste"));
    auto* layout = new QVBoxLayout(this);
    Liste = new QListWidget(this);
    Liste->setObjectName(QStringLiteral("Liste"));
    // The filter lets the window see the list's keys before the list handles them.
    Liste->installEventFilter(this);
    layout->addWidget(Liste);
    auto* row = new QHBoxLayout;
    btnValider = makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    btnQuitter = makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(btnValider);
    row->addWidget(btnQuitter);
    layout->addLayout(row);
    connect(btnValider, &QPushButton::clicked, this, [this] { press(true); });
    connect(btnQuitter, &QPushButton::clicked, this, [this] { press(false); });
    // A double-click takes Valider's path, including the active-window check in press.
    connect(Liste, &QListWidget::itemDoubleClicked, this, [this] { SimulateMouseClick(btnValider); });
}

void frmListe::AddListe(const QString& line)
{
    Liste->addItem(line);
}

void frmListe::SetListIndex(int index)
{
    if (index >= 0 && index < Liste->count())
        Liste->setCurrentRow(index);
}

bool frmListe::GetChoix(const QString& title, QString& chosen)
{
    // An empty list returns false at once, without showing the window.
    if (Liste->count() == 0)
        return false;
    // Clearing the previous answer here means a cancel or a refused window leaves m_hasChoice
    // false.
    m_hasChoice = false;
    m_chosen.clear();
    setWindowTitle(title);
    if (Liste->currentRow() < 0)
        Liste->setCurrentRow(0);
    // Modal mode returns only once the window is hidden or closed. The result of OpenWindow is not
    // used: a refused window simply leaves no choice.
    OpenWindow(QApplication::activeWindow(), this, nullptr, openmode::Modal);
    if (!m_hasChoice)
        return false;
    chosen = m_chosen;
    return true;
}

void frmListe::press(bool validate)
{
    // A click that reaches a window in the background is not an answer.
    if (QApplication::activeWindow() && !isActiveWindow())
        return;
    // Valider with no current line closes the window without a choice, so GetChoix returns false.
    if (validate && Liste->currentItem()) {
        m_chosen = Liste->currentItem()->text();
        m_hasChoice = true;
    }
    // close() goes through closeEvent, which hides the window and reports it to the window
    // manager.
    close();
}

bool frmListe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Liste && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The list would take Enter and Escape for itself; they answer the window's buttons.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape
            || (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F12)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmListe::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        key = Qt::Key_F2;
    if (FormKeyDown(this, key, event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void frmListe::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        fo::forms::StdSais::setGestFleches(true);
        // On activation the status message is cleared and, if the list has lines but none is
        // current, the first one is selected.
        ShowStatusMessage(QString());
        if (Liste->currentRow() < 0 && Liste->count() > 0)
            Liste->setCurrentRow(0);
    }
    QWidget::changeEvent(event);
}

void frmListe::closeEvent(QCloseEvent* event)
{
    // The window is hidden before WindowClosed is called, and the event is accepted, so the close
    // goes ahead.
    hide();
    WindowClosed(this);
    event->accept();
}

} // namespace fo::core
