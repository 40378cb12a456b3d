// The text mode sequences window and the free report windows.
#include "ReportTestSupport.h"
#include "platform/win/PrivateProfile.h"
#include "report/outputs/TextMode.h"
#include "report/ui/ReportOutputWindows.h"
#include "report/ui/ReportWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace fo::report;
using namespace fo::report::testing;

namespace {

// A name typed without its extension into the PDF file dialog: the file it stands for is there,
// so the dialog asks before replacing it; "No" keeps it and leaves the choice to the user.
TEST(PdfFileDialog, ANameTypedWithoutItsExtensionIsAskedAboutBeforeReplacingItsFile)
{
    // The file made here stands for the name "relances"; its bytes are read back at the end to
    // show that none of the three answers, including "Yes", wrote to it.
    QTemporaryDir out;
    QFile existing(out.filePath("relances.pdf"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("autre document");
    existing.close();
    // typed is the name entered without ".pdf", replace is the answer given to the replace
    // question, and chosen is what ChoosePdfFile must return: empty when "No" sends the user back
    // to the dialog, which is then cancelled.
    struct Case {
        const char* typed;
        bool replace;
        QString chosen;
    } const cases[] = {
        { "relances", false, QString() },
        { "relances", true, out.filePath("relances.pdf") },
        { "nouveau", false, out.filePath("nouveau.pdf") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QStringList questions;
        // The first time the file dialog is active, the name is typed. When it is active again
        // after a "No", the simulated user cancels it.
        bool typed = false;
        // ChoosePdfFile blocks in its dialog, so this timer plays the user: every 20 ms it acts on
        // whichever modal widget is active.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                questions << box->text();
                // The click is queued so that it runs from the box's own event loop after this
                // slot returns.
                QMetaObject::invokeMethod(box->button(c.replace ? QMessageBox::Yes : QMessageBox::No), "click",
                    Qt::QueuedConnection);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (typed) {
                    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); // the user gives up
                    return;
                }
                typed = true;
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(QString::fromLatin1(c.typed));
                // Queued: the question it may ask waits in a loop of its own.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        user.start(20);
        // The dialog opens with "Edition-1.pdf" in the temporary directory. The call returns only
        // once the dialog closes.
        const QString chosen = ChoosePdfFile(nullptr, out.filePath("Edition-1.pdf"));
        user.stop();
        EXPECT_EQ(chosen, c.chosen);
        // Only "relances" matches an existing file, so it raises exactly one question. "nouveau"
        // raises none and comes back with ".pdf" added.
        EXPECT_EQ(questions.size(), QString(c.typed) == "relances" ? 1 : 0) << questions.join(" / ").toStdString();
    }
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("autre document"));
}

TEST(TextModeWindow, SavesTheSectionAndWarnsOfANarrowNormalPitch)
{
    ReportFixture fx;
    const QString file = QDir(fx.dir.path()).filePath(TextSequenceFileName());
    // A "Modele" section is seeded with raw codes for copyFrom to take.
    fo::win::PrivateProfile(file).write(QStringLiteral("Modele"), QStringLiteral("Lpi"), QStringLiteral("8"));
    fo::win::PrivateProfile(file).write(
        QStringLiteral("Modele"), QStringLiteral("DGras"), QStringLiteral("27 69"));
    auto* window
        = new frmModeTexte({ QStringLiteral("Matricielle"), QStringLiteral("cups"), QStringLiteral("LPT3") });
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Mode Rapide - Matricielle (LPT3)"));
    window->showDefinedPrinters();
    // The seeded file has only the "Modele" section, so exactly one printer is listed.
    ASSERT_EQ(window->definedPrinters()->count(), 1);
    window->copyFrom(QStringLiteral("Modele"));
    // Copied codes appear first in their numeric form.
    EXPECT_EQ(window->field(QStringLiteral("DGras"))->text(), QStringLiteral("27 69"));
    window->toggleMode();
    // toggleMode shows the same codes as escape notation: 27 becomes "Esc" and 69 becomes "(E)".
    EXPECT_EQ(window->field(QStringLiteral("DGras"))->text(), QStringLiteral("Esc (E)"));
    window->field(QStringLiteral("FGras"))->setText(QStringLiteral("Esc (F)"));
    // A comma decimal is accepted here and saved with a point ("17.1").
    window->field(QStringLiteral("Cpi1"))->setText(QStringLiteral("17,1"));
    window->field(QStringLiteral("Cpi2"))->setText(QStringLiteral("12"));
    window->field(QStringLiteral("Cpi3"))->setText(QStringLiteral("10"));
    window->field(QStringLiteral("LPage"))->setText(QStringLiteral("66"));

    // A pitch of 0 is refused, nothing written.
    window->field(QStringLiteral("Cpi3"))->setText(QStringLiteral("0"));
    EXPECT_FALSE(window->save());
    // The missing Lpi key shows that a refused save leaves the whole "Matricielle" section
    // unwritten, even keys copied from "Modele".
    EXPECT_FALSE(
        fo::win::PrivateProfile(file).contains(QStringLiteral("Matricielle"), QStringLiteral("Lpi")));
    window->field(QStringLiteral("Cpi3"))->setText(QStringLiteral("10"));
    // Cleared so that the single message counted below comes from this save.
    fx.shown.clear();
    EXPECT_TRUE(window->save());
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_TRUE(
        fx.shown[0].startsWith(QStringLiteral("!#Vous avez choisi une police de 12 car./pouce pour")));
    const fo::win::PrivateProfile profile(file);
    // Whatever notation the window shows, codes are saved numerically: "Esc (F)" is stored as "27
    // 70".
    EXPECT_EQ(profile.read(QStringLiteral("Matricielle"), QStringLiteral("DGras")), QStringLiteral("27 69"));
    EXPECT_EQ(profile.read(QStringLiteral("Matricielle"), QStringLiteral("FGras")), QStringLiteral("27 70"));
    EXPECT_EQ(profile.read(QStringLiteral("Matricielle"), QStringLiteral("Cpi1")), QStringLiteral("17.1"));
    EXPECT_EQ(profile.read(QStringLiteral("Matricielle"), QStringLiteral("LPage")), QStringLiteral("66"));
    // SemiGr was never set and is written as "N".
    EXPECT_EQ(profile.read(QStringLiteral("Matricielle"), QStringLiteral("SemiGr")), QStringLiteral("N"));
    QString error;
    // The saved section must load back as a valid text-sequence set; on failure the loader's error
    // is printed.
    EXPECT_TRUE(TextSequences::load(file, QStringLiteral("Matricielle"), &error)) << error.toStdString();
    delete window;
}

TEST(FreeReportWindows, ListOfFreeSetsAndAMissingSetRefused)
{
    ReportFixture fx;
    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 20 } });
    // Saves parameter set 3, "Clients actifs", under LIBRE; it is the only one listed below.
    EditionParamStore(*fx.db).SaveEditionParam(
        QStringLiteral("LIBRE"), 3, QStringLiteral("Clients actifs"), layout);
    auto* libre = new FreeReportWindow(false);
    ASSERT_EQ(libre->list()->count(), 1);
    // Each entry reads "number - name".
    EXPECT_EQ(libre->list()->item(0)->text(), QStringLiteral("3 - Clients actifs"));
    EXPECT_EQ(libre->output()->itemData(0).toString(), QStringLiteral("E"));
    EXPECT_EQ(
        FreeReportWindow::LectureNonParam(QStringLiteral("LIBRE"), 3), QStringLiteral("Clients actifs"));
    // LectureNonParam returns the name of a saved number and an empty string for number 4, which
    // was never saved.
    EXPECT_EQ(FreeReportWindow::LectureNonParam(QStringLiteral("LIBRE"), 4), QString());

    // The advanced window is opened on number 4, which does not exist.
    auto* avancee = new FreeReportWindow(true, nullptr, QStringLiteral("LIBRE"), 4);
    EXPECT_EQ(avancee->windowTitle(), QStringLiteral("Option Avancée"));
    avancee->Bouton_Click(0);
    EXPECT_EQ(fx.shown, std::vector<QString> { QStringLiteral("!#Le numéro de paramétrage n'existe pas.") });
    // The refused set shows its one message and never starts the engine printing.
    EXPECT_FALSE(reportEngine().printing());
    delete libre;
    delete avancee;
}

} // namespace
