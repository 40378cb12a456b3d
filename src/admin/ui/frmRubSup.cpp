// The windows of the user-defined fields.
#include "admin/ui/frmRubSup.h"

#include "admin/ui/ListWindowButtons.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "core/errors/ReportError.h"
#include "core/ui/ControlHelpers.h"
#include "app/startup/StartupServices.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/Database.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace fo::admin {

namespace {

// Changing a table's structure needs the table free of other users.
constexpr int UserFieldTask = 7;

// Shown when Activeform finds the company held by a linked program, and again whenever a store
// call fails with runtime error 3262, both in failed and in the editor's Valider.
const QString lockedText = QStringLiteral(
    "!#Modification des zones supplémentaires impossible : @Un logiciel lié avec ce module est en cours d'exploitation.");

// Shown by Creer when the list already holds m_table.maximum lines, and by the editor's Valider
// when the store fails with error 3190.
const QString maximumText = QStringLiteral("i#Le nombre maximum de rubriques supplémentaires")
    + QStringLiteral("@ est atteint. Pour ajouter une nouvelle rubrique, vous") + QStringLiteral("@devez d'abord en supprimer une.");

// An editor window hangs below the main window, not below its list: the list is disabled while
// the editor is open, and a disabled window disables its child windows.
QWidget* editorParent()
{
    // Creer and Modifier give the editor this parent but pass the list itself as its owner. The
    // editor can then call AddLigne or ModifLigne on the list without being one of its children.
    return core::WindowManager::instance().mainWindow();
}

// A bound as the entry format writes it; empty when the entry holds no valid value.
QString boundOf(const forms::StdSais* field)
{
    // The value is checked with the field's own entry format and written with 4 decimals and a '.'
    // separator. For example, an entry holding 12.5 gives "12.5000". setBoundsFormat pastes this
    // text into a "Plg=" range, so an empty or refused entry must give an empty string, which
    // means no range.
    const forms::EntryCheck c = field->entryFormat().check(field->text());
    return c.ok && !c.value.isNull() ? c.value.toCurrency().toFixed(4, QLatin1Char('.')) : QString();
}

QString lineText(const QString& label, QChar kind)
{
    // addLine and ModifLigne both build a line through this helper, so a line keeps the same form
    // when it is edited: the label, three tabs, the word for the kind, then a trailing tab.
    return label + QStringLiteral("\t\t\t") + UserFieldStore::KindWord(kind) + QLatin1Char('\t');
}

} // namespace

// --- List window ---------------------------------------------------------------------------------

frmRubSup0::frmRubSup0(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmRubSup0"));
    // The window deletes itself once closed, and the destructor then deletes any editor it still
    // points to.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Liste des champs supplémentaires:"), this));
    auto* row = new QHBoxLayout;
    // Each line keeps the field's column name under Qt::UserRole and its ordinal position under
    // UserRole+1. Selection, move, delete and edit all find the field by that name, never by the
    // shown text.
    ListRub = new QListWidget(this);
    ListRub->setObjectName(QStringLiteral("ListRub"));
    row->addWidget(ListRub);
    auto* moves = new QVBoxLayout;
    // Only the tooltips tell the two move buttons apart. Index 0 calls Deplacer(true), which moves
    // up, and index 1 calls Deplacer(false), which moves down.
    SSbouton[0] = CaptionButton(this, QStringLiteral("C&ompte"), "SSbouton", 0);
    SSbouton[1] = CaptionButton(this, QStringLiteral("Co&mpte"), "SSbouton", 1);
    SSbouton[0]->setToolTip(QStringLiteral("Monter la rubrique"));
    SSbouton[1]->setToolTip(QStringLiteral("Descendre la rubrique"));
    moves->addWidget(SSbouton[0]);
    moves->addWidget(SSbouton[1]);
    moves->addStretch();
    row->addLayout(moves);
    layout->addLayout(row);
    // Elsewhere in the window, Bouton[1] is treated as create, Bouton[2] as delete and Bouton[3]
    // as modify. refreshButtons enables them on that basis, and keyPressEvent checks them before
    // running the matching action.
    AddListButtons(this, layout, Bouton, QStringLiteral("&Modifier;Entrée"), [this] { Creer(); }, [this] { Modifier(); },
        [this] { Supprimer(); });
    connect(SSbouton[0], &QPushButton::clicked, this, [this] { Deplacer(true); });
    connect(SSbouton[1], &QPushButton::clicked, this, [this] { Deplacer(false); });
    connect(ListRub, &QListWidget::itemDoubleClicked, this, [this] { Modifier(); });
}

frmRubSup0::~frmRubSup0()
{
    // m_taskHeld can already be false here, because closeEvent clears it after releasing the task.
    // The task is therefore released only once, whether the window was closed or deleted directly.
    delete m_editor;
    if (m_taskHeld)
        app::ReleaseTask(UserFieldTask);
}

// The checks run in order: the list code must map to a user-field table, a database must be found,
// the company must not be held by a linked program, and the task must be granted. m_taskHeld is
// set only after all of them pass, so a refusal leaves nothing to release. The caller then deletes
// the window.
bool frmRubSup0::Activeform(const QString& listCode, std::shared_ptr<dao::Database> database)
{
    const auto table = UserFieldTableOfList(listCode);
    if (!table)
        return false;
    m_table = *table;
    // A database passed in by the caller takes priority; otherwise the window uses the open
    // company's database.
    m_db = database ? std::move(database) : app::companySession().companyDatabase();
    if (!m_db)
        return false;
    // A linked program served by this program shares its connection: no lock would stop the
    // change of structure under it.
    if (app::startupServices().CompanyHeldByLinkedProgram()) {
        core::ShowMessage(lockedText);
        return false;
    }
    // The task is requested last, so the earlier refusals never hold it.
    if (!app::CheckTaskAllowed(UserFieldTask))
        return false;
    m_taskHeld = true;
    setWindowTitle(QStringLiteral("Supplément [") + m_table.label + QLatin1Char(']'));
    InitListeChamp();
    core::RestoreFormPosition(this);
    return true;
}

// Every catch path in the list window ends with this method. Error 3262 shows lockedText, any
// other runtime error goes to ReportError with " (BC)" appended, and any other exception shows its
// what() text. The window is then closed, and false is returned so callers can write "return
// failed(e)".
bool frmRubSup0::failed(const std::exception& error)
{
    const auto* e = dynamic_cast<const vb::RuntimeError*>(&error);
    if (e && e->number() == 3262)
        core::ShowMessage(lockedText);
    else if (e)
        core::ReportError(*e, QStringLiteral(" (BC)"));
    else
        core::ShowMessage(QStringLiteral("!#") + QString::fromUtf8(error.what()));
    close();
    return false;
}

// A negative row, or one past the end, appends the line; otherwise the line is inserted at that
// row. In both cases the new line becomes the current one.
void frmRubSup0::addLine(const UserField& field, int row)
{
    auto* item = new QListWidgetItem(lineText(field.label, field.kind));
    item->setData(Qt::UserRole, field.name);
    item->setData(Qt::UserRole + 1, field.position);
    if (row < 0 || row >= ListRub->count())
        ListRub->addItem(item);
    else
        ListRub->insertItem(row, item);
    ListRub->setCurrentItem(item);
}

// The current field's name is remembered before the list is rebuilt. Row 0 is selected first, and
// then the remembered name is selected again if it still exists. For example, with A, B and C and
// C selected, C stays selected after a reload; if C was deleted, A is selected. When reading
// fails, failed closes the window and the buttons are not refreshed.
void frmRubSup0::InitListeChamp()
{
    const QString selected = ListRub->currentItem() ? ListRub->currentItem()->data(Qt::UserRole).toString() : QString();
    ListRub->clear();
    try {
        for (const UserField& f : UserFieldStore(*m_db).Fields(m_table.table))
            addLine(f);
    } catch (const std::exception& e) {
        failed(e);
        return;
    }
    ListRub->setCurrentRow(ListRub->count() > 0 ? 0 : -1);
    for (int i = 0; i < ListRub->count(); ++i)
        if (ListRub->item(i)->data(Qt::UserRole).toString() == selected)
            ListRub->setCurrentRow(i);
    refreshButtons();
}

QStringList frmRubSup0::fieldNames() const
{
    QStringList names;
    for (int i = 0; i < ListRub->count(); ++i)
        names << ListRub->item(i)->data(Qt::UserRole).toString();
    return names;
}

// For example, with a maximum of 10, a tenth line disables create. A single line disables both
// move buttons, and an empty list disables the list together with modify and delete.
void frmRubSup0::refreshButtons()
{
    const int n = ListRub->count();
    ListRub->setEnabled(n > 0);
    Bouton[3]->setEnabled(n > 0);
    Bouton[2]->setEnabled(n > 0);
    Bouton[1]->setEnabled(n < m_table.maximum);
    SSbouton[0]->setEnabled(n >= 2);
    SSbouton[1]->setEnabled(n >= 2);
}

// The editor calls this after a create. The position is the column's ordinal position in the table
// definition, or 0 when there is no database or no such column. The line is always appended at the
// end.
void frmRubSup0::AddLigne(const QString& field, const QString& label, QChar kind)
{
    UserField f { field, label, kind, 0, {} };
    if (m_db)
        if (const dao::Field* column = m_db->tableDef(m_table.table).field(field))
            f.position = column->OrdinalPosition;
    addLine(f);
    refreshButtons();
}

// Names are matched case-insensitively, and every matching line is rewritten. The stored position
// is left as it is.
void frmRubSup0::ModifLigne(const QString& field, const QString& label, QChar kind)
{
    // The column keeps its place in the table: only its line changes.
    for (int i = 0; i < ListRub->count(); ++i) {
        QListWidgetItem* item = ListRub->item(i);
        if (item->data(Qt::UserRole).toString().compare(field, Qt::CaseInsensitive) == 0) {
            item->setText(lineText(label, kind));
            ListRub->setCurrentItem(item);
        }
    }
}

// The maximum is checked here, so the Insert key, which skips the button's enabled state, is
// refused too. The editor opens in create mode, with no column, and replaces any earlier m_editor.
frmRubSup1* frmRubSup0::Creer()
{
    if (ListRub->count() >= m_table.maximum) {
        core::ShowMessage(maximumText);
        return nullptr;
    }
    m_editor = new frmRubSup1(this, m_db, editorParent());
    m_editor->Activeform(m_table.table, windowTitle());
    core::WindowManager::instance().OpenWindow(this, m_editor);
    return m_editor;
}

// Editor::Activeform refuses when the selected column is missing from the table definition. The
// unopened editor is then scheduled for deletion and nullptr is returned.
frmRubSup1* frmRubSup0::Modifier()
{
    QListWidgetItem* item = ListRub->currentItem();
    if (!item)
        return nullptr;
    m_editor = new frmRubSup1(this, m_db, editorParent());
    if (!m_editor->Activeform(m_table.table, windowTitle(), item->data(Qt::UserRole).toString())) {
        m_editor->deleteLater();
        return nullptr;
    }
    core::WindowManager::instance().OpenWindow(this, m_editor);
    return m_editor;
}

// Any answer from the confirmation other than 1 cancels. After a successful delete, the list is
// reloaded from the store, so the deleted line disappears and row 0 becomes current.
bool frmRubSup0::Supprimer()
{
    QListWidgetItem* item = ListRub->currentItem();
    if (!item)
        return false;
    if (core::ShowMessage(QStringLiteral("?#La suppression de cette rubrique entraînera")
                + QStringLiteral("@également celle des données qu'elle contient !")
                + QStringLiteral("@@Confirmez-vous la suppression ?"),
            QStringLiteral("Attention"), QStringLiteral("&Confirmer;+-&Annuler"))
        != 1)
        return false;
    try {
        // The wait cursor is set inside the try block and restored on both the success path and
        // the catch path, so a thrown delete does not leave it showing.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        UserFieldStore(*m_db).Delete(m_table.table, item->data(Qt::UserRole).toString());
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        return failed(e);
    }
    InitListeChamp();
    return true;
}

// "up" pairs the current row with the one above it. For example, with 3 lines, moving row 0 up
// gives other = -1, and moving row 2 down gives other = 3; both beep and change nothing. A valid
// pair is swapped in the store, the list is reloaded, and the moved field is selected at its new
// row.
bool frmRubSup0::Deplacer(bool up)
{
    const int row = ListRub->currentRow();
    const int other = up ? row - 1 : row + 1;
    if (row < 0 || other < 0 || other >= ListRub->count()) {
        QApplication::beep();
        return false;
    }
    const QString moved = ListRub->item(row)->data(Qt::UserRole).toString();
    try {
        UserFieldStore(*m_db).Swap(m_table.table, moved, ListRub->item(other)->data(Qt::UserRole).toString());
    } catch (const std::exception& e) {
        return failed(e);
    }
    InitListeChamp();
    for (int i = 0; i < ListRub->count(); ++i)
        if (ListRub->item(i)->data(Qt::UserRole).toString() == moved)
            ListRub->setCurrentRow(i);
    return true;
}

void frmRubSup0::closeEvent(QCloseEvent* event)
{
    // An open editor is closed first, so it does not outlive the list that it reports to.
    if (m_editor)
        m_editor->close();
    core::SaveFormPosition(this);
    if (m_taskHeld) {
        app::ReleaseTask(UserFieldTask);
        m_taskHeld = false;
    }
    QWidget::closeEvent(event);
}

void frmRubSup0::keyPressEvent(QKeyEvent* event)
{
    // A key counts as plain with no modifier or with Ctrl alone. Insert or Delete combined with
    // Shift or Alt only beeps.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        return;
    case Qt::Key_Insert:
        if (plain)
            Creer();
        else
            QApplication::beep();
        return;
    case Qt::Key_Delete:
        if (plain)
            Supprimer();
        else
            QApplication::beep();
        return;
    case Qt::Key_F9:
        // F9, F10 and Enter run their actions only while the matching button is enabled, so
        // refreshButtons also governs the keyboard.
        if (Bouton[1]->isEnabled())
            Creer();
        return;
    case Qt::Key_F10:
        if (Bouton[2]->isEnabled())
            Supprimer();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Bouton[3]->isEnabled())
            Modifier();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Activeform is called with the database left to default, so the company's database is used. When
// it refuses, the window is deleted here and nullptr is returned.
frmRubSup0* OpenUserFieldWindow(const QString& listCode)
{
    auto* window = new frmRubSup0;
    if (!window->Activeform(listCode)) {
        delete window;
        return nullptr;
    }
    if (!core::WindowManager::instance().OpenWindow(core::WindowManager::instance().mainWindow(), window))
        return nullptr;
    return window;
}

// --- Editor --------------------------------------------------------------------------------------

frmRubSup1::frmRubSup1(UserFieldListOwner* owner, std::shared_ptr<dao::Database> database, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_owner(owner), m_db(std::move(database))
{
    setObjectName(QStringLiteral("frmRubSup1"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    // Makes a line edit stored at saisieText[index]. A positive maxLength caps its length, and
    // every text change marks the editor as modified.
    auto line = [&](int index, int maxLength = 0) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("saisie%1").arg(index));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        connect(e, &QLineEdit::textChanged, this, [this] { markModified(); });
        saisieText[size_t(index)] = e;
        return e;
    };
    // Spin boxes are not stored in saisieText; only the member each one is assigned to holds it.
    auto spin = [&](int index, int low, int high) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QStringLiteral("saisie%1").arg(index));
        s->setRange(low, high);
        connect(s, &QSpinBox::valueChanged, this, [this] { markModified(); });
        return s;
    };
    // A tick's code minus 100 gives its slot: code 104 is Coche[4] and code 106 is Coche[6].
    // loadColumn, Controle and GestionChangementTypeChamp all rely on these slots.
    auto box = [&](int code, QFormLayout* form, const QString& caption) {
        auto* c = new QCheckBox(this);
        c->setObjectName(QStringLiteral("Coche%1").arg(code));
        connect(c, &QCheckBox::toggled, this, [this] { markModified(); });
        Coche[size_t(code - 100)] = c;
        form->addRow(caption, c);
    };
    // The name is capped at 30 characters. The validator below and the event filter both keep it
    // to ASCII letters.
    QLineEdit* name = line(0, 30);
    // Letters only: the name becomes a column of the table.
    name->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]*")), name));
    head->addRow(QStringLiteral("Nom:"), name);
    typeChamp = new QComboBox(this);
    typeChamp->setObjectName(QStringLiteral("saisie1"));
    // kind() reads the first character of the selected item's data, so T, N, C and D are the kind
    // codes that the rest of the editor compares against.
    typeChamp->addItem(QStringLiteral("Texte"), QStringLiteral("T"));
    typeChamp->addItem(QStringLiteral("Nombre"), QStringLiteral("N"));
    typeChamp->addItem(QStringLiteral("Choix"), QStringLiteral("C"));
    typeChamp->addItem(QStringLiteral("Date"), QStringLiteral("D"));
    head->addRow(QStringLiteral("Type:"), typeChamp);
    head->addRow(QStringLiteral("Libellé:"), line(8));
    layout->addLayout(head);

    auto* frame = new QGroupBox(QStringLiteral("Définir le type de saisie"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* kinds = new QHBoxLayout(frame);
    auto* text = new QFormLayout;
    text->addRow(new QLabel(QStringLiteral("Texte"), this));
    longueur = spin(2, 0, 255);
    text->addRow(QStringLiteral("Nombre de caractères:"), longueur);
    majuscules = new QComboBox(this);
    majuscules->setObjectName(QStringLiteral("saisie3"));
    // The data values 1 to 3 are what Controle stores as o.capitals, and loadColumn maps a stored
    // value back to item index value-1.
    majuscules->addItem(QStringLiteral("1 - 1ère lettre"), 1);
    majuscules->addItem(QStringLiteral("2 - Toutes les lettres"), 2);
    majuscules->addItem(QStringLiteral("3 - Aucune"), 3);
    text->addRow(QStringLiteral("Majuscules :"), majuscules);
    box(104, text, QStringLiteral("Obligatoire :"));
    auto* number = new QFormLayout;
    number->addRow(new QLabel(QStringLiteral("Nombre"), this));
    chiffresAvant = spin(4, 0, 9);
    chiffresApres = spin(5, 0, 9);
    number->addRow(QStringLiteral("Chiffres avant la virgule:"), chiffresAvant);
    number->addRow(QStringLiteral("Chiffres après la virgule:"), chiffresApres);
    // The bound entries get field type 1, the same code that Tester gives to a number field. They
    // are stored at saisieText[6] and [7].
    auto entry = [&](int index) {
        auto* e = new forms::StdSais(this);
        e->setObjectName(QStringLiteral("saisie%1").arg(index));
        e->setTypeChamp(1);
        connect(e, &QLineEdit::textChanged, this, [this] { markModified(); });
        saisieText[size_t(index)] = e;
        return e;
    };
    minimum = entry(6);
    maximum = entry(7);
    // A format has to exist before the first bound can be typed, so one is set here and again in
    // Activeform once the digits are known.
    setBoundsFormat();
    number->addRow(QStringLiteral("Valeur minimum:"), minimum);
    number->addRow(QStringLiteral("Valeur maximum:"), maximum);
    // Leaving a bound, or finishing with a digit count, rebuilds the bound formats through
    // BorneQuittee and ChiffresQuittes.
    connect(minimum, &forms::StdSais::lostFocus, this, [this] { BorneQuittee(true); });
    connect(maximum, &forms::StdSais::lostFocus, this, [this] { BorneQuittee(false); });
    connect(chiffresAvant, &QSpinBox::editingFinished, this, [this] { ChiffresQuittes(); });
    connect(chiffresApres, &QSpinBox::editingFinished, this, [this] { ChiffresQuittes(); });
    box(100, number, QStringLiteral("Séparateur des milliers:"));
    box(101, number, QStringLiteral("Blanc si égal à zéro:"));
    box(102, number, QStringLiteral("Cadrer à gauche:"));
    box(105, number, QStringLiteral("Obligatoire :"));
    box(106, number, QStringLiteral("Monétaire:"));
    auto* choice = new QVBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("Choix multiple"), this));
    ListeChoix = new QPlainTextEdit(this);
    ListeChoix->setObjectName(QStringLiteral("ListeChoix"));
    connect(ListeChoix, &QPlainTextEdit::textChanged, this, [this] { markModified(); });
    choice->addWidget(ListeChoix);
    auto* date = new QFormLayout;
    date->addRow(new QLabel(QStringLiteral("Date"), this));
    box(103, date, QStringLiteral("Obligatoire :"));
    kinds->addLayout(text);
    kinds->addLayout(number);
    kinds->addLayout(choice);
    kinds->addLayout(date);
    layout->addWidget(frame);

    auto* test = new QFormLayout;
    testLabel = new QLabel(QStringLiteral("Champ de test:"), this);
    champTest = new forms::StdSais(this);
    champTest->setObjectName(QStringLiteral("saisie10"));
    // The test field at saisieText[10] stays hidden until Tester shows it, and hides again when it
    // loses focus.
    saisieText[10] = champTest;
    test->addRow(testLabel, champTest);
    testLabel->hide();
    saisieText[10]->hide();
    layout->addLayout(test);
    auto* buttons = new QHBoxLayout;
    Bouton[1] = CaptionButton(this, QStringLiteral("&Valider;F2"), "Bouton", 1);
    Bouton[2] = CaptionButton(this, QStringLiteral("&Test;F3"), "Bouton", 2);
    Bouton[0] = CaptionButton(this, QStringLiteral("&Quitter;Ech"), "Bouton", 0);
    buttons->addStretch();
    // The buttons are laid out in the order Valider, Test, Quitter, even though Quitter is
    // Bouton[0].
    for (int i : { 1, 2, 0 })
        buttons->addWidget(Bouton[size_t(i)]);
    layout->addLayout(buttons);
    connect(Bouton[1], &QPushButton::clicked, this, [this] { Valider(); });
    connect(Bouton[2], &QPushButton::clicked, this, [this] { Tester(); });
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
    connect(typeChamp, &QComboBox::currentIndexChanged, this, [this] {
        markModified();
        GestionChangementTypeChamp();
    });
    connect(majuscules, &QComboBox::currentIndexChanged, this, [this] { markModified(); });
    // The name is trimmed, and an empty label takes a copy of it. For example, typing "Couleur "
    // with no label gives the name "Couleur" and the label "Couleur".
    connect(name, &QLineEdit::editingFinished, this, [this] {
        saisieText[0]->setText(saisieText[0]->text().trimmed());
        if (saisieText[8]->text().trimmed().isEmpty())
            saisieText[8]->setText(saisieText[0]->text());
    });
    connect(champTest, &forms::StdSais::lostFocus, this, [this] {
        champTest->hide();
        testLabel->hide();
    });
    // "+" and Esc are swallowed in every entry, letters only in the name, and the choice list
    // is left by the arrows at its ends.
    for (QWidget* child : findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus)
            child->installEventFilter(this);
}

QChar frmRubSup1::kind() const
{
    return typeChamp->currentData().toString().at(0);
}

// An empty column means create mode, with these defaults: text of length 30, the first capitals
// option, 8 digits before the point and 2 after, thousands separator and blank-when-zero ticked,
// and the choices Oui and Non. Otherwise the stored field and the column are read and the name is
// locked, since a column cannot be renamed. m_modified is cleared last, because filling the
// controls sets it through their change signals.
bool frmRubSup1::Activeform(const QString& table, const QString& callerCaption, const QString& column)
{
    m_table = table;
    m_column = column;
    if (column.isEmpty()) {
        setWindowTitle(callerCaption + QStringLiteral(" : Créer"));
        typeChamp->setCurrentIndex(0);
        longueur->setValue(30);
        majuscules->setCurrentIndex(0);
        chiffresAvant->setValue(8);
        chiffresApres->setValue(2);
        Coche[0]->setChecked(true);
        Coche[1]->setChecked(true);
        ListeChoix->setPlainText(QStringLiteral("&Oui\n&Non"));
        // m_digits must match the spin boxes before setBoundsFormat runs, so the bounds get the
        // format N8.2.
        m_digits = { 8, 2 };
        setBoundsFormat();
    } else {
        setWindowTitle(callerCaption + QStringLiteral(" : Modifier"));
        // Another station may have changed the field since this one read the table.
        m_db->refresh();
        // m_read keeps the stored description of the field and is later handed to store.Change.
        // When several names match regardless of case, the last one wins.
        for (const UserField& f : UserFieldStore(*m_db).Fields(table))
            if (f.name.compare(column, Qt::CaseInsensitive) == 0)
                m_read = f;
        const dao::TableDef& def = m_db->tableDef(table);
        const dao::Field* field = def.field(column);
        if (!field) {
            core::ShowMessage(QStringLiteral("i#Vous ne pouvez pas modifier ce champ,@il n'existe pas dans la table"));
            return false;
        }
        // Returns a column property's value as text. The result is empty when the property is
        // absent or its value is null.
        auto text = [&](const char* property) {
            const dao::Property* p = dao::findProperty(field->Properties, QString::fromLatin1(property));
            return p && !p->Value.isNull() ? p->Value.toString() : QString();
        };
        const dao::Property* money = dao::findProperty(field->Properties, QStringLiteral("Monetaire"));
        loadColumn(*field, text("NomClair"), text("FormatSaisie"), money && money->Value.toBool());
        saisieText[0]->setEnabled(false);
    }
    GestionChangementTypeChamp();
    m_modified = false;
    core::CenterForm(this);
    return true;
}

void frmRubSup1::loadColumn(const dao::Field& field, const QString& label, const QString& format, bool monetary)
{
    saisieText[0]->setText(field.Name);
    saisieText[8]->setText(label);
    // The entry format is parsed together with the column's type, and each flag below is shown
    // only in the tick of its own kind.
    const UserFieldOptions o = ParseFormatSaisie(format, field.Type);
    typeChamp->setCurrentIndex(typeChamp->findData(QString(o.kind)));
    // A text field uses the format's length, or the column size when that length is not positive;
    // other kinds show 30. For example, kind T with length 0 and size 50 shows 50.
    longueur->setValue(o.kind == QLatin1Char('T') ? (o.length > 0 ? o.length : field.Size) : 30);
    // Clamping keeps any stored value in the three items: 0 shows item 0 and 7 shows item 2.
    majuscules->setCurrentIndex(std::clamp(o.capitals, 1, 3) - 1);
    Coche[4]->setChecked(o.kind == QLatin1Char('T') && o.required);
    chiffresAvant->setValue(o.digitsBefore);
    chiffresApres->setValue(o.digitsAfter);
    m_digits = { o.digitsBefore, o.digitsAfter };
    // The new digit format is applied before the bounds are written so they fit it, and again
    // afterwards. A bound of 0 is shown empty, and Controle reads an empty bound back as 0.
    setBoundsFormat();
    minimum->setValue(o.minimum != 0 ? vb::Variant(vb::Currency::fromDouble(o.minimum)) : vb::Variant());
    maximum->setValue(o.maximum != 0 ? vb::Variant(vb::Currency::fromDouble(o.maximum)) : vb::Variant());
    setBoundsFormat();
    Coche[0]->setChecked(o.thousands);
    Coche[1]->setChecked(o.blankWhenZero);
    Coche[2]->setChecked(o.alignLeft);
    Coche[5]->setChecked(o.kind == QLatin1Char('N') && o.required);
    Coche[6]->setChecked(monetary);
    Coche[3]->setChecked(o.kind == QLatin1Char('D') && o.required);
    ListeChoix->setPlainText(o.choices.join(QLatin1Char('\n')));
}

// Enables only the controls of the chosen kind. A zero value gets a working default: text length
// 10, 5 digits before the point and 2 after. Any kind other than choice empties the choice list,
// while choice refills an empty list with Oui and Non. Every one of these changes also marks the
// editor as modified.
void frmRubSup1::GestionChangementTypeChamp()
{
    const QChar k = kind();
    const bool text = k == QLatin1Char('T'), number = k == QLatin1Char('N'), choice = k == QLatin1Char('C'),
               date = k == QLatin1Char('D');
    longueur->setEnabled(text);
    majuscules->setEnabled(text);
    Coche[4]->setEnabled(text);
    for (QWidget* w : std::initializer_list<QWidget*> { chiffresAvant, chiffresApres, saisieText[6], saisieText[7], Coche[0],
             Coche[1], Coche[2], Coche[5], Coche[6] })
        w->setEnabled(number);
    Coche[3]->setEnabled(date);
    ListeChoix->setEnabled(choice);
    if (text && longueur->value() == 0)
        longueur->setValue(10);
    if (number && chiffresAvant->value() == 0)
        chiffresAvant->setValue(5);
    if (number && chiffresApres->value() == 0)
        chiffresApres->setValue(2);
    if (!choice)
        ListeChoix->clear();
    else if (ListeChoix->toPlainText().trimmed().isEmpty())
        ListeChoix->setPlainText(QStringLiteral("&Oui\n&Non"));
}

// Returns an empty string when the entries are accepted, otherwise the message to show, and fills
// o along the way. The name and label checks run before o is reset, so a refusal there leaves o
// untouched.
QString frmRubSup1::Controle(UserFieldOptions& o)
{
    if (saisieText[0]->text().trimmed().isEmpty())
        return QStringLiteral("!#Le nom de la rubrique doit être renseigné !");
    if (!IsValidColumnName(saisieText[0]->text().trimmed()))
        return QStringLiteral("!#Ce nom n'est pas correct !") + QStringLiteral("@Vérifiez que vous n'avez pas inclus")
            + QStringLiteral("@des caractères ou des signes de ponctuation") + QStringLiteral("@@Veuillez choisir un autre nom.");
    if (saisieText[8]->text().trimmed().isEmpty())
        return QStringLiteral("!#Le libellé de la rubrique doit être renseigné !");
    if (const QString refusal = UserFieldLabelRefusal(saisieText[8]->text().trimmed()); !refusal.isEmpty())
        return refusal;
    o = UserFieldOptions();
    const QChar k = kind();
    o.kind = k;
    if (k == QLatin1Char('T')) {
        if (longueur->value() <= 0)
            return QStringLiteral("!#Le nombre de caractères maximum doit être renseigné !");
        o.length = longueur->value();
        o.capitals = majuscules->currentData().toInt();
        o.required = Coche[4]->isChecked();
    } else if (k == QLatin1Char('N')) {
        o.digitsBefore = chiffresAvant->value();
        o.digitsAfter = chiffresApres->value();
        // A bound the entry refuses is reported, never read as 0.
        for (forms::StdSais* bound : { minimum, maximum }) {
            const forms::EntryCheck c = bound->entryFormat().check(bound->text());
            if (!c.ok)
                return QStringLiteral("!#") + c.error;
            (bound == minimum ? o.minimum : o.maximum) = c.value.isNull() ? 0 : c.value.toCurrency().toDouble();
        }
        o.thousands = Coche[0]->isChecked();
        o.blankWhenZero = Coche[1]->isChecked();
        o.alignLeft = Coche[2]->isChecked();
        o.required = Coche[5]->isChecked();
        o.monetary = Coche[6]->isChecked();
        if (o.digitsBefore == 0)
            return QStringLiteral("!#Le nombre de chiffres autorisés avant la virgule@ doit être renseigné !");
        if (o.required && o.minimum == 0)
            return QStringLiteral("!#Ce champ est obligatoire@Sa valeur minimale autorisée doit être renseignée !");
        if (o.maximum == 0)
            return QStringLiteral("!#La valeur maximum autorisée@ doit être renseignée !");
        // When the minimum is larger, the bounds are swapped. For example, min 100 and max 50
        // become min 50 and max 100. The range limits are cleared before the entries are rewritten
        // so their own formats accept the values, and are then rebuilt from the new values.
        if (o.minimum > o.maximum) {
            std::swap(o.minimum, o.maximum);
            m_minimumCeiling.clear();
            m_maximumFloor.clear();
            setBoundsFormat();
            minimum->setValue(vb::Variant(vb::Currency::fromDouble(o.minimum)));
            maximum->setValue(vb::Variant(vb::Currency::fromDouble(o.maximum)));
            m_minimumCeiling = boundOf(maximum);
            m_maximumFloor = boundOf(minimum);
            setBoundsFormat();
        }
    } else if (k == QLatin1Char('D')) {
        o.required = Coche[3]->isChecked();
    } else {
        // Lines are trimmed and blank lines dropped. For example, "A", an empty line and "B" give
        // the list [A, B]. Between 2 and 10 lines are required, and AssignKeyLetters then gives
        // the final choices or an error message.
        QStringList lines;
        for (const QString& l : ListeChoix->toPlainText().split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty())
                lines << l.trimmed();
        if (lines.isEmpty())
            return QStringLiteral("!#La liste des choix possibles@ doit être renseignée !");
        if (lines.size() == 1)
            return QStringLiteral("!#Dans la liste des choix possibles,@veuillez séparer les valeurs par des retours chariot");
        if (lines.size() > 10)
            return QStringLiteral("!#Dans la liste, vous devez saisir@au maximum que 10 valeurs.");
        QString error;
        const auto keyed = AssignKeyLetters(lines, &error);
        if (!keyed)
            return error;
        o.choices = *keyed;
    }
    return {};
}

void frmRubSup1::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Escape and '+' do nothing in this window; F2 and F3 act like the Valider and Test buttons.
    case Qt::Key_Escape:
    case Qt::Key_Plus:
        return;
    case Qt::Key_F2:
        Valider();
        return;
    case Qt::Key_F3:
        Tester();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The status line shows a hint while the choice list has focus. Escape and '+' are swallowed in
// every filtered child. Only the name field restricts printable characters, so control keys such
// as Backspace or the arrows still pass.
bool frmRubSup1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched == ListeChoix)
        core::ShowStatusMessage(QStringLiteral("Valider chaque choix par la touche entrée"));
    else if (event->type() == QEvent::FocusOut && watched == ListeChoix)
        core::ShowStatusMessage(QString());
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Escape)
        return true;
    if (watched == saisieText[0]) {
        const QString typed = key->text();
        const QChar c = typed.isEmpty() ? QChar() : typed.at(0);
        // Accented letters count as printable non-letters, so in the name they beep, just as the
        // validator's [A-Za-z] rejects them.
        const bool letter = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
        if (c.isPrint() && !letter) {
            QApplication::beep();
            return true;
        }
    }
    // Without modifiers, Up on the first line moves focus back and Down on the last line moves it
    // forward. The arrows can therefore leave the choice list, while Enter still adds a new line.
    if (watched == ListeChoix && key->modifiers() == Qt::NoModifier) {
        const QTextCursor cursor = ListeChoix->textCursor();
        if (key->key() == Qt::Key_Up && cursor.blockNumber() == 0) {
            focusNextPrevChild(false);
            return true;
        }
        if (key->key() == Qt::Key_Down && cursor.blockNumber() == ListeChoix->blockCount() - 1) {
            focusNextPrevChild(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Builds the format "N<before>.<after>", using 13.2 when no digit count is set yet. For example,
// 8,2 with a ceiling of "100.0000" gives the minimum "N8.2 Plg=->100.0000", and a floor of
// "5.0000" gives the maximum "N8.2 Plg=5.0000->". Both texts are put back after the new parameters
// are set.
void frmRubSup1::setBoundsFormat()
{
    const int before = m_digits.first > 0 ? m_digits.first : 13;
    const int after = m_digits.first > 0 ? m_digits.second : 2;
    const QString size = QStringLiteral("N%1.%2").arg(before).arg(after);
    const QString minText = minimum->text();
    const QString maxText = maximum->text();
    minimum->setParam(m_minimumCeiling.isEmpty() ? size : size + QStringLiteral(" Plg=->") + m_minimumCeiling);
    maximum->setParam(m_maximumFloor.isEmpty() ? size : size + QStringLiteral(" Plg=") + m_maximumFloor + QStringLiteral("->"));
    minimum->setText(minText);
    maximum->setText(maxText);
}

void frmRubSup1::ChiffresQuittes()
{
    // Only a real change of the digit counts clears the range limits and resets the maximum, so
    // leaving a spin box unchanged keeps the bounds.
    const std::pair<int, int> digits { chiffresAvant->value(), chiffresApres->value() };
    const bool changed = digits != m_digits;
    m_digits = digits;
    if (changed) {
        // Bounds of the former size mean nothing in the new one.
        m_minimumCeiling.clear();
        m_maximumFloor.clear();
    }
    setBoundsFormat();
    if (changed && digits.first > 0) {
        // The maximum becomes the largest value that fits, with at most 4 decimals. For example, 5
        // and 2 give 99999.99, and 3 and 6 give 999.9999.
        QString nines(digits.first, QLatin1Char('9'));
        if (digits.second > 0)
            nines += QLatin1Char('.') + QString(std::min(digits.second, 4), QLatin1Char('9'));
        maximum->setValue(vb::Variant(*vb::Currency::parse(nines)));
    }
}

// A refused entry in the bound just left is reported and nothing else changes. Leaving the minimum
// swaps the two shown values when the maximum is smaller; for example, min 50 and max 20 become 20
// and 50, and the maximum's floor becomes "20.0000". Leaving the maximum sets the minimum's
// ceiling.
void frmRubSup1::BorneQuittee(bool minimumLeft)
{
    forms::StdSais* left = minimumLeft ? minimum : maximum;
    if (left->ErreurSaisie()) {
        core::InputError(left);
        return;
    }
    if (minimumLeft) {
        const forms::EntryCheck low = minimum->entryFormat().check(minimum->text());
        const forms::EntryCheck high = maximum->entryFormat().check(maximum->text());
        if (low.ok && high.ok && !low.value.isNull() && !high.value.isNull()
            && high.value.toCurrency() < low.value.toCurrency()) {
            const vb::Variant was = high.value;
            maximum->setValue(low.value);
            minimum->setValue(was);
        }
        m_maximumFloor = boundOf(minimum);
    } else {
        m_minimumCeiling = boundOf(maximum);
    }
    setBoundsFormat();
}

bool frmRubSup1::Tester()
{
    UserFieldOptions o;
    const QString error = Controle(o);
    if (!error.isEmpty()) {
        core::ShowMessage(error, error.contains(QStringLiteral("10 valeurs")) ? QStringLiteral("Attention") : QString());
        return false;
    }
    // A choice field gets "#" added to its test format. The kind is mapped to a field type as T to
    // 0, N to 1, D to 2 and C to 3. The parameters are cleared so that the bound ranges do not
    // carry over into the test field.
    formatTest = BuildFormatSaisie(o) + (o.kind == QLatin1Char('C') ? QStringLiteral("#") : QString());
    const int type = o.kind == QLatin1Char('N') ? 1 : o.kind == QLatin1Char('D') ? 2 : o.kind == QLatin1Char('C') ? 3 : 0;
    champTest->setParam(QString());
    champTest->setTypeChamp(type);
    champTest->setFormat(formatTest);
    champTest->clear();
    champTest->setToolTip(formatTest);
    testLabel->show();
    champTest->show();
    champTest->setFocus();
    return true;
}

// When nothing has changed, the editor closes without checks and reports success. Otherwise the
// field is created or changed in the store, and then reported to the owner list.
bool frmRubSup1::Valider()
{
    if (!m_modified) {
        close();
        return true;
    }
    UserFieldOptions o;
    const QString error = Controle(o);
    if (!error.isEmpty()) {
        core::ShowMessage(error, error.contains(QStringLiteral("10 valeurs")) ? QStringLiteral("Attention") : QString());
        return false;
    }
    const QString name = saisieText[0]->text().trimmed();
    const QString label = saisieText[8]->text().trimmed();
    // In the owner's list, a choice field is shown with the kind word for 'M' rather than 'C'.
    const QChar listKind = o.kind == QLatin1Char('C') ? QLatin1Char('M') : o.kind;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        UserFieldStore store(*m_db);
        if (m_column.isEmpty())
            store.Create(m_table, name, label, o);
        else
            store.Change(m_table, m_column, label, o, m_read ? &*m_read : nullptr);
        QApplication::restoreOverrideCursor();
    } catch (const vb::RuntimeError& e) {
        QApplication::restoreOverrideCursor();
        QString text;
        switch (e.number()) {
        case 3191:
            text = QStringLiteral("!#Ce nom ne peut être utilisé.") + QStringLiteral("@Veuillez choisir un autre nom.");
            break;
        case 3125:
            text = QStringLiteral("!#Ce nom n'est pas correct !") + QStringLiteral("@Vérifiez que vous n'avez pas inclus")
                + QStringLiteral("@des caractères ou des signes de ponctuation") + QStringLiteral("@@Veuillez choisir un autre nom.");
            break;
        case 3190:
            text = maximumText;
            break;
        case 3211:
            text = QStringLiteral("!#Ajout d'une zone supplémentaire impossible : @Un logiciel lié avec ce module est en cours d'exploitation.");
            break;
        case 3262:
            text = lockedText;
            break;
        default:
            // Unlisted error numbers show the number in create mode and the error's own
            // description in modify mode.
            text = m_column.isEmpty() ? QStringLiteral("!#Erreur ") + QString::number(e.number()) + QStringLiteral("@Veuillez choisir un autre nom.")
                                      : QStringLiteral("!#") + e.description();
        }
        core::ShowMessage(text);
        // In create mode, a failure empties the name and puts focus there, since most of the
        // listed errors concern the name.
        if (m_column.isEmpty()) {
            saisieText[0]->clear();
            saisieText[0]->setFocus();
        }
        return false;
    }
    if (m_owner) {
        if (m_column.isEmpty())
            m_owner->AddLigne(name, label, listKind);
        else
            m_owner->ModifLigne(m_column, label, listKind);
    }
    // m_modified is cleared before close, so the closing path sees the editor as unmodified.
    m_modified = false;
    close();
    return true;
}

} // namespace fo::admin
