// The criteria window, the query parameters window and the query editor as a user drives them.
#include "ListTestSupport.h"
#include "lists/FilterCriteria.h"
#include "lists/ui/FrmFiltre.h"
#include "lists/ui/frmListeFiltre.h"
#include "lists/ui/frmParamQuery.h"
#include "lists/ui/frmQELListe.h"
#include "core/state/ProgramState.h"
#include "lists/ui/frmRequete.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace fo::lists;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

// Every message shown, answered by its first button.
class Messages {
public:
    Messages()
    {
        ModalAnswers::clear();
        ModalAnswers::setHandler([this](QWidget* w) {
            QStringList parts;
            for (QLabel* l : w->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    parts << l->text();
            texts << w->windowTitle() + QLatin1Char('|') + parts.join(QLatin1Char('|'));
            return ModalAnswer::position(1).apply(w);
        });
    }
    ~Messages() { ModalAnswers::clear(); }
    QStringList texts;
};

class CriteriaWindows : public ::testing::Test {
protected:
    liststest::CompanyDatabase company;
    Messages messages;
};

// The first table in the list passed to setTableEdition is the one being edited; the table after
// ';' is joined only once one of its fields is used, as the SqlFrom check further down shows.
TEST_F(CriteriaWindows, FilterWindowDefaultsChecksAndResults)
{
    FrmFiltre w;
    w.setTableEdition("Echeance;Client");
    w.ClassementNomChamp = "DateEch";
    w.Load();
    // The default sort field is tagged with its table in brackets, so ClassementNomChamp "DateEch"
    // becomes "[Echeance].[DateEch]".
    EXPECT_EQ(QStringLiteral("[Echeance].[DateEch]"), w.txtClass[0]->property("tag").toString());
    // With only the default sort, ascending, and no filter text, the window holds no criteria and
    // offers nothing to delete.
    EXPECT_FALSE(w.IsDataInFiltre());
    EXPECT_FALSE(w.btnSupprimer->isEnabled());
    // Picking the second direction makes the sort differ from the default, so the window now
    // counts as holding criteria and the order gains DESC.
    w.OptSens[1]->setChecked(true);
    EXPECT_TRUE(w.IsDataInFiltre());
    EXPECT_EQ(QStringLiteral("[Echeance].[DateEch] DESC"), w.SqlOrder());

    // Setting a field also picks a starting relation from its type: ">=" for the amount and
    // "Comme" for the text.
    w.setFilterField(0, "[Echeance].[Montant]", "Montant");
    EXPECT_EQ(QStringLiteral(">="), w.Combo[0]->currentText());
    w.setFilterField(1, "[Echeance].[Libelle]", "Libellé");
    EXPECT_EQ(QStringLiteral("Comme"), w.Combo[1]->currentText());
    EXPECT_TRUE(w.btnSupprimer->isEnabled());

    // Here the value of filter row 0 sits in txtFiltre[4], row 1 in txtFiltre[5] and row 2 in
    // txtFiltre[6]. A word in a numeric field fails CheckValue, clears the box and shows exactly
    // one error.
    w.txtFiltre[4]->setText("douze");
    EXPECT_FALSE(w.CheckValue(0));
    EXPECT_EQ(QString(), w.txtFiltre[4]->text());
    ASSERT_EQ(1, messages.texts.size());
    EXPECT_TRUE(messages.texts[0].startsWith("Erreur saisie|")) << messages.texts[0].toStdString();

    // The decimal comma is accepted and written as a dot in SQL, so "10,5" gives 10.5.
    w.txtFiltre[4]->setText("10,5");
    EXPECT_TRUE(w.CheckValue(0));
    // A comma splits a "Comme" value into one LIKE per item, ORed inside parentheses. Each quote
    // is doubled and '*' appended, so "O'N,Dup" gives LIKE 'O''N*' OR LIKE 'Dup*'.
    w.txtFiltre[5]->setText("O'N,Dup");
    EXPECT_EQ(QStringLiteral("[Echeance].[Montant] >= 10.5 AND ([Echeance].[Libelle] LIKE 'O''N*' OR "
                             "[Echeance].[Libelle] LIKE 'Dup*')"),
        w.SqlWhere());

    // A field of the extra table brings its join with it.
    w.setFilterField(2, "[Client].[Nom]", "Nom");
    w.txtFiltre[6]->setText("Dupont");
    EXPECT_TRUE(w.SqlWhere().endsWith(" AND [Client].[Nom] LIKE 'Dupont*'"));
    // The join links [Client].[Code] to [Echeance].[Tiers].
    EXPECT_EQ(QStringLiteral("From Echeance LEFT JOIN [Client] ON [Client].[Code]=[Echeance].[Tiers]"), w.SqlFrom());
    // Clearing row 2 with an empty tag and name leaves only the first two rows, which is the WHERE
    // text the snapshot check below compares.
    w.setFilterField(2, {}, {});

    // A memo field cannot order rows: the window stays.
    w.show();
    w.setSortField(1, "[Echeance].[Notes]", "Notes");
    // While a memo field is a sort level, Valider returns false and keeps the window shown. Once
    // that level is cleared the window validates and hides.
    EXPECT_FALSE(w.Valider());
    EXPECT_TRUE(w.isVisible());
    w.setSortField(1, {}, {});
    EXPECT_TRUE(w.Valider());
    EXPECT_FALSE(w.isVisible());

    // Named criteria come back as they were left.
    const CriteriaSnapshot saved = w.snapshot();
    // Supprimer empties the filter. The snapshot then restores both the WHERE text and the
    // descending order.
    w.Supprimer();
    EXPECT_EQ(QString(), w.SqlWhere());
    w.applySnapshot(saved);
    EXPECT_EQ(QStringLiteral("[Echeance].[Montant] >= 10.5 AND ([Echeance].[Libelle] LIKE 'O''N*' OR "
                             "[Echeance].[Libelle] LIKE 'Dup*')"),
        w.SqlWhere());
    EXPECT_EQ(QStringLiteral("[Echeance].[DateEch] DESC"), w.SqlOrder());
}

// In the report filter and in the list's filter window alike.
TEST_F(CriteriaWindows, TheRelationListShowsEveryRelationWhole)
{
    // For every combo, its line edit must be wide enough to show each relation from
    // FilterRelations in the edit's own font, with 8 pixels to spare.
    const auto showsEveryRelation = [](const std::vector<QComboBox*>& boxes, const char* window) {
        ASSERT_FALSE(boxes.empty()) << window;
        for (QComboBox* box : boxes) {
            const QLineEdit* edit = box->lineEdit();
            for (const QString& relation : FilterRelations())
                EXPECT_GE(edit->width() - 8, edit->fontMetrics().horizontalAdvance(relation))
                    << window << " " << relation.toStdString();
        }
    };
    FrmFiltre report;
    report.setTableEdition("Echeance");
    report.Load();
    report.show();
    frmListeFiltre list;
    list.Db = company.db;
    list.NomTable = "Echeance";
    list.show();
    // Events are processed so both shown windows are laid out and the line edits have their real
    // widths before they are measured.
    QCoreApplication::processEvents();
    showsEveryRelation(report.Combo, "FrmFiltre");
    showsEveryRelation(list.Combo, "frmListeFiltre");
}

TEST_F(CriteriaWindows, HiddenSortingGivesNoOrder)
{
    FrmFiltre w;
    // When sorting is hidden, no ORDER text is produced and the window holds no criteria. The
    // title then ends with " - Filtres".
    w.ClassementInvisible = true;
    w.setTableEdition("Echeance");
    w.Load();
    EXPECT_EQ(QString(), w.SqlOrder());
    EXPECT_FALSE(w.IsDataInFiltre());
    EXPECT_TRUE(w.windowTitle().endsWith(" - Filtres"));
}

TEST_F(CriteriaWindows, ParameterWindowTypesTheValues)
{
    frmParamQuery w;
    w.setParamDefFolder(company.dir.path()); // no PARAMDEF.MDB there
    // Each parameter is given as a name, a type code and two more texts. The first parameter,
    // typed "8", is checked as a date below, and the second parameter's last text "C1" becomes the
    // starting value of its box.
    w.AddParam({ { "Début", "8", "", "" }, { "Tiers:", "10", "", "C1" } }, true);
    ASSERT_TRUE(w.SaisieNecessaire());
    // " :" is added to a name, so "Début" becomes "Début :", while "Tiers:" keeps its own colon.
    EXPECT_EQ(QStringLiteral("Début :"), w.lblParam[0]->text());
    EXPECT_EQ(QStringLiteral("Tiers:"), w.lblParam[1]->text());
    EXPECT_EQ(QStringLiteral("C1"), w.txtParam[1]->text());
    w.show();
    // 32 January is no date, so Valider refuses it with one message naming the parameter and its
    // type, and the window stays shown.
    w.txtParam[0]->setText("32/01/2024");
    EXPECT_FALSE(w.Valider());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(1, messages.texts.size());
    EXPECT_TRUE(messages.texts[0].contains("Le paramètre \"Début\" doit être de type Date.")) << messages.texts[0].toStdString();
    w.txtParam[0]->setText("31/01/2024");
    EXPECT_TRUE(w.Valider());
    EXPECT_TRUE(w.validated());
    // After validation, value(0) holds a date rather than the typed text.
    EXPECT_TRUE(w.value(0).isDate());
}

TEST_F(CriteriaWindows, QueryEditorFallsBackToSqlAndGuardsItsFields)
{
    frmRequete w;
    w.Db = company.db.get();
    w.table = "Echeance";
    // NumEch is listed in ChampsID, so it must stay among the displayed fields.
    w.ChampsID = QStringList { "NumEch" };
    w.setModeVue(true);
    w.setNomSql({});
    EXPECT_EQ(QStringLiteral("Echéances : Nouvelle vue"), w.windowTitle());
    // SELECT * cannot be shown as a field list, so the editor stays in SQL mode and btnSql is
    // hidden.
    w.setSql("SELECT * FROM Echeance");
    EXPECT_TRUE(w.ModeSql());
    EXPECT_TRUE(w.btnSql->isHidden());

    // A plain field list with ORDER BY loads into the design: two displayed fields, with DESC
    // setting the second direction option.
    w.setSql("SELECT NumEch, Libelle FROM Echeance ORDER BY DateEch DESC");
    ASSERT_FALSE(w.ModeSql());
    ASSERT_EQ(2, w.lstChampsAff->count());
    w.lstChampsAff->item(0)->setSelected(true);
    // NumEch is in ChampsID, so removing it is refused with a message and both fields stay.
    EXPECT_FALSE(w.removeSelectedFields());
    EXPECT_EQ(2, w.lstChampsAff->count());
    EXPECT_TRUE(messages.texts.last().contains("Ce champ doit figurer obligatoirement dans la liste."));
    EXPECT_TRUE(w.OptSens[1]->isChecked());

    w.show();
    w.txtNom->setText("Ma vue");
    // The statement is rebuilt from the design: fields are qualified with the table, and the FROM
    // and ORDER BY names are bracketed.
    ASSERT_TRUE(w.SwitchToSql(false));
    EXPECT_EQ(QStringLiteral("SELECT Echeance.NumEch, Echeance.Libelle FROM [Echeance] ORDER BY [Echeance].[DateEch] DESC"),
        w.txtSql->toPlainText());
    // A second statement after ';' is refused, while a ';' inside a quoted literal is not taken as
    // a separator.
    w.txtSql->setPlainText("SELECT NumEch FROM Echeance; DELETE FROM Echeance");
    EXPECT_FALSE(w.Valider());
    EXPECT_TRUE(messages.texts.last().contains("Seules les requêtes de type SELECT sont acceptées."));
    w.txtSql->setPlainText("SELECT NumEch FROM Echeance WHERE Libelle = 'a;b'");
    EXPECT_TRUE(w.Valider());
    EXPECT_EQ(QStringLiteral("Ma vue"), w.nom());
}

// A filter value its field cannot hold would be compared as text: "Montant <= 1O" keeps every row.
TEST_F(CriteriaWindows, QueryEditorRefusesAFilterValueItsFieldCannotHold)
{
    frmRequete w;
    w.Db = company.db.get();
    w.table = "Echeance";
    w.setModeVue(true);
    // A non-empty name opens an existing view. The empty name in the previous test gave the title
    // "Nouvelle vue".
    w.setNomSql("Petits montants");
    w.setSql("SELECT NumEch, Montant FROM Echeance WHERE Montant <= 10");
    ASSERT_FALSE(w.ModeSql());
    w.show();
    // The value box of filter row 0 gets "1O", with a letter O, which the numeric field refuses.
    // The message mentions numérique.
    w.txtFiltre[4]->setText("1O");
    ASSERT_FALSE(w.Valider());
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_TRUE(messages.texts.last().contains("numérique")) << messages.texts.last().toStdString();
    w.txtFiltre[4]->setText("10,5");
    // The built-in view's name is refused to another view however it is validated.
    w.txtNom->setText("standard");
    EXPECT_FALSE(w.Valider());
    EXPECT_TRUE(messages.texts.last().contains("est un nom de vue réservé")) << messages.texts.last().toStdString();
    w.txtNom->setText("Petits montants");
    // Once valid, the rebuilt WHERE writes the corrected "10,5" as 10.5 and qualifies and brackets
    // the field.
    EXPECT_TRUE(w.Valider());
    EXPECT_EQ(QStringLiteral("SELECT Echeance.NumEch, Echeance.Montant FROM [Echeance] WHERE [Echeance].[Montant] <= 10.5"),
        w.GetSql());
}

} // namespace

namespace {

TEST_F(CriteriaWindows, ListFilterWindowPacksItsRowsAndEscapeGivesNone)
{
    frmListeFiltre w;
    w.Db = company.db;
    w.NomTable = "Echeance";
    // The middle row of the three is empty. GetValeurs drops it, so the Montant row comes back at
    // index 1.
    w.SetValeurs({ { "[Echeance].[Tiers]", "=", "C1" }, { "", "", "" }, { "[Echeance].[Montant]", ">=", "10" } });
    EXPECT_TRUE(w.Bouton[1]->isEnabled());
    std::vector<SelectionCriterion> got = w.GetValeurs();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(QStringLiteral("[Echeance].[Montant]"), got[1].field);
    EXPECT_EQ(QStringLiteral(">="), got[1].relation);
    // While FlagSortie is set, GetValeurs returns nothing however the rows are filled. After
    // RAZFiltre it returns nothing too.
    w.FlagSortie = true;
    EXPECT_TRUE(w.GetValeurs().empty());
    w.FlagSortie = false;
    w.RAZFiltre();
    EXPECT_TRUE(w.GetValeurs().empty());
}

} // namespace

// The parameters of a view are asked in a modal window: the lookup its F4 opens takes the keys
// (Enter chooses the row into the field), and the window is given back once the lookup closes.
TEST_F(CriteriaWindows, TheLookupOfTheModalParameterWindowTakesItsKeys)
{
    {
        // The parameter definitions file is created in the fixture folder. Code "CLI1" names a
        // Client parameter whose list comes from the stored SELECT on Client.
        auto params = company.ws.CreateDatabase(company.dir.filePath(QStringLiteral("PARAMDEF.MDB")));
        fo::dao::TableDef t;
        t.Name = QStringLiteral("ParamDef");
        t.Fields = { fo::dao::Field(QStringLiteral("Code"), fo::dao::dbText, 10),
            fo::dao::Field(QStringLiteral("Nom"), fo::dao::dbText, 50),
            fo::dao::Field(QStringLiteral("ListeTable"), fo::dao::dbText, 50),
            fo::dao::Field(QStringLiteral("ListeSqlDef"), fo::dao::dbText, 100) };
        t.Indexes = { liststest::primaryIndex(QStringLiteral("Code"), QStringLiteral("Code")) };
        params->appendTableDef(t);
        params->Execute(QStringLiteral("INSERT INTO ParamDef (Code, Nom, ListeTable, ListeSqlDef) VALUES "
                                       "('CLI1', 'Client', 'Client', 'SELECT Code, Nom FROM Client ORDER BY Code')"));
        // The block closes the file before the parameter window opens and reads it.
        params->Close();
    }
    company.db->Execute(QStringLiteral("INSERT INTO Client (Code, Nom) VALUES ('A1', 'Alpha')"));
    // dataFolder, with a trailing slash, points the program at the folder that holds PARAMDEF.MDB.
    fo::core::programState().dataFolder = company.dir.path() + "/";
    std::vector<QueryParameter> parameters { { "CLI1", fo::dao::dbText, {} } };
    QStringList seen;
    // This handler replaces the one Messages installed. Any other modal is answered by its first
    // button. The parameter window instead gets F4 in its first box, and the visible lookup is
    // then found among the top-level windows.
    ModalAnswers::setHandler([&](QWidget* modal) {
        auto* w = qobject_cast<frmParamQuery*>(modal);
        if (!w)
            return ModalAnswer::position(1).apply(modal);
        QTest::keyClick(w->txtParam[0], Qt::Key_F4);
        QApplication::processEvents();
        // A QPointer turns null if the lookup deletes itself, so the checks and the delete below
        // never touch a freed window.
        QPointer<frmQELListe> lookup;
        for (QWidget* x : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<frmQELListe*>(x); l && l->isVisible())
                lookup = l;
        if (!lookup) {
            seen << "no lookup";
            // With no lookup found, the window is cancelled so AskQueryParameters returns, and "no
            // lookup" fails the final comparison.
            w->Annuler();
            return true;
        }
        // As the user types them: through the window system, which holds back what a modal
        // window blocks.
        QTest::keyClick(lookup->windowHandle(), Qt::Key_Return);
        QApplication::processEvents();
        // Three things are recorded: whether the lookup closed, the text Enter put into the field,
        // and whether the parameter window is enabled again.
        seen << QStringLiteral("lookup %1").arg(lookup && lookup->isVisible() ? "open" : "closed")
             << w->txtParam[0]->text() << QStringLiteral("window %1").arg(w->isEnabled() ? "enabled" : "disabled");
        if (lookup)
            delete lookup.data();
        w->Annuler();
        return true;
    });
    AskQueryParameters(nullptr, QStringLiteral("Paramètres"), parameters);
    // Expected: the lookup closed on Enter, its only row "A1" was chosen into the field, and the
    // parameter window was enabled again.
    EXPECT_EQ(seen, QStringList({ "lookup closed", "A1", "window enabled" }));
}
