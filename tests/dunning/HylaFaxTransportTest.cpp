// The HylaFAX transport against stand-in scripts for sendfax, faxstat and faxrm: a fax is sent
// only once the server has transmitted it, and fails with the server's reason otherwise.
#include "dunning/FaxSending.h"

#include "platform/dao/Recordset.h"
#include "platform/vb/DateTime.h"
#include "platform/win/Launcher.h"
#include "report/outputs/FaxPages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo;
using namespace fo::dunning;

namespace {

// A fake HylaFAX: each call is logged; faxstat prints "stat.N" at its N-th call (the last one
// again afterwards) and fails when "stat.N.fail" exists.
class FakeHylaFax {
public:
    FakeHylaFax()
    {
        // Each script sets D to the fake's directory, logs its arguments there and reads its
        // control files there. sendfax copies its last argument to sent.tif, exits 1 when
        // sendfax.fail exists, and otherwise prints sendfax.out.
        script("sendfax",
            "echo \"sendfax $*\" >> \"$D/log\"\n"
            "for a; do last=$a; done\n"
            "cp \"$last\" \"$D/sent.tif\"\n"
            "[ -f \"$D/sendfax.fail\" ] && exit 1\n"
            "cat \"$D/sendfax.out\"\n");
        // The counter lives in count and starts from 0 when that file is missing. With two
        // listings, calls 1 and 2 print stat.1 and stat.2, and calls 3 onward print stat.last, a
        // copy of stat.2.
        script("faxstat",
            "echo \"faxstat $*\" >> \"$D/log\"\n"
            "n=$(( $(cat \"$D/count\" 2>/dev/null || echo 0) + 1 )); echo $n > \"$D/count\"\n"
            "[ -f \"$D/stat.$n.fail\" ] && exit 1\n"
            "if [ -f \"$D/stat.$n\" ]; then cat \"$D/stat.$n\"; else cat \"$D/stat.last\"; fi\n");
        script("faxrm", "echo \"faxrm $*\" >> \"$D/log\"\necho \"Job $1 removed.\"\n");
        // By default, sendfax accepts the job under id 42.
        write("sendfax.out", "request id is 42 (group id 42) for host localhost (1 file)\n");
    }
    HylaFaxTransport::Programs programs() const
    {
        return { dir.filePath("sendfax"), dir.filePath("faxstat"), dir.filePath("faxrm") };
    }
    // Listings in faxstat's shape: server lines, a header, the jobs.
    void listings(const QStringList& jobsPerCall)
    {
        // The stat.* pattern also matches the stat.N.fail markers, so setting listings clears any
        // earlier failures too.
        for (const QString& old : QDir(dir.path()).entryList({ "stat.*" }))
            QFile::remove(dir.filePath(old));
        for (int i = 0; i < jobsPerCall.size(); ++i) {
            const QString text = "HylaFAX scheduler on localhost: Running\n"
                                 "Modem ttyS0 (+33.1.23.45.67.89): Running and idle\n\n"
                                 "JID|S|Pg|Status\n"
                + jobsPerCall[i];
            write("stat." + QString::number(i + 1), text);
            // stat.last is rewritten on each pass, so it ends up as the last listing. With no
            // listings, no stat file exists at all.
            write("stat.last", text);
        }
    }
    void write(const QString& name, const QString& text)
    {
        QFile f(dir.filePath(name));
        // Truncate keeps a shorter text from leaving the end of an older one behind.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    }
    QStringList log() const
    {
        QFile f(dir.filePath("log"));
        f.open(QIODevice::ReadOnly);
        // A missing log reads as empty, which gives an empty list. SkipEmptyParts drops the empty
        // piece after the final newline.
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir dir;

private:
    void script(const QString& name, const QString& body)
    {
        // The path is quoted for the shell, and the owner gets execute permission so that the
        // launcher can run the script.
        write(name, "#!/bin/sh\nD='" + dir.path() + "'\n" + body);
        QFile::setPermissions(dir.filePath(name), QFile::permissions(dir.filePath(name)) | QFile::ExeOwner);
    }
};

// A small monochrome page encoded as PCX. The tests only check that it reaches sendfax converted
// to TIFF.
QByteArray onePagePcx()
{
    report::MonoPage page;
    page.width = 16;
    page.height = 4;
    page.rows.assign(4, QByteArray("\xF0\x0F", 2));
    return report::EncodePcx(page);
}

class HylaFaxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        // The page goes under FIC in the data directory, where both job() and the queued fax
        // point.
        QDir(data.path()).mkpath("FIC");
        QFile f(data.filePath("FIC/fax1.PCX"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(onePagePcx());
    }
    std::unique_ptr<HylaFaxTransport> transport()
    {
        auto t = std::make_unique<HylaFaxTransport>(launcher, fake.programs());
        // Pauses only count, so polling runs without real waits. The cancellation test reads the
        // count.
        t->pause = [this](int) { ++pauses; };
        return t;
    }
    FaxJob job() const { return { "0123456789", data.filePath("FIC/fax1.PCX"), false, {}, {} }; }

    FakeHylaFax fake;
    QTemporaryDir data;
    win::ProcessLauncher launcher;
    int pauses = 0;
};

// This is the exact command used to poll, so counting it in the log counts the status reads.
const QString statusCall = "faxstat -s -d -O JobFmt:%j|%a|%p|%s";

TEST_F(HylaFaxTest, TheJobIsFollowedToItsEndOnTheServer)
{
    struct Case {
        const char* name;
        QStringList listings; // per faxstat call
        bool sendfaxFails;
        QString sendfaxOutput;
        int timeoutMs;
        int code;
        int pages;
        QString result; // journal text
        int faxstatCalls;
        bool removed;
    };
    const QString accepted = "request id is 42 (group id 42) for host localhost (1 file)\n";
    // Worked cases: a reason of 60 characters is cut to 42. A timeout of 0 gives up after 2 reads
    // and removes the job, unless the second read shows D, which then counts as sent with its 1
    // page. A job never listed is read 4 times, then removed.
    const Case cases[] = {
        { "queued, sending, then done", { "42|P|0|\n", "41|D|1|\n42|R|1|\n", "42|D|2|\n" }, false, accepted,
            60000, 0, 2, "Emission du document réalisée", 3, false },
        { "failed with the server's reason", { "42|S|0|\n", "42|F|0|No carrier detected\n" }, false, accepted,
            60000, 32012, 0, "Echec : No carrier detected", 2, false },
        { "reason cut to the column", { "42|F|0|" + QString(60, QLatin1Char('x')) + "\n" }, false, accepted, 60000, 32012, 0,
            "Echec : " + QString(42, QLatin1Char('x')), 1, false },
        { "busy line", { "42|F|0|Busy signal detected\n" }, false, accepted, 60000, 32009, 0,
            "Le numéro de fax est occupé", 1, false },
        { "job never listed", { "41|D|1|\n" }, false, accepted, 60000, 32012, 0,
            "Echec : travail 42 introuvable", 4, true },
        { "still queued at the time limit", { "42|R|0|\n" }, false, accepted, 0, 32012, 0,
            "Echec : délai d'émission dépassé", 2, true },
        { "transmitted before the removal took", { "42|R|0|\n", "42|D|1|\n" }, false, accepted, 0, 0, 1,
            "Emission du document réalisée", 2, true },
        { "no job id from sendfax", {}, false, "", 60000, 32012, 0,
            "Echec : travail non identifié", 0, false },
        { "sendfax refused", {}, true, accepted, 60000, 32012, 0, "Impossible d'émettre le fax", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Log, counter and copied TIFF are cleared so that each case sees only its own send and
        // starts faxstat again at stat.1.
        QFile::remove(fake.dir.filePath("log"));
        QFile::remove(fake.dir.filePath("count"));
        QFile::remove(fake.dir.filePath("sent.tif"));
        fake.listings(c.listings);
        fake.write("sendfax.out", c.sendfaxOutput);
        // The marker file alone decides whether sendfax exits 1.
        if (c.sendfaxFails)
            fake.write("sendfax.fail", "");
        else
            QFile::remove(fake.dir.filePath("sendfax.fail"));
        auto t = transport();
        t->trackTimeoutMs = c.timeoutMs;
        const FaxTransmission out = t->send(job());
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.pages, c.pages);
        EXPECT_EQ(FaxResultText(out).toStdString(), c.result.toStdString());

        const QStringList log = fake.log();
        ASSERT_FALSE(log.isEmpty());
        // The first log line holds sendfax's options and the number. Its last word is the
        // temporary file it was given.
        EXPECT_TRUE(log[0].startsWith("sendfax -n -t 1 -T 1 -d 0123456789 ")) << log[0].toStdString();
        EXPECT_EQ(log.count(statusCall), c.faxstatCalls);
        EXPECT_EQ(log.contains("faxrm 42"), c.removed);
        // The page reached sendfax as a TIFF, and the temporary file is gone.
        QFile tif(fake.dir.filePath("sent.tif"));
        ASSERT_TRUE(tif.open(QIODevice::ReadOnly));
        EXPECT_TRUE(tif.readAll().startsWith(QByteArray("II*\0", 4)));
        // That temporary file must be gone after every case, including a refused sendfax or a
        // missing job id.
        EXPECT_FALSE(QFile::exists(log[0].section(' ', -1)));
    }
}

TEST_F(HylaFaxTest, AnUnreadableStatusGivesUpAndACancelRemovesTheJob)
{
    fake.listings({ "42|R|0|\n" });
    // Status reads 1 to 3 fail, so the transport gives up as unreadable and removes job 42.
    for (int i = 1; i <= 3; ++i)
        fake.write("stat." + QString::number(i) + ".fail", "");
    FaxTransmission out = transport()->send(job());
    EXPECT_EQ(FaxResultText(out).toStdString(), "Echec : état du travail illisible");
    EXPECT_TRUE(fake.log().contains("faxrm 42"));

    // A cancel while the server still holds the job.
    QFile::remove(fake.dir.filePath("log"));
    // The counter and the failure markers are cleared so that reads return the running listing
    // again.
    QFile::remove(fake.dir.filePath("count"));
    for (int i = 1; i <= 3; ++i)
        QFile::remove(fake.dir.filePath("stat." + QString::number(i) + ".fail"));
    FaxJob cancelled = job();
    // Cancel reports true from the second pause onward. By then three status reads are logged, and
    // the job is removed.
    cancelled.cancelled = [this] { return pauses >= 2; };
    pauses = 0;
    out = transport()->send(cancelled);
    EXPECT_EQ(FaxResultText(out).toStdString(), "Emission annulée");
    EXPECT_EQ(fake.log().count(statusCall), 3);
    EXPECT_TRUE(fake.log().contains("faxrm 42"));
}

TEST_F(HylaFaxTest, TheQueueJournalsAFaxOnlyOnceTransmitted)
{
    dao::Workspace ws;
    auto db = OpenOrCreateFaxDatabase(ws, data.filePath("FAX.MDB"));
    FaxSettings settings;
    settings.attempts = 1;
    // One attempt, and station P1 is within the allowed list, so the queued fax is sent at once.
    settings.allowed = "/P1/";
    const auto queue = [&] {
        NewQueuedFax fax;
        fax.number = "01 23";
        fax.created = vb::Now();
        fax.station = "P1";
        fax.pageFile = "FIC/fax1.PCX";
        fax.title = "Relance";
        return QueueFax(*db, fax);
    };
    auto t = transport();
    // The sender resolves the fax's relative page file against the data directory and sends
    // through the fake transport.
    FaxSender sender(*db, data.path(), "P1", *t);

    // Accepted by the server, then failed: an error row with the server's words, page kept.
    fake.listings({ "42|W|0|\n", "42|F|0|No answer from remote\n" });
    // Accepted, then failed: the result is an error row with the server's reason, no journal row,
    // and the page file still present.
    FaxSendOutcome out = sender.SendQueued(queue(), settings);
    EXPECT_FALSE(out.sent);
    auto err = db->OpenRecordset("Erreur");
    ASSERT_FALSE(err->isEOF());
    EXPECT_EQ(err->value("Resultat").toString().toStdString(), "Echec : No answer from remote");
    EXPECT_TRUE(db->OpenRecordset("Journal")->isEOF());
    EXPECT_TRUE(QFile::exists(data.filePath("FIC/fax1.PCX")));

    // Resent and transmitted: journalled with the pages the server sent, page file deleted.
    QFile::remove(fake.dir.filePath("count"));
    fake.listings({ "42|R|0|\n", "42|D|1|\n" });
    // The failed fax is sent again by the IdFax of its error row.
    out = sender.ResendFailed(err->value("IdFax").toLong(), settings);
    EXPECT_TRUE(out.sent);
    auto journal = db->OpenRecordset("Journal");
    ASSERT_FALSE(journal->isEOF());
    EXPECT_EQ(journal->value("Resultat").toString(), "Emission du document réalisée");
    // The page count comes from the Pg column of the D listing.
    EXPECT_EQ(journal->value("Page").toLong(), 1);
    EXPECT_FALSE(QFile::exists(data.filePath("FIC/fax1.PCX")));
}

} // namespace
