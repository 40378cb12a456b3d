// The export definitions window.
#include "admin/ui/FrmExport.h"

#include "admin/export/ExportCriteria.h"
#include "admin/export/ExportRun.h"
#include "admin/ui/FrmTables.h"
#include "app/company/CompanySession.h"
#include "core/state/ProgramState.h"
#include "core/errors/ReportError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "lists/ui/ListWindows.h"
#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"
#include "platform/forms/StdBout.h"
#include "report/ui/EditionFilterContext.h"
#include "report/ui/EditionFilterInstall.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace fo::admin {

namespace {

QString title() { return ExportRun::title(); }

int ask(const QString& text, const QString& buttons = {})
{
    return core::ShowMessage(text, title(), buttons);
}

std::shared_ptr<dao::Database> company() { return app::companySession().companyDatabase(); }

// Captions are shown, and the one-letter codes are kept as item data. fieldText and setFieldText
// work on the codes, so a definition stores "O", "N" or the type letter rather than the caption.
QComboBox* choice(QWidget* parent, std::initializer_list<std::pair<const char*, const char*>> items)
{
    auto* box = new QComboBox(parent);
    for (const auto& [caption, letter] : items)
        box->addItem(QString::fromUtf8(caption), QString::fromLatin1(letter));
    return box;
}

// Hands the list's answer to the window without being the window.
class ExportListOwner : public core::ListOwner {
public:
    explicit ExportListOwner(FrmExport* window) : m_window(window) {}
    // The answer is dropped once the window is gone: it deletes itself on close and the QPointer
    // then reads null.
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override
    {
        if (m_window)
            m_window->FromQELListe(list, listType, index);
    }

private:
    QPointer<FrmExport> m_window;
};

} // namespace

// Builds ten fields, Saisie[0] to Saisie[9], each with its Label. Fields 0 to 7 go in the grid.
// Fields 8 and 9 hold the length and format of the selected column and sit under the selection
// list.
FrmExport::FrmExport(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmExport"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title());
    static const char* const labels[] = {"Nom de l'export :", "Table à exporter:", "Type d'export:", "Nom du Fichier à générer:",
        "Enregistrement Entête:", "Séparateurs:", "Suppression des espaces:", "Nom de la Base ACCESS:", "Longueur :", "Format :"};
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Field 2 is the type combo, 4 and 6 are yes/no combos, and every other field is a line edit.
    for (int i = 0; i < 10; ++i) {
        QWidget* field = nullptr;
        if (i == 2)
            field = choice(this, {{"ACCESS", "A"}, {"ASCII Délimité", "D"}, {"ASCII Fiscal", "F"}, {"ASCII Pur", "P"}, {"EXCEL", "E"}});
        else if (i == 4 || i == 6)
            field = choice(this, {{"Oui", "O"}, {"Non", "N"}});
        else {
            auto* edit = new QLineEdit(this);
            // Maximum length by field index; entries 2, 4 and 6 are never used because those
            // fields are combos.
            static const int lengths[] = {20, 40, 1, 50, 1, 6, 1, 40, 5, 40};
            edit->setMaxLength(lengths[i]);
            if (i == 8)
                edit->setValidator(new QIntValidator(0, 32767, edit));
            // The name and table are upper-cased as typed. setText moves the cursor to the end, so
            // its place is put back.
            if (i <= 1)
                connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& t) {
                    const int at = edit->cursorPosition();
                    edit->setText(t.toUpper());
                    edit->setCursorPosition(at);
                });
            field = edit;
        }
        field->setObjectName(QStringLiteral("Saisie%1").arg(i));
        // eventFilter turns focus in and out of each field into enterField and leaveField, and
        // handles F4 and Enter.
        field->installEventFilter(this);
        Saisie[size_t(i)] = field;
        Label[size_t(i)] = new QLabel(QString::fromUtf8(labels[i]), this);
        if (i < 8) {
            grid->addWidget(Label[size_t(i)], i, 0);
            grid->addWidget(field, i, 1);
        }
    }
    layout->addLayout(grid);
    // A type change counts as an edit only outside loading. showByKind runs in every case, so a
    // loaded definition also shows the fields of its type.
    connect(static_cast<QComboBox*>(Saisie[2]), &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            m_modified = true;
        showByKind();
    });
    for (int i : {4, 6})
        connect(static_cast<QComboBox*>(Saisie[size_t(i)]), &QComboBox::currentIndexChanged, this, [this] {
            if (!m_loading)
                m_modified = true;
        });

    auto* lists = new QHBoxLayout;
    auto* available = new QGroupBox(QStringLiteral("Disponible"), this);
    auto* availableLayout = new QVBoxLayout(available);
    ListSource = new QListWidget(available);
    ListSource->setObjectName(QStringLiteral("ListSource"));
    availableLayout->addWidget(ListSource);
    auto* middle = new QVBoxLayout;
    // Bouton_Click dispatches on these indexes; buttons 5 to 8 edit the selection list.
    Bouton[5] = core::makeBouton(this, QStringLiteral("&Ajouter;Espace"), 5);
    Bouton[6] = core::makeBouton(this, QStringLiteral("&Supprimer ; Suppr."), 6);
    Bouton[7] = core::makeBouton(this, QStringLiteral("Monter"), 7);
    Bouton[8] = core::makeBouton(this, QStringLiteral("Descendre"), 8);
    for (int i : {5, 6, 7, 8})
        middle->addWidget(Bouton[size_t(i)]);
    middle->addStretch();
    auto* selected = new QGroupBox(QStringLiteral("Sélection"), this);
    auto* selectedLayout = new QVBoxLayout(selected);
    ListTarget = new QListWidget(selected);
    ListTarget->setObjectName(QStringLiteral("ListTarget"));
    selectedLayout->addWidget(ListTarget);
    auto* entryRow = new QHBoxLayout;
    for (int i : {8, 9}) {
        entryRow->addWidget(Label[size_t(i)]);
        entryRow->addWidget(Saisie[size_t(i)]);
    }
    selectedLayout->addLayout(entryRow);
    lists->addWidget(available, 1);
    lists->addLayout(middle);
    lists->addWidget(selected, 1);
    layout->addLayout(lists);
    for (QListWidget* list : {ListSource, ListTarget})
        list->installEventFilter(this);

    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->hide();
    layout->addWidget(Progress);

    auto* row = new QHBoxLayout;
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F3"), 1);
    Bouton[2] = core::makeBouton(this, QStringLiteral("&Supprimer;F10"), 2);
    Bouton[3] = core::makeBouton(this, QStringLiteral("E&xporter;"), 3);
    Bouton[4] = core::makeBouton(this, QStringLiteral("&Filtre"), 4);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;ESC"), 0);
    row->addStretch();
    for (int i : {1, 2, 3, 4, 0})
        row->addWidget(Bouton[size_t(i)]);
    layout->addLayout(row);
    // Connects buttons 0 to 8, all nine that exist.
    for (int i = 0; i < 9; ++i)
        connect(Bouton[size_t(i)], &QPushButton::clicked, this, [this, i] { Bouton_Click(i); });
    connect(ListTarget, &QListWidget::currentRowChanged, this, [this] { selectionChanged(); });

    // These must exist before emptyForm: through fillAvailable it calls prepareFilter, which fills
    // m_context.
    m_listOwner = std::make_unique<ExportListOwner>(this);
    m_context = std::make_unique<report::EditionFilterContext>();
    m_context->window = this;
    m_context->filterButton = Bouton[4];
    m_context->reportType = objectName();
    m_context->noPrinterMemory = 1;

    Tables = new FrmTables(this);
    Tables->hide();
    try {
        // A failure to ensure the export table is reported, and the window still opens.
        if (auto db = company())
            ExportStore::EnsureExportTable(*db);
    } catch (const std::exception&) {
        core::ReportError(QStringLiteral("FrmExport (FL)"));
    }
    emptyForm();
    core::CenterForm(this);
}

// Releases the filter window whenever the window is destroyed, whether or not closeEvent ran.
FrmExport::~FrmExport()
{
    report::ReleaseEditionFilter(*m_context);
}

// A combo gives its code, a line edit its raw text; callers trim where they need to.
QString FrmExport::fieldText(int index) const
{
    QWidget* w = Saisie[size_t(index)];
    if (auto* box = qobject_cast<QComboBox*>(w))
        return box->currentData().toString();
    return static_cast<QLineEdit*>(w)->text();
}

// An unknown code, the empty one included, selects item 0 for the type combo (ACCESS) and item 1
// ("Non") for the yes/no combos. So emptyForm leaves type ACCESS and header and space removal at
// Non.
void FrmExport::setFieldText(int index, const QString& text)
{
    QWidget* w = Saisie[size_t(index)];
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        const int at = box->findData(text);
        box->setCurrentIndex(at >= 0 ? at : (index == 2 ? 0 : 1));
    } else {
        static_cast<QLineEdit*>(w)->setText(text);
    }
}

// Columns are taken in the selection list's order. Criteria written by an older version are passed
// on unchanged. Otherwise they come from the filter window, and with neither, filtre and tris stay
// empty.
ExportDefinition FrmExport::definition() const
{
    ExportDefinition d;
    d.nom = fieldText(0).trimmed();
    d.table = fieldText(1).trimmed();
    d.typeExport = fieldText(2);
    d.fichierExporte = fieldText(3).trimmed();
    d.enEntete = fieldText(4) == QLatin1String("O");
    d.separateur = fieldText(5);
    d.suppression = fieldText(6) == QLatin1String("O");
    d.nomAccess = fieldText(7).trimmed();
    for (int i = 0; i < ListTarget->count(); ++i)
        d.champs << ListTarget->item(i)->text();
    if (hasOlderCriteria()) {
        d.filtre = m_olderFiltre;
        d.tris = m_olderTris;
    } else if (m_context->filter) {
        d.filtre = report::FilterTagsToText(*m_context);
        d.tris = report::CriteriaControlsToText(m_context->filter->widget());
    }
    return d;
}

// Field name of a caption in the current table. A blank caption gives "" silently, and an unknown
// one gives "" with a message.
QString FrmExport::RetourneNom(const QString& NomClair)
{
    if (NomClair.trimmed().isEmpty())
        return {};
    auto db = company();
    const QString name = db ? ExportChecks::fieldOfCaption(*db, fieldText(1), NomClair) : QString();
    if (name.isEmpty())
        ask(QStringLiteral("!#Le Champ ") + NomClair + QStringLiteral(" n'existe pas dans cette table"));
    return name;
}

// A new filter window is made for the bracketed table: table "CLIENTS" gives "[CLIENTS]".
// editCriteria compares against this same form.
void FrmExport::prepareFilter()
{
    m_context->currentName = fieldText(0).trimmed();
    m_context->table = QLatin1Char('[') + fieldText(1).trimmed() + QLatin1Char(']');
    m_context->filter = report::MakeEditionFilterWindow(nullptr, this);
    m_context->filter->configure(true, false, m_context->sortField, m_context->table, this);
}

// Image 19 and a bold caption when criteria are set, image 18 otherwise.
void FrmExport::showFilterPicture()
{
    const bool set = hasOlderCriteria() || (m_context->filter && m_context->filter->IsDataInFiltre());
    Bouton[4]->setProperty("ImageType", set ? 19 : 18);
    QFont font = Bouton[4]->font();
    font.setBold(set);
    Bouton[4]->setFont(font);
}

// Clears both lists, so changing the table drops the chosen columns, and it rebuilds the filter
// window. Each column is shown by its NomClair property when that is not blank, else by its field
// name, and item data keeps its position. A table that cannot be read leaves the list empty.
void FrmExport::fillAvailable()
{
    ListSource->clear();
    ListTarget->clear();
    prepareFilter();
    auto db = company();
    const QString table = db ? ExportChecks::tableOf(*db, fieldText(1)) : QString();
    if (!table.isEmpty()) {
        try {
            int position = 0;
            for (const dao::Field& f : db->tableDef(table).Fields) {
                const dao::Property* p = dao::findProperty(f.Properties, QStringLiteral("NomClair"));
                const QString caption = p && !p->Value.toString().trimmed().isEmpty() ? p->Value.toString().trimmed() : f.Name;
                auto* item = new QListWidgetItem(FieldEntry::forField(caption, f), ListSource);
                item->setData(Qt::UserRole, position++);
            }
        } catch (const std::exception&) {
            ListSource->clear();
        }
    }
    refreshLengthFormat();
}

// Fields 4 to 6 show only for delimited ASCII "D". Field 7 shows only for ACCESS, where field 3
// names a table instead of a file.
void FrmExport::showByKind()
{
    const QString kind = fieldText(2);
    const bool access = kind == QLatin1String("A");
    const bool delimited = kind == QLatin1String("D");
    for (int i : {4, 5, 6}) {
        Saisie[size_t(i)]->setVisible(delimited);
        Label[size_t(i)]->setVisible(delimited);
    }
    Saisie[7]->setVisible(access);
    Label[7]->setVisible(access);
    Label[3]->setText(access ? QStringLiteral("Nom de la table:") : QStringLiteral("Nom du Fichier à générer:"));
    refreshLengthFormat();
}

// m_loading is held while the fields are written, so the writes do not count as user edits. The
// format stays locked for fiscal ASCII "F". Export needs a first column that is not blank.
void FrmExport::refreshLengthFormat()
{
    const QListWidgetItem* item = ListTarget->currentItem();
    const bool usable = item && !item->text().trimmed().isEmpty();
    m_loading = true;
    setFieldText(8, usable ? FieldEntry::lengthText(item->text()) : QString());
    setFieldText(9, usable ? FieldEntry::format(item->text()) : QString());
    m_loading = false;
    const bool format = usable && fieldText(2) != QLatin1String("F");
    Saisie[8]->setEnabled(usable);
    Label[8]->setEnabled(usable);
    Saisie[9]->setEnabled(format);
    Label[9]->setEnabled(format);
    Bouton[3]->setEnabled(ListTarget->count() > 0 && !ListTarget->item(0)->text().trimmed().isEmpty());
}

void FrmExport::selectionChanged()
{
    refreshLengthFormat();
}

// m_edited is the row recorded by enterField, so the length goes to the row the user was editing.
// Zero, negative or non-numeric input (toInt gives 0) is refused: the row is selected again and
// the focus sent back.
void FrmExport::leaveLength()
{
    if (m_edited < 0 || m_edited >= ListTarget->count())
        return;
    const QString value = fieldText(8).trimmed();
    QListWidgetItem* item = ListTarget->item(m_edited);
    if (value.toInt() <= 0) {
        core::ShowMessage(QStringLiteral("!#Vous devez saisir une longueur non nulle."), title());
        ListTarget->setCurrentRow(m_edited);
        core::SetControlFocus(Saisie[8]);
        return;
    }
    if (value != FieldEntry::lengthText(item->text())) {
        item->setText(FieldEntry::withLength(item->text(), value));
        m_modified = true;
    }
}

// Returns false on refusal, so Enter keeps the focus. After a new format the length field is read
// back from the entry, because withFormat may change it.
bool FrmExport::leaveFormat()
{
    if (m_edited < 0 || m_edited >= ListTarget->count())
        return true;
    QListWidgetItem* item = ListTarget->item(m_edited);
    const QString value = fieldText(9).trimmed();
    if (const QString refusal = FieldEntry::formatRefusal(value); !refusal.isEmpty()) {
        core::ShowMessage(refusal, title());
        ListTarget->setCurrentRow(m_edited);
        core::SetControlFocus(Saisie[9]);
        return false;
    }
    if (value != FieldEntry::format(item->text())) {
        item->setText(FieldEntry::withFormat(item->text(), value));
        m_loading = true;
        setFieldText(8, FieldEntry::lengthText(item->text()));
        m_loading = false;
        m_modified = true;
    }
    return true;
}

// The column is inserted after the current selected row, or at row 0 when none is current (-1 +
// 1). One column may be added more than once. With nothing chosen, the focus goes to the ACCESS
// base name when shown, else to the file name.
void FrmExport::addEntry()
{
    QListWidgetItem* source = ListSource->currentItem();
    if (!source) {
        core::SetControlFocus(Saisie[7]->isVisible() ? Saisie[7] : Saisie[3]);
        return;
    }
    const int at = ListTarget->currentRow() + 1;
    ListTarget->insertItem(at, source->text());
    ListTarget->setCurrentRow(at);
    m_modified = true;
    refreshLengthFormat();
}

// With no current row, the first press only selects row 0. Otherwise the row is deleted, and the
// same index, or the last row, becomes current.
void FrmExport::removeEntry()
{
    if (ListTarget->count() == 0) {
        core::SetControlFocus(Saisie[3]);
        return;
    }
    const int row = ListTarget->currentRow();
    if (row < 0) {
        ListTarget->setCurrentRow(0);
    } else {
        delete ListTarget->takeItem(row);
        ListTarget->setCurrentRow(qMin(row, ListTarget->count() - 1));
        core::SetControlFocus(ListTarget);
    }
    m_modified = true;
    refreshLengthFormat();
}

// Step -1 moves up and +1 moves down; a move past either end is ignored.
void FrmExport::moveEntry(int step)
{
    const int row = ListTarget->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= ListTarget->count())
        return;
    QListWidgetItem* item = ListTarget->takeItem(row);
    ListTarget->insertItem(to, item);
    ListTarget->setCurrentRow(to);
    m_modified = true;
    refreshLengthFormat();
}

// The check may ask whether to create a missing directory, and "Oui" (answer 1) agrees. On refusal
// its text is shown if it has any, and the focus goes to its field when that is 0 or more.
bool FrmExport::checkDefinition()
{
    auto db = company();
    if (!db)
        return false;
    const auto refusal = ExportChecks::checkDefinition(*db, definition(), [](const QString&) {
        return ask(QStringLiteral("?#Le repertoire saisi n'existe pas.@Voulez-vous le créer ?"), QStringLiteral("+&Oui;-&Non")) == 1;
    }, core::programState().companyFolder);
    if (!refusal)
        return true;
    if (!refusal->text.isEmpty())
        ask(refusal->text);
    if (refusal->field >= 0)
        core::SetControlFocus(Saisie[size_t(refusal->field)]);
    return false;
}

bool FrmExport::saveForm()
{
    if (!checkDefinition())
        return false;
    try {
        // The copy read at loading lets the store refuse a record saved elsewhere since then. In
        // that case the form is kept for reloading.
        if (!ExportStore::save(*company(), definition(), std::make_optional(m_read))) {
            ask(QStringLiteral("!#La fiche d'export ") + fieldText(0).trimmed()
                + QStringLiteral(" a été enregistrée sur un autre poste@depuis que vous l'avez chargée : rechargez-la avant de la modifier."));
            return false;
        }
    } catch (const std::exception&) {
        core::ReportError(QStringLiteral("FrmExport (DZ)"));
        return false;
    }
    emptyForm();
    return true;
}

// Fields are cleared under m_loading, and the older criteria and the read copy are dropped.
// fillAvailable then empties the lists and remakes the filter window. m_modified is reset last
// because the earlier steps may set it.
void FrmExport::emptyForm()
{
    m_loading = true;
    for (int i = 0; i < 8; ++i)
        setFieldText(i, QString());
    m_olderFiltre.clear();
    m_olderTris.clear();
    m_read.reset();
    m_loading = false;
    fillAvailable();
    showFilterPicture();
    showByKind();
    m_modified = false;
    if (Saisie[0]->isEnabled())
        core::SetControlFocus(Saisie[0]);
}

// Pending changes are offered for saving first. A read error is reported, and a name not found
// leaves the form as it is.
void FrmExport::loadDefinition(const QString& name)
{
    auto db = company();
    if (!db)
        return;
    if (m_modified && !fieldText(0).trimmed().isEmpty()
        && ask(QStringLiteral("?#La fiche a été modifiée, Voulez-vous la sauvegarder maintenant ?"), QStringLiteral("+&Oui;-&Non")) == 1)
        saveForm();
    std::optional<ExportDefinition> d;
    try {
        d = ExportStore::load(*db, name);
    } catch (const std::exception&) {
        core::ReportError(QStringLiteral("FrmExport (DZ)"));
        return;
    }
    if (!d)
        return;
    m_read = d;
    m_loading = true;
    setFieldText(0, d->nom);
    setFieldText(1, d->table);
    setFieldText(2, d->typeExport);
    setFieldText(3, d->fichierExporte);
    setFieldText(4, d->enEntete ? QStringLiteral("O") : QStringLiteral("N"));
    setFieldText(5, d->separateur);
    setFieldText(6, d->suppression ? QStringLiteral("O") : QStringLiteral("N"));
    setFieldText(7, d->nomAccess);
    m_olderFiltre.clear();
    m_olderTris.clear();
    m_loading = false;
    // Must come before the criteria and columns: it replaces the filter window they are written
    // into and empties the lists.
    fillAvailable();
    // Criteria of an older form cannot be shown in the filter window, so they are kept as text.
    if (ExportCriteria::isOlderForm(d->filtre, d->tris)) {
        m_olderFiltre = d->filtre;
        m_olderTris = d->tris;
    } else {
        report::TextToFilterTags(*m_context, d->filtre);
        if (m_context->filter) {
            report::TextToCriteriaControls(m_context->filter->widget(), d->tris);
            m_context->filter->TesterBtnQelliste();
        }
    }
    showFilterPicture();
    ListTarget->addItems(d->champs);
    m_modified = false;
    showByKind();
}

// A blank name only empties the form.
void FrmExport::deleteDefinition()
{
    const QString name = fieldText(0).trimmed();
    if (!name.isEmpty()) {
        // "Non" is the answer of Esc: a definition is never deleted by a key meant to go back.
        if (ask(QStringLiteral("?#Confirmez-vous la suppression de la fiche d'export ") + name + QStringLiteral("?"), QStringLiteral("+&Oui;-&Non")) != 1)
            return;
        try {
            ExportStore::remove(*company(), name);
        } catch (const std::exception&) {
            core::ReportError(QStringLiteral("FrmExport (DZ)"));
            return;
        }
    }
    emptyForm();
}

bool FrmExport::isActiveForProgress() const
{
    return isVisible();
}

// Ignored while the window is hidden. m_percent is set to -1 so the first DoProgress always
// paints.
void FrmExport::SetProgress(int total, int start)
{
    if (!isActiveForProgress())
        return;
    Progress->setValue(0);
    Progress->show();
    m_total = total;
    m_percent = -1;
    DoProgress(start);
}

// The wait cursor is pushed once. The percent is computed in 64 bits and clamped: n = 250 with
// total 1000 gives 25. The bar repaints only when the percent changes, so 10000 rows give at most
// 101 repaints. A total of 0 or less shows no percent.
void FrmExport::DoProgress(int n)
{
    if (!isActiveForProgress())
        return;
    if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_total <= 0)
        return;
    const int percent = qBound(0, int(qint64(n) * 100 / m_total), 100);
    if (percent != m_percent) {
        m_percent = percent;
        Progress->setValue(percent);
        Progress->repaint();
    }
}

// Pops every override cursor, any pushed elsewhere included.
void FrmExport::FinProgress()
{
    Progress->hide();
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void FrmExport::runExport()
{
    core::SetControlFocus(Saisie[0]);
    if (ask(QStringLiteral("?#Souhaitez-vous lancer la procédure d'exportation ?"), QStringLiteral("+&Oui;-&Non")) != 1)
        return;
    auto db = company();
    if (!db)
        return;
    ExportEnvironment env;
    env.company = db.get();
    env.companyFolder = core::programState().companyFolder;
    env.ask = [](const QString& text, const QString& t, const QString& buttons) { return core::ShowMessage(text, t, buttons); };
    env.setProgress = [this](int total, int start) { SetProgress(total, start); };
    env.doProgress = [this](int n) { DoProgress(n); };
    env.finProgress = [this] { FinProgress(); };
    // The window's criteria are passed only when no older criteria are kept; otherwise the run
    // uses the definition's filter text.
    if (m_context->filter && !hasOlderCriteria()) {
        ExportWindowCriteria criteria;
        criteria.where = m_context->filter->SqlWhere();
        criteria.order = m_context->filter->SqlOrder();
        for (int i = 0; i <= 5; ++i)
            criteria.tags << m_context->filter->tag(i);
        env.criteria = criteria;
    }
    const ExportOutcome out = ExportRun(env).run(definition());
    // Called again in case the run ended without it. Outcome focus -1 means the source list, 0 or
    // more a field, and anything else no change.
    FinProgress();
    if (out.focus == -1)
        core::SetControlFocus(ListSource);
    else if (out.focus >= 0)
        core::SetControlFocus(Saisie[size_t(out.focus)]);
}

// Needs a name and an existing table; otherwise the focus goes back to the name.
void FrmExport::editCriteria()
{
    auto db = company();
    if (!db || fieldText(0).trimmed().isEmpty() || ExportChecks::tableOf(*db, fieldText(1)).isEmpty()) {
        core::SetControlFocus(Saisie[0]);
        return;
    }
    if (hasOlderCriteria()) {
        // The earlier lines cannot be shown in the window: replaced only once the user agrees.
        if (ask(QStringLiteral("?#Le filtre et le tri de cet export ont été définis par une version antérieure."
                               "@Voulez-vous les remplacer ?"),
                QStringLiteral("&Oui;-+&Non"))
            != 1)
            return;
        m_olderFiltre.clear();
        m_olderTris.clear();
        m_modified = true;
    }
    // A table typed without leaving its field still gets a filter window of its own.
    if (!m_context->filter
        || m_context->table.compare(QLatin1Char('[') + fieldText(1).trimmed() + QLatin1Char(']'), Qt::CaseInsensitive) != 0)
        prepareFilter();
    // The criteria are compared before and after, so only a real change marks the form modified.
    const QString before = definition().filtre + definition().tris;
    report::ShowEditionFilter(*m_context);
    if (definition().filtre + definition().tris != before)
        m_modified = true;
    showFilterPicture();
}

// Any exception is reported and closes the window.
void FrmExport::Bouton_Click(int Index)
{
    try {
        switch (Index) {
        case 0:
            // Saving is offered only for a changed definition that passes its checks, and the
            // window then closes whatever the answer.
            if (m_modified && checkDefinition()
                && ask(QStringLiteral("!#La fiche a été modifiée , Voulez-vous la sauvegarder maintenant ?"), QStringLiteral("+&Oui;-&Non")) == 1)
                saveForm();
            m_modified = false;
            close();
            break;
        case 1:
            // Without a name there is a message only when a table is typed; otherwise the press
            // does nothing.
            if (fieldText(0).trimmed().isEmpty()) {
                if (!fieldText(1).trimmed().isEmpty())
                    ask(QStringLiteral("!#Vous devez saisir le nom de @l'export avant de l'enregistrer."));
                break;
            }
            saveForm();
            break;
        case 2:
            deleteDefinition();
            break;
        case 3:
            runExport();
            break;
        case 4:
            editCriteria();
            break;
        case 5:
            addEntry();
            break;
        case 6:
            removeEntry();
            break;
        case 7:
            moveEntry(-1);
            break;
        case 8:
            moveEntry(1);
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        core::ReportError(QStringLiteral("FrmExport (BC)"));
        close();
    }
}

// F4 on field 0 opens the export list, whose answer comes back through FromQELListe. On field 1 it
// opens the tables window, which writes the table and runs leaveField(1) as if the field had been
// left.
void FrmExport::lookup(int field)
{
    auto db = company();
    if (!db)
        return;
    if (field == 0) {
        lists::OpenSelectionList(this, m_listOwner.get(), QStringLiteral("EXPORT"), true);
        return;
    } else {
        Tables->LitTables();
        Tables->setTarget([this](const QString& table) {
            setFieldText(1, table);
            leaveField(1);
            core::SetControlFocus(Saisie[1]);
        });
    }
    Tables->select(fieldText(field));
    Tables->show();
    Tables->raise();
}

// The value on entry is what leaveField compares against. Hints exist for fields 0 to 2. For 8 and
// 9 the current row is recorded as the one being edited.
void FrmExport::enterField(int field)
{
    m_onEntry[size_t(field)] = fieldText(field);
    static const char* const hints[] = {"F4 : Liste des exports", "F4 : Liste des tables à exporter", "Barre espace : selection du type d'export"};
    core::ShowStatusMessage(field < 3 ? QString::fromUtf8(hints[field]) : QString());
    if (field >= 8)
        m_edited = ListTarget->currentRow();
}

// Ignored while loading. Length and format are checked on every exit, even unchanged.
void FrmExport::leaveField(int field)
{
    if (m_loading)
        return;
    const QString value = fieldText(field);
    const bool changed = value != m_onEntry[size_t(field)];
    if (field == 8) {
        leaveLength();
        return;
    }
    if (field == 9) {
        leaveFormat();
        return;
    }
    if (!changed)
        return;
    m_modified = true;
    const QString before = m_onEntry[size_t(field)];
    m_onEntry[size_t(field)] = value;
    // A name typed into an empty field is not an edit. If a definition of that name exists, it is
    // loaded.
    if (field == 0 && !value.trimmed().isEmpty()) {
        if (before.trimmed().isEmpty())
            m_modified = false;
        auto db = company();
        if (db && ExportStore::load(*db, value))
            loadDefinition(value);
    } else if (field == 1) {
        m_olderFiltre.clear();
        m_olderTris.clear();
        fillAvailable();
        Bouton[4]->setProperty("ImageType", 18);
        showFilterPicture();
    } else if (field == 0) {
        m_context->currentName = value.trimmed();
    }
}

bool FrmExport::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < 10; ++i) {
        if (watched != Saisie[size_t(i)])
            continue;
        if (event->type() == QEvent::FocusIn)
            enterField(i);
        else if (event->type() == QEvent::FocusOut)
            leaveField(i);
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4 && i <= 1) {
            lookup(i);
            return true;
        } else if (event->type() == QEvent::KeyPress && i == 9
                   && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter)) {
            if (leaveFormat())
                core::SetControlFocus(ListTarget);
            return true;
        }
        return false;
    }
    if (watched == ListSource || watched == ListTarget) {
        auto* list = static_cast<QListWidget*>(watched);
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space) {
                addEntry();
                return true;
            }
            if (key == Qt::Key_Delete) {
                removeEntry();
                return true;
            }
            if (list == ListSource && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                focusNextChild();
                return true;
            }
        } else if (event->type() == QEvent::FocusIn && !list->currentItem() && list->count() > 0) {
            list->setCurrentRow(0);
            if (list == ListSource && !ListTarget->currentItem() && ListTarget->count() > 0)
                ListTarget->setCurrentRow(ListTarget->count() - 1);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// F1 opens help 6241. F2 acts as Valider and Esc as Quitter, only without Shift, Ctrl or Alt.
void FrmExport::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (plain && key == Qt::Key_F1) {
        core::ShowHelp(this, 6241);
    } else if (plain && (key == Qt::Key_F2 || key == Qt::Key_Escape)) {
        // The field being typed in is left first, as a click on the button leaves it: its
        // typing counts, and a field that refuses its entry keeps the focus and the key.
        fo::forms::StdBout* button = Bouton[key == Qt::Key_F2 ? 1 : 0];
        button->setFocus(Qt::OtherFocusReason);
        if (button->hasFocus())
            core::SimulateMouseClick(button);
    } else if (!core::FormKeyDown(this, key, event->modifiers())) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Only row 0 answers of an "EXPORT" list are taken, and only for a definition that exists.
void FrmExport::FromQELListe(core::ListWindow& list, const QString& listType, int index)
{
    if (listType.compare(QLatin1String("EXPORT"), Qt::CaseInsensitive) != 0 || index != 0)
        return;
    try {
        const vb::Variant id = list.GetID();
        if (id.isNull() || id.toString().trimmed().isEmpty())
            return;
        const QString name = id.toString().trimmed();
        auto db = company();
        if (!db || !ExportStore::load(*db, name))
            return;
        loadDefinition(name);
        // The name is written after loading under m_loading. m_onEntry is updated so leaving field
        // 0 does not load it again.
        m_loading = true;
        setFieldText(0, name);
        m_loading = false;
        m_onEntry[0] = name;
    } catch (const std::exception&) {
        core::ReportError(QStringLiteral("FrmExport (FAL)"));
        close();
    }
}

// Hides the tables window, releases the filter, and saves the position before the close goes on.
void FrmExport::closeEvent(QCloseEvent* event)
{
    Tables->hide();
    report::ReleaseEditionFilter(*m_context);
    core::SaveFormPosition(this);
    core::WindowClosed(this);
    QWidget::closeEvent(event);
}

// Opens modally over the main window at its saved position, with the focus on the name field.
void OpenExportWindow()
{
    auto* window = new FrmExport(core::WindowManager::instance().mainWindow());
    core::RestoreFormPosition(window);
    core::OpenWindow(core::WindowManager::instance().mainWindow(), window, window->Saisie[0], core::openmode::Modal);
}

} // namespace fo::admin
