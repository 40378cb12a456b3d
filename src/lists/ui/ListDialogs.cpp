/*
 * Four dialogs of the list window: a field chooser, colour rules for lines, a search window and a
 * view manager. The field chooser is the shared piece: the colour and search windows open one
 * below a field box, and the chosen qualified field name is kept in that box's "tag" property
 * while its display name becomes the box's text. The field chooser and the colour window run modal
 * through runModal, which returns only once the window is hidden. The search window and the view
 * manager act on the frmQELListe they are given: the first searches or filters it, the second
 * switches its view and writes views through a store, refilling its list after each write.
 */
#include "ListDialogs.h"

#include "core/state/ProgramState.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "frmQELListe.h"
#include "frmRequete.h"
#include "lists/FilterCriteria.h"
#include "lists/ListSearch.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/RuntimeError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace fo::lists {

namespace {

// fillRelations puts an empty item first, so index 0 means no relation; clearRow selects it and
// GetValeurs skips rows left on it.
const char* const Relations[] = { "=", ">", ">=", "<", "<=", "<>", "Entre", "Dans", "Comme" };

void fillRelations(QComboBox* box)
{
    box->addItem(QString());
    for (const char* r : Relations)
        box->addItem(QString::fromUtf8(r));
}

// Shows the window application-modal and blocks until it is no longer visible; dismiss is the
// window's own way of closing, handed to the wait.
void runModal(QWidget* window, const std::function<void()>& dismiss)
{
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    forms::ModalWait::whileVisible(window, dismiss);
}

// 0x0080FF gives red 0xFF, green 0x80 and blue 0x00, so the name is "#ff8000".
QString colourCss(long rgb)
{
    // Stored as &HBBGGRR.
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)).name();
}

} // namespace

// ---- the field chooser ----

frmListeChamps::frmListeChamps(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    // A single click chooses at once, as do activation, the button and the keys in keyPressEvent.
    setObjectName(QStringLiteral("frmListeChamps"));
    auto* l = new QVBoxLayout(this);
    lstChamps = new QListWidget(this);
    lstChamps->setObjectName(QStringLiteral("lstChamps"));
    l->addWidget(lstChamps);
    btnChoisir = core::makeBouton(this, QStringLiteral("&Choisir"), 1);
    l->addWidget(btnChoisir);
    connect(btnChoisir, &QPushButton::clicked, this, [this] { choose(); });
    connect(lstChamps, &QListWidget::itemClicked, this, [this] { choose(); });
    connect(lstChamps, &QListWidget::itemActivated, this, [this] { choose(); });
    resize(260, 320);
}

// An entry with no qualified name is shown but cannot be selected, and choose ignores it, so it
// acts as a heading.
void frmListeChamps::fill(const std::vector<FieldChoice>& choices)
{
    lstChamps->clear();
    for (const FieldChoice& c : choices) {
        auto* item = new QListWidgetItem(c.caption, lstChamps);
        item->setData(Qt::UserRole, c.qualified);
        if (c.qualified.isEmpty())
            item->setFlags(Qt::ItemIsEnabled);
    }
}

namespace {
// The table's clear name, or its own name when it has none.
QString tableCaption(dao::Database& database, const QString& table)
{
    try {
        if (auto p = database.findProperty(dao::PropertyOwner::ofTable(table), QStringLiteral("NomClair")))
            return p->Value.toString();
    } catch (const vb::RuntimeError&) {
    }
    return table;
}
} // namespace

// An empty table name offers the predefined parameters of the data folder instead of fields.
void frmListeChamps::FillTable(dao::Database& database, const QString& table, int priorityBit)
{
    if (table.isEmpty()) {
        FillParameters(core::programState().dataFolder);
        return;
    }
    setWindowTitle(tableCaption(database, table));
    fill(TableFieldChoices(database, table, priorityBit));
}

void frmListeChamps::FillRecordset(
    dao::Database& database, const std::vector<dao::Field>& fields, const QString& baseTable, int priorityBit)
{
    setWindowTitle(tableCaption(database, baseTable));
    fill(RecordsetFieldChoices(database, fields, baseTable, priorityBit));
}

void frmListeChamps::FillParameters(const QString& folder)
{
    setWindowTitle(QStringLiteral("Paramètres prédéfinis"));
    fill(PredefinedParameterChoices(folder));
}

// Hiding the window is what ends the wait in Choose; until an entry with a field is current,
// nothing is recorded.
void frmListeChamps::choose()
{
    QListWidgetItem* item = lstChamps->currentItem();
    if (!item || item->data(Qt::UserRole).toString().isEmpty())
        return;
    m_field = item->data(Qt::UserRole).toString();
    m_caption = item->text().trimmed();
    m_chosen = true;
    hide();
}

// m_chosen is cleared first, so any closing other than choose returns false. The window is kept on
// screen: with a right edge at 1919 and a width of 260, x = 1800 overflows (2060 > 1919) and
// becomes max(left, 1659) = 1659. A point on no screen is used as given.
bool frmListeChamps::Choose(const QPoint& at)
{
    m_chosen = false;
    QPoint p = at;
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect area = screen->availableGeometry();
        if (p.x() + width() > area.right())
            p.setX(std::max(area.left(), area.right() - width()));
        if (p.y() + height() > area.bottom())
            p.setY(std::max(area.top(), area.bottom() - height()));
    }
    move(p);
    runModal(this, [this] { hide(); });
    return m_chosen;
}

void frmListeChamps::keyPressEvent(QKeyEvent* event)
{
    // Escape hides without choosing, so Choose returns false.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        choose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- colour rules ----

const std::vector<long>& frmCouleurs::palette()
{
    // &HBBGGRR: black, red, green, blue, brown, purple, teal, orange, grey, dark red.
    static const std::vector<long> colours = { 0x000000, 0x0000C0, 0x008000, 0xC00000, 0x004080, 0x800080,
        0x808000, 0x0080FF, 0x808080, 0x000080 };
    return colours;
}

// txtFiltre has ten slots: the field box of row r sits at r and its value box at r + 5, so at most
// five rows fit.
frmCouleurs::frmCouleurs(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmCouleurs"));
    setWindowTitle(QStringLiteral("Couleurs des lignes"));
    auto* grid = new QGridLayout(this);
    const char* heads[] = { "Champ", "Relation", "Valeur", "Couleur" };
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(heads[c]), this), 0, c);
    txtFiltre.assign(10, nullptr);
    // One colour per row in &HBBGGRR form; 0 is black.
    m_colours.assign(Rows, 0);
    for (int r = 0; r < Rows; ++r) {
        auto* field = new QLineEdit(this);
        field->setReadOnly(true);
        field->setObjectName(QStringLiteral("txtFiltre"));
        // The filter catches Delete in a field box to clear its row.
        field->installEventFilter(this);
        auto* btn = new QPushButton(QStringLiteral("..."), this);
        btn->setObjectName(QStringLiteral("btnListe"));
        connect(btn, &QPushButton::clicked, this, [this, r] { chooseField(r); });
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("Combo"));
        fillRelations(box);
        auto* value = new QLineEdit(this);
        value->setObjectName(QStringLiteral("txtFiltre"));
        auto* sample = new QLabel(QStringLiteral("Texte"), this);
        sample->setObjectName(QStringLiteral("txtCouleur"));
        // Click focus lets a click on the sample select its row, which the palette squares then
        // colour.
        sample->setFocusPolicy(Qt::ClickFocus);
        sample->installEventFilter(this);
        txtFiltre[size_t(r)] = field;
        txtFiltre[size_t(r + 5)] = value;
        Combo.push_back(box);
        txtCouleur.push_back(sample);
        auto* fieldRow = new QHBoxLayout;
        fieldRow->addWidget(field, 1);
        fieldRow->addWidget(btn);
        grid->addLayout(fieldRow, r + 1, 0);
        grid->addWidget(box, r + 1, 1);
        grid->addWidget(value, r + 1, 2);
        grid->addWidget(sample, r + 1, 3);
        clearRow(r);
    }
    auto* squares = new QHBoxLayout;
    // One square per palette colour; a press on it, seen in eventFilter, gives that colour to the
    // selected row.
    for (int i = 0; i < int(palette().size()); ++i) {
        auto* sq = new QWidget(this);
        sq->setObjectName(QStringLiteral("Coul"));
        sq->setFixedSize(18, 18);
        sq->setAutoFillBackground(true);
        sq->setStyleSheet(QStringLiteral("background: ") + colourCss(palette()[size_t(i)]));
        sq->installEventFilter(this);
        squares->addWidget(sq);
        Coul.push_back(sq);
    }
    grid->addLayout(squares, Rows + 1, 0, 1, 4);
    btnFermer = core::makeBouton(this, QStringLiteral("&Fermer;Esc"), 0);
    // Closes only when every row passes checkRows.
    connect(btnFermer, &QPushButton::clicked, this, [this] { closeChecked(); });
    grid->addWidget(btnFermer, Rows + 2, 3);
}

// Without a database nothing is checked and the answer is true; the first refused row shows its
// message, puts the focus in its value box and stops the check.
bool frmCouleurs::checkRows()
{
    for (int r = 0; r < Rows && m_db; ++r) {
        const QString field = txtFiltre[size_t(r)]->property("tag").toString();
        QString relation = Combo[size_t(r)]->currentText();
        QLineEdit* value = txtFiltre[size_t(r + 5)];
        // A rule the filter would refuse never colours a row: said now, not left to be guessed.
        const QString message = CheckCriterionRow(*m_db, m_table, field, relation, value->text());
        if (!message.isEmpty()) {
            core::ShowMessage(message, QStringLiteral("Erreur saisie"));
            value->setFocus();
            return false;
        }
        Combo[size_t(r)]->setCurrentText(relation);
    }
    return true;
}

void frmCouleurs::closeChecked()
{
    if (checkRows())
        hide();
}

// When a recordset is set, chooseField offers its fields rather than the table's.
void frmCouleurs::setSource(dao::Database* database, dao::Recordset* recordset, const QString& table)
{
    m_db = database;
    m_rcs = recordset;
    m_table = table;
}

// Leaves the row with no field, the empty relation, no value and black, which GetValeurs then
// skips.
void frmCouleurs::clearRow(int row)
{
    txtFiltre[size_t(row)]->clear();
    txtFiltre[size_t(row)]->setProperty("tag", QString());
    Combo[size_t(row)]->setCurrentIndex(0);
    txtFiltre[size_t(row + 5)]->clear();
    m_colours[size_t(row)] = 0;
    txtCouleur[size_t(row)]->setStyleSheet(QStringLiteral("color: ") + colourCss(0));
}

void frmCouleurs::setField(int row, const QString& qualified, const QString& caption)
{
    txtFiltre[size_t(row)]->setProperty("tag", qualified);
    txtFiltre[size_t(row)]->setText(caption);
}

// Rows past the given rules are cleared and rules past Rows are ignored; without a database the
// field shows its qualified name, and a relation NormalizedRelation does not recognise is shown as
// stored.
void frmCouleurs::SetValeurs(const std::vector<ColourRule>& rules)
{
    for (int r = 0; r < Rows; ++r) {
        clearRow(r);
        if (r >= int(rules.size()))
            continue;
        const ColourRule& rule = rules[size_t(r)];
        setField(r, rule.field, m_db ? GetFieldCaption(*m_db, m_table, rule.field) : rule.field);
        // Relations compare in capitals: one stored in another case is still the listed one.
        const QString relation = NormalizedRelation(rule.relation);
        Combo[size_t(r)]->setCurrentText(relation.isEmpty() ? rule.relation : relation);
        txtFiltre[size_t(r + 5)]->setText(rule.value);
        m_colours[size_t(r)] = rule.colour;
        txtCouleur[size_t(r)]->setStyleSheet(QStringLiteral("color: ") + colourCss(rule.colour));
    }
}

// Rows lacking a field or a relation are left out, so the rules come back packed: with row 1
// empty, row 2's rule is at index 1, and SetValeurs then puts it in row 1.
std::vector<ColourRule> frmCouleurs::GetValeurs() const
{
    std::vector<ColourRule> rules;
    for (int r = 0; r < Rows; ++r) {
        ColourRule rule;
        rule.field = txtFiltre[size_t(r)]->property("tag").toString();
        rule.relation = Combo[size_t(r)]->currentText();
        if (rule.field.isEmpty() || rule.relation.isEmpty())
            continue;
        rule.value = txtFiltre[size_t(r + 5)]->text();
        rule.colour = m_colours[size_t(r)];
        rules.push_back(rule);
    }
    return rules;
}

void frmCouleurs::selectRow(int row)
{
    // Any index is brought into 0..Rows - 1.
    m_selected = std::clamp(row, 0, Rows - 1);
}

// An index outside the palette changes nothing; otherwise the colour goes to the row last
// selected.
void frmCouleurs::pickColour(int square)
{
    if (square < 0 || square >= int(palette().size()))
        return;
    m_colours[size_t(m_selected)] = palette()[size_t(square)];
    txtCouleur[size_t(m_selected)]->setStyleSheet(
        QStringLiteral("color: ") + colourCss(palette()[size_t(square)]));
}

// The chooser opens just below the field box's bottom-left corner.
void frmCouleurs::chooseField(int row)
{
    if (!m_db)
        return;
    frmListeChamps chooser(this);
    if (m_rcs)
        chooser.FillRecordset(*m_db, m_rcs->Fields(), m_table);
    else
        chooser.FillTable(*m_db, m_table);
    if (chooser.Choose(txtFiltre[size_t(row)]->mapToGlobal(QPoint(0, txtFiltre[size_t(row)]->height()))))
        setField(row, chooser.chosenField(), chooser.chosenCaption());
}

bool frmCouleurs::eventFilter(QObject* watched, QEvent* event)
{
    // Only the rows built so far: a row's sample hears its first style while the next are made.
    for (int r = 0; r < int(txtCouleur.size()); ++r) {
        if (watched == txtCouleur[size_t(r)]
            && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress))
            selectRow(r);
        if (watched == txtFiltre[size_t(r)] && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            // Consumed so the box gets no Delete of its own; every other event goes on to QWidget.
            clearRow(r);
            return true;
        }
    }
    // A press on a square still goes on to QWidget after the colour is set.
    for (size_t i = 0; i < Coul.size(); ++i)
        if (watched == Coul[i] && event->type() == QEvent::MouseButtonPress)
            pickColour(int(i));
    return QWidget::eventFilter(watched, event);
}

void frmCouleurs::ShowModal()
{
    // The dismiss passed to the wait is closeChecked, so a close that goes through it hides the
    // window only when every row passes.
    runModal(this, [this] { closeChecked(); });
}

// ---- the search window ----

frmChercher::frmChercher(frmQELListe& list, QWidget* parent)
    : QWidget(parent, Qt::Dialog)
    , m_list(list)
{
    setObjectName(QStringLiteral("frmChercher"));
    setWindowTitle(QStringLiteral("Chercher"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Champ"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Relation"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Valeur"), this), 0, 2);
    // Five slots, of which only 0 (the field) and 4 (the value) are made.
    txtFiltre.assign(5, nullptr);
    txtFiltre[0] = new QLineEdit(this);
    txtFiltre[0]->setReadOnly(true);
    txtFiltre[0]->setObjectName(QStringLiteral("txtFiltre"));
    txtFiltre[4] = new QLineEdit(this);
    txtFiltre[4]->setObjectName(QStringLiteral("txtFiltre"));
    relation = new QComboBox(this);
    relation->setObjectName(QStringLiteral("Combo"));
    fillRelations(relation);
    auto* fieldButton = new QPushButton(QStringLiteral("..."), this);
    fieldButton->setObjectName(QStringLiteral("btnListe"));
    connect(fieldButton, &QPushButton::clicked, this, [this] { chooseField(); });
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(txtFiltre[0], 1);
    fieldRow->addWidget(fieldButton);
    grid->addLayout(fieldRow, 1, 0);
    grid->addWidget(relation, 1, 1);
    grid->addWidget(txtFiltre[4], 1, 2);
    auto* buttons = new QHBoxLayout;
    const char* captions[] = { "&Fermer", "&Premier", "Pré&cédent", "&Suivant", "&Dernier", "&Tous" };
    // i % 6 maps 1 to 5 onto themselves and 6 onto 0, so "&Fermer" is added last but stored at
    // index 0, and Bouton ends with indexes 0 to 5.
    for (int i = 1; i <= 6; ++i) {
        const int index = i % 6; // "&Fermer" last
        auto* b = core::makeBouton(this, QString::fromUtf8(captions[index]), index);
        connect(b, &QPushButton::clicked, this, [this, index] { press(index); });
        buttons->addWidget(b);
        if (Bouton.size() <= size_t(index))
            Bouton.resize(size_t(index) + 1, nullptr);
        Bouton[size_t(index)] = b;
    }
    // Premier is the default button, and Enter also reaches press(1) through keyPressEvent.
    Bouton[1]->setDefault(true);
    grid->addLayout(buttons, 2, 0, 1, 3);
    connect(relation, &QComboBox::currentTextChanged, this, [this] { updateButtons(); });
    connect(txtFiltre[4], &QLineEdit::textChanged, this, [this] { updateButtons(); });
    updateButtons();
    // One criterion row: a size kept or given elsewhere only widens it.
    setMaximumHeight(sizeHint().height());
}

// Text fields start with "Comme" and every other field with ">="; without a database the type
// stays 0, giving ">=". Clearing the field also clears the relation, which disables the buttons.
void frmChercher::setField(const QString& qualified, const QString& caption)
{
    txtFiltre[0]->setProperty("tag", qualified);
    txtFiltre[0]->setText(caption);
    if (qualified.isEmpty()) {
        relation->setCurrentIndex(0);
    } else {
        int type = 0;
        if (auto db = m_list.GetDb())
            type = GetFieldInfo(*db, qualified, m_list.GetTable()).type;
        relation->setCurrentText(type == dao::dbText ? QStringLiteral("Comme") : QStringLiteral(">="));
    }
    updateButtons();
}

void frmChercher::setValue(const QString& value)
{
    txtFiltre[4]->setText(value);
}

// The move and "&Tous" buttons work only with a field, a relation and a value; "&Fermer" is never
// disabled here.
void frmChercher::updateButtons()
{
    const bool ready = !txtFiltre[0]->property("tag").toString().isEmpty()
        && !relation->currentText().isEmpty() && !txtFiltre[4]->text().isEmpty();
    for (int i = 1; i <= 5; ++i)
        Bouton[size_t(i)]->setEnabled(ready);
}

void frmChercher::chooseField()
{
    auto db = m_list.GetDb();
    if (!db)
        return;
    frmListeChamps chooser(this);
    chooser.FillTable(*db, m_list.GetTable());
    if (chooser.Choose(txtFiltre[0]->mapToGlobal(QPoint(0, txtFiltre[0]->height()))))
        setField(chooser.chosenField(), chooser.chosenCaption());
}

// Index 0 closes; an index out of range or a disabled button, as Enter can ask for, does nothing.
// The value is checked against its field's type only when the list has a database.
void frmChercher::press(int index)
{
    if (index == 0) {
        hide();
        close();
        return;
    }
    if (index < 0 || index > 5 || !Bouton[size_t(index)]->isEnabled())
        return;
    const std::vector<SelectionCriterion> criteria
        = { { txtFiltre[0]->property("tag").toString(), relation->currentText(), txtFiltre[4]->text() } };
    // A value its field cannot hold is refused as the engine refuses it: compared as text, it
    // would filter on "Montant <= 1O" as on nothing.
    QString checked = NormalizedRelation(criteria[0].relation);
    if (const std::shared_ptr<dao::Database> db = m_list.GetDb();
        db
        && !CheckFilterValue(GetFieldInfo(*db, criteria[0].field, m_list.GetTable()).type, checked, criteria[0].value)
                .isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Expression de recherche invalide."), QStringLiteral("Recherche"));
        txtFiltre[4]->setFocus();
        return;
    }
    // "&Tous" turns the criterion into the list's filter instead of searching, then closes.
    if (index == 5) {
        m_list.TraiteFiltre(&criteria);
        hide();
        close();
        return;
    }
    // 1 First, 2 Previous, 3 Next and any other index, that is 4, Last.
    const SearchMove move = index == 1 ? SearchMove::First
        : index == 2                   ? SearchMove::Previous
        : index == 3                   ? SearchMove::Next
                                       : SearchMove::Last;
    const bool found = m_list.searchCriteria(criteria, move, txtFiltre[4]->text());
    // In ModeDirect a found first match closes the window; otherwise the focus goes back to the
    // value for the next search.
    if (found && ModeDirect && index == 1) {
        hide();
        close();
        return;
    }
    txtFiltre[4]->setFocus();
}

void frmChercher::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        press(0);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press(1);
        return;
    case Qt::Key_F4:
    case Qt::Key_Insert:
        // F4 and Insert open the chooser only from the field box; elsewhere they are consumed and
        // do nothing.
        if (txtFiltre[0]->hasFocus())
            chooseField();
        return;
    case Qt::Key_Delete:
        // Delete in the field box clears both field and value; elsewhere it goes on to QWidget.
        if (txtFiltre[0]->hasFocus()) {
            setField({}, {});
            txtFiltre[4]->clear();
            return;
        }
        break;
    case Qt::Key_F1:
        core::WindowManager::instance().ShowHelp(this, 0);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void frmChercher::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Each activation puts the focus in the value box, ready for typing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        txtFiltre[4]->setFocus();
}

// ---- the view manager ----

namespace {
// A single editor for the whole program: setViewEditor replaces it for every later window, and
// while it is empty editWithQueryEditor is used.
frmListeVues::ViewEditor& viewEditor()
{
    static frmListeVues::ViewEditor editor;
    return editor;
}

bool editWithQueryEditor(frmQELListe& list, QWidget* parent, QString& name, QString& sql)
{
    QStringList keys;
    for (const QString& k : list.keyFields())
        keys << k;
    return EditViewQuery(parent, list.GetDb().get(), list.GetTable(), keys, name, sql);
}
} // namespace

void frmListeVues::setViewEditor(ViewEditor editor)
{
    viewEditor() = std::move(editor);
}

// The store is built on *list.GetDb(), so the list must have a database. Without mayChange only
// activation and closing remain; the list's current view is selected at the start.
frmListeVues::frmListeVues(frmQELListe& list, bool mayChange, QWidget* parent)
    : QWidget(parent, Qt::Dialog)
    , m_list(list)
    , m_store(*list.GetDb(), list.GetType())
{
    setObjectName(QStringLiteral("frmListeVues"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(list.GetTitre() + QStringLiteral(" : liste des vues"));
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    lstVues = new QListWidget(this);
    lstVues->setObjectName(QStringLiteral("lstVues"));
    left->addWidget(lstVues, 1);
    chkDefaut = new QCheckBox(QStringLiteral("&Vue initiale"), this);
    chkDefaut->setObjectName(QStringLiteral("chkDefaut"));
    left->addWidget(chkDefaut);
    outer->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    btnActiver = core::makeBouton(this, QStringLiteral("&Activer la vue;Entrée"), 1);
    btnNouveau = core::makeBouton(this, QStringLiteral("&Nouveau"), 2);
    btnModifier = core::makeBouton(this, QStringLiteral("&Modifier"), 3);
    btnSupprimer = core::makeBouton(this, QStringLiteral("&Supprimer"), 4);
    btnCopier = core::makeBouton(this, QStringLiteral("&Copier"), 5);
    btnQuitter = core::makeBouton(this, QStringLiteral("&Quitter"), 0);
    for (auto* b : { btnActiver, btnNouveau, btnModifier, btnSupprimer, btnCopier, btnQuitter })
        right->addWidget(b);
    right->addStretch(1);
    outer->addLayout(right);
    connect(btnActiver, &QPushButton::clicked, this, [this] { ActiveVue(); });
    connect(btnNouveau, &QPushButton::clicked, this, [this] { newView(); });
    connect(btnModifier, &QPushButton::clicked, this, [this] { editView(); });
    connect(btnSupprimer, &QPushButton::clicked, this, [this] { deleteView(); });
    connect(btnCopier, &QPushButton::clicked, this, [this] { copyView(); });
    connect(btnQuitter, &QPushButton::clicked, this, [this] { close(); });
    connect(lstVues, &QListWidget::currentRowChanged, this, [this] { selectionChanged(); });
    connect(lstVues, &QListWidget::itemDoubleClicked, this, [this] { ActiveVue(); });
    connect(chkDefaut, &QCheckBox::clicked, this, [this](bool on) { setInitial(on); });
    if (!mayChange) {
        // Read-only views: switching only.
        for (QWidget* w :
            std::initializer_list<QWidget*> { btnNouveau, btnModifier, btnSupprimer, btnCopier, chkDefaut })
            w->hide();
        resize(220, 240);
    } else {
        resize(360, 260);
    }
    AlimenteListe();
    selectView(list.IdVue());
}

void frmListeVues::AlimenteListe()
{
    // The selected view's id is kept so that the same view is selected again after the refill;
    // m_filling keeps selectionChanged quiet while the list is rebuilt.
    const int keep = selectedView();
    m_filling = true;
    lstVues->clear();
    try {
        m_views = m_store.views();
    } catch (const vb::RuntimeError&) {
        // A store error leaves an empty list rather than failing.
        m_views.clear();
    }
    for (const ViewRecord& v : m_views) {
        // "> " marks the initial view; items follow the order of m_views, so row i is m_views[i].
        auto* item = new QListWidgetItem(
            (v.initial ? QStringLiteral("> ") : QStringLiteral("  ")) + v.displayName(), lstVues);
        item->setData(Qt::UserRole, v.id);
    }
    m_filling = false;
    selectView(keep);
}

int frmListeVues::selectedView() const
{
    const QListWidgetItem* item = lstVues->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void frmListeVues::selectView(int id)
{
    for (int i = 0; i < lstVues->count(); ++i)
        if (lstVues->item(i)->data(Qt::UserRole).toInt() == id) {
            lstVues->setCurrentRow(i);
            break;
        }
    // Called even when no item has the id, so the buttons and check box follow whatever row is
    // current.
    selectionChanged();
}

void frmListeVues::selectionChanged()
{
    if (m_filling)
        return;
    const int row = lstVues->currentRow();
    // Only modifiable views can be changed or deleted.
    const bool modifiable = row >= 0 && row < int(m_views.size()) && m_views[size_t(row)].modifiable;
    btnModifier->setEnabled(modifiable);
    btnSupprimer->setEnabled(modifiable);
    chkDefaut->setChecked(row >= 0 && row < int(m_views.size()) && m_views[size_t(row)].initial);
}

bool frmListeVues::needSelection()
{
    if (selectedView() >= 0)
        return true;
    core::ShowMessage(QStringLiteral("!#Aucune liste n'est sélectionnée !"));
    return false;
}

// The message shows only for a failure that has one; the list is refilled in every case and a new
// or changed view is selected on success.
bool frmListeVues::report(const ViewWrite& w)
{
    if (!w.ok && !w.message.isEmpty())
        core::ShowMessage(w.message, w.title);
    AlimenteListe();
    if (w.ok && w.id >= 0)
        selectView(w.id);
    return w.ok;
}

void frmListeVues::ActiveVue()
{
    if (!needSelection())
        return;
    // The window closes only when the list accepts the view.
    if (m_list.SetVue(selectedView()))
        close();
}

void frmListeVues::newView()
{
    // From what the list shows: its sort and filter are most often what the new view is for.
    QString name, sql = m_list.currentViewSql();
    auto& editor = viewEditor();
    if (!(editor ? editor(this, name, sql) : editWithQueryEditor(m_list, this, name, sql)))
        return;
    report(m_store.writeView(-1, name, sql, m_list.GetTable()));
}

void frmListeVues::editView()
{
    if (!needSelection())
        return;
    ViewRecord v;
    // The view is read again from the store, and one that is not modifiable is ignored without a
    // message.
    if (!m_store.find(selectedView(), v) || !v.modifiable)
        return;
    QString name = v.displayName(), sql = v.sql;
    auto& editor = viewEditor();
    if (!(editor ? editor(this, name, sql) : editWithQueryEditor(m_list, this, name, sql)))
        return;
    // Written only over the statement the edit started from.
    const ViewWrite w = m_store.writeView(v.id, name, sql, m_list.GetTable(), v.sql);
    // When the changed view is the list's active one, it is set again so the list shows the new
    // statement.
    if (report(w) && v.id == m_list.IdVue())
        m_list.SetVue(v.id);
}

void frmListeVues::copyView()
{
    if (!needSelection())
        return;
    report(m_store.copyView(selectedView()));
}

void frmListeVues::deleteView()
{
    if (!needSelection() || !btnSupprimer->isEnabled())
        return;
    ViewRecord v;
    if (!m_store.find(selectedView(), v))
        return;
    // 1 is the answer of the first button, "&Oui".
    if (core::ShowMessage(QStringLiteral("?#Supprimer la vue \"") + v.displayName() + QStringLiteral("\" ?"),
            QStringLiteral("Suppression"), QStringLiteral("&Oui;+-&Non"))
        != 1)
        return;
    report(m_store.deleteView(v.id));
}

void frmListeVues::setInitial(bool initial)
{
    if (!needSelection())
        return;
    // Sent to the store as clicked; the refill in report redraws the "> " marks.
    report(m_store.setInitial(selectedView(), initial));
}

void frmListeVues::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ActiveVue();
        return;
    case Qt::Key_Delete:
        // Delete does nothing in a read-only window, where the delete button is hidden.
        if (btnSupprimer->isVisible())
            deleteView();
        return;
    case Qt::Key_F1:
        core::WindowManager::instance().ShowHelp(this, 0);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace fo::lists
