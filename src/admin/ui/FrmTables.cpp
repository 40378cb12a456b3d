// The table chooser of the export window.
#include "admin/ui/FrmTables.h"

#include "admin/export/ExportDefinition.h"
#include "app/company/CompanySession.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/Database.h"
#include "platform/forms/StdBout.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::admin {

// A tool window that reports its choice through the m_target callback, not a return value.
FrmTables::FrmTables(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FrmTables"));
    setWindowTitle(QStringLiteral("Tables"));
    auto* layout = new QVBoxLayout(this);
    Liste = new QListWidget(this);
    Liste->setObjectName(QStringLiteral("Liste"));
    Liste->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(Liste);
    Bouton = core::makeBouton(this, QStringLiteral("Valider"), 0);
    layout->addWidget(Bouton);
    connect(Bouton, &QPushButton::clicked, this, &FrmTables::Valider);
    connect(Liste, &QListWidget::itemDoubleClicked, this, &FrmTables::Valider);
    connect(Liste, &QListWidget::itemActivated, this, &FrmTables::Valider);
}

// Without an open company the list stays empty.
void FrmTables::LitTables()
{
    setWindowTitle(QStringLiteral("Tables"));
    Liste->clear();
    if (auto db = app::companySession().companyDatabase())
        Liste->addItems(ExportChecks::choosableTables(*db));
}

void FrmTables::setEntries(const QStringList& entries, const QString& caption)
{
    setWindowTitle(caption);
    Liste->clear();
    Liste->addItems(entries);
}

void FrmTables::select(const QString& text)
{
    // The trimmed text must match a whole entry, ignoring case; with no match the first entry
    // becomes current, or none when the list is empty.
    const auto found = Liste->findItems(text.trimmed(), Qt::MatchFixedString);
    Liste->setCurrentItem(found.isEmpty() ? Liste->item(0) : found.first());
}

void FrmTables::Valider()
{
    // The text is taken before the list is cleared, since clearing deletes the items.
    QString chosen;
    if (QListWidgetItem* item = Liste->currentItem())
        chosen = item->text();
    Liste->clear();
    hide();
    // The callback runs after the chooser is hidden, and never for an empty choice.
    if (!chosen.isEmpty() && m_target)
        m_target(chosen);
}

void FrmTables::Abandonner()
{
    Liste->clear();
    hide();
}

void FrmTables::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and F2 choose and Escape cancels; other keys go to the window manager first,
    // then to the base handler.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        Valider();
        break;
    case Qt::Key_Escape:
        Abandonner();
        break;
    default:
        if (!core::FormKeyDown(this, event->key(), event->modifiers()))
            QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void FrmTables::closeEvent(QCloseEvent* event)
{
    // The chooser lives as long as its export window: closing only hides it.
    event->ignore();
    Abandonner();
}

void FrmTables::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Losing activation while shown, such as a click in another window, cancels the choice.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        Abandonner();
}

} // namespace fo::admin
