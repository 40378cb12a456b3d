// The search index windows.
#include "admin/ui/frmListeIndex.h"

#include "admin/ui/ListWindowButtons.h"
#include "app/company/CompanySession.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/Database.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

namespace fo::admin {

// --- List window ---------------------------------------------------------------------------------

frmListeIndex::frmListeIndex(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    // The object name also keys the saved window position read by RestoreFormPosition and written
    // by SaveFormPosition.
    setObjectName(QStringLiteral("frmListeIndex"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Optimisation des recherches"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Nom de la table:"), this));
    ListTable = new QComboBox(this);
    ListTable->setObjectName(QStringLiteral("ListTable"));
    top->addWidget(ListTable, 1);
    layout->addLayout(top);
    ListInd = new QListWidget(this);
    ListInd->setObjectName(QStringLiteral("ListInd"));
    layout->addWidget(ListInd);
    AddListButtons(this, layout, Bouton, QStringLiteral("&Modifier;Ent"), [this] { Creer(); }, [this] { Modifier(); },
        [this] { Supprimer(); });
    // A double-click goes through Modifier, so it is ignored whenever the Modify button is
    // disabled.
    connect(ListInd, &QListWidget::itemDoubleClicked, this, [this] { Modifier(); });
    // Each change of table reloads that table's index list and resets the buttons.
    connect(ListTable, &QComboBox::currentIndexChanged, this, [this] { MajListIndex(); });
}

bool frmListeIndex::Activeform(std::shared_ptr<dao::Database> database)
{
    // Without a database from the caller, the window uses the company session's database; a null
    // result leaves m_db empty and no table is offered.
    m_db = database ? std::move(database) : app::companySession().companyDatabase();
    std::vector<OfferedTable> tables;
    if (m_db) {
        try {
            // An engine error while reading the tables counts as no table, so the user sees the
            // damaged-base message instead of an error report.
            tables = SearchIndexes(*m_db).Tables();
        } catch (const vb::RuntimeError&) {
            tables.clear();
        }
    }
    if (tables.empty()) {
        core::ShowMessage(QStringLiteral("!#Aucun index ne peut être créé@car votre base est endommagée."));
        return false;
    }
    // The blocker stops currentIndexChanged from reloading the indexes once per added table; the
    // single MajListIndex call below does it once for the first table.
    const QSignalBlocker block(ListTable);
    for (const OfferedTable& t : tables)
        ListTable->addItem(t.label, t.name);
    ListTable->setCurrentIndex(0);
    MajListIndex();
    core::RestoreFormPosition(this);
    return true;
}

QString frmListeIndex::currentTable() const
{
    // The combo's data holds the table name, while its text is the label shown to the user.
    return ListTable->currentData().toString();
}

void frmListeIndex::MajListIndex()
{
    ListInd->clear();
    // With no database or no table selected, the list stays empty, and refreshButtons then
    // disables it along with Delete and Modify.
    if (m_db && !currentTable().isEmpty())
        for (const dao::Index& x : SearchIndexes(*m_db).Indexes(currentTable()))
            ListInd->addItem(x.Name);
    // The first index is selected so that Enter, Modify and Delete act on something without a
    // click.
    if (ListInd->count() > 0)
        ListInd->setCurrentRow(0);
    refreshButtons();
}

void frmListeIndex::refreshButtons()
{
    const int n = ListInd->count();
    // Delete needs at least one index. Modify needs between 1 and 10 indexes, so with 11 indexes
    // Modifier returns nullptr and Enter does nothing. Create stays enabled.
    ListInd->setEnabled(n > 0);
    Bouton[2]->setEnabled(n > 0);
    Bouton[3]->setEnabled(n >= 1 && n <= 10);
    Bouton[1]->setEnabled(true);
}

frmListeIndex1* frmListeIndex::Creer()
{
    // Below the main window: this list is disabled while its editor is open, and a disabled
    // window disables its child windows.
    m_editor = new frmListeIndex1(this, m_db, core::WindowManager::instance().mainWindow());
    // With no index name, the editor opens in creation mode for the current table.
    m_editor->Activeform(currentTable());
    core::WindowManager::instance().OpenWindow(this, m_editor);
    return m_editor;
}

frmListeIndex1* frmListeIndex::Modifier()
{
    // The same rule as the Modify button: the call returns nullptr when the button is disabled or
    // no line is selected.
    if (!Bouton[3]->isEnabled() || !ListInd->currentItem())
        return nullptr;
    m_editor = new frmListeIndex1(this, m_db, core::WindowManager::instance().mainWindow());
    m_editor->Activeform(currentTable(), ListInd->currentItem()->text());
    core::WindowManager::instance().OpenWindow(this, m_editor);
    return m_editor;
}

bool frmListeIndex::Supprimer()
{
    QListWidgetItem* item = ListInd->currentItem();
    if (!item) {
        ListInd->setFocus();
        return false;
    }
    // Only answer 1 of the message, the Confirm button, goes on; any other answer keeps the index.
    if (core::ShowMessage(QStringLiteral("?#Confirmez-vous la suppression de l'index ") + item->text() + QStringLiteral("?"),
            QStringLiteral("Attention"), QStringLiteral("&Confirmer;+-&Annuler"))
        != 1)
        return false;
    // The row is read before the wait cursor and the delete so that the matching list item can be
    // removed afterwards.
    const int row = ListInd->currentRow();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool done = false;
    try {
        // Delete returning false, or an engine error shown as a message, leaves the item in the
        // list and the function returns false.
        done = SearchIndexes(*m_db).Delete(currentTable(), item->text());
    } catch (const vb::RuntimeError& e) {
        core::ShowMessage(QStringLiteral("!#") + e.description());
    }
    QApplication::restoreOverrideCursor();
    if (!done)
        return false;
    // Only the list line is removed; the list is not reread from the database.
    delete ListInd->takeItem(row);
    // The line above takes the selection: deleting row 3 selects row 2, deleting row 0 selects the
    // new row 0.
    ListInd->setCurrentRow(std::max(0, row - 1));
    refreshButtons();
    return true;
}

void frmListeIndex::closeEvent(QCloseEvent* event)
{
    // The open editor closes first; its own close handler calls MajListIndex on this window while
    // this window is still closing.
    if (m_editor)
        m_editor->close();
    core::SaveFormPosition(this);
    QWidget::closeEvent(event);
}

void frmListeIndex::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape is consumed here, so it never reaches QWidget's default key handling.
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter opens the editor only under the same conditions as a click on the visible, enabled
        // Modify button.
        if (Bouton[3]->isEnabled() && Bouton[3]->isVisible())
            Modifier();
        return;
    case Qt::Key_F9:
        Creer();
        return;
    case Qt::Key_F10:
        if (Bouton[2]->isEnabled())
            Supprimer();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

frmListeIndex* OpenSearchIndexWindow()
{
    auto* window = new frmListeIndex;
    // A window with no table to offer is deleted at once, and the caller gets nullptr.
    if (!window->Activeform()) {
        delete window;
        return nullptr;
    }
    if (!core::WindowManager::instance().OpenWindow(core::WindowManager::instance().mainWindow(), window))
        return nullptr;
    // The warning about a long treatment comes after the window is already open; refusing it
    // closes the window, and WA_DeleteOnClose then deletes it.
    if (core::ShowMessage(QStringLiteral("i#Suivant la taille de votre base de données")
                + QStringLiteral("@et la complexité de votre table") + QStringLiteral("@ce traitement peut être long.")
                + QStringLiteral("@@Confirmez-vous l'accès à cette option ?"),
            QStringLiteral("Information"), QStringLiteral("+&Oui;-&Non"))
        != 1) {
        window->close();
        return nullptr;
    }
    return window;
}

// --- Editor --------------------------------------------------------------------------------------

frmListeIndex1::frmListeIndex1(frmListeIndex* caller, std::shared_ptr<dao::Database> database, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_caller(caller), m_db(std::move(database))
{
    setObjectName(QStringLiteral("frmListeIndex1"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Nom de l'index :"), this), 0, 0);
    Saisie = new QLineEdit(this);
    Saisie->setObjectName(QStringLiteral("Saisie"));
    // The name is at most 10 characters; the validator below limits which characters it may hold.
    Saisie->setMaxLength(10);
    // Letters, blanks and digits: the name is quoted in the engine's statements.
    Saisie->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9 ]*")), Saisie));
    layout->addWidget(Saisie, 0, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Liste des champs de la table"), this), 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("Liste des champs index"), this), 1, 2);
    ListChp = new QListWidget(this);
    ListChp->setObjectName(QStringLiteral("ListChp"));
    ListChp->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListInd = new QListWidget(this);
    ListInd->setObjectName(QStringLiteral("ListInd"));
    ListInd->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(ListChp, 2, 0);
    auto* middle = new QVBoxLayout;
    BtList[0] = CaptionButton(this, QStringLiteral("&Ajouter (ASC)"), "BtList", 0);
    BtList[1] = CaptionButton(this, QStringLiteral("Ajouter (&DEC)"), "BtList", 1);
    BtList[2] = CaptionButton(this, QStringLiteral("&Enlever"), "BtList", 2);
    for (QPushButton* b : BtList)
        middle->addWidget(b);
    middle->addStretch();
    layout->addLayout(middle, 2, 1);
    layout->addWidget(ListInd, 2, 2);
    auto* buttons = new QHBoxLayout;
    Bouton[1] = CaptionButton(this, QStringLiteral("&Valider; F2 "), "Bouton", 1);
    Bouton[0] = CaptionButton(this, QStringLiteral("&Quitter;Ech"), "Bouton", 0);
    buttons->addStretch();
    buttons->addWidget(Bouton[1]);
    buttons->addWidget(Bouton[0]);
    layout->addLayout(buttons, 3, 0, 1, 3);
    connect(BtList[0], &QPushButton::clicked, this, [this] { Ajouter(false); });
    connect(BtList[1], &QPushButton::clicked, this, [this] { Ajouter(true); });
    connect(BtList[2], &QPushButton::clicked, this, [this] { Enlever(); });
    connect(ListChp, &QListWidget::itemDoubleClicked, this, [this] { Ajouter(false); });
    connect(ListInd, &QListWidget::itemDoubleClicked, this, [this] { Enlever(); });
    connect(Bouton[1], &QPushButton::clicked, this, [this] { Valider(); });
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
}

void frmListeIndex1::Activeform(const QString& table, const QString& index)
{
    // m_index keeps the name the index had when the editor opened; Valider passes it to Save so a
    // renamed index can replace the old one.
    m_table = table;
    m_index = index;
    m_rows.clear();
    SearchIndexes indexes(*m_db);
    // Each table field becomes a row with order 0, outside the index, until an existing index puts
    // it in.
    for (const OfferedField& f : indexes.Fields(table))
        m_rows.push_back({ f.name, f.label, 0, false });
    if (index.isEmpty()) {
        setWindowTitle(QStringLiteral("Création d'un index"));
    } else {
        setWindowTitle(QStringLiteral("Modification de l'index ") + index);
        Saisie->setText(index);
        // The index is matched by name without regard to case; its fields then get orders 1, 2, …
        // in the index's own order.
        for (const dao::Index& x : indexes.Indexes(table)) {
            if (x.Name.compare(index, Qt::CaseInsensitive) != 0)
                continue;
            int order = 0;
            for (const dao::IndexField& f : x.Fields)
                for (Row& r : m_rows)
                    if (r.name.compare(f.Name, Qt::CaseInsensitive) == 0) {
                        // The counter grows only on a match, so index fields that are not in the
                        // offered fields leave no gap: index (B, X, A), with X not offered, gives
                        // B order 1 and A order 2.
                        r.order = ++order;
                        r.descending = f.Descending;
                    }
        }
    }
    refill();
    core::RestoreFormPosition(this);
}

void frmListeIndex1::refill()
{
    // Both lists are rebuilt from m_rows, the single source of the field state; the items keep the
    // field name as their user data.
    ListChp->clear();
    ListInd->clear();
    std::vector<const Row*> in;
    for (const Row& r : m_rows) {
        if (r.order == 0) {
            auto* item = new QListWidgetItem(r.label, ListChp);
            item->setData(Qt::UserRole, r.name);
        } else {
            in.push_back(&r);
        }
    }
    // The index list shows fields by rising order, and the field list keeps the table's field
    // order.
    std::sort(in.begin(), in.end(), [](const Row* a, const Row* b) { return a->order < b->order; });
    const QFontMetrics metrics(ListInd->font());
    for (const Row* r : in) {
        // Labels wider than 130 pixels are cut with an ellipsis on the right so the tab-separated
        // direction stays readable.
        const QString shown = metrics.horizontalAdvance(r->label) > 130 ? metrics.elidedText(r->label, Qt::ElideRight, 130) : r->label;
        auto* item = new QListWidgetItem(shown + QLatin1Char('\t') + (r->descending ? QStringLiteral("DEC") : QStringLiteral("ASC")), ListInd);
        item->setData(Qt::UserRole, r->name);
    }
}

void frmListeIndex1::Ajouter(bool descending)
{
    // last is the highest order in use; new fields are numbered after it, so with orders 1 and 2
    // taken, two selected fields get 3 and 4 in their list order.
    int last = 0;
    for (const Row& r : m_rows)
        last = std::max(last, r.order);
    for (int i = 0; i < ListChp->count(); ++i) {
        if (!ListChp->item(i)->isSelected())
            continue;
        for (Row& r : m_rows)
            if (r.name == ListChp->item(i)->data(Qt::UserRole).toString()) {
                r.order = ++last;
                r.descending = descending;
            }
    }
    refill();
}

void frmListeIndex1::Enlever()
{
    // Selected index fields go back to order 0; the others keep their relative order.
    for (int i = 0; i < ListInd->count(); ++i) {
        if (!ListInd->item(i)->isSelected())
            continue;
        for (Row& r : m_rows)
            if (r.name == ListInd->item(i)->data(Qt::UserRole).toString())
                r.order = 0;
    }
    // The later fields move up.
    std::vector<Row*> in;
    // Renumbering keeps the orders contiguous: orders 1, 2, 3 with 2 removed become 1 and 2, so
    // Ajouter keeps appending after the last field.
    for (Row& r : m_rows)
        if (r.order > 0)
            in.push_back(&r);
    std::sort(in.begin(), in.end(), [](const Row* a, const Row* b) { return a->order < b->order; });
    for (size_t i = 0; i < in.size(); ++i)
        in[i]->order = int(i) + 1;
    refill();
}

std::vector<dao::IndexField> frmListeIndex1::indexFields() const
{
    // Only rows with an order above 0 are in the index, and they are sorted so the first field
    // added comes first.
    std::vector<const Row*> in;
    for (const Row& r : m_rows)
        if (r.order > 0)
            in.push_back(&r);
    std::sort(in.begin(), in.end(), [](const Row* a, const Row* b) { return a->order < b->order; });
    std::vector<dao::IndexField> fields;
    for (const Row* r : in)
        fields.push_back({ r->name, r->descending });
    return fields;
}

bool frmListeIndex1::Valider()
{
    // The validator lets blanks through, so a name of blanks only is trimmed to empty and refused
    // here.
    const QString name = Saisie->text().trimmed();
    if (name.isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Le nom de l'index doit être renseigné."), QStringLiteral("Contrôle de saisie"));
        Saisie->setFocus();
        return false;
    }
    // An index needs at least one field; the editor stays open for the user to add one.
    if (indexFields().empty()) {
        core::ShowMessage(QStringLiteral("!#Aucun champ n'est retenu pour cet index."), QStringLiteral("Contrôle de saisie"));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    core::ShowStatusMessage(QStringLiteral("Création en cours..."));
    QString message;
    try {
        // Save returns an empty text on success and a message to show otherwise; an engine error
        // becomes such a message with the same prefix.
        message = SearchIndexes(*m_db).Save(m_table, name, indexFields(), m_index);
    } catch (const vb::RuntimeError& e) {
        message = QStringLiteral("!#") + e.description();
    }
    // The status text and the wait cursor are cleared on both paths, before any message is shown.
    core::ShowStatusMessage({});
    QApplication::restoreOverrideCursor();
    if (!message.isEmpty()) {
        core::ShowMessage(message);
        Saisie->setFocus();
        return false;
    }
    // Closing runs closeEvent, which refreshes the caller's list so the saved index appears there.
    close();
    return true;
}

void frmListeIndex1::keyPressEvent(QKeyEvent* event)
{
    // Escape is swallowed, so the editor closes only through Quit or the window's own close.
    if (event->key() == Qt::Key_Escape)
        return;
    if (event->key() == Qt::Key_F2) {
        Valider();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmListeIndex1::closeEvent(QCloseEvent* event)
{
    core::SaveFormPosition(this);
    // m_caller becomes null if the list window was deleted first, and then nothing is refreshed.
    if (m_caller)
        m_caller->MajListIndex();
    QWidget::closeEvent(event);
}

} // namespace fo::admin
