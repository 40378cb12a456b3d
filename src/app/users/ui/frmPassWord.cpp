// The login window.
#include "app/users/ui/frmPassWord.h"

#include "app/users/LoginSession.h"
#include "app/shared/ui/MousePointer.h"
#include "core/errors/MessageSink.h"
#include "core/state/ProgramState.h"
#include "core/errors/ReportError.h"
#include "platform/vb/RuntimeError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmListe.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>

namespace fo::app {

namespace {
// Trapped errors of the users table go to the program's error report.
class WindowErrors final : public core::MessageSink {
public:
    void reportError(int number, const QString& description, const QString& tag) override
    {
        // The trapped number and description are rebuilt into a RuntimeError, so ReportError
        // treats them like any runtime error and adds the tag given by the store.
        core::ReportError(vb::RuntimeError(number, description), tag);
    }
};
} // namespace

QString frmPassWord::unknownUserText()
{
    return QStringLiteral("!#Cet utilisateur n'existe pas.") + QStringLiteral("@@Appuyez sur la touche F4, ou cliquez sur")
        + QStringLiteral("@l'icône de recherche pour consulter la liste.");
}

frmPassWord::frmPassWord(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmPassWord"));
    setWindowTitle(QStringLiteral("Mot de passe"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    lblNom = new fo::forms::StdLabel(QStringLiteral("Nom utilisateur:"), this);
    txtNom = new fo::forms::StdSais(this);
    txtNom->setObjectName(QStringLiteral("txtNom"));
    txtNom->setParam(QStringLiteral("A8 Car=M RCH"));
    lblMotPasse = new fo::forms::StdLabel(QStringLiteral("Mot de passe:"), this);
    txtMotPasse = new fo::forms::StdSais(this);
    txtMotPasse->setObjectName(QStringLiteral("txtMotPasse"));
    txtMotPasse->setParam(QStringLiteral("A4 Car=*"));
    grid->addWidget(lblNom, 0, 0);
    grid->addWidget(txtNom, 0, 1);
    grid->addWidget(lblMotPasse, 1, 0);
    grid->addWidget(txtMotPasse, 1, 1);
    layout->addLayout(grid);
    auto* row = new QHBoxLayout;
    btnValider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    btnQuitter = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(btnValider);
    row->addWidget(btnQuitter);
    layout->addLayout(row);

    connect(btnValider, &QPushButton::clicked, this, &frmPassWord::Valider);
    // Quitter only closes the window, so the outcome stays whatever the LoginCheck holds at that
    // moment.
    connect(btnQuitter, &QPushButton::clicked, this, &QWidget::close);
    connect(txtNom, &fo::forms::StdSais::gotFocus, this,
            [] { core::ShowStatusMessage(QStringLiteral("F4 : Liste des utilisateurs")); });
    // Leaving the name field looks the name up at once, before a password is typed.
    connect(txtNom, &fo::forms::StdSais::lostFocus, this, &frmPassWord::nameLeft);
    connect(txtNom, &fo::forms::StdSais::recherche, this, &frmPassWord::searchUsers);
    // The filter sees keys in the name field before the window's keyPressEvent does.
    txtNom->installEventFilter(this);
}

bool frmPassWord::eventFilter(QObject* watched, QEvent* event)
{
    // m_check is set only while login() runs, so outside a login every key passes through.
    if (watched == txtNom && event->type() == QEvent::KeyPress && m_check) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the name field moves to the password instead of validating, and returning
            // true keeps the key from going further.
            core::SetControlFocus(txtMotPasse);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool frmPassWord::GetPassWord(std::shared_ptr<dao::Database> companyDatabase)
{
    // The window that is shown is reused here, while Login passes null so that a window is made
    // only when someone must be asked.
    return login(std::move(companyDatabase), this);
}

bool frmPassWord::Login(std::shared_ptr<dao::Database> companyDatabase)
{
    return login(std::move(companyDatabase), nullptr);
}

bool frmPassWord::login(std::shared_ptr<dao::Database> companyDatabase, frmPassWord* window)
{
    LoginSession& session = loginSession();
    // Without a company database, access is granted and the session and current user are left as
    // they were.
    if (!companyDatabase)
        return true;
    // The workstation's last user is read before the session is cleared so that LoginCheck can
    // start from it.
    const QString lastUser = ReadLastUser();
    session.clear();
    WindowErrors errors;
    // The store and the check live on this stack frame; the window keeps raw pointers to them only
    // until they are reset after the modal run.
    UserStore store(companyDatabase, errors);
    LoginCheck check(store);
    // attach ties a window to this login and resets its per-login flags, so a reused window starts
    // afresh.
    const auto attach = [&](frmPassWord* w) {
        w->m_store = &store;
        w->m_check = &check;
        w->m_refusedAtLastAttempt = false;
        w->m_firstActivation = true;
    };
    if (window)
        attach(window);
    std::unique_ptr<frmPassWord> made;
    bool refusedAtLastAttempt = false;
    // When begin() returns true nobody has to be asked, and no window is made or shown.
    if (!check.begin(lastUser)) {
        if (!window) {
            made = std::make_unique<frmPassWord>();
            window = made.get();
            attach(window);
        }
        // prepare sets up the fields for whether a name is asked before the window opens.
        window->prepare();
        // The window is opened modally over the main window, and its refusal flag is read back
        // afterwards.
        core::OpenWindow(core::WindowManager::instance().mainWindow(), window, nullptr, core::openmode::Modal);
        refusedAtLastAttempt = window->m_refusedAtLastAttempt;
    }
    if (window) {
        // The pointers are cleared because the store and the check end when login returns, and a
        // reused window would otherwise still point at them.
        window->m_check = nullptr;
        window->m_store = nullptr;
    }
    if (check.accepted()) {
        SetHourglass(true);
        // The rights are loaded under the hourglass, and the last user is written only when the
        // check holds a user name.
        LoadUserRightsText(check.rightsText());
        if (!check.user().isEmpty())
            WriteLastUser(check.user());
        SetHourglass(false);
    } else if (refusedAtLastAttempt) {
        core::ShowMessage(accessRefusedText(), window->windowTitle());
    }
    // The session and the current user are written even when access is refused, from whatever the
    // check holds.
    session.user = check.user();
    session.password = check.password();
    session.rightsText = check.rightsText();
    core::programState().currentUser = check.user();
    return check.accepted();
}

void frmPassWord::prepare()
{
    // When only a company password protects the company, the name row is hidden and the password
    // label changes.
    const bool names = m_check->asksName();
    lblNom->setVisible(names);
    txtNom->setVisible(names);
    txtNom->setEnabled(names);
    lblMotPasse->setCaption(names ? QStringLiteral("Mot de passe:") : QStringLiteral("Mot de passe société:"));
    txtNom->setText(m_check->shownName());
    txtMotPasse->clear();
}

void frmPassWord::nameLeft()
{
    core::ShowStatusMessage(QString());
    // Outside a login, or while the window is hidden, leaving the name does nothing beyond
    // clearing the status line.
    if (!m_check || !isVisible())
        return;
    // An input error in the name field is reported and the name is not looked up.
    if (txtNom->ErreurSaisie()) {
        core::InputError(txtNom);
        return;
    }
    const QString name = txtNom->text().trimmed();
    // An empty name is not checked here, and a known name needs no message.
    if (name.isEmpty() || m_check->knowsUser(name))
        return;
    core::ShowMessage(unknownUserText(), windowTitle());
    core::SetControlFocus(txtNom);
}

void frmPassWord::searchUsers()
{
    // The user list can be searched only during a login, while attach has set the store.
    if (!m_store)
        return;
    // names() leaves out the company password record, so only real users are offered.
    const QStringList names = m_store->names();
    if (names.isEmpty()) {
        core::ShowMessage(QStringLiteral("i#Aucun utilisateur n'a été défini."), QStringLiteral("Utilisateur"));
        return;
    }
    core::frmListe list;
    for (const QString& name : names)
        list.AddListe(name);
    QString chosen;
    if (!list.GetChoix(QStringLiteral("Utilisateurs"), chosen))
        return;
    // A chosen name is checked exactly like a typed one before focus moves on to the password.
    txtNom->setText(chosen.trimmed());
    nameLeft();
    core::SetControlFocus(txtMotPasse);
}

void frmPassWord::Valider()
{
    if (!m_check)
        return;
    using Outcome = LoginCheck::Outcome;
    // The texts go to validate exactly as they were typed, and validate decides the outcome.
    switch (m_check->validate(txtNom->text(), txtMotPasse->text())) {
    case Outcome::Accepted:
        close();
        return;
    case Outcome::NameRequired:
        core::ShowMessage(QStringLiteral("!#Vous devez saisir le nom de l'utilisateur."), windowTitle());
        core::SetControlFocus(txtNom);
        return;
    case Outcome::UnknownUser:
        core::ShowMessage(unknownUserText(), windowTitle());
        txtMotPasse->clear();
        core::SetControlFocus(txtNom);
        return;
    case Outcome::WrongPassword:
        // Answer 1 is "Continuer", which clears the password for another try; any other answer
        // closes the window.
        if (core::ShowMessage(QStringLiteral("!#Ce mot de passe n'est pas correct."), windowTitle(),
                              QStringLiteral("+&Continuer;-&Annuler"))
            == 1) {
            txtMotPasse->clear();
            core::SetControlFocus(txtMotPasse);
        } else {
            close();
        }
        return;
    case Outcome::Refused:
        // The flag is read by login() after the modal run, so the refusal message appears once the
        // window has closed.
        m_refusedAtLastAttempt = true;
        close();
        return;
    }
}

void frmPassWord::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter validates from the password (the name's own Enter goes on to the password).
    if (enter && m_check) {
        // A button the user moved to is the one Enter presses.
        core::SimulateMouseClick(focusWidget() == btnQuitter ? btnQuitter : btnValider);
        event->accept();
        return;
    }
    // Other keys go to FormKeyDown first, and only the keys it does not handle reach QWidget.
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void frmPassWord::changeEvent(QEvent* event)
{
    // Only the first activation after attach sets the focus: the name when it is shown and empty,
    // otherwise the password, for example under a name filled in beforehand.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_firstActivation) {
        m_firstActivation = false;
        core::SetControlFocus(txtNom->isVisible() && txtNom->text().isEmpty() ? txtNom : txtMotPasse);
    }
    QWidget::changeEvent(event);
}

void frmPassWord::closeEvent(QCloseEvent* event)
{
    // The window is hidden, not destroyed, so the window of GetPassWord can run again, and the
    // window manager is told that it closed.
    hide();
    core::WindowClosed(this);
    event->accept();
}

} // namespace fo::app
