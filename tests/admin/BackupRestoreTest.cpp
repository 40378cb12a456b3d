// Backup and restore of a company folder: archives and copies, the origin check, and restores
// that never leave a company half replaced.
#include "admin/backup/BackupEngine.h"
#include "admin/backup/ZipArchive.h"
#include "app/company/CompanyFolders.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "transfer/TransferWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <zip.h>
#include "support/ChildProcess.h"
#include "support/KilledCommit.h"
#include "support/QtPrinters.h"

using namespace fo::admin;

namespace {

using Snapshot = std::map<QString, QByteArray>;

Snapshot snapshot(const QString& folder)
{
    Snapshot out;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(f.absoluteFilePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        out[f.fileName()] = file.readAll();
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray restoredBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A database holding one text; no lock file is left beside it.
void makeDatabase(const QString& path, const QString& text)
{
    {
        fo::dao::Workspace ws;
        auto db = ws.CreateDatabase(path);
        fo::dao::TableDef table;
        table.Name = "Texte";
        table.Fields.push_back(fo::dao::Field("Valeur", fo::dao::dbMemo));
        db->appendTableDef(table);
        db->Execute("INSERT INTO Texte (Valeur) VALUES ('" + text + "')");
    }
    QFile::remove(QFileInfo(path).absolutePath() + "/" + QFileInfo(path).completeBaseName() + ".ldb");
}

// Child: data folder, database syncs let through. A payment in the company and the master
// application beside it, the station killed inside its commit.
int killedPayerMain(const QStringList& args)
{
    fotest::killAfterDatabaseSyncs(args.at(1).toInt());
    fo::dao::Workspace ws;
    auto company = ws.OpenDatabase(args.at(0) + "SOC1/Vestrel.mdb");
    auto master = ws.OpenDatabase(args.at(0) + "APPLI/Compta.mdb");
    ws.BeginTrans();
    company->Execute("INSERT INTO Texte (Valeur) VALUES ('paiement')");
    master->Execute("UPDATE Texte SET Valeur = 'payé'");
    ws.CommitTrans();
    return 3; // the kill did not come
}
FO_CHILD_MAIN(killed_payer, killedPayerMain);

// Child: data folder. A restore of SOC1 killed as it moves the second of the old folder's files
// the backup did not hold.
int killedMoverMain(const QStringList& args)
{
    const QString staging = BackupEngine::makeStaging(args.at(0) + "SOC1/");
    for (const char* name : {"Vestrel.mdb", "PrmEdt.mdb", "Ste.Dat"})
        QFile::copy(args.at(0) + "SOC1/" + name, staging + "/" + name);
    int moves = 0;
    BackupEngine::swapIn(staging, args.at(0) + "SOC1/", {}, [&] {
        if (++moves == 2)
            ::raise(SIGKILL);
    });
    return 3; // the kill did not come
}
FO_CHILD_MAIN(killed_restore_mover, killedMoverMain);

QStringList textsOf(const QString& database)
{
    fo::dao::Workspace ws;
    QStringList texts;
    for (auto rs = ws.OpenDatabase(database)->OpenRecordset("SELECT Valeur FROM Texte", fo::dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
        texts << rs->value(0).toString().left(12);
    return texts;
}

class BackupRestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + "/data/";
        target = tmp.path() + "/backups";
        QDir().mkpath(data + "SOC1");
        QByteArray big;
        for (int i = 0; i < 20000; ++i)
            big += QByteArray::number(i * 7919) + ';';
        // Real databases: a restore proves every one of them before it takes the place of the company.
        makeDatabase(data + "SOC1/Vestrel.mdb", QString::fromLatin1(big));
        makeDatabase(data + "SOC1/PrmEdt.mdb", "paramètres");
        writeFile(data + "SOC1/Ste.Dat", "Société 1\r\nVersion Soc : 1.0.00\r\n");
        writeFile(data + "SOC1/Ste.ini", "[Sauvegarde]\r\nQuestion=OUI\r\n");
        companyBefore = snapshot(data + "SOC1");
    }

    BackupEnvironment environment()
    {
        BackupEnvironment env;
        env.dataRoot = data;
        env.folderName = "SOC1";
        env.executableName = "fondral";
        env.ask = [this](const QString& text, const QString& title, const QString& buttons) {
            asked << title + "|" + text;
            return answers.empty() ? 1 : std::exchange(answers, std::vector<int>(answers.begin() + 1, answers.end())).front();
        };
        env.input = [this](const QString&, const QString&, const QString&) -> std::optional<QString> {
            if (inputs.isEmpty())
                return std::nullopt;
            return inputs.takeFirst();
        };
        env.unloadCompany = [this] { calls << "unload"; };
        env.openCompany = [this] { calls << "open"; };
        env.doProgress = [this](int, const QString& text) {
            if (!progressTexts.contains(text))
                progressTexts << text;
        };
        env.now = [] { return QDateTime(QDate(2026, 12, 12), QTime(18, 30, 5)); };
        return env;
    }

    QTemporaryDir tmp;
    QString data;
    QString target;
    Snapshot companyBefore;
    QStringList asked;
    std::vector<int> answers;
    QStringList inputs;
    QStringList calls;
    QStringList progressTexts;
};

TEST_F(BackupRestoreTest, ZipBackupThenRestoreGivesTheSameFilesAndAnArchiveUnzipAccepts)
{
    // Another station's working file of its open workspace is no part of the backup.
    writeFile(data + "SOC1/.fo-poste2-4242-1.ws", "");
    BackupEngine backup(environment());
    backup.createMarker();
    backup.StandardBackup(target, true);
    backup.deleteMarker();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], "Sauvegarde|i#La sauvegarde est terminée");
    EXPECT_EQ(calls, QStringList({"unload", "open"}));
    EXPECT_TRUE(progressTexts.contains("Fichier en cours : Vestrel.mdb")) << progressTexts.join(" | ").toStdString();
    EXPECT_EQ(BackupEngine::readBackupStamp(data + "SOC1"), "12/12/2026 18:30:05");
    const QString archive = target + "/SOC1.zip";
    ASSERT_TRUE(QFile::exists(archive));
    EXPECT_TRUE(ZipArchive::list(archive).contains("fondral.sgf"));
    EXPECT_FALSE(ZipArchive::list(archive).contains(".fo-poste2-4242-1.ws"));

    QProcess unzip;
    unzip.start("unzip", {"-t", archive});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    // The company changes after the backup; the restore brings back what was saved.
    const Snapshot saved = snapshot(data + "SOC1");
    writeFile(data + "SOC1/Vestrel.mdb", "changed");
    QFile::remove(data + "SOC1/PrmEdt.mdb");
    asked.clear();
    calls.clear();
    BackupEngine restore(environment());
    restore.setTypeSR("2");
    restore.StandardRestore(target, true);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith("Restauration|?#Voulez- vous restaurer le dossier SOC1, @sauvegardé le "));
    EXPECT_EQ(asked[1], "Restauration|i#La restauration est terminée.");
    EXPECT_EQ(snapshot(data + "SOC1"), saved);
    EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"SOC1"}));
}

// A bank file kept for a later sending lives in "Remises/": it is saved with its folder, in an
// archive as in a copy, and comes back at the restore; no other sub-folder is taken.
TEST_F(BackupRestoreTest, TheKeptBankFilesTravelWithTheBackup)
{
    writeFile(data + "SOC1/Remises/Remise-3/LCR.BNQ", "0360LCR kept");
    writeFile(data + "SOC1/Remises/LCR.BNQ", "0360LCR medium");
    writeFile(data + "SOC1/Autre/notes.txt", "not the company's");
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "archive" : "copy");
        const QString place = target + (compressed ? "/zip" : "/copie");
        BackupEngine backup(environment());
        backup.StandardBackup(place, compressed);
        if (compressed) {
            const QStringList names = ZipArchive::list(place + "/SOC1.zip");
            EXPECT_TRUE(names.contains("Remises/Remise-3/LCR.BNQ")) << names.join(",").toStdString();
            EXPECT_TRUE(names.contains("Remises/LCR.BNQ")) << names.join(",").toStdString();
            EXPECT_FALSE(names.contains("Autre/notes.txt"));
        } else {
            EXPECT_TRUE(QFile::exists(place + "/SOC1/Remises/Remise-3/LCR.BNQ"));
            EXPECT_FALSE(QFile::exists(place + "/SOC1/Autre/notes.txt"));
        }

        ASSERT_TRUE(QDir(data + "SOC1/Remises").removeRecursively());
        asked.clear();
        BackupEngine restore(environment());
        restore.setTypeSR("2");
        restore.StandardRestore(place, compressed);
        ASSERT_FALSE(asked.isEmpty());
        if (compressed) {
            EXPECT_EQ(asked.last(), "Restauration|i#La restauration est terminée.");
        }
        QFile kept(data + "SOC1/Remises/Remise-3/LCR.BNQ");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << asked.join("\n").toStdString();
        EXPECT_EQ(kept.readAll(), "0360LCR kept");
        QFile medium(data + "SOC1/Remises/LCR.BNQ");
        ASSERT_TRUE(medium.open(QIODevice::ReadOnly));
        EXPECT_EQ(medium.readAll(), "0360LCR medium");
        // What the backup did not hold stays with the company.
        EXPECT_TRUE(QFile::exists(data + "SOC1/Autre/notes.txt"));
    }
}

// The names an archive may hold: the company folder's own files and those under its "Remises"
// sub-folder, nothing that could reach elsewhere.
TEST(ZipArchiveNames, OnlyTheFolderAndItsRemisesSubFolder)
{
    const std::pair<const char*, bool> cases[] = {
        {"Vestrel.mdb", true},
        {"Remises/LCR.BNQ", true},
        {"Remises/Remise-3/LCR.BNQ", true},
        {"Remises/Remise-3_2/~Remise-3.LCR.BNQ.a1b2c3", true},
        {"Remises/../x", false},
        {"Remises/Remise-3/../../x", false},
        {"Remises/./x", false},
        {"Remises//x", false},
        {"Remises/", false},
        {"Remises", true}, // a file of that name, not the folder
        {"Remises/a\\b", false},
        {"Remises/C:x", false},
        {"Remises/x\ty", false},
        {"/Remises/x", false},
        {"../Remises/x", false},
        {"remises/x", false},
        {"Autre/x", false},
    };
    for (const auto& [name, allowed] : cases)
        EXPECT_EQ(ZipArchive::isCompanyEntryName(QString::fromUtf8(name)), allowed) << name;
}

TEST_F(BackupRestoreTest, CopyBackupWritesTheManifestAndRestoresTheFilesPresent)
{
    BackupEngine backup(environment());
    backup.StandardBackup(target, false);
    EXPECT_EQ(asked, QStringList({"Sauvegarde|i#La sauvegarde est terminée"}));
    EXPECT_FALSE(QFile::exists(data + "SOC1/SOC1.svg"));
    QFile manifest(target + "/SOC1/SOC1.svg");
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_EQ(manifest.readAll(), QByteArray("SOC1;12/12/2026 18:30:05;PrmEdt.mdb;Ste.Dat;Ste.ini;Vestrel.mdb;####"));

    // A second backup to the same place asks first; Non writes nothing.
    asked.clear();
    answers = {2};
    writeFile(data + "SOC1/Vestrel.mdb", "later");
    backup.StandardBackup(target, false);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("Sauvegarde|!#Une sauvegarde est déjà présente à cet emplacement :@ Dossier SOC1 sauvegardé le "));
    EXPECT_NE(snapshot(target + "/SOC1")["Vestrel.mdb"], QByteArray("later"));

    // A file named by the manifest is missing from the copy: Oui restores the others.
    QFile::remove(target + "/SOC1/Ste.ini");
    asked.clear();
    answers = {1, 1};
    BackupEngine restore(environment());
    restore.setTypeSR("2");
    restore.StandardRestore(target, false);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].startsWith("Restauration|!#Le fichier Ste.ini présent lors de la sauvegarde@ n'a pu être trouvé."));
    // Ste.ini, missing from the copy, is the company's own; the rest comes from the copy.
    Snapshot restored = snapshot(data + "SOC1");
    restored.erase("svg.dat");
    EXPECT_TRUE(restored == companyBefore);

    // A copy whose database is damaged is refused; the company stays as it is.
    writeFile(target + "/SOC1/PrmEdt.mdb", QByteArray(5000, 'x'));
    asked.clear();
    answers = {1, 1};
    const Snapshot kept = snapshot(data + "SOC1");
    BackupEngine refused(environment());
    refused.setTypeSR("2");
    refused.StandardRestore(target, false);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), "Restauration|!#Fichier introuvable ou corrompu@La restauration est annulée.");
    EXPECT_TRUE(snapshot(data + "SOC1") == kept);
}

TEST_F(BackupRestoreTest, AnArchiveOfAnotherProgramIsRefused)
{
    writeFile(data + "SOC1/autre.sgf", "");
    BackupEngine backup(environment());
    backup.StandardBackup(target, true);
    QFile::remove(data + "SOC1/autre.sgf");
    writeFile(data + "SOC1/Vestrel.mdb", "current");
    const Snapshot current = snapshot(data + "SOC1");
    asked.clear();
    calls.clear();
    BackupEngine restore(environment());
    restore.setTypeSR("2");
    restore.StandardRestore(target, true);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], "Restauration|" + BackupEngine::foreignBackupText());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(snapshot(data + "SOC1"), current);
}

// The same archive with its directory named by zip64 end records, as archives of more than 65535
// entries or 4 GB have it.
QByteArray withZip64EndRecords(const QByteArray& archive)
{
    auto put = [](QByteArray& bytes, qsizetype at, quint64 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xff);
    };
    auto get = [&](qsizetype at, int size) {
        quint64 v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | quint8(archive[at + i]);
        return v;
    };
    const qsizetype end = archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
    QByteArray record(56, '\0');
    put(record, 0, 0x06064b50, 4);
    put(record, 4, 44, 8);
    put(record, 12, 45, 2);
    put(record, 14, 45, 2);
    put(record, 24, get(end + 10, 2), 8);
    put(record, 32, get(end + 10, 2), 8);
    put(record, 40, get(end + 12, 4), 8);
    put(record, 48, get(end + 16, 4), 8);
    QByteArray locator(20, '\0');
    put(locator, 0, 0x07064b50, 4);
    put(locator, 8, quint64(end), 8);
    put(locator, 16, 1, 4);
    QByteArray last = archive.mid(end);
    put(last, 8, 0xFFFF, 2);
    put(last, 10, 0xFFFF, 2);
    put(last, 12, 0xFFFFFFFF, 4);
    put(last, 16, 0xFFFFFFFF, 4);
    return archive.left(end) + record + locator + last;
}

// Archives a normal backup would never hold, beside a sound database (so that nothing but the
// hostile entry can refuse them); each is refused and the company stays as it was.
void writeHostileArchive(const QString& path, const char* kind, const QByteArray& database)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    static const char content[] = "hostile";
    auto add = [&](const char* name) {
        zip_source_t* s = zip_source_buffer(z, content, sizeof content - 1, 0);
        return zip_file_add(z, name, s, ZIP_FL_OVERWRITE);
    };
    zip_file_add(z, "Vestrel.mdb", zip_source_buffer(z, database.constData(), zip_uint64_t(database.size()), 0),
        ZIP_FL_OVERWRITE);
    if (QByteArray(kind) == "dotdot")
        add("../x");
    else if (QByteArray(kind) == "absolute")
        add("/tmp/x");
    else if (QByteArray(kind) == "remises dotdot")
        add("Remises/../../x");
    else if (QByteArray(kind) == "remises empty")
        add("Remises//x");
    else if (QByteArray(kind) == "other folder")
        add("Autre/x");
    else if (QByteArray(kind).startsWith("nul"))
        add("Remises/x\x01y");
    else if (QByteArray(kind) == "link") {
        const zip_int64_t i = add("Ste.ini");
        zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(0120777) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
    // A NUL byte in a stored name: libzip takes names as C strings, so it is put in afterwards.
    if (QByteArray(kind).startsWith("nul")) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        ASSERT_EQ(bytes.count(QByteArray("Remises/x\x01y")), 2) << "the local and the central names";
        bytes.replace(QByteArray("Remises/x\x01y"), QByteArray("Remises/x\0y", 11));
        writeFile(path, QByteArray(kind) == "nul zip64" ? withZip64EndRecords(bytes) : bytes);
    }
}

TEST_F(BackupRestoreTest, TruncatedOrHostileArchivesAreRefusedWithTheCompanyIntact)
{
    BackupEngine backup(environment());
    backup.StandardBackup(target, true);
    const QString archive = target + "/SOC1.zip";
    const Snapshot intact = snapshot(data + "SOC1");
    QFile good(archive);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray whole = good.readAll();
    good.close();
    QFile db(data + "SOC1/Vestrel.mdb");
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    const QByteArray database = db.readAll();
    db.close();

    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"truncated", [&] { writeFile(archive, whole.left(whole.size() * 2 / 3)); }},
        {"damaged data", [&] {
             QByteArray bad = whole;
             bad[bad.size() / 3] = char(bad[bad.size() / 3] ^ 0x5a);
             writeFile(archive, bad);
         }},
        {"entry ../x", [&] { writeHostileArchive(archive, "dotdot", database); }},
        {"absolute entry", [&] { writeHostileArchive(archive, "absolute", database); }},
        {"link entry", [&] { writeHostileArchive(archive, "link", database); }},
        {"entry Remises/../../x", [&] { writeHostileArchive(archive, "remises dotdot", database); }},
        {"entry Remises//x", [&] { writeHostileArchive(archive, "remises empty", database); }},
        {"entry in another sub-folder", [&] { writeHostileArchive(archive, "other folder", database); }},
        {"entry holding a NUL byte", [&] { writeHostileArchive(archive, "nul", database); }},
        {"entry holding a NUL byte, zip64 end records", [&] { writeHostileArchive(archive, "nul zip64", database); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        asked.clear();
        BackupEngine restore(environment());
        restore.setTypeSR("2");
        restore.StandardRestore(target, true);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.last(), "Restauration|!#Fichier introuvable ou corrompu@La restauration est annulée.");
        EXPECT_TRUE(snapshot(data + "SOC1") == intact);
        EXPECT_FALSE(QFile::exists(tmp.path() + "/x"));
        EXPECT_FALSE(QFile::exists(data + "x"));
        EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"SOC1"}));
    }
    // The sound archive with zip64 end records is read through them and restored.
    writeFile(archive, withZip64EndRecords(whole));
    asked.clear();
    BackupEngine restore(environment());
    restore.setTypeSR("2");
    restore.StandardRestore(target, true);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), "Restauration|i#La restauration est terminée.");
}

// An archive holding one entry of the given bytes under the name.
void writeArchive(const QString& path, const char* name, const QByteArray& bytes)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    zip_source_t* s = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    zip_file_add(z, name, s, ZIP_FL_OVERWRITE);
    ASSERT_EQ(zip_close(z), 0);
}

// The company's database, then entries of 8 MiB of zeros.
void writeSplitBomb(const QString& path, const QString& database, int pieces)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    zip_file_add(z, "Vestrel.mdb", zip_source_file(z, QFile::encodeName(database).constData(), 0, -1), ZIP_FL_OVERWRITE);
    static const QByteArray zeros(8 * 1024 * 1024, '\0');
    for (int i = 0; i < pieces; ++i) {
        const QByteArray name = "Zero" + QByteArray::number(i) + ".dat";
        zip_file_add(z, name.constData(), zip_source_buffer(z, zeros.constData(), zip_uint64_t(zeros.size()), 0), ZIP_FL_OVERWRITE);
    }
    ASSERT_EQ(zip_close(z), 0);
}

TEST_F(BackupRestoreTest, BombsCorruptDatabasesAndArchivesTooBigForTheDiskAreRefused)
{
    const QString archive = target + "/SOC1.zip";
    QDir().mkpath(target);
    QFile original(data + "SOC1/Vestrel.mdb");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray damaged = original.readAll();
    original.close();
    // Pages past the first overwritten: the header still names a database, its b-trees are gone.
    for (qsizetype i = 4096; i < damaged.size(); i += 7)
        damaged[i] = char(i * 31);
    const QByteArray zeros(64 * 1024 * 1024, '\0');

    struct Case {
        const char* name;
        std::function<void()> make;
        qint64 free;
        const char* message;
        bool unloaded;
    };
    const Case cases[] = {
        {"64 MiB of zeros", [&] { writeArchive(archive, "Vestrel.mdb", zeros); }, -1,
            "!#Fichier introuvable ou corrompu", false},
        {"damaged database", [&] { writeArchive(archive, "Vestrel.mdb", damaged); }, -1,
            "!#Fichier introuvable ou corrompu", true},
        {"not a database", [&] { writeArchive(archive, "PrmEdt.mdb", QByteArray(5000, 'x')); }, -1,
            "!#Fichier introuvable ou corrompu", true},
        // Today's database would stay beside the files restored.
        {"no company database", [&] { writeArchive(archive, "Ste.Dat", "Société d'une autre archive\r\n"); }, -1,
            "!#Fichier introuvable ou corrompu", true},
        {"larger than the free space", [&] { writeArchive(archive, "Ste.ini", QByteArray(5000, 'x')); }, 4000,
            "Le disque est plein", false},
        // Each entry small enough to pass alone; the archive as a whole expands a thousandfold.
        {"a bomb cut into entries of 8 MiB beside the company's files", [&] { writeSplitBomb(archive, data + "SOC1/Vestrel.mdb", 16); },
            -1, "!#Fichier introuvable ou corrompu", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        asked.clear();
        calls.clear();
        BackupEnvironment env = environment();
        env.freeSpace = [&](const QString&) { return c.free; };
        BackupEngine restore(env);
        restore.setTypeSR("2");
        restore.StandardRestore(target, true);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.last(), QString("Restauration|") + c.message + "@La restauration est annulée.");
        EXPECT_TRUE(snapshot(data + "SOC1") == companyBefore) << "the previous company is kept whole";
        // Refused before anything is unloaded, or put back and opened again.
        EXPECT_EQ(calls, c.unloaded ? QStringList({"unload", "open"}) : QStringList());
        EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"SOC1"}));
    }
}

// A station killed inside a payment that spans the company and the master application beside
// it, and no opening since: a backup rolls the payment back before it saves the company, and a
// restore neither carries the old journal into the restored company nor leaves half the payment
// in the master.
TEST_F(BackupRestoreTest, AStationKilledInsideACommitLeavesNoJournalInBackupsOrRestoresNorHalfItsPayment)
{
    QDir().mkpath(data + "APPLI");
    makeDatabase(data + "APPLI/Compta.mdb", "solde");
    const QStringList companyTexts = textsOf(data + "SOC1/Vestrel.mdb");
    BackupEngine(environment()).StandardBackup(target + "/avant", true);
    int n = 0;
    for (const char* syncs : {"1", "2"})
        for (const char* run : {"zip backup", "copy backup", "restore"}) {
            SCOPED_TRACE(std::string(run) + ", killed after database syncs: " + syncs);
            QProcess station;
            station.start(fotest::selfExecutable(), fotest::childArguments("killed_payer", {data, syncs}));
            ASSERT_TRUE(station.waitForFinished(30000));
            ASSERT_EQ(station.exitStatus(), QProcess::CrashExit) << station.readAllStandardError().constData();
            ASSERT_TRUE(QFile::exists(data + "SOC1/Vestrel.mdb-journal"));
            asked.clear();
            const QString where = target + "/apres" + QString::number(++n);
            const bool zip = std::string(run) == "zip backup";
            if (std::string(run) != "restore") {
                BackupEngine(environment()).StandardBackup(where, zip);
                ASSERT_FALSE(asked.isEmpty());
                EXPECT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
                const QStringList saved = zip ? ZipArchive::list(where + "/SOC1.zip") : QDir(where + "/SOC1").entryList(QDir::Files | QDir::Hidden);
                EXPECT_TRUE(saved.filter("journal").isEmpty()) << saved.join(",").toStdString();
            }
            // What was saved, before or after the kill, is restored.
            asked.clear();
            BackupEngine restore(environment());
            restore.setTypeSR("2");
            restore.StandardRestore(std::string(run) == "restore" ? target + "/avant" : where, zip || std::string(run) == "restore");
            EXPECT_EQ(restore.restoredFolder(), data + "SOC1/") << asked.join("\n").toStdString();
            for (const QString& folder : {data + "SOC1", data + "APPLI"})
                for (const QString& name : QDir(folder).entryList({"*-journal", "*-mj*"}, QDir::Files | QDir::Hidden))
                    EXPECT_FALSE(name.contains("-mj") || fo::dao::journalHoldsCommit(folder + "/" + name)) << name.toStdString();
            EXPECT_EQ(textsOf(data + "SOC1/Vestrel.mdb"), companyTexts);
            EXPECT_EQ(textsOf(data + "APPLI/Compta.mdb"), QStringList({"solde"})) << "the master keeps half the payment";
            if (HasFailure())
                return;
        }
}

// A company whose database is lost, its journal left by a killed station: the journal cannot be
// rolled back, and stays aside with the old folder, never beside the restored database.
TEST_F(BackupRestoreTest, AJournalThatCannotBeRolledBackStaysAsideWithTheOldFolder)
{
    QDir().mkpath(data + "APPLI");
    makeDatabase(data + "APPLI/Compta.mdb", "solde");
    const QStringList companyTexts = textsOf(data + "SOC1/Vestrel.mdb");
    BackupEngine(environment()).StandardBackup(target, true);
    QProcess station;
    station.start(fotest::selfExecutable(), fotest::childArguments("killed_payer", {data, "2"}));
    ASSERT_TRUE(station.waitForFinished(30000));
    ASSERT_EQ(station.exitStatus(), QProcess::CrashExit) << station.readAllStandardError().constData();
    ASSERT_TRUE(QFile::remove(data + "SOC1/Vestrel.mdb"));
    BackupEngine restore(environment());
    restore.setTypeSR("2");
    restore.StandardRestore(target, true);
    EXPECT_EQ(restore.restoredFolder(), data + "SOC1/") << asked.join("\n").toStdString();
    EXPECT_FALSE(QFile::exists(data + "SOC1/Vestrel.mdb-journal"));
    EXPECT_TRUE(fo::dao::journalHoldsCommit(data + "SOC1.old/Vestrel.mdb-journal"));
    EXPECT_EQ(textsOf(data + "SOC1/Vestrel.mdb"), companyTexts);
    EXPECT_EQ(textsOf(data + "APPLI/Compta.mdb"), QStringList({"solde"}));
}

// What follows from the data a restore replaces (the linked balances) is read before the open
// company is unloaded and posted once the restored one is open; nothing after a restore refused.
TEST_F(BackupRestoreTest, TheRestoreHooksSurroundOnlyARestoreOverTheOpenCompany)
{
    BackupEngine(environment()).StandardBackup(target, true);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QStringList calls;
    };
    const Case cases[] = {
        {"over the open company", [] {}, {"before", "unload", "open", "after"}},
        {"a damaged archive", [&] { writeArchive(target + "/SOC1.zip", "Vestrel.mdb", QByteArray(5000, 'x')); },
            {"before", "unload", "open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        calls.clear();
        BackupEnvironment env = environment();
        env.beforeRestore = [this] { calls << "before"; };
        env.afterRestore = [this] { calls << "after"; };
        BackupEngine restore(env);
        restore.setTypeSR("2");
        restore.StandardRestore(target, true);
        EXPECT_EQ(calls, c.calls);
    }
}

// A company that cannot be read whole is not saved: its backup would be refused by its restore.
TEST_F(BackupRestoreTest, ABackupOfADamagedCompanyIsRefusedAndWritesNothing)
{
    writeFile(data + "SOC1/PrmEdt.mdb", QByteArray(8192, 'x'));
    for (const bool zip : {true, false}) {
        asked.clear();
        calls.clear();
        BackupEngine(environment()).StandardBackup(target, zip);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.last(), "Sauvegarde|" + BackupEngine::notWholeText() + "@ La sauvegarde est annulée. ");
        EXPECT_FALSE(QFile::exists(target + "/SOC1.zip"));
        EXPECT_FALSE(QFile::exists(target + "/SOC1/PrmEdt.mdb"));
        EXPECT_FALSE(QFile::exists(data + "SOC1/SOC1.svg"));
        EXPECT_TRUE(BackupEngine::readBackupStamp(data + "SOC1").isEmpty());
    }
}

TEST_F(BackupRestoreTest, RestoreIntoANewFolderAsksANameUntilOneIsUsable)
{
    // The medium holds a backup of SOC2 while SOC1 is open and SOC2 exists: "&Nouveau dossier".
    QDir().mkpath(data + "SOC2");
    makeDatabase(data + "SOC2/Vestrel.mdb", "soc2");
    const QByteArray soc2 = snapshot(data + "SOC2")["Vestrel.mdb"];
    const QString medium = tmp.path() + "/medium";
    BackupEnvironment env2 = environment();
    env2.folderName = "SOC2";
    ASSERT_EQ(BackupEngine(env2).SetZip(data + "SOC2/", medium + "/"), 0);

    BackupEnvironment env = environment();
    env.mediumKind = [](const QString&) { return MediumKind::Removable; };
    BackupEngine engine(env);
    engine.setTypeSR("2");
    asked.clear();
    answers = {1, 2};
    inputs = {"SOC2", "TROPLONGS", "NOUV"};
    engine.RestaureDisk(medium, data + "SOC1/");
    QStringList texts;
    for (const QString& a : asked)
        texts << a.section('|', 1);
    EXPECT_TRUE(texts.contains("!#Ce dossier existe déjà !"));
    EXPECT_TRUE(texts.contains("!#La taille du dossier ne doit pas dépasser 8 caractères !"));
    EXPECT_EQ(asked.last(), "Restauration|i#La restauration est terminée.");
    EXPECT_EQ(snapshot(data + "NOUV")["Vestrel.mdb"], soc2);
    EXPECT_EQ(snapshot(data + "SOC1"), companyBefore);
    EXPECT_EQ(engine.restoredFolder(), data + "NOUV/");
}

TEST_F(BackupRestoreTest, FolderNamesAndTargets)
{
    BackupEngine engine(environment());
    EXPECT_EQ(engine.SubstituteFolderName("/sauve/$Dossier/x/$Dossier"), "/sauve/SOC1/x/$Dossier");
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {{"NOUVEAU", true}, {"", false}, {"soc1", false}, {"NEUFCARAC", false}, {"..", false}, {"a/b", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine.CreateCompanyFolder(c.name), c.accepted);
    }
    // A target that is no usable folder (a network name without mount) is refused.
    asked.clear();
    engine.StandardBackup("\\\\serveur\\partage", true);
    EXPECT_EQ(asked, QStringList({"Sauvegarde|!#Impossible de sauvegarder le dossier sur cette unité ."}));
    asked.clear();
    engine.setTypeSR("2");
    engine.StandardRestore("relatif", true);
    EXPECT_EQ(asked, QStringList({"Restauration|!#Impossible de restaurer le dossier à partir de cette unité ."}));
}

TEST_F(BackupRestoreTest, AMediumThatIsNotThereWritesNothing)
{
    BackupEnvironment env = environment();
    env.mediumKind = [](const QString&) { return MediumKind::Removable; };
    BackupEngine engine(env);
    engine.SauveDisk(engine.sourceFolder(), tmp.path() + "/absent/");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].startsWith("Sauvegarde|!#La disquette n'est pas insérée dans le lecteur "));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/absent"));
    // No medium chosen at all.
    asked.clear();
    engine.SauveDisk(engine.sourceFolder(), QString());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].startsWith("Sauvegarde|!#La disquette n'est pas insérée dans le lecteur "));
    EXPECT_TRUE(calls.isEmpty());
}

// A folder chosen in place of a removable medium: no disk to insert, the archive is made there and
// restored from there with the questions of a folder; a removable medium keeps the disk's question.
TEST_F(BackupRestoreTest, AFolderInPlaceOfAMediumAsksForNoDisk)
{
    BackupEngine backup(environment());
    backup.SauveDisk(backup.sourceFolder(), target + "/");
    EXPECT_EQ(asked, QStringList({"Sauvegarde|i#La sauvegarde est terminée"}));
    EXPECT_TRUE(QFile::exists(target + "/SOC1.zip"));

    asked.clear();
    BackupEngine restore(environment());
    restore.setTypeSR("2");
    restore.RestaureDisk(target, restore.sourceFolder());
    ASSERT_EQ(asked.size(), 2) << asked.join("\n").toStdString();
    EXPECT_TRUE(asked[0].startsWith("Restauration|?#Voulez- vous restaurer le dossier SOC1, @sauvegardé le "));
    EXPECT_EQ(asked[1], "Restauration|i#La restauration est terminée.");

    asked.clear();
    BackupEnvironment env = environment();
    env.mediumKind = [](const QString&) { return MediumKind::Removable; };
    BackupEngine disk(env);
    answers = {2};
    disk.SauveDisk(disk.sourceFolder(), "/media/usb/");
    EXPECT_EQ(asked, QStringList({"Sauvegarde|i#Veuillez insérer la disquette N° 1 dans le lecteur /media/usb"}));
}

// The engine's lock files and a station's workspace belong to whoever has the company open: no
// archive or copy holds them.
TEST_F(BackupRestoreTest, NoBackupHoldsTheLockFiles)
{
    const QStringList working = {"Vestrel.ldb", "PRMEDT.LDB", ".Ste.ini.lock", ".fo-poste2-4242-1.ws"};
    for (const QString& name : working)
        writeFile(data + "SOC1/" + name, "lock");
    writeFile(data + "SOC1/notes.lock", "kept: a file of the company");
    BackupEngine zip(environment());
    zip.StandardBackup(target + "/zip", true);
    const QStringList names = ZipArchive::list(target + "/zip/SOC1.zip");
    ASSERT_TRUE(names.contains("Vestrel.mdb")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("notes.lock"));
    BackupEngine copy(environment());
    copy.StandardBackup(target + "/copie", false);
    ASSERT_TRUE(QFile::exists(target + "/copie/SOC1/Vestrel.mdb"));
    for (const QString& name : working) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(names.contains(name));
        EXPECT_FALSE(QFile::exists(target + "/copie/SOC1/" + name));
    }
}

} // namespace

// The temporary file of a write in progress, or left by a killed station, and another station's
// working file are no part of the company: never saved, never restored.
TEST_F(BackupRestoreTest, TemporaryAndWorkingFilesNeitherGoIntoBackupsNorComeBack)
{
    // Among them what runs killed before their commit left under names of their own.
    const QStringList leftovers = {"Ste.Dat.a1B2c3", ".Ste.Dat.poste2-4242.0.tmp", ".Ste.ini.poste2-4242.3.tmp",
        ".fo-poste2-4242-1.ws", "~Vestrel.mdb.compact", "Remises/~Remise-1.LCR.BNQ.a1B2c3", "ECRBQ.DAT.new~"};
    for (const QString& name : leftovers)
        writeFile(data + "SOC1/" + name, "left by a killed station");
    BackupEngine backup(environment());
    backup.StandardBackup(target, true);
    backup.StandardBackup(target, false);
    const QStringList saved = ZipArchive::list(target + "/SOC1.zip");
    EXPECT_TRUE(saved.contains("Ste.Dat"));
    for (const QString& name : leftovers) {
        EXPECT_FALSE(saved.contains(name)) << name.toStdString();
        EXPECT_FALSE(QFile::exists(target + "/SOC1/" + name)) << name.toStdString();
        QFile::remove(data + "SOC1/" + name);
    }
    const Snapshot company = snapshot(data + "SOC1");

    // An archive that holds them all the same (made by an older release, or by hand).
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(target + "/SOC1.zip").constData(), 0, &error);
    ASSERT_NE(z, nullptr);
    static const char junk[] = "junk";
    // With companions of the databases no backup writes, in any case: SQLite would read the
    // database beside a "-wal" as one in WAL mode.
    const QStringList companions = {"Vestrel.mdb-wal", "Vestrel.mdb-shm", "PRMEDT.MDB-WAL", "Vestrel.mdb-mj1A2B3C4D",
        "Vestrel.mdb-journal"};
    for (const QString& name : leftovers + companions)
        zip_file_add(z, name.toUtf8().constData(), zip_source_buffer(z, junk, 4, 0), ZIP_FL_OVERWRITE);
    ASSERT_EQ(zip_close(z), 0);
    asked.clear();
    BackupEngine restore(environment());
    restore.setTypeSR("2");
    restore.StandardRestore(target, true);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), "Restauration|i#La restauration est terminée.");
    EXPECT_EQ(QDir(data + "SOC1").entryList(QDir::Files | QDir::Hidden), QDir(data + "SOC1").entryList(QDir::Files | QDir::Hidden)
            .filter(QRegularExpression("^(PrmEdt.mdb|Ste.Dat|Ste.ini|Vestrel.mdb|svg.dat)$")));
    EXPECT_TRUE(snapshot(data + "SOC1") == company);
}

// Two files whose names differ only by case (written on a file system that tells them apart) make
// an archive or a copy its own restore refuses: the backup is refused, naming the twin, and writes
// nothing; once one of them goes, the backup is done and its restore too.
TEST_F(BackupRestoreTest, CaseTwinsInTheCompanyRefuseTheBackupNamingTheTwin)
{
    const char* twins[][2] = {
        {"Vestrel.mdb", "VESTREL.MDB"},
        {"Ste.ini", "ste.ini"},
        {"Remises/Remise-1/LCR.BNQ", "Remises/Remise-1/lcr.bnq"},
        {"Remises/Remise-1/LCR.BNQ", "REMISES/Remise-1/LCR.BNQ"},
    };
    for (const auto& twin : twins) {
        for (const bool compressed : {true, false}) {
            SCOPED_TRACE(std::string(twin[1]) + (compressed ? " zip" : " copy"));
            QDir(target).removeRecursively();
            writeFile(data + "SOC1/" + twin[0], restoredBytes(data + "SOC1/" + twin[0]) == "(missing)" ? "LCR" : restoredBytes(data + "SOC1/" + twin[0]));
            writeFile(data + "SOC1/" + twin[1], "twin");
            asked.clear();
            BackupEngine backup(environment());
            backup.StandardBackup(target, compressed);
            ASSERT_FALSE(asked.isEmpty());
            EXPECT_TRUE(asked.last().contains(QString::fromLatin1(twin[1]).section('/', -1)) && asked.last().contains("La sauvegarde est annulée"))
                << asked.last().toStdString();
            EXPECT_FALSE(QFile::exists(target + "/SOC1.zip"));
            EXPECT_TRUE(QDir(target + "/SOC1").isEmpty());

            QFile::remove(data + "SOC1/" + twin[1]);
            QDir(data + "SOC1/REMISES").removeRecursively();
            asked.clear();
            BackupEngine again(environment());
            again.StandardBackup(target, compressed);
            ASSERT_FALSE(asked.isEmpty());
            EXPECT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
            if (!compressed)
                continue;
            asked.clear();
            BackupEngine restore(environment());
            restore.setTypeSR("2");
            restore.StandardRestore(target, compressed);
            ASSERT_FALSE(asked.isEmpty());
            EXPECT_EQ(asked.last(), "Restauration|i#La restauration est terminée.");
        }
    }
}

// A backup killed while writing its archive leaves it under the archive library's temporary name
// beside it: the next backup to that medium removes those its killed run noted as its own, and no
// other file, the user's of the same shape there before the run included.
TEST_F(BackupRestoreTest, TheNextBackupRemovesThePartialArchivesOfKilledRuns)
{
    const QStringList users = {"SOC1.zip.backup", "SOC1.zip.161226"};
    for (const QString& name : users)
        writeFile(target + "/" + name, "the user's");
    const QStringList leftovers = {"SOC1.zip.a1B2c3", "SOC1.zip.ZZZZZZ"};
    // As the killed runs noted them: the user's when a run began, its own once the library made it.
    writeFile(BackupEngine::partialArchivesNoteName(target + "/SOC1.zip"),
        QByteArray::number(QDateTime::currentMSecsSinceEpoch() - 1000) + "\n" + users.join("\n").toUtf8() + "\n+"
            + leftovers.join("\n+").toUtf8() + "\n+SOC1.zip.gone12\n");
    const QStringList others = QStringList {"SOC2.zip.a1B2c3", "SOC1.zip.a1B2", "SOC1.zip.a1B2c3.txt", "SOC1.zip.a1B2c3d", "notes.txt"} + users;
    for (const QString& name : leftovers + others)
        if (!users.contains(name))
            writeFile(target + "/" + name, "partial");
    QDir().mkpath(target + "/SOC1.zip.dir123");
    BackupEngine backup(environment());
    backup.StandardBackup(target, true);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFile::exists(target + "/" + name)) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(target + "/" + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(target + "/SOC1.zip.dir123").isDir());
}

// A transfer after the backup wrote accounting files whose payments the restored database has
// unmarked: they would be written again at the next transfer. A file the backup held comes back
// as it was then; one it did not hold is set aside, the user told where.
TEST_F(BackupRestoreTest, AccountingFilesWrittenAfterTheBackupAreSetAsideAtTheRestore)
{
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "archive" : "copy");
        const QString place = target + (compressed ? "/zip" : "/copie");
        writeFile(data + "SOC1/ECRBQ.DAT", "saved records");
        writeFile(data + "SOC1/Notes.txt", "the user's");
        BackupEngine(environment()).StandardBackup(place, compressed);
        writeFile(data + "SOC1/ECRBQ.DAT", "saved records, later records");
        writeFile(data + "SOC1/ECRVT.DAT", "later records");
        writeFile(data + "SOC1/ECRITURE.WIN", "later records");
        writeFile(data + "SOC1/Notes2.txt", "the user's, later");
        asked.clear();
        BackupEngine restore(environment());
        restore.setTypeSR("2");
        restore.StandardRestore(place, compressed);
        const QString aside = data + "SOC1/TransfertsEcartes-20261212-183005";
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.last().contains("mis de côté dans " + QDir::toNativeSeparators(aside))) << asked.join("\n").toStdString();
        EXPECT_EQ(restoredBytes(data + "SOC1/ECRBQ.DAT"), "saved records");
        EXPECT_FALSE(QFile::exists(data + "SOC1/ECRVT.DAT"));
        EXPECT_FALSE(QFile::exists(data + "SOC1/ECRITURE.WIN"));
        EXPECT_EQ(restoredBytes(aside + "/ECRVT.DAT"), "later records");
        EXPECT_EQ(restoredBytes(aside + "/ECRITURE.WIN"), "later records");
        EXPECT_TRUE(QFile::exists(data + "SOC1/Notes2.txt")) << "other files the backup did not hold stay";
        EXPECT_FALSE(QFile::exists(aside + "/~EnAttente"));
        QDir(aside).removeRecursively();
    }
}

// The transfer writes into a folder of its own outside the company: the backup records its files,
// the restore sets aside whatever ran ahead of that record and puts each file back as long as it
// was, never a file the package took since.
TEST_F(BackupRestoreTest, AnOutsideTransferFolderIsPutBackAsItWasAtTheBackup)
{
    const QString outside = tmp.path() + "/compta/";
    struct Case {
        const char* file;
        QByteArray atBackup, atRestore, afterRestore, setAside; // "" absent
    };
    const std::vector<Case> cases {
        { "ECRBQ.DAT", "saved records", "saved records, later records", "saved records", "saved records, later records" },
        { "ECRAC.DAT", "saved records", "saved records", "saved records", "" },
        { "ECRVT.DAT", "", "later records", "", "later records" },
        { "ECRCA.DAT", "taken by the package", "a later run", "", "a later run" },
        { "ECROD.DAT", "taken by the package", "", "", "" },
        { "ECRITURE.WIN", "saved", "saved, later", "saved", "saved, later" },
    };
    for (const bool compressed : { true, false }) {
        SCOPED_TRACE(compressed ? "archive" : "copy");
        QDir(outside).removeRecursively();
        QDir().mkpath(outside);
        const auto place = [&](QByteArray Case::*state) {
            for (const Case& c : cases) {
                QFile::remove(outside + c.file);
                if (!(c.*state).isEmpty())
                    writeFile(outside + c.file, c.*state);
            }
        };
        place(&Case::atBackup);
        BackupEnvironment env = environment();
        env.transferFolder = [&] { return outside; };
        const QString backups = target + (compressed ? "/zip" : "/copie");
        BackupEngine(env).StandardBackup(backups, compressed);
        EXPECT_FALSE(QFile::exists(data + "SOC1/" + BackupEngine::transferRecordName())) << "the record stays in the backup";
        place(&Case::atRestore);
        // The later bytes are the company's own transfers': noted as each run notes them.
        QByteArray noted;
        for (const Case& c : cases)
            if (!c.atRestore.isEmpty() && c.atRestore != c.atBackup) {
                const qsizetype from = c.atRestore.startsWith(c.atBackup) ? c.atBackup.size() : 0;
                noted += QByteArray(c.file) + '\t' + QByteArray::number(from) + '\t' + QByteArray::number(c.atRestore.size()) + '\t'
                    + QCryptographicHash::hash(c.atRestore.mid(from), QCryptographicHash::Sha1).toHex() + '\n';
            }
        writeFile(data + "SOC1/" + fo::transfer::WrittenRangesNoteName, noted);
        asked.clear();
        BackupEngine restore(env);
        restore.setTypeSR("2");
        restore.StandardRestore(backups, compressed);
        const QString aside = data + "SOC1/TransfertsEcartes-20261212-183005";
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.last().contains("mis de côté dans " + QDir::toNativeSeparators(aside))) << asked.join("\n").toStdString();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.file);
            EXPECT_EQ(restoredBytes(outside + c.file), c.afterRestore.isEmpty() ? "(missing)" : c.afterRestore);
            EXPECT_EQ(restoredBytes(aside + "/DossierTransfert/" + c.file), c.setAside.isEmpty() ? "(missing)" : c.setAside);
        }
        EXPECT_FALSE(QFile::exists(data + "SOC1/" + BackupEngine::transferRecordName()));
        EXPECT_FALSE(QFile::exists(aside + "/~EnAttente"));
        EXPECT_FALSE(QFile::exists(aside + "/~ARemettre"));
        QDir(aside).removeRecursively();
    }
}

// A copy into the data folder (a method's folder edited in the profile, a link, another spelling)
// would be the company copied onto itself: refused, the company left whole.
TEST_F(BackupRestoreTest, ACopyIntoTheDataFolderIsRefusedAndTheCompanyStaysWhole)
{
    ASSERT_TRUE(QFile::link(tmp.path() + "/data", tmp.path() + "/lien"));
    const QString targets[] = { data, tmp.path() + "/data", tmp.path() + "/./data/", tmp.path() + "/backups/../data",
        tmp.path() + "/lien" };
    for (const QString& to : targets) {
        SCOPED_TRACE(to.toStdString());
        asked.clear();
        BackupEngine(environment()).StandardBackup(to, false);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.last().contains("Vous ne pouvez pas sauvegarder dans le repertoire de l'application"))
            << asked.last().toStdString();
        EXPECT_TRUE(snapshot(data + "SOC1") == companyBefore);
    }
}

// A backup's record names the transfer folder it was taken with; an archive (or a copy) whose record
// names another folder than the one the company's settings name, here another company's folder,
// leaves that folder's files where they are.
TEST_F(BackupRestoreTest, ARecordNamingAnotherFolderThanTheSettingsLeavesItsFilesAlone)
{
    QDir().mkpath(data + "SOC2");
    writeFile(data + "SOC2/Vestrel.mdb", "the other company's database");
    const QString settings = tmp.path() + "/compta/";
    QDir().mkpath(settings);
    // The settings name a folder of their own, or (written the same way) that company's folder.
    for (const bool compressed : { true, false, true }) {
        const bool settingsNameIt = compressed && QDir(target + "/copie").exists();
        SCOPED_TRACE(compressed ? (settingsNameIt ? "archive, settings naming it" : "archive") : "copy");
        writeFile(data + "SOC2/ECRBQ.DAT", "saved records");
        BackupEnvironment env = environment();
        env.transferFolder = [&] { return data + "SOC2/"; };
        const QString backups = target + (compressed ? "/zip" : "/copie");
        BackupEngine(env).StandardBackup(backups, compressed);
        writeFile(data + "SOC2/ECRBQ.DAT", "saved records, the other company's records");
        writeFile(data + "SOC2/ECRVT.DAT", "the other company's records");
        writeFile(data + "SOC2/TRANSFERT.JNL", "the other company's journal");
        env.transferFolder = [&] { return settingsNameIt ? data + "SOC2/" : settings; };
        asked.clear();
        BackupEngine restore(env);
        restore.setTypeSR("2");
        restore.StandardRestore(backups, compressed);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_FALSE(asked.join("\n").contains("annulée")) << asked.join("\n").toStdString();
        EXPECT_FALSE(asked.join("\n").contains("mis de côté")) << asked.join("\n").toStdString();
        EXPECT_EQ(restoredBytes(data + "SOC2/ECRBQ.DAT"), "saved records, the other company's records");
        EXPECT_EQ(restoredBytes(data + "SOC2/ECRVT.DAT"), "the other company's records");
        EXPECT_EQ(restoredBytes(data + "SOC2/TRANSFERT.JNL"), "the other company's journal");
    }
}

// A company's backup restored over another company (its archive copied under that company's name)
// leaves alone the transfer folder the two share: those files are the other company's.
TEST_F(BackupRestoreTest, ABackupRestoredOverAnotherCompanyLeavesThatCompanysTransferFiles)
{
    const QString outside = tmp.path() + "/compta/";
    writeFile(outside + "ECRBQ.DAT", "saved records");
    BackupEnvironment env = environment();
    env.transferFolder = [&] { return outside; };
    BackupEngine(env).StandardBackup(target, true);
    ASSERT_TRUE(QFile::copy(target + "/SOC1.zip", target + "/SOC2.zip"));
    QDir().mkpath(data + "SOC2");
    for (const QString& name : QDir(data + "SOC1").entryList(QDir::Files | QDir::Hidden))
        QFile::copy(data + "SOC1/" + name, data + "SOC2/" + name);
    writeFile(outside + "ECRBQ.DAT", "saved records, the other company's records");
    writeFile(outside + "ECRVT.DAT", "the other company's records");

    env.folderName = "SOC2";
    asked.clear();
    BackupEngine restore(env);
    restore.setTypeSR("2");
    restore.StandardRestore(target, true);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), "Restauration|i#La restauration est terminée.");
    EXPECT_EQ(restoredBytes(outside + "ECRBQ.DAT"), "saved records, the other company's records");
    EXPECT_EQ(restoredBytes(outside + "ECRVT.DAT"), "the other company's records");
}

// A restore killed once the restored folder took the company's place, before the files set
// aside left it: the opening removes each one whole in its copy, no other.
TEST_F(BackupRestoreTest, TheOpeningFinishesSettingAsideTheFilesOfAKilledRestore)
{
    const QString aside = data + "SOC1/TransfertsEcartes-20261212-183005/";
    writeFile(data + "SOC1/ECRVT.DAT", "later records");
    writeFile(aside + "ECRVT.DAT", "later records");
    writeFile(data + "SOC1/ECRAC.DAT", "later records, then more");
    writeFile(aside + "ECRAC.DAT", "later records");
    writeFile(aside + "~EnAttente", "");
    BackupEngine::finishTransferSetAsides(data + "SOC1");
    EXPECT_FALSE(QFile::exists(data + "SOC1/ECRVT.DAT"));
    EXPECT_EQ(restoredBytes(data + "SOC1/ECRAC.DAT"), "later records, then more") << "a file its copy does not hold whole stays";
    EXPECT_FALSE(QFile::exists(aside + "~EnAttente"));
    EXPECT_EQ(restoredBytes(aside + "ECRVT.DAT"), "later records");
}

// A restore stopped where a killed station stops, its company moved aside and the restored
// folder not yet in its place: the next start puts the company back as it was.
TEST_F(BackupRestoreTest, ARestoreStoppedBetweenItsRenamesIsPutBackAtTheNextStart)
{
    // An older folder moved aside by a restore that could not empty it: not the one put back.
    writeFile(data + "SOC1.old/Ste.Dat", "Société d'avant-hier\r\n");
    writeFile(data + "SOC2/Ste.Dat", "Société 2\r\n");
    writeFile(data + "SOC2.old/Ste.Dat", "Société 2 d'avant\r\n");
    const QString staging = BackupEngine::makeStaging(data + "SOC1/");
    ASSERT_FALSE(staging.isEmpty());
    writeFile(staging + "/Ste.Dat", "Société restaurée\r\n");
    struct Killed {};
    EXPECT_THROW(BackupEngine::swapIn(staging, data + "SOC1/", [] { throw Killed(); }), Killed);
    ASSERT_FALSE(QFileInfo::exists(data + "SOC1")) << "the state a station killed there leaves";
    ASSERT_TRUE(fo::app::CompanyFolderOf(data, "SOC1").isEmpty());

    EXPECT_EQ(fo::app::RepairCompanyFolders(data), QStringList({"SOC1"}));
    EXPECT_EQ(fo::app::CompanyFolderOf(data, "SOC1"), data + "SOC1/");
    EXPECT_TRUE(snapshot(data + "SOC1") == companyBefore);
    // A company that is in place keeps its folder, and what was moved aside earlier stays aside.
    EXPECT_EQ(snapshot(data + "SOC2")["Ste.Dat"], "Société 2\r\n");
    EXPECT_TRUE(QFileInfo::exists(data + "SOC2.old"));
    EXPECT_TRUE(QFileInfo::exists(data + "SOC1.old"));
    EXPECT_EQ(fo::app::RepairCompanyFolders(data), QStringList());
    // A company deleted with a folder set aside long ago and no restore beside it stays deleted.
    writeFile(data + "SOC3.old/Ste.Dat", "Société 3\r\n");
    EXPECT_EQ(fo::app::RepairCompanyFolders(data), QStringList());
    EXPECT_FALSE(QFileInfo::exists(data + "SOC3"));
}

// Folders left aside by earlier restores, with a gap in their numbers (one of them removed by
// hand): the folder a killed restore moved aside last is still the one put back.
TEST_F(BackupRestoreTest, ARestoreStoppedBetweenItsRenamesPutsBackItsOwnFolderWhateverWasLeftAsideBefore)
{
    writeFile(data + "SOC1.old/Ste.Dat", "Société d'il y a trois restaurations\r\n");
    writeFile(data + "SOC1.old2/Ste.Dat", "Société d'avant-hier\r\n");
    const QString staging = BackupEngine::makeStaging(data + "SOC1/");
    ASSERT_FALSE(staging.isEmpty());
    writeFile(staging + "/Ste.Dat", "Société restaurée\r\n");
    struct Killed {};
    EXPECT_THROW(BackupEngine::swapIn(staging, data + "SOC1/", [] { throw Killed(); }), Killed);
    ASSERT_FALSE(QFileInfo::exists(data + "SOC1"));

    EXPECT_EQ(fo::app::RepairCompanyFolders(data), QStringList({"SOC1"}));
    EXPECT_TRUE(snapshot(data + "SOC1") == companyBefore);
    EXPECT_TRUE(QFileInfo::exists(data + "SOC1.old2")) << "the older folders stay aside";
}

// A restore killed while the old folder's files that the backup did not hold join the restored
// folder: the next start finishes the moves, and nothing stays aside for good.
TEST_F(BackupRestoreTest, ARestoreKilledWhileItMovesTheOldFilesIsFinishedAtTheNextStart)
{
    writeFile(data + "SOC1/STE.JNL", "journal de la société");
    writeFile(data + "SOC1/svg.dat", "dernière sauvegarde");
    writeFile(data + "SOC1/Remises/R1.BNQ", "fichier bancaire");
    QProcess station;
    station.start(fotest::selfExecutable(), fotest::childArguments("killed_restore_mover", {data}));
    ASSERT_TRUE(station.waitForFinished(30000));
    ASSERT_EQ(station.exitStatus(), QProcess::CrashExit) << station.readAllStandardError().constData();
    ASSERT_TRUE(QFileInfo::exists(data + "SOC1.old")) << "the state a station killed there leaves";

    EXPECT_EQ(fo::app::RepairCompanyFolders(data), QStringList());
    EXPECT_FALSE(QFileInfo::exists(data + "SOC1.old"));
    EXPECT_EQ(snapshot(data + "SOC1")["STE.JNL"], "journal de la société");
    EXPECT_EQ(snapshot(data + "SOC1")["svg.dat"], "dernière sauvegarde");
    EXPECT_TRUE(QFile::exists(data + "SOC1/Remises/R1.BNQ"));
    EXPECT_FALSE(QFile::exists(data + "SOC1/" + fo::app::RestoreMovesFileName()));
}

// A station killed while it rewrote "Ste.Dat" with the older rewrite left "Ste.Dat.XXXXXX".
TEST_F(BackupRestoreTest, TheTemporaryFilesOfAnOlderRewriteOfSteDatGoAtStart)
{
    writeFile(data + "SOC1/Ste.Dat.Qx7Zp2", "Société 1\r\n");
    writeFile(data + "SOC1/STE.DAT.ab12CD", "Société 1\r\n");
    writeFile(data + "SOC1/Ste.Dat.sauve", "kept: not a temporary name");
    writeFile(data + "SOC1/Ste.Dat.Qx7Zp2a", "kept: seven characters");
    writeFile(data + "SOC1/xSte.Dat.Qx7Zp2", "kept: another name");
    ASSERT_TRUE(QDir().mkpath(data + "SOC1/Ste.Dat.Rt5Uv6"));
    fo::app::RepairCompanyFolders(data);
    EXPECT_FALSE(QFile::exists(data + "SOC1/Ste.Dat.Qx7Zp2"));
    EXPECT_FALSE(QFile::exists(data + "SOC1/STE.DAT.ab12CD")) << "names are compared in any case";
    EXPECT_TRUE(QFile::exists(data + "SOC1/Ste.Dat.sauve"));
    EXPECT_TRUE(QFile::exists(data + "SOC1/Ste.Dat.Qx7Zp2a"));
    EXPECT_TRUE(QFile::exists(data + "SOC1/xSte.Dat.Qx7Zp2"));
    EXPECT_TRUE(QFileInfo(data + "SOC1/Ste.Dat.Rt5Uv6").isDir()) << "a folder is no temporary file";
    EXPECT_TRUE(QFile::exists(data + "SOC1/Ste.Dat"));
}

// A folder chosen by browsing may be the company's own folder, one of its kept sub-folders or the
// data folder holding it: the archive made there restores the company as it was saved, and is
// still there for another restore.
TEST_F(BackupRestoreTest, ABackupIntoTheCompanyOrBesideItRestoresWhatWasSavedAndStays)
{
    for (const QString& place : { QString(data + "SOC1"), QString(data + "SOC1/Remises"), QString(data.chopped(1)) }) {
        SCOPED_TRACE(place.toStdString());
        asked.clear();
        BackupEngine backup(environment());
        backup.StandardBackup(place, true);
        ASSERT_TRUE(asked.contains("Sauvegarde|i#La sauvegarde est terminée")) << asked.join("\n").toStdString();
        const QString archive = place + "/SOC1.zip";
        ASSERT_TRUE(QFile::exists(archive));
        EXPECT_FALSE(ZipArchive::list(archive).contains("SOC1.zip"));
        Snapshot saved = snapshot(data + "SOC1");
        saved.erase("SOC1.zip");
        const QByteArray archiveBytes = restoredBytes(archive);
        for (int restores = 0; restores < 2; ++restores) {
            writeFile(data + "SOC1/Vestrel.mdb", "changed");
            asked.clear();
            BackupEngine restore(environment());
            restore.setTypeSR("2");
            restore.StandardRestore(place, true);
            EXPECT_EQ(asked.last(), "Restauration|i#La restauration est terminée.") << restores;
            Snapshot now = snapshot(data + "SOC1");
            now.erase("SOC1.zip");
            EXPECT_EQ(now, saved) << restores;
            EXPECT_EQ(restoredBytes(archive), archiveBytes) << restores;
        }
        QFile::remove(archive);
    }
}

// The manifest is Windows-1252: a file whose name holds a character it lacks is saved and
// restored like any other, without the restore calling it missing. A manifest written before,
// with "?" in its place, is read the same way.
TEST_F(BackupRestoreTest, AFileNamedOutsideWindows1252IsNotCalledMissingAtRestore)
{
    const QStringList names = {QString::fromUtf8("Plan Łódź.pdf"), QString::fromUtf8("漢字.txt"), QString::fromUtf8("a😀b.txt")};
    for (const QString& name : names)
        writeFile(data + "SOC1/" + name, name.toUtf8());
    BackupEngine backup(environment());
    backup.StandardBackup(target, false);
    ASSERT_EQ(asked, QStringList({"Sauvegarde|i#La sauvegarde est terminée"}));
    for (const QString& name : names)
        ASSERT_TRUE(QFile::exists(target + "/SOC1/" + name)) << name.toStdString();

    for (const QString& name : names)
        writeFile(data + "SOC1/" + name, "changed since");
    asked.clear();
    answers = {1, 1};
    BackupEngine restore(environment());
    restore.setTypeSR("2");
    restore.StandardRestore(target, false);
    for (const QString& question : asked)
        EXPECT_FALSE(question.contains("n'a pu être trouvé")) << question.toStdString();
    for (const QString& name : names)
        EXPECT_EQ(restoredBytes(data + "SOC1/" + name), name.toUtf8()) << name.toStdString();

    // The copy really lacks one of them: that one is still called missing.
    QFile::remove(target + "/SOC1/" + names[1]);
    asked.clear();
    answers = {1, 2};
    BackupEngine again(environment());
    again.setTypeSR("2");
    again.StandardRestore(target, false);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].startsWith("Restauration|!#Le fichier ")) << asked[1].toStdString();
    EXPECT_TRUE(asked[1].contains("n'a pu être trouvé"));
}
