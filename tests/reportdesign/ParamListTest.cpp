// The parameter-set list: the type tree from the catalogue, its modes, and an answer that keeps
// a name holding ";" whole.
#include "DesignerFixture.h"
#include "core/ui/frmMessage.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "report/engine/ReportServices.h"
#include "reportdesign/ParamSetList.h"
#include "reportdesign/ui/frmListeParam.h"

#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;
using fo::reportdesign::frmListeParam;
using fo::reportdesign::ParamListMode;
using fo::reportdesign::ParamListRequest;
using fo::reportdesign::ParamSetList;
using fo::reportdesign::ParamSetRow;

namespace {

// Builds one string per node so a whole tree compares at once: level minus one spaces, "+" when
// expanded, "code=" only for a type node, then the text. For example, a type node at level 2 with
// code ECHC gives " ECHC=Echéancier clients", and a group at level 1 gives "Fournisseurs".
QStringList treeTexts(const std::vector<fo::reportdesign::ReportTypeNode>& tree)
{
    QStringList texts;
    for (const auto& node : tree)
        texts << QString(node.level - 1, ' ') + (node.expanded ? "+" : "")
                + (node.isType() ? node.code + "=" : "") + node.text;
    return texts;
}

// Reads the item texts in row order, so a test can compare the list's whole contents and their
// order.
QStringList listTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Each test gets a temporary folder holding the catalogue and a parameter database with four sets:
// ECHC 1, whose name holds a ";", ECHC 4, added with a final false, and LIBRE 1 and 2.
class ParamListTest : public ::testing::Test {
protected:
    // The form reads its folder and database through the shared services object, so both are
    // pointed at this test's temporary files.
    void SetUp() override
    {
        designertest::writeCatalogue(tmp.path());
        db = designertest::makeParamDatabase(tmp.filePath("PrmEdt.mdb"));
        designertest::addSet(*db, "ECHC", 1, "Clients; par échéance");
        designertest::addSet(*db, "ECHC", 4, "Protégé", "IMPRIMER Detail\r\n", false);
        designertest::addSet(*db, "LIBRE", 1, "Libre 1");
        designertest::addSet(*db, "LIBRE", 2, "Libre 2");
        services.standardFolder = tmp.path();
        services.paramDatabase = db;
    }
    // Clears the shared services before closing the database, so no later test reaches a closed
    // database through them.
    void TearDown() override
    {
        services.standardFolder.clear();
        services.paramDatabase.reset();
        db->Close();
    }

    // Answers the list with an action on it.
    static void onList(std::function<void(frmListeParam&)> act)
    {
        // The answer runs when the next modal dialog comes up. If that dialog is not the list, the
        // cast gives null and the test fails there.
        ModalAnswers::push(ModalAnswer::action([act](QWidget* w) {
            auto* list = qobject_cast<frmListeParam*>(w);
            ASSERT_NE(list, nullptr);
            act(*list);
        }));
    }

    QTemporaryDir tmp;
    std::shared_ptr<fo::dao::Database> db;
    // This is a reference to the process-wide services object, so SetUp and TearDown change what
    // all code under test sees.
    fo::report::ReportServices& services = fo::report::reportServices();
    fo::forms::ScopedModalAnswers answers;
};

TEST_F(ParamListTest, TypeTreeFromTheCatalogueAndItsImportFilter)
{
    const auto tree = ParamSetList::ReadReportTypeTree(tmp.filePath("ParamRub.Dat"));
    EXPECT_EQ(treeTexts(tree),
        QStringList({ "+Clients", " ECHC=Echéancier clients", " RGLC=Règlements clients", "Fournisseurs",
            " Echéances", "  ECHF=Echéancier fournisseurs", "LIBRE=Etat libre" }));
    // A library holding sets of one type shows that type under its groups only.
    EXPECT_EQ(treeTexts(ParamSetList::KeepTypes(tree, { "ECHF" })),
        QStringList({ "Fournisseurs", " Echéances", "  ECHF=Echéancier fournisseurs" }));
    // A code missing from the catalogue, such as INCONNU, is ignored. A group with no kept type
    // under it, such as Fournisseurs here, is dropped, and Clients keeps its expanded mark.
    EXPECT_EQ(treeTexts(ParamSetList::KeepTypes(tree, { "LIBRE", "RGLC", "INCONNU" })),
        QStringList({ "+Clients", " RGLC=Règlements clients", "LIBRE=Etat libre" }));
    // With no type kept, the tree is empty, groups included.
    EXPECT_TRUE(ParamSetList::KeepTypes(tree, {}).empty());
}

TEST_F(ParamListTest, EntriesByModeAndTheTypesMaximum)
{
    const std::vector<ParamSetRow> rows = ParamSetList::ReadRows(*db);
    // Joins each entry's text and number with "#", so the shown text and the number it answers are
    // checked together.
    const auto texts = [&](const QString& type, ParamListMode mode, int maximum) {
        QStringList result;
        for (const auto& e : ParamSetList::Entries(rows, type, mode, maximum))
            result << e.text + "#" + QString::number(e.number);
        return result;
    };
    // In Open mode, under a maximum of 99, the first entry is the new set with number 0, followed
    // by the existing sets as " n. name".
    EXPECT_EQ(texts("ECHC", ParamListMode::Open, 99),
        QStringList({ "\"Nouveau Paramétrage\"#0", " 1. Clients; par échéance#1", " 4. Protégé#4" }));
    // A type holding its maximum offers no new set; the other modes never do.
    EXPECT_EQ(texts("LIBRE", ParamListMode::Open, 2), QStringList({ " 1. Libre 1#1", " 2. Libre 2#2" }));
    // Delete mode lists only the existing sets, including the ECHC 4 set that it refuses to
    // delete.
    EXPECT_EQ(texts("ECHC", ParamListMode::Delete, 99),
        QStringList({ " 1. Clients; par échéance#1", " 4. Protégé#4" }));
    // RGLC has no sets, and with a maximum of 0 it offers no new one either, so there is no entry
    // at all.
    EXPECT_TRUE(texts("RGLC", ParamListMode::Open, 0).isEmpty());
    // Only the leading " 12. " is taken off, so a dot inside the name stays.
    EXPECT_EQ(ParamSetList::NameOfEntryText(" 12. A. B"), "A. B");
    // ")" also ends the number, and the ";" inside the name is kept.
    EXPECT_EQ(ParamSetList::NameOfEntryText(" 3) x;y"), "x;y");
}

TEST_F(ParamListTest, OpenAnswersTypeNumberAndAWholeNameHoldingSemicolons)
{
    // The answer is pushed before ChooseParamSet, because the list is modal and the action can
    // only run while it is shown.
    onList([](frmListeParam& list) {
        EXPECT_EQ(list.windowTitle(), "Ouvrir");
        EXPECT_TRUE(list.Bouton[2]->isVisible());
        // A group toggles and empties the list.
        list.chooseItem(list.OutLine->topLevelItem(0));
        EXPECT_EQ(list.lst->count(), 0);
        EXPECT_FALSE(list.Bouton[1]->isEnabled());
        // Choosing the ECHC type fills the list and selects row 0, the new-set entry.
        list.chooseItem(list.typeItem("ECHC"));
        EXPECT_EQ(list.lst->currentRow(), 0);
        EXPECT_TRUE(list.Bouton[1]->isEnabled());
        // Row 1 is set 1, because the new-set entry takes row 0.
        list.lst->setCurrentRow(1);
        list.Bouton_Click(1);
    });
    fo::reportdesign::ParamSetChoice choice = fo::reportdesign::ChooseParamSet(nullptr, ParamListRequest());
    EXPECT_EQ(choice.type, "ECHC");
    EXPECT_EQ(choice.number, 1);
    EXPECT_EQ(choice.name, "Clients; par échéance");
    // The tag is type, number and name joined by ";": "ECHC" + ";" + "1" + ";" + "Clients; par
    // échéance", with the name whole.
    EXPECT_EQ(choice.tag(), "ECHC;1;Clients; par échéance");

    onList([](frmListeParam& list) {
        list.chooseItem(list.typeItem("ECHC"));
        // Row 0 is left current, so the choice is the new set, with number 0.
        list.Bouton_Click(1);
    });
    choice = fo::reportdesign::ChooseParamSet(nullptr, ParamListRequest());
    EXPECT_TRUE(choice.isNew());
    EXPECT_EQ(choice.number, 0);

    // Closing the window chooses nothing. Type, number and name are then all empty, which gives
    // the tag ";;".
    onList([](frmListeParam& list) { list.close(); });
    choice = fo::reportdesign::ChooseParamSet(nullptr, ParamListRequest());
    EXPECT_FALSE(choice.chosen());
    EXPECT_EQ(choice.tag(), ";;");
    // Checks that each pushed answer was used by a dialog.
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(ParamListTest, KeysChooseTypesValidateAndCancel)
{
    onList([](frmListeParam& list) {
        list.OutLine->setCurrentItem(list.typeItem("LIBRE"));
        // Space on a type item loads its sets, just as Return does below.
        QTest::keyClick(list.OutLine, Qt::Key_Space);
        EXPECT_EQ(listTexts(list.lst), QStringList({ " 1. Libre 1", " 2. Libre 2" }));
        list.OutLine->setCurrentItem(list.typeItem("ECHC"));
        QTest::keyClick(list.OutLine, Qt::Key_Return);
        // Three rows: the new-set entry, then sets 1 and 4.
        EXPECT_EQ(list.lst->count(), 3);
        list.lst->setCurrentRow(2);
        // Row 2 is set 4. F2 validates it, as the button does.
        QTest::keyClick(list.lst, Qt::Key_F2);
    });
    EXPECT_EQ(fo::reportdesign::ChooseParamSet(nullptr, ParamListRequest()).tag(), "ECHC;4;Protégé");
    onList([](frmListeParam& list) {
        list.chooseItem(list.typeItem("ECHC"));
        // Escape on the list closes the form with nothing chosen.
        QTest::keyClick(list.lst, Qt::Key_Escape);
    });
    EXPECT_FALSE(fo::reportdesign::ChooseParamSet(nullptr, ParamListRequest()).chosen());
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(ParamListTest, DeleteModeKeepsProtectedSetsAndReportsTheFreedPlace)
{
    QStringList messages;
    QList<std::pair<QString, bool>> deleted;
    ParamListRequest request;
    request.mode = ParamListMode::Delete;
    request.caption = "Supprimer";
    request.validateCaption = "&Supprimer;F2";
    // Records the type and flag each time a set is actually deleted.
    request.afterDelete = [&](const QString& type, bool below) { deleted << std::make_pair(type, below); };
    // Answers the confirmation message: it keeps the label text, then presses the button at the
    // given position.
    const auto message = [&](int position) {
        ModalAnswers::push(ModalAnswer::action([&messages, position](QWidget* w) {
            auto* m = qobject_cast<fo::core::frmMessage*>(w);
            ASSERT_NE(m, nullptr);
            messages << m->label()->text();
            ModalAnswer::position(position).apply(w);
        }));
    };
    // Answers are used in the order the dialogs come up, so each list action is followed by the
    // message it raises.
    onList([](frmListeParam& list) {
        EXPECT_FALSE(list.Bouton[2]->isVisible());
        EXPECT_EQ(list.Bouton[1]->caption(), "&Supprimer;F2");
        list.chooseItem(list.typeItem("ECHC"));
        list.lst->setCurrentRow(1);
        // Row 1 is ECHC 4, which Delete mode will not take, so validate stays off.
        EXPECT_FALSE(list.Bouton[1]->isEnabled()); // not modifiable
        list.chooseItem(list.typeItem("LIBRE"));
        // Row 0 of LIBRE is set 1, so the first confirmation names "Libre 1".
        list.Bouton_Click(1);
    });
    message(2); // "Non": kept
    onList([](frmListeParam& list) {
        EXPECT_EQ(list.lst->count(), 2);
        list.Bouton_Click(1);
    });
    // This time the deletion is confirmed, so Libre 1 goes.
    message(1);
    onList([](frmListeParam& list) { list.Bouton_Click(1); });
    // Confirms the deletion of Libre 2, which leaves LIBRE empty.
    message(1);
    onList([](frmListeParam& list) {
        EXPECT_EQ(list.lst->count(), 0);
        list.Bouton_Click(1);
    });
    // With the list empty, validating only raises the "select first" message, which is message 3.
    message(1); // nothing selected
    // Button 0 closes the form, so Delete mode returns no choice.
    onList([](frmListeParam& list) { list.Bouton_Click(0); });
    EXPECT_FALSE(fo::reportdesign::ChooseParamSet(nullptr, request).chosen());
    // Four messages: the refused confirmation, two accepted ones, and the warning.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_TRUE(messages[0].contains("Confirmez la suppression du")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("\"Libre 1\".")) << messages[0].toStdString();
    EXPECT_TRUE(messages[3].contains("Sélectionnez d'abord un paramétrage.")) << messages[3].toStdString();
    // afterDelete ran twice, once for each confirmed deletion, and not for the answer "Non".
    EXPECT_EQ(deleted, (QList<std::pair<QString, bool>>({ { "LIBRE", true }, { "LIBRE", true } })));
    EXPECT_EQ(fo::report::EditionParamStore(*db).NumbersOfType("LIBRE"), QList<int>());
    // ECHC keeps both its sets: set 4 was never offered for deletion, and set 1 was never chosen.
    EXPECT_EQ(fo::report::EditionParamStore(*db).NumbersOfType("ECHC"), QList<int>({ 1, 4 }));
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(ParamListTest, ImportModeShowsOnlyTheLibrarysTypes)
{
    ParamListRequest request;
    request.mode = ParamListMode::Import;
    request.caption = "Importer";
    // Delete and Open read the database, but here the import rows supply the sets: a single ECHF
    // set, 7, whose name holds ";".
    request.importRows = { { "ECHF", 7, "Fournisseurs; détail", false } };
    onList([](frmListeParam& list) {
        EXPECT_FALSE(list.Bouton[3]->isVisible());
        // Only types found among the import rows stay in the tree, and ECHF's group shows
        // expanded.
        EXPECT_EQ(list.typeItem("ECHC"), nullptr);
        ASSERT_NE(list.typeItem("ECHF"), nullptr);
        EXPECT_TRUE(list.typeItem("ECHF")->parent()->isExpanded());
        list.chooseItem(list.typeItem("ECHF"));
        EXPECT_EQ(listTexts(list.lst), QStringList({ " 7. Fournisseurs; détail" }));
        list.Bouton_Click(1);
    });
    const auto choice = fo::reportdesign::ChooseParamSet(nullptr, request);
    // The tag keeps the imported name whole, with its ";".
    EXPECT_EQ(choice.tag(), "ECHF;7;Fournisseurs; détail");
}

} // namespace
