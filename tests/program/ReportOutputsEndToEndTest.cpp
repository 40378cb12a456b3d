// A standard report of the demo company shown on screen, archived, then restored from the
// archived reports menu entry into the preview: the same pages come back.
#include "RunningProgram.h"
#include "app/startup/ui/MenuOptions.h"
#include "core/Profiles.h"
#include "core/ui/frmInput.h"
#include "platform/forms/StdBout.h"
#include "report/ReportEngine.h"
#include "report/ReportHost.h"
#include "report/StoredDocument.h"
#include "report/ui/ReportOutputWindows.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

class ReportOutputsEndToEndTest : public fotest::RunningProgram { };

fo::report::frmVisu* visiblePreview()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<fo::report::frmVisu*>(w); v && v->isVisible())
            return v;
    return nullptr;
}

class AllRows : public fo::report::ReportHost { };

TEST_F(ReportOutputsEndToEndTest, AReportShownArchivedAndRestoredKeepsItsPages)
{
    QStringList messages;
    int archivesSeen = 0;
    answer = [&](QWidget* w) {
        if (auto* input = qobject_cast<fo::core::frmInput*>(w)) {
            input->txt->setText(QStringLiteral("Echéancier de contrôle"));
            input->btnValider->click();
            return true;
        }
        if (auto* chooser = qobject_cast<fo::report::frmEdtRest*>(w)) {
            QTreeWidgetItemIterator it(chooser->tree());
            for (; *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toInt() > 0) {
                    ++archivesSeen;
                    chooser->tree()->setCurrentItem(*it);
                }
            chooser->Bouton_Click(0);
            return true;
        }
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    int shownPages = 0;
    int restoredPages = 0;
    QString library;
    run([&](fo::app::frmMenu&) {
        AllRows host;
        fo::report::EditionRequest request;
        request.TypParam = QStringLiteral("LECHDC");
        request.NumParam = 1;
        request.Titre = QStringLiteral("Echéancier");
        request.TypeSortie = QStringLiteral("E");
        request.FParent = &host;
        fo::report::RunEdition(request);
        fo::report::frmVisu* preview = visiblePreview();
        ASSERT_TRUE(preview) << messages.join(" / ").toStdString();
        EXPECT_TRUE(preview->state().complete);
        shownPages = preview->state().pages;
        preview->close();
        QApplication::processEvents();

        request.TypeSortie = QStringLiteral("V");
        fo::report::RunEdition(request);
        library = fo::core::ReadCompanyIni(QStringLiteral("SvgEdition "), QStringLiteral("DernBaseSauvee"));

        const auto restore = fo::app::MenuOptions::instance().item({ QStringLiteral("Util"), 1 });
        ASSERT_TRUE(restore);
        restore();
        fo::report::frmVisu* restored = visiblePreview();
        ASSERT_TRUE(restored) << messages.join(" / ").toStdString();
        restoredPages = restored->state().pages;
        EXPECT_FALSE(restored->buttonVisible(10)); // nothing to run again
        restored->close();
        QApplication::processEvents();
    });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
    EXPECT_GE(shownPages, 1);
    EXPECT_EQ(restoredPages, shownPages);
    EXPECT_EQ(archivesSeen, 1);
    EXPECT_TRUE(QFileInfo(library).fileName() == QStringLiteral("SauveEdt.Fae")) << library.toStdString();
}

TEST_F(ReportOutputsEndToEndTest, AReportPrintsInFastTextWithTheSequencesOfAKnownPrinter)
{
    QStringList messages;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    QTemporaryDir out;
    QByteArray bytes;
    QString sequences;
    run([&](fo::app::frmMenu&) {
        sequences = fo::core::programState().seqTexteFile;
        // The printer "PDF" takes the sequences of a printer of the standard file.
        const fo::report::PrinterTriple pdf { QStringLiteral("PDF"), QStringLiteral("pdf"), out.path() };
        auto* window = new fo::report::frmModeTexte(pdf);
        window->copyFrom(QStringLiteral("Epson LQ-570"));
        ASSERT_TRUE(window->save());
        delete window;

        fo::report::reportEngine().setPrinter(pdf);
        AllRows host;
        fo::report::EditionRequest request;
        request.TypParam = QStringLiteral("LECHDC");
        request.NumParam = 1;
        request.TypeSortie = QStringLiteral("R");
        request.FParent = &host;
        fo::report::RunEdition(request);
        fo::report::reportEngine().setPrinter({});
        QFile file(QDir(out.path()).filePath(QStringLiteral("Rapide.prn")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << messages.join(" / ").toStdString();
        bytes = file.readAll();
    });
    EXPECT_TRUE(QFile::exists(sequences)) << sequences.toStdString();
    ASSERT_EQ(messages.size(), 1); // the warning of a normal pitch below 15
    EXPECT_TRUE(messages[0].contains(QStringLiteral("car./pouce")));
    EXPECT_TRUE(bytes.startsWith(QByteArray("\x1b@\x1bt\x01\x1b"
                                            "2",
        7)));
    EXPECT_TRUE(bytes.endsWith("\x0c"));
    EXPECT_TRUE(bytes.contains("\r\n"));
}

} // namespace
