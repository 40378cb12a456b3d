// The windows of the user-defined fields, the search indexes and the statistics over a small
// company table; messages answered and recorded.
#include "admin/ui/FrmStatTable.h"
#include "grid/GridStyle.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "admin/ui/frmListeIndex.h"
#include "admin/ui/frmRubSup.h"
#include "app/rights/Rights.h"
#include "core/windows/WindowPositionStore.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmMessage.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdSais.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace fo::admin;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

// Builds the "NomClair" text property that a field's label is stored under; property() reads such
// values back.
fo::dao::Property label(const QString& text)
{
    return fo::dao::Property { "NomClair", fo::dao::dbText, fo::vb::Variant(text) };
}

// Each test gets a fresh database in its own temporary directory: Reglement with an auto-increment
// key, a currency amount and a 60-character text, plus Echeance and TmpTravail. Every message box
// the windows open is answered at the button position held in answer, and its text is recorded in
// messages.
class AdminToolWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The other-station test opens this same file by this path from a second workspace.
        db = ws.CreateDatabase(dir.path() + "/Vestrel.mdb");
        fo::dao::TableDef t;
        t.Name = "Reglement";
        fo::dao::Field num("NumRgl", fo::dao::dbLong);
        num.Attributes = fo::dao::dbAutoIncrField;
        num.Required = true;
        num.Properties.push_back(label("Numéro"));
        t.Fields.push_back(num);
        fo::dao::Field amount("Montant", fo::dao::dbCurrency);
        amount.Properties.push_back(label("Montant"));
        t.Fields.push_back(amount);
        fo::dao::Field text("Libelle", fo::dao::dbText);
        text.Size = 60;
        text.Properties.push_back(label("Libellé"));
        t.Fields.push_back(text);
        fo::dao::Index pk;
        pk.Name = "NumRgl";
        pk.Fields = fo::dao::Index::parseFields("NumRgl");
        pk.Primary = pk.Unique = true;
        t.Indexes.push_back(pk);
        db->appendTableDef(t);
        fo::dao::TableDef e;
        e.Name = "Echeance";
        fo::dao::Field numEch("NumEch", fo::dao::dbLong);
        numEch.Properties.push_back(label("Numéro"));
        e.Fields.push_back(numEch);
        db->appendTableDef(e);
        // The index window's table list and the statistics grid are both expected to leave this
        // table out.
        fo::dao::TableDef tmp;
        tmp.Name = "TmpTravail";
        tmp.Fields.push_back(fo::dao::Field("X", fo::dao::dbLong));
        db->appendTableDef(tmp);
        // The two rows give the statistics count of "2" and the two values the other-station test
        // reads back.
        db->Execute("INSERT INTO Reglement (Montant, Libelle) VALUES (1, 'un')");
        db->Execute("INSERT INTO Reglement (Montant, Libelle) VALUES (2, 'deux')");
        // Turned off again in TearDown, where the handler is also cleared, so one test's answers
        // never reach the next.
        ModalAnswers::setAnswersRequired(true);
        // Only frmMessage dialogs are answered: their label text is appended to messages and the
        // button at position answer is applied (1 confirms, 2 cancels, as the delete steps show).
        // Any other widget returns false and is left unanswered.
        ModalAnswers::setHandler([this](QWidget* w) {
            if (auto* message = qobject_cast<fo::core::frmMessage*>(w)) {
                messages << message->label()->text();
                return ModalAnswer::position(answer).apply(w);
            }
            return false;
        });
    }
    // The handler is removed before the database and workspace close.
    void TearDown() override
    {
        ModalAnswers::clear();
        ModalAnswers::setAnswersRequired(false);
        db->Close();
        ws.Close();
    }
    // Reads a property of a Reglement field from the table definition. It returns "<absent>" when
    // the field or the property is missing, so a failed expectation names the case instead of
    // showing an empty string.
    QString property(const QString& field, const QString& name)
    {
        const fo::dao::Field* f = db->tableDef("Reglement").field(field);
        const fo::dao::Property* p = f ? fo::dao::findProperty(f->Properties, name) : nullptr;
        return p ? p->Value.toString() : QString("<absent>");
    }
    // Opens the create editor of the list and fills it: the name in saisieText[0], the label name
    // + " lib" in saisieText[8], and the kind in typeChamp (0 text, 1 number, 2 choice, as the
    // tests use them). Choices are set only when given. Returns null when the list refuses to
    // create.
    frmRubSup1* editor(frmRubSup0& list, const QString& name, int kind, const QString& choices = {})
    {
        frmRubSup1* e = list.Creer();
        if (!e)
            return nullptr;
        e->saisieText[0]->setText(name);
        e->saisieText[8]->setText(name + " lib");
        e->typeChamp->setCurrentIndex(kind);
        if (!choices.isEmpty())
            e->ListeChoix->setPlainText(choices);
        return e;
    }

    // Declared before ws and db, so those members are destroyed first and the directory is removed
    // last.
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    QStringList messages;
    // Position of the button the handler presses; tests change it to 2 to cancel.
    int answer = 1;
};

TEST_F(AdminToolWindowsTest, UserFieldCreatedShownChangedMovedAndDeleted)
{
    auto* list = new frmRubSup0;
    ASSERT_TRUE(list->Activeform("LRGLC", db));
    // The window title names the table by its plain name, not by "LRGLC".
    EXPECT_EQ(list->windowTitle(), "Supplément [Règlements]");
    EXPECT_EQ(list->ListRub->count(), 0);
    EXPECT_FALSE(list->Bouton[3]->isEnabled());

    // A choice whose second value starts with a taken letter gets its next one.
    frmRubSup1* e = editor(*list, "Couleur", 2, "Rouge\nRose\n\nBleu");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "Supplément [Règlements] : Créer");
    ASSERT_TRUE(e->Valider()) << messages.join("\n").toStdString();
    // Empty lines are dropped. Rouge takes R; Rose's R is taken, so it takes its next letter, o;
    // Bleu takes B. Each value ends with ";".
    EXPECT_EQ(property("Couleur", "FormatSaisie"), "&Rouge;R&ose;&Bleu;");
    EXPECT_EQ(property("Couleur", "NomClair"), "Couleur lib");
    ASSERT_EQ(list->ListRub->count(), 1);
    // A list row is the label, three tabs, the type name and a final tab.
    EXPECT_EQ(list->ListRub->item(0)->text(), "Couleur lib\t\t\tMultichoix\t");

    e = editor(*list, "Note", 0);
    e->longueur->setValue(12);
    e->majuscules->setCurrentIndex(1);
    ASSERT_TRUE(e->Valider());
    // Length 12 and capitals (majuscules index 1) give "12;M".
    EXPECT_EQ(property("Note", "FormatSaisie"), "12;M");
    EXPECT_EQ(list->fieldNames(), QStringList({ "Couleur", "Note" }));

    // A one-character text stays a text: only its options make a choice of it.
    e = editor(*list, "Lettre", 0);
    e->longueur->setValue(1);
    ASSERT_TRUE(e->Valider());
    EXPECT_EQ(list->ListRub->item(2)->text(), "Lettre lib\t\t\tTexte\t");
    // Reloading the list must give the same type as the row written just after creation.
    list->InitListeChamp();
    EXPECT_EQ(list->ListRub->item(2)->text(), "Lettre lib\t\t\tTexte\t");
    list->ListRub->setCurrentRow(2);
    // The default answer 1 confirms the deletion of Lettre, leaving Couleur and Note.
    ASSERT_TRUE(list->Supprimer());

    // Changing keeps the column in its place and converts the stored values.
    db->Execute("UPDATE Reglement SET Note = 'abcdefghij'");
    list->ListRub->setCurrentRow(1);
    e = list->Modifier();
    ASSERT_TRUE(e);
    // The name of an existing field cannot be changed; only its options and label can.
    EXPECT_FALSE(e->saisieText[0]->isEnabled());
    EXPECT_EQ(e->longueur->value(), 12);
    e->longueur->setValue(4);
    e->saisieText[8]->setText("Note courte");
    ASSERT_TRUE(e->Valider()) << messages.join("\n").toStdString();
    EXPECT_EQ(list->ListRub->item(1)->text(), "Note courte\t\t\tTexte\t");
    auto rs = db->OpenRecordset("SELECT Note FROM Reglement", fo::dao::dbOpenSnapshot);
    // The stored value is cut to the new length of 4 and put in capitals by the kept "M" option:
    // "abcdefghij" becomes "ABCD".
    EXPECT_EQ(rs->value("Note").toString(), "ABCD");

    // The second moved up becomes the first of the list and of the table's user fields.
    list->ListRub->setCurrentRow(1);
    ASSERT_TRUE(list->Deplacer(true));
    EXPECT_EQ(list->fieldNames(), QStringList({ "Note", "Couleur" }));
    // The move also reorders the columns of the table itself, not only the list.
    EXPECT_LT(db->tableDef("Reglement").fieldIndex("Note"), db->tableDef("Reglement").fieldIndex("Couleur"));
    // Note is already first, so a further move up is refused.
    EXPECT_FALSE(list->Deplacer(true));

    // Cancelling keeps the field; confirming deletes it with its data.
    answer = 2;
    EXPECT_FALSE(list->Supprimer());
    answer = 1;
    EXPECT_TRUE(list->Supprimer());
    EXPECT_EQ(list->fieldNames(), QStringList({ "Couleur" }));
    EXPECT_FALSE(db->tableDef("Reglement").field("Note"));
    list->close();
}

// Another station gives a choice field a new value and enters it. An editor opened afterwards
// shows it; one opened before would, saving its label, empty every such entry: it is refused, and
// opened again shows the new value.
TEST_F(AdminToolWindowsTest, UserFieldEditorRefusesADefinitionChangedOnAnotherStation)
{
    auto* list = new frmRubSup0;
    ASSERT_TRUE(list->Activeform("LRGLC", db));
    ASSERT_TRUE(editor(*list, "Couleur", 2, "Rouge\nVert")->Valider()) << messages.join("\n").toStdString();
    list->ListRub->setCurrentRow(0);
    // Stands for another station: a second workspace opens the same file and reads the current
    // definition. It adds one choice and passes that read definition to Change as the one it was
    // based on. It then writes the entered letter into every row.
    auto otherStationAdds = [&](const char* choice, const char* entered) {
        fo::dao::Workspace otherWs;
        auto other = otherWs.OpenDatabase(dir.path() + "/Vestrel.mdb");
        UserFieldStore there(*other);
        const UserField read = there.Fields("Reglement")[0];
        UserFieldOptions more = ParseFormatSaisie(read.format, fo::dao::dbText);
        more.choices << choice;
        there.Change("Reglement", "Couleur", read.label, more, &read);
        other->Execute(QStringLiteral("UPDATE Reglement SET Couleur = '%1'").arg(entered), fo::dao::dbFailOnError);
        other->Close();
        otherWs.Close();
    };
    // Collects Couleur from every row of Reglement, in the order the snapshot returns them.
    auto values = [&] {
        QStringList out;
        auto rs = db->OpenRecordset("SELECT Couleur FROM Reglement", fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(0).toString();
        return out;
    };

    otherStationAdds("&Bleu", "B");
    // Opened after the first outside change, so its choices include &Bleu.
    frmRubSup1* e = list->Modifier();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ListeChoix->toPlainText(), "&Rouge\n&Vert\n&Bleu");

    // This change comes after the editor was opened, so the editor still holds the choices without
    // &Jaune.
    otherStationAdds("&Jaune", "J");
    e->saisieText[8]->setText("Teinte");
    // Saving only the label is refused because the definition changed since the editor read it.
    // Both rows still hold "J" afterwards, so no entry is emptied.
    EXPECT_FALSE(e->Valider());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains("modifiée sur un autre poste")) << messages.last().toStdString();
    EXPECT_EQ(values(), QStringList({ "J", "J" }));
    e->close();

    e = list->Modifier();
    ASSERT_TRUE(e);
    // A fresh editor reads the definition again, &Jaune included, and its save keeps the entries.
    EXPECT_EQ(e->ListeChoix->toPlainText(), "&Rouge\n&Vert\n&Bleu\n&Jaune");
    e->saisieText[8]->setText("Teinte");
    ASSERT_TRUE(e->Valider()) << messages.join("\n").toStdString();
    EXPECT_EQ(values(), QStringList({ "J", "J" }));
    list->close();
}

TEST_F(AdminToolWindowsTest, UserFieldEntryFaultsAreRefusedWithTheirMessage)
{
    auto* list = new frmRubSup0;
    ASSERT_TRUE(list->Activeform("LRGLC", db));
    struct Case {
        QString name;
        int kind;
        QString choices;
        QString message;
    };
    // Each case must be refused with exactly one message containing the expected text. An empty
    // expected text is found in any string, so the third case checks only the refusal and the
    // single message.
    const Case cases[] = {
        { "", 0, {}, "Le nom de la rubrique doit être renseigné" },
        { "Cou leur", 0, {}, "Ce nom n'est pas correct" },
        { "Couleur", 2, "&Rouge\n&Rose", "" }, // two values claiming one letter
        { "Couleur", 2, "Rouge", "veuillez séparer les valeurs" },
        { "Couleur", 2, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk", "au maximum que 10 valeurs" },
        { "Montant", 0, {}, "Ce nom ne peut être utilisé" },
    };
    for (const Case& c : cases) {
        messages.clear();
        frmRubSup1* e = editor(*list, c.name, c.kind, c.choices);
        ASSERT_TRUE(e);
        if (c.name.isEmpty())
            e->saisieText[8]->setText("x");
        EXPECT_FALSE(e->Valider()) << c.name.toStdString();
        ASSERT_EQ(messages.size(), 1) << c.name.toStdString();
        EXPECT_TRUE(messages[0].contains(c.message)) << messages[0].toStdString();
        e->close();
    }
    // Nothing was created by the refused cases: the list is empty and the table keeps its three
    // fields.
    EXPECT_EQ(list->ListRub->count(), 0);
    EXPECT_EQ(db->tableDef("Reglement").Fields.size(), 3u);

    // A number needs its maximum; a minimum above it is swapped.
    frmRubSup1* e = editor(*list, "Poids", 1);
    // Only the minimum (saisieText[6]) is given, so the missing maximum is reported.
    e->saisieText[6]->setText("50");
    messages.clear();
    EXPECT_FALSE(e->Valider());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("La valeur maximum autorisée"));
    e->saisieText[7]->setText("10");
    EXPECT_TRUE(e->Valider());
    // The minimum 50 is above the maximum 10, so they are swapped: "<50" holds the maximum and
    // ">10" the minimum. "8.2" comes from the digit counts left unchanged.
    EXPECT_EQ(property("Poids", "FormatSaisie"), "8.2;<50;>10;B");
    list->close();
}

TEST_F(AdminToolWindowsTest, AtTheMaximumCreationIsRefused)
{
    UserFieldStore store(*db);
    UserFieldOptions text;
    // Eight fields are created straight through the store, reaching the maximum without the
    // window.
    for (const char* name : { "Za", "Zb", "Zc", "Zd", "Ze", "Zf", "Zg", "Zh" })
        store.Create("Reglement", name, name, text);
    auto* list = new frmRubSup0;
    ASSERT_TRUE(list->Activeform("LRGLC", db));
    EXPECT_EQ(list->ListRub->count(), 8);
    // At the maximum, the create button is disabled and a direct Creer call is refused with one
    // message.
    EXPECT_FALSE(list->Bouton[1]->isEnabled());
    EXPECT_FALSE(list->Creer());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Le nombre maximum de rubriques supplémentaires"));
    list->close();
}

TEST_F(AdminToolWindowsTest, SearchIndexCreatedChangedAndDeleted)
{
    auto* list = new frmListeIndex;
    ASSERT_TRUE(list->Activeform(db));
    QStringList tables;
    // The combo's item data holds the table names; its texts are not compared.
    for (int i = 0; i < list->ListTable->count(); ++i)
        tables << list->ListTable->itemData(i).toString();
    EXPECT_TRUE(tables.contains("Reglement"));
    EXPECT_FALSE(tables.contains("TmpTravail"));
    list->ListTable->setCurrentIndex(list->ListTable->findData("Reglement"));
    EXPECT_EQ(list->ListInd->count(), 0);
    EXPECT_FALSE(list->Bouton[3]->isEnabled());

    frmListeIndex1* e = list->Creer();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "Création d'un index");
    // The three fields of Reglement are offered.
    ASSERT_EQ(e->ListChp->count(), 3);
    e->ListChp->item(2)->setSelected(true); // Libellé
    // Ajouter(true) adds the selected field as descending, shown with "\tDEC"; Ajouter(false) adds
    // Montant as ascending.
    e->Ajouter(true);
    e->ListChp->item(1)->setSelected(true); // Montant
    e->Ajouter(false);
    ASSERT_EQ(e->ListInd->count(), 2);
    EXPECT_EQ(e->ListInd->item(0)->text(), "Libellé\tDEC");
    messages.clear();
    EXPECT_FALSE(e->Valider());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Le nom de l'index doit être renseigné"));
    e->Saisie->setText("Lib mont");
    ASSERT_TRUE(e->Valider()) << messages.join("\n").toStdString();
    ASSERT_EQ(list->ListInd->count(), 1);
    // The list shows the index by the name typed in Saisie.
    EXPECT_EQ(list->ListInd->item(0)->text(), "Lib mont");

    // The same fields in the same order are refused under another name.
    e = list->Creer();
    e->ListChp->item(2)->setSelected(true);
    e->Ajouter(true);
    e->ListChp->item(1)->setSelected(true);
    e->Ajouter(false);
    e->Saisie->setText("Autre");
    messages.clear();
    // The field list matches an existing index, so the new name does not make it acceptable.
    EXPECT_FALSE(e->Valider());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Un index équivalent")) << messages[0].toStdString();
    e->close();

    // Changed: the new form replaces the old one.
    list->ListInd->setCurrentRow(0);
    e = list->Modifier();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "Modification de l'index Lib mont");
    ASSERT_EQ(e->ListInd->count(), 2);
    e->ListInd->item(1)->setSelected(true);
    // Removing Montant leaves only Libellé, still descending.
    e->Enlever();
    ASSERT_EQ(e->indexFields().size(), 1u);
    EXPECT_TRUE(e->indexFields()[0].Descending);
    ASSERT_TRUE(e->Valider()) << messages.join("\n").toStdString();
    ASSERT_EQ(list->ListInd->count(), 1);
    // The changed form replaces the old index rather than adding another, so only one remains with
    // one field.
    const auto indexes = SearchIndexes(*db).Indexes("Reglement");
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0].Fields.size(), 1u);

    list->ListInd->setCurrentRow(0);
    EXPECT_TRUE(list->Supprimer());
    EXPECT_EQ(list->ListInd->count(), 0);
    // SearchIndexes returns none even though the primary index NumRgl still exists.
    EXPECT_TRUE(SearchIndexes(*db).Indexes("Reglement").empty());
    // The program's own primary index is untouched.
    EXPECT_TRUE(db->tableDef("Reglement").index("NumRgl"));
    list->close();
}

TEST_F(AdminToolWindowsTest, StatisticsListTheTablesButTheExcludedPrefixes)
{
    auto* window = new FrmStatTable;
    // "tmp" is the excluded prefix here; TmpTravail is expected to be left out despite its capital
    // T.
    ASSERT_TRUE(window->Activeform("tmp", db));
    fo::grid::Scroll& s = window->Scroll->scroll();
    // The data-entry grid whose layouts are saved under its own type.
    EXPECT_EQ(s.TypeParametrage(), "STATBASE");
    EXPECT_TRUE(s.hasStyle(fo::grid::gridstyle::Layouts));
    EXPECT_EQ(s.GetCol("NbEnreg")->TitreLong, "Nombre d'élément");
    QStringList names;
    // Grid lines are numbered from 1 up to CurMaxLigne.
    for (int line = 1; line <= s.CurMaxLigne(); ++line)
        names << s.DonneeL(line, "Table").toString();
    EXPECT_TRUE(names.contains("Reglement"));
    EXPECT_FALSE(names.contains("TmpTravail"));
    // indexOf counts from 0, so adding 1 gives the grid line.
    const int line = int(names.indexOf("Reglement")) + 1;
    // The cell text is trimmed before it is compared with the two inserted rows.
    EXPECT_EQ(s.TexteCellule(line, s.GetNumCol("NbEnreg")).trimmed(), "2");
    // The name column shows this text for a table without a name.
    EXPECT_EQ(s.DonneeL(line, "Nom").toString(), "<Non renseigné>");
    delete window;
}

} // namespace

namespace {

// Sends a single key press, without a release, straight to the widget, so it is handled before the
// call returns.
void typeKey(QWidget* w, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

} // namespace

TEST_F(AdminToolWindowsTest, UserFieldEditorBoundsFollowTheDigitsAndEachOther)
{
    auto* list = new frmRubSup0;
    ASSERT_TRUE(list->Activeform("LRGLC", db));
    frmRubSup1* e = editor(*list, "Poids", 1);
    ASSERT_TRUE(e);

    // New digit counts size both bounds and fill the maximum with nines; leaving them
    // unchanged keeps what was typed.
    e->chiffresAvant->setValue(3);
    e->chiffresApres->setValue(1);
    e->ChiffresQuittes();
    EXPECT_TRUE(e->minimum->param().startsWith("N3.1"));
    // The maximum is filled with nines: 999.9, which is 9999000 in the currency's raw units of a
    // ten-thousandth.
    EXPECT_EQ(e->maximum->value().toCurrency(), fo::vb::Currency::fromRaw(9999000));
    e->maximum->setValue(fo::vb::Variant(fo::vb::Currency::fromUnits(500)));
    // The digit counts did not change, so the typed maximum of 500 is kept.
    e->ChiffresQuittes();
    EXPECT_EQ(e->maximum->value().toCurrency(), fo::vb::Currency::fromUnits(500));

    // A minimum left above the maximum is swapped with it; each then bounds the other.
    e->minimum->setValue(fo::vb::Variant(fo::vb::Currency::fromUnits(600)));
    // The minimum 600 was left above the maximum 500, so the two are swapped.
    e->BorneQuittee(true);
    EXPECT_EQ(e->minimum->value().toCurrency(), fo::vb::Currency::fromUnits(500));
    EXPECT_EQ(e->maximum->value().toCurrency(), fo::vb::Currency::fromUnits(600));
    // The maximum now refuses anything below the minimum of 500.
    EXPECT_FALSE(e->maximum->entryFormat().check("499").ok);
    EXPECT_TRUE(e->maximum->entryFormat().check("550").ok);
    e->BorneQuittee(false);
    // The minimum refuses anything above the maximum of 600 and still takes negative values.
    EXPECT_FALSE(e->minimum->entryFormat().check("601").ok);
    EXPECT_TRUE(e->minimum->entryFormat().check("-20").ok);
    EXPECT_FALSE(e->minimum->entryFormat().check("12,34").ok); // one decimal only

    // A bound the entry refuses is reported, not read as zero.
    e->minimum->setText("12345");
    messages.clear();
    EXPECT_FALSE(e->Valider());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Vous devez saisir une valeur")) << messages[0].toStdString();
    e->minimum->setValue(fo::vb::Variant(fo::vb::Currency::fromUnits(5)));
    ASSERT_TRUE(e->Valider()) << messages.join("\n").toStdString();
    // Digits 3.1, maximum 600 after "<", minimum 5 after ">".
    EXPECT_EQ(property("Poids", "FormatSaisie"), "3.1;<600;>5;B");
    list->close();
}

TEST_F(AdminToolWindowsTest, UserFieldEditorKeysAndTestField)
{
    auto* list = new frmRubSup0;
    ASSERT_TRUE(list->Activeform("LRGLC", db));
    frmRubSup1* e = editor(*list, "Code", 0);
    ASSERT_TRUE(e);

    // "+" is swallowed in every entry; the name takes letters only.
    typeKey(e->saisieText[8], Qt::Key_Plus, "+");
    EXPECT_EQ(e->saisieText[8]->text(), "Code lib");
    typeKey(e->saisieText[0], Qt::Key_1, "1");
    typeKey(e->saisieText[0], Qt::Key_Underscore, "_");
    e->saisieText[0]->setCursorPosition(4);
    typeKey(e->saisieText[0], Qt::Key_X, "x");
    // The digit and the underscore are refused; "x" typed with the cursor at 4, the end of "Code",
    // gives "Codex".
    EXPECT_EQ(e->saisieText[0]->text(), "Codex");

    // The test field is a real entry with the built options: five characters, capitals.
    e->longueur->setValue(5);
    e->majuscules->setCurrentIndex(1);
    // Tester builds the test field from the current options.
    ASSERT_TRUE(e->Tester());
    EXPECT_EQ(e->champTest->format(), "5;M");
    EXPECT_EQ(e->champTest->typeChamp(), 0);
    for (const char c : QByteArray("abcdefg"))
        typeKey(e->champTest, Qt::Key_A + (c - 'a'), QString(QLatin1Char(c)));
    // Seven letters typed give five, in capitals.
    EXPECT_EQ(e->champTest->text(), "ABCDE");

    // A number's test field refuses letters.
    e->typeChamp->setCurrentIndex(1);
    // A maximum is given, as a number needs one.
    e->saisieText[7]->setText("99");
    ASSERT_TRUE(e->Tester());
    EXPECT_EQ(e->champTest->typeChamp(), 1);
    typeKey(e->champTest, Qt::Key_Z, "z");
    typeKey(e->champTest, Qt::Key_4, "4");
    // The letter is refused and the digit taken.
    EXPECT_EQ(e->champTest->text(), "4");

    // A choice test field offers the values; the arrows leave the list at its ends only.
    e->typeChamp->setCurrentIndex(2);
    e->ListeChoix->setPlainText("Oui\nNon\nPeut-être");
    ASSERT_TRUE(e->Tester());
    // Each value gets its first letter as its key.
    EXPECT_EQ(e->champTest->format(), "&Oui;&Non;&Peut-être;#");
    EXPECT_EQ(e->champTest->entryFormat().choices.size(), 3);
    e->ListeChoix->setFocus();
    QTextCursor cursor = e->ListeChoix->textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::Down);
    // The cursor is placed on the second line of the three.
    e->ListeChoix->setTextCursor(cursor);
    typeKey(e->ListeChoix, Qt::Key_Up);
    // The first Up only moves to the first line, and focus stays in the list.
    EXPECT_EQ(e->ListeChoix->textCursor().blockNumber(), 0);
    EXPECT_EQ(e->focusWidget(), e->ListeChoix);
    typeKey(e->ListeChoix, Qt::Key_Up);
    // Up on the first line moves focus out of the list.
    EXPECT_NE(e->focusWidget(), e->ListeChoix);
    e->ListeChoix->setFocus();
    cursor.movePosition(QTextCursor::End);
    e->ListeChoix->setTextCursor(cursor);
    typeKey(e->ListeChoix, Qt::Key_Down);
    // Down on the last line also leaves the list.
    EXPECT_NE(e->focusWidget(), e->ListeChoix);
    e->close();
    list->close();
}

TEST_F(AdminToolWindowsTest, ListAndToolWindowsKeepTheirPlace)
{
    // Positions are kept in memory for this test only; the store is detached at the end.
    fo::core::MemoryWindowPositionStore store;
    fo::core::WindowManager::instance().setPositionStore(&store);
    const QRect place(40, 50, 560, 440);
    // Opens a window, moves it to place and closes it, then opens it again and returns its
    // geometry. It returns an empty QRect when opening fails.
    const auto reopened = [&](auto open) {
        QWidget* w = open();
        if (!w)
            return QRect();
        w->setGeometry(place);
        w->close();
        w = open();
        const QRect again = w ? w->geometry() : QRect();
        if (w)
            w->close();
        return again;
    };
    EXPECT_EQ(reopened([&]() -> QWidget* {
        auto* w = new frmRubSup0;
        return w->Activeform("LRGLC", db) ? w : nullptr;
    }),
        place);
    EXPECT_EQ(reopened([&]() -> QWidget* {
        auto* w = new frmListeIndex;
        return w->Activeform(db) ? w : nullptr;
    }),
        place);
    EXPECT_EQ(reopened([&]() -> QWidget* {
        auto* w = new FrmStatTable;
        return w->Activeform({}, db) ? w : nullptr;
    }),
        place);
    auto* indexes = new frmListeIndex;
    ASSERT_TRUE(indexes->Activeform(db));
    // The index editor is kept in place like the list windows.
    EXPECT_EQ(reopened([&]() -> QWidget* { return indexes->Creer(); }), place);
    indexes->close();
    // One position is stored for each of the four window kinds reopened above.
    EXPECT_EQ(store.size(), 4);
    fo::core::WindowManager::instance().setPositionStore(nullptr);
}
