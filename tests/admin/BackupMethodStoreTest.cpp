// The user methods of the profile: contiguous sections, names as stored, checks, the default kept
// by name, and the advanced run's arguments and stamp.
#include "admin/backup/BackupEngine.h"
#include "admin/backup/BackupMethods.h"

#include "platform/win/FakeLauncher.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include "support/AwkwardTexts.h"
#include "support/QtPrinters.h"

using namespace fo::admin;

namespace {

// An in-memory profile: each value sits under "section/key", and a missing key reads back as an
// empty string. The writes counter lets a test show that a refused save wrote no key at all.
struct Profile {
    QMap<QString, QString> keys;
    int writes = 0;
    // The reader and writer capture this, so a store made here must not outlive its Profile.
    BackupMethodStore store()
    {
        return BackupMethodStore([this](const QString& s, const QString& k) { return keys.value(s + "/" + k); },
            [this](const QString& s, const QString& k, const QString& v) {
                ++writes;
                keys[s + "/" + k] = v;
            });
    }
    // The Nom key of section n, empty when that section holds no method.
    QString name(int n) const { return keys.value(BackupMethodStore::sectionName(n) + "/Nom"); }
};

// Only the name and folder are set. The tests rely on BackupMethod's defaults for the rest, which
// they read back as a standard, uncompressed method.
BackupMethod standard(const QString& name, const QString& folder = "/sauve")
{
    BackupMethod m;
    m.name = name;
    m.folder = folder;
    return m;
}

TEST(BackupMethodStoreTest, SavingFillsTheFirstFreeSectionAndStopsAtTheMaximum)
{
    Profile p;
    // Sections 0 to 97 are taken directly on the profile, so 98 is the only free section the save
    // can find.
    for (int n = 0; n < 98; ++n)
        p.keys[BackupMethodStore::sectionName(n) + "/Nom"] = QString("M%1").arg(n);
    int section = -1;
    // The name is trimmed before it is stored. The confirm callback is empty because no namesake
    // exists to ask about.
    EXPECT_EQ(p.store().save(standard("  Nouvelle  "), true, {}, &section), BackupMethodStore::SaveOutcome::Written);
    EXPECT_EQ(section, 98);
    EXPECT_EQ(p.name(98), "Nouvelle");
    EXPECT_EQ(p.keys["Méthode 98/Standard"], "1");
    EXPECT_EQ(p.keys["Méthode 98/Restauration"], "/sauve");

    // The write count is taken here so the Full outcome can be shown to touch no key.
    const int before = p.writes;
    EXPECT_EQ(p.store().save(standard("Encore"), true, {}), BackupMethodStore::SaveOutcome::Full);
    EXPECT_EQ(p.writes, before);
    EXPECT_EQ(p.store().find("Encore"), -1);
}

TEST(BackupMethodStoreTest, ANamesakeIsOverwrittenOnlyWhenModifiedAndConfirmed)
{
    Profile p;
    auto store = p.store();
    // Thirty A's and a B make 31 characters, and the test expects the stored name to be cut to the
    // thirty A's.
    const QString longName = QString(30, 'A') + "B";
    BackupMethod zip = standard(longName, "/sauve/zip/");
    zip.compressed = true;
    ASSERT_EQ(store.save(zip, true, {}), BackupMethodStore::SaveOutcome::Written);
    EXPECT_EQ(p.name(0), QString(30, 'A'));
    // The trailing slash of "/sauve/zip/" is dropped, and a compressed standard method is stamped
    // "1 (+)" instead of "1".
    EXPECT_EQ(p.keys["Méthode 0/Sauvegarde"], "/sauve/zip");
    EXPECT_EQ(p.keys["Méthode 0/Standard"], "1 (+)");
    EXPECT_TRUE(store.load(0)->compressed);

    // The name compared after its cut: the 31-character name is the same method.
    int asked = 0;
    // Thirty A's and a C are cut to the same thirty A's, so this is the namesake of section 0.
    BackupMethod again = standard(QString(30, 'A') + "C", "/ailleurs");
    // Not modified gives Kept without calling the confirm callback, so asked stays 0.
    EXPECT_EQ(store.save(again, false, [&] { return ++asked, true; }), BackupMethodStore::SaveOutcome::Kept);
    EXPECT_EQ(asked, 0);
    // Modified, but the confirm callback refuses: the method is kept and the folder is unchanged.
    EXPECT_EQ(store.save(again, true, [&] { return ++asked, false; }), BackupMethodStore::SaveOutcome::Kept);
    EXPECT_EQ(p.keys["Méthode 0/Sauvegarde"], "/sauve/zip");
    // Modified and confirmed: section 0 is overwritten in place, and section 1 stays free.
    EXPECT_EQ(store.save(again, true, [&] { return ++asked, true; }), BackupMethodStore::SaveOutcome::Written);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(p.keys["Méthode 0/Sauvegarde"], "/ailleurs");
    EXPECT_EQ(p.name(1), "");

    BackupMethod advanced;
    advanced.name = "Bande";
    advanced.standard = false;
    advanced.backupCommands = "tar -cf /dev/st0 $Dossier\r\necho fin";
    advanced.restoreCommands = "tar -xf /dev/st0";
    ASSERT_EQ(store.save(advanced, true, {}), BackupMethodStore::SaveOutcome::Written);
    EXPECT_EQ(p.keys["Méthode 1/Standard"], "0");
    // The CRLF between the commands is stored as "<>" so that the commands fit on one profile
    // line.
    EXPECT_EQ(p.keys["Méthode 1/Sauvegarde"], "tar -cf /dev/st0 $Dossier<>echo fin");
    const auto loaded = store.load(1);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->standard);
    // Reading back turns each "<>" into "\n".
    EXPECT_EQ(loaded->backupCommands, "tar -cf /dev/st0 $Dossier\necho fin");
    // The overwrite in section 0 used an uncompressed method, so the compressed flag from the
    // first save is gone.
    EXPECT_FALSE(store.load(0)->compressed);
}

TEST(BackupMethodStoreTest, DeletingKeepsTheSectionsContiguousAndTheDefaultByName)
{
    Profile p;
    auto store = p.store();
    for (const char* name : {"Un", "Deux", "Trois", "Quatre", "Cinq"})
        store.save(standard(name), true, {});
    // The five methods fill sections 0 to 4. The name is trimmed before the search, and the result
    // is the removed section, 3.
    EXPECT_EQ(store.remove(" Quatre "), 3);
    EXPECT_EQ(store.names(), QStringList({"Un", "Deux", "Trois", "Cinq"}));
    // The sections after the removed one move down one place, and the old last section's keys are
    // emptied.
    EXPECT_EQ(p.name(3), "Cinq");
    EXPECT_EQ(p.name(4), "");
    EXPECT_EQ(p.keys["Méthode 4/Standard"], "");
    EXPECT_EQ(store.remove("Absente"), -1);

    // Positions in the method list: 0 the standard method, n + 1 section n.
    struct Case {
        int defaut, removed, expected;
    } cases[] = {{0, 3, 0}, {2, 3, 2}, {4, 3, 0}, {5, 3, 4}, {1, 0, 0}, {3, -1, 3}};
    // The default is a list position, where section n is position n + 1. With the default at 4 and
    // section 3 removed, the default's own method is gone, so it falls back to 0. With the default
    // at 5, section 4 moves down to 3, so the default becomes position 4. A default before the
    // removed section, or a removal of -1, leaves the default as it was.
    for (const Case& c : cases)
        EXPECT_EQ(BackupMethodStore::defaultAfterRemoval(c.defaut, c.removed), c.expected) << c.defaut << "/" << c.removed;
}

// Two stations on the shared profile: one deletes its methods while the other saves new ones.
// No method is lost, doubled or mixed with another's keys, and the sections stay contiguous, so
// every list position still runs the method it shows.
TEST(BackupMethodStoreTest, StationsSavingAndDeletingTogetherKeepEveryMethodOnceAndContiguous)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Vestrel.ini");
    // Both stores read and write the same ini file through the path they are given.
    auto here = BackupMethodStore::onProfile([path] { return path; });
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(here.save(standard(QString("A%1").arg(i), QString("/sauve/A%1").arg(i)), true, {}),
            BackupMethodStore::SaveOutcome::Written);
    std::atomic<int> failures {0};
    // While this thread saves B0 to B15, the main thread removes A0 to A7. Any save that is not
    // Written, and any remove that returns below 0, counts as a failure.
    std::thread other([&] {
        auto there = BackupMethodStore::onProfile([path] { return path; });
        for (int i = 0; i < 16; ++i)
            if (there.save(standard(QString("B%1").arg(i), QString("/sauve/B%1").arg(i)), true, {})
                != BackupMethodStore::SaveOutcome::Written)
                ++failures;
    });
    for (int i = 0; i < 8; ++i)
        if (here.remove(QString("A%1").arg(i)) < 0)
            ++failures;
    other.join();
    EXPECT_EQ(failures, 0);

    QStringList expected;
    for (int i = 0; i < 16; ++i)
        expected << QString("B%1").arg(i);
    QStringList found;
    // After the join, sections 0 to 15 must each hold a method whose folder is "/sauve/" followed
    // by its own name, which shows no keys were mixed between methods. Every section from 16 up
    // must be empty.
    for (int n = 0; n < BackupMethodStore::Sections; ++n) {
        const auto m = here.load(n);
        if (n < 16) {
            ASSERT_TRUE(m) << "a gap at section " << n;
            EXPECT_EQ(m->folder, "/sauve/" + m->name) << "section " << n;
            found << m->name;
        } else {
            // gtest builds the message only when the check fails, and only then does m hold a
            // method, so m->name is read only in that case.
            EXPECT_FALSE(m) << "section " << n << " holds " << m->name.toStdString();
        }
    }
    // Both lists are sorted before the comparison, so the order of the sections does not matter.
    // Each B must still appear exactly once.
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
}

TEST(BackupMethodStoreTest, ChecksRefuseWhatCannotBeSaved)
{
    // The application root ends with a slash. The cases expect it to be refused with or without
    // its slash, and in any case, while a folder below it is accepted.
    const QString root = "/srv/fondral/";
    struct Case {
        const char* name;
        bool standard;
        const char* folder;
        const char* backup;
        const char* restore;
        // An empty refusal means the method must pass the checks.
        const char* refusal; // "" accepted
    } cases[] = {
        {"  ", true, "/sauve", "", "", "Le nom doit être renseigné"},
        {"A", true, " ", "", "", "Le chemin doit être renseigné"},
        {"A", true, "1:/x", "", "", "L'unité saisie n'est pas valide : 1: ."},
        {"A", true, "sauve", "", "", "L'unité saisie n'est pas valide : sa ."},
        {"A", true, "/SRV/fondral", "", "", "Vous ne pouvez pas sauvegarder dans le repertoire de l'application ."},
        {"A", true, "/srv/fondral/", "", "", "Vous ne pouvez pas sauvegarder dans le repertoire de l'application ."},
        {"A", true, "/srv/fondral/copies", "", "", ""},
        {"A", true, "E:\\copies", "", "", ""},
        {"A", false, "", " ", "x", "Les commandes de sauvegarde doivent être renseignées"},
        {"A", false, "", "x", "", "Les commandes de restauration doivent être renseignées"},
        {"A", false, "", "x", "y", ""},
        {"A", true, "/home/łukasz/Sauvegardes", "", "",
            "Le caractère « ł » (U+0142) ne peut pas être enregistré en Windows-1252."},
        {"Łódź", true, "/sauve", "", "", "Le caractère « Ł » (U+0141) ne peut pas être enregistré en Windows-1252."},
        {"A", false, "", "zip a😀b", "y", "Le caractère « 😀 » (U+1F600) ne peut pas être enregistré en Windows-1252."},
        {"A", false, "", "x", "cp 漢字", "Le caractère « 漢 » (U+6F22) ne peut pas être enregistré en Windows-1252."},
        {"Zoë’s €", true, "/home/zoë/Œuvre", "", "", ""},
    };
    for (const Case& c : cases) {
        BackupMethod m;
        m.name = c.name;
        m.standard = c.standard;
        m.folder = c.folder;
        m.backupCommands = c.backup;
        m.restoreCommands = c.restore;
        const auto refusal = BackupMethodStore::check(m, root);
        // A method with no refusal compares as an empty QString, which matches the "" cases.
        EXPECT_EQ(refusal ? refusal->text : QString(), QString(c.refusal)) << c.folder;
    }
}

// A method accepted by the checks is found again by its name on the profile, with its folder or
// commands as typed, over the awkward texts; one refused names its character.
TEST(BackupMethodStoreTest, MethodsReadBackOverAwkwardTexts)
{
    QTemporaryDir dir;
    auto store = BackupMethodStore::onProfile([path = dir.filePath("Vestrel.ini")] { return path; });
    int saved = 0;
    // Each awkward text is tried both as a standard and as an advanced method. The "M<count> "
    // prefix at the front keeps each name distinct, even after a cut.
    for (const QString& value : fotest::awkwardTexts(BackupMethodStore::NameLength)) {
        for (const bool isStandard : {true, false}) {
            BackupMethod m;
            m.name = QString("M%1 ").arg(saved) + value;
            m.standard = isStandard;
            m.folder = "/sauve/" + value;
            m.backupCommands = "zip " + value;
            m.restoreCommands = "unzip " + value;
            if (const auto refusal = BackupMethodStore::check(m, "/srv/fondral")) {
                // A refusal is allowed only for a text with a character outside Windows-1252 or
                // with a line break. Any other text must be saved.
                EXPECT_TRUE(fotest::outsideCp1252(value) || value.contains('\n') || value.contains('\r'))
                    << value.toStdString() << ": " << refusal->text.toStdString();
                continue;
            }
            EXPECT_FALSE(fotest::outsideCp1252(value)) << value.toStdString();
            int section = -1;
            // The confirm callback always agrees, so a namesake is overwritten and the save must
            // still return Written.
            ASSERT_EQ(store.save(m, true, [] { return true; }, &section), BackupMethodStore::SaveOutcome::Written);
            EXPECT_EQ(store.find(m.name), section) << value.toStdString();
            const auto back = store.load(section);
            ASSERT_TRUE(back);
            if (isStandard) {
                // The expected folder is trimmed and loses every trailing slash or backslash, so "
                // /sauve/x//" becomes "/sauve/x".
                QString folder = m.folder.trimmed();
                while (folder.endsWith('/') || folder.endsWith('\\'))
                    folder.chop(1);
                EXPECT_EQ(back->folder, folder) << value.toStdString();
            } else {
                // Commands are stored one line each: a CRLF comes back as the line end of the box.
                EXPECT_EQ(back->backupCommands, m.backupCommands.trimmed().replace("\r\n", "\n")) << value.toStdString();
                EXPECT_EQ(back->restoreCommands, m.restoreCommands.trimmed().replace("\r\n", "\n")) << value.toStdString();
            }
            // After 90 saves, every method is removed through section 0, since each removal moves
            // the rest down. The store is then empty again and never fills.
            if (++saved == 90) {
                for (int n = 0; n < 90; ++n)
                    store.remove(store.load(0)->name);
                saved = 0;
            }
        }
    }
}

TEST(BackupMethodStoreTest, TheFolderNameIsOneArgumentAndOnlySuccessStampsTheBackup)
{
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/";
    // The folder name holds a space and a semicolon, and it must reach the launcher as one
    // argument in place of $Dossier.
    QDir().mkpath(data + "a b;rm x");
    fo::win::FakeLauncher launcher;
    BackupEnvironment env;
    env.dataRoot = data;
    env.folderName = "a b;rm x";
    env.launcher = &launcher;
    QStringList progress, asked;
    env.setProgress = [&](int total) { progress << QString("total %1").arg(total); };
    env.doProgress = [&](int i, const QString& text) { progress << QString::number(i) + " " + text; };
    env.ask = [&](const QString& text, const QString&, const QString&) { return asked << text, 1; };
    env.now = [] { return QDateTime(QDate(2026, 12, 13), QTime(8, 0)); };
    BackupEngine engine(env);
    engine.RunAdvancedMethod("cp -r $Dossier /sauve<>sync");
    ASSERT_EQ(launcher.requests().size(), 2u);
    // The arguments are passed split, not through a shell, so ";rm x" stays part of the name.
    EXPECT_EQ(launcher.requests()[0].arguments, QStringList({"-r", "a b;rm x", "/sauve"}));
    EXPECT_EQ(launcher.requests()[0].workingFolder, data);
    // The total is the number of commands. Each step's text shows the command with $Dossier
    // replaced, numbered from 0.
    EXPECT_EQ(progress, QStringList({"total 2", "0 cp -r a b;rm x /sauve", "1 sync"}));
    // Only a run where every command succeeded writes env.now into the stamp, as day/month/year
    // and time.
    EXPECT_EQ(BackupEngine::readBackupStamp(data + "a b;rm x"), "13/12/2026 08:00:00");

    // The stamp is removed first, so an empty read below shows that the failed run wrote none.
    QFile::remove(data + "a b;rm x/svg.dat");
    launcher.setExitCode("sync", 3);
    engine.RunAdvancedMethod("cp -r $Dossier /sauve<>sync");
    ASSERT_EQ(asked.size(), 1);
    // The failing command and its exit code are shown through ask, and asked once only.
    EXPECT_EQ(asked[0], "!#La commande suivante a échoué :@sync@Code de retour : 3");
    EXPECT_EQ(BackupEngine::readBackupStamp(data + "a b;rm x"), "");

    // Interrupted between two commands: the rest is not run and nothing is stamped.
    launcher.clear();
    int calls = 0;
    engine = BackupEngine([&] {
        BackupEnvironment e = env;
        // The first call returns false and every later one true, so the first command runs and the
        // check before the second stops the run.
        e.interrupted = [&] { return ++calls > 1; };
        return e;
    }());
    engine.RunAdvancedMethod("cp -r $Dossier /sauve<>echo fin");
    EXPECT_EQ(launcher.requests().size(), 1u);
    EXPECT_EQ(asked.last(), "!#Traitement interrompu.");
    EXPECT_EQ(BackupEngine::readBackupStamp(data + "a b;rm x"), "");
}

} // namespace

namespace {

// A company brought from another system may spell its stamp file "SVG.DAT": it is the stamp,
// read and written under its own spelling, never a second file beside it.
TEST(BackupStampTest, TheStampFileIsOneNameWhateverItsCase)
{
    for (const char* spelling : {"svg.dat", "SVG.DAT", "Svg.Dat"}) {
        SCOPED_TRACE(spelling);
        QTemporaryDir tmp;
        const QString folder = tmp.path() + "/SOC1/";
        QDir().mkpath(folder);
        // The stamp is written as "svg.dat" and then renamed to the spelling under test.
        BackupEngine::writeBackupStamp(folder, QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
        if (QString(spelling) != "svg.dat")
            ASSERT_TRUE(QFile::rename(folder + "svg.dat", folder + spelling));
        EXPECT_EQ(BackupEngine::readBackupStamp(folder), "01/12/2026 09:00:00");
        BackupEngine::writeBackupStamp(folder, QDateTime(QDate(2029, 12, 31), QTime(23, 59, 59)));
        EXPECT_EQ(BackupEngine::readBackupStamp(folder), "31/12/2029 23:59:59");
        // The folder must hold exactly one file, under the renamed spelling, so the second write
        // reused that file and did not add a new one.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {spelling});
    }
}

} // namespace
