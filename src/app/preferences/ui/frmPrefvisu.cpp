// The section tree of the preferences.
#include "app/preferences/ui/frmPrefvisu.h"

#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/PreferenceTree.h"
#include "core/errors/ReportError.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fo::app {

namespace {
// Role under which each item keeps the section it opens; load writes it and itemSection reads it
// back.
constexpr int sectionRole = Qt::UserRole;
}

frmPrefvisu::frmPrefvisu(PreferenceWindowContext context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("frmPrefvisu"));
    setWindowTitle(QStringLiteral("Préférences"));

    Arbre = new QTreeWidget(this);
    Arbre->setObjectName(QStringLiteral("Arbre"));
    Arbre->setHeaderHidden(true);
    Arbre->setColumnCount(1);
    // Double clicks and Enter are the window's: a leaf opens, a folder turns.
    Arbre->setExpandsOnDoubleClick(false);
    // The filter routes the tree's key presses through eventFilter, so Enter, Space, plus, minus
    // and F1 act before the tree's own key handling.
    Arbre->installEventFilter(this);

    btnSaisir = fo::core::makeBouton(this, QStringLiteral("&Saisir;Entrée"), 1);
    btnQuitter = fo::core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Arbre, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSaisir);
    buttons->addWidget(btnQuitter);
    layout->addLayout(buttons);
    resize(420, 480);

    // Runs through guarded, so an error while opening is reported with the tag " (BC)" instead of
    // leaving the slot.
    connect(btnSaisir, &QPushButton::clicked, this,
        [this] { guarded(QStringLiteral(" (BC)"), [this] { saisir(); }); });
    connect(btnQuitter, &QPushButton::clicked, this, [this] { close(); });
    // A folder toggles and a leaf opens the preferences window for its section, both inside
    // guarded.
    connect(Arbre, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        guarded(QStringLiteral(" (OutLine DblC)"), [&] {
            if (item->childCount() > 0)
                toggle(item);
            else
                openLeaf(item);
        });
    });
    // Keeps the folder picture in step with the expanded state whenever the user or the code
    // expands or collapses an item.
    connect(Arbre, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { drawPicture(item); });
    connect(Arbre, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { drawPicture(item); });
}

template <typename Fn> void frmPrefvisu::guarded(const QString& tag, Fn fn)
{
    // A RuntimeError is reported as it is; any other std::exception becomes RuntimeError 5
    // carrying what(). The window closes when ReportError answers 1. Exceptions of other types are
    // not caught.
    try {
        fn();
    } catch (const fo::vb::RuntimeError& e) {
        if (fo::core::ReportError(e, tag) == 1)
            close();
    } catch (const std::exception& e) {
        if (fo::core::ReportError(fo::vb::RuntimeError(5, QString::fromUtf8(e.what())), tag) == 1)
            close();
    }
}

QString frmPrefvisu::itemSection(const QTreeWidgetItem* item)
{
    // A null item gives an empty section.
    return item ? item->data(0, sectionRole).toString() : QString();
}

void frmPrefvisu::Affiche(QWidget* fParent, const QString& section)
{
    // Load errors are reported and not thrown, so the window still opens with whatever part of the
    // tree was built.
    guarded(QStringLiteral(" (FL)"), [&] { load(section); });
    // When OpenWindow refuses, Affiche returns at once without waiting.
    if (!fo::core::OpenWindow(fParent, this))
        return;
    // The wait of WaitForFormClosed, on this very window; the answer hook of tests and
    // unattended runs is asked first.
    QPointer<frmPrefvisu> self(this);
    // The QPointer lets the callback skip close() if the window was already destroyed during the
    // wait.
    fo::forms::ModalWait::whileVisible(this, [self] {
        if (self)
            self->close();
    });
}

void frmPrefvisu::load(const QString& section)
{
    // Cleared first, so a second Affiche does not add the items again; with no store the tree
    // stays empty.
    Arbre->clear();
    if (!m_context.store)
        return;
    // The last item seen at each indent: an item hangs below the nearest one indented less.
    QList<QTreeWidgetItem*> levels;
    for (const PreferenceTreeItem& t : PreferenceTree::build(*m_context.store, section)) {
        // Example with indents 1,2,2,1: A has depth 0 and goes at top level, so levels=[A]. B has
        // depth 1 and hangs below A, so levels=[A,B]. C pops B and hangs below A. D pops down to
        // empty and goes at top level.
        const int depth = std::max(0, t.indent - 1);
        while (levels.size() > depth)
            levels.removeLast();
        QTreeWidgetItem* item
            = levels.isEmpty() ? new QTreeWidgetItem(Arbre) : new QTreeWidgetItem(levels.last());
        item->setText(0, t.text);
        item->setData(0, sectionRole, t.section);
        // Fills every missing level with this item. If the indent jumps by more than one, the
        // skipped depths also point at it, so a later item at any of those depths hangs below it.
        while (levels.size() < depth + 1)
            levels << item;
    }
    // Pictures are drawn only after the whole tree is built, because an item becomes a folder only
    // once its children are added.
    QTreeWidgetItemIterator it(Arbre);
    for (; *it; ++it)
        drawPicture(*it);
    // The first top item becomes current so that Enter acts at once. When a section was asked for,
    // that item is also expanded.
    if (QTreeWidgetItem* first = Arbre->topLevelItem(0)) {
        Arbre->setCurrentItem(first);
        if (!section.isEmpty())
            first->setExpanded(true);
    }
}

void frmPrefvisu::drawPicture(QTreeWidgetItem* item)
{
    QStyle::StandardPixmap picture = QStyle::SP_FileIcon;
    if (item->childCount() > 0)
        picture = item->isExpanded() ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon;
    item->setIcon(0, style()->standardIcon(picture));
}

void frmPrefvisu::toggle(QTreeWidgetItem* item)
{
    if (item && item->childCount() > 0)
        item->setExpanded(!item->isExpanded());
}

void frmPrefvisu::openLeaf(QTreeWidgetItem* item)
{
    // Folders, a null item and a missing store open nothing, so every caller can pass the current
    // item unchecked.
    if (!item || item->childCount() > 0 || !m_context.store)
        return;
    // Made without a parent; m_preferences is a QPointer, so it drops to null when that window is
    // destroyed.
    auto* window = new FrmPreference(m_context);
    window->setSection(itemSection(item));
    window->setWindowTitle(item->text(0));
    m_preferences = window;
    window->Affiche(this);
}

void frmPrefvisu::saisir()
{
    QTreeWidgetItem* item = Arbre->currentItem();
    if (!item)
        return;
    // A leaf opens and a closed folder expands. An expanded folder only beeps; Saisir never
    // collapses, unlike Enter in the tree, which toggles.
    if (item->childCount() == 0) {
        openLeaf(item);
    } else if (item->isExpanded()) {
        QApplication::beep();
    } else {
        item->setExpanded(true);
    }
}

bool frmPrefvisu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Arbre && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Starts true so that the keys handled below are swallowed; if guarded catches an error,
        // the key still counts as handled.
        bool handled = true;
        guarded(QStringLiteral(" (FKP)"), [&] {
            QTreeWidgetItem* item = Arbre->currentItem();
            const bool folder = item && item->childCount() > 0;
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // With no current item, folder is false and openLeaf ignores the null.
                folder ? toggle(item) : openLeaf(item);
                break;
            case Qt::Key_Space:
                // On a leaf Space does nothing, yet the key is still consumed.
                toggle(item);
                break;
            case Qt::Key_Plus:
                if (folder)
                    item->setExpanded(true);
                break;
            case Qt::Key_Minus:
                if (folder)
                    item->setExpanded(false);
                break;
            case Qt::Key_F1:
                fo::core::ShowHelp(this, helpTopic());
                break;
            default:
                // Arrows and letters move in the tree; the keys of the buttons go to the window.
                handled = fo::core::FormKeyDown(this, key->key(), key->modifiers());
            }
        });
        // False hands the key back to the tree, which moves on arrows and letters.
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

void frmPrefvisu::keyPressEvent(QKeyEvent* event)
{
    // Here F1 counts only without modifiers, whereas the tree's filter takes F1 with any
    // modifiers.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        fo::core::ShowHelp(this, helpTopic());
        event->accept();
        return;
    }
    // Keys FormKeyDown does not claim fall through to QWidget.
    if (fo::core::FormKeyDown(this, event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void frmPrefvisu::closeEvent(QCloseEvent* event)
{
    // The window is hidden and then WindowClosed is called; the event is always accepted, so a
    // close is never refused.
    hide();
    fo::core::WindowClosed(this);
    event->accept();
}

} // namespace fo::app
