// The filter and sort window of the report-selection windows ("&Filtre;F6") narrows what prints,
// its criteria travel with the saved sets, and the action history keeps its named criteria in
// the same store.
#include "RunningProgram.h"

#include "app/startup/ui/NamedWindows.h"
#include "editions/ui/EditionSelectionWindow.h"
#include "lists/ui/FrmFiltre.h"
#include "lists/ui/FrmHistoUti.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"
#include "report/ui/FrmSauvDonnees.h"
#include "report/ui/frmParaMasque.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

using fo::editions::EditionSelectionWindow;
using fo::lists::FrmFiltre;

// Returns the first loaded window of type T that is not hidden, or nullptr if there is none;
// hidden instances are skipped so that a closed window is not picked up.
template <typename T>
T* openListWindow()
{
    for (QWidget* w : fo::core::loadedWindows())
        if (auto* found = qobject_cast<T*>(w); found && !found->isHidden())
            return found;
    return nullptr;
}

class ReportCriteriaEndToEndTest : public fotest::RunningProgram {
protected:
    // Answers the next filter window with one condition row.
    void filterOn(const QString& field, const QString& relation, const QString& value)
    {
        // The arguments are captured by value because the handler runs later, when the window
        // opens the filter, after filterOn has returned.
        answer = [=](QWidget* w) {
            auto* filter = qobject_cast<FrmFiltre*>(w);
            if (!filter)
                return false;
            // Row 0 is the only condition row set; the field expression is passed as both of the
            // row's first two arguments.
            filter->setFilterField(0, field, field);
            filter->Combo[0]->setEditText(relation);
            filter->txtFiltre[4]->setText(value);
            filter->btnValider->click();
            // Returning true marks the filter window as handled; any other widget returns false
            // and is left unanswered.
            return true;
        };
    }
    static QString condition(EditionSelectionWindow& window)
    {
        std::vector<fo::vb::Variant> args;
        // FROMQELIMPR with MsgListCondition yields the window's own condition text, trimmed. If
        // the text lacks the keyword it is prefixed, so "Code = 'X'" becomes "WHERE Code = 'X'"
        // and can be appended after "FROM Echeance".
        QString where = window.FROMQELIMPR(fo::report::MsgListCondition, args).toString().trimmed();
        if (!where.startsWith("WHERE", Qt::CaseInsensitive))
            where = "WHERE " + where;
        return where;
    }
};

TEST_F(ReportCriteriaEndToEndTest, FilterWindowNarrowsWhatTheDueDateReportPrints)
{
    QTemporaryDir pdf;
    QStringList messages;
    QString code;
    long all = -1, narrowed = -1, rowsOfCode = -2;
    int imageBefore = -1, imageAfter = -1;
    QStringList printedFiles;
    bool nothingMessage = false;
    QString emptyCondition;
    qint64 withRows = -1, withoutRows = -1;
    run([&](fo::app::frmMenu& menu) {
        fo::dao::Database& db = *company();
        // The customer code with the most due dates is chosen, so filtering on it leaves rows to
        // print and still drops others.
        code = scalar(db, "SELECT Code FROM Echeance WHERE TypeTiers = 'C' GROUP BY Code ORDER BY COUNT(*) DESC").toString();
        ASSERT_FALSE(code.isEmpty());
        rowsOfCode = count(db, "SELECT COUNT(*) FROM Echeance WHERE TypeTiers = 'C' AND Code = '" + code + "'");

        menu.RunItem("Ech", 3);
        auto* window = qobject_cast<EditionSelectionWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen("frmEditEch", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr);
        window->Saisie(0)->clear();
        window->Saisie(1)->clear();
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
        // all is counted with the window's condition before any filter, to compare with the
        // narrowed count below.
        all = count(db, "SELECT COUNT(*) FROM Echeance " + condition(*window));
        imageBefore = window->filterContext().filterButton->property("ImageType").toInt();

        filterOn("[Echeance].[Code]", "=", code);
        // Button 4 opens the filter window, which the handler set by filterOn fills and validates.
        window->Bouton_Click(4);
        ASSERT_TRUE(window->filterContext().filter);
        // With a filter active the button is expected to show image type 19; before one, any other
        // value.
        imageAfter = window->filterContext().filterButton->property("ImageType").toInt();
        narrowed = count(db, "SELECT COUNT(*) FROM Echeance " + condition(*window));

        // The printer writes PDF files into the temporary folder, so each print can be counted as
        // a file.
        fo::report::reportEngine().setPrinter({ "PDF", "pdf", pdf.path() });
        answer = [&](QWidget* w) {
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        window->Bouton_Click(1);
        printedFiles = QDir(pdf.path()).entryList({ "*.pdf" }, QDir::Files);

        // A condition no row meets: nothing prints and the user is told.
        filterOn("[Echeance].[Code]", "=", "ZZ'AUCUN");
        window->Bouton_Click(4);
        // Clearing here means nothingMessage reflects only this print.
        messages.clear();
        answer = [&](QWidget* w) {
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        emptyCondition = condition(*window);
        window->Bouton_Click(1);
        nothingMessage = messages.join("|").contains("Aucune donnée correspondant");
        // The report's frame still prints without rows: the empty one is the smaller file.
        for (const QString& f : QDir(pdf.path()).entryList({ "*.pdf" }, QDir::Files))
            (printedFiles.contains(f) ? withRows : withoutRows) = QFileInfo(QDir(pdf.path()).filePath(f)).size();
        window->close();
    });
    EXPECT_GT(all, rowsOfCode);
    EXPECT_EQ(narrowed, rowsOfCode);
    EXPECT_GT(narrowed, 0);
    EXPECT_NE(imageBefore, 19);
    EXPECT_EQ(imageAfter, 19);
    EXPECT_EQ(printedFiles.size(), 1) << messages.join("\n").toStdString();
    EXPECT_TRUE(emptyCondition.contains("'ZZ''AUCUN'")) << emptyCondition.toStdString();
    // If "Aucune donnée" was not shown, the empty report must have printed anyway, as a smaller
    // file.
    if (!nothingMessage) {
        EXPECT_GT(withoutRows, 0);
        EXPECT_LT(withoutRows, withRows);
    }
}

TEST_F(ReportCriteriaEndToEndTest, FilterCriteriaComeBackWithTheSavedSet)
{
    QString whereSaved, whereRestored, relationRestored;
    int imageRestored = -1;
    run([&](fo::app::frmMenu& menu) {
        fo::app::NamedWindowRegistry& registry = fo::app::NamedWindowRegistry::instance();
        menu.RunItem("regl", 3);
        auto* window = qobject_cast<EditionSelectionWindow*>(registry.findOpen("frmEditRgl", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr);
        // The relation "Dans" takes a list; its value mixes the | and , separators and a quote.
        filterOn("[Reglement].[Code]", "Dans", "A|B,O'C");
        window->Bouton_Click(4);
        ASSERT_TRUE(window->filterContext().filter);
        whereSaved = window->filterContext().filter->SqlWhere();
        answer = [&](QWidget* w) {
            if (auto* save = qobject_cast<fo::report::FrmSauvDonnees*>(w)) {
                save->Saisie->setText("Filtre code");
                save->btnValider->click();
                return true;
            }
            return false;
        };
        // Button 2 saves the criteria as a set named in the save window; the filter travels with
        // it.
        window->Bouton_Click(2);
        window->close();
        // Flushing deferred deletes destroys the closed window, so the registry cannot return it
        // in place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The first set saved is the default: a new window reads it with its filter.
        answer = nullptr;
        menu.RunItem("regl", 3);
        window = qobject_cast<EditionSelectionWindow*>(registry.findOpen("frmEditRgl", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->filterContext().filter);
        whereRestored = window->filterContext().filter->SqlWhere();
        auto* filter = qobject_cast<FrmFiltre*>(window->filterContext().filter->widget());
        ASSERT_NE(filter, nullptr);
        relationRestored = filter->Combo[0]->currentText();
        imageRestored = window->filterContext().filterButton->property("ImageType").toInt();
        window->close();
    });
    EXPECT_FALSE(whereSaved.isEmpty());
    EXPECT_TRUE(whereSaved.contains("O''C")) << whereSaved.toStdString();
    // The restored condition must match the saved SqlWhere exactly, including the doubled quote in
    // O''C.
    EXPECT_EQ(whereRestored, whereSaved);
    EXPECT_EQ(relationRestored, "Dans");
    EXPECT_EQ(imageRestored, 19);
}

TEST_F(ReportCriteriaEndToEndTest, HistoryNamedCriteriaLiveInTheReportCriteriaStore)
{
    long savedRows = -1;
    QString restoredValue, defaultValue;
    bool restoredShown = false;
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("Util", 13);
        auto* history = openListWindow<fo::lists::FrmHistoUti>();
        ASSERT_TRUE(history);
        // The filter is set directly on the history window, without going through a filter dialog.
        history->filter()->setFilterField(0, "[HUtil].[Utilisateur]", "Utilisateur");
        history->filter()->txtFiltre[4]->setText("PAUL");
        answer = [&](QWidget* w) {
            if (auto* save = qobject_cast<fo::report::FrmSauvDonnees*>(w)) {
                save->Saisie->setText("Paul");
                save->btnValider->click();
                return true;
            }
            return false;
        };
        history->Sauvegarder();
        // The saved criteria must be a single row in SysEditions under Type FrmHistoUti and the
        // name Paul, the same store the report sets use.
        savedRows = count(*company(), "SELECT COUNT(*) FROM SysEditions WHERE Type = 'FrmHistoUti' AND Nom = 'Paul'");
        // The value is changed before restoring, so PAUL can only come back from the saved set.
        history->filter()->txtFiltre[4]->setText("MARTINE");
        answer = [&](QWidget* w) {
            if (auto* restore = qobject_cast<fo::report::frmParaMasque*>(w)) {
                // restoredShown holds only if the restore list shows exactly the one set saved
                // above.
                restoredShown = restore->lstParam->count() == 1;
                restore->btnValider->click();
                return true;
            }
            return false;
        };
        history->Restaurer();
        restoredValue = history->filter()->txtFiltre[4]->text();
        history->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        answer = nullptr;
        menu.RunItem("Util", 13);
        history = openListWindow<fo::lists::FrmHistoUti>();
        ASSERT_TRUE(history);
        // A newly opened history window reads the first saved set as its default, so it shows PAUL
        // without any restore.
        defaultValue = history->filter()->txtFiltre[4]->text();
        history->close();
    });
    EXPECT_EQ(savedRows, 1);
    EXPECT_TRUE(restoredShown);
    EXPECT_EQ(restoredValue, "PAUL");
    EXPECT_EQ(defaultValue, "PAUL");
}

} // namespace
