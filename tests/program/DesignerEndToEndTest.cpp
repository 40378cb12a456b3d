// The report designer reached from the main menu on the demo company: a standard set opened,
// an element moved with the mouse and saved comes back moved; an unchanged set saves byte for
// byte.
#include "RunningProgram.h"
#include "app/startup/ui/NamedWindows.h"
#include "core/ui/frmInput.h"
#include "report/layouts/EditionParam.h"
#include "report/ui/frmVisu.h"
#include "reportdesign/ui/frmListeParam.h"
#include "reportdesign/ui/frmParam.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

namespace {

using fo::reportdesign::frmParam;

// Adds nothing to RunningProgram; the tests use its run, answer and messageText.
class DesignerEndToEndTest : public fotest::RunningProgram { };

// Reads the stored bytes of a parameter set by seeking type and number on the TypNum index of the
// Param table; gives an empty array when no row matches.
QByteArray storedData(const QString& type, int number)
{
    auto rs = fo::app::companySession().paramDatabase()->OpenRecordset("Param", fo::dao::dbOpenTable);
    rs->setIndex("TypNum");
    rs->Seek("=", { fo::vb::Variant(type), fo::vb::Variant(qint16(number)) });
    return rs->NoMatch() ? QByteArray() : fo::report::EditionParamStore::dataOf(*rs, nullptr);
}

// Sends a mouse event synchronously, with the page point also mapped to screen coordinates.
void mouse(QWidget* page, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), page->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(page, &event);
}

// The set the list window is to answer.
QString wantedType;
// Read by answerList when the list window appears; openDesigner sets both before the menu item
// runs.
int wantedNumber = 0;

// Opens the designer from the menu; its first activation asks the list window for a set.
frmParam* openDesigner(fo::app::frmMenu& menu, const QString& type, int number)
{
    wantedType = type;
    wantedNumber = number;
    menu.RunItem("Util", 0);
    auto* designer = qobject_cast<frmParam*>(fo::app::NamedWindowRegistry::instance().findOpen("frmParam"));
    // Gives the designer up to 50 event rounds to load its set; it may come back not loaded, so
    // callers assert on it.
    for (int i = 0; designer && i < 50 && !designer->document().typeLoaded(); ++i)
        QCoreApplication::processEvents();
    return designer;
}

// Declines with false any window that is not the set list, so the test's other answers can handle
// it.
bool answerList(QWidget* w)
{
    auto* list = qobject_cast<fo::reportdesign::frmListeParam*>(w);
    if (!list)
        return false;
    list->chooseItem(list->typeItem(wantedType));
    // A row is chosen when its trimmed text starts with the number and ". "; for 1, "10. x" is not
    // chosen, and when several rows match the last one is kept.
    for (int row = 0; row < list->lst->count(); ++row)
        if (list->lst->item(row)->text().trimmed().startsWith(QString::number(wantedNumber) + ". "))
            list->lst->setCurrentRow(row);
    list->Bouton_Click(1);
    return true;
}

// An unchanged set saved must keep its bytes; a text element dragged with the mouse and saved must
// come back moved.
TEST_F(DesignerEndToEndTest, MovedElementIsSavedAndAnUnchangedSetKeepsItsBytes)
{
    answer = [](QWidget* w) {
        if (answerList(w))
            return true;
        // The name of the set is validated as proposed.
        if (qobject_cast<fo::core::frmInput*>(w))
            return fo::forms::ModalAnswer::caption("Valider").apply(w);
        return false;
    };
    run([&](fo::app::frmMenu& menu) {
        const QByteArray before = storedData("LECHDF", 1);
        ASSERT_FALSE(before.isEmpty());

        // Unchanged: opened and saved, the bytes stay the same.
        frmParam* designer = openDesigner(menu, "LECHDF", 1);
        ASSERT_NE(designer, nullptr) << menu.statusMessage().toStdString();
        ASSERT_TRUE(designer->document().typeLoaded());
        EXPECT_EQ(designer->windowTitle().left(12), "Paramétrage ");
        EXPECT_FALSE(designer->model().dirty());
        // Saving an unchanged set must write exactly the bytes read before it was opened.
        ASSERT_TRUE(designer->SaveParamSet(false));
        EXPECT_EQ(storedData("LECHDF", 1), before);
        designer->close();
        QCoreApplication::processEvents();

        // A text zone dragged 20 units right and 3 down with the mouse.
        designer = openDesigner(menu, "LECHDC", 1);
        ASSERT_NE(designer, nullptr);
        fo::reportdesign::DesignerModel& model = designer->model();
        int moved = -1;
        // Takes the first text element wider than 30 whose right edge leaves 30 units to the
        // page's edge and whose press point is hit as that element, so the drag picks it and stays
        // on the page.
        for (int i = 0; i <= model.lastElement() && moved < 0; ++i) {
            const auto& e = model.elements()[size_t(i)];
            if (e.kind == fo::report::KindText && e.right - e.left > 30 && e.right + 30 < model.pageWidth()
                && model.HitTest(e.left + 15, e.top + 6) == i)
                moved = i;
        }
        ASSERT_GE(moved, 0);
        const auto original = model.elements()[size_t(moved)];
        const QPoint press(original.left + 15, original.top + 6);
        QWidget* page = designer->page();
        // One press, two moves, one release: a total shift of 20 right and 3 down, with the button
        // held during the moves.
        mouse(page, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        mouse(page, QEvent::MouseMove, press + QPoint(10, 1), Qt::NoButton, Qt::LeftButton);
        mouse(page, QEvent::MouseMove, press + QPoint(20, 3), Qt::NoButton, Qt::LeftButton);
        mouse(page, QEvent::MouseButtonRelease, press + QPoint(20, 3), Qt::LeftButton, Qt::NoButton);
        ASSERT_TRUE(model.dirty());
        EXPECT_EQ(model.elements()[size_t(moved)].left, original.left + 20);
        // A change makes the first edit item available.
        EXPECT_TRUE(designer->editItem(0)->isEnabled());
        ASSERT_TRUE(designer->SaveParamSet(false));
        designer->close();
        QCoreApplication::processEvents();

        // Reopened from the stored set, the element must hold its text at the new position and the
        // model must start clean.
        designer = openDesigner(menu, "LECHDC", 1);
        ASSERT_NE(designer, nullptr);
        const auto& reread = designer->model().elements()[size_t(moved)];
        EXPECT_EQ(reread.text, original.text);
        EXPECT_EQ(reread.left, original.left + 20);
        EXPECT_EQ(reread.top, original.top + 3);
        EXPECT_FALSE(designer->model().dirty());
        designer->close();
        QCoreApplication::processEvents();
    });
}

// A test print runs the unsaved script in the preview without touching the data; closing then asks
// once about saving, and "Non" closes the designer.
TEST_F(DesignerEndToEndTest, TestPrintPreviewsTheUnsavedLayoutAndLeavesTheDataAlone)
{
    QStringList questions;
    answer = [&](QWidget* w) {
        if (answerList(w))
            return true;
        const QString text = messageText(w);
        // Only the "save first" question is recorded and answered "Non"; every other message is
        // declined.
        if (text.contains("Enregistrer d'abord")) {
            questions << text;
            return fo::forms::ModalAnswer::caption("Non").apply(w);
        }
        return false;
    };
    // Counts the due dates of the company, read before and after the test print.
    auto dueDates = [] {
        auto rs = company()->OpenRecordset("SELECT COUNT(*) AS N FROM Echeance");
        return rs->value(0).toInt();
    };
    run([&](fo::app::frmMenu& menu) {
        frmParam* designer = openDesigner(menu, "LECHDC", 1);
        ASSERT_NE(designer, nullptr);
        // The data tree holds the fields of the list the script reads.
        bool dueDateFields = false;
        for (const auto& node : designer->document().dataTree())
            dueDateFields = dueDateFields
                || (node.referenceName.compare("Echeance", Qt::CaseInsensitive) == 0 && !node.fields.empty());
        EXPECT_TRUE(dueDateFields);

        const int before = dueDates();
        ASSERT_GT(before, 0);
        // The script gets a statement deleting every due date, added after a CRLF.
        const QString script = designer->document().script() + "\r\nEXECUTE \"DELETE FROM Echeance\"\r\n";
        ASSERT_TRUE(designer->document().ApplyScriptEdit(script));
        EXPECT_EQ(designer->document().script().toStdString(), script.toStdString());
        designer->TestPrint();
        // The count stays the same: the test print left the due dates in place.
        EXPECT_EQ(dueDates(), before);
        fo::report::frmVisu* preview = nullptr;
        for (QWidget* w : fo::core::loadedWindows())
            if (auto* v = qobject_cast<fo::report::frmVisu*>(w); v && v->isVisible())
                preview = v;
        ASSERT_NE(preview, nullptr);
        preview->close();
        QCoreApplication::processEvents();

        // The unsaved script is offered for saving on closing; "Non" leaves the stored set.
        designer->close();
        QCoreApplication::processEvents();
        // Deferred deletes are flushed so the closed designer is gone before the registry is asked
        // for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(questions.size(), 1);
        EXPECT_EQ(fo::app::NamedWindowRegistry::instance().findOpen("frmParam"), nullptr);
    });
}

} // namespace
