// The company choice window: its list, its messages and the opening of the chosen company.
#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "app/company/ui/frmChoixSoc.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/frmMessage.h"
#include "platform/dao/Database.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::app;
using fo::core::programState;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

class CompanyChoiceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh data folder per test, set as the program's data folder before any company is
        // made.
        data = tmp.path() + "/data/";
        QDir().mkpath(data);
        // Global program state and company hooks are reset so a company opened by an earlier test
        // cannot leak in.
        programState() = fo::core::ProgramState();
        programState().dataFolder = data;
        programState().applicationProfile = data + "Vestrel.ini";
        companyHooks() = CompanyHooks();
        // Answers every frmMessage with OK and records it as "title|text". Other windows return
        // false and are left to other handling.
        ModalAnswers::setHandler([this](QWidget* w) {
            auto* message = qobject_cast<fo::core::frmMessage*>(w);
            if (!message)
                return false;
            messages << message->windowTitle() + "|" + message->label()->text();
            return ModalAnswer::caption("OK").apply(w);
        });
    }
    void TearDown() override
    {
        // Unloads, then closes, so the next test starts with no company loaded or marked.
        companySession().UnloadCompany();
        companySession().CloseCompany();
        companyHooks() = CompanyHooks();
        programState() = fo::core::ProgramState();
    }

    // Makes a minimal company: a Vestrel.mdb with one table, PrmEdt.mdb as a copy of it, and a
    // Ste.Dat holding only the name line.
    void makeCompany(const QString& code, const QString& name)
    {
        QDir().mkpath(data + code);
        const auto structure = fo::dao::StructureReader::read("database Vestrel\ntable SysUtil\n  field Nom Text(9)\n");
        auto& ws = fo::dao::DBEngine::instance().Workspaces();
        fo::dao::StructureBuilder::create(ws, data + code + "/Vestrel.mdb", *structure)->Close();
        QFile::copy(data + code + "/Vestrel.mdb", data + code + "/PrmEdt.mdb");
        QFile ste(data + code + "/Ste.Dat");
        ASSERT_TRUE(ste.open(QIODevice::WriteOnly));
        // Written in Latin-1, so "Démo" is stored as single bytes.
        ste.write(name.toLatin1() + "\r\n");
    }

    // The text of every line in the window's list, in order.
    QStringList lines(const frmChoixSoc& window) const
    {
        QStringList result;
        for (int i = 0; i < window.LstSoc->count(); ++i)
            result << window.LstSoc->item(i)->text();
        return result;
    }

    fo::forms::ScopedModalAnswers answers { true };
    QTemporaryDir tmp;
    QString data;
    QStringList messages;
};

TEST_F(CompanyChoiceWindowTest, EmptyListAndMissingSelectionAreRefused)
{
    frmChoixSoc window(companySession());
    window.Load();
    // With no company open the exit button reads Quitter; once one is open it reads Annuler.
    EXPECT_EQ(window.btnQuitter->caption(), "&Quitter;Echap");
    // A click on an empty list gives the first expected message.
    window.btnValider->click();
    makeCompany("ACME", "Acme");
    window.Load();
    // Row -1 leaves nothing selected in a list that now has a line, which gives the second
    // message.
    window.LstSoc->setCurrentRow(-1);
    window.btnValider->click();
    EXPECT_EQ(messages, QStringList({ "Sociétés|Vous devez créer au moins une société !",
                            "Sociétés|Vous devez d'abord sélectionner une société." }));
    EXPECT_FALSE(programState().companyOpen());
}

TEST_F(CompanyChoiceWindowTest, ChosenCompanyOpensAndIsLeftOutOfTheNextList)
{
    makeCompany("ACME", "Acme");
    makeCompany("BETA", "Beta Travaux");
    frmChoixSoc window(companySession());
    window.Load();
    // Each line is the code padded to eight characters, a tab, then the name.
    EXPECT_EQ(lines(window), QStringList({ "ACME    \tAcme", "BETA    \tBeta Travaux" }));
    window.LstSoc->setCurrentRow(1);
    window.btnValider->click();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(window.opened());
    EXPECT_EQ(programState().companyCode, "BETA");
    EXPECT_EQ(programState().companyName, "Beta Travaux");

    // A second window no longer lists BETA, the company now open.
    frmChoixSoc again(companySession());
    again.Load();
    EXPECT_EQ(lines(again), QStringList({ "ACME    \tAcme" }));
    EXPECT_EQ(again.btnQuitter->caption(), "&Annuler;Echap");
}

// The open company is the only one: the list shows it instead of asking for a company to be
// created, and choosing it leaves it open as it is.
TEST_F(CompanyChoiceWindowTest, TheOnlyCompanyOpenIsListedAndStaysOpen)
{
    makeCompany("DEMO", "Démo");
    frmChoixSoc first(companySession());
    first.Load();
    // No row is chosen explicitly; the click opens DEMO, the only line.
    first.btnValider->click();
    ASSERT_EQ(programState().companyCode, "DEMO");

    frmChoixSoc window(companySession());
    window.Load();
    EXPECT_EQ(lines(window), QStringList({ "DEMO    \tDémo" }));
    window.btnValider->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // opened() stays false because nothing was newly opened; DEMO remains as it was.
    EXPECT_FALSE(window.opened());
    EXPECT_EQ(programState().companyCode, "DEMO");
    EXPECT_TRUE(programState().companyOpen());
}

TEST_F(CompanyChoiceWindowTest, CompanyDeletedByAnotherStationIsReported)
{
    makeCompany("ACME", "Acme");
    frmChoixSoc window(companySession());
    window.Load();
    // The database is removed after the list was loaded, as another station deleting the company
    // would do.
    QFile::remove(data + "ACME/Vestrel.mdb");
    window.btnValider->click();
    EXPECT_EQ(messages, QStringList({ "Sociétés|Cette société a été supprimée\npar un autre poste !" }));
    EXPECT_FALSE(window.opened());
    EXPECT_FALSE(programState().companyOpen());
}

} // namespace
