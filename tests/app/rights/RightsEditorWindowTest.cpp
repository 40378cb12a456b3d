// The rights editor window over its decisions: refused without right 1, leaves toggled, a user written.
#include "app/users/LoginSupport.h"
#include "app/rights/Rights.h"
#include "app/users/UserStore.h"
#include "app/rights/ui/frmDroitsEss.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

class RightsEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    EXPECT_EQ(window.Arbre->topLevelItemCount(), 8);
    window.txtSelectif->setText(QStringLiteral("Oui"));
    window.txtNom->setText(QStringLiteral("PAUL"));
    window.txtMotPasse->setText(QStringLiteral("PW"));

    QTreeWidgetItem* general = window.Arbre->topLevelItem(0);
    QTreeWidgetItem* administration = general->child(2); // right 2
    window.Arbre->setCurrentItem(administration);
    QTest::keyClick(window.Arbre, Qt::Key_Space);
    EXPECT_TRUE(window.editor()->isForbidden(2));

    window.btnValider->click();
    EXPECT_EQ(UserStore(db).rightsText(QStringLiteral("PAUL")), QStringLiteral("/2/"));
    EXPECT_TRUE(window.txtNom->text().isEmpty()) << "inputs reset after a validation";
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
    for (const Case& c : { Case { "o", "Oui" }, Case { "n", "Non" }, Case { "O", "Oui" } }) {
        window.txtSelectif->setFocus();
        window.txtSelectif->selectAll();
        QTest::keyClicks(window.txtSelectif, QString::fromLatin1(c.typed));
        EXPECT_EQ(window.txtSelectif->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
    window.txtMotPasse->setFocus();
    QTest::keyClicks(window.txtMotPasse, QStringLiteral("pw"));
    EXPECT_NE(window.txtMotPasse->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(window.txtMotPasse->text(), QStringLiteral("PW")) << "kept in capitals";
}

} // namespace
