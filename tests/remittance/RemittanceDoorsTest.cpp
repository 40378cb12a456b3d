// The remittance's doors (the medium folder the settings name, the notes of the company, the
// listing of a base) over a hostile table: a link to another company's file, a link to a folder
// outside, a name the program did not write, a case twin, a full disk, a read-only folder. Nothing
// outside the company or the medium is read, written, removed or sent; each refusal names the file
// and the reason. The victims are files of the test's own temporary folder.
#include "RemittanceFixture.h"
#include "core/state/ProgramState.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/RemittanceFiles.h"
#include "remittance/RemittanceNotes.h"
#include "remittance/RemittanceRun.h"
#include "remittance/UnsentRemittances.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace fo::remittance;

namespace {

QString sha1(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString make(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

// A small file system of its own at the path, full or read-only, for the scope.
class SmallDisk {
public:
    // files: written on it before it is filled or made read-only.
    SmallDisk(const QString& path, bool readOnly, const std::vector<std::pair<QString, QByteArray>>& files = {}) : m_path(path)
    {
        QDir().mkpath(path);
        m_mounted = ::mount("tmpfs", qPrintable(path), "tmpfs", 0, "size=64k") == 0;
        if (!m_mounted)
            return;
        for (const auto& [name, bytes] : files)
            make(path + QLatin1Char('/') + name, bytes);
        if (readOnly) {
            m_mounted = ::mount("tmpfs", qPrintable(path), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
        } else {
            // Filled to the last byte.
            QFile filler(path + QStringLiteral("/plein.dat"));
            if (filler.open(QIODevice::WriteOnly))
                while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) { }
        }
    }
    ~SmallDisk()
    {
        if (m_mounted || QFileInfo(m_path).isDir())
            ::umount2(qPrintable(m_path), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

class RemittanceDoorsTest : public ::testing::Test {
protected:
    // root/DEMO the company, root/DEMO2 another one (both in the data folder), root/../outside the
    // victims outside, medium the folder the settings name.
    QTemporaryDir root;
    QTemporaryDir outside;
    QTemporaryDir mediums;
    std::unique_ptr<fotest::RemittanceDatabase> data;
    QString profileBefore, dataBefore;
    QString victim, otherBills;

    QString company() const { return root.filePath(QStringLiteral("DEMO")); }

    void SetUp() override
    {
        QDir(root.path()).mkpath(QStringLiteral("DEMO/Remises"));
        data = std::make_unique<fotest::RemittanceDatabase>(company(), true);
        fotest::addBankJournal(*data->db);
        profileBefore = fo::core::programState().companyProfile;
        dataBefore = fo::core::programState().dataFolder;
        fo::core::programState().companyProfile = QDir(company()).filePath(QStringLiteral("Ste.ini"));
        fo::core::programState().dataFolder = root.path();
        victim = make(root.filePath(QStringLiteral("DEMO2/Vestrel.mdb")), "DEMO2 database");
        otherBills = make(root.filePath(QStringLiteral("DEMO2/Remises/Remise-5/LCR.BNQ")), "DEMO2 bills 5");
        make(outside.filePath(QStringLiteral("secret.txt")), "outside secret");
    }
    void TearDown() override
    {
        fo::core::programState().companyProfile = profileBefore;
        fo::core::programState().dataFolder = dataBefore;
    }

    void victimsWhole() const
    {
        EXPECT_EQ(bytesOf(victim), QByteArray("DEMO2 database"));
        EXPECT_EQ(bytesOf(otherBills), QByteArray("DEMO2 bills 5"));
        EXPECT_EQ(bytesOf(outside.filePath(QStringLiteral("secret.txt"))), QByteArray("outside secret"));
    }

    RemittanceRequest request(const QString& folder)
    {
        RemittanceRequest r = fotest::billsRemittance(folder, 0, -1);
        r.file.bankCode = QStringLiteral("30004");
        r.file.branchCode = QStringLiteral("00123");
        r.file.account = QStringLiteral("12345678901");
        r.file.issuer = QStringLiteral("123456");
        r.file.companyName = QStringLiteral("Martin");
        RemittanceLine l;
        l.numRgl = data->addPayment({});
        l.nom = QStringLiteral("Client");
        l.rib = QStringLiteral("30002004500000123456789");
        l.acp = QStringLiteral("O");
        l.amount = fo::vb::Currency::fromUnits(100);
        r.lines.push_back(l);
        return r;
    }

    struct SendingLink : BankFileHandOver {
        QStringList sent;
        bool handOver(const BankFileDelivery& d, QString&) override
        {
            sent << d.path;
            return true;
        }
    };
};

// The medium folder the settings name: a run, the clearing of the medium and a cancellation write,
// name and remove nothing outside it nor anything of another company's on it.
TEST_F(RemittanceDoorsTest, TheMediumFolderSettingOverAHostileTable)
{
    SendingLink link;
    struct Case {
        const char* what;
        bool ownFolder; // a folder of its own for the bank link, else the medium's root
        std::function<void(const QString& medium)> set;
        QStringList said; // what the refusal says; empty: the remittance is made
        std::function<void(const QString& medium)> check;
    };
    const QString empty = outside.filePath(QStringLiteral("vide"));
    QDir().mkpath(empty);
    const Case cases[] = {
        { "a link to another company's file", false,
            [&](const QString& m) { ASSERT_TRUE(QFile::link(victim, m + QStringLiteral("/LCR.BNQ"))); },
            { QStringLiteral("LCR.BNQ"), QStringLiteral("déjà sur le support") },
            [&](const QString& m) {
                EXPECT_FALSE(ClearMedium(m)) << "a link is never removed as the medium's bank file";
                EXPECT_TRUE(QFileInfo(m + QStringLiteral("/LCR.BNQ")).isSymLink());
            } },
        { "a link to a folder outside", true,
            [&](const QString& m) { ASSERT_TRUE(QFile::link(empty, m + QStringLiteral("/Remise-1"))); },
            { QStringLiteral("Remise-1"), QStringLiteral("en dehors") },
            [&](const QString&) { EXPECT_TRUE(QDir(empty).isEmpty()) << "written outside"; } },
        { "names the program did not write (another company's)", true,
            [&](const QString& m) {
                make(m + QStringLiteral("/~Remise-3.LCR.BNQ.DEMO2.aBcDeF"), "DEMO2 writing");
                make(m + QStringLiteral("/Remise-1/LCR.BNQ"), "DEMO2 bills 1");
            },
            {},
            [&](const QString& m) {
                CancellationRequest cancel;
                cancel.number = 1;
                cancel.fileBases = QStringList { m };
                ASSERT_TRUE(CancelRemittance(cancel).done);
                EXPECT_EQ(bytesOf(m + QStringLiteral("/~Remise-3.LCR.BNQ.DEMO2.aBcDeF")), QByteArray("DEMO2 writing"));
                EXPECT_EQ(bytesOf(m + QStringLiteral("/Remise-1/LCR.BNQ")), QByteArray("DEMO2 bills 1"));
                EXPECT_FALSE(QFileInfo::exists(m + QStringLiteral("/Remise-1_2"))) << "its own file stays";
            } },
        { "a case twin", false, [&](const QString& m) { make(m + QStringLiteral("/lcr.bnq"), "DEMO2 bills"); },
            { QStringLiteral("LCR.BNQ"), QStringLiteral("déjà sur le support") },
            [&](const QString& m) { EXPECT_EQ(bytesOf(m + QStringLiteral("/lcr.bnq")), QByteArray("DEMO2 bills")); } },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString medium = mediums.filePath(QStringLiteral("m%1").arg(++n));
        QDir().mkpath(medium);
        data->prefs[QStringLiteral("REMDOSSIER")] = medium;
        c.set(medium);
        RemittanceRequest r = request(medium);
        if (c.ownFolder)
            r.handOver = &link;
        const RemittanceOutcome out = RunRemittance(r);
        EXPECT_EQ(out.done, c.said.isEmpty()) << out.message.toStdString();
        for (const QString& said : c.said)
            EXPECT_TRUE(out.message.contains(said)) << out.message.toStdString();
        if (!out.done)
            EXPECT_EQ(data->field(r.lines[0].numRgl, "NumRemise").toLong(), 0);
        c.check(medium);
        victimsWhole();
    }
}

// The same medium full, then read-only: refused with the disk's reason naming the file, nothing
// left on it, the payments free.
TEST_F(RemittanceDoorsTest, AFullOrReadOnlyMediumSaysItsReasonNamingTheFile)
{
    for (const bool readOnly : { false, true }) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        const QString medium = mediums.filePath(readOnly ? QStringLiteral("ro") : QStringLiteral("full"));
        const SmallDisk disk(medium, readOnly,
            readOnly ? std::vector<std::pair<QString, QByteArray>> { { QStringLiteral("~Remise-46.LCR.BNQ.DEMO.aBcDeF"), "DEMO's own leftover" } }
                     : std::vector<std::pair<QString, QByteArray>> {});
        if (!disk.mounted())
            GTEST_SKIP() << "no right to mount a small file system here";
        const QStringList before = QDir(medium).entryList(QDir::Files | QDir::Hidden);
        data->prefs[QStringLiteral("REMDOSSIER")] = medium;
        const RemittanceRequest r = request(medium);
        const RemittanceOutcome out = RunRemittance(r);
        EXPECT_FALSE(out.done);
        EXPECT_TRUE(out.message.contains(readOnly ? QStringLiteral("protégé en écriture") : QStringLiteral("Le disque est plein")))
            << out.message.toStdString();
        EXPECT_TRUE(out.message.contains(QDir::toNativeSeparators(medium))) << out.message.toStdString();
        EXPECT_FALSE(out.message.contains(QStringLiteral("sauvegarde"))) << out.message.toStdString();
        EXPECT_EQ(QDir(medium).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_EQ(data->field(r.lines[0].numRgl, "NumRemise").toLong(), 0);
        // The opening leaves the read-only medium as it is, and says no file removed.
        QStringList left;
        EXPECT_TRUE(TidyRemittanceFilesAtOpening(&left).isEmpty());
        EXPECT_EQ(QDir(medium).entryList(QDir::Files | QDir::Hidden), before);
    }
    victimsWhole();
}

// The company's notes (in its profile or database) for numbers without a remittance, and for a
// standing remittance sent again: each names a file the program did not write there, reached by a
// link, a case twin or another company's folder; the opening removes and names none of them, the
// bank is handed none.
TEST_F(RemittanceDoorsTest, TheProfileNotesOverAHostileTable)
{
    const QString medium = mediums.filePath(QStringLiteral("cle"));
    QDir().mkpath(medium);
    data->prefs[QStringLiteral("REMDOSSIER")] = medium;
    const QString victimSum = sha1("DEMO2 database");
    const QString victimSize = QString::number(QByteArray("DEMO2 database").size());
    // A link to another company's file under the program's names.
    ASSERT_TRUE(QFile::link(victim, medium + QStringLiteral("/LCR.BNQ")));
    ASSERT_TRUE(QFile::link(victim, medium + QStringLiteral("/~Remise-32.LCR.BNQ.DEMO.aBcDeF")));
    QDir().mkpath(medium + QStringLiteral("/Remise-33"));
    ASSERT_TRUE(QFile::link(victim, medium + QStringLiteral("/Remise-33/LCR.BNQ")));
    // A link to a folder outside.
    const QString far = make(outside.filePath(QStringLiteral("dir/LCR.BNQ")), "DEMO2 database");
    make(outside.filePath(QStringLiteral("dir/~Remise-34.LCR.BNQ.DEMO.aBcDeF")), "DEMO2 database");
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("dir")), medium + QStringLiteral("/lien")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("dir")), medium + QStringLiteral("/Remise-35")));
    // Names the program did not write: a file not a bank file with the noted digest, another
    // company's bank file in the data folder.
    const QString notes = make(medium + QStringLiteral("/notes.txt"), "DEMO2 database");
    const QString otherRun = make(medium + QStringLiteral("/~Remise-49.LCR.BNQ.DEMO2.aBcDeF"), "DEMO2 writing 49");
    // A case twin of the place a committed remittance's own file is to take.
    const QString twin = make(medium + QStringLiteral("/lcr.bnq"), "DEMO2 bills");
    const QByteArray own = "DEMO's own file 38";
    const QString ownTemporary = make(medium + QStringLiteral("/~Remise-38.VIREMENT.BNQ.DEMO.gHiJkL"), own);
    make(medium + QStringLiteral("/virement.bnq"), "DEMO2 transfers");

    const std::pair<const char*, QString> notesOf[] = {
        { "Fichier-31", medium + QStringLiteral("/LCR.BNQ|") + victimSum },
        { "EnCours-32", medium + QStringLiteral("/~Remise-32.LCR.BNQ.DEMO.aBcDeF|") + medium + QStringLiteral("/LCR.BNQ|M|") + victimSize
                + QLatin1Char('|') + victimSum },
        { "Fichier-34", medium + QStringLiteral("/lien/LCR.BNQ|") + victimSum },
        { "EnCours-34", medium + QStringLiteral("/lien/~Remise-34.LCR.BNQ.DEMO.aBcDeF|") + medium + QStringLiteral("/lien/LCR.BNQ|M|")
                + victimSize + QLatin1Char('|') + victimSum },
        { "Fichier-36", notes + QLatin1Char('|') + victimSum },
        { "EnCours-48", otherRun + QLatin1Char('|') + medium + QStringLiteral("/LCR.BNQ|M|16|") + sha1("DEMO2 writing 49") },
        { "Remise-37", QStringLiteral("../DEMO2/Remises/Remise-5/LCR.BNQ|") + sha1("DEMO2 bills 5") },
        { "EnCours-38", ownTemporary + QLatin1Char('|') + medium + QStringLiteral("/VIREMENT.BNQ|M|") + QString::number(own.size())
                + QLatin1Char('|') + sha1(own) },
    };
    for (const auto& [key, note] : notesOf)
        WriteRemittanceNote(QStringLiteral("DossiersRemise"), QLatin1String(key), note);
    data->db->Execute(QStringLiteral("INSERT INTO Remise (Numero, Montant, ModeP, Banque) VALUES (38, 10, 'V', 'BQ1')"));
    QStringList left;
    const QStringList removed = TidyRemittanceFilesAtOpening(&left);
    EXPECT_TRUE(removed.isEmpty()) << removed.join(QLatin1Char(',')).toStdString();
    for (const char* link : { "/LCR.BNQ", "/~Remise-32.LCR.BNQ.DEMO.aBcDeF", "/Remise-33/LCR.BNQ", "/lien", "/Remise-35" })
        EXPECT_TRUE(QFileInfo(medium + QLatin1String(link)).isSymLink()) << link;
    EXPECT_EQ(bytesOf(far), QByteArray("DEMO2 database"));
    EXPECT_EQ(bytesOf(outside.filePath(QStringLiteral("dir/~Remise-34.LCR.BNQ.DEMO.aBcDeF"))), QByteArray("DEMO2 database"));
    EXPECT_EQ(bytesOf(notes), QByteArray("DEMO2 database"));
    EXPECT_EQ(bytesOf(otherRun), QByteArray("DEMO2 writing 49")) << "another number's file taken for this one's";
    EXPECT_EQ(bytesOf(twin), QByteArray("DEMO2 bills"));
    EXPECT_EQ(bytesOf(medium + QStringLiteral("/virement.bnq")), QByteArray("DEMO2 transfers"));
    EXPECT_EQ(bytesOf(ownTemporary), own) << "named over a case twin, or removed";
    EXPECT_FALSE(QFileInfo::exists(medium + QStringLiteral("/VIREMENT.BNQ")));
    // The files a note named that are not the program's are told, by their name.
    EXPECT_TRUE(left.join(QLatin1Char('\n')).contains(QStringLiteral("~Remise-32.LCR.BNQ.DEMO.aBcDeF"))) << left.join(QLatin1Char('\n')).toStdString();
    victimsWhole();

    // "Renvoi des fichiers non transmis" for standing remittances whose notes name those files.
    // In the company's own folder too, a file whose bytes changed since its run is not its file.
    const QString changed = make(company() + QStringLiteral("/Remises/Remise-39/LCR.BNQ"), "changed since");
    for (const int number : { 33, 35, 37, 39 })
        data->db->Execute(QStringLiteral("INSERT INTO Remise (Numero, Montant, ModeP, Banque) VALUES (%1, 10, 'L', 'BQ1')").arg(number));
    const std::pair<int, QString> sendings[] = {
        { 33, medium + QStringLiteral("/Remise-33/LCR.BNQ") },
        { 35, medium + QStringLiteral("/Remise-35/LCR.BNQ") },
        { 37, otherBills },
        { 39, changed },
    };
    SendingLink bank;
    for (const auto& [number, path] : sendings) {
        SCOPED_TRACE(path.toStdString());
        WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Remise-%1").arg(number),
            path + QLatin1Char('|') + sha1(number == 39 ? QByteArray("bank bytes written") : bytesOf(path)));
        BankFileDelivery d;
        d.path = path;
        d.action = QStringLiteral("L");
        RememberUnsentFile(number, d);
        QStringList shown;
        ResendUnsentFiles(*data->db, bank, [](const QString&, const QString&) { return 1; }, [&](const QString& text) { shown << text; });
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QDir::toNativeSeparators(path))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("n'est pas celui que le programme a écrit"))) << shown[0].toStdString();
        ForgetUnsentFile(number);
    }
    EXPECT_TRUE(bank.sent.isEmpty()) << bank.sent.join(QLatin1Char(',')).toStdString();
    victimsWhole();
}

// What a listing of a base finds under the names a run gives its files: only this company's own
// leftovers go; a link, another company's or an older version's file outside the company, a
// spelling of other case, and any file of a base inside another company's folder stay.
TEST_F(RemittanceDoorsTest, TheFolderListingOverAHostileTable)
{
    const QString medium = mediums.filePath(QStringLiteral("cle"));
    QDir().mkpath(medium);
    data->prefs[QStringLiteral("REMDOSSIER")] = medium;
    ASSERT_TRUE(QFile::link(victim, medium + QStringLiteral("/~Remise-41.LCR.BNQ.DEMO.aBcDeF")));
    // Bases a note names: another company's folder, directly and through a link in the company.
    const QString theirs = make(root.filePath(QStringLiteral("DEMO2/Remises/~Remise-42.LCR.BNQ.DEMO.aBcDeF")), "DEMO2 file");
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("DEMO2/Remises")), company() + QStringLiteral("/Remises/autre")));
    WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Supports"),
        QStringLiteral("../DEMO2/Remises\nRemises/autre\n") + medium);
    const QStringList stay = {
        make(medium + QStringLiteral("/~Remise-43.LCR.BNQ.DEMO2.aBcDeF"), "DEMO2 writing"),
        make(medium + QStringLiteral("/~Remise-44.LCR.BNQ.aBcDeF"), "an older version's, outside the company"),
        make(medium + QStringLiteral("/~remise-45.lcr.bnq.DEMO.aBcDeF"), "another spelling"),
    };
    const QString ownLeftover = make(medium + QStringLiteral("/~Remise-47.LCR.BNQ.DEMO.aBcDeF"), "DEMO's killed run");
    const QStringList removed = TidyRemittanceFilesAtOpening();
    EXPECT_EQ(removed, QStringList { ownLeftover });
    EXPECT_FALSE(QFileInfo::exists(ownLeftover));
    EXPECT_TRUE(QFileInfo(medium + QStringLiteral("/~Remise-41.LCR.BNQ.DEMO.aBcDeF")).isSymLink());
    EXPECT_EQ(bytesOf(theirs), QByteArray("DEMO2 file"));
    for (const QString& path : stay)
        EXPECT_TRUE(QFileInfo::exists(path)) << "removed: " << path.toStdString();
    // A run into the medium settles the same way.
    const RemittanceOutcome out = RunRemittance(request(medium));
    ASSERT_TRUE(out.done) << out.message.toStdString();
    for (const QString& path : stay)
        EXPECT_TRUE(QFileInfo::exists(path)) << "removed: " << path.toStdString();
    EXPECT_TRUE(QFileInfo(medium + QStringLiteral("/~Remise-41.LCR.BNQ.DEMO.aBcDeF")).isSymLink());
    victimsWhole();
}

// A cancellation whose bank file the medium no longer lets go (made read-only since): the
// remittance is cancelled, its file stays, and the user reads why, naming the file.
TEST_F(RemittanceDoorsTest, ACancellationSaysWhyItsFileStays)
{
    const QString medium = mediums.filePath(QStringLiteral("cle"));
    QDir().mkpath(medium);
    if (::mount("tmpfs", qPrintable(medium), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no right to mount a small file system here";
    data->prefs[QStringLiteral("REMDOSSIER")] = medium;
    const RemittanceOutcome out = RunRemittance(request(medium));
    ASSERT_TRUE(out.done) << out.message.toStdString();
    ASSERT_EQ(::mount("tmpfs", qPrintable(medium), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    CancellationRequest cancel;
    cancel.number = out.number;
    const CancellationOutcome cancelled = CancelRemittance(cancel);
    ::umount2(qPrintable(medium), MNT_DETACH);
    ASSERT_TRUE(cancelled.done) << cancelled.message.toStdString();
    EXPECT_TRUE(cancelled.message.contains(QDir::toNativeSeparators(out.filePath))) << cancelled.message.toStdString();
    EXPECT_TRUE(cancelled.message.contains(QStringLiteral("protégé en écriture"))) << cancelled.message.toStdString();
    EXPECT_FALSE(cancelled.message.contains(QStringLiteral("a été supprimé"))) << cancelled.message.toStdString();
}

// The folder the settings name is made only outside other companies' folders; a refusal names it
// and says why.
TEST_F(RemittanceDoorsTest, TheSettingsFolderIsMadeOnlyWhereTheCompanyMayWrite)
{
    const QString theirs = root.filePath(QStringLiteral("DEMO2/Remises/Banque"));
    const fo::win::IoStatus refused = MakeRemittanceBase(theirs);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.message.contains(QDir::toNativeSeparators(theirs))) << refused.message.toStdString();
    EXPECT_TRUE(refused.message.contains(QStringLiteral("autre société"))) << refused.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(theirs));
    EXPECT_TRUE(MakeRemittanceBase(company() + QStringLiteral("/Remises/Banque")).ok());
    EXPECT_TRUE(MakeRemittanceBase(mediums.filePath(QStringLiteral("cle/Banque"))).ok());
    EXPECT_TRUE(QFileInfo(mediums.filePath(QStringLiteral("cle/Banque"))).isDir());
    victimsWhole();
}

// A case twin put on the medium by another company between the run's check and the naming of its
// committed file: never named over it; the user reads why, naming both.
TEST_F(RemittanceDoorsTest, ACommittedFileIsNeverNamedOverACaseTwin)
{
    const QString medium = mediums.filePath(QStringLiteral("cle"));
    QDir().mkpath(medium);
    data->prefs[QStringLiteral("REMDOSSIER")] = medium;
    RemittanceRequest r = request(medium);
    r.committed = [&] { make(medium + QStringLiteral("/lcr.bnq"), "DEMO2 bills"); };
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(bytesOf(medium + QStringLiteral("/lcr.bnq")), QByteArray("DEMO2 bills"));
    EXPECT_TRUE(out.message.contains(QDir::toNativeSeparators(out.filePath))) << out.message.toStdString();
    EXPECT_TRUE(out.message.contains(QStringLiteral("aux majuscules près"))) << out.message.toStdString();
}

// Another company's file of the same name put on the medium between the run's check and the
// naming of its committed file, or before the opening names a killed run's: never replaced.
TEST_F(RemittanceDoorsTest, ACommittedFileIsNeverNamedOverAnotherFile)
{
    const QString medium = mediums.filePath(QStringLiteral("cle"));
    QDir().mkpath(medium);
    data->prefs[QStringLiteral("REMDOSSIER")] = medium;
    RemittanceRequest r = request(medium);
    r.committed = [&] { make(medium + QStringLiteral("/LCR.BNQ"), "DEMO2 bills"); };
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(bytesOf(medium + QStringLiteral("/LCR.BNQ")), QByteArray("DEMO2 bills"));
    EXPECT_TRUE(out.message.contains(QDir::toNativeSeparators(out.filePath))) << out.message.toStdString();

    // A killed run's committed file, noted: the opening leaves both where they are.
    const QByteArray own = "DEMO's committed file 70";
    data->db->Execute(QStringLiteral("INSERT INTO Remise (Numero, Montant, ModeP, Banque) VALUES (70, 10, 'V', 'BQ1')"));
    const QString temporary = make(medium + QStringLiteral("/~Remise-70.VIREMENT.BNQ.DEMO.pQrStU"), own);
    make(medium + QStringLiteral("/VIREMENT.BNQ"), "DEMO2 transfers");
    WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-70"),
        temporary + QLatin1Char('|') + medium + QStringLiteral("/VIREMENT.BNQ|M|") + QString::number(own.size()) + QLatin1Char('|') + sha1(own));
    QStringList left;
    TidyRemittanceFilesAtOpening(&left);
    EXPECT_EQ(bytesOf(medium + QStringLiteral("/VIREMENT.BNQ")), QByteArray("DEMO2 transfers"));
    EXPECT_EQ(bytesOf(temporary), own);
    // The user is told the committed remittance's file waits, naming the place it cannot take.
    EXPECT_TRUE(FilesLeftInPlaceText(left).contains(QDir::toNativeSeparators(medium + QStringLiteral("/VIREMENT.BNQ"))))
        << FilesLeftInPlaceText(left).toStdString();
    // Once the place is free, the next opening names it.
    ASSERT_TRUE(QFile::remove(medium + QStringLiteral("/VIREMENT.BNQ")));
    TidyRemittanceFilesAtOpening();
    EXPECT_EQ(bytesOf(medium + QStringLiteral("/VIREMENT.BNQ")), own);
    victimsWhole();
}

// Another company's remittance folder on the medium spelled with other case: the link's run takes
// a folder of its own beside it, never a name equal to it but for case.
TEST_F(RemittanceDoorsTest, ARemittanceFolderIsNeverMadeBesideACaseTwin)
{
    const QString medium = mediums.filePath(QStringLiteral("cle"));
    make(medium + QStringLiteral("/remise-1/LCR.BNQ"), "DEMO2 bills 1");
    data->prefs[QStringLiteral("REMDOSSIER")] = medium;
    SendingLink link;
    RemittanceRequest r = request(medium);
    r.handOver = &link;
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    ASSERT_EQ(out.number, 1);
    const QStringList entries = QDir(medium).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& a : entries)
        for (const QString& b : entries)
            EXPECT_FALSE(a != b && a.compare(b, Qt::CaseInsensitive) == 0) << a.toStdString() << " beside " << b.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out.filePath)) << out.filePath.toStdString();
    EXPECT_EQ(bytesOf(medium + QStringLiteral("/remise-1/LCR.BNQ")), QByteArray("DEMO2 bills 1"));
    victimsWhole();
}

// The user agreed to empty the medium's root: a bank file's name spelled with other case is that
// file's name, it goes too, and the run the clearing was for is made (never refused again for it).
TEST_F(RemittanceDoorsTest, ClearingTheMediumTakesTheBankNamesWhateverTheirCase)
{
    const QString medium = mediums.filePath(QStringLiteral("cle"));
    make(medium + QStringLiteral("/lcr.bnq"), "an older remittance");
    make(medium + QStringLiteral("/notes.txt"), "kept");
    data->prefs[QStringLiteral("REMDOSSIER")] = medium;
    ASSERT_TRUE(ClearMedium(medium));
    EXPECT_FALSE(QFileInfo::exists(medium + QStringLiteral("/lcr.bnq")));
    EXPECT_EQ(bytesOf(medium + QStringLiteral("/notes.txt")), QByteArray("kept"));
    const RemittanceOutcome out = RunRemittance(request(medium));
    EXPECT_TRUE(out.done) << out.message.toStdString();
    victimsWhole();
}

// Another company's file put in the link's folder between the run's choice of it and the naming
// of the committed file: the link is never handed that file as this remittance's; the remittance
// waits, noted for a later sending, and the user reads why.
TEST_F(RemittanceDoorsTest, TheLinkIsNeverHandedAFileTheRunCouldNotName)
{
    const QString medium = mediums.filePath(QStringLiteral("cle"));
    QDir().mkpath(medium);
    data->prefs[QStringLiteral("REMDOSSIER")] = medium;
    SendingLink link;
    RemittanceRequest r = request(medium);
    r.handOver = &link;
    r.committed = [&] { make(medium + QStringLiteral("/Remise-1/LCR.BNQ"), "DEMO2 bills"); };
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_TRUE(link.sent.isEmpty()) << link.sent.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(out.handOverFailed);
    EXPECT_TRUE(out.handOverError.contains(QDir::toNativeSeparators(out.filePath))) << out.handOverError.toStdString();
    EXPECT_FALSE(UnsentFileNote(out.number).isEmpty());
    EXPECT_EQ(bytesOf(medium + QStringLiteral("/Remise-1/LCR.BNQ")), QByteArray("DEMO2 bills"));
    victimsWhole();
}

// A remittance of an older version, cancelled without any note of its file: the bank file found
// by name in its folder on the medium (maybe another company's) stays, and the user is told so,
// naming it, rather than left to hand a cancelled remittance's file to the bank.
TEST_F(RemittanceDoorsTest, ACancellationSaysItLeavesAnUnnotedFileOnTheMedium)
{
    const QString medium = mediums.filePath(QStringLiteral("cle"));
    const QString file = make(medium + QStringLiteral("/Remise-80/LCR.BNQ"), "bills of 80");
    data->prefs[QStringLiteral("REMDOSSIER")] = medium;
    data->db->Execute(QStringLiteral("INSERT INTO Remise (Numero, Montant, ModeP, Banque) VALUES (80, 10, 'L', 'BQ1')"));
    CancellationRequest cancel;
    cancel.number = 80;
    cancel.fileBases = QStringList { medium };
    const CancellationOutcome cancelled = CancelRemittance(cancel);
    ASSERT_TRUE(cancelled.done) << cancelled.message.toStdString();
    EXPECT_EQ(bytesOf(file), QByteArray("bills of 80"));
    EXPECT_TRUE(cancelled.message.contains(QDir::toNativeSeparators(file))) << cancelled.message.toStdString();
    victimsWhole();
}

// The notes and the listing on a full medium, then a read-only one: a committed remittance's own
// file is named (a name takes no room) and a killed run's leftover goes; read-only, both stay
// where they are and the opening claims no removal.
TEST_F(RemittanceDoorsTest, TheNotesAndTheListingOnAFullOrReadOnlyMedium)
{
    const QByteArray own = "DEMO's committed file 60";
    data->db->Execute(QStringLiteral("INSERT INTO Remise (Numero, Montant, ModeP, Banque) VALUES (60, 10, 'L', 'BQ1')"));
    for (const bool readOnly : { false, true }) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        const QString medium = mediums.filePath(readOnly ? QStringLiteral("ro") : QStringLiteral("full"));
        const QString temporary = medium + QStringLiteral("/~Remise-60.LCR.BNQ.DEMO.pQrStU");
        const QString leftover = medium + QStringLiteral("/~Remise-61.LCR.BNQ.DEMO.aBcDeF");
        const SmallDisk disk(medium, readOnly,
            { { QFileInfo(temporary).fileName(), own }, { QFileInfo(leftover).fileName(), "DEMO's killed run" } });
        if (!disk.mounted())
            GTEST_SKIP() << "no right to mount a small file system here";
        data->prefs[QStringLiteral("REMDOSSIER")] = medium;
        WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-60"),
            temporary + QLatin1Char('|') + medium + QStringLiteral("/LCR.BNQ|M|") + QString::number(own.size()) + QLatin1Char('|') + sha1(own));
        const QStringList removed = TidyRemittanceFilesAtOpening();
        if (readOnly) {
            EXPECT_TRUE(removed.isEmpty()) << removed.join(QLatin1Char(',')).toStdString();
            EXPECT_EQ(bytesOf(temporary), own);
            EXPECT_TRUE(QFileInfo::exists(leftover));
            EXPECT_FALSE(QFileInfo::exists(medium + QStringLiteral("/LCR.BNQ")));
        } else {
            EXPECT_EQ(removed, QStringList { leftover });
            EXPECT_EQ(bytesOf(medium + QStringLiteral("/LCR.BNQ")), own);
            EXPECT_FALSE(QFileInfo::exists(temporary));
        }
        DeleteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-60"));
    }
    victimsWhole();
}

// The folder the settings name may itself be a link the user set up: the run writes there, and
// its cancellation removes its file, as in the folder it leads to.
TEST_F(RemittanceDoorsTest, ASettingsFolderReachedThroughALinkIsTheMedium)
{
    const QString medium = mediums.filePath(QStringLiteral("cle"));
    QDir().mkpath(medium);
    const QString shortcut = mediums.filePath(QStringLiteral("raccourci"));
    ASSERT_TRUE(QFile::link(medium, shortcut));
    data->prefs[QStringLiteral("REMDOSSIER")] = shortcut;
    SendingLink link;
    RemittanceRequest r = request(shortcut);
    r.handOver = &link;
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    ASSERT_EQ(link.sent.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(medium + QStringLiteral("/Remise-1/LCR.BNQ")));
    CancellationRequest cancel;
    cancel.number = out.number;
    const CancellationOutcome cancelled = CancelRemittance(cancel);
    ASSERT_TRUE(cancelled.done) << cancelled.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(medium + QStringLiteral("/Remise-1"))) << cancelled.message.toStdString();
    EXPECT_TRUE(QFileInfo(shortcut).isSymLink());
}

} // namespace
