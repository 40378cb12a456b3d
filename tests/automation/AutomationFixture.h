// The automation class in this process on a fresh demo folder, as the server runs it: no window,
// the program's set-up, the trace in a private state folder.
#pragma once

#include "admin/installation/DemoData.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "app/startup/StartupServices.h"
#include "core/state/AppState.h"
#include "core/state/ApplicationInit.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "automation/AutomationHost.h"
#include "automation/ClsZodUzu.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/win/PrivateProfile.h"
#include "program/ProgramSetup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "support/QtPrinters.h"

namespace fotest {

// Gives each test of a suite the same demo folder written once per suite, and a fresh machine
// folder, state folder and program state per test.
class AutomationFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tmp = new QTemporaryDir;
        data = tmp->path() + "/data/";
        // Holds the writer's error text, empty on success; SetUp asserts on it, so a failed write
        // fails every test of the suite.
        error = fo::admin::DemoData::write(FO_SOURCE_DIR, data);
        // The static local runs InstallProgram once per process, even when several suites derived
        // from this fixture each call SetUpTestSuite.
        static const bool installed = [] {
            fo::program::InstallProgram(fo::app::startupServices());
            return true;
        }();
        (void)installed;
    }
    static void TearDownTestSuite()
    {
        delete tmp;
        tmp = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(error, "");
        // Each test gets an empty state folder, so trace() never reads what an earlier test left.
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        // Reset before each test so no company, station or flag set by an earlier test carries
        // over.
        fo::core::programState() = fo::core::ProgramState();
        fo::core::stationState() = fo::core::StationState();
        fo::core::stationState().machineFolder = machine.path();
        fo::core::appState().automationServer = true;
        const QString program = machine.path() + "/";
        // Captures the machine path by value; TearDown clears this function before the test's
        // folder goes.
        fo::automation::AutomationHost::instance().environment = [program] {
            fo::core::InitEnvironment init = fo::core::InitEnvironment::defaults("/CH:" + data, program);
            init.freeDiskSpace = [](const QString&) { return qint64(-1); };
            return init;
        };
    }
    void TearDown() override
    {
        fo::automation::AutomationHost::instance().environment = nullptr;
        fo::core::appState().automationServer = false;
        fo::core::programState() = fo::core::ProgramState();
        fo::core::stationState() = fo::core::StationState();
        qunsetenv("XDG_STATE_HOME");
    }

    // A client of the demo's master application.
    static void identify(fo::automation::ClsZodUzu& z, const QString& identifier = "POSTE1")
    {
        z.setAppClient("ostral");
        z.setAppClientRepert(data + "OSTRAL");
        z.setUtilisateurMachine(identifier);
    }

    static std::shared_ptr<fo::dao::Database> company() { return fo::app::companySession().companyDatabase(); }

    static QString trace(const QString& key, const QString& client = "OSTRAL")
    {
        // The section is "C-" plus the client, so the default client reads section "C-OSTRAL".
        return fo::win::PrivateProfile(fo::automation::ClsZodUzu::TraceFile()).read("C-" + client, key);
    }

    using Values = std::vector<std::pair<QString, fo::vb::Variant>>;
    // Returns 0 when no counter is named; otherwise the column's maximum, taken as the new row's
    // number: counter "NumEch" on "Echeance" queries "SELECT Max(NumEch) FROM Echeance".
    static long addRow(fo::dao::Database& db, const QString& table, const Values& values, const QString& counter = {})
    {
        auto rs = db.OpenRecordset(table, fo::dao::dbOpenTable);
        rs->AddNew();
        for (const auto& [field, value] : values)
            rs->setValue(field, value);
        rs->Update();
        if (counter.isEmpty())
            return 0;
        auto last = db.OpenRecordset("SELECT Max(" + counter + ") FROM " + table, fo::dao::dbOpenSnapshot);
        return last->value(0).toLong();
    }

    QTemporaryDir machine;
    QTemporaryDir state;
    // Created in SetUpTestSuite and deleted in TearDownTestSuite, which removes the demo folder
    // after the suite's last test.
    static inline QTemporaryDir* tmp = nullptr;
    static inline QString data;
    static inline QString error;
};

} // namespace fotest
