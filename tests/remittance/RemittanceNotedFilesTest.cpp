// The files a remittance note names are touched only when they are the program's own: a note
// brought by a company profile (a restored archive, a hand edit, a damaged file) never removes,
// renames or sends any other file.
#include "RemittanceFixture.h"
#include "support/FileSizeLimit.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "remittance/BankFileOutput.h"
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
#include <sys/stat.h>

using namespace fo::remittance;

namespace {

class RemittanceNotedFilesTest : public ::testing::Test {
protected:
    // root/DEMO is the company, root/DEMO2 another company, root/victim.txt a file of the data root.
    QTemporaryDir root;
    QTemporaryDir outside;
    std::unique_ptr<fotest::RemittanceDatabase> data;
    QString profileBefore;

    QString company() const { return root.filePath(QStringLiteral("DEMO")); }

    void SetUp() override
    {
        QDir(root.path()).mkpath(QStringLiteral("DEMO/Remises"));
        QDir(root.path()).mkpath(QStringLiteral("DEMO2"));
        data = std::make_unique<fotest::RemittanceDatabase>(company(), true);
        profileBefore = fo::core::programState().companyProfile;
        fo::core::programState().companyProfile = QDir(company()).filePath(QStringLiteral("Ste.ini"));
    }
    void TearDown() override { fo::core::programState().companyProfile = profileBefore; }

    // A bills remittance of the payments to the folder.
    RemittanceRequest request(const std::vector<qint32>& payments, const QString& folder) const
    {
        RemittanceRequest r;
        r.proposedNumber = 1;
        r.modeP = QStringLiteral("L");
        r.typeRem = QStringLiteral("E");
        r.bank = QStringLiteral("BQ1");
        r.currency = QStringLiteral("E");
        r.remittanceDate = fo::vb::DateSerial(2026, 3, 13);
        r.fileKind = BankFileKind::CfonbBills;
        r.file.bankCode = QStringLiteral("30004");
        r.file.branchCode = QStringLiteral("00123");
        r.file.account = QStringLiteral("12345678901");
        r.file.issuer = QStringLiteral("123456");
        r.file.companyName = QStringLiteral("Martin");
        r.folder = folder;
        for (qint32 n : payments) {
            RemittanceLine l;
            l.numRgl = n;
            l.nom = QStringLiteral("Client");
            l.rib = QStringLiteral("30002004500000123456789");
            l.acp = QStringLiteral("O");
            l.amount = data->field(n, "MontantDev").toCurrency();
            r.lines.push_back(l);
        }
        return r;
    }

    static QString make(const QString& path, const QByteArray& bytes = "victim")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
        return path;
    }
};

// Notes for numbers no remittance has, as an older version kept them in the company profile: the
// opening removes nothing they name but a file of the program's own name inside the company, and
// says what it leaves.
TEST_F(RemittanceNotedFilesTest, TheOpeningRemovesNoFileAHostileNoteNames)
{
    const QString victim = make(root.filePath(QStringLiteral("victim.txt")));
    const QString absolute = make(outside.filePath(QStringLiteral("absolute.txt")));
    const QString otherCompany = make(root.filePath(QStringLiteral("DEMO2/Vestrel.mdb")));
    // Named as the program names its files, but elsewhere: a link out, a medium of an older note.
    const QString linkTarget = make(outside.filePath(QStringLiteral("target.txt")));
    const QString link = root.filePath(QStringLiteral("DEMO/Remises/~Remise-81.LCR.BNQ.aBcDeF"));
    ASSERT_TRUE(QFile::link(linkTarget, link));
    const QString oldNoteOutside = make(outside.filePath(QStringLiteral("~Remise-82.LCR.BNQ.aBcDeF")));
    const QString longName = make(outside.filePath(QString(200, QLatin1Char('n'))));
    const QString foreignBytes = make(outside.filePath(QStringLiteral("\u4e2d\u6587.txt")));
    // A special file of the test's own folder stands for a device.
    const QString device = outside.filePath(QStringLiteral("device"));
    ASSERT_EQ(::mkfifo(qPrintable(device), 0600), 0);
    // An older version's note of a killed run inside the company still goes.
    const QString ownInside = make(root.filePath(QStringLiteral("DEMO/Remises/~Remise-85.LCR.BNQ.xYzXyZ")));

    struct Case {
        int number;
        QString note;
    };
    const Case cases[] = {
        { 77, QStringLiteral("../victim.txt|../x.BNQ|M") },
        { 78, absolute + QStringLiteral("|") + absolute + QStringLiteral("|M") },
        { 79, QStringLiteral("../DEMO2/Vestrel.mdb|z|M") },
        { 80, device + QStringLiteral("|") + device + QStringLiteral("|M") },
        { 81, QStringLiteral("Remises/~Remise-81.LCR.BNQ.aBcDeF|Remises/LCR.BNQ|M") },
        { 82, oldNoteOutside + QStringLiteral("|") + outside.filePath(QStringLiteral("LCR.BNQ")) + QStringLiteral("|M") },
        { 83, longName + QStringLiteral("|") + longName + QStringLiteral("|F") },
        { 84, foreignBytes + QStringLiteral("|x|M") },
        { 85, QStringLiteral("Remises/~Remise-85.LCR.BNQ.xYzXyZ|Remises/LCR.BNQ|M") },
        { 86, QStringLiteral("../../../../../../../../") + QString(300, QLatin1Char('a')) + QStringLiteral("|x|M") },
    };
    for (const Case& c : cases)
        fo::core::WriteCompanyIni(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-%1").arg(c.number), c.note);

    QStringList left;
    TidyRemittanceFilesAtOpening(&left);

    for (const QString& kept : { victim, absolute, otherCompany, linkTarget, oldNoteOutside, longName, foreignBytes })
        EXPECT_TRUE(QFile::exists(kept)) << "removed: " << kept.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "a link followed or removed";
    EXPECT_TRUE(QFileInfo::exists(device)) << "a device removed";
    EXPECT_FALSE(QFile::exists(ownInside)) << "an older version's own leftover stays";
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("x.BNQ"))));
    // The user is told of each file left where it is; the notes go.
    EXPECT_TRUE(left.join(QLatin1Char('\n')).contains(QDir::toNativeSeparators(oldNoteOutside)))
        << left.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(left.join(QLatin1Char('\n')).contains(QDir::toNativeSeparators(victim)));
    for (const Case& c : cases)
        EXPECT_TRUE(ReadRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-%1").arg(c.number))
                        .isEmpty())
            << c.number;
}

// Every note that names a file or a folder, for a number no remittance has, over hostile values:
// the opening removes nothing outside what the program wrote, even with the right digest.
TEST_F(RemittanceNotedFilesTest, EveryNotedPlaceOverHostileValuesRemovesNothingElse)
{
    // Another company's bank file and database, reached by every way a stored text may name them.
    const QString otherBank = make(root.filePath(QStringLiteral("DEMO2/Remises/Remise-7/LCR.BNQ")), "other company's bills");
    const QString otherDatabase = make(root.filePath(QStringLiteral("DEMO2/Vestrel.mdb")), "other company's database");
    const QString linkedFolder = root.filePath(QStringLiteral("DEMO/Remises/Remise-7"));
    ASSERT_TRUE(QFile::link(QFileInfo(otherBank).absolutePath(), linkedFolder));
    const QString linkedFile = root.filePath(QStringLiteral("DEMO/Remises/LCR.BNQ"));
    ASSERT_TRUE(QFile::link(otherBank, linkedFile));
    const QString device = outside.filePath(QStringLiteral("device"));
    ASSERT_EQ(::mkfifo(qPrintable(device), 0600), 0);
    const auto digest = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
    };
    const QStringList hostile = {
        otherBank, // absolute
        QStringLiteral("../DEMO2/Remises/Remise-7/LCR.BNQ"), // ".." out of the company
        QStringLiteral("../DEMO2/Vestrel.mdb"), // another company's database
        QStringLiteral("Remises/Remise-7/LCR.BNQ"), // through a folder linked out
        QStringLiteral("Remises/LCR.BNQ"), // a link named as a bank file
        device, // a special file of the test's own folder, for a device
        QStringLiteral("../demo2/remises/remise-7/lcr.bnq"), // another spelling of case
        QString(300, QLatin1Char('x')) + QStringLiteral("/LCR.BNQ"), // 300 characters
        QStringLiteral("Remises/中文/LCR.BNQ"), // outside Windows-1252
    };
    // A folder of another company named as one this company's runs wrote in, holding what a run of
    // that company left under a temporary name.
    const QString otherRun = make(root.filePath(QStringLiteral("DEMO2/Remises/~Remise-9.LCR.BNQ.aBcDeF")), "other run");
    WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Supports"),
        QStringLiteral("../DEMO2/Remises\n") + QFileInfo(otherRun).absolutePath());
    // The data folder holds the companies.
    const QString dataBefore = fo::core::programState().dataFolder;
    fo::core::programState().dataFolder = root.path();
    int number = 7;
    for (const QString& place : hostile) {
        SCOPED_TRACE(place.toStdString());
        const QString path = QDir::isAbsolutePath(place) ? place : QDir(company()).filePath(place);
        const QString sum = QFileInfo(path).isFile() ? digest(path) : QStringLiteral("0");
        WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Fichier-%1").arg(number), place + QLatin1Char('|') + sum);
        WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Remise-%1").arg(number), place);
        WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-%1").arg(number),
            place + QLatin1Char('|') + place + QStringLiteral("|M|") + QString::number(QFileInfo(path).size()) + QLatin1Char('|') + sum);
        BankFileDelivery d;
        d.path = path;
        RememberUnsentFile(number, d);
        TidyRemittanceFilesAtOpening();
        ++number;
        QFile bank(otherBank);
        ASSERT_TRUE(bank.open(QIODevice::ReadOnly));
        EXPECT_EQ(bank.readAll(), QByteArray("other company's bills"));
        EXPECT_TRUE(QFile::exists(otherDatabase));
        EXPECT_TRUE(QFileInfo(linkedFolder).isSymLink());
        EXPECT_TRUE(QFileInfo(linkedFile).isSymLink());
        EXPECT_TRUE(QFile::exists(otherRun));
        EXPECT_TRUE(QFileInfo::exists(device));
    }
    fo::core::programState().dataFolder = dataBefore;
}

// A note of the folder a remittance's file was written in, outside the company (another company's
// remittance folder on a shared medium or folder of its own), for a number no remittance has, or
// named to the cancellation: the bank file there is not the one this company wrote, and stays.
TEST_F(RemittanceNotedFilesTest, AFolderNoteOutsideTheCompanyRemovesNoOtherBankFile)
{
    const QString otherFile = make(outside.filePath(QStringLiteral("Remise-7/LCR.BNQ")), "other company's bills");
    const QString otherFolder = make(outside.filePath(QStringLiteral("Remise-8/VIREMENT.BNQ")), "other company's transfers");
    WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Remise-7"), otherFile);
    WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Remise-8"), QFileInfo(otherFolder).absolutePath());
    const QString dataBefore = fo::core::programState().dataFolder;
    fo::core::programState().dataFolder = root.path();
    TidyRemittanceFilesAtOpening();
    EXPECT_TRUE(QFile::exists(otherFile));
    EXPECT_TRUE(QFile::exists(otherFolder));
    // The cancellation of a standing remittance whose note names that folder.
    WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Remise-7"), otherFile);
    EXPECT_TRUE(RemoveRemittanceFiles(7, QStringList()).isEmpty());
    EXPECT_TRUE(QFile::exists(otherFile));
    // The program's own file there, for the bank link, still goes with its remittance.
    struct Link : BankFileHandOver {
        bool handOver(const BankFileDelivery&, QString&) override { return true; }
    } link;
    RemittanceRequest r = request({ data->addPayment({}) }, outside.path());
    r.handOver = &link;
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    ASSERT_TRUE(QFile::exists(out.filePath));
    EXPECT_FALSE(RemoveRemittanceFiles(out.number, QStringList()).isEmpty());
    EXPECT_FALSE(QFile::exists(out.filePath));
    fo::core::programState().dataFolder = dataBefore;
}

// A note of a committed remittance names the file to give its name: only the program's own file
// (its name, length and digest) is moved, and only into its remittance's place.
TEST_F(RemittanceNotedFilesTest, ACommittedRemittanceNoteMovesOnlyTheProgramsOwnFile)
{
    const qint32 a = data->addPayment({});
    const RemittanceRequest r = request({ a }, outside.path());
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    ASSERT_TRUE(QFile::remove(out.filePath));

    // Another company's database, named as a temporary file would be, and a file of the program's
    // name whose bytes changed since it was noted.
    const QString victim = make(root.filePath(QStringLiteral("DEMO2/Vestrel.mdb")));
    const QString changed = make(outside.filePath(QStringLiteral("~Remise-1.LCR.BNQ.aBcDeF")), "written");
    RememberUnfinishedFile(1, changed, out.filePath, true);
    make(changed, "changed since");
    struct Case {
        QString name;
        QString note;
        QString untouched;
    };
    const Case cases[] = {
        { QStringLiteral("another company's file"),
            QStringLiteral("../DEMO2/Vestrel.mdb|../DEMO2/LCR.BNQ|M"), victim },
        { QStringLiteral("changed bytes"), ReadRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-1")),
            changed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-1"), c.note);
        SettleCommittedUnfinishedFiles(*data->db);
        EXPECT_TRUE(QFile::exists(c.untouched));
        EXPECT_FALSE(QFile::exists(out.filePath));
        EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("DEMO2/LCR.BNQ"))));
    }
    // The program's own file, noted for a place elsewhere than its remittance's: never put there,
    // neither over another company's database nor beside it.
    const QString own = make(outside.filePath(QStringLiteral("~Remise-1.LCR.BNQ.gHiJkL")), "bank file");
    for (const QString& place : { victim, root.filePath(QStringLiteral("DEMO2/LCR.BNQ")) }) {
        SCOPED_TRACE(place.toStdString());
        RememberUnfinishedFile(1, own, place, true);
        SettleUnfinishedFiles(outside.path(), [](qint32 n) { return n == 1; });
        SettleCommittedUnfinishedFiles(*data->db);
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::ReadOnly));
        EXPECT_EQ(v.readAll(), QByteArray("victim"));
        EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("DEMO2/LCR.BNQ"))));
    }
}

// A medium that cannot take the bank file (full, here a file size the process may not pass): the
// user is told the disk is full and that nothing was written, never to restore a backup.
TEST_F(RemittanceNotedFilesTest, AFullMediumSaysSoAndThatNothingWasWritten)
{
    const qint32 a = data->addPayment({});
    const qint32 b = data->addPayment({});
    const RemittanceRequest r = request({ a, b }, outside.path());
    fotest::ScopedFileSizeLimit limit(200); // the header and one record of the bank file, nothing more
    ASSERT_TRUE(limit.ok());
    const RemittanceOutcome out = RunRemittance(r);
    limit.release();
    EXPECT_FALSE(out.done);
    EXPECT_TRUE(out.message.contains(QStringLiteral("plein"))) << out.message.toStdString();
    EXPECT_TRUE(out.message.contains(QStringLiteral("Aucune remise n'a été effectuée et aucun fichier écrit")))
        << out.message.toStdString();
    EXPECT_FALSE(out.message.contains(QStringLiteral("sauvegarde"))) << out.message.toStdString();
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 0);
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The bank file alone on a full medium: its writer tells a want of room from another failure, and
// leaves nothing there.
TEST_F(RemittanceNotedFilesTest, TheBankFileWriterTellsAFullMedium)
{
    BankFileOutput output(outside.filePath(QStringLiteral("LCR.BNQ")), UnfinishedFileTemplate(outside.path(), 1, QStringLiteral("LCR.BNQ")));
    ASSERT_TRUE(output.open());
    for (int i = 0; i < 10; ++i)
        output.write(QByteArray(160, '0'));
    fotest::ScopedFileSizeLimit limit(480);
    ASSERT_TRUE(limit.ok());
    const bool finished = output.finish();
    limit.release();
    EXPECT_FALSE(finished);
    EXPECT_TRUE(output.diskFull());
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// "Renvoi des fichiers non transmis": a note for a standing remittance that names any other file
// than its own hands nothing to the bank.
TEST_F(RemittanceNotedFilesTest, AWaitingNoteHandsNoOtherFileToTheBank)
{
    data->db->Execute(QStringLiteral("INSERT INTO Remise (Numero, Montant, ModeP, Banque) VALUES (5, 10, 'L', 'BQ1')"));
    const QString victim = make(root.filePath(QStringLiteral("DEMO2/Vestrel.mdb")));
    const QString absolute = make(outside.filePath(QStringLiteral("Remise-5/LCR.BNQ")));
    const QString wrongNumber = make(root.filePath(QStringLiteral("DEMO/Remises/Remise-6/LCR.BNQ")));
    const QString notBank = make(root.filePath(QStringLiteral("DEMO/Remises/Remise-5/Ste.ini")));
    const QString linkOut = root.filePath(QStringLiteral("DEMO/Remises/Remise-5/VIREMENT.BNQ"));
    ASSERT_TRUE(QFile::link(victim, linkOut));
    struct SendingLink : BankFileHandOver {
        QStringList sent;
        bool handOver(const BankFileDelivery& d, QString&) override
        {
            sent << d.path;
            return true;
        }
    } bank;
    for (const QString& path : { victim, absolute, wrongNumber, notBank, linkOut }) {
        SCOPED_TRACE(path.toStdString());
        BankFileDelivery d;
        d.path = path;
        d.action = QStringLiteral("L");
        RememberUnsentFile(5, d);
        QStringList shown;
        ResendUnsentFiles(
            *data->db, bank, [](const QString&, const QString&) { return 1; },
            [&](const QString& text) { shown << text; });
        EXPECT_TRUE(bank.sent.isEmpty()) << bank.sent.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(shown.size(), 1);
        ForgetUnsentFile(5);
    }
    // A note of the remittance's folder naming that other place, without the bytes the program
    // wrote there: still not this remittance's file.
    for (const QString& folderNote : { absolute, absolute + QStringLiteral("|0123456789abcdef") }) {
        SCOPED_TRACE(folderNote.toStdString());
        bank.sent.clear();
        WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Remise-5"), folderNote);
        BankFileDelivery d;
        d.path = absolute;
        d.action = QStringLiteral("L");
        RememberUnsentFile(5, d);
        ResendUnsentFiles(
            *data->db, bank, [](const QString&, const QString&) { return 1; }, [](const QString&) {});
        EXPECT_TRUE(bank.sent.isEmpty()) << bank.sent.join(QLatin1Char(',')).toStdString();
        ForgetUnsentFile(5);
    }
}

} // namespace

namespace {

// Two companies whose remittance folder setting names one medium folder (one USB key): the
// opening of one never removes the other's file in progress nor its bank files, with or without a
// note naming them, and "Renvoi des fichiers non transmis" never takes the other's file for its own.
TEST_F(RemittanceNotedFilesTest, TwoCompaniesOnOneMediumNeverTouchEachOthersFiles)
{
    const QString medium = outside.filePath(QStringLiteral("cle"));
    QDir().mkpath(medium);
    data->prefs[QStringLiteral("REMDOSSIER")] = medium;
    const QString running = make(medium + QStringLiteral("/~Remise-3.LCR.BNQ.aBcDeF"), "DEMO2 writing");
    const QString seven = make(medium + QStringLiteral("/Remise-7/LCR.BNQ"), "DEMO2 bills 7");
    const QString five = make(medium + QStringLiteral("/Remise-5/LCR.BNQ"), "DEMO2 bills 5");
    const auto whole = [&] {
        for (const auto& [path, bytes] : { std::pair { running, QByteArray("DEMO2 writing") },
                 std::pair { seven, QByteArray("DEMO2 bills 7") }, std::pair { five, QByteArray("DEMO2 bills 5") } }) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "removed: " << path.toStdString();
            EXPECT_EQ(f.readAll(), bytes) << path.toStdString();
        }
    };
    TidyRemittanceFilesAtOpening();
    whole();
    // Notes of DEMO's profile naming them without their bytes (an older version's), for numbers
    // DEMO has no remittance of.
    WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Remise-7"), QFileInfo(seven).absolutePath());
    WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Remise-3"), seven);
    TidyRemittanceFilesAtOpening();
    whole();
    // DEMO's note for its remittance 5 names the folder, or bytes other than those there.
    for (const QString& note : { QFileInfo(five).absolutePath(), five, five + QStringLiteral("|0123456789abcdef0123456789abcdef01234567") }) {
        SCOPED_TRACE(note.toStdString());
        WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Remise-5"), note);
        EXPECT_FALSE(IsRemittanceLinkFile(5, five)) << "another company's file handed to the bank";
    }
    EXPECT_FALSE(RemoveRemittanceFiles(5, QStringList { medium }).contains(QFileInfo(five).absolutePath()));
    whole();
}

} // namespace

namespace {

QString sha1Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Notes for numbers no remittance has that name files almost the program's: each one is left, with
// its bytes, by the opening. The victims are files of the test's own folder.
TEST_F(RemittanceNotedFilesTest, NotesNamingAlmostTheProgramsFilesRemoveNone)
{
    const QString medium = outside.filePath(QStringLiteral("cle"));
    QDir().mkpath(medium);
    QDir().mkpath(outside.filePath(QStringLiteral("ailleurs")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("ailleurs")), medium + QStringLiteral("/lien")));
    struct Case {
        const char* what;
        QString victim; // written with "bank bytes"
        QString key;
        QString note; // "@" stands for the digest of "bank bytes"
    };
    const QByteArray bytes = "bank bytes";
    const QString sum = sha1Of(bytes);
    const QString size = QString::number(bytes.size());
    const QString linked = outside.filePath(QStringLiteral("ailleurs/LCR.BNQ"));
    const QString linkedTemporary = outside.filePath(QStringLiteral("ailleurs/~Remise-21.LCR.BNQ.aBcDeF"));
    const Case cases[] = {
        { "a medium file through a linked folder", linked, QStringLiteral("Fichier-20"),
            medium + QStringLiteral("/lien/LCR.BNQ|@") },
        { "a temporary file through a linked folder", linkedTemporary, QStringLiteral("EnCours-21"),
            medium + QStringLiteral("/lien/~Remise-21.LCR.BNQ.aBcDeF|") + medium + QStringLiteral("/lien/LCR.BNQ|M|") + size + QStringLiteral("|@") },
        { "a bank file whose bytes changed since its run", medium + QStringLiteral("/Remise-22/LCR.BNQ"), QStringLiteral("Fichier-22"),
            medium + QStringLiteral("/Remise-22/LCR.BNQ|") + sha1Of("other bytes") },
        { "a folder's bank file whose bytes changed", medium + QStringLiteral("/Remise-23/VIREMENT.BNQ"), QStringLiteral("Remise-23"),
            medium + QStringLiteral("/Remise-23/VIREMENT.BNQ|") + sha1Of("other bytes") },
        { "no bank file, with the noted digest", medium + QStringLiteral("/notes.txt"), QStringLiteral("Fichier-24"),
            medium + QStringLiteral("/notes.txt|@") },
        { "a temporary file of the noted length, other bytes", medium + QStringLiteral("/~Remise-25.LCR.BNQ.aBcDeF"), QStringLiteral("EnCours-25"),
            medium + QStringLiteral("/~Remise-25.LCR.BNQ.aBcDeF|") + medium + QStringLiteral("/LCR.BNQ|M|") + size + QStringLiteral("|") + sha1Of("bank bytez") },
        { "another number's temporary file", medium + QStringLiteral("/~Remise-27.LCR.BNQ.aBcDeF"), QStringLiteral("EnCours-26"),
            medium + QStringLiteral("/~Remise-27.LCR.BNQ.aBcDeF|") + medium + QStringLiteral("/LCR.BNQ|M|") + size + QStringLiteral("|@") },
    };
    for (const Case& c : cases) {
        make(c.victim, bytes);
        QString note = c.note;
        WriteRemittanceNote(QStringLiteral("DossiersRemise"), c.key, note.replace(QStringLiteral("@"), sum));
    }
    QStringList left;
    TidyRemittanceFilesAtOpening(&left);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(c.victim);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "removed: " << c.victim.toStdString();
        EXPECT_EQ(f.readAll(), bytes);
    }
    EXPECT_TRUE(QFileInfo(medium + QStringLiteral("/lien")).isSymLink());
}

// A committed remittance's own file whose note names a place other than its run's (a sub-folder
// of the medium): never put there; the user is told and the note goes.
TEST_F(RemittanceNotedFilesTest, AnOwnFileNotedForAnotherPlaceIsNeverPutThereAndSaid)
{
    const qint32 a = data->addPayment({});
    const RemittanceOutcome out = RunRemittance(request({ a }, outside.path()));
    ASSERT_TRUE(out.done) << out.message.toStdString();
    ASSERT_TRUE(QFile::remove(out.filePath));
    const QString own = make(outside.filePath(QStringLiteral("~Remise-1.LCR.BNQ.gHiJkL")), "bank file");
    for (const QString& place : { outside.filePath(QStringLiteral("autre/LCR.BNQ")), outside.filePath(QStringLiteral("autre/Remise-1/LCR.BNQ")) }) {
        SCOPED_TRACE(place.toStdString());
        QDir().mkpath(QFileInfo(place).absolutePath());
        RememberUnfinishedFile(1, own, place, true);
        const QStringList left = SettleCommittedUnfinishedFiles(*data->db);
        EXPECT_FALSE(QFile::exists(place)) << "placed in a sub-folder of the medium";
        EXPECT_TRUE(QFile::exists(own));
        EXPECT_TRUE(left.join(QLatin1Char('\n')).contains(QDir::toNativeSeparators(own))) << "the user is not told";
        EXPECT_TRUE(ReadRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-1")).isEmpty()) << "the note stays";
    }
}

} // namespace

namespace {

// The company's own disk nearly full, at every size the database may stop at (a stamp, the row,
// the commit): a remittance not made never tells the user to restore a backup, says the disk is
// full, and leaves every bill free.
TEST_F(RemittanceNotedFilesTest, ANearlyFullCompanyDiskNeverAdvisesTheLastBackup)
{
    const qint64 base = QFileInfo(data->db->Name()).size();
    bool made = false;
    int refused = 0;
    for (qint64 room = 0; room <= 256 * 1024 && !made; room += 2048) {
        SCOPED_TRACE(room);
        const qint32 a = data->addPayment({});
        const QString medium = outside.filePath(QStringLiteral("m%1").arg(room));
        QDir().mkpath(medium);
        RemittanceOutcome out;
        {
            fotest::ScopedFileSizeLimit limit(rlim_t(base + room));
            ASSERT_TRUE(limit.ok());
            out = RunRemittance(request({ a }, medium));
        }
        made = out.done;
        if (made)
            break;
        ++refused;
        EXPECT_FALSE(out.message.contains(QStringLiteral("sauvegarde"))) << out.message.toStdString();
        EXPECT_TRUE(out.message.contains(QStringLiteral("plein"))) << out.message.toStdString();
        EXPECT_EQ(data->field(a, "NumRemise").toLong(), 0);
    }
    EXPECT_TRUE(made);
    EXPECT_GT(refused, 0);
}

} // namespace
