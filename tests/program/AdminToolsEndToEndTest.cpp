// From the utilities menu of the running program on the demo company: a user-defined field of
// the payments created and listed, the search indexes window, and the database statistics
// printed to a PDF file.
#include "RunningProgram.h"

#include "admin/fields/UserFields.h"
#include "admin/ui/FrmStatTable.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "admin/ui/frmListeIndex.h"
#include "admin/ui/frmRubSup.h"
#include "report/engine/ReportServices.h"
#include "report/ui/PainterDevice.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#ifdef FO_HAVE_QT_PDF
#include <QPdfDocument>
#endif
#include <QTableWidget>

namespace {

// Scans every widget of the application and returns the first visible one of type W, or null when
// there is none. A window that was closed but not yet deleted is skipped, because only visible
// windows count. If two windows of the type are open, the one returned is whichever comes first in
// the list the application gives.
template <typename W>
W* openWindow()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* window = qobject_cast<W*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// Ignores the output name and the printer it is handed, and makes each device a PDF device on the
// single path held in file. That field must be set before anything prints.
class PdfDevices : public fo::report::OutputDeviceFactory {
public:
    std::unique_ptr<fo::report::OutputDevice> create(const QString&, const fo::report::PrinterTriple&, bool landscape) override
    {
        return std::make_unique<fo::report::PdfDevice>(file, landscape, 150);
    }
    // Empty until the test sets it. Every device this factory creates writes to this one path.
    QString file;
};

// Offers a single printer, which is also the default, so every printer choice the report makes
// lands on the PDF triple.
class OnePrinter : public fo::report::PrinterList {
public:
    std::vector<fo::report::PrinterTriple> printers() const override { return { defaultPrinter() }; }
    fo::report::PrinterTriple defaultPrinter() const override
    {
        return { QStringLiteral("PDF"), QStringLiteral("pdf"), QStringLiteral("PDF") };
    }
};

// Has no members of its own. The program, its company database, the message answering and the SQL
// helpers all come from RunningProgram.
class AdminToolsEndToEndTest : public fotest::RunningProgram { };

} // namespace

TEST_F(AdminToolsEndToEndTest, UserFieldIndexesAndStatisticsFromTheUtilitiesMenu)
{
    // Holds the text of every message the program shows. It is joined into the failure output so
    // that an unexpected refusal says why.
    QStringList messages;
    PdfDevices devices;
    OnePrinter printers;
    // Kept in the machine's folder, so the PDF lasts as long as that folder does.
    devices.file = machine.path() + "/statistiques.pdf";
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        // Returns false for windows without message text, which leaves them alone. Any message is
        // recorded and then answered with the button at position 1, so the run never waits on a
        // modal box.
        answer = [&](QWidget* w) {
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };

        // "Utilitaires", "Zones supplémentaires", "Règlements".
        menu.RunItem("UtilZ", 1);
        // The window is found by its type among the visible widgets. It is not taken from anything
        // RunItem returns.
        auto* fields = openWindow<fo::admin::frmRubSup0>();
        ASSERT_NE(fields, nullptr) << menu.statusMessage().toStdString() << messages.join("\n").toStdString();
        EXPECT_EQ(fields->windowTitle(), "Supplément [Règlements]");
        // The count taken before creation is used to find the new field, which must then sit at
        // index before, that is, last.
        const int before = fields->ListRub->count();
        // Creer returns the editor of the new field, or null when creation is refused.
        fo::admin::frmRubSup1* editor = fields->Creer();
        ASSERT_NE(editor, nullptr);
        editor->saisieText[0]->setText("Chantier");
        editor->saisieText[8]->setText("Chantier");
        // Index 2 of the type list is the one the list row shows as "Multichoix".
        editor->typeChamp->setCurrentIndex(2);
        // One choice per line. In the stored format each choice gets a leading & and a trailing ;,
        // so "Neuf" becomes "&Neuf;".
        editor->ListeChoix->setPlainText("Neuf\nRénovation\nEntretien");
        ASSERT_TRUE(editor->Valider()) << messages.join("\n").toStdString();
        ASSERT_EQ(fields->ListRub->count(), before + 1);
        EXPECT_EQ(fields->ListRub->item(before)->text(), "Chantier\t\t\tMultichoix\t");
        // Read back from the company database rather than from the window, so this checks what was
        // written. The new field is expected last for the payments table.
        const auto stored = fo::admin::UserFieldStore(*company()).Fields("Reglement");
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.back().name, "Chantier");
        EXPECT_EQ(stored.back().format, "&Neuf;&Rénovation;&Entretien;");
        fields->close();
        // The exclusive task is released with the window.
        EXPECT_TRUE(fo::app::CheckTaskAllowed(7));
        // Released after the check, so task 7 is free for the rest of the run whatever the check
        // left behind.
        fo::app::ReleaseTask(7);

        // "Optimisation des recherches", confirmed.
        menu.RunItem("Util", 16);
        auto* indexes = openWindow<fo::admin::frmListeIndex>();
        ASSERT_NE(indexes, nullptr) << menu.statusMessage().toStdString() << messages.join("\n").toStdString();
        // findData matches the item data, not the shown text. It returns -1 when the table is
        // absent.
        EXPECT_GE(indexes->ListTable->findData("Reglement"), 0);
        EXPECT_GE(indexes->ListTable->findData("Echeance"), 0);
        indexes->close();

        // "Statistiques fichiers", printed through the report type of the structure.
        menu.RunItem("Util", 17);
        auto* statistics = openWindow<fo::admin::FrmStatTable>();
        ASSERT_NE(statistics, nullptr) << menu.statusMessage().toStdString() << messages.join("\n").toStdString();
        // More than five lines in the grid, so the printed statistics hold enough rows to run over
        // several pages.
        EXPECT_GT(statistics->Scroll->scroll().CurMaxLigne(), 5);
        // The report services are shared by the whole program. They are saved, pointed at the PDF
        // factory and the single printer for Imprimer alone, and restored before any check, so a
        // failed expectation cannot leave later prints going into the test's file.
        auto* savedDevices = fo::report::reportServices().devices;
        auto* savedPrinters = fo::report::reportServices().printers;
        fo::report::reportServices().devices = &devices;
        fo::report::reportServices().printers = &printers;
        const bool printed = statistics->Imprimer("I");
        fo::report::reportServices().devices = savedDevices;
        fo::report::reportServices().printers = savedPrinters;
        EXPECT_TRUE(printed) << messages.join("\n").toStdString();
        // More than 1000 bytes, so the file is more than an empty or aborted document.
        EXPECT_GT(QFileInfo(devices.file).size(), 1000) << messages.join("\n").toStdString();
#ifdef FO_HAVE_QT_PDF
        // Every page but the last announces the next one.
        {
            QPdfDocument document;
            ASSERT_EQ(document.load(devices.file), QPdfDocument::Error::None);
            // At least two pages, so the first-page and last-page checks look at different pages.
            ASSERT_GT(document.pageCount(), 1);
            EXPECT_TRUE(document.getAllText(0).text().contains(QStringLiteral("A suivre...")));
            const QString last = document.getAllText(document.pageCount() - 1).text();
            EXPECT_FALSE(last.contains(QStringLiteral("A suivre"))) << last.toStdString();
        }
#endif
        // The statistics are built in a work table. A row there for the field just created proves
        // the statistics read the structure as it stands after that creation.
        const QString work = statistics->workTable();
        EXPECT_TRUE(work.startsWith("SysStructureTmp"));
        EXPECT_GT(count(*company(), "SELECT Count(*) FROM " + work + " WHERE NomTable = 'Reglement' AND Nom = 'Chantier'"), 0);
        statistics->close();
    });
}
