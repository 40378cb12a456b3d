// The accounting transfer from the main menu of the running program on the demo company: the
// payments of the demo become balanced pieces in the accounting package's file, marked once.
#include "RunningProgram.h"

#include "app/startup/ui/NamedWindows.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "transfer/ui/frmGridTrans.h"
#include "transfer/ui/frmTransfert.h"

using fo::vb::Variant;

namespace {

class TransferEndToEndTest : public fotest::RunningProgram { };

TEST_F(TransferEndToEndTest, TheDemoPaymentsAreTransferredOnceFromTheMenu)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        const long before = count(*db, "SELECT Count(*) FROM Reglement WHERE FlTransfert = True");
        int previews = 0;
        answer = [&](QWidget* w) {
            // The preview of the demo ("TCVISU"): transfer.
            if (auto* preview = qobject_cast<fo::transfer::frmGridTrans*>(w)) {
                ++previews;
                preview->Bouton[1]->click();
                return true;
            }
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        // "&Synthèse", "&Transfert comptable".
        menu.RunItem("Synt", 7);
        auto* window = qobject_cast<fo::transfer::frmTransfert*>(
            fo::app::NamedWindowRegistry::instance().findOpen("frmTransfert"));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        window->Saisie[0]->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() - 1500)));
        window->Saisie[1]->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 365)));
        for (fo::forms::StdCoche* box : window->Coche)
            if (box->isEnabled())
                box->setValue(1);
        window->Valider();
        const fo::transfer::TransferRunResult first = window->lastRun();
        EXPECT_TRUE(first.completed) << messages.join("\n").toStdString();
        EXPECT_EQ(first.outcome.error, 0) << messages.join("\n").toStdString();
        EXPECT_GT(first.lines, 0);
        EXPECT_EQ(previews, 1);
        EXPECT_TRUE(first.written);
        const long after = count(*db, "SELECT Count(*) FROM Reglement WHERE FlTransfert = True");
        EXPECT_GT(after, before);
        // A second run finds nothing more to enter for the payments already transferred.
        window->Valider();
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM Reglement WHERE FlTransfert = True"), after);
        EXPECT_LT(window->lastRun().lines, first.lines);
        window->close();
    });
}

} // namespace
