// "Filtres réalisés".
#include "frmListeFiltre.h"

#include "ListDialogs.h"
#include "ListWindows.h"
#include "business/LookupLists.h"
#include "core/windows/ListWindowProtocol.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "lists/FilterCriteria.h"
#include "lists/SqlText.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fo::lists {

frmListeFiltre::frmListeFiltre(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmListeFiltre"));
    setWindowTitle(QStringLiteral("Filtres réalisés"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Headings over the three columns: a new user reads what each box holds.
    const char* headings[] = { "Champ", "Relation", "Valeur" };
    const int headingColumns[] = { 0, 2, 3 };
    for (int i = 0; i < 3; ++i)
        grid->addWidget(new QLabel(QString::fromUtf8(headings[i]), this), 0, headingColumns[i]);
    // Seven slots: the field boxes at 0 to 2 and the value boxes at 4 to 6. Slot 3 stays null, so
    // row r's value is always at r + 4.
    txtFiltre.assign(7, nullptr);
    for (int row = 0; row < 3; ++row) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("txtFiltre"));
        // The field is set only through the chooser (button, F4 or Insert). Its "tag" property
        // holds the qualified field name and its text holds the caption shown.
        field->setReadOnly(true);
        field->installEventFilter(this);
        auto* fieldButton = core::makeBouton(this, QStringLiteral("..."), row);
        fieldButton->setObjectName(QStringLiteral("btnListe"));
        connect(fieldButton, &QPushButton::clicked, this, [this, row] { chooseField(row); });
        auto* relation = new QComboBox(this);
        relation->setObjectName(QStringLiteral("Combo"));
        relation->setEditable(true);
        relation->addItems(FilterRelations());
        // Every relation shows whole, "Comme" and "Entre" the widest.
        relation->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        relation->setMinimumContentsLength(7);
        relation->setEditText(QString());
        // The typed relation is rewritten in its normalized form once editing ends, so GetValeurs
        // and Valider read the same spelling.
        connect(relation->lineEdit(), &QLineEdit::editingFinished, this,
            [relation] { relation->setEditText(NormalizedRelation(relation->currentText())); });
        auto* value = new QLineEdit(this);
        value->setObjectName(QStringLiteral("txtFiltre"));
        value->installEventFilter(this);
        auto* valueButton = core::makeBouton(this, QStringLiteral("?"), row + 4);
        valueButton->setObjectName(QStringLiteral("btnListe"));
        connect(valueButton, &QPushButton::clicked, this, [this, row] { pickValue(row); });
        txtFiltre[size_t(row)] = field;
        txtFiltre[size_t(row + 4)] = value;
        Combo.push_back(relation);
        fieldButton->setToolTip(QStringLiteral("Choisir le champ (F4)"));
        valueButton->setToolTip(QStringLiteral("Choisir une valeur (F4)"));
        grid->addWidget(field, row + 1, 0);
        grid->addWidget(fieldButton, row + 1, 1);
        grid->addWidget(relation, row + 1, 2);
        grid->addWidget(value, row + 1, 3);
        grid->addWidget(valueButton, row + 1, 4);
    }
    outer->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    Bouton.push_back(core::makeBouton(this, QStringLiteral("&Valider"), 0));
    Bouton.push_back(core::makeBouton(this, QStringLiteral("&Supprimer les filtres actifs"), 1));
    // Enabled only once SetValeurs loads a criterion. Its click clears the rows and hides without
    // FlagSortie, so AskListFilter returns true with no criteria.
    Bouton[1]->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(Bouton[0]);
    buttons->addWidget(Bouton[1]);
    outer->addLayout(buttons);
    connect(Bouton[0], &QPushButton::clicked, this, [this] { Valider(); });
    connect(Bouton[1], &QPushButton::clicked, this, [this] {
        RAZFiltre();
        hide();
    });
}

frmListeFiltre::~frmListeFiltre() = default;

void frmListeFiltre::setRow(int row, const QString& qualified, const QString& caption)
{
    txtFiltre[size_t(row)]->setProperty("tag", qualified);
    txtFiltre[size_t(row)]->setText(caption);
}

void frmListeFiltre::SetValeurs(const std::vector<SelectionCriterion>& criteria)
{
    // Criterion i goes to row i, so a blank criterion leaves its row empty and the next one keeps
    // its position. Past three criteria, the rest are ignored.
    for (int row = 0; row < 3 && row < int(criteria.size()); ++row) {
        const SelectionCriterion& c = criteria[size_t(row)];
        if (c.field.trimmed().isEmpty())
            continue;
        // Without a database, the row shows the raw field name as its caption.
        setRow(row, c.field, Db ? GetFieldCaption(*Db, NomTable, c.field) : c.field);
        Combo[size_t(row)]->setEditText(NormalizedRelation(c.relation));
        txtFiltre[size_t(row + 4)]->setText(c.value);
        Bouton[1]->setEnabled(true);
    }
}

std::vector<SelectionCriterion> frmListeFiltre::GetValeurs() const
{
    std::vector<SelectionCriterion> out;
    // A cancelled window gives no criteria. A row counts once it has a field and a relation, even
    // with an empty value.
    if (FlagSortie)
        return out;
    for (int row = 0; row < 3; ++row) {
        const QString field = txtFiltre[size_t(row)]->property("tag").toString();
        const QString relation = NormalizedRelation(Combo[size_t(row)]->currentText());
        if (!field.isEmpty() && !relation.isEmpty())
            out.push_back({ field, relation, txtFiltre[size_t(row + 4)]->text() });
    }
    return out;
}

bool frmListeFiltre::Valider()
{
    // Without a database nothing is checked, and the window hides as validated.
    for (int row = 0; row < 3 && Db; ++row) {
        const QString field = txtFiltre[size_t(row)]->property("tag").toString();
        QLineEdit* value = txtFiltre[size_t(row + 4)];
        QString relation = Combo[size_t(row)]->currentText();
        // A value the field cannot hold would be compared as text: "Montant <= 1O" kept every amount.
        const QString message = CheckCriterionRow(*Db, NomTable, field, relation, value->text());
        // The first failing row stops the check; its value is cleared and focused, and the window
        // stays open.
        if (!message.isEmpty()) {
            core::ShowMessage(message, QStringLiteral("Erreur saisie"));
            value->clear();
            value->setFocus();
            return false;
        }
        // The row's box gets the relation text as it stands after the check.
        Combo[size_t(row)]->setEditText(relation);
    }
    hide();
    return true;
}

void frmListeFiltre::RAZFiltre()
{
    for (int row = 0; row < 3; ++row) {
        // Clears the tag as well, so GetValeurs drops the rows.
        setRow(row, {}, {});
        Combo[size_t(row)]->setEditText(QString());
        txtFiltre[size_t(row + 4)]->clear();
    }
}

QString frmListeFiltre::criterionField(int row) const
{
    return row >= 0 && row < 3 ? txtFiltre[size_t(row)]->property("tag").toString() : QString();
}

void frmListeFiltre::setCriterionValue(int row, const QString& value)
{
    if (row >= 0 && row < 3)
        txtFiltre[size_t(row + 4)]->setText(value);
}

void frmListeFiltre::chooseField(int row)
{
    if (!Db)
        return;
    frmListeChamps chooser(this);
    chooser.FillTable(*Db, NomTable, 1);
    QLineEdit* box = txtFiltre[size_t(row)];
    // The chooser opens just under the field box; a cancel leaves the row as it was.
    if (!chooser.Choose(box->mapToGlobal(QPoint(0, box->height()))))
        return;
    setRow(row, chooser.chosenField(), chooser.chosenCaption());
    const FieldInfo info = GetFieldInfo(*Db, chooser.chosenField(), NomTable);
    // A new field gets its type's default relation, and the old value is cleared.
    Combo[size_t(row)]->setEditText(DefaultRelationFor(info.type));
    txtFiltre[size_t(row + 4)]->clear();
}

namespace {

class PickedValue : public core::ListOwner {
public:
    PickedValue(frmListeFiltre& window, int row)
        : m_window(window)
        , m_row(row)
    {
    }
    void FromQELListe(core::ListWindow& list, const QString&, int index) override
    {
        // Only index 0, on a list with rows and with a database set, copies the pick into the row.
        if (index == 0 && list.NbrTotal() > 0 && m_window.Db)
            CopyPickedCriterionValue(m_window, *m_window.Db, list, m_row);
    }

private:
    frmListeFiltre& m_window;
    int m_row;
};

} // namespace

void frmListeFiltre::pickValue(int row)
{
    QString table, field;
    // A field with a table prefix looks up that table's list; without one, NomTable's list.
    SplitFieldReference(criterionField(row), table, field);
    if (field.isEmpty())
        return;
    const QString code = business::LookupListForField(table.isEmpty() ? NomTable : table, field);
    if (code.isEmpty())
        return;
    // The window keeps the owner alive; each pick replaces the previous one, and the list gets
    // only the raw pointer.
    m_picker = std::make_unique<PickedValue>(*this, row);
    OpenSelectionList(this, m_picker.get(), code, true);
}

void frmListeFiltre::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape counts as a cancel, and F2 validates like the button.
        FlagSortie = true;
        hide();
        return;
    }
    if (event->key() == Qt::Key_F2) {
        Valider();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmListeFiltre::closeEvent(QCloseEvent* event)
{
    // Closing only hides, as a cancel, so the stack window of AskListFilter is not closed from
    // under it.
    event->ignore();
    FlagSortie = true;
    hide();
}

bool frmListeFiltre::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool pick = key->key() == Qt::Key_F4 || key->key() == Qt::Key_Insert;
        for (int row = 0; row < 3; ++row) {
            if (watched == txtFiltre[size_t(row)] && pick) {
                chooseField(row);
                return true;
            }
            if (watched == txtFiltre[size_t(row + 4)] && pick) {
                pickValue(row);
                return true;
            }
            // Enter in rows 0 and 1 moves to the next row's field box (slot row + 1); in row 2 it
            // validates.
            if (watched == txtFiltre[size_t(row + 4)] && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                if (row == 2)
                    Valider();
                else
                    txtFiltre[size_t(row + 1)]->setFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool AskListFilter(QWidget* list, const std::shared_ptr<dao::Database>& database, const QString& table,
    std::vector<SelectionCriterion>& criteria)
{
    frmListeFiltre w(list);
    w.Db = database;
    w.NomTable = table;
    w.SetValeurs(criteria);
    w.setWindowModality(Qt::ApplicationModal);
    w.show();
    // Waits while the window is visible. The lambda given marks the window as cancelled and hides
    // it.
    forms::ModalWait::whileVisible(&w, [&w] {
        w.FlagSortie = true;
        w.hide();
    });
    // Only Valider hides without FlagSortie. The caller's criteria are replaced only then.
    if (w.FlagSortie)
        return false;
    criteria = w.GetValeurs();
    return true;
}

} // namespace fo::lists
