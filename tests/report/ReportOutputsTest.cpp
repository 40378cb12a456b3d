// The preview and archive page store, the archive library and the fast text output.
#include "ReportTestSupport.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/win/PrivateProfile.h"
#include "report/archive/EditionArchive.h"
#include "report/criteria/FreeReports.h"
#include "report/archive/PageStore.h"
#include "report/archive/StoredDocument.h"
#include "report/engine/BlockDrawing.h"
#include "report/outputs/BackgroundDevice.h"
#include "report/outputs/TextMode.h"
#include "report/ui/PainterDevice.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace fo::report;
using namespace fo::report::testing;

namespace {

// Three blocks: a title with a non-ASCII text and a frame, a detail and a foot.
EditionLayout storeLayout()
{
    EditionLayout layout = makeLayout({ { QStringLiteral("Titre"), 60 }, { QStringLiteral("Detail"), 20 },
        { QStringLiteral("Pied"), 20, true }, { QStringLiteral("Fin"), 400 } });
    layout.elements[0].text = QStringLiteral("Échéances réglées – 12 500,00 € ŒÆ");
    LayoutElement frame;
    frame.kind = KindFrame;
    frame.left = 10;
    frame.top = 20;
    frame.right = 300;
    frame.bottom = 55;
    layout.elements.push_back(frame);
    return layout;
}

// Stands in for the preview window. It records the order of the start, page and end notices and,
// at each finished page, whether the store can already read back exactly that many pages.
class RecordingPreview : public ReportPreview {
public:
    void documentStarted(const std::shared_ptr<StoredDocument>& document) override
    {
        // Keeps the shared document so that pageCompleted can open a PageReplay on it while the
        // run is still writing. It also lets the test drop this owner later.
        this->document = document;
        events << QStringLiteral("start");
    }
    void pageCompleted(int pages) override
    {
        events << QStringLiteral("page %1").arg(pages);
        // Pages already complete can be read while the run goes on.
        PageReplay replay(document);
        // load(pages) reads only the first `pages` pages. true is pushed only when that read
        // succeeds and yields exactly that count: after page 2 it must read two pages, not one or
        // three.
        readable.push_back(replay.load(pages) && int(replay.pages().size()) == pages);
    }
    void documentCompleted() override { events << QStringLiteral("end"); }
    std::shared_ptr<StoredDocument> document;
    QStringList events;
    std::vector<bool> readable;
};

// Fixture for the store, archive and text-output tests. Its script draws a page header, `details`
// Detail blocks and one foot.
class ReportOutputsTest : public ::testing::Test {
protected:
    ReportOutputsTest()
    {
        // The lambda captures this, so it reads the member `details` when the run happens, not
        // when the fixture is built. A test can set `details` before RunEdition; the default 3
        // prints three details and one foot.
        fx.script.body = [this](ReportEngine& e) {
            e.SetPageHeader(QStringLiteral("Titre"));
            for (int i = 0; i < details; ++i)
                e.PrintBlock(QStringLiteral("Detail"));
            e.PrintBlock(QStringLiteral("Pied"));
            return false;
        };
        // reportServices() and programState() are process-wide. The fixture points them at its own
        // script and at a profile and company folder inside its temporary directory.
        reportServices().script = &fx.script;
        fo::core::programState().companyProfile = fx.dir.filePath(QStringLiteral("Societe.ini"));
        fo::core::programState().companyFolder = fx.dir.path();
    }
    ~ReportOutputsTest() override
    {
        // Tests put dialogs that live on their own stack into archiveServices(), so it is reset
        // here. The profile path is cleared so that no later test reads this test's temporary
        // folder.
        archiveServices() = ArchiveServices();
        fo::core::programState().companyProfile.clear();
    }
    ReportFixture fx;
    int details = 3;
};

// The texts and frames a device received, per page, in drawing order.
QStringList drawnOf(const std::vector<Drawn>& log)
{
    // Each entry becomes "page:what:text:left,top,right,bottom". arg(d.what, d.text) fills %2 and
    // %3 in one pass, so a text that contains "%1" or "%4" is not read again as a placeholder.
    QStringList out;
    for (const Drawn& d : log)
        out << QStringLiteral("%1:%2:%3:%4,%5,%6,%7")
                   .arg(d.page)
                   .arg(d.what, d.text)
                   .arg(d.rect.left())
                   .arg(d.rect.top())
                   .arg(d.rect.right())
                   .arg(d.rect.bottom());
    return out;
}

// Loads the whole store and draws its pages 1..n on a RecordingDevice. It returns lines in the
// same form as drawnOf, so a direct run and a replay compare line for line. *pages receives the
// number of pages the device saw begun.
QStringList replayed(const std::shared_ptr<StoredDocument>& document, int* pages)
{
    PageReplay replay(document);
    EXPECT_TRUE(replay.load()) << replay.error().toStdString();
    std::vector<Drawn> log;
    int begun = 0;
    RecordingDevice device(log, &begun);
    // Page numbers start at 1, so the loop runs up to size() inclusive.
    for (int n = 1; n <= int(replay.pages().size()); ++n)
        EXPECT_TRUE(replay.drawPage(n, device));
    *pages = begun;
    return drawnOf(log);
}

// First prints straight to the device to get the reference drawing and page count. It then runs
// the same request to the preview ("E"), whose page store must replay to exactly that drawing.
TEST_F(ReportOutputsTest, StoredPagesReplayAsTheyWereDrawn)
{
    // Forty details overflow one page, so the store has to link several pages. The ASSERT_GT below
    // makes sure the layout really spilled over.
    details = 40; // several pages, each with its header and foot
    EditionRequest request = fx.save(storeLayout(), QStringLiteral("I"));
    RunEdition(request);
    const QStringList direct = drawnOf(fx.devices.log);
    const int directPages = fx.devices.pagesBegun;
    ASSERT_GT(directPages, 1);

    RecordingPreview preview;
    // The preview is a stack object. The empty deleter lets the engine hold it through a
    // shared_ptr without deleting it when the last copy is dropped.
    auto shared = std::shared_ptr<ReportPreview>(&preview, [](ReportPreview*) {});
    reportServices().openPreview = [&] { return shared; };
    request.TypeSortie = QStringLiteral("E");
    RunEdition(request);
    const std::shared_ptr<StoredDocument> document = reportEngine().storedDocument();
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->complete);
    EXPECT_EQ(document->pages, directPages);
    EXPECT_EQ(preview.events.first(), QStringLiteral("start"));
    EXPECT_EQ(preview.events.last(), QStringLiteral("end"));
    // One "start", one "page N" per page and one "end": a three-page run gives five events.
    EXPECT_EQ(preview.events.size(), directPages + 2);
    // Every reading made inside pageCompleted must have succeeded, one flag per page.
    EXPECT_EQ(preview.readable, std::vector<bool>(size_t(directPages), true));

    int pages = 0;
    EXPECT_EQ(replayed(document, &pages), direct);
    EXPECT_EQ(pages, directPages);

    // The temporary store goes with its last owner.
    const QString path = document->store->path();
    // While it has owners, the store is a file on disk. Here the engine, the preview and the local
    // `document` all still hold it.
    EXPECT_TRUE(QFile::exists(path));
    // The preview's copy is dropped, then a run to the printer ("I") leaves the engine with no
    // stored document.
    preview.document.reset();
    request.TypeSortie = QStringLiteral("I");
    RunEdition(request);
    EXPECT_FALSE(reportEngine().storedDocument());
}

// Writes one page with each field at its largest accepted value and reads it back. It then checks
// that each value one step past a limit is refused.
TEST_F(ReportOutputsTest, StoreFieldsAtTheirLimits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("EDtest"));
    PageStoreWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.beginPage());
    // `longest` holds 65531 'x'. The value actually passed is its first 65529 characters (65535 −
    // 2 − 2 − 2), written next to the one-character "é".
    const QString longest = QString(65535 - 4, QLatin1Char('x')); // two entries fill the record
    // Block 255 and position 65535 are the highest values accepted here. The refused cases below
    // show that 256 and 65536 fail.
    EXPECT_TRUE(writer.addBlock(255, 65535, { QStringLiteral("é"), longest.left(65535 - 2 - 2 - 2) }));
    // A QRect built from two corner points includes both of them. Corners at 0 and 65534 therefore
    // give a width of 65535, while the "page too wide" case asks for 70000.
    ASSERT_TRUE(writer.endPage(QRect(QPoint(0, 0), QPoint(65534, 65534))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<StoredPage> pages;
    QString error;
    ASSERT_TRUE(PageStoreReader::read(file.readAll(), &pages, &error)) << error.toStdString();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].blocks[0].block, 255);
    EXPECT_EQ(pages[0].blocks[0].y, 65535);
    EXPECT_EQ(pages[0].blocks[0].values.value(0), QStringLiteral("é"));
    EXPECT_EQ(pages[0].area.right(), 65534);

    // Each case makes a single call on a fresh writer that is already inside a page, and that call
    // must fail with a message.
    struct Case {
        const char* what;
        std::function<bool(PageStoreWriter&)> write;
    };
    const std::vector<Case> refused {
        { "block 256", [](PageStoreWriter& w) { return w.addBlock(256, 0, {}); } },
        { "negative block", [](PageStoreWriter& w) { return w.addBlock(-1, 0, {}); } },
        { "position 65536", [](PageStoreWriter& w) { return w.addBlock(1, 65536, {}); } },
        { "value too long",
            [](PageStoreWriter& w) { return w.addBlock(1, 0, { QString(65536, QLatin1Char('a')) }); } },
        { "data too long",
            [](PageStoreWriter& w) {
                // Each 40000-character value is under the limit for one value, but the two
                // together are more than one record can hold.
                return w.addBlock(
                    1, 0, { QString(40000, QLatin1Char('a')), QString(40000, QLatin1Char('b')) });
            } },
        { "page too wide", [](PageStoreWriter& w) { return w.endPage(QRect(0, 0, 70000, 10)); } },
    };
    for (const Case& c : refused) {
        // A new writer for each case, so that one case's failed state cannot carry into the next.
        PageStoreWriter w;
        ASSERT_TRUE(w.open(dir.filePath(QStringLiteral("EDbad"))));
        ASSERT_TRUE(w.beginPage());
        EXPECT_FALSE(c.write(w)) << c.what;
        EXPECT_FALSE(w.error().isEmpty()) << c.what;
        // Nothing more is written after a failure.
        EXPECT_FALSE(w.addBlock(1, 0, {})) << c.what;
    }
}

// 257 blocks named B0..B256 are written to the preview store. B255 is stored; B256 is refused with
// the message below, which stops the run.
TEST_F(ReportOutputsTest, ABlockTheStoreCannotNumberFailsTheRun)
{
    std::vector<BlockShape> shapes;
    for (int i = 0; i < 257; ++i)
        shapes.push_back({ QStringLiteral("B%1").arg(i), 4 });
    EditionRequest request = fx.save(makeLayout(shapes), QStringLiteral("E"));
    fx.script.body = [](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("B255"));
        e.PrintBlock(QStringLiteral("B256"));
        return false;
    };
    RunEdition(request);
    ASSERT_FALSE(fx.shown.empty());
    EXPECT_EQ(
        fx.shown.back(), QStringLiteral("!#Le bloc 256 ne peut être enregistré dans le fichier des pages."));
    EXPECT_TRUE(reportEngine().stopped());
    // The stored document exists but is not marked complete, because the run stopped at B256.
    EXPECT_FALSE(reportEngine().storedDocument()->complete);
}

// Builds a good two-page store, then ten damaged copies of it. Each copy must be refused with a
// "!#" message and no pages.
TEST_F(ReportOutputsTest, DamagedStoresAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("EDgood"));
    PageStoreWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.beginPage());
    ASSERT_TRUE(writer.addBlock(1, 10, { QStringLiteral("un"), QStringLiteral("deux") }));
    ASSERT_TRUE(writer.endPage(QRect(0, 0, 100, 100)));
    ASSERT_TRUE(writer.beginPage());
    ASSERT_TRUE(writer.addBlock(2, 20, { QStringLiteral("trois") }));
    ASSERT_TRUE(writer.endPage(QRect(0, 0, 100, 100)));
    writer.close();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    std::vector<StoredPage> pages;
    QString error;
    // Every read here passes 4 as the last argument. The "unknown block" case writes 9 at the
    // first record's start, where the good file holds block 1, and that read is refused.
    ASSERT_TRUE(PageStoreReader::read(good, &pages, &error, 4));
    ASSERT_EQ(pages.size(), 2u);
    // start is 1-based, so the second page's header begins at byte offset second − 1 of the array.
    const qint64 second = pages[1].start; // 1-based
    // Offsets 8 to 15 of the file hold the second page's start as eight zero-padded decimal
    // digits. Several cases below rewrite fields of that form.
    ASSERT_EQ(good.mid(8, 8), QByteArray::number(second).rightJustified(8, '0'));

    // Returns a copy of the good bytes with `bytes` written over them from offset `at`. Because
    // the replaced span is as long as `bytes`, the length stays the same.
    auto with = [&](qint64 at, const QByteArray& bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // The first page's records begin at offset 24. Each case damages one field. "next before the
    // page" points the first page to its own start. "loop through the second page" writes the
    // second page's own start into its next field at second − 1 + 8.
    const std::vector<std::pair<const char*, QByteArray>> cases {
        { "truncated header", good.left(10) },
        { "letters in a position", with(0, "0000000x") },
        { "next before the page (loop)", with(8, "00000001") },
        { "next beyond the end", with(8, "99999999") },
        { "wrong previous page", with(second - 1, "00000007") },
        { "record longer than its page", with(24 + 3, QByteArray("\x7f\x00", 2)) },
        { "value longer than its record", with(24 + 5, QByteArray("\x00\x30", 2)) },
        { "unknown block", with(24, QByteArray("\x09", 1)) },
        { "cut inside a record", good.left(good.size() - 2) },
        { "loop through the second page",
            with(second - 1 + 8, QByteArray::number(second).rightJustified(8, '0')) },
    };
    for (const auto& [what, bytes] : cases) {
        std::vector<StoredPage> out;
        QString why;
        EXPECT_FALSE(PageStoreReader::read(bytes, &out, &why, 4)) << what;
        // A refused read leaves `out` empty rather than holding the pages it had read before
        // reaching the damage.
        EXPECT_TRUE(out.empty()) << what;
        EXPECT_TRUE(why.startsWith(QStringLiteral("!#"))) << what;
    }
}

// Answers the archive dialogs without a window. The name prompt returns archiveName and always
// confirms. The choice dialog returns `choice`.
class FakeArchiveDialogs : public ArchiveDialogs {
public:
    bool askArchiveName(QString* name) override
    {
        *name = archiveName;
        return true;
    }
    bool chooseArchive(Choice* c) override
    {
        // When the preset choice names no library, the library the caller proposed is kept. Tests
        // then only set the archive number, the output, the copies and the first page.
        Choice kept = choice;
        if (kept.library.isEmpty())
            kept.library = c->library;
        *c = kept;
        return true;
    }
    QString archiveName = QStringLiteral("Relevé de mars");
    Choice choice;
};

// Counts a table's rows by walking it. MoveFirst is called only when the recordset is not already
// at EOF, so an empty table returns 0 without moving.
long rows(const QString& library, const QString& table)
{
    auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(library);
    auto rs = db->OpenRecordset(table, fo::dao::dbOpenTable);
    long n = 0;
    if (!rs->isEOF())
        rs->MoveFirst();
    while (!rs->isEOF()) {
        ++n;
        rs->MoveNext();
    }
    rs->Close();
    db->Close();
    return n;
}

// Prints once to keep the reference drawing. Two archiving runs ("V") then create the library. The
// set is changed and deleted, and the first archive is restored to the printer and compared with
// the reference.
TEST_F(ReportOutputsTest, ArchiveThenRestoreAfterTheLayoutChanged)
{
    FakeArchiveDialogs dialogs;
    archiveServices().dialogs = &dialogs;
    details = 40;
    EditionRequest request = fx.save(storeLayout(), QStringLiteral("I"));
    RunEdition(request);
    const QStringList printed = drawnOf(fx.devices.log);
    const int printedPages = fx.devices.pagesBegun;

    request.TypeSortie = QStringLiteral("V");
    RunEdition(request);
    // The library file is SauveEdt.Fae in the company folder that the fixture set.
    const QString library = QDir(fx.dir.path()).filePath(QStringLiteral("SauveEdt.Fae"));
    ASSERT_TRUE(QFile::exists(library)) << fx.shown.size();
    // A second archiving run adds a second edition and a second parameter copy rather than
    // replacing the first.
    RunEdition(request);
    EXPECT_EQ(rows(library, QStringLiteral("Editions")), 2);
    EXPECT_EQ(rows(library, QStringLiteral("ParamEdt")), 2);
    // The library last written is recorded in the company profile under the "SvgEdition " section,
    // with its name as it stands.
    EXPECT_EQ(
        fo::core::ReadCompanyIni(QStringLiteral("SvgEdition "), QStringLiteral("DernBaseSauvee")), library);

    QString error;
    auto lib = EditionArchiveLibrary::open(
        library, EditionArchiveLibrary::Restoring, archiveServices().program, &error);
    ASSERT_TRUE(lib) << error.toStdString();
    const std::vector<ArchiveEntry> entries = lib->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].title, QStringLiteral("Relevé de mars"));
    EXPECT_EQ(entries[0].place, QStringLiteral("Essais@Edition d'essai"));
    // Each edition points to its own parameter copy.
    EXPECT_NE(entries[0].paramNumber, entries[1].paramNumber);
    // The library is closed before the runs below open it themselves.
    lib.reset();

    // The set is changed, then deleted: the archive keeps its own copy.
    EditionLayout changed = storeLayout();
    // The saved set gets another title, then every Param row is deleted. Only the archive's own
    // copy is left to draw from, yet the drawing must match the first print.
    changed.elements[0].text = QStringLiteral("Autre titre");
    fx.save(changed);
    fx.db->Execute(QStringLiteral("DELETE FROM Param"));
    const PrinterTriple current { QStringLiteral("Laser Compta"), QStringLiteral("cups"),
        QStringLiteral("LPT2") };
    // The printer set before restoring must still be the engine's printer after the restore.
    reportEngine().setPrinter(current);
    fx.devices.reset();
    // Chooses the first archive and sends it to the printer output "I". The run itself asks for
    // the restore output "O".
    dialogs.choice.archive = entries[0].number;
    dialogs.choice.output = QStringLiteral("I");
    EditionRequest restore;
    restore.TypeSortie = QStringLiteral("O");
    RunEdition(restore);
    EXPECT_EQ(drawnOf(fx.devices.log), printed);
    EXPECT_EQ(fx.devices.pagesBegun, printedPages);
    EXPECT_EQ(reportEngine().printer(), current);

    // From page 2, two copies.
    fx.devices.reset();
    dialogs.choice.copies = 2;
    dialogs.choice.firstPage = 2;
    RunEdition(restore);
    // Starting at page 2 with two copies: for three printed pages that is 2 × (3 − 1) = 4 pages
    // begun.
    EXPECT_EQ(fx.devices.pagesBegun, 2 * (printedPages - 1));

    // Deleting an archive takes its parameter copy with it.
    lib = EditionArchiveLibrary::open(
        library, EditionArchiveLibrary::Restoring, archiveServices().program, &error);
    // Removing an edition also deletes its ParamEdt row. A second remove of the same number finds
    // nothing and fails.
    ASSERT_TRUE(lib->remove(entries[0].number, &error));
    EXPECT_FALSE(lib->remove(entries[0].number, &error));
    lib.reset();
    EXPECT_EQ(rows(library, QStringLiteral("Editions")), 1);
    EXPECT_EQ(rows(library, QStringLiteral("ParamEdt")), 1);
}

TEST_F(ReportOutputsTest, RefusedArchivingLeavesTheLibraryUnchanged)
{
    FakeArchiveDialogs dialogs;
    archiveServices().dialogs = &dialogs;
    EditionRequest request = fx.save(storeLayout(), QStringLiteral("V"));
    RunEdition(request);
    const QString library = QDir(fx.dir.path()).filePath(QStringLiteral("SauveEdt.Fae"));
    // One archiving run leaves exactly one edition.
    ASSERT_EQ(rows(library, QStringLiteral("Editions")), 1);

    // An empty name, an empty report, a deleted set: nothing is added.
    fx.shown.clear();
    // A name made only of blanks is refused like an empty one.
    dialogs.archiveName = QStringLiteral("   ");
    RunEdition(request);
    dialogs.archiveName = QStringLiteral("Vide");
    // With no details and a script that prints nothing, the second run has nothing to archive.
    details = 0;
    fx.script.body = [](ReportEngine&) { return false; };
    RunEdition(request);
    // With Param emptied, the third run has no current set left to archive.
    fx.db->Execute(QStringLiteral("DELETE FROM Param"));
    RunEdition(request);
    // The three refusals come in order, one message each, and nothing else is shown.
    EXPECT_EQ(fx.shown,
        (std::vector<QString> { QStringLiteral("!#Un nom d'archivage est nécessaire..."),
            QStringLiteral("!#L'édition est vide !@Aucune information n'est à archiver."),
            QStringLiteral("!#Le paramétrage courant de l'édition a été supprimé !@Impossible d'effectuer "
                           "l'archivage.") }));
    EXPECT_EQ(rows(library, QStringLiteral("Editions")), 1);
    EXPECT_EQ(rows(library, QStringLiteral("ParamEdt")), 1);

    // A library of another program is refused both ways.
    QString error;
    // A program name other than the library's is refused in both modes, with a different message
    // for each.
    EXPECT_FALSE(EditionArchiveLibrary::open(
        library, EditionArchiveLibrary::Archiving, QStringLiteral("AUTRE"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("d'un autre logiciel")));
    EXPECT_FALSE(EditionArchiveLibrary::open(
        library, EditionArchiveLibrary::Restoring, QStringLiteral("AUTRE"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("pas été archivées par ce logiciel")));
}

// The library's place is read from the company profile, which a restored archive or a hand edit
// may have written: a place that is no archive library (a company's database, here the parameter
// base itself) is refused as the preferences refuse it, and that base gets no table.
TEST_F(ReportOutputsTest, AStoredLibraryThatIsNoArchiveLibraryIsRefused)
{
    FakeArchiveDialogs dialogs;
    archiveServices().dialogs = &dialogs;
    EditionRequest request = fx.save(storeLayout(), QStringLiteral("V"));
    const QString base = fx.db->Name();
    // Three paths are stored as the default library in turn: the parameter base itself, a
    // Vestrel.mdb file and a SauveEdt file without the .Fae name.
    for (const QString& stored : { base, QDir(fx.dir.path()).filePath(QStringLiteral("Vestrel.mdb")),
             QDir(fx.dir.path()).filePath(QStringLiteral("SauveEdt")) }) {
        SCOPED_TRACE(stored.toStdString());
        fo::core::WriteCompanyIni(QStringLiteral("SvgEdition "), QStringLiteral("CheminSvgDefaut"), stored);
        fx.shown.clear();
        RunEdition(request);
        EXPECT_EQ(fx.shown,
            (std::vector<QString> { QStringLiteral("!#Le chemin de la bibliothèque spécifiée est invalide !@Veuillez "
                                                   "le modifier dans les préférences.") }));
        // No Editions table is added to the base, and neither of the other two files is created.
        EXPECT_FALSE(fx.db->tableExists(QStringLiteral("Editions")));
        EXPECT_FALSE(QFile::exists(QDir(fx.dir.path()).filePath(QStringLiteral("Vestrel.mdb"))));
        EXPECT_FALSE(QFile::exists(QDir(fx.dir.path()).filePath(QStringLiteral("SauveEdt"))));
    }
}

TEST(ArchiveMenuPlace, GroupsAboveTheTypeThenItsTitle)
{
    // The group line starts with "+". Each title is followed, one space deeper, by its type line
    // starting with ":".
    const QStringList menu { QStringLiteral("       +Editions des comptes"),
        QStringLiteral("        Echéances"), QStringLiteral("         :LECHDC"),
        QStringLiteral("        Règlements"), QStringLiteral("         :LRGLDC") };
    // The place reads from the group down, with the "+" removed: "Editions des comptes", then
    // "Règlements", the title just above ":LRGLDC", then the given title, all joined by "@".
    // "Echéances", which stands above the other type, is left out.
    EXPECT_EQ(MenuPlaceOf(menu, QStringLiteral("LRGLDC"), QStringLiteral("Règlements clients")),
        QStringLiteral("Editions des comptes@Règlements@Règlements clients"));
    // A type that is not in the menu is placed under "< Non répertorié >".
    EXPECT_EQ(MenuPlaceOf(menu, QStringLiteral("LIBRE"), QStringLiteral("Libre")),
        QStringLiteral("< Non répertorié >@Libre"));
}

// A raw queue that takes at most a few bytes per write, or refuses everything.
class ChokingSink : public RawByteSink {
public:
    bool open(const QString&) override
    {
        opened = true;
        return true;
    }
    // With refuse set, every write fails with -1. Otherwise odd-numbered calls take at most three
    // bytes and even-numbered ones take none, so the writer must loop on partial and zero writes.
    // Handed the rest each time, 10 bytes go out as 3, 0, 3, 0, 3, 0, 1 over seven calls.
    qint64 write(const QByteArray& bytes) override
    {
        if (refuse)
            return -1;
        // Every other write is refused, the others take three bytes.
        if (++calls % 2 == 0)
            return 0;
        const QByteArray part = bytes.left(3);
        *out += part;
        return part.size();
    }
    bool close() override { return true; }
    // Points at the test's byte buffer. The sink factory sets it before any write.
    QByteArray* out;
    bool refuse = false;
    bool opened = false;
    int calls = 0;
};

// Writes a full set of text sequences under the "Matricielle" section and routes raw output to a
// ChokingSink. The engine's printer is fx.printers.list[2], which the tests expect to be named
// "Matricielle".
class FastTextTest : public ReportOutputsTest {
protected:
    FastTextTest()
    {
        fo::win::PrivateProfile ini(QDir(fx.dir.path()).filePath(TextSequenceFileName()));
        // Sequence keys hold decimal byte lists such as "27 64". Cpi and Lpi hold numbers, LPage
        // is "0" here, and SemiGr is "O".
        const std::vector<std::pair<QString, QString>> keys {
            { "DEdit", "27 64" },
            { "FEdit", "12" },
            { "Eject", "12" },
            { "DGras", "27 69" },
            { "FGras", "27 70" },
            { "DItal", "27 52" },
            { "FItal", "27 53" },
            { "Font1", "15" },
            { "Font2", "18" },
            { "Font3", "14" },
            { "Cpi1", "17.1" },
            { "Cpi2", "12" },
            { "Cpi3", "10" },
            { "Lpi", "6" },
            { "LPage", "0" },
            { "SemiGr", "O" },
        };
        for (const auto& [key, value] : keys)
            ini.write(QStringLiteral("Matricielle"), key, value);
        // The factory records which printer it was asked for and copies `refuse` when the sink is
        // created. Setting refuse before RunEdition therefore makes that run's queue refuse every
        // write.
        reportServices().rawSink = [this](const PrinterTriple& printer) -> std::unique_ptr<RawByteSink> {
            sinkPrinter = printer.name;
            auto sink = std::make_unique<ChokingSink>();
            sink->out = &bytes;
            sink->refuse = refuse;
            return sink;
        };
        reportEngine().setPrinter(fx.printers.list[2]);
        fx.script.body = [](ReportEngine& e) {
            e.PrintBlock(QStringLiteral("Detail"));
            return false;
        };
    }
    // One 48-unit Detail holding "Bonjour é", and a frame 40 units wide, that is five 8-unit
    // cells, from 16 to 48. It is saved for the fast text output "R".
    EditionRequest request()
    {
        EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 48 } });
        layout.elements[0].text = QStringLiteral("Bonjour é");
        LayoutElement frame;
        frame.kind = KindFrame;
        frame.left = 0;
        frame.top = 16;
        frame.right = 40;
        frame.bottom = 48;
        layout.elements.push_back(frame);
        return fx.save(layout, QStringLiteral("R"));
    }
    QByteArray bytes;
    QString sinkPrinter;
    bool refuse = false;
};

TEST_F(FastTextTest, ExactBytesOfASmallReport)
{
    EditionRequest r = request();
    RunEdition(r);
    EXPECT_TRUE(fx.shown.empty()) << (fx.shown.empty() ? "" : fx.shown.front().toStdString());
    EXPECT_EQ(sinkPrinter, QStringLiteral("Matricielle"));
    // DEdit's 27 64 comes first as 1B 40, then 0x12, the value 18 given for Font2. "é" is sent as
    // the single byte 0x82. Each frame row is five bytes, one per cell, with end bytes that differ
    // from the three between them. The last byte is 12, the value of both FEdit and Eject.
    const QByteArray expected = QByteArray("\x1b\x40")
        + "\x12"
          "Bonjour \x82\r\n"
          "\xDA\xC4\xC4\xC4\xBF\r\n"
          "\xC0\xC4\xC4\xC4\xD9\r\n"
          "\x0c";
    // Comparing hex dumps shows the exact differing byte when the test fails.
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));

    // Two lines per page: the eject takes the place of the second line end.
    fo::win::PrivateProfile(QDir(fx.dir.path()).filePath(TextSequenceFileName()))
        .write(QStringLiteral("Matricielle"), QStringLiteral("LPage"), QStringLiteral("2"));
    bytes.clear();
    // The profile is read again by this run, so the changed LPage applies without restarting
    // anything.
    RunEdition(r);
    const QByteArray ejected = QByteArray("\x1b\x40")
        + "\x12"
          "Bonjour \x82\r\n"
          "\xDA\xC4\xC4\xC4\xBF\x0c"
          "\xC0\xC4\xC4\xC4\xD9\r\n"
          "\x0c";
    EXPECT_EQ(bytes.toHex(' '), ejected.toHex(' '));
}

TEST_F(FastTextTest, ValuesKeepEveryCharacterWhereverTheirCellsFall)
{
    // Amounts, dates and page numbers right-aligned, centred or left-aligned in cells whose edges
    // fall anywhere between two character columns (8 units each at 12 characters per inch).
    struct Case {
        int left;
        int right;
        qint16 align;
        QString text;
    };
    // For the first case, left 474 / 8 = 59 and (564 + 1) / 8 + 1 = 71. The nine characters of "17
    // 479,32" must start at column 59 or later and end by column 71.
    const std::vector<Case> cases {
        { 474, 564, AlignRight, "17 479,32" }, { 475, 549, AlignRight, "17 479,32" },
        { 333, 405, AlignRight, "17 479,32" }, { 331, 396, AlignCentre, "09/02/26" },
        { 601, 666, AlignRight, "Page 12" }, { 3, 67, 0, "09/02/26" }, { 652, 729, AlignRight, "-1 234,56" },
    };
    // Each case gets its own 16-unit row in a single block, so output line i holds case i.
    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 16 * int(cases.size()) } });
    layout.elements.clear();
    for (size_t i = 0; i < cases.size(); ++i) {
        const int top = 16 * int(i);
        layout.elements.push_back(
            textElement(cases[i].left, top, cases[i].right, top + 15, cases[i].text, cases[i].align));
    }
    // A queue taking everything at once: pages of whole lines.
    const QString file = QDir(fx.dir.path()).filePath(QStringLiteral("rapide.prn"));
    // A FileByteSink takes whole writes, unlike the ChokingSink of the fixture.
    reportServices().rawSink = [&](const PrinterTriple&) -> std::unique_ptr<RawByteSink> {
        return std::make_unique<FileByteSink>(file);
    };
    auto sent = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EditionRequest r = fx.save(layout, QStringLiteral("R"));
    RunEdition(r);
    bytes = sent();
    // A document written to a file names it, and says nothing else.
    EXPECT_EQ(reportEngine().lastOutputFile(), file);
    ASSERT_EQ(fx.shown, std::vector<QString> { QStringLiteral("iLe document a été enregistré dans le fichier@") + file });
    fx.shown.clear();
    // Splitting on '\n' leaves each line's CR at its end. That doesn't change where the value
    // starts.
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_GE(lines.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QByteArray line = lines[qsizetype(i)];
        const QByteArray value = cases[i].text.toLatin1();
        ASSERT_TRUE(line.contains(value)) << line.toStdString();
        // Inside the element's own columns.
        const qsizetype column = line.indexOf(value) - (i == 0 ? 2 : 0) - 1; // start sequences
        EXPECT_GE(column, cases[i].left / 8) << line.toStdString();
        EXPECT_LE(column + value.size(), (cases[i].right + 1) / 8 + 1) << line.toStdString();
    }

    // A figure wider than its cells stops the run, and nothing is printed after the start.
    layout.elements.push_back(textElement(0, 0, 40, 15, QStringLiteral("17 479,32"), AlignRight));
    // The earlier file is removed, so an empty read afterwards shows that this run wrote nothing.
    QFile::remove(file);
    r = fx.save(layout, QStringLiteral("R"));
    RunEdition(r);
    bytes = sent();
    ASSERT_FALSE(fx.shown.empty());
    EXPECT_TRUE(fx.shown.back().startsWith(QStringLiteral("!#Anomalie pendant la conversion en mode texte.")))
        << fx.shown.back().toStdString();
    EXPECT_TRUE(fx.shown.back().contains(QStringLiteral("\"17 479,32\""))) << fx.shown.back().toStdString();
    EXPECT_TRUE(bytes.isEmpty()) << bytes.toStdString();
    EXPECT_TRUE(reportEngine().lastOutputFile().isEmpty());
}

TEST_F(FastTextTest, NeighboursStayApartAndFiguresTakeTheBlankCellsBesideThem)
{
    // Zones half a cell apart (8 units a cell), and figures wider than their zone beside
    // figures and wordings; each row's expected text, control sequences taken out.
    struct Zone {
        int left;
        int right;
        qint16 align;
        QString text;
    };
    // In the first row, zones 328..388 and 392..420 lie half a cell apart. They come out as
    // "01/02/26 66" with a single blank between them.
    const std::vector<std::pair<std::vector<Zone>, QByteArray>> rows {
        { { { 328, 388, 0, "01/02/26" }, { 392, 420, 0, "66" } }, "01/02/26 66" },
        { { { 480, 590, AlignRight, "1 562 380,30" }, { 594, 690, AlignRight, "1 911 525,50" } },
            "1 562 380,30 1 911 525,50" },
        { { { 392, 472, 0, "Chèque" }, { 474, 564, AlignRight, "999 999 999,99" }, { 568, 648, AlignRight, "0,00" },
              { 652, 729, AlignRight, "-99 999 999,99" } },
            "Ch\x8aque  999 999 999,99 0,00 -99 999 999,99" },
        // Drawn right to left: the figure drawn last moves, the first stays.
        { { { 594, 690, AlignRight, "1 911 525,50" }, { 480, 590, AlignRight, "1 562 380,30" } },
            "1 562 380,30 1 911 525,50" },
        // Two whole figures side by side: the first moves left, over the wording before it.
        { { { 392, 472, 0, "Chèque" }, { 474, 564, AlignRight, "999 999 999,99" },
              { 568, 648, AlignRight, "999 999 999,99" }, { 652, 729, AlignRight, "0,00" } },
            "Ch 999 999 999,99 999 999 999,99      0,00" },
        // A wording gives way to the figure beside it.
        { { { 392, 472, 0, "Virement bancaire" }, { 474, 564, AlignRight, "999 999 999,99" } },
            "Viremen 999 999 999,99" },
        // Three whole figures side by side, nothing before them: each pushes the ones to its left.
        { { { 392, 472, AlignRight, "999 999 999,99" }, { 474, 564, AlignRight, "999 999 999,99" },
              { 568, 648, AlignRight, "-99 999 999,99" } },
            "999 999 999,99 999 999 999,99 -99 999 999,99" },
    };
    // Tall enough for one 16-unit row per case, plus 64 units for the wrapped text and 16 for the
    // ruled row.
    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 16 * int(rows.size()) + 80 } });
    layout.elements.clear();
    for (size_t i = 0; i < rows.size(); ++i)
        for (const Zone& z : rows[i].first)
            layout.elements.push_back(textElement(z.left, 16 * int(i), z.right, 16 * int(i) + 15, z.text, z.align));
    // A word-broken text of six cells ends its lines after the punctuation too.
    const int wrapped = 16 * int(rows.size());
    // WordBreak over 48 units, six cells, and 63 units, four rows. "abc,defgh-ij" breaks after the
    // comma and after the hyphen: "abc,", "defgh-", "ij".
    layout.elements.push_back(textElement(0, wrapped, 48, wrapped + 63, QStringLiteral("abc,defgh-ij"), WordBreak));
    // A rule falling on a row of values: no stroke between them.
    const int ruled = wrapped + 64;
    // "ab" starts at cell 0 and "cd" at cell 80 / 8 = 10. The plain line is therefore "ab", eight
    // blanks, then "cd".
    layout.elements.push_back(textElement(0, ruled, 40, ruled + 15, QStringLiteral("ab")));
    layout.elements.push_back(textElement(80, ruled, 120, ruled + 15, QStringLiteral("cd")));
    LayoutElement rule;
    rule.kind = KindLine;
    rule.left = 0;
    // The rule at ruled + 4 falls inside that row. The expected line shows no stroke between the
    // two texts.
    rule.top = ruled + 4;
    rule.right = 733;
    rule.bottom = ruled + 4;
    layout.elements.push_back(rule);
    const QString file = QDir(fx.dir.path()).filePath(QStringLiteral("rapide.prn"));
    reportServices().rawSink = [&](const PrinterTriple&) -> std::unique_ptr<RawByteSink> {
        return std::make_unique<FileByteSink>(file);
    };
    EditionRequest r = fx.save(layout, QStringLiteral("R"));
    RunEdition(r);
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_TRUE(fx.shown.front().startsWith(QStringLiteral("iLe document a été enregistré"))) << fx.shown.front().toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    QByteArray plain;
    // ESC and the byte after it are dropped, as are other bytes under 32 except '\n'. The quint8
    // cast keeps bytes from 128 up, such as the one standing for "è" in "Ch\x8aque".
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == '\x1b')
            ++i; // the sequence's letter
        else if (quint8(raw.at(i)) >= 32 || raw.at(i) == '\n')
            plain += raw.at(i);
    }
    const QList<QByteArray> lines = plain.split('\n');
    ASSERT_GE(lines.size(), qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(lines[qsizetype(i)].trimmed(), rows[i].second) << i;
    // Line rows.size() + 3 is the wrapped text's empty fourth row, so the ruled row is at + 4.
    ASSERT_GE(lines.size(), qsizetype(rows.size()) + 3);
    EXPECT_EQ(lines[qsizetype(rows.size())].trimmed(), QByteArray("abc,"));
    EXPECT_EQ(lines[qsizetype(rows.size()) + 1].trimmed(), QByteArray("defgh-"));
    EXPECT_EQ(lines[qsizetype(rows.size()) + 2].trimmed(), QByteArray("ij")) << plain.toStdString();
    ASSERT_GE(lines.size(), qsizetype(rows.size()) + 5);
    EXPECT_EQ(lines[qsizetype(rows.size()) + 4].trimmed(), QByteArray("ab        cd")) << plain.toStdString();
}

// A figure moved left to stay apart from a wide neighbour takes the other figures of its column
// with it, so that they still end on one cell.
TEST_F(FastTextTest, FiguresOfAColumnEndOnTheSameCell)
{
    struct Zone {
        int left;
        int right;
        QString text;
    };
    // Row 1's 14-character figure does not fit its ten-cell zone (568..648) and pushes "1,00"
    // left. The figures of that column in the other rows must end where "1,00" now ends.
    const std::vector<std::vector<Zone>> rows {
        { { 474, 564, "2,00" } },
        { { 474, 564, "1,00" }, { 568, 648, "999 999 999,99" } },
        { { 474, 564, "33,00" }, { 568, 648, "5,00" } },
        { { 474, 564, "999 999,00" } },
    };
    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 16 * int(rows.size()) } });
    layout.elements.clear();
    for (size_t i = 0; i < rows.size(); ++i)
        for (const Zone& z : rows[i])
            layout.elements.push_back(textElement(z.left, 16 * int(i), z.right, 16 * int(i) + 15, z.text, AlignRight));
    const QString file = QDir(fx.dir.path()).filePath(QStringLiteral("rapide.prn"));
    reportServices().rawSink = [&](const PrinterTriple&) -> std::unique_ptr<RawByteSink> {
        return std::make_unique<FileByteSink>(file);
    };
    EditionRequest r = fx.save(layout, QStringLiteral("R"));
    RunEdition(r);
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_TRUE(fx.shown.front().startsWith(QStringLiteral("iLe document a été enregistré"))) << fx.shown.front().toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines;
    // Each line keeps only its printable bytes: ESC pairs and bytes under 32, including the CR
    // before each '\n', are removed.
    for (const QByteArray& line : f.readAll().split('\n')) {
        QByteArray plain;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line.at(i) == '\x1b')
                ++i; // the sequence's letter
            else if (quint8(line.at(i)) >= 32)
                plain += line.at(i);
        }
        lines << plain;
    }
    ASSERT_GE(lines.size(), qsizetype(rows.size()));
    // Index just past `text` on a row: a "2,00" found at 60 ends at 64. A missing text gives -1 +
    // its length, which matches no real end.
    const auto endOf = [&](size_t row, const char* text) { return lines[qsizetype(row)].indexOf(text) + qsizetype(qstrlen(text)); };
    // At least one blank separates "1,00" from the wide figure beside it.
    EXPECT_GT(endOf(1, "999 999 999,99"), endOf(1, "1,00") + 1) << lines[1].toStdString();
    EXPECT_EQ(endOf(0, "2,00"), endOf(1, "1,00")) << lines[0].toStdString() << "\n" << lines[1].toStdString();
    EXPECT_EQ(endOf(2, "33,00"), endOf(1, "1,00")) << lines[2].toStdString();
    EXPECT_EQ(endOf(3, "999 999,00"), endOf(1, "1,00")) << lines[3].toStdString();
    // The other column keeps its own last cell.
    EXPECT_EQ(endOf(2, "5,00"), endOf(1, "999 999 999,99")) << lines[2].toStdString();
}

TEST_F(FastTextTest, RefusingQueueStopsTheRun)
{
    // Set before the sink is made, so the sink's first write already returns -1.
    refuse = true;
    EditionRequest r = request();
    RunEdition(r);
    ASSERT_FALSE(fx.shown.empty());
    EXPECT_TRUE(fx.shown.back().contains(QStringLiteral("refuse"))) << fx.shown.back().toStdString();
    EXPECT_TRUE(reportEngine().stopped());
    EXPECT_FALSE(reportEngine().printing());
}

TEST_F(FastTextTest, UnusableSequencesAreRefusedAtLoad)
{
    const QString file = QDir(fx.dir.path()).filePath(TextSequenceFileName());
    QString error;
    // A printer with no section in the file gets MissingSequencesMessage.
    EXPECT_FALSE(TextSequences::load(file, QStringLiteral("Inconnue"), &error));
    EXPECT_EQ(error, MissingSequencesMessage());
    // Each pair breaks one key: a zero cpi, a non-numeric cpi, a zero Lpi, a fractional Lpi, a
    // negative LPage, and a byte value of 300, which no byte can hold.
    for (const auto& [key, value] :
        std::vector<std::pair<QString, QString>> { { "Cpi2", "0" }, { "Cpi1", "abc" }, { "Lpi", "0" },
            { "Lpi", "6.5" }, { "LPage", "-1" }, { "DEdit", "27 300" } }) {
        fo::win::PrivateProfile ini(file);
        // The key's good value is kept and written back after each case, so only one key is wrong
        // at a time and the final load succeeds.
        const QString kept = ini.read(QStringLiteral("Matricielle"), key);
        ini.write(QStringLiteral("Matricielle"), key, value);
        EXPECT_FALSE(TextSequences::load(file, QStringLiteral("Matricielle"), &error)) << key.toStdString();
        ini.write(QStringLiteral("Matricielle"), key, kept);
    }
    EXPECT_TRUE(TextSequences::load(file, QStringLiteral("Matricielle"), &error));

    // A printer without sequences: the message under its name, no job opened.
    reportEngine().setPrinter(fx.printers.list[0]);
    EditionRequest r = request();
    RunEdition(r);
    ASSERT_FALSE(fx.shown.empty());
    EXPECT_EQ(fx.shown.back(), MissingSequencesMessage());
    EXPECT_TRUE(sinkPrinter.isEmpty());
}

TEST(TextSequenceNames, DecimalAndNamedFormsReadBack)
{
    const QByteArray seq("\x1b"
                         "E\x0d\x0a\xc8",
        5);
    // The decimal form lists the five bytes. The named form writes Esc, CR and LF by name, shows
    // the printable byte after Esc in parentheses, and leaves 200 in decimal.
    EXPECT_EQ(DecimalSequence(seq), QStringLiteral("27 69 13 10 200"));
    EXPECT_EQ(NamedSequence(seq), QStringLiteral("Esc (E) CR LF 200"));
    bool ok = false;
    // Each form parses back to the same five bytes and sets ok.
    EXPECT_EQ(ParseNamedSequence(NamedSequence(seq), &ok), seq);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ParseDecimalSequence(DecimalSequence(seq), &ok), seq);
    // "Bidule" is no known name, so ok turns false.
    ParseNamedSequence(QStringLiteral("Esc Bidule"), &ok);
    EXPECT_FALSE(ok);
    // With true, 15 gives the single byte 0xC5. With false, 15 gives an ASCII '-' and 5 gives '|'.
    EXPECT_EQ(BoxCharacter(15, true), char(0xC5));
    EXPECT_EQ(BoxCharacter(15, false), '-');
    EXPECT_EQ(BoxCharacter(5, false), '|');
}

TEST_F(ReportOutputsTest, FreeReportHostAnswers)
{
    FreeReportHost libre;
    libre.windowTitle = QStringLiteral("Editions Libres");
    QStringList refreshed;
    libre.refreshBalances = [&](const QString& app) {
        refreshed << app;
        return true;
    };
    std::vector<fo::vb::Variant> args { fo::vb::Variant(QStringLiteral("majsolde")),
        fo::vb::Variant(QStringLiteral("L")) };
    // "majsolde" with "L" asks for a refresh of "L". Without the second argument, the refresh is
    // asked for "G".
    EXPECT_TRUE(libre.FROMQELIMPR(MsgFunction, args).toBool());
    args.resize(1);
    EXPECT_TRUE(libre.FROMQELIMPR(MsgFunction, args).toBool());
    EXPECT_EQ(refreshed, (QStringList { QStringLiteral("L"), QStringLiteral("G") }));

    FreeReportHost avancee;
    // With fullHost false, the same call returns false and refreshBalances is never reached, so
    // `refreshed` stays at two entries.
    avancee.fullHost = false;
    avancee.refreshBalances = libre.refreshBalances;
    EXPECT_FALSE(avancee.FROMQELIMPR(MsgFunction, args).toBool());
    EXPECT_EQ(refreshed.size(), 2);

    // No data: the message under the window's title.
    fx.save(storeLayout());
    libre.type = QStringLiteral("ESSAI");
    libre.number = 1;
    // The script prints nothing, so a run asked for with "I" finds no data.
    fx.script.body = [](ReportEngine&) { return false; };
    std::vector<fo::vb::Variant> run { fo::vb::Variant(QStringLiteral("I")) };
    libre.FROMQELIMPR(MsgRunAgain, run);
    ASSERT_FALSE(fx.shown.empty());
    EXPECT_EQ(fx.shown.back(),
        QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée."));

    // A flagged amount: converted at the parity only where the company keeps Francs and Euros; a
    // multi-currency company leaves it to the host, which has no row to convert a formula by.
    struct HundredScript : FunctionScript {
        // Every formula evaluates to 100.0 with no error, whatever its text.
        fo::vb::Variant evaluateFormula(const QString&, bool* error) override
        {
            *error = false;
            return fo::vb::Variant(100.0);
        }
    } hundred;
    hundred.body = [](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    };
    reportServices().script = &hundred;
    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Fin"), 400 } });
    layout.elements.clear();
    LayoutElement amount = textElement(0, 0, 200, 15, QStringLiteral("100"));
    amount.kind = KindFormula;
    amount.formula = QStringLiteral("100");
    // euroFranc 1 flags the amount for conversion. The "0.00" format shows two decimals, written
    // with a comma.
    amount.euroFranc = 1;
    amount.format = QStringLiteral("0.00");
    layout.elements.push_back(amount);
    fx.save(layout);
    // Multi-currency prints 100,00 unchanged. Otherwise 100 at the Franc parity gives 655.957,
    // shown as 655,96.
    for (const bool multi : { true, false }) {
        reportServices().multiCurrency = multi;
        fx.devices.reset();
        libre.FROMQELIMPR(MsgRunAgain, run);
        EXPECT_EQ(fx.devices.texts(), QStringList { multi ? QStringLiteral("1:100,00@0") : QStringLiteral("1:655,96@0") })
            << multi;
    }
    // Put back to false, since reportServices() outlives this test.
    reportServices().multiCurrency = false;

    EXPECT_FALSE(UpdateCustomerBalances(QStringLiteral("Z")));
    // "Z" is refused, and "L" fails because no database is open.
    EXPECT_FALSE(UpdateCustomerBalances(QStringLiteral("L"))); // no database open
}

} // namespace

namespace {

// Only output "I" gets a PdfDevice writing to `file`, at 72 as passed. Every other output gets a
// NullDevice.
class PdfFiles : public OutputDeviceFactory {
public:
    std::unique_ptr<OutputDevice> create(const QString& output, const PrinterTriple&, bool landscape) override
    {
        if (output != QLatin1String("I"))
            return std::make_unique<NullDevice>();
        return std::make_unique<PdfDevice>(file, landscape, 72);
    }
    QString file;
};

// Returns an empty array when the file can't be opened, so a missing file reads like an empty one.
QByteArray contentOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A PDF reaches its name whole or not at all. Not written is not printed: the run fails, so
// that what it printed is not marked, and it never says the document was written.
TEST(PdfOutputTest, ADocumentNotWrittenFailsTheRunAndLeavesNothing)
{
    ReportFixture fx;
    PdfFiles files;
    reportServices().devices = &files;
    reportServices().script = &fx.script;
    const QString folder = fx.dir.filePath(QStringLiteral("sortie"));
    files.file = QDir(folder).filePath(QStringLiteral("document.pdf"));
    // Runs between the two Detail blocks when set. The cases use it to abort the run or to remove
    // the folder in the middle of it.
    std::function<void()> between;
    fx.script.body = [&](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        if (between)
            between();
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    };
    const EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Fin"), 400 } });
    // Clears the messages and saves the layout again for output "I" before each run.
    auto run = [&] {
        fx.shown.clear();
        EditionRequest request = fx.save(layout, QStringLiteral("I"));
        RunEdition(request);
    };

    // Written: named, whole.
    ASSERT_TRUE(QDir().mkpath(folder));
    run();
    EXPECT_FALSE(reportEngine().stopped());
    EXPECT_EQ(fx.shown, std::vector<QString> { QStringLiteral("iLe document a été enregistré dans le fichier@") + files.file });
    EXPECT_TRUE(contentOf(files.file).startsWith("%PDF"));

    // Interrupted: the document of that name stays the one written before.
    const QByteArray before = contentOf(files.file);
    // Aborting between the blocks cancels the run. Nothing is shown, and the file keeps the
    // content of the earlier run.
    between = [] { reportEngine().AbortPrinting(); };
    run();
    EXPECT_TRUE(reportEngine().PrintCancelled());
    EXPECT_TRUE(fx.shown.empty()) << fx.shown.front().toStdString();
    EXPECT_EQ(contentOf(files.file), before);

    // The folder gone while the pages are drawn, as a disk that fills up: the run fails at its end.
    between = [&] { QDir(folder).removeRecursively(); };
    run();
    EXPECT_TRUE(reportEngine().stopped());
    EXPECT_FALSE(reportEngine().PrintCancelled());
    EXPECT_EQ(fx.shown, std::vector<QString> { QStringLiteral("!#Le document n'a pu être enregistré dans le fichier@") + files.file });
    EXPECT_TRUE(reportEngine().lastOutputFile().isEmpty());
    EXPECT_FALSE(QFile::exists(files.file));
    EXPECT_FALSE(reportEngine().printing());

    // A folder that cannot be made (its name is a file's): refused before the first page.
    between = nullptr;
    // A plain file takes the folder's name, so the folder can't be made. The run is refused before
    // its first page and its edition stays empty.
    QFile plain(folder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    run();
    EXPECT_TRUE(reportEngine().stopped());
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_EQ(fx.shown.front(), QStringLiteral("!#Initialisation de l'impression impossible@Le fichier ") + files.file
                  + QStringLiteral(" ne peut être créé."));
    EXPECT_TRUE(reportEngine().EditionIsEmpty());
}

} // namespace

namespace {

// An archived document printed again to a PDF says where it went, or that it was not written,
// whatever the run before it printed.
TEST_F(ReportOutputsTest, AnArchivedDocumentPrintedToAFileNamesItOrFails)
{
    FakeArchiveDialogs dialogs;
    archiveServices().dialogs = &dialogs;
    // Archives one edition, then picks it for a restore sent to "I".
    EditionRequest request = fx.save(storeLayout(), QStringLiteral("V"));
    RunEdition(request);
    const QString library = QDir(fx.dir.path()).filePath(QStringLiteral("SauveEdt.Fae"));
    QString error;
    auto lib = EditionArchiveLibrary::open(library, EditionArchiveLibrary::Restoring, archiveServices().program, &error);
    ASSERT_TRUE(lib) << error.toStdString();
    ASSERT_EQ(lib->entries().size(), 1u);
    dialogs.choice.archive = lib->entries()[0].number;
    lib.reset();
    dialogs.choice.output = QStringLiteral("I");

    PdfFiles files;
    reportServices().devices = &files;
    EditionRequest restore;
    restore.TypeSortie = QStringLiteral("O");

    // After a run that found nothing.
    details = 0;
    fx.script.body = [](ReportEngine&) { return false; };
    EditionRequest empty = fx.save(storeLayout(), QStringLiteral("E"));
    RunEdition(empty);
    ASSERT_TRUE(reportEngine().EditionIsEmpty());

    files.file = fx.dir.filePath(QStringLiteral("archive.pdf"));
    fx.shown.clear();
    // The restore still names the file it wrote, despite the empty run before it.
    RunEdition(restore);
    EXPECT_EQ(fx.shown, std::vector<QString> { QStringLiteral("iLe document a été enregistré dans le fichier@") + files.file });
    EXPECT_TRUE(contentOf(files.file).startsWith("%PDF"));

    // Its folder gone before the end: said, and nothing left under the name.
    const QString folder = fx.dir.filePath(QStringLiteral("parti"));
    ASSERT_TRUE(QDir().mkpath(folder));
    files.file = QDir(folder).filePath(QStringLiteral("archive.pdf"));
    // Each device made removes the folder at every endPage and reports success. The failure
    // therefore shows only when the document is finished.
    class Vanishing : public OutputDeviceFactory {
    public:
        class Device : public PdfDevice {
        public:
            Device(const QString& file, QString folder)
                : PdfDevice(file, false, 72)
                , m_folder(std::move(folder))
            {
            }
            bool endPage() override
            {
                QDir(m_folder).removeRecursively();
                return true;
            }

        private:
            QString m_folder;
        };
        std::unique_ptr<OutputDevice> create(const QString&, const PrinterTriple&, bool) override
        {
            return std::make_unique<Device>(file, folder);
        }
        QString file;
        QString folder;
    } vanishing;
    vanishing.file = files.file;
    vanishing.folder = folder;
    reportServices().devices = &vanishing;
    fx.shown.clear();
    RunEdition(restore);
    EXPECT_EQ(fx.shown, std::vector<QString> { QStringLiteral("!#Le document n'a pu être enregistré dans le fichier@") + files.file });
    EXPECT_FALSE(QFile::exists(files.file));
    EXPECT_TRUE(reportEngine().stopped());
    // reportServices() is global and `vanishing` dies with this test, so the fixture's devices are
    // put back.
    reportServices().devices = &fx.devices;
}

} // namespace

namespace {

// A script that changes printer ends the document it began: when that one did not go out, the
// run fails there, so that its caller marks nothing as printed.
TEST(PrinterSwitchTest, ADocumentNotSentBeforeASwitchFailsTheRun)
{
    ReportFixture fx;
    // The first device made fails its endDocument; later ones succeed unless aborted. Each printer
    // name asked for is recorded.
    class Failing : public OutputDeviceFactory {
    public:
        class Device : public NullDevice {
        public:
            explicit Device(bool fails)
                : m_fails(fails)
            {
            }
            bool endDocument(bool aborted) override { return !aborted && !m_fails; }

        private:
            bool m_fails;
        };
        std::unique_ptr<OutputDevice> create(const QString&, const PrinterTriple& printer, bool) override
        {
            printers << printer.name;
            return std::make_unique<Device>(printers.size() == 1);
        }
        QStringList printers;
    } devices;
    reportServices().devices = &devices;
    reportServices().script = &fx.script;
    fx.script.body = [&](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        // The switch ends the first document, whose failure stops the run. No second device is
        // made, which is why one printer name is recorded.
        e.SwitchPrinter(QStringLiteral("Laser Compta"));
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    };
    EditionRequest request = fx.save(makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Fin"), 400 } }));
    RunEdition(request);
    EXPECT_TRUE(reportEngine().stopped());
    EXPECT_EQ(fx.shown, std::vector<QString> { QStringLiteral("!#Le document n'a pu être transmis à l'imprimante.") });
    EXPECT_EQ(devices.printers.size(), 1) << devices.printers.join(QLatin1Char(',')).toStdString();
    // Puts back the fixture's devices in place of the local factory.
    reportServices().devices = &fx.devices;
}

} // namespace

namespace {

// An archive that could not be written fails the run: its caller marks nothing as archived.
TEST_F(ReportOutputsTest, AnArchiveNotWrittenFailsTheRun)
{
    FakeArchiveDialogs dialogs;
    archiveServices().dialogs = &dialogs;
    const QString library = QDir(fx.dir.path()).filePath(QStringLiteral("SauveEdt.Fae"));
    // After one Detail, the Editions table is dropped through a separate connection. Writing the
    // archive when the run ends then fails.
    fx.script.body = [&](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        // The library loses its table while the document is made, as a disk gone.
        auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(library);
        db->Execute(QStringLiteral("DROP TABLE Editions"));
        db->Close();
        return false;
    };
    EditionRequest request = fx.save(storeLayout(), QStringLiteral("V"));
    fx.shown.clear();
    RunEdition(request);
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_TRUE(fx.shown.front().startsWith(QStringLiteral("!#Problème durant l'archivage/restauration")))
        << fx.shown.front().toStdString();
    EXPECT_TRUE(reportEngine().stopped());
}

} // namespace

namespace {

// What the graphic devices are asked to draw: each text's span at the size it is drawn in.
class SpanDevice : public NullDevice {
public:
    struct Span {
        QString text;
        double left;
        double right;
        int pointSize;
        QRect clip;
    };
    // Records the text, its start x, its end x measured by this device's own textWidth at the
    // drawn font, the point size and the clip. The vertical position is ignored.
    void drawText(int x, int, const QString& text, const DeviceFont& font, int, const QRect& clip) override
    {
        spans.push_back({ text, double(x), x + textWidth(font, text), font.pointSize, clip });
    }
    std::vector<Span> spans;
};

} // namespace

// A figure wider than its zone is drawn whole inside the zone, whatever its alignment, so that
// neither its leading digits nor its sign are clipped away; what fits keeps its size, and a
// wording too wide is still cut by its zone.
TEST(GraphicTextTest, FiguresWiderThanTheirZoneAreDrawnWholeInsideIt)
{
    struct Case {
        const char* value;
        qint16 flags;
        int height;
        bool shrinks;
    };
    // A zone of nine characters at 10 points (8 units each), one line high unless told.
    const Case cases[] = {
        { "-99 999 999,99", AlignRight, 16, true },
        { "999 999 999,99", AlignRight, 16, true },
        { "999 999 999,99", AlignCentre, 16, true },
        { "-1 234 567,89", 0, 16, true },
        { "31/12/2026", AlignRight, 16, true },
        { "999 999 999,99", AlignRight | WordBreak, 16, true },
        { "12 345,67", AlignRight, 16, false },
        { "0,00", AlignRight | WordBreak, 16, false },
        { "Virement bancaire", 0, 16, false },
    };
    // Each element spans 100..172, and the drawing rect is 72 units wide, nine cells of 8 units at
    // 10 points.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        LayoutElement e = textElement(100, 0, 172, c.height, QString::fromUtf8(c.value), c.flags);
        const QRect rect(100, 0, 72, c.height);
        SpanDevice dev;
        EXPECT_TRUE(DrawElementText(dev, e, rect, e.text, 1000).isEmpty());
        ASSERT_EQ(dev.spans.size(), 1u);
        const SpanDevice::Span& s = dev.spans.front();
        EXPECT_EQ(s.text, e.text);
        // Only the cases marked shrinks drop below 10 points. "-99 999 999,99" has 14 characters
        // and shrinks; "12 345,67" has nine and keeps its size.
        EXPECT_EQ(s.pointSize < 10, c.shrinks);
        // QRect::right() is left + width − 1 = 171, so shrunk or right-aligned spans must lie
        // within 100..172. A left-aligned wording starts exactly at 100 and may run past, cut by
        // its clip.
        if (c.shrinks || c.flags & AlignRight) {
            EXPECT_GE(s.left, rect.left());
            EXPECT_LE(s.right, rect.right() + 1);
        } else {
            EXPECT_EQ(s.left, rect.left());
        }
        if (c.flags & AlignRight) {
            // A right-aligned span ends within one unit of 172.
            EXPECT_NEAR(s.right, rect.right() + 1, 1.0);
        }
    }
}

// An element whose texts are cut with "…" (a list's printed column) keeps its font for every
// text: one too wide, a figure or a wording, ends with "…" inside the zone; one that fits is whole.
TEST(GraphicTextTest, AnElementCutWithAnEllipsisKeepsItsFontAndItsZone)
{
    struct Case {
        const char* value;
        qint16 flags;
        const char* drawn; // "" for the value whole
    };
    // Nine characters at 10 points (8 units each) fit the zone.
    const Case cases[] = {
        { "-99 999 999,99", AlignRight, "-99 999 \u2026" },
        { "Virement bancaire", 0, "Virement\u2026" },
        { "Virement bancaire", AlignCentre, "Virement\u2026" },
        { "12 345,67", AlignRight, "" },
        { "Chèque", 0, "" },
        // A note of several lines or with a tab, shown by the list on one line, blank-joined.
        { "Cpt\r\nA\r\nB", 0, "Cpt A B" },
        { "Cpt\tA", 0, "Cpt A" },
        { "Note de\r\nplusieurs lignes", 0, "Note de \u2026" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        LayoutElement e = textElement(100, 0, 172, 16, QString::fromUtf8(c.value), c.flags);
        e.options |= OptionEllipsis;
        const QRect rect(100, 0, 72, 16);
        SpanDevice dev;
        EXPECT_TRUE(DrawElementText(dev, e, rect, e.text, 1000).isEmpty());
        ASSERT_EQ(dev.spans.size(), 1u);
        const SpanDevice::Span& s = dev.spans.front();
        // An empty `drawn` means the value is drawn unchanged.
        EXPECT_EQ(s.text, *c.drawn ? QString::fromUtf8(c.drawn) : e.text);
        EXPECT_EQ(s.pointSize, 10);
        EXPECT_GE(s.left, rect.left());
        EXPECT_LE(s.right, rect.right() + 1);
    }
}

// A text broken into lines that must never be cut silently: the last line its element holds takes
// what remains, ended with "…", and a word wider than the element is cut with "…" too.
TEST(GraphicTextTest, AWrappedTextCutWithAnEllipsisEndsItsLastLineWithIt)
{
    struct Case {
        const char* value;
        int height;
        std::vector<const char*> lines;
    };
    // Nine characters at 10 points (8 units each) a line, 16 units a line.
    const Case cases[] = {
        { "Date de règlement", 32, { "Date de", "règlement" } },
        { "Montant en devise du règlement", 32, { "Montant", "en devis\u2026" } },
        { "Montant en devise du règlement", 16, { "Montant\u2026" } },
        { "Colonnes: Établissements", 32, { "Colonnes:", "Établiss\u2026" } },
    };
    // A height of 32 holds two 16-unit lines and 16 holds one. The last line takes what remains
    // and ends with "…", and "Établiss…" shows a word longer than nine cells cut too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        LayoutElement e = textElement(100, 0, 172, c.height, QString::fromUtf8(c.value), WordBreak);
        e.options |= OptionEllipsis;
        const QRect rect(100, 0, 72, c.height);
        SpanDevice dev;
        EXPECT_TRUE(DrawElementText(dev, e, rect, e.text, 1000).isEmpty());
        // One span per line held.
        ASSERT_EQ(dev.spans.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(dev.spans[i].text, QString::fromUtf8(c.lines[i]));
            EXPECT_LE(dev.spans[i].right, rect.right() + 1);
        }
    }
}

// A note of ten thousand characters in a list's printed column is cut with a few measures, not
// one a character: a long note would hold the print for minutes.
TEST(GraphicTextTest, ALongNoteIsCutWithAFewMeasures)
{
    // Counts every textWidth call while still measuring as SpanDevice does.
    class CountingDevice : public SpanDevice {
    public:
        double textWidth(const DeviceFont& font, const QString& text) const override
        {
            ++measures;
            return SpanDevice::textWidth(font, text);
        }
        mutable int measures = 0;
    };
    LayoutElement e = textElement(100, 0, 172, 16, QString(10000, QLatin1Char('a')), 0);
    e.options |= OptionEllipsis;
    CountingDevice dev;
    EXPECT_TRUE(DrawElementText(dev, e, QRect(100, 0, 72, 16), e.text, 1000).isEmpty());
    ASSERT_EQ(dev.spans.size(), 1u);
    // Eight 'a' plus "…" fill the nine cells of the 72-unit zone.
    EXPECT_EQ(dev.spans.front().text, QString(8, QLatin1Char('a')) + QStringLiteral("\u2026"));
    // Fewer than 50 measures for 10000 characters, where one measure per character would take
    // thousands.
    EXPECT_LT(dev.measures, 50);
}

namespace {

// Notes every call it receives, and fails the end of one page.
class NotingDevice : public NullDevice {
public:
    // Writes each call it receives as text into the caller's list. endPage fails on page
    // m_failingPage; 0 never matches, since pages count from 1. endDocument fails when aborted.
    NotingDevice(QStringList& calls, int failingPage)
        : m_calls(calls)
        , m_failingPage(failingPage)
    {
    }
    bool beginDocument(const QString& name) override { return note(QStringLiteral("begin ") + name); }
    bool beginPage() override { return note(QStringLiteral("page %1").arg(++m_page)); }
    bool endPage() override { return note(QStringLiteral("end page")) && m_page != m_failingPage; }
    bool endDocument(bool aborted) override
    {
        return note(aborted ? QStringLiteral("abandoned") : QStringLiteral("ended")) && !aborted;
    }
    void drawText(int x, int top, const QString& text, const DeviceFont& font, int, const QRect&) override
    {
        note(QStringLiteral("%1 at %2,%3 in %4").arg(text).arg(x).arg(top).arg(font.pointSize));
    }
    void drawLine(const QPoint& from, const QPoint& to, int, int lineWidth, const QRect&) override
    {
        note(QStringLiteral("line %1 to %2, %3 wide").arg(from.x()).arg(to.x()).arg(lineWidth));
    }
    void setExtraMargins(int left, int top) override
    {
        note(QStringLiteral("margins %1,%2").arg(left).arg(top));
    }

private:
    bool note(const QString& call)
    {
        m_calls << call;
        return true;
    }
    QStringList& m_calls;
    int m_failingPage;
    int m_page = 0;
};

// Pages drawn on a second thread: the device receives the run's calls in their order, a page it
// fails fails the document, and an abandoned document is abandoned there too.
TEST(BackgroundDeviceTest, TheDeviceGetsTheRunsCallsAndItsFailuresComeBack)
{
    struct Case {
        const char* name;
        int failingPage;
        bool aborted;
        bool sent;
    } const cases[] = {
        { "whole", 0, false, true },
        { "a page fails", 2, false, false },
        { "abandoned", 0, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList calls;
        QStringList expected;
        {
            // The inner braces destroy the device before `calls` is read. The 1 is passed as
            // given.
            BackgroundDevice device(std::make_unique<NotingDevice>(calls, c.failingPage), 1);
            device.setExtraMargins(5, 7);
            ASSERT_TRUE(device.beginDocument(QStringLiteral("Echéancier")));
            expected << QStringLiteral("margins 5,7") << QStringLiteral("begin Echéancier");
            // The wrapped device answers measures as a NullDevice would.
            EXPECT_EQ(device.textWidth(DeviceFont(), QStringLiteral("abc")),
                NullDevice().textWidth(DeviceFont(), QStringLiteral("abc")));
            bool pagesSent = true;
            for (int page = 1; page <= 4; ++page) {
                // The call comes first so it still runs after pagesSent has turned false. Writing
                // `pagesSent && device.beginPage()` would skip it.
                pagesSent = device.beginPage() && pagesSent;
                device.drawText(
                    10, 20 * page, QStringLiteral("ligne %1").arg(page), DeviceFont(), 0, QRect());
                device.drawLine(QPoint(0, 0), QPoint(page, 0), 0, page + 1, QRect());
                pagesSent = device.endPage() && pagesSent;
                // Four entries per page: its beginning, the text, the line and its end.
                expected << QStringLiteral("page %1").arg(page)
                         << QStringLiteral("ligne %1 at 10,%2 in 10").arg(page).arg(20 * page)
                         << QStringLiteral("line 0 to %1, %2 wide").arg(page).arg(page + 1) << QStringLiteral("end page");
            }
            const bool ended = device.endDocument(c.aborted);
            EXPECT_EQ(ended, c.sent);
            if (c.failingPage == 0) {
                EXPECT_TRUE(pagesSent);
            }
        }
        const auto lines = [](const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); };
        ASSERT_FALSE(calls.isEmpty());
        // The last call is "ended" or "abandoned", whatever else failed.
        EXPECT_EQ(calls.last(), c.aborted ? QStringLiteral("abandoned") : QStringLiteral("ended"));
        calls.removeLast();
        if (c.aborted) {
            // Pages not yet drawn are dropped: what was drawn came in order.
            EXPECT_EQ(lines(calls), lines(expected.mid(0, calls.size())));
        } else if (c.failingPage > 0) {
            // Nothing more after the failed page.
            EXPECT_EQ(lines(calls), lines(expected.mid(0, 2 + 4 * c.failingPage)));
        } else {
            EXPECT_EQ(lines(calls), lines(expected));
        }
    }
}

} // namespace
