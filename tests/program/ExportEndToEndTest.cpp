// An export of the demo company's payments defined, saved, loaded again and run from the main
// menu: the delimited file holds the header and one line a customer payment, the filter's choice.
#include "RunningProgram.h"

#include "admin/ui/FrmExport.h"
#include "admin/ui/FrmTables.h"
#include "lists/ui/FrmFiltre.h"
#include "lists/ui/frmQELListe.h"
#include "platform/forms/StdBout.h"
#include "platform/win/CodePage.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <algorithm>

namespace {

// Defines an export in the FrmExport window opened from the Util menu, all from the answer
// callback that runs when that modal window appears. It picks a table through the F4 chooser, sets
// the file and separator fields, moves two fields to the target list and filters through
// FrmFiltre. It then saves the definition, reloads it through the frmQELListe of exports and runs
// it. After run returns, the written file is decoded as Windows-1252 and its lines are matched
// against counts taken from the Reglement table.
class ExportEndToEndTest : public fotest::RunningProgram {};

TEST_F(ExportEndToEndTest, ADefinitionSavedThenLoadedWritesItsDelimitedFile)
{
    QStringList messages;
    // Left at -1 until read inside run, so an early return makes the checks after run fail.
    long payments = -1, all = -1;
    QString folder;
    answer = [&](QWidget* w) {
        if (auto* window = qobject_cast<fo::admin::FrmExport*>(w)) {
            window->setFieldText(0, "PAIEMENTS");
            // F4 in the table field opens the chooser; its choice lists the table's fields.
            QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
            QCoreApplication::sendEvent(window->Saisie[1], &f4);
            EXPECT_TRUE(window->Tables->isVisible());
            window->Tables->select("REGLEMENT");
            window->Tables->Valider();
            EXPECT_EQ(window->fieldText(1), "REGLEMENT");
            window->setFieldText(2, "D");
            window->setFieldText(3, "paiements.txt");
            window->setFieldText(4, "O");
            window->setFieldText(5, ";");
            window->setFieldText(6, "O");
            EXPECT_GT(window->ListSource->count(), 3);
            // Moves the first two source fields to the target list, button 5 adding the current
            // source row each time.
            for (int i = 0; i < 2; ++i) {
                window->ListSource->setCurrentRow(i);
                window->Bouton_Click(5);
            }
            EXPECT_EQ(window->ListTarget->count(), 2);
            // A format holding "}{", which joins the stored entries, is refused on leaving its field.
            window->ListTarget->setCurrentRow(0);
            const QString entry = window->ListTarget->item(0)->text();
            QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
            // The field is entered, changed and left through explicit focus events, because its
            // format is checked on leaving it.
            QCoreApplication::sendEvent(window->Saisie[9], &in);
            window->setFieldText(9, "x}{y");
            QCoreApplication::sendEvent(window->Saisie[9], &out);
            // The refused format leaves the target entry's text as it was.
            EXPECT_EQ(window->ListTarget->item(0)->text(), entry);
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                [](const QString& m) { return m.startsWith("Le format ne peut pas contenir les caractères }{"); }))
                << messages.join("\n").toStdString();
            // Emptied and left again so the field holds an accepted value before saving.
            window->setFieldText(9, "");
            QCoreApplication::sendEvent(window->Saisie[9], &out);
            // The filter window keeps the customers' payments only.
            window->Bouton_Click(4);
            // Once the filter is set, button 4 carries ImageType 19.
            EXPECT_EQ(window->Bouton[4]->property("ImageType").toInt(), 19);
            window->Bouton_Click(1); // saved: the form is emptied
            EXPECT_EQ(window->ListTarget->count(), 0);
            // F4 in the name opens the list of exports; its Valider loads the chosen one.
            QKeyEvent nameF4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
            QCoreApplication::sendEvent(window->Saisie[0], &nameF4);
            fo::lists::frmQELListe* list = nullptr;
            // The list of exports is the visible frmQELListe of type EXPORT among the loaded
            // windows; the last match is kept.
            for (QWidget* top : fo::core::loadedWindows())
                if (auto* l = qobject_cast<fo::lists::frmQELListe*>(top); l && l->isVisible() && l->GetType() == "EXPORT")
                    list = l;
            EXPECT_NE(list, nullptr);
            if (list) {
                // The list reads its rows from the event loop.
                EXPECT_TRUE(QTest::qWaitFor([list] { return list->NbrTotal() > 0; }, 5000));
                list->MoveFirst();
                list->pressButton(0);
            }
            EXPECT_EQ(window->fieldText(0), "PAIEMENTS");
            EXPECT_EQ(window->ListTarget->count(), 2);
            window->Bouton_Click(3);
            // True tells the fixture this modal window was handled.
            window->Bouton_Click(0);
            return true;
        }
        if (auto* filter = qobject_cast<fo::lists::FrmFiltre*>(w)) {
            // Keeps the rows whose TypeTiers equals C.
            filter->setFilterField(0, "[REGLEMENT].[TypeTiers]", "Type de tiers");
            filter->Combo[0]->setEditText("=");
            filter->txtFiltre[4]->setText("C");
            filter->btnValider->click();
            return true;
        }
        const QString text = messageText(w);
        // Message boxes bearing the application's title are left to the fixture; the others are
        // recorded and answered with the button at position 1.
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    run([&](fo::app::frmMenu& menu) {
        ASSERT_TRUE(company());
        payments = count(*company(), "SELECT Count(*) FROM Reglement WHERE TypeTiers = 'C'");
        all = count(*company(), "SELECT Count(*) FROM Reglement");
        folder = fo::core::programState().companyFolder;
        menu.RunItem("Util", 10);
    });
    ASSERT_GT(payments, 0);
    EXPECT_LT(payments, all) << "the demo has supplier payments for the filter to leave out";
    QFile file(QDir(folder).filePath("paiements.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << messages.join("\n").toStdString();
    // Lines are split on CRLF with empty ones dropped: one header line plus one line per customer
    // payment.
    const QStringList lines = fo::win::fromCp1252(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), payments + 1);
    EXPECT_EQ(lines.value(0).count(';'), 2);
    // The closing message must report the same count as the table.
    EXPECT_TRUE(messages.contains(QString::number(payments) + " enregistrements générés.")) << messages.join("\n").toStdString();
}

} // namespace
