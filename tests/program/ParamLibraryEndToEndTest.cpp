// The parameter-set list on the demo company: a standard set exported to a library from the
// list's "&Exporter", imported back as a new set through "&Importer", opened, then deleted in
// the list's delete mode.
#include "RunningProgram.h"
#include "core/ui/frmInput.h"
#include "platform/forms/StdBout.h"
#include "report/layouts/EditionParam.h"
#include "reportdesign/ui/ImportExport.h"
#include "reportdesign/ui/frmListeParam.h"
#include "reportdesign/ui/frmParamTexte.h"

#include <QLineEdit>
#include <QListWidget>

namespace {

using fo::reportdesign::frmListeParam;
using fo::reportdesign::ParamListMode;

class ParamLibraryEndToEndTest : public fotest::RunningProgram { };

// The result is the row of the first item whose text contains the piece, or -1 when none does.
// Passing -1 to setCurrentRow leaves no row current.
int paramRowOf(const frmListeParam& list, const QString& text)
{
    for (int i = 0; i < list.lst->count(); ++i)
        if (list.lst->item(i)->text().contains(text))
            return i;
    return -1;
}

TEST_F(ParamLibraryEndToEndTest, ExportImportOpenAndDeleteThroughTheList)
{
    QTemporaryDir folder;
    const QString library = folder.filePath("Demo.Fep");
    // The chooser always returns Demo.Fep in the temporary folder, so export and import share one
    // file without a dialog. It is reset after the run.
    fo::reportdesign::setLibraryFileChooser([&](QWidget*, bool, const QString&) { return library; });
    const QString type = "LECHDC";
    const QString copy = "Copie; importée";
    QStringList messages;
    answer = [&](QWidget* w) {
        // Every modal list first chooses the LECHDC type, then acts according to its mode, and
        // counts as answered.
        if (auto* list = qobject_cast<frmListeParam*>(w)) {
            list->chooseItem(list->typeItem(type));
            switch (list->mode()) {
            case ParamListMode::Import:
                // Import takes the first set stored in the library.
                list->lst->setCurrentRow(0);
                list->Bouton_Click(1);
                break;
            case ParamListMode::Open:
                // Set 1 is selected, then buttons 3 and 2 lead to the two success messages and the
                // name prompt. After that, the imported copy is opened by its name.
                list->lst->setCurrentRow(paramRowOf(*list, " 1. "));
                list->Bouton_Click(3);
                list->Bouton_Click(2);
                list->lst->setCurrentRow(paramRowOf(*list, copy));
                list->Bouton_Click(1);
                break;
            case ParamListMode::Delete:
                list->lst->setCurrentRow(paramRowOf(*list, copy));
                list->Bouton_Click(1);
                list->Bouton_Click(0);
                break;
            }
            return true;
        }
        if (auto* input = qobject_cast<fo::core::frmInput*>(w)) {
            // The name given to the imported set contains a semicolon and an accented letter, and
            // opened.name is checked against it exactly.
            input->txt->setText(copy);
            return fo::forms::ModalAnswer::caption("Valider").apply(w);
        }
        const QString text = messageText(w);
        if (text.isEmpty())
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    run([&](fo::app::frmMenu&) {
        ASSERT_TRUE(company());
        fo::report::EditionParamStore store(*fo::app::companySession().paramDatabase());
        const QList<int> before = store.NumbersOfType(type);
        ASSERT_TRUE(before.contains(1));

        // The run of the Open branch above makes this call return the imported copy: a number new
        // to the type, which now exists in the store.
        const fo::reportdesign::ParamSetChoice opened = fo::reportdesign::ChooseParamSet(nullptr, {});
        EXPECT_EQ(messages.filter("succès").size(), 2) << messages.join("|").toStdString();
        EXPECT_EQ(opened.type, type);
        EXPECT_EQ(opened.name, copy);
        EXPECT_FALSE(before.contains(opened.number));
        EXPECT_TRUE(store.EditionParamExists(type, opened.number));

        fo::reportdesign::ParamListRequest request;
        request.mode = ParamListMode::Delete;
        request.caption = "Supprimer";
        request.validateCaption = "&Supprimer;F2";
        bool saveAs = false;
        // afterDelete keeps its second argument, and the deletion is expected to pass true.
        request.afterDelete = [&](const QString&, bool below) { saveAs = below; };
        // In Delete mode nothing is chosen. The numbers matching those before the export show that
        // only the copy went, and the last message is the confirmation.
        EXPECT_FALSE(fo::reportdesign::ChooseParamSet(nullptr, request).chosen());
        EXPECT_TRUE(saveAs);
        EXPECT_EQ(store.NumbersOfType(type), before);
        EXPECT_TRUE(messages.last().contains("Confirmez la suppression")) << messages.join("|").toStdString();
    });
    fo::reportdesign::setLibraryFileChooser({});
    EXPECT_TRUE(QFile::exists(library));
}

// "&Origine" finds the standard clause of a changed script among the installed standard sets.
TEST_F(ParamLibraryEndToEndTest, ScriptEditorTakesBackTheStandardClause)
{
    answer = [&](QWidget* w) {
        auto* editor = qobject_cast<fo::reportdesign::frmParamTexte*>(w);
        if (!editor)
            return false;
        // The editor takes back the standard clause with Origine, then validates. The script comes
        // back changed through the reference passed to EditParamText.
        editor->btnOrigine->click();
        editor->btnValider->click();
        return true;
    };
    run([&](fo::app::frmMenu&) {
        QString script = "'Script modifié\r\n' <ORIGINE ECHDCC>\r\nIMPRIMER Total\r\n";
        ASSERT_TRUE(fo::reportdesign::EditParamText(nullptr, "Script", script, "LECHDC", "", true));
        EXPECT_TRUE(script.contains("<ORIGINE ECHDCC>")) << script.toStdString();
        EXPECT_TRUE(script.contains("POUR CHAQUE Ech")) << script.toStdString();
        EXPECT_FALSE(script.contains("Script modifié"));
    });
}

} // namespace
