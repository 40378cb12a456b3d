// The rights editor window; its decisions are RightsEditor's.
#include "app/rights/ui/frmDroitsEss.h"

#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "app/users/UserStore.h"
#include "core/errors/ReportError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmListe.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fo::app {

namespace {

// CodeRole holds a leaf's right number and 0 for a branch; IdRole holds the catalogue node id used
// by buildTree and MarkBranch.
constexpr int CodeRole = Qt::UserRole;
constexpr int IdRole = Qt::UserRole + 1;

// "feuille" and "nonselec": a green tick for an allowed option, a red cross for a forbidden one,
// told apart by shape as well as by colour.
QIcon optionMark(bool forbidden)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(forbidden ? QColor(204, 32, 32) : QColor(30, 150, 50));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (forbidden) {
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    } else {
        p.drawPolyline(QPolygonF({ QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5.5) }));
    }
    p.end();
    return QIcon(picture);
}

// Given to RightsEditor as its way of questioning the user; it returns what ShowMessage returns.
int ask(const QString& text, const QString& title, const QString& buttons)
{
    return core::ShowMessage(text, title, buttons);
}

void reportError(const std::exception& error, const QString& tag)
{
    const auto* runtime = dynamic_cast<const vb::RuntimeError*>(&error);
    // An exception that is not a vb::RuntimeError is journalled as number 0 with its what() text.
    core::ReportError(runtime ? *runtime : vb::RuntimeError(0, QString::fromUtf8(error.what())), tag);
}

} // namespace

frmDroitsEss::frmDroitsEss(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmDroitsEss"));
    setWindowTitle(QStringLiteral("Gestion des droits"));
    auto* layout = new QVBoxLayout(this);
    Arbre = new QTreeWidget(this);
    Arbre->setObjectName(QStringLiteral("Arbre"));
    Arbre->setHeaderHidden(true);
    // The filter lets Enter, Return and Space toggle a leaf; see eventFilter.
    Arbre->installEventFilter(this);
    layout->addWidget(Arbre);

    auto* grid = new QGridLayout;
    txtSelectif = new fo::forms::StdSais(this);
    txtSelectif->setTypeChamp(3);
    txtSelectif->setFormat(QStringLiteral("&Oui;&Non;"));
    txtNom = new fo::forms::StdSais(this);
    txtNom->setParam(QStringLiteral("A8 Car=M RCH"));
    txtMotPasse = new fo::forms::StdSais(this);
    // Masked as the login's, in capitals as the passwords are kept.
    txtMotPasse->setParam(QStringLiteral("A4 Car=*"));
    grid->addWidget(new fo::forms::StdLabel(QStringLiteral("Droits sélectifs :"), this), 0, 0);
    grid->addWidget(txtSelectif, 0, 1);
    grid->addWidget(new fo::forms::StdLabel(QStringLiteral("Nom de l'utilisateur :"), this), 1, 0);
    grid->addWidget(txtNom, 1, 1);
    grid->addWidget(new fo::forms::StdLabel(QStringLiteral("Mot de passe société :"), this), 2, 0);
    grid->addWidget(txtMotPasse, 2, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    btnQuitter = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    btnValider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    btnCopier = core::makeBouton(this, QStringLiteral("&Copier;F5"), 2);
    btnSupprimer = core::makeBouton(this, QStringLiteral("&Supprimer;F10"), 3);
    for (auto* b : { btnQuitter, btnValider, btnCopier, btnSupprimer })
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Quitter goes through close(), so closeEvent still refreshes the rights and releases the
    // task.
    connect(btnQuitter, &QPushButton::clicked, this, &QWidget::close);
    connect(btnValider, &QPushButton::clicked, this, &frmDroitsEss::Valider);
    connect(btnCopier, &QPushButton::clicked, this, &frmDroitsEss::Copier);
    connect(btnSupprimer, &QPushButton::clicked, this, &frmDroitsEss::Supprimer);
    connect(txtNom, &fo::forms::StdSais::recherche, this, &frmDroitsEss::searchUser);
    // A double-click toggles leaves only (code > 0); branches react to a single click with Ctrl or
    // Shift held.
    connect(Arbre, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, CodeRole).toInt() > 0)
            leafActivated(item);
    });
    connect(Arbre, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { branchClicked(item); });
    connect(Arbre, &QTreeWidget::itemExpanded, this,
        [this](QTreeWidgetItem* item) { item->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon)); });
    connect(Arbre, &QTreeWidget::itemCollapsed, this,
        [this](QTreeWidgetItem* item) { item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon)); });
}

frmDroitsEss::~frmDroitsEss() = default;

bool frmDroitsEss::Load(std::shared_ptr<dao::Database> company, RightsCatalogue catalogue)
{
    try {
        // Right 1 is checked with the pattern "{", which makes the task check set this station's
        // entries aside. A refusal has already been shown, and the caller discards the window.
        if (!CheckOptionAccess(1, QStringLiteral("{")))
            return false;
        // Set only after success, so closeEvent releases a task only when this window actually
        // holds it.
        m_taskHeld = true;
        m_editor = std::make_unique<RightsEditor>(std::move(company), std::move(catalogue), ask);
        buildTree();
        // resetInputs draws the tree again, this time with the reset state.
        resetInputs();
        return true;
    } catch (const std::exception& error) {
        reportError(error, QStringLiteral(" (FL)"));
        return false;
    }
}

RightsEditor::Inputs frmDroitsEss::inputs() const
{
    // "&Oui" or "&Non" is reduced to its first letter in capitals, "O" or "N". An empty field
    // gives "".
    QString selective = txtSelectif->text().remove(QLatin1Char('&')).trimmed().left(1).toUpper();
    return { selective, txtNom->text().trimmed(), txtMotPasse->text().trimmed() };
}

void frmDroitsEss::showInputs(const RightsEditor::Inputs& in)
{
    // Any value other than "O" is shown as "Non".
    txtSelectif->setText(in.selective == QLatin1String("O") ? QStringLiteral("Oui") : QStringLiteral("Non"));
    txtNom->setText(in.name);
    txtMotPasse->setText(in.password);
}

void frmDroitsEss::resetInputs()
{
    showInputs(m_editor->Reset());
    drawTree();
}

void frmDroitsEss::buildTree()
{
    Arbre->clear();
    std::map<QString, QTreeWidgetItem*> items;
    for (const RightsNode& node : m_editor->catalogue().nodes()) {
        const auto parent = items.find(node.parentId);
        // The catalogue must list a parent before its children. A node whose parentId has not been
        // seen yet becomes a top-level item.
        auto* item = parent != items.end() ? new QTreeWidgetItem(parent->second) : new QTreeWidgetItem(Arbre);
        item->setText(0, node.label);
        item->setData(0, CodeRole, node.leaf ? node.code : 0);
        item->setData(0, IdRole, node.id);
        items[node.id] = item;
    }
    drawTree();
}

void frmDroitsEss::drawTree()
{
    // Walks every item, collapsed ones included, so hidden leaves are up to date when they are
    // expanded.
    QTreeWidgetItemIterator it(Arbre);
    for (; *it; ++it) {
        QTreeWidgetItem* item = *it;
        const int code = item->data(0, CodeRole).toInt();
        if (code == 0) {
            item->setIcon(0,
                style()->standardIcon(
                    item->isExpanded() ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
            continue;
        }
        // With no editor, every leaf shows the allowed mark.
        const bool forbidden = m_editor && m_editor->isForbidden(code);
        // The two marks are painted once, on the first draw, and shared by every editor window.
        static const QIcon allowedMark = optionMark(false);
        static const QIcon forbiddenMark = optionMark(true);
        item->setIcon(0, forbidden ? forbiddenMark : allowedMark);
        item->setToolTip(0, forbidden ? QStringLiteral("Interdit") : QStringLiteral("Autorisé"));
    }
}

bool frmDroitsEss::treeActive()
{
    // Tree edits are allowed only when the editor accepts the inputs. Otherwise focus moves to the
    // selective field so the user can correct it.
    if (RightsEditor::TreeActive(inputs()))
        return true;
    core::SetControlFocus(txtSelectif);
    return false;
}

void frmDroitsEss::leafActivated(QTreeWidgetItem* item)
{
    if (!m_editor || !treeActive())
        return;
    m_editor->ToggleLeaf(item->data(0, CodeRole).toInt());
    drawTree();
}

void frmDroitsEss::branchClicked(QTreeWidgetItem* item)
{
    if (!m_editor || !item || item->data(0, CodeRole).toInt() > 0)
        return;
    const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
    // Ctrl or Shift must be held. Ctrl gives MarkBranch true, including with Shift; Shift alone
    // gives false.
    if (!(keys & (Qt::ControlModifier | Qt::ShiftModifier)) || !treeActive())
        return;
    m_editor->MarkBranch(item->data(0, IdRole).toString(), (keys & Qt::ControlModifier) != 0);
    drawTree();
}

bool frmDroitsEss::chooseUser(QString& chosen)
{
    // With no users defined, a warning is shown and nothing is chosen.
    const QStringList names = m_editor->UserNames();
    if (names.isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Aucun utilisateur n'a été défini."), windowTitle());
        return false;
    }
    core::frmListe list;
    for (const QString& name : names)
        list.AddListe(name);
    return list.GetChoix(QStringLiteral("Utilisateurs"), chosen);
}

void frmDroitsEss::searchUser()
{
    QString chosen;
    if (!m_editor || !chooseUser(chosen))
        return;
    core::ShowStatusMessage(QStringLiteral("Lecture des droits en cours ..."));
    RightsEditor::Inputs in = inputs();
    // Loading a user puts "Oui" in the selective field. The inputs as they stand after LoadUser
    // are what is displayed.
    in.selective = QStringLiteral("O");
    m_editor->LoadUser(chosen.trimmed(), in);
    showInputs(in);
    drawTree();
    core::ShowStatusMessage(QString());
}

void frmDroitsEss::Copier()
{
    QString chosen;
    if (!m_editor || !chooseUser(chosen))
        return;
    core::ShowStatusMessage(QStringLiteral("Copie des droits en cours ..."));
    // Only the tree is redrawn; the name and password fields stay as typed.
    m_editor->CopyUser(chosen.trimmed());
    drawTree();
    core::ShowStatusMessage(QString());
}

void frmDroitsEss::Valider()
{
    if (!m_editor)
        return;
    try {
        const RightsEditor::Inputs in = inputs();
        // The deletion status appears only for "N" when users exist; the Refused case clears it
        // again.
        if (in.selective == QLatin1String("N") && !m_editor->UserNames().isEmpty())
            core::ShowStatusMessage(QStringLiteral("Suppression des droits en cours ..."));
        switch (m_editor->Validate(in)) {
        case RightsEditor::Outcome::Refused:
            break;
        case RightsEditor::Outcome::Written:
            // On success the fields are reset and the status line is kept. The return skips the
            // clearing below.
            resetInputs();
            core::SetControlFocus(txtNom);
            // Said where the eye is, and kept there until the next message.
            core::ShowStatusMessage(QStringLiteral("Les droits de l'utilisateur ") + in.name.toUpper()
                + QStringLiteral(" ont été enregistrés."));
            return;
        case RightsEditor::Outcome::Closed:
            // The logged-in user's rights are reloaded from an empty text, then the window closes
            // (closeEvent runs at once). The menus are redrawn afterwards.
            LoadUserRights(QString());
            close();
            ApplyRightsToMenus();
            break;
        }
        core::ShowStatusMessage(QString());
    } catch (const std::exception& error) {
        reportError(error, QStringLiteral("Droits d'access (SE)"));
    }
}

void frmDroitsEss::Supprimer()
{
    if (!m_editor)
        return;
    try {
        // The name is passed untrimmed. The fields are reset only when DeleteUser reports success.
        if (m_editor->DeleteUser(txtNom->text()))
            resetInputs();
    } catch (const std::exception& error) {
        reportError(error, QStringLiteral("Droits d'access (SE)"));
    }
}

bool frmDroitsEss::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Arbre && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QTreeWidgetItem* item = Arbre->currentItem();
        // Only a current leaf reacts. The key is consumed so the tree does not act on it too;
        // every other key goes on as usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && item
            && item->data(0, CodeRole).toInt() > 0) {
            leafActivated(item);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmDroitsEss::keyPressEvent(QKeyEvent* event)
{
    // FormKeyDown gets the key first; only keys it does not handle reach QWidget.
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void frmDroitsEss::closeEvent(QCloseEvent* event)
{
    // The logged-in user's rights as stored now, whatever was edited.
    if (m_editor)
        RefreshUserRights();
    // Right 1's task is released once; clearing the flag stops a second close from releasing it
    // again.
    if (m_taskHeld) {
        ReleaseTask(1);
        m_taskHeld = false;
    }
    core::WindowClosed(this);
    event->accept();
    // The menus are redrawn last, after the rights are refreshed, the task is released and the
    // window manager has been told.
    ApplyRightsToMenus();
}

void OpenRightsEditor(QWidget* opener)
{
    const std::shared_ptr<dao::Database>& company = companySession().companyDatabase();
    // With no company open, the editor does not open.
    if (!company)
        return;
    auto* window = new frmDroitsEss;
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->Load(company, rights().catalogue())) {
        // A window that failed to load was never shown, so WA_DeleteOnClose cannot free it;
        // deleteLater does.
        window->deleteLater();
        return;
    }
    // Known as a dialog before the window manager applies its rights: it locks the main menus.
    window->setWindowModality(Qt::ApplicationModal);
    // Opened modal with the focus on the selective field, the field treeActive checks first.
    core::OpenWindow(opener, window, window->txtSelectif, core::openmode::Modal);
}

} // namespace fo::app
