// The parameter-set list.
#include "reportdesign/ui/frmListeParam.h"

#include "app/company/CompanySession.h"
#include "core/data/DataAccess.h"
#include "core/errors/ReportError.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/RuntimeError.h"
#include "report/engine/ReportServices.h"
#include "report/layouts/RubricCatalogue.h"
#include "reportdesign/StandardFiles.h"
#include "reportdesign/ui/ImportExport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace fo::reportdesign {

namespace {

// Item data role for a tree item's type code; CodeRole + 1 holds whether the item opens expanded.
// Items with an empty code are groups, not types.
constexpr int CodeRole = Qt::UserRole;

// Prefers the report services' parameter database and falls back to the company session's when
// that one is null. The result may still be null, so every caller checks it.
std::shared_ptr<dao::Database> openCompanyParams()
{
    std::shared_ptr<dao::Database> db = report::reportServices().paramDatabase;
    return db ? db : app::companySession().paramDatabase();
}

// The rubric catalogue file, resolved through StandardFile. It is read both for the type tree and
// for each type's maximum count of sets.
QString cataloguePath()
{
    return StandardFile(report::RubricCatalogue::fileName());
}

} // namespace

// Builds the type tree on the left, the set list on the right and the button row below. load()
// then fills the tree, a chosen type fills the list, and Validate or Cancel ends the window by
// hiding it.
frmListeParam::frmListeParam(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmListeParam"));
    setWindowTitle(QStringLiteral("Ouvrir"));
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    OutLine = new QTreeWidget(this);
    OutLine->setObjectName(QStringLiteral("OutLine"));
    OutLine->setHeaderHidden(true);
    // Groups open and close by the list's own choice (click, Enter, space), never twice.
    OutLine->setItemsExpandable(false);
    OutLine->setRootIsDecorated(false);
    // Both lists send their key presses to eventFilter first, so Enter, space, the arrows, Escape
    // and the function keys behave the same whichever list has focus.
    OutLine->installEventFilter(this);
    lst = new QListWidget(this);
    lst->setObjectName(QStringLiteral("lst"));
    lst->installEventFilter(this);
    auto* typeLabel = new QLabel(QStringLiteral("Type :"), this);
    typeLabel->setBuddy(OutLine);
    auto* listLabel = new QLabel(QStringLiteral("Paramétrages :"), this);
    listLabel->setBuddy(lst);
    left->addWidget(typeLabel);
    left->addWidget(OutLine, 1);
    right->addWidget(listLabel);
    right->addWidget(lst, 1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    layout->addLayout(columns, 1);

    auto* row = new QHBoxLayout;
    // The vector index is the index Bouton_Click receives: 0 cancels, 1 validates, 2 imports and 3
    // exports. The row lays the buttons out in another order.
    Bouton = { core::makeBouton(this, QStringLiteral("&Annuler;Ech"), 0),
        core::makeBouton(this, QStringLiteral("&Valider;F2"), 1),
        core::makeBouton(this, QStringLiteral("&Importer;F6"), 2),
        core::makeBouton(this, QStringLiteral("&Exporter;F7"), 3) };
    Bouton[2]->setToolTip(QStringLiteral("Importer un paramétrage"));
    Bouton[3]->setToolTip(QStringLiteral("Exporter un paramétrage"));
    row->addWidget(Bouton[2]);
    row->addWidget(Bouton[3]);
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);
    for (int i = 0; i < int(Bouton.size()); ++i)
        connect(Bouton[size_t(i)], &QPushButton::clicked, this, [this, i] { Bouton_Click(i); });
    // Validate stays off until selectionChanged finds an entry it may act on.
    Bouton[1]->setEnabled(false);

    // Only a click chooses an item here; Enter and space reach chooseItem through eventFilter.
    connect(OutLine, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { chooseItem(item); });
    connect(lst, &QListWidget::currentRowChanged, this, [this] { selectionChanged(); });
    // A double click on a set acts as Validate.
    connect(lst, &QListWidget::itemDoubleClicked, this, [this] { Bouton_Click(1); });
    resize(560, 380);
}

// Keeps the given rows and sets m_importRowsGiven, so readRows never replaces them from the
// database. It also forces Import mode, so it must be called before load().
void frmListeParam::InitRcsImport(std::vector<ParamSetRow> rows)
{
    m_rows = std::move(rows);
    m_importRowsGiven = true;
    m_mode = ParamListMode::Import;
}

void frmListeParam::setValidateCaption(const QString& caption)
{
    Bouton[1]->setCaption(caption);
}

// Given import rows stay as they are. Otherwise the rows are read again on every call, so after a
// deletion, import or export the list shows what the database now holds. Throws RuntimeError 3420
// when no database is open; load, validate and importExport catch it.
void frmListeParam::readRows()
{
    if (m_importRowsGiven)
        return;
    const std::shared_ptr<dao::Database> db = openCompanyParams();
    if (!db)
        throw vb::RuntimeError(3420, QStringLiteral("Objet incorrect ou qui n'est plus défini."));
    m_rows = ParamSetList::ReadRows(*db);
}

bool frmListeParam::load()
{
    const bool importing = m_mode == ParamListMode::Import;
    // Import and export are offered only in Open mode; Bouton_Click ignores them in the other
    // modes as well.
    Bouton[2]->setVisible(m_mode == ParamListMode::Open);
    Bouton[3]->setVisible(m_mode == ParamListMode::Open);
    try {
        readRows();
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("ListeParam"));
        return false;
    }
    // In import mode the tree keeps only the types that occur among the given rows.
    std::vector<ReportTypeNode> tree = ParamSetList::ReadReportTypeTree(cataloguePath());
    if (importing)
        tree = ParamSetList::KeepTypes(tree, ParamSetList::TypesOf(m_rows));

    OutLine->clear();
    // The nodes come in depth-first order with a level each. The stack holds the last item of
    // every open level, and popping it until its top is shallower makes the new item a child of
    // the nearest shallower node. For levels 0, 1, 1, 0, the second node goes under the first, the
    // third replaces the second under the first, and the fourth pops everything and becomes a top
    // item.
    std::vector<QTreeWidgetItem*> parents; // the last item at each level
    std::vector<int> levels;
    for (const ReportTypeNode& node : tree) {
        while (!levels.empty() && levels.back() >= node.level) {
            levels.pop_back();
            parents.pop_back();
        }
        auto* item = parents.empty() ? new QTreeWidgetItem(OutLine) : new QTreeWidgetItem(parents.back());
        item->setText(0, node.text);
        item->setData(0, CodeRole, node.code);
        // In import mode every group opens, so the types that are kept show without a click.
        item->setData(0, CodeRole + 1, node.expanded || importing);
        parents.push_back(item);
        levels.push_back(node.level);
    }
    // A folder icon marks only groups, meaning items with no code that have children. Expansion is
    // applied after the whole tree is built, once every child exists.
    const QIcon folder = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (QTreeWidgetItemIterator it(OutLine); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->data(0, CodeRole).toString().isEmpty() && item->childCount() > 0)
            item->setIcon(0, folder);
        item->setExpanded(item->data(0, CodeRole + 1).toBool());
    }
    // Making the first item current does not fill the list: only chooseItem does, through a click,
    // Enter or space.
    if (OutLine->topLevelItemCount() > 0)
        OutLine->setCurrentItem(OutLine->topLevelItem(0));
    return true;
}

// Searches every level with a case-insensitive comparison. An empty code never matches, so groups
// are never returned.
QTreeWidgetItem* frmListeParam::typeItem(const QString& code) const
{
    for (QTreeWidgetItemIterator it(OutLine); *it; ++it)
        if ((*it)->data(0, CodeRole).toString().compare(code, Qt::CaseInsensitive) == 0 && !code.isEmpty())
            return *it;
    return nullptr;
}

// A group toggles its expansion and empties the type and the list, which disables Validate. A type
// becomes m_type and fills the list.
void frmListeParam::chooseItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    OutLine->setCurrentItem(item);
    const QString code = item->data(0, CodeRole).toString();
    if (code.isEmpty()) {
        // Because the tree's own expansion is off, this toggle is the only way a group opens or
        // closes.
        item->setExpanded(!item->isExpanded());
        m_type.clear();
        m_entries.clear();
        lst->clear();
        selectionChanged();
        return;
    }
    m_type = code;
    fillList();
}

int frmListeParam::maximumOf(const QString& type) const
{
    const auto entry = report::RubricCatalogue::readType(cataloguePath(), type);
    // A type missing from the catalogue is given a maximum of 99.
    return entry ? entry->maximumSets() : 99;
}

void frmListeParam::fillList()
{
    // The entries come from the rows of the type, filtered by the mode and the type's maximum.
    // With no type chosen the list is left empty.
    m_entries = m_type.isEmpty() ? std::vector<ParamSetEntry>()
                                 : ParamSetList::Entries(m_rows, m_type, m_mode, maximumOf(m_type));
    lst->clear();
    for (const ParamSetEntry& entry : m_entries)
        lst->addItem(entry.text);
    if (lst->count() > 0)
        lst->setCurrentRow(0);
    // Called explicitly so that Validate matches the new list even when the current row did not
    // change.
    selectionChanged();
}

void frmListeParam::selectionChanged()
{
    const int row = lst->currentRow();
    // In delete mode only an entry in range that is marked modifiable may be validated; the other
    // modes accept any entry.
    if (m_mode == ParamListMode::Delete)
        Bouton[1]->setEnabled(row >= 0 && row < int(m_entries.size()) && m_entries[size_t(row)].modifiable);
    else
        Bouton[1]->setEnabled(lst->count() > 0);
}

void frmListeParam::Bouton_Click(int index)
{
    switch (index) {
    case 0:
        cancel();
        break;
    case 1:
        validate();
        break;
    case 2:
    case 3:
        if (m_mode == ParamListMode::Open)
            importExport(index == 2 ? 0 : 1);
        break;
    default:
        break;
    }
}

void frmListeParam::validate()
{
    const int row = lst->currentRow();
    // No current row, or one beyond the entries, is answered with a message and leaves the window
    // open.
    if (row < 0 || row >= int(m_entries.size())) {
        core::ShowMessage(QStringLiteral("!#Sélectionnez d'abord un paramétrage."), QStringLiteral("Erreur"));
        return;
    }
    const ParamSetEntry entry = m_entries[size_t(row)];
    if (m_mode != ParamListMode::Delete) {
        // In Open or Import mode the choice is type, number and name. Hiding the window ends the
        // modal wait in ChooseParamSet, which then reads the choice.
        m_choice = { m_type, entry.number, entry.name };
        hide();
        return;
    }
    if (!entry.modifiable)
        return;
    // ShowMessage answers 1 for the first button, "&Oui"; any other answer keeps the set.
    if (core::ShowMessage(QStringLiteral("!#Confirmez la suppression du@paramétrage \"") + entry.name
                + QStringLiteral("\"."),
            QStringLiteral("Suppression"), QStringLiteral("&Oui;+-&Non"))
        != 1)
        return;
    try {
        const std::shared_ptr<dao::Database> db = openCompanyParams();
        if (!db)
            return;
        // The Param table is opened through its TypNum index and searched for the type and the set
        // number as a 16-bit value.
        auto rs = db->OpenRecordset(QStringLiteral("Param"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("TypNum"));
        rs->Seek(QStringLiteral("="), { vb::Variant(m_type), vb::Variant(qint16(entry.number)) });
        // A set another station removed meanwhile is gone all the same.
        if (!rs->NoMatch())
            core::DeleteRecord(*rs);
        rs->Close();
        // The rows are read again so that the count passed to m_afterDelete and the refilled list
        // no longer hold the deleted set.
        readRows();
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("ListeParam"));
    }
    // The callback learns whether the type still has room. For example, with a maximum of 3 and 2
    // sets left it receives true.
    if (m_afterDelete)
        m_afterDelete(m_type, ParamSetList::CountOfType(m_rows, m_type) < maximumOf(m_type));
    fillList();
}

void frmListeParam::cancel()
{
    // An empty choice is the answer ChooseParamSet gives for nothing chosen.
    m_choice = {};
    hide();
}

void frmListeParam::importExport(int typeIE)
{
    const int row = lst->currentRow();
    // Number 0 stands for no row or for the new-set entry, and import accepts it.
    int number = 0;
    if (row >= 0 && row < int(m_entries.size()))
        number = m_entries[size_t(row)].number;
    // The "Nouveau Paramétrage" entry is no set to export.
    if (typeIE == 1 && number == 0) {
        core::ShowMessage(QStringLiteral("!#Sélectionnez d'abord un paramétrage."),
            QStringLiteral("Export de paramétrage"));
        return;
    }
    // After the import or export the rows are read again and the list refilled, so an imported set
    // shows at once.
    ImportExport(this, typeIE, m_type, number);
    try {
        readRows();
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("ListeParam"));
    }
    fillList();
}

int frmListeParam::helpTopic() const
{
    switch (m_mode) {
    case ParamListMode::Delete:
        return 21;
    case ParamListMode::Import:
        return 16;
    case ParamListMode::Open:
        break;
    }
    return 3;
}

// Only key presses on the two lists are handled. In the tree, Enter or space chooses the current
// item and Right moves to the list. In the list, Enter validates and Left returns to the tree.
// Escape and F1 to F12 are passed to the window's keyPressEvent and consumed, and every other key
// goes on as usual.
bool frmListeParam::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != OutLine && watched != lst))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (watched == OutLine) {
        if (enter || k == Qt::Key_Space) {
            chooseItem(OutLine->currentItem());
            return true;
        }
        if (k == Qt::Key_Right) {
            lst->setFocus();
            return true;
        }
    } else {
        if (enter) {
            Bouton_Click(1);
            return true;
        }
        if (k == Qt::Key_Left) {
            OutLine->setFocus();
            return true;
        }
    }
    if (k == Qt::Key_Escape || (k >= Qt::Key_F1 && k <= Qt::Key_F12)) {
        keyPressEvent(key);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmListeParam::keyPressEvent(QKeyEvent* event)
{
    // F1 without modifiers opens the help topic of the current mode. Other keys go to FormKeyDown
    // first, and to QWidget only when FormKeyDown does not handle them.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        core::ShowHelp(this, helpTopic());
        event->accept();
        return;
    }
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void frmListeParam::closeEvent(QCloseEvent* event)
{
    // The close box answers as "&Annuler".
    event->ignore();
    // The window is hidden with an empty choice instead of closing, so ChooseParamSet still reads
    // the answer and calls WindowClosed itself.
    cancel();
}

// The window is parented to the main window and opened from the opener, or from the active window
// when the opener is null. The mode, import rows, title, button caption and callback are all set
// before load(). A failed load answers an empty choice, and the choice is read only when
// OpenWindow reports success. The unique_ptr deletes the window on every return.
ParamSetChoice ChooseParamSet(QWidget* opener, const ParamListRequest& request)
{
    QWidget* from = opener ? opener : QApplication::activeWindow();
    auto window = std::make_unique<frmListeParam>(core::WindowManager::instance().mainWindow());
    window->setMode(request.mode);
    if (request.mode == ParamListMode::Import)
        window->InitRcsImport(request.importRows);
    window->setWindowTitle(request.caption);
    window->setValidateCaption(request.validateCaption);
    window->setAfterDelete(request.afterDelete);
    if (!window->load())
        return {};
    core::CenterForm(window.get());
    ParamSetChoice choice;
    if (core::OpenWindow(from, window.get(), window->OutLine, core::openmode::Modal))
        choice = window->choice();
    core::WindowClosed(window.get());
    return choice;
}

} // namespace fo::reportdesign
