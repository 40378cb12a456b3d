// The window members of a record object: served by the program with its windows they open them;
// the automation server refuses them and says why.
#include "AutomationFixture.h"

#include "business/ClsJournal.h"
#include "business/RecordServices.h"
#include "business/RecordWindow.h"
#include "core/errors/ErrorServices.h"
#include "automation/AutomationRecord.h"
#include <QCoreApplication>
#include <QPointer>

namespace {

using fo::automation::AutomationRecord;

// Records the code it was shown and is closed at once without writing.
class LeavingWindow final : public fo::business::RecordWindow {
public:
    explicit LeavingWindow(QStringList& seen)
        : m_seen(seen)
    {
    }
    void SetCls(fo::business::RecordClass* record) override { m_record = record; }
    void AfficheDonnees(int mode) override
    {
        auto* journal = dynamic_cast<fo::business::ClsJournal*>(m_record);
        m_seen << QString("%1:%2").arg(mode).arg(journal ? journal->vCode() : QString());
        m_record->setIndexBouton(0);
        m_loaded = false;
    }
    bool isLoaded() const override { return m_loaded; }
    void close() override { m_loaded = false; }

private:
    QStringList& m_seen;
    fo::business::RecordClass* m_record = nullptr;
    bool m_loaded = true;
};

class AutomationRecordWindowsTest : public fotest::AutomationFixture { };

TEST_F(AutomationRecordWindowsTest, WindowMembersOpenTheProgramsWindowsOrAreRefusedByTheServer)
{
    fo::automation::ClsZodUzu z;
    identify(z);
    ASSERT_TRUE(z.DossierOuvre("DEMO", false)) << z.Meserreur().toStdString();
    AutomationRecord journal(AutomationRecord::Kind::Journal, std::make_unique<fo::business::ClsJournal>(), {});
    ASSERT_TRUE(journal.InitPar({ { "Code", "BQ1" } }));

    // The server: nothing opens, the reason is kept.
    QStringList seen, asked;
    auto& windows = fo::business::recordServices().windows;
    const auto kept = windows;
    windows["frmjournal"] = [&seen](QObject*) { return std::make_shared<LeavingWindow>(seen); };
    const auto keptErrors = fo::core::errorServices();
    fo::core::errorServices().showMessage = [&asked](const QString& text, const QString& title, const QString&) {
        asked << title + "|" + text;
        return 2; // "&Non"
    };
    EXPECT_FALSE(journal.Affiche());
    EXPECT_TRUE(journal.Meserreur().startsWith("ClsJou (Affiche)@@"));
    QString code;
    EXPECT_FALSE(journal.InitIdSaisi("ZZQ", {}, code));
    EXPECT_EQ(journal.Meserreur(), "Le code 'ZZQ' n'existe pas.");
    EXPECT_TRUE(seen.isEmpty());

    // The program with its windows: the entry window shows the journal, and a missing code
    // offers its creation (declined here).
    fo::core::appState().automationServer = false;
    ASSERT_TRUE(journal.InitPar({ { "Code", "BQ1" } }));
    EXPECT_TRUE(journal.Affiche());
    EXPECT_EQ(seen, QStringList { "0:BQ1" });
    EXPECT_FALSE(journal.InitIdSaisi("ZZQ", {}, code));
    // The server only said the code was missing; the program offers to create it.
    EXPECT_EQ(asked, (QStringList { "Banque/caisse|!#Le code 'ZZQ' n'existe pas.",
                         "Banque/Caisse|!#Le code 'ZZQ' n'existe pas.@Voulez-vous le créer ?" }));
    EXPECT_EQ(journal.Meserreur(), "Le code 'ZZQ' n'existe pas.");

    windows = kept;
    fo::core::errorServices() = keptErrors;
}

} // namespace

namespace {

// Stays open until closed.
class OpenWindow final : public fo::business::RecordWindow {
public:
    void SetCls(fo::business::RecordClass*) override { }
    void AfficheDonnees(int) override { }
    bool isLoaded() const override { return m_loaded; }
    void close() override { m_loaded = false; }

private:
    bool m_loaded = true;
};

class AutomationRecordReleaseTest : public fotest::AutomationFixture { };

// A client may go while its Affiche waits on the window: the object outlives that call.
TEST_F(AutomationRecordReleaseTest, ARecordReleasedWhileItsWindowIsOpenGoesOnlyAfterTheCall)
{
    fo::automation::ClsZodUzu z;
    identify(z);
    ASSERT_TRUE(z.DossierOuvre("DEMO", false)) << z.Meserreur().toStdString();
    fo::core::appState().automationServer = false;
    auto record = std::make_unique<AutomationRecord>(
        AutomationRecord::Kind::Journal, std::make_unique<fo::business::ClsJournal>(), QString());
    ASSERT_TRUE(record->InitPar({ { "Code", "BQ1" } }));
    QPointer<AutomationRecord> watched(record.get());

    auto& services = fo::business::recordServices();
    const auto keptWindows = services.windows;
    const auto keptYield = services.yield;
    std::shared_ptr<OpenWindow> window;
    services.windows["frmjournal"] = [&window](QObject*) { return window = std::make_shared<OpenWindow>(); };
    bool aliveAfterRelease = false;
    services.yield = [&] {
        if (!record)
            return;
        AutomationRecord::discard(std::move(record));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveAfterRelease = !watched.isNull();
        window->close();
    };

    EXPECT_TRUE(watched->Affiche());
    EXPECT_TRUE(aliveAfterRelease);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());

    services.windows = keptWindows;
    services.yield = keptYield;
}

} // namespace
