// The rights editor window over its decisions: refused without right 1, leaves toggled, a user written.
#include "app/users/LoginSupport.h"
#include "app/rights/Rights.h"
#include "app/users/UserStore.h"
#include "app/rights/ui/frmDroitsEss.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "core/ui/WindowManager.h"
#include "core/ui/WindowServices.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

// A main window that has only its message bar.
class MessageBarHost final : public fo::core::MainWindowServices {
public:
    // Registers itself as the main window so messages sent to the main window's bar land in bar.
    // The destructor unregisters only while it is still the registered one.
    MessageBarHost() { fo::core::WindowManager::instance().setMainWindow(this); }
    ~MessageBarHost() override
    {
        if (fo::core::WindowManager::instance().mainWindowServices() == this)
            fo::core::WindowManager::instance().setMainWindow(nullptr);
    }
    // const_cast is needed because the accessors are const while they hand out the members for
    // change.
    QWidget* mainWindow() const override { return const_cast<QWidget*>(&window); }
    QLabel* messageBar() const override { return const_cast<QLabel*>(&bar); }
    QWidget window;
    QLabel bar;
};

class RightsEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the loaded rights and registering the map lets LoadRights work. TearDown clears
        // them again for the next test.
        rights().reset();
        RegisterRightsMap();
        db = fotest::createUsersDatabase(ws, dir.filePath(QStringLiteral("Vestrel.mdb")));
    }
    void TearDown() override
    {
        db->Close();
        rights().reset();
    }
    RightsCatalogue catalogue() const
    {
        return *RightsCatalogue::ReadFile(
            QStringLiteral(FO_SOURCE_DIR "/data/") + RightsCatalogue::SourceFile);
    }
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
};

TEST_F(RightsEditorWindowTest, WithoutRightOneTheWindowDoesNotOpen)
{
    // "/1/" forbids right 1, so Load refuses and creates no editor. The queued position answers
    // the refusal message.
    LoadRights(QStringLiteral("/1/"));
    fo::forms::ModalAnswers::pushPosition(1);
    frmDroitsEss window;
    EXPECT_FALSE(window.Load(db, catalogue()));
    EXPECT_EQ(window.editor(), nullptr);
}

TEST_F(RightsEditorWindowTest, ALeafToggledByKeyAndAUserWritten)
{
    frmDroitsEss window;
    ASSERT_TRUE(window.Load(db, catalogue()));
    // The tree shows the catalogue's 8 top-level nodes.
    EXPECT_EQ(window.Arbre->topLevelItemCount(), 8);
    window.txtSelectif->setText(QStringLiteral("Oui"));
    window.txtNom->setText(QStringLiteral("PAUL"));
    window.txtMotPasse->setText(QStringLiteral("PW"));

    QTreeWidgetItem* general = window.Arbre->topLevelItem(0);
    // The third child of the first top-level node is the leaf for right 2.
    QTreeWidgetItem* administration = general->child(2); // right 2
    window.Arbre->setCurrentItem(administration);
    // Space on a leaf toggles it between allowed and forbidden.
    QTest::keyClick(window.Arbre, Qt::Key_Space);
    EXPECT_TRUE(window.editor()->isForbidden(2));
    // A forbidden option reads red with a cross, an allowed one green with a tick.
    const auto markColour = [](QTreeWidgetItem* item) {
        // Samples one pixel of the icon drawn at 16×16. The mark's colour is judged by one channel
        // being more than twice both others.
        return item->icon(0).pixmap(16, 16).toImage().pixelColor(8, 3);
    };
    const QColor forbidden = markColour(administration), allowed = markColour(general->child(1));
    EXPECT_GT(forbidden.red(), 2 * std::max(forbidden.green(), forbidden.blue()));
    EXPECT_GT(allowed.green(), 2 * std::max(allowed.red(), allowed.blue()));
    EXPECT_EQ(administration->toolTip(0), QStringLiteral("Interdit"));
    EXPECT_EQ(general->child(1)->toolTip(0), QStringLiteral("Autorisé"));

    // The host is created just before validation so the confirmation message lands on its bar.
    MessageBarHost main;
    window.btnValider->click();
    EXPECT_EQ(UserStore(db).rightsText(QStringLiteral("PAUL")), QStringLiteral("/2/"));
    EXPECT_EQ(main.bar.text(), QStringLiteral("Les droits de l'utilisateur PAUL ont été enregistrés."));
    EXPECT_TRUE(window.txtNom->text().isEmpty()) << "inputs reset after a validation";
    // Validation resets the inputs and the forbidden set, so right 2 reads allowed again.
    EXPECT_FALSE(window.editor()->isForbidden(2));
}

TEST_F(RightsEditorWindowTest, TheSelectiveChoiceTakesOneLetterAndThePasswordIsMasked)
{
    frmDroitsEss window;
    ASSERT_TRUE(window.Load(db, catalogue()));
    window.show();
    struct Case {
        const char* typed;
        const char* shown;
    };
    // One letter in either case is expanded to the full word: "o" and "O" give "Oui", "n" gives
    // "Non".
    for (const Case& c : { Case { "o", "Oui" }, Case { "n", "Non" }, Case { "O", "Oui" } }) {
        window.txtSelectif->setFocus();
        window.txtSelectif->selectAll();
        QTest::keyClicks(window.txtSelectif, QString::fromLatin1(c.typed));
        EXPECT_EQ(window.txtSelectif->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
    window.txtMotPasse->setFocus();
    QTest::keyClicks(window.txtMotPasse, QStringLiteral("pw"));
    EXPECT_NE(window.txtMotPasse->echoMode(), QLineEdit::Normal);
    // The masked password is turned into capitals as it is typed.
    EXPECT_EQ(window.txtMotPasse->text(), QStringLiteral("PW")) << "kept in capitals";
}

} // namespace
