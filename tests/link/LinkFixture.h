// A data folder with one company and the linked applications' databases, built once per run
// from the project's structures and copied for each test.
#pragma once

#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"

#include "core/state/AppState.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/win/PrivateProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

namespace linktest {

// Every database the fixture builds or opens goes through this one workspace of the engine's
// single instance, so a transaction level read from it counts the transactions of all of them
// together.
inline fo::dao::Workspace& workspace()
{
    return fo::dao::DBEngine::instance().Workspaces();
}

class LinkFixture : public ::testing::Test {
protected:
    // Builds the template databases once per run. The templates pointer is static, so a later
    // suite deriving from this fixture finds it set and returns at once; each test then copies
    // files instead of building them again.
    static void SetUpTestSuite()
    {
        if (templates)
            return;
        templates = new QTemporaryDir;
        const QString source = QStringLiteral(FO_SOURCE_DIR) + "/data/";
        // The company database is its main structure file followed by every fragment matching the
        // pattern. The fragments are taken in name order, so they are read in the same order on
        // every run.
        QStringList company { source + "structure/Vestrel.struct" };
        for (const QString& fragment :
            QDir(source + "structure/fragments").entryList({ "Vestrel-*.struct" }, QDir::Files, QDir::Name))
            company << source + "structure/fragments/" + fragment;
        build(company, "Vestrel.mdb");
        // Each linked application gets its own template file, named as the link code expects to
        // find it in its folder.
        build({ source + "linked/COMPTA.struct" }, "COMPTA.MDB");
        build({ source + "linked/OSTRAL.struct" }, "OSTRAL.MDB");
        build({ source + "linked/ABONNEM.struct" }, "ABONNEM.MDB");
        // The printing parameters database is created with no tables at all; tests only need the
        // file to exist beside the company database.
        workspace().CreateDatabase(templates->path() + "/PrmEdt.mdb")->Close();
    }

    // Each test gets a fresh temporary data folder holding one company "SOC". The global program,
    // station, link and company-settings states are reset here because they are process-wide and
    // would otherwise carry over from the previous test.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + "/data/";
        companyFolder = data + "SOC/";
        QDir().mkpath(companyFolder);
        // The templates are copied rather than opened, so a test may write to its databases
        // without changing what the next test starts from.
        ASSERT_TRUE(QFile::copy(templates->path() + "/Vestrel.mdb", companyFolder + "Vestrel.mdb"));
        ASSERT_TRUE(QFile::copy(templates->path() + "/PrmEdt.mdb", companyFolder + "PrmEdt.mdb"));
        auto& program = fo::core::programState();
        program = fo::core::ProgramState();
        fo::core::stationState() = fo::core::StationState();
        program.dataFolder = data;
        program.applicationProfile = data + "Vestrel.ini";
        program.companyCode = "SOC";
        program.companyFolder = companyFolder;
        program.companyProfile = companyFolder + "Ste.ini";
        fo::core::stationState().dataFolder = data;
        fo::core::stationState().stationNumber = "01";
        fo::core::appState().automationServer = false;
        // The current error services are kept so TearDown can restore them. The replacement
        // records each message as "title|text" in messages and returns 1 without showing anything,
        // which lets tests compare the exact messages shown.
        keptErrorServices = fo::core::errorServices();
        fo::core::errorServices().showMessage = [this](const QString& text, const QString& title, const QString&) {
            messages << title + "|" + text;
            return 1;
        };
        fo::link::linkedAppState() = fo::link::LinkedAppState();
        fo::link::companySettings() = fo::link::CompanySettings();
    }

    // Linked recordsets are closed before their databases, then the company database and every
    // database opened through open(), before the global states are reset. Databases still open
    // would keep their files in the temporary folder locked.
    void TearDown() override
    {
        fo::link::CloseSourceAppRecordsets();
        fo::link::CloseSourceAppDatabases();
        fo::core::CloseDatabase(fo::core::dataAccessSettings().companyDatabase);
        for (auto& db : opened)
            fo::core::CloseDatabase(db);
        fo::link::linkedAppState() = fo::link::LinkedAppState();
        fo::core::errorServices() = keptErrorServices;
        fo::core::appState().automationServer = false;
        fo::core::programState() = fo::core::ProgramState();
        fo::core::stationState() = fo::core::StationState();
    }

    // The letter's database in a folder of the data folder; its path.
    QString makeLinked(const QString& file, const QString& folder)
    {
        // Copies the template named file into the given folder under the data folder. EXPECT
        // rather than ASSERT lets a test go on after a failed copy, and the path is returned
        // either way.
        QDir().mkpath(data + folder);
        const QString path = data + folder + "/" + file;
        EXPECT_TRUE(QFile::copy(templates->path() + "/" + file, path));
        return path;
    }

    std::shared_ptr<fo::dao::Database> open(const QString& path)
    {
        // The database is kept in opened so that TearDown closes it; the caller gets a second
        // reference to the same object.
        opened.push_back(fo::core::OpenDatabase(path));
        return opened.back();
    }

    void writeCompanyIni(const QString& section, const QString& key, const QString& value)
    {
        // The company profile written here is the same file that SetUp stores in the program state
        // as companyProfile.
        ASSERT_TRUE(fo::win::PrivateProfile(companyFolder + "Ste.ini").write(section, key, value).ok());
    }
    QString readCompanyIni(const QString& section, const QString& key)
    {
        return fo::win::PrivateProfile(companyFolder + "Ste.ini").read(section, key);
    }

    // Reads the first column of the first row as a long, which suits single-value queries such as
    // SELECT Count(*).
    static long count(fo::dao::Database& db, const QString& sql)
    {
        auto rs = db.OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        return rs->value(0).toLong();
    }

    QTemporaryDir tmp;
    QString data;
    QString companyFolder;
    QStringList messages;
    std::vector<std::shared_ptr<fo::dao::Database>> opened;

private:
    static void build(const QStringList& files, const QString& name)
    {
        QString error;
        const auto structure = fo::dao::StructureReader::readFiles(files, &error);
        ASSERT_TRUE(structure) << error.toStdString();
        fo::dao::StructureBuilder::create(workspace(), templates->path() + "/" + name, *structure)->Close();
    }

    // Shared by every test of every suite deriving from the fixture in this run.
    static inline QTemporaryDir* templates = nullptr;
    fo::core::ErrorServices keptErrorServices;
};

} // namespace linktest
