// The query editor of a list view.
#include "frmRequete.h"

#include "ListDialogs.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "lists/SqlText.h"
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
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace fo::lists {

frmRequete::frmRequete(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmRequête"));
    auto* outer = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    lblNom = new QLabel(QStringLiteral("Nom de la vue :"), this);
    txtNom = new QLineEdit(this);
    txtNom->setObjectName(QStringLiteral("txtNom"));
    txtNom->setMaxLength(50);
    txtNom->installEventFilter(this);
    nameRow->addWidget(lblNom);
    nameRow->addWidget(txtNom, 1);
    outer->addLayout(nameRow);

    m_pages = new QStackedWidget(this);
    auto* builder = new QWidget(m_pages);
    auto* bl = new QVBoxLayout(builder);
    auto* fieldsBox = new QGroupBox(QStringLiteral("Champs à afficher :"), builder);
    auto* fl = new QHBoxLayout(fieldsBox);
    lstChampsAff = new QListWidget(fieldsBox);
    lstChampsAff->setObjectName(QStringLiteral("lstChampsAff"));
    lstChampsAff->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fl->addWidget(lstChampsAff, 1);
    auto* fieldButtons = new QVBoxLayout;
    auto* add = core::makeBouton(fieldsBox, QStringLiteral("Ajouter"), 10);
    auto* remove = core::makeBouton(fieldsBox, QStringLiteral("Supprimer"), 11);
    auto* up = core::makeBouton(fieldsBox, QStringLiteral("Monter"), 12);
    auto* down = core::makeBouton(fieldsBox, QStringLiteral("Descendre"), 13);
    for (auto* b : { add, remove, up, down })
        fieldButtons->addWidget(b);
    fl->addLayout(fieldButtons);
    bl->addWidget(fieldsBox);
    // Opens the field chooser just below the Ajouter button and adds the chosen field; without a
    // database nothing happens.
    connect(add, &QPushButton::clicked, this, [this, add] {
        if (!Db)
            return;
        frmListeChamps chooser(this);
        chooser.FillTable(*Db, table);
        if (chooser.Choose(add->mapToGlobal(QPoint(0, add->height()))))
            addDisplayedField(chooser.chosenField());
    });
    connect(remove, &QPushButton::clicked, this, [this] { removeSelectedFields(); });
    connect(up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveSelected(1); });

    auto* sortBox = new QGroupBox(QStringLiteral("Tris"), builder);
    auto* sl = new QGridLayout(sortBox);
    for (int level = 0; level < 2; ++level) {
        auto* box = new QLineEdit(sortBox);
        box->setObjectName(QStringLiteral("txtClass"));
        box->setReadOnly(true);
        box->installEventFilter(this);
        auto* a = new QRadioButton(QStringLiteral("Croissant"), sortBox);
        auto* d = new QRadioButton(QStringLiteral("Décroissant"), sortBox);
        auto* group = new QWidget(sortBox);
        auto* gl = new QHBoxLayout(group);
        gl->setContentsMargins(0, 0, 0, 0);
        gl->addWidget(a);
        gl->addWidget(d);
        a->setChecked(true);
        txtClass.push_back(box);
        OptSens.push_back(a);
        OptSens.push_back(d);
        sl->addWidget(box, level, 0);
        sl->addWidget(group, level, 1);
    }
    bl->addWidget(sortBox);
    auto* filterBox = new QGroupBox(QStringLiteral("Filtres"), builder);
    auto* gl = new QGridLayout(filterBox);
    // Eight slots filled row by row below: slots 0 to 3 hold the read-only field boxes and slots 4
    // to 7 the typed values, so row 2's value sits at index 6.
    txtFiltre.assign(8, nullptr);
    for (int row = 0; row < 4; ++row) {
        auto* field = new QLineEdit(filterBox);
        field->setObjectName(QStringLiteral("txtFiltre"));
        field->setReadOnly(true);
        field->installEventFilter(this);
        auto* relation = new QComboBox(filterBox);
        relation->setObjectName(QStringLiteral("Combo"));
        relation->setEditable(true);
        relation->addItems(FilterRelations());
        relation->setEditText(QString());
        connect(relation->lineEdit(), &QLineEdit::editingFinished, this,
            [relation] { relation->setEditText(NormalizedRelation(relation->currentText())); });
        auto* value = new QLineEdit(filterBox);
        value->setObjectName(QStringLiteral("txtFiltre"));
        txtFiltre[size_t(row)] = field;
        txtFiltre[size_t(row + 4)] = value;
        Combo.push_back(relation);
        gl->addWidget(field, row, 0);
        gl->addWidget(relation, row, 1);
        gl->addWidget(value, row, 2);
    }
    bl->addWidget(filterBox);
    m_pages->addWidget(builder);

    auto* sqlPage = new QWidget(m_pages);
    auto* ql = new QVBoxLayout(sqlPage);
    ql->addWidget(new QLabel(QStringLiteral("Formulation de la requête :"), sqlPage));
    txtSql = new QPlainTextEdit(sqlPage);
    txtSql->setObjectName(QStringLiteral("txtSql"));
    ql->addWidget(txtSql);
    m_pages->addWidget(sqlPage);
    outer->addWidget(m_pages, 1);

    auto* buttons = new QHBoxLayout;
    // The SQL button sits on the left. The validate and quit buttons are pushed to the right by
    // the stretch.
    btnSql = core::makeBouton(this, QStringLiteral("&SQL"), 2);
    btnValider = core::makeBouton(this, QStringLiteral("&Valider"), 1);
    btnQuitter = core::makeBouton(this, QStringLiteral("&Quitter"), 0);
    buttons->addWidget(btnSql);
    buttons->addStretch();
    buttons->addWidget(btnValider);
    buttons->addWidget(btnQuitter);
    outer->addLayout(buttons);
    connect(btnSql, &QPushButton::clicked, this, [this] { SwitchToSql(true); });
    connect(btnValider, &QPushButton::clicked, this, [this] { Valider(); });
    connect(btnQuitter, &QPushButton::clicked, this, [this] { Quitter(); });
    resize(620, 560);
}

QString frmRequete::caption(const QString& qualified) const
{
    // Without a database the qualified reference itself is shown, so the builder still works on a
    // bare table.
    return Db ? GetFieldCaption(*Db, table, qualified) : qualified;
}

void frmRequete::updateTitle()
{
    // The table's "NomClair" property, when the database has one, replaces the table name at the
    // head of the title.
    QString tableCaption = table;
    if (Db)
        if (auto p = Db->findProperty(dao::PropertyOwner::ofTable(table), QStringLiteral("NomClair")))
            tableCaption = p->Value.toString();
    if (!m_viewMode)
        setWindowTitle(tableCaption + QStringLiteral(" : Modification de la requête courante"));
    else
        setWindowTitle(tableCaption + QStringLiteral(" : ")
            + (m_name.isEmpty() ? QStringLiteral("Nouvelle vue") : QStringLiteral("Vue \"") + m_name + QLatin1Char('"')));
}

void frmRequete::setNomSql(const QString& name)
{
    m_name = name;
    txtNom->setText(name);
    // The reserved name "Standard", in any case, locks the name box; every other name stays
    // editable.
    txtNom->setEnabled(name.compare(QStringLiteral("Standard"), Qt::CaseInsensitive) != 0);
    updateTitle();
}

void frmRequete::setModeVue(bool viewMode)
{
    m_viewMode = viewMode;
    // In view mode the label asks for a view name; otherwise it reads "Titre".
    lblNom->setText(viewMode ? QStringLiteral("Nom de la vue :") : QStringLiteral("Titre"));
    updateTitle();
}

QString frmRequete::nom() const
{
    return txtNom->text().trimmed();
}

void frmRequete::addDisplayedField(const QString& qualified)
{
    // A field already listed, compared case-blind on its qualified reference rather than its
    // caption, is not added twice.
    for (int i = 0; i < lstChampsAff->count(); ++i)
        if (lstChampsAff->item(i)->data(Qt::UserRole).toString().compare(qualified, Qt::CaseInsensitive) == 0)
            return;
    // The caption is what the list shows; the qualified reference kept under Qt::UserRole is what
    // builderState and the key check read.
    auto* item = new QListWidgetItem(caption(qualified), lstChampsAff);
    item->setData(Qt::UserRole, qualified);
}

bool frmRequete::removeSelectedFields()
{
    const auto selected = lstChampsAff->selectedItems();
    for (QListWidgetItem* item : selected) {
        QString t, f;
        SplitFieldReference(item->data(Qt::UserRole).toString(), t, f);
        // A key field of the list's own table, written with or without its table name, blocks the
        // whole removal: one key among five selected deletes none of them.
        if ((t.isEmpty() || t.compare(table, Qt::CaseInsensitive) == 0) && ChampsID.contains(f, Qt::CaseInsensitive)) {
            core::ShowMessage(QStringLiteral("!#Ce champ doit figurer obligatoirement dans la liste."), QStringLiteral("Attention"));
            return false;
        }
    }
    qDeleteAll(selected);
    return true;
}

void frmRequete::moveSelected(int delta)
{
    // Only the current row moves, whatever else is selected. Row 0 moved by -1 gives target -1 and
    // nothing happens.
    const int row = lstChampsAff->currentRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= lstChampsAff->count())
        return;
    QListWidgetItem* item = lstChampsAff->takeItem(row);
    lstChampsAff->insertItem(target, item);
    lstChampsAff->setCurrentRow(target);
}

void frmRequete::setSortField(int level, const QString& qualified, bool descending)
{
    // The qualified reference is kept in the "tag" property; the text only shows its caption, and
    // an empty reference clears both.
    txtClass[size_t(level)]->setProperty("tag", qualified);
    txtClass[size_t(level)]->setText(qualified.isEmpty() ? QString() : caption(qualified));
    // Two radio buttons per level, ascending first: level 1 descending checks index 1*2+1 = 3.
    // Checking one unchecks its partner in the same group widget.
    OptSens[size_t(level * 2 + (descending ? 1 : 0))]->setChecked(true);
}

void frmRequete::setFilterRow(int row, const QString& qualified, const QString& relation, const QString& value)
{
    txtFiltre[size_t(row)]->setProperty("tag", qualified);
    txtFiltre[size_t(row)]->setText(qualified.isEmpty() ? QString() : caption(qualified));
    Combo[size_t(row)]->setEditText(relation);
    // Value boxes follow the four field boxes, so row r's value is at r + 4.
    txtFiltre[size_t(row + 4)]->setText(value);
}

void frmRequete::setSql(const QString& sql)
{
    const QString text = sql.trimmed();
    txtSql->setPlainText(text);
    // Every builder control is cleared before parsing, so a statement with fewer sorts or filters
    // leaves no stale rows behind.
    lstChampsAff->clear();
    for (int level = 0; level < 2; ++level)
        setSortField(level, {});
    for (int row = 0; row < 4; ++row)
        setFilterRow(row, {}, {}, {});
    m_sqlMode = false;
    if (!text.isEmpty() && Db) {
        const QueryBuilderState state = ParseQueryStatement(*Db, table, text);
        // The parser decides whether the builder can hold the statement; when it cannot, the text
        // stays in the SQL page and the builder stays empty.
        m_sqlMode = state.sqlMode;
        if (!m_sqlMode) {
            for (const QString& f : state.displayed)
                addDisplayedField(f);
            // At most two sort levels and four filter rows are taken from the parsed state; any
            // beyond those are dropped.
            for (size_t i = 0; i < state.sorts.size() && i < 2; ++i)
                setSortField(int(i), state.sorts[i].tag, state.sorts[i].descending);
            for (size_t i = 0; i < state.filters.size() && i < 4; ++i)
                setFilterRow(int(i), state.filters[i].field, state.filters[i].relation, state.filters[i].value);
        }
    } else if (!text.isEmpty()) {
        // Without a database nothing can be parsed, so any non-empty text opens in SQL mode, while
        // empty text keeps the builder.
        m_sqlMode = true;
    }
    showPanels();
}

void frmRequete::showPanels()
{
    // Page 0 is the builder, page 1 the SQL text. Once in SQL mode the SQL button is hidden.
    m_pages->setCurrentIndex(m_sqlMode ? 1 : 0);
    btnSql->setVisible(!m_sqlMode);
}

QueryBuilderState frmRequete::builderState() const
{
    QueryBuilderState s;
    for (int i = 0; i < lstChampsAff->count(); ++i)
        s.displayed << lstChampsAff->item(i)->data(Qt::UserRole).toString();
    for (int level = 0; level < 2; ++level)
        s.sorts.push_back({ txtClass[size_t(level)]->property("tag").toString(), OptSens[size_t(level * 2 + 1)]->isChecked() });
    for (int row = 0; row < 4; ++row)
        s.filters.push_back({ txtFiltre[size_t(row)]->property("tag").toString(),
            NormalizedRelation(Combo[size_t(row)]->currentText()), txtFiltre[size_t(row + 4)]->text() });
    return s;
}

QString frmRequete::GetSql() const
{
    // In SQL mode the typed text is returned as it stands; without a database the builder cannot
    // be turned into a statement, so the text is returned as well.
    if (m_sqlMode || !Db)
        return txtSql->toPlainText();
    return BuildQueryStatement(*Db, table, builderState());
}

bool frmRequete::SwitchToSql(bool ask)
{
    if (m_sqlMode)
        return true;
    // Only the first button of the confirmation, "Oui", lets the switch go on; any other answer
    // leaves the builder as it was and returns false.
    if (ask
        && core::ShowMessage(QStringLiteral("i#Le mode \"SQL\" permet d'accéder à un langage de programmation@"
                                            "des requêtes et nécessite un niveau de connaissance avancé.@@"
                                            "Confirmez-vous l'activation de ce mode ?"),
               QStringLiteral("Mode SQL"), QStringLiteral("&Oui;-+&Non"))
            != 1)
        return false;
    // The statement is built before the flag changes, because GetSql reads m_sqlMode: flipped
    // first, it would return the old SQL text instead of the builder's statement.
    txtSql->setPlainText(GetSql());
    m_sqlMode = true;
    showPanels();
    return true;
}

bool frmRequete::Valider()
{
    // In view mode an empty or blank name is refused before any query check.
    if (m_viewMode && nom().isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Vous devez saisir un nom de vue."));
        return false;
    }
    // Validated by its key, the name never left its box: the reserved name is refused here too.
    if (m_viewMode && txtNom->isEnabled() && nom().compare(QStringLiteral("Standard"), Qt::CaseInsensitive) == 0) {
        core::ShowMessage(QStringLiteral("!# 'Standard' est un nom de vue réservé !@Vous devez en choisir un différent."));
        txtNom->setFocus();
        return false;
    }
    // In SQL mode only the typed text is checked. In builder mode each sort field and each filter
    // row is checked against its field's type. Without a database neither check runs.
    if (m_sqlMode) {
        const QString message = CheckTypedQuery(txtSql->toPlainText());
        if (!message.isEmpty()) {
            core::ShowMessage(message, QStringLiteral("Erreur"));
            return false;
        }
    } else if (Db) {
        // An empty sort level is skipped. The first level whose field type refuses sorting stops
        // validation with its message.
        for (QLineEdit* box : txtClass) {
            const QString tag = box->property("tag").toString();
            if (tag.isEmpty())
                continue;
            const FieldInfo info = GetFieldInfo(*Db, tag, table);
            const QString message = CheckSortField(info.type, box->text());
            if (!message.isEmpty()) {
                core::ShowMessage(message, QStringLiteral("Erreur"));
                return false;
            }
        }
        // A value its field cannot hold would be compared as text by the view.
        for (int row = 0; row < 4; ++row) {
            const QString field = txtFiltre[size_t(row)]->property("tag").toString();
            QLineEdit* value = txtFiltre[size_t(row + 4)];
            QString relation = Combo[size_t(row)]->currentText();
            const QString message = CheckCriterionRow(*Db, table, field, relation, value->text());
            if (!message.isEmpty()) {
                core::ShowMessage(message, QStringLiteral("Erreur saisie"));
                value->setFocus();
                return false;
            }
            // Once a row passes its check, its relation text is put back into the combo.
            Combo[size_t(row)]->setEditText(relation);
        }
    }
    // Validation only hides the window; callers read validated(), nom() and GetSql() afterwards.
    m_validated = true;
    hide();
    return true;
}

void frmRequete::Quitter()
{
    // Hiding with the flag cleared is how callers tell a cancel from a validation.
    m_validated = false;
    hide();
}

void frmRequete::closeEvent(QCloseEvent* event)
{
    // The close is refused and turned into Quitter, so the widget is only hidden and its state
    // stays readable by the caller.
    event->ignore();
    Quitter();
}

void frmRequete::chooseField(QLineEdit* box, bool sorting)
{
    if (!Db)
        return;
    frmListeChamps chooser(this);
    chooser.FillTable(*Db, table, sorting ? 0 : 1);
    if (!chooser.Choose(box->mapToGlobal(QPoint(0, box->height()))))
        return;
    // The box is matched against both kinds of slots to find which level or row it is. A sort
    // level gets the chosen field with its direction unchanged.
    for (int level = 0; level < 2; ++level)
        if (box == txtClass[size_t(level)])
            setSortField(level, chooser.chosenField());
    for (int row = 0; row < 4; ++row)
        if (box == txtFiltre[size_t(row)]) {
            // A filter row gets the relation its field's type defaults to and an empty value,
            // replacing what the row held.
            const FieldInfo info = GetFieldInfo(*Db, chooser.chosenField(), table);
            setFilterRow(row, chooser.chosenField(), DefaultRelationFor(info.type), QString());
        }
}

bool frmRequete::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the name box with the reserved name shows the warning and takes focus back.
    // Returning false lets the focus-out event still reach the box.
    if (watched == txtNom && event->type() == QEvent::FocusOut
        && nom().compare(QStringLiteral("Standard"), Qt::CaseInsensitive) == 0 && txtNom->isEnabled()) {
        core::ShowMessage(QStringLiteral("!# 'Standard' est un nom de vue réservé !@Vous devez en choisir un différent."));
        txtNom->setFocus();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // F4 or Insert opens the chooser and Delete clears the level or row; either key is
        // consumed. Any other key moves on, and the box reaches the base filter below.
        const bool pick = key->key() == Qt::Key_F4 || key->key() == Qt::Key_Insert;
        for (int level = 0; level < 2; ++level)
            if (watched == txtClass[size_t(level)]) {
                if (pick)
                    chooseField(txtClass[size_t(level)], true);
                else if (key->key() == Qt::Key_Delete)
                    setSortField(level, {});
                else
                    continue;
                return true;
            }
        for (int row = 0; row < 4; ++row)
            if (watched == txtFiltre[size_t(row)]) {
                if (pick)
                    chooseField(txtFiltre[size_t(row)], false);
                else if (key->key() == Qt::Key_Delete)
                    setFilterRow(row, {}, {}, {});
                else
                    continue;
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

bool EditViewQuery(QWidget* parent, dao::Database* database, const QString& table, const QStringList& keyFields,
    QString& name, QString& sql)
{
    // The editor lives on the stack for this one call. Db, table and key fields are set before the
    // setters because updateTitle, caption and setSql read them.
    frmRequete w(parent);
    w.Db = database;
    w.table = table;
    w.ChampsID = keyFields;
    w.setModeVue(true);
    w.setNomSql(name);
    w.setSql(sql);
    w.setWindowModality(Qt::ApplicationModal);
    w.show();
    // Returns once the window is hidden, by Valider, Quitter or a refused close. The callback
    // passed ends it as Quitter does.
    forms::ModalWait::whileVisible(&w, [&w] { w.Quitter(); });
    if (!w.validated())
        return false;
    name = w.nom();
    // name and sql are written only after a validation; after a cancel the caller's values are
    // left untouched.
    sql = w.GetSql();
    return true;
}

} // namespace fo::lists
