// Backups, restores and exports on a station without the archive or the workbook library: each
// says so in its message and writes nothing, instead of leaving an exception to end the program.
#include "admin/backup/ZipArchive.h"
#include "admin/export/ExportDefinition.h"
#include "admin/export/ExportRun.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "support/MissingLibraries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::admin;
namespace dao = fo::dao;
namespace vb = fo::vb;

namespace {

using fotest::MissingLibraries;

void writeBytesFor(const QString& path, const QByteArray& bytes)
{
    // The helper writes the bytes to the file, replacing any earlier content.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    // An unreadable or absent file gives a marker text, so the comparison fails with a visible
    // value instead of an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(MissingLibrariesTest, ArchivesRefusedWithTheirMessageAndNothingWritten)
{
    QTemporaryDir tmp;
    const QString company = tmp.filePath("SOC1");
    const QString target = tmp.filePath("restaure");
    ASSERT_TRUE(QDir().mkpath(company));
    ASSERT_TRUE(QDir().mkpath(target));
    writeBytesFor(company + "/Ste.Dat", "Acme\r\n");
    // An archive made while the library is there, and an older backup the failed one must keep.
    const QString made = tmp.filePath("SOC1.zip");
    ASSERT_EQ(ZipArchive::create(company, made), zipresult::Ok);
    const QString older = tmp.filePath("ancien.zip");
    // This file stands in the way of the failed create and must keep its bytes.
    writeBytesFor(older, "ancienne sauvegarde");

    // While this object lives, the libraries count as absent. The export run after its scope shows
    // the library back again.
    MissingLibraries missing;
    int result = -1;
    QString why;
    // Each call must return LibraryMissing without throwing.
    EXPECT_NO_THROW(result = ZipArchive::create(company, older));
    EXPECT_EQ(result, zipresult::LibraryMissing);
    EXPECT_EQ(bytesOf(older), "ancienne sauvegarde");
    int listed = -1;
    // Listing gives no entries and reports its status through listed.
    EXPECT_NO_THROW(EXPECT_TRUE(ZipArchive::list(made, &listed).isEmpty()));
    EXPECT_EQ(listed, zipresult::LibraryMissing);
    EXPECT_NO_THROW(result = ZipArchive::checkDeclaredSizes(made, -1, &why));
    EXPECT_EQ(result, zipresult::LibraryMissing);
    EXPECT_NO_THROW(result = ZipArchive::check(made, nullptr, &why));
    EXPECT_EQ(result, zipresult::LibraryMissing);
    EXPECT_NO_THROW(result = ZipArchive::extract(made, target, {}, &why));
    EXPECT_EQ(result, zipresult::LibraryMissing);
    // The refused extraction must leave the target folder empty.
    EXPECT_TRUE(QDir(target).isEmpty());
    const QString text = zipResultText(zipresult::LibraryMissing);
    // Only the beginning and end of the message are pinned, since the library's version number
    // falls between them.
    EXPECT_TRUE(text.startsWith("!#La bibliothèque des archives zip (libzip.so.")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(") est introuvable sur ce poste")) << text.toStdString();
}

TEST(MissingLibrariesTest, WorkbookExportRefusedWithItsMessageAndTheOldFileKept)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/SOC1/";
    QDir().mkpath(folder);
    dao::Workspace ws;
    // A one-table company is built. The export names its table by its "NomClair" and its field as
    // "Code client", so both properties are set.
    std::shared_ptr<dao::Database> db = ws.CreateDatabase(folder + "Vestrel.mdb");
    dao::TableDef t;
    t.Name = "Clients";
    dao::Field code("Code", dao::dbText, 6);
    code.Properties.push_back({"NomClair", dao::dbText, vb::Variant(QStringLiteral("Code client"))});
    t.Fields.push_back(code);
    t.Properties.push_back({"NomClair", dao::dbText, vb::Variant(QStringLiteral("Clients"))});
    db->appendTableDef(t);
    {
        auto rs = db->OpenRecordset("Clients", dao::dbOpenTable);
        rs->AddNew();
        rs->setValue("Code", vb::Variant(QStringLiteral("0123")));
        rs->Update();
    }
    ExportStore::EnsureExportTable(*db);
    // The old workbook, with content "ancien", must survive the failed export unchanged.
    writeBytesFor(folder + "classeur.XLSX", "ancien");

    ExportDefinition d;
    d.nom = "ESSAI";
    d.table = "CLIENTS";
    d.typeExport = "E";
    d.fichierExporte = "classeur";
    d.champs = {FieldEntry::make(QStringLiteral("Code client"), QStringLiteral("6"), QString())};
    QStringList messages;
    ExportEnvironment env;
    env.company = db.get();
    env.companyFolder = folder;
    // Every question the export asks is recorded and answered 1.
    env.ask = [&](const QString& text, const QString&, const QString&) {
        messages << text;
        return 1;
    };
    ExportOutcome out;
    {
        // Only the first run has the libraries missing. The run after this scope has them back.
        MissingLibraries missing;
        EXPECT_NO_THROW(out = ExportRun(env).run(d));
    }
    EXPECT_FALSE(out.completed);
    ASSERT_FALSE(messages.isEmpty());
    // The message names the full path of the workbook, the library, and the fact that the export
    // was not made.
    EXPECT_TRUE(messages.last().startsWith("!#Le fichier " + folder + "classeur.XLSX n'a pas été généré.@La bibliothèque des classeurs (libxlsxwriter.so."))
        << messages.last().toStdString();
    EXPECT_TRUE(messages.last().endsWith(") est introuvable sur ce poste.@L'export n'a pu être effectué.")) << messages.last().toStdString();
    EXPECT_EQ(bytesOf(folder + "classeur.XLSX"), "ancien");
    // Hidden files are listed too, so that no temporary file left beside the workbook goes
    // unnoticed.
    EXPECT_EQ(QDir(folder).entryList({"classeur*"}, QDir::Files | QDir::Hidden), QStringList {"classeur.XLSX"});

    messages.clear();
    out = ExportRun(env).run(d);
    EXPECT_TRUE(out.completed) << messages.join('|').toStdString();
    // A workbook is a zip archive, which begins with "PK". This shows that the second run really
    // wrote the file.
    EXPECT_EQ(bytesOf(folder + "classeur.XLSX").left(2), "PK");
    db->Close();
    ws.Close();
}

} // namespace
