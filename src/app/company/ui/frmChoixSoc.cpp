// The company choice window.
#include "app/company/ui/frmChoixSoc.h"

#include "app/company/CompanyFolders.h"
#include "app/company/CompanySession.h"
#include "app/shared/ui/MousePointer.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <utility>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::app {

// The window has a tinted frame holding the list, with Valider as button 1 and Quitter as button
// 0. WA_DeleteOnClose is false, so closing only hides the window, which allows it to be created on
// the stack. A double-click on an item acts like Valider. The event filter sends the list's
// command keys to the window's own key handling.
frmChoixSoc::frmChoixSoc(CompanySession& session, QWidget* parent)
    : QWidget(parent, Qt::Dialog)
    , m_session(session)
{
    setObjectName(QStringLiteral("frmChoixSoc"));
    setWindowTitle(QStringLiteral("Liste des Sociétés"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("Cadre"));
    frame->setAutoFillBackground(true);
    QPalette colour = frame->palette();
    colour.setColor(QPalette::Window, QColor(0xC0, 0xDC, 0xC0));
    frame->setPalette(colour);
    auto* inner = new QVBoxLayout(frame);
    LstSoc = new QListWidget(frame);
    LstSoc->setObjectName(QStringLiteral("LstSoc"));
    LstSoc->setFont(QFont(QStringLiteral("Monospace")));
    LstSoc->installEventFilter(this);
    inner->addWidget(LstSoc);
    layout->addWidget(frame, 1);
    auto* row = new QHBoxLayout;
    btnValider = core::makeBouton(this, QStringLiteral("&Valider;Entrée"), 1);
    btnQuitter = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(btnValider);
    row->addWidget(btnQuitter);
    layout->addLayout(row);
    connect(btnValider, &QPushButton::clicked, this, [this] { pressValider(); });
    connect(btnQuitter, &QPushButton::clicked, this, [this] { pressQuitter(); });
    connect(LstSoc, &QListWidget::itemDoubleClicked, this, [this] { pressValider(); });
    resize(420, 320);
}

namespace {
// A one-shot code shared by every frmChoixSoc. Load reads it and clears it.
QString g_selectNext;
} // namespace

void frmChoixSoc::SelectNext(const QString& code)
{
    g_selectNext = code;
}

// The wait cursor is shown while the list is filled. The first row is selected by default, then
// the row whose code matches the pending code, ignoring case, replaces it; if several rows match,
// the last one wins.
void frmChoixSoc::Load()
{
    core::RestoreFormPosition(this);
    const core::ProgramState& state = core::programState();
    SetHourglass(true);
    LstSoc->clear();
    std::vector<CompanyEntry> entries = ListCompanies(state.dataFolder, state.companyCode);
    // The open company is left out, unless it is the only one: the list then shows it rather
    // than ask for a company to be created.
    if (entries.empty() && state.companyOpen())
        entries = ListCompanies(state.dataFolder);
    for (const CompanyEntry& entry : entries)
        LstSoc->addItem(entry.listText());
    SetHourglass(false);
    if (LstSoc->count() > 0)
        LstSoc->setCurrentRow(0);
    // std::exchange reads the code and clears it in one step, so a later Load without SelectNext
    // falls back to the first row.
    const QString wanted = std::exchange(g_selectNext, QString());
    for (int row = 0; row < LstSoc->count() && !wanted.isEmpty(); ++row)
        if (CodeOfListText(LstSoc->item(row)->text()).compare(wanted, Qt::CaseInsensitive) == 0)
            LstSoc->setCurrentRow(row);
    btnQuitter->setCaption(state.companyOpen() ? QStringLiteral("&Annuler;Echap") : QStringLiteral("&Quitter;Echap"));
}

// Presses count only when no window of the application is active or this window is the active one.
bool frmChoixSoc::activeOrAlone() const
{
    return !QApplication::activeWindow() || isActiveWindow();
}

// Presses are ignored unless this window is active or no window is.
void frmChoixSoc::pressQuitter()
{
    if (!activeOrAlone())
        return;
    // With no company open the program ends: the main window sees none and unloads.
    close();
}

// An open company is unloaded and its task released before the new code is tried. If valideSoc
// then fails, no company is left open and the window stays up with the list focused. m_opened is
// set only on success.
void frmChoixSoc::pressValider()
{
    if (!activeOrAlone())
        return;
    core::ProgramState& state = core::programState();
    const QListWidgetItem* item = LstSoc->currentItem();
    const QString code = item ? CodeOfListText(item->text()) : QString();
    if (code.isEmpty()) {
        // With an empty list the message asks for a company to be created; otherwise it asks for
        // one to be selected.
        core::ShowMessage(LstSoc->count() == 0 ? noCompanyText() : noSelectionText(), QStringLiteral("Sociétés"));
        LstSoc->setFocus();
        return;
    }
    // The company already open stays as it is.
    if (state.companyOpen() && code.compare(state.companyCode, Qt::CaseInsensitive) == 0) {
        close();
        return;
    }
    if (state.companyOpen()) {
        m_session.UnloadCompany();
        if (companyHooks().releaseTask)
            companyHooks().releaseTask();
    }
    if (valideSoc(code)) {
        m_opened = true;
        close();
    }
}

// The station's task is given the code before the permission check runs. The failed lambda
// releases the task, clears companyCode, turns off the wait cursor, focuses the list and returns
// false. companyCode is set just before OpenCompany and cleared again if opening fails.
bool frmChoixSoc::valideSoc(const QString& code)
{
    core::ProgramState& state = core::programState();
    SetHourglass(true);
    auto failed = [&] {
        if (companyHooks().releaseTask)
            companyHooks().releaseTask();
        state.companyCode.clear();
        SetHourglass(false);
        LstSoc->setFocus();
        return false;
    };
    if (core::StationServices* station = state.stationServices)
        station->tasks().SetTaskCompany(code);
    if (companyHooks().checkTaskAllowed && !companyHooks().checkTaskAllowed(code))
        return failed();
    const QString folder = CompanyFolderOf(state.dataFolder, code);
    if (folder.isEmpty() || !FileExistsInFolder(folder, companyDatabaseName())) {
        // The wait cursor is turned off before the message appears; failed turns it off again,
        // which does no harm.
        SetHourglass(false);
        core::ShowMessage(deletedText(), QStringLiteral("Sociétés"));
        return failed();
    }
    state.companyCode = code;
    if (m_session.OpenCompany(true) == CompanyFailed)
        return failed();
    SetHourglass(false);
    return true;
}

// Return, Enter and F2 go through btnValider->click(), the same path as a mouse press. Other keys
// are offered to FormKeyDown first, and go to QWidget only when it does not take them.
void frmChoixSoc::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) {
        event->accept();
        btnValider->click();
        return;
    }
    if (core::FormKeyDown(this, key, event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// Return, Enter, Escape and F1 to F12 pressed in the list are sent to keyPressEvent. Returning
// true stops the list from handling them as well.
bool frmChoixSoc::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LstSoc && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape
            || (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F12)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmChoixSoc::changeEvent(QEvent* event)
{
    // The status bar message is cleared each time this window becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        core::ShowStatusMessage(QString());
    QWidget::changeEvent(event);
}

// The position is saved, the window hidden and the window manager told. Since the object is not
// deleted, opened() can still be read after a modal open.
void frmChoixSoc::closeEvent(QCloseEvent* event)
{
    core::SaveFormPosition(this);
    hide();
    core::WindowClosed(this);
    event->accept();
}

} // namespace fo::app
