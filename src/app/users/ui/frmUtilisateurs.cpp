// The computer identifier window.
#include "app/users/ui/frmUtilisateurs.h"

#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::app {

frmUtilisateurs::frmUtilisateurs(core::WorkstationIdentity& identity, core::StationState& state, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_list(identity, state)
{
    setObjectName(QStringLiteral("frmUtilisateurs"));
    setWindowTitle(QStringLiteral("Identification Ordinateur"));
    auto* layout = new QVBoxLayout(this);
    lstIdent = new QListWidget(this);
    lstIdent->setObjectName(QStringLiteral("lstIdent"));
    layout->addWidget(lstIdent);
    fraCreation = new QFrame(this);
    auto* panel = new QHBoxLayout(fraCreation);
    panel->addWidget(new fo::forms::StdLabel(QStringLiteral("Identifiant Ordinateur"), fraCreation));
    txtIdent = new fo::forms::StdSais(fraCreation);
    txtIdent->setObjectName(QStringLiteral("txtIdent"));
    txtIdent->setParam(QStringLiteral("A20 Car=m"));
    panel->addWidget(txtIdent);
    fraCreation->hide();
    layout->addWidget(fraCreation);
    auto* row = new QHBoxLayout;
    btnCreer = core::makeBouton(this, QStringLiteral("&Créer;F9"), 0);
    btnSuppr = core::makeBouton(this, QStringLiteral("&Suppr.;F10"), 1);
    btnValider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 2);
    row->addWidget(btnCreer);
    row->addWidget(btnSuppr);
    row->addStretch();
    row->addWidget(btnValider);
    layout->addLayout(row);

    connect(btnCreer, &QPushButton::clicked, this, &frmUtilisateurs::showCreation);
    connect(btnSuppr, &QPushButton::clicked, this, &frmUtilisateurs::Supprimer);
    connect(btnValider, &QPushButton::clicked, this, &frmUtilisateurs::Valider);
    connect(lstIdent, &QListWidget::itemDoubleClicked, this, &frmUtilisateurs::Valider);
    connect(txtIdent, &fo::forms::StdSais::lostFocus, this, &frmUtilisateurs::identifierLeft);
}

bool frmUtilisateurs::InitUtil()
{
    // The flags are reset on each run so the same window can be shown again.
    m_validated = false;
    m_firstActivation = true;
    m_list.load();
    fill();
    core::OpenWindow(core::WindowManager::instance().mainWindow(), this, nullptr, core::openmode::Modal);
    // The result is true when the window closed without a successful Valider.
    return !m_validated;
}

void frmUtilisateurs::fill()
{
    lstIdent->clear();
    // The rows follow the order of m_list.identifiers(), so a row number is the index passed to
    // remove and validate.
    lstIdent->addItems(m_list.identifiers());
}

bool frmUtilisateurs::show(const IdentifierMessage& message)
{
    // A message that is shown means the action stopped, and each caller returns early when this is
    // true.
    if (message.shown())
        core::ShowMessage(message.text, message.title);
    return message.shown();
}

void frmUtilisateurs::showCreation()
{
    txtIdent->clear();
    fraCreation->show();
    core::SetControlFocus(txtIdent);
}

void frmUtilisateurs::identifierLeft()
{
    // Leaving the field while the creation frame is hidden or the field is empty does nothing.
    if (!fraCreation->isVisible() || txtIdent->text().isEmpty())
        return;
    if (txtIdent->ErreurSaisie()) {
        core::InputError(txtIdent);
        return;
    }
    int index = -1;
    // When a message is shown the focus stays in the field; otherwise index holds the new entry's
    // row, which is selected after the list is refilled.
    if (show(m_list.add(txtIdent->text(), index))) {
        core::SetControlFocus(txtIdent);
        return;
    }
    fill();
    lstIdent->setCurrentRow(index);
    fraCreation->hide();
}

void frmUtilisateurs::Supprimer()
{
    // currentRow gives -1 when nothing is selected, and m_list decides what that means.
    if (show(m_list.remove(lstIdent->currentRow())))
        return;
    fill();
    // Removing the last identifier opens the creation frame at once.
    if (m_list.identifiers().isEmpty())
        showCreation();
}

void frmUtilisateurs::Valider()
{
    bool done = false;
    // The window closes only when no message was shown and validate set done.
    if (show(m_list.validate(lstIdent->currentRow(), done)) || !done)
        return;
    m_validated = true;
    close();
}

void frmUtilisateurs::keyPressEvent(QKeyEvent* event)
{
    // Escape first closes the creation frame, and on a second press it closes the window.
    if (event->key() == Qt::Key_Escape) {
        if (fraCreation->isVisible())
            fraCreation->hide();
        else
            close();
        event->accept();
        return;
    }
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void frmUtilisateurs::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_firstActivation) {
        m_firstActivation = false;
        // On the first activation with no identifiers, creation opens so that one can be typed
        // straight away.
        if (m_list.identifiers().isEmpty())
            showCreation();
    }
    QWidget::changeEvent(event);
}

void frmUtilisateurs::closeEvent(QCloseEvent* event)
{
    // The window is hidden, not destroyed, because it lives on the stack of
    // IdentifierWindowPrompt::InitUtil.
    hide();
    core::WindowClosed(this);
    event->accept();
}

} // namespace fo::app
