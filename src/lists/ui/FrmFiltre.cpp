// The criteria window of reports, exports and the action history.
#include "FrmFiltre.h"

#include "ListDialogs.h"
#include "ListWindows.h"
#include "business/LookupLists.h"
#include "core/data/DataAccess.h"
#include "core/windows/ListWindowProtocol.h"
#include "core/data/Profiles.h"
#include "core/stations/StationState.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "lists/FilterCriteria.h"
#include "lists/ListQueryServices.h"
#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace fo::lists {

namespace {

// The company settings section holding this window's position, one per station, so each station
// reopens the window where it left it. LectPositionForm reads it and savePosition writes it.
QString positionSection()
{
    return QStringLiteral("Filtre") + core::stationState().stationNumber;
}

// Strips surrounding blanks and one enclosing pair of square brackets, so "[Clients]" and
// "Clients" compare alike. A name bracketed at only one end is kept, just trimmed.
QString unbracketed(const QString& name)
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']')))
        n = n.mid(1, n.size() - 2);
    return n;
}

} // namespace

// Builds two sort levels and four filter rows as index-addressed arrays. btnListe has seven slots:
// slot 0 stays null, 1-2 are the sort buttons and 3-6 the filter field buttons. txtFiltre holds
// the four field boxes at 0-3 and their value boxes at 4-7. OptSens holds each level's ascending
// button at an even index with its descending one right after.
FrmFiltre::FrmFiltre(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmFiltre"));
    setWindowTitle(QStringLiteral("Filtres et Tris..."));
    auto* outer = new QVBoxLayout(this);

    btnListe.assign(7, nullptr);
    m_sortPanel = new QGroupBox(QStringLiteral("Classements"), this);
    auto* sortGrid = new QGridLayout(m_sortPanel);
    for (int level = 0; level < 2; ++level) {
        auto* box = new QLineEdit(m_sortPanel);
        box->setObjectName(QStringLiteral("txtClass"));
        box->setReadOnly(true);
        // The box is read-only, so eventFilter gives it its keys: F4 or Insert opens the field
        // chooser and Delete clears it.
        box->installEventFilter(this);
        txtClass.push_back(box);
        auto* button = core::makeBouton(m_sortPanel, QStringLiteral("..."), level + 1);
        btnListe[size_t(level + 1)] = button;
        connect(button, &QPushButton::clicked, this, [this, box] { chooseField(box, true); });
        auto* up = new QRadioButton(QStringLiteral("Croissant"), m_sortPanel);
        auto* down = new QRadioButton(QStringLiteral("Décroissant"), m_sortPanel);
        up->setObjectName(QStringLiteral("OptSens"));
        down->setObjectName(QStringLiteral("OptSens"));
        auto* group = new QWidget(m_sortPanel);
        auto* gl = new QHBoxLayout(group);
        gl->setContentsMargins(0, 0, 0, 0);
        gl->addWidget(up);
        gl->addWidget(down);
        // Ascending is each level's starting direction, and Supprimer restores it.
        up->setChecked(true);
        OptSens.push_back(up);
        OptSens.push_back(down);
        sortGrid->addWidget(new QLabel(level == 0 ? QStringLiteral("Tri 1 :") : QStringLiteral("Tri 2 :"), m_sortPanel), level, 0);
        sortGrid->addWidget(box, level, 1);
        sortGrid->addWidget(button, level, 2);
        sortGrid->addWidget(group, level, 3);
    }
    outer->addWidget(m_sortPanel);

    auto* filterPanel = new QGroupBox(QStringLiteral("Filtres"), this);
    auto* grid = new QGridLayout(filterPanel);
    // Eight slots, not four: the value box of row r sits at r + 4, and every method that reads a
    // row relies on that offset.
    txtFiltre.assign(8, nullptr);
    btnApiListe.assign(4, nullptr);
    for (int row = 0; row < 4; ++row) {
        auto* field = new QLineEdit(filterPanel);
        field->setObjectName(QStringLiteral("txtFiltre"));
        field->setReadOnly(true);
        field->installEventFilter(this);
        auto* button = core::makeBouton(filterPanel, QStringLiteral("..."), row + 3);
        btnListe[size_t(row + 3)] = button;
        connect(button, &QPushButton::clicked, this, [this, field] { chooseField(field, false); });
        auto* relation = new QComboBox(filterPanel);
        relation->setObjectName(QStringLiteral("Combo"));
        relation->setEditable(true);
        // Every relation shows whole, "Comme" and "Entre" the widest.
        relation->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        relation->setMinimumContentsLength(7);
        auto* value = new QLineEdit(filterPanel);
        value->setObjectName(QStringLiteral("txtFiltre"));
        value->installEventFilter(this);
        auto* pick = core::makeBouton(filterPanel, QStringLiteral("?"), row);
        pick->setObjectName(QStringLiteral("btnApiListe"));
        // The lookup button stays hidden until TesterBtnApiliste finds a lookup list for the row's
        // field.
        pick->hide();
        connect(pick, &QPushButton::clicked, this, [this, row] { pickValues(row); });
        // A relation typed by hand is replaced by its normalised form when editing ends, so the
        // value checks and the WHERE text see the same spelling the list offers.
        connect(relation->lineEdit(), &QLineEdit::editingFinished, this, [relation] {
            const QString r = NormalizedRelation(relation->currentText());
            relation->setEditText(r);
        });
        txtFiltre[size_t(row)] = field;
        txtFiltre[size_t(row + 4)] = value;
        Combo.push_back(relation);
        btnApiListe[size_t(row)] = pick;
        grid->addWidget(field, row, 0);
        grid->addWidget(button, row, 1);
        grid->addWidget(relation, row, 2);
        grid->addWidget(value, row, 3);
        grid->addWidget(pick, row, 4);
    }
    outer->addWidget(filterPanel);

    auto* buttons = new QHBoxLayout;
    btnValider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 0);
    btnSupprimer = core::makeBouton(this, QStringLiteral("&Supprimer"), 1);
    buttons->addStretch();
    buttons->addWidget(btnValider);
    buttons->addWidget(btnSupprimer);
    outer->addLayout(buttons);
    connect(btnValider, &QPushButton::clicked, this, [this] { Valider(); });
    connect(btnSupprimer, &QPushButton::clicked, this, [this] { Supprimer(); });
    for (QRadioButton* o : OptSens)
        connect(o, &QRadioButton::toggled, this, [this] { updateSupprimer(); });
    // Control arrays: saved criteria find each box by its name and index.
    for (size_t i = 0; i < txtClass.size(); ++i)
        txtClass[i]->setProperty("index", int(i));
    for (size_t i = 0; i < txtFiltre.size(); ++i)
        txtFiltre[i]->setProperty("index", int(i));
    for (size_t i = 0; i < Combo.size(); ++i)
        Combo[i]->setProperty("index", int(i));
    for (size_t i = 0; i < OptSens.size(); ++i)
        OptSens[i]->setProperty("index", int(i));
}

// The position is written only when Load ran, so a window that was never shown leaves the stored
// position untouched.
FrmFiltre::~FrmFiltre()
{
    if (m_loaded)
        savePosition();
}

// Reads "main;extra;extra...". The first part is the main table even when blank, and at most two
// further non-blank parts become the extra tables whose fields chooseField adds. Example:
// "Clients; ;Contacts;Notes;X" gives main Clients and extras Contacts and Notes, since the blank
// part is skipped and the count stops at two.
void FrmFiltre::setTableEdition(const QString& tables)
{
    const QStringList parts = tables.split(QLatin1Char(';'));
    m_main = parts.value(0).trimmed();
    m_extra.clear();
    for (int i = 1; i < parts.size() && m_extra.size() < 2; ++i)
        if (!parts[i].trimmed().isEmpty())
            m_extra << parts[i].trimmed();
}

// The database given to the window if any, else the company's current one. It may be null, and the
// callers that read fields check for that.
dao::Database* FrmFiltre::database() const
{
    if (m_db)
        return m_db;
    return core::dataAccessSettings().companyDatabase.get();
}

// Example: main "[Clients]" with ClassementNomChamp "Code" gives "[Clients].[Code]", because
// unbracketed keeps single brackets from doubling.
QString FrmFiltre::defaultSortTag() const
{
    // A blank name asks for no default sort.
    if (ClassementNomChamp.trimmed().isEmpty())
        return {};
    return QLatin1Char('[') + unbracketed(m_main) + QStringLiteral("].[") + unbracketed(ClassementNomChamp)
        + QLatin1Char(']');
}

// Returns 0 when there is no database, no field, or the field is not found. The value checks and
// the default relation then work with type 0.
int FrmFiltre::fieldType(const QString& qualified) const
{
    dao::Database* db = database();
    if (!db || qualified.isEmpty())
        return 0;
    const FieldInfo info = GetFieldInfo(*db, qualified, m_main);
    return info.found ? info.type : 0;
}

// Runs once per window, from showEvent, ShowModal or applySnapshot. It fills the relation boxes,
// shows or hides sorting, titles the window after its parent, puts the default sort field into an
// empty first level, and places the window.
void FrmFiltre::Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    for (QComboBox* box : Combo) {
        box->clear();
        box->addItems(FilterRelations());
        // Adding the items selects the first relation, so the edit text is blanked to leave an
        // empty row with no relation.
        box->setEditText(QString());
    }
    m_sortPanel->setVisible(!ClassementInvisible);
    const QString parentTitle = m_parent ? m_parent->windowTitle() : QString();
    setWindowTitle(parentTitle
        + (ClassementInvisible ? QStringLiteral(" - Filtres") : QStringLiteral(" - Classements et Filtres ")));
    // With no sort field named, the main table's first field becomes the default sort. A missing
    // or fieldless table leaves it empty, which means no default sort.
    if (!ClassementInvisible && ClassementNomChamp.isEmpty()) {
        if (dao::Database* db = database(); db && db->tableExists(m_main)) {
            const dao::TableDef& def = db->tableDef(m_main);
            if (!def.Fields.empty())
                ClassementNomChamp = def.Fields.front().Name;
        }
    }
    if (!ClassementInvisible && txtClass[0]->text().isEmpty() && !defaultSortTag().isEmpty()) {
        const QString tag = defaultSortTag();
        QString caption = ClassementNomChamp;
        if (dao::Database* db = database())
            caption = GetFieldCaption(*db, m_main, tag);
        txtClass[0]->setProperty("tag", tag);
        txtClass[0]->setText(caption);
    }
    updateDirections();
    LectPositionForm();
    updateSupprimer();
    adjustSize();
}

// Missing or non-numeric values fall back to 100 and 3800 twips. A twip is 1/1440 inch and the
// conversion assumes 96 pixels per inch. So left 3800 gives 3800 * 96 / 1440 = 253 pixels and top
// 100 gives 6, with integer division dropping the fraction.
void FrmFiltre::LectPositionForm()
{
    bool okTop = false, okLeft = false;
    int top = core::ReadCompanyIni(positionSection(), QStringLiteral("Top")).toInt(&okTop);
    int left = core::ReadCompanyIni(positionSection(), QStringLiteral("Left")).toInt(&okLeft);
    if (!okTop)
        top = 100;
    if (!okLeft)
        left = 3800;
    // Stored in twips, as every window position.
    move(left * 96 / 1440, top * 96 / 1440);
}

// The reverse conversion, widened to 64 bits before multiplying. A window at x 253 is stored as
// 253 * 1440 / 96 = 3795 twips, so a round trip can drift by a few twips.
void FrmFiltre::savePosition()
{
    core::WriteCompanyIni(positionSection(), QStringLiteral("Top"), qint64(y()) * 1440 / 96);
    core::WriteCompanyIni(positionSection(), QStringLiteral("Left"), qint64(x()) * 1440 / 96);
}

// Load must run before the first paint so the relations, title and position are in place. Later
// shows find m_loaded set and change nothing.
void FrmFiltre::showEvent(QShowEvent* event)
{
    Load();
    QWidget::showEvent(event);
}

void FrmFiltre::closeEvent(QCloseEvent* event)
{
    // Closing from the system menu validates as the button does; the window only hides.
    event->ignore();
    // When Valider refuses a sort field, the window stays open behind its message.
    Valider();
}

// Loads the window, opens it through the window manager, makes it application-modal and waits
// through forms::ModalWait while it is visible.
void FrmFiltre::ShowModal(QWidget* opener)
{
    Load();
    // When the window manager does not open the window, it is shown directly.
    if (!core::OpenWindow(opener, this, txtClass[0]->isVisible() ? txtClass[0] : txtFiltre[0])) {
        show();
    }
    setWindowModality(Qt::ApplicationModal);
    if (!isVisible())
        show();
    forms::ModalWait::whileVisible(this, [this] { Valider(); });
}

// Clearing the first level puts the default sort field back rather than leaving it empty, when
// sorting is shown and a default exists. The second level, or a first level with no default, is
// simply emptied. The tag holds the qualified field and the text its caption.
void FrmFiltre::setSortField(int level, const QString& qualified, const QString& caption)
{
    QLineEdit* box = txtClass[size_t(level)];
    if (qualified.isEmpty() && level == 0 && !ClassementInvisible && !defaultSortTag().isEmpty()) {
        const QString tag = defaultSortTag();
        box->setProperty("tag", tag);
        box->setText(database() ? GetFieldCaption(*database(), m_main, tag) : ClassementNomChamp);
    } else {
        box->setProperty("tag", qualified);
        box->setText(caption);
    }
    updateDirections();
    updateSupprimer();
}

// Choosing or clearing a field empties the row's value. The relation becomes the default for the
// field's type, or blank once the field is cleared, and the lookup button is re-tested for this
// row only.
void FrmFiltre::setFilterField(int row, const QString& qualified, const QString& caption)
{
    txtFiltre[size_t(row)]->setProperty("tag", qualified);
    txtFiltre[size_t(row)]->setText(caption);
    txtFiltre[size_t(row + 4)]->clear();
    // DefaultRelationFor gets type 0 when fieldType cannot find the field.
    Combo[size_t(row)]->setEditText(qualified.isEmpty() ? QString() : DefaultRelationFor(fieldType(qualified)));
    TesterBtnApiliste(row);
    updateSupprimer();
}

// Returns true when the row has no field (its stray value is cleared) or no value. Otherwise the
// relation is checked as a copy and written back to the box only once the value passes. A refusal
// shows the message, empties the value and refocuses it, and the false return keeps Enter from
// moving on.
bool FrmFiltre::CheckValue(int row)
{
    QLineEdit* value = txtFiltre[size_t(row + 4)];
    const QString field = txtFiltre[size_t(row)]->property("tag").toString();
    if (field.isEmpty()) {
        value->clear();
        return true;
    }
    if (value->text().isEmpty())
        return true;
    QString relation = Combo[size_t(row)]->currentText();
    const QString message = CheckFilterValue(fieldType(field), relation, value->text());
    if (!message.isEmpty()) {
        core::ShowMessage(message, QStringLiteral("Erreur saisie"));
        value->clear();
        value->setFocus();
        return false;
    }
    Combo[size_t(row)]->setEditText(relation);
    return true;
}

namespace {
// One criterion per row, all four, empty rows included, in row order: field tag, normalised
// relation and value text.
std::vector<SelectionCriterion> filterRows(const FrmFiltre& w)
{
    std::vector<SelectionCriterion> rows;
    for (int row = 0; row < 4; ++row)
        rows.push_back({ w.txtFiltre[size_t(row)]->property("tag").toString(),
            NormalizedRelation(w.Combo[size_t(row)]->currentText()), w.txtFiltre[size_t(row + 4)]->text() });
    return rows;
}
} // namespace

QString FrmFiltre::SqlWhere() const
{
    return FilterSqlWhere(database(), m_main, filterRows(*this));
}

QString FrmFiltre::SqlWhereOn(const QString& rowsTable) const
{
    return FilterSqlWhere(database(), m_main, filterRows(*this), nullptr, nullptr, rowsTable);
}

// Builds the WHERE text as well but keeps only what FilterSqlWhere writes through its FROM output,
// so the FROM and WHERE texts come from the same four rows.
QString FrmFiltre::SqlFrom() const
{
    QString from;
    FilterSqlWhere(database(), m_main, filterRows(*this), nullptr, &from);
    return from;
}

// Empty while sorting is hidden. Each level passes its tag and whether its descending button
// (OptSens 1 or 3) is checked.
QString FrmFiltre::SqlOrder() const
{
    if (ClassementInvisible)
        return {};
    return FilterSqlOrder({ { txtClass[0]->property("tag").toString(), OptSens[1]->isChecked() },
        { txtClass[1]->property("tag").toString(), OptSens[3]->isChecked() } });
}

// Gathers the whole state for FilterIsData: whether sorting shows, the default sort tag, both
// levels with direction, their captions, and all eight filter box texts, values included.
bool FrmFiltre::IsDataInFiltre() const
{
    FilterState s;
    s.sortingShown = !ClassementInvisible;
    s.defaultSortTag = defaultSortTag();
    s.levels = { { txtClass[0]->property("tag").toString(), OptSens[1]->isChecked() },
        { txtClass[1]->property("tag").toString(), OptSens[3]->isChecked() } };
    s.sortTexts = { txtClass[0]->text(), txtClass[1]->text() };
    for (QLineEdit* box : txtFiltre)
        s.filterTexts.push_back(box->text());
    return FilterIsData(s);
}

// A negative row tests every row, otherwise only that row. A tag "[T].[F]" is split at "].[" where
// dot indexes the "]", so left(dot + 1) is "[T]" and mid(dot + 2) is "[F]". A tag without "].[" at
// a positive index uses the main table. The button shows, and is enabled, only when the field has
// a lookup list.
void FrmFiltre::TesterBtnApiliste(int row)
{
    for (int r = 0; r < 4; ++r) {
        if (row >= 0 && r != row)
            continue;
        QString table, field;
        const QString tag = txtFiltre[size_t(r)]->property("tag").toString();
        const int dot = tag.indexOf(QStringLiteral("].["));
        if (dot > 0) {
            table = unbracketed(tag.left(dot + 1));
            field = unbracketed(tag.mid(dot + 2));
        } else {
            table = m_main;
            field = unbracketed(tag);
        }
        const bool hasList = !field.isEmpty() && !business::LookupListForField(table, field).isEmpty();
        btnApiListe[size_t(r)]->setVisible(hasList);
        btnApiListe[size_t(r)]->setEnabled(hasList);
    }
}

// Each visible sort box is checked against its field's type before hiding. The first refusal shows
// its message and keeps the window open with false. On success the window is only hidden and the
// window manager told, never destroyed, so its criteria stay readable.
bool FrmFiltre::Valider()
{
    if (!ClassementInvisible)
        for (QLineEdit* box : txtClass) {
            const QString message = CheckSortField(fieldType(box->property("tag").toString()), box->text());
            if (!message.isEmpty()) {
                core::ShowMessage(message, QStringLiteral("Erreur"));
                return false;
            }
        }
    hide();
    core::WindowClosed(this);
    return true;
}

// Empties both sort levels, with no default put back, unlike setSortField. It resets both
// directions to ascending and hides the lookup buttons. The button is disabled last because
// resetting a direction can fire updateSupprimer, which would enable it again while the empty
// first level differs from a default sort.
void FrmFiltre::Supprimer()
{
    for (QLineEdit* box : txtClass) {
        box->clear();
        box->setProperty("tag", QString());
    }
    for (int row = 0; row < 4; ++row) {
        txtFiltre[size_t(row)]->clear();
        txtFiltre[size_t(row)]->setProperty("tag", QString());
        txtFiltre[size_t(row + 4)]->clear();
        Combo[size_t(row)]->setEditText(QString());
        btnApiListe[size_t(row)]->hide();
        btnApiListe[size_t(row)]->setEnabled(false);
    }
    OptSens[0]->setChecked(true);
    OptSens[2]->setChecked(true);
    updateDirections();
    (ClassementInvisible ? txtFiltre[0] : txtClass[0])->setFocus();
    btnSupprimer->setEnabled(false);
}

// Flattens the window into numbered slots. Texts 0-7 are the filter captions and values, 8-11 the
// relations, 12-13 the sort captions, and 14-15 are "1" when a level is descending. Tags 0-3 are
// the filter fields and 4-5 the sort fields; value boxes carry no tag.
CriteriaSnapshot FrmFiltre::snapshot() const
{
    CriteriaSnapshot s;
    for (int i = 0; i < 8; ++i)
        s.texts[i] = txtFiltre[size_t(i)]->text();
    for (int i = 0; i < 4; ++i)
        s.texts[8 + i] = Combo[size_t(i)]->currentText();
    s.texts[12] = txtClass[0]->text();
    s.texts[13] = txtClass[1]->text();
    s.texts[14] = OptSens[1]->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    s.texts[15] = OptSens[3]->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    for (int i = 0; i < 4; ++i)
        s.tags[i] = txtFiltre[size_t(i)]->property("tag").toString();
    s.tags[4] = txtClass[0]->property("tag").toString();
    s.tags[5] = txtClass[1]->property("tag").toString();
    return s;
}

// The reverse of snapshot; a missing slot reads as empty, so those boxes are cleared and those
// directions fall back to ascending. Load runs first because on its first run it blanks the
// relation boxes and would erase the restored ones.
void FrmFiltre::applySnapshot(const CriteriaSnapshot& s)
{
    Load();
    const auto text = [&s](int i) {
        const auto it = s.texts.find(i);
        return it == s.texts.end() ? QString() : it->second;
    };
    const auto tag = [&s](int i) {
        const auto it = s.tags.find(i);
        return it == s.tags.end() ? QString() : it->second;
    };
    for (int i = 0; i < 8; ++i)
        txtFiltre[size_t(i)]->setText(text(i));
    for (int i = 0; i < 4; ++i) {
        txtFiltre[size_t(i)]->setProperty("tag", tag(i));
        Combo[size_t(i)]->setEditText(NormalizedRelation(text(8 + i)));
    }
    txtClass[0]->setText(text(12));
    txtClass[1]->setText(text(13));
    txtClass[0]->setProperty("tag", tag(4));
    txtClass[1]->setProperty("tag", tag(5));
    // Slot 14 selects button 1 on "1" and button 0 otherwise. Slot 15 likewise chooses between 3
    // and 2.
    OptSens[text(14) == QLatin1String("1") ? 1 : 0]->setChecked(true);
    OptSens[text(15) == QLatin1String("1") ? 3 : 2]->setChecked(true);
    updateDirections();
    TesterBtnApiliste();
    updateSupprimer();
}

// A level's two direction buttons are enabled only while its box shows a caption.
void FrmFiltre::updateDirections()
{
    for (int level = 0; level < 2; ++level) {
        const bool has = !txtClass[size_t(level)]->text().isEmpty();
        OptSens[size_t(level * 2)]->setEnabled(has);
        OptSens[size_t(level * 2 + 1)]->setEnabled(has);
    }
}

// Enabled when there is something to clear: a second sort level, a first level other than the
// default sort, or any filter field. The comparison ignores case, so an empty first level counts
// when a default exists. A value without a field does not count.
void FrmFiltre::updateSupprimer()
{
    bool any = !txtClass[1]->text().isEmpty()
        || txtClass[0]->property("tag").toString().compare(defaultSortTag(), Qt::CaseInsensitive) != 0;
    for (int row = 0; row < 4; ++row)
        any = any || !txtFiltre[size_t(row)]->text().isEmpty();
    btnSupprimer->setEnabled(any);
}

// Offers the main table's fields, plus each extra table's unless this is a sort box and
// UneSeuleTableClass holds. The chooser opens just below the box, and a cancelled choice changes
// nothing.
void FrmFiltre::chooseField(QLineEdit* box, bool sorting)
{
    dao::Database* db = database();
    if (!db)
        return;
    frmListeChamps chooser(this);
    if (sorting && UneSeuleTableClass)
        chooser.FillTable(*db, m_main, 0);
    else {
        std::vector<FieldChoice> all = TableFieldChoices(*db, m_main, sorting ? 0 : 1);
        for (const QString& extra : m_extra) {
            const auto more = TableFieldChoices(*db, extra, sorting ? 0 : 1);
            all.insert(all.end(), more.begin(), more.end());
        }
        chooser.setChoices(all);
    }
    if (!chooser.Choose(box->mapToGlobal(QPoint(0, box->height()))))
        return;
    // The chosen field goes to whichever sort level or filter row owns box, through the setter
    // that also resets its dependants.
    for (int level = 0; level < 2; ++level)
        if (box == txtClass[size_t(level)])
            setSortField(level, chooser.chosenField(), chooser.chosenCaption());
    for (int row = 0; row < 4; ++row)
        if (box == txtFiltre[size_t(row)])
            setFilterField(row, chooser.chosenField(), chooser.chosenCaption());
}

namespace {

// The value lookup of a filter row: the choice button copies the chosen identity.
class ValuePicker : public core::ListOwner {
public:
    ValuePicker(FrmFiltre& window, int row)
        : m_window(window)
        , m_row(row)
    {
    }
    // Acts only on answer index 0 from a non-empty list, putting the current row's identity into
    // the row's value box. With "Entre" a first value gets a second after a comma, and a further
    // pick replaces both. With "Dans" every pick is appended after a comma. Any other relation, or
    // an empty box, takes the value alone.
    void FromQELListe(core::ListWindow& list, const QString&, int index) override
    {
        if (index != 0 || list.NbrTotal() <= 0)
            return;
        const QString value = list.GetID().toString();
        QLineEdit* box = m_window.txtFiltre[size_t(m_row + 4)];
        const QString relation = NormalizedRelation(m_window.Combo[size_t(m_row)]->currentText());
        if (relation == QLatin1String("Entre") && !box->text().isEmpty() && !box->text().contains(QLatin1Char(',')))
            box->setText(box->text() + QLatin1Char(',') + value);
        else if (relation == QLatin1String("Dans") && !box->text().isEmpty())
            box->setText(box->text() + QLatin1Char(',') + value);
        else
            box->setText(value);
    }

private:
    // The window owns this picker through m_picker, so the reference lasts as long as the picker
    // does.
    FrmFiltre& m_window;
    int m_row;
};

} // namespace

// Splits the row's field tag as TesterBtnApiliste does and opens the field's lookup list. A field
// without a list opens nothing, and each call replaces the previous picker.
void FrmFiltre::pickValues(int row)
{
    const QString tag = txtFiltre[size_t(row)]->property("tag").toString();
    const int dot = tag.indexOf(QStringLiteral("].["));
    const QString table = dot > 0 ? unbracketed(tag.left(dot + 1)) : m_main;
    const QString field = unbracketed(dot > 0 ? tag.mid(dot + 2) : tag);
    const QString code = business::LookupListForField(table, field);
    if (code.isEmpty())
        return;
    m_picker = std::make_unique<ValuePicker>(*this, row);
    OpenSelectionList(this, m_picker.get(), code, false);
}

// F4 or Insert chooses a field in a field box, or opens the lookup from a value box whose button
// is enabled. Delete clears a field box through its setter. Enter in a value box checks it, then
// moves to the next row's field box. F2 and Escape validate, and F1 shows help, from any watched
// box.
bool FrmFiltre::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool pick = key->key() == Qt::Key_F4 || key->key() == Qt::Key_Insert;
        for (int level = 0; level < 2; ++level)
            if (watched == txtClass[size_t(level)]) {
                if (pick) {
                    chooseField(txtClass[size_t(level)], true);
                    return true;
                }
                if (key->key() == Qt::Key_Delete) {
                    setSortField(level, {}, {});
                    return true;
                }
            }
        for (int row = 0; row < 4; ++row) {
            if (watched == txtFiltre[size_t(row)]) {
                if (pick) {
                    chooseField(txtFiltre[size_t(row)], false);
                    return true;
                }
                if (key->key() == Qt::Key_Delete) {
                    setFilterField(row, {}, {});
                    return true;
                }
            }
            if (watched == txtFiltre[size_t(row + 4)] && pick && btnApiListe[size_t(row)]->isEnabled()) {
                pickValues(row);
                return true;
            }
            if (watched == txtFiltre[size_t(row + 4)]
                && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                if (!CheckValue(row))
                    return true;
                // Enter on the last row validates the whole window instead of moving on.
                if (row == 3)
                    Valider();
                else
                    txtFiltre[size_t(row + 1)]->setFocus();
                return true;
            }
        }
        if (key->key() == Qt::Key_F2 || key->key() == Qt::Key_Escape) {
            Valider();
            return true;
        }
        if (key->key() == Qt::Key_F1) {
            core::ShowHelp(this, 6292);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && !m_checking) {
        for (int row = 0; row < 4; ++row)
            if (watched == txtFiltre[size_t(row + 4)] && !btnSupprimer->hasFocus()) {
                m_checking = true;
                CheckValue(row);
                m_checking = false;
            }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace fo::lists
