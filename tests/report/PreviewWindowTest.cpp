// The preview window on a run: pages browsable while they are produced, moves, zoom, refusals.
#include "ReportTestSupport.h"
#include "core/data/Profiles.h"
#include "report/ui/PainterDevice.h"
#include "report/ui/ReportOutputWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <cstring>
#include <gtest/gtest.h>

using namespace fo::report;
using namespace fo::report::testing;

namespace {

frmVisu* openPreview()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<frmVisu*>(w); v && v->isVisible())
            return v;
    return nullptr;
}

class PreviewWindowTest : public ::testing::Test {
protected:
    PreviewWindowTest()
    {
        InstallReportOutputWindows();
        // The fixture's devices stay; the preview is the window.
        reportServices().devices = &fx.devices;
        layout = makeLayout({ { QStringLiteral("Titre"), 40 }, { QStringLiteral("Detail"), 20 },
            { QStringLiteral("Fin"), 400 } });
    }
    ~PreviewWindowTest() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmVisu*>(w))
                delete w;
        archiveServices() = ArchiveServices();
    }
    ReportFixture fx;
    EditionLayout layout;
};

TEST_F(PreviewWindowTest, PagesAreBrowsableWhileTheRunGoesOn)
{
    fo::core::WriteIni(QStringLiteral("EditVisu"), QStringLiteral("ESSAI"), QStringLiteral("0.25"));
    std::vector<QString> duringRun;
    bool stillRunningNextDisabled = false;
    fx.script.body = [&](ReportEngine& e) {
        e.SetPageHeader(QStringLiteral("Titre"));
        for (int i = 0; i < 60; ++i) {
            e.PrintBlock(QStringLiteral("Detail"));
            frmVisu* v = openPreview();
            if (v && v->state().pages == 1 && duringRun.empty()) {
                // Page 1 complete, the rest to come.
                EXPECT_DOUBLE_EQ(v->state().zoom, 1.0);
                stillRunningNextDisabled = !v->buttonEnabled(2) && !v->buttonEnabled(3);
                v->Bouton_Click(7);
                v->Bouton_Click(11);
                duringRun = fx.shown;
            }
        }
        return false;
    };
    reportServices().script = &fx.script;
    EditionRequest request = fx.save(layout, QStringLiteral("E"));
    RunEdition(request);
    EXPECT_TRUE(stillRunningNextDisabled);
    ASSERT_EQ(duringRun.size(), 2u);
    EXPECT_EQ(duringRun[0],
        QStringLiteral(
            "!#Impression de la page impossible@tant que toutes les pages n'ont pas été générées."));
    EXPECT_FALSE(reportEngine().printing());

    frmVisu* v = openPreview();
    ASSERT_TRUE(v);
    // Centred on the screen and within it, not where the desktop drops a new window.
    ASSERT_TRUE(v->screen());
    const QRect area = v->screen()->availableGeometry();
    EXPECT_LE((v->frameGeometry().center() - area.center()).manhattanLength(), 8)
        << v->frameGeometry().x() << "," << v->frameGeometry().y() << " " << v->frameGeometry().width() << "x"
        << v->frameGeometry().height();
    EXPECT_LE(v->frameGeometry().height(), area.height());
    const int pages = v->state().pages;
    ASSERT_GT(pages, 2);
    EXPECT_TRUE(v->state().complete);
    EXPECT_EQ(v->pageLabel(), QStringLiteral("1/%1").arg(pages));
    EXPECT_EQ(v->zoomLabel(), QStringLiteral("100%"));
    EXPECT_FALSE(v->pageImage().isNull());
    EXPECT_FALSE(v->buttonEnabled(0));
    EXPECT_TRUE(v->buttonEnabled(3));
    EXPECT_TRUE(v->buttonVisible(11)); // a host is known
    // Once the run has ended, a new one can start from the preview.
    QApplication::processEvents();
    for (QToolButton* b : v->findChildren<QToolButton*>())
        if (b->text() == QLatin1String("Archiver") || b->text() == QLatin1String("Tout imprimer")) {
            EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        }
    v->Bouton_Click(3);
    EXPECT_EQ(v->GetPageCourante(), pages);
    v->Bouton_Click(2);
    EXPECT_EQ(v->GetPageCourante(), pages);
    v->Bouton_Click(1);
    EXPECT_EQ(v->GetPageCourante(), pages - 1);
    v->Bouton_Click(0);
    EXPECT_EQ(v->GetPageCourante(), 1);

    // The clipboard takes the dragged rectangle, else the page.
    v->setSelection(QRect(10, 10, 50, 20));
    v->Bouton_Click(8);
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(50, 20));
    v->setSelection(QRect());
    v->Bouton_Click(8);
    EXPECT_EQ(QApplication::clipboard()->image().size(), v->pageImage().size());

    // Closing keeps the zoom of the report type.
    v->close();
    EXPECT_EQ(fo::core::ReadIni(QStringLiteral("EditVisu"), QStringLiteral("ESSAI")), QStringLiteral("1"));
}

TEST_F(PreviewWindowTest, ClosingThePreviewStopsTheRun)
{
    int printed = 0;
    fx.script.body = [&](ReportEngine& e) {
        e.SetPageHeader(QStringLiteral("Titre"));
        for (int i = 0; i < 200 && !e.stopped(); ++i) {
            e.PrintBlock(QStringLiteral("Detail"));
            ++printed;
            if (frmVisu* v = openPreview(); v && v->state().pages == 1)
                v->close();
        }
        return false;
    };
    reportServices().script = &fx.script;
    EditionRequest request = fx.save(layout, QStringLiteral("E"));
    RunEdition(request);
    EXPECT_TRUE(PrintCancelled());
    EXPECT_LT(printed, 200);
}

// The current page printed to a file: the user is told the file's name, or that it could not
// be written.
TEST_F(PreviewWindowTest, APagePrintedToAFileNamesTheFile)
{
    fx.script.body = [&](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    };
    reportServices().script = &fx.script;
    EditionRequest request = fx.save(layout, QStringLiteral("E"));
    RunEdition(request);
    frmVisu* v = openPreview();
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->state().complete);

    class Pdf : public OutputDeviceFactory {
    public:
        std::unique_ptr<OutputDevice> create(const QString&, const PrinterTriple&, bool landscape) override
        {
            return std::make_unique<PdfDevice>(file, landscape, 72);
        }
        QString file;
    } pdf;
    reportServices().devices = &pdf;
    pdf.file = fx.dir.filePath(QStringLiteral("page.pdf"));
    fx.shown.clear();
    v->Bouton_Click(7);
    ASSERT_EQ(fx.shown.size(), 2u);
    EXPECT_EQ(fx.shown[1], QStringLiteral("iLe document a été enregistré dans le fichier@") + pdf.file);
    EXPECT_TRUE(QFile::exists(pdf.file));

    pdf.file = fx.dir.filePath(QStringLiteral("absent/page.pdf"));
    fx.shown.clear();
    v->Bouton_Click(7);
    ASSERT_EQ(fx.shown.size(), 2u);
    EXPECT_EQ(fx.shown[1], QStringLiteral("!#L'imprimante n'a pu être initialisée..."));
    reportServices().devices = &fx.devices;
    v->close();
}

// A host that marks what it prints (bills): a page printed alone from the preview would go out
// unmarked, so it is refused and nothing reaches a printer.
TEST_F(PreviewWindowTest, APageOfAHostThatMarksWhatItPrintsIsNotPrintedAlone)
{
    fx.script.body = [&](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    };
    reportServices().script = &fx.script;
    struct Marking : ReportHost {
        bool marksPrintedRows() const override { return true; }
    } host;
    EditionRequest request = fx.save(layout, QStringLiteral("E"));
    request.FParent = &host;
    RunEdition(request);
    frmVisu* v = openPreview();
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->state().complete);
    class Counting : public OutputDeviceFactory {
    public:
        std::unique_ptr<OutputDevice> create(const QString&, const PrinterTriple&, bool) override
        {
            ++made;
            return nullptr;
        }
        int made = 0;
    } counting;
    reportServices().devices = &counting;
    fx.shown.clear();
    v->Bouton_Click(7);
    reportServices().devices = &fx.devices;
    EXPECT_EQ(counting.made, 0);
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_TRUE(fx.shown[0].contains(QStringLiteral("page par page"))) << fx.shown[0].toStdString();
    v->close();
}

// A report window closed while its preview stays: the preview still prints the page it holds,
// and refuses, with a message, what only the window could produce again.
TEST_F(PreviewWindowTest, APreviewOutlivesItsWindow)
{
    fx.script.body = [&](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    };
    reportServices().script = &fx.script;
    struct HostWindow : QWidget, ReportHost {
        HostWindow() { setAttribute(Qt::WA_DeleteOnClose); }
        // Scrubbed and kept when it goes, as if its memory were taken again at once: a call
        // through a stale pointer then crashes instead of finding the old object.
        static void* operator new(std::size_t size) { return ::operator new(size); }
        static void operator delete(void* p, std::size_t size) { std::memset(p, 0, size); }
        fo::vb::Variant FROMQELIMPR(qint16 Msg, std::vector<fo::vb::Variant>&) override
        {
            ++*calls;
            if (Msg == MsgRunAgain)
                ++*runsAgain;
            return {};
        }
        std::shared_ptr<int> calls = std::make_shared<int>(0);
        std::shared_ptr<int> runsAgain = std::make_shared<int>(0);
    };
    for (const int button : { 7, 10, 11 }) {
        SCOPED_TRACE(button);
        auto* window = new HostWindow;
        const std::shared_ptr<int> runsAgain = window->runsAgain;
        window->show();
        EditionRequest request = fx.save(layout, QStringLiteral("E"));
        request.FParent = window;
        RunEdition(request);
        frmVisu* v = openPreview();
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->state().complete);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fx.devices.reset();
        fx.shown.clear();
        v->Bouton_Click(button);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(*runsAgain, 0);
        if (button == 7) {
            // Nothing of the window is needed to draw a stored page.
            EXPECT_EQ(fx.devices.pagesBegun, 1);
            EXPECT_TRUE(openPreview());
        } else {
            EXPECT_EQ(fx.devices.pagesBegun, 0);
            ASSERT_EQ(fx.shown.size(), 1u);
            EXPECT_EQ(fx.shown[0],
                QStringLiteral("!#La fenêtre qui a demandé cette édition a été fermée :@le document ne peut plus "
                               "être ")
                    + (button == 10 ? QStringLiteral("archivé") : QStringLiteral("imprimé en entier"))
                    + QStringLiteral(" depuis l'aperçu."));
        }
        if (frmVisu* still = openPreview())
            still->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A list printed from its list window, which the preview would run again by itself.
    struct ListWindow : QWidget, ReportListWindow {
        ListWindow() { setAttribute(Qt::WA_DeleteOnClose); }
        static void* operator new(std::size_t size) { return ::operator new(size); }
        static void operator delete(void* p, std::size_t size) { std::memset(p, 0, size); }
        void setEditionEnCours(bool) override { }
    };
    auto* list = new ListWindow;
    EditionRequest request = fx.save(layout, QStringLiteral("E"));
    request.ListeCourante = list;
    RunEdition(request);
    frmVisu* v = openPreview();
    ASSERT_TRUE(v);
    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fx.devices.reset();
    fx.shown.clear();
    v->Bouton_Click(11);
    QCoreApplication::processEvents();
    EXPECT_EQ(fx.devices.pagesBegun, 0);
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_TRUE(fx.shown[0].contains(QStringLiteral("imprimé en entier"))) << fx.shown[0].toStdString();
    if (frmVisu* still = openPreview())
        still->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window is closed while its preview is still being produced: the run stops instead of
// calling it again.
TEST_F(PreviewWindowTest, AWindowClosedDuringItsRunIsNotCalledAgain)
{
    fx.script.body = [&](ReportEngine& e) {
        for (int i = 0; i < 3 && !e.stopped(); ++i)
            e.PrintBlock(QStringLiteral("Detail"));
        return false;
    };
    reportServices().script = &fx.script;
    struct HostWindow : QWidget, ReportHost {
        HostWindow() { setAttribute(Qt::WA_DeleteOnClose); }
        static void* operator new(std::size_t size) { return ::operator new(size); }
        static void operator delete(void* p, std::size_t size) { std::memset(p, 0, size); }
        fo::vb::Variant FROMQELIMPR(qint16, std::vector<fo::vb::Variant>&) override { return {}; }
    };
    struct ListWindow : QWidget, ReportListWindow {
        ListWindow() { setAttribute(Qt::WA_DeleteOnClose); }
        static void* operator new(std::size_t size) { return ::operator new(size); }
        static void operator delete(void* p, std::size_t size) { std::memset(p, 0, size); }
        void setEditionEnCours(bool) override { }
    };
    const std::function<void()> yield = reportServices().yieldToEvents;
    for (const bool list : { false, true }) {
        SCOPED_TRACE(list);
        QWidget* window = list ? static_cast<QWidget*>(new ListWindow) : static_cast<QWidget*>(new HostWindow);
        EditionRequest request = fx.save(layout, QStringLiteral("E"));
        if (list)
            request.ListeCourante = dynamic_cast<ListWindow*>(window);
        else
            request.FParent = dynamic_cast<HostWindow*>(window);
        QPointer<QWidget> open = window;
        reportServices().yieldToEvents = [&] {
            if (open) {
                open->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        };
        RunEdition(request);
        reportServices().yieldToEvents = yield;
        EXPECT_FALSE(open);
        if (frmVisu* v = openPreview()) {
            EXPECT_FALSE(v->state().complete);
            v->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Two documents of one window in two previews: the older preview asks the window for its own
// document again, not for the one the window printed last.
TEST_F(PreviewWindowTest, AnOlderPreviewAsksForItsOwnDocument)
{
    fx.script.body = [&](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    };
    reportServices().script = &fx.script;
    std::vector<std::vector<QString>> asked;
    fx.host.onMessage = [&](qint16 Msg, std::vector<fo::vb::Variant>& ARG) -> fo::vb::Variant {
        if (Msg == MsgRunAgain) {
            std::vector<QString> values;
            for (const fo::vb::Variant& v : ARG)
                values.push_back(v.toString());
            asked.push_back(values);
        }
        return {};
    };
    std::vector<frmVisu*> previews;
    for (const char* key : { "12", "13" }) {
        EditionRequest request = fx.save(layout, QStringLiteral("E"));
        request.FParent = &fx.host;
        request.RunKey = QString::fromLatin1(key);
        RunEdition(request);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<frmVisu*>(w);
                v && v->isVisible() && std::find(previews.begin(), previews.end(), v) == previews.end())
                previews.push_back(v);
    }
    ASSERT_EQ(previews.size(), 2u);
    previews[0]->Bouton_Click(11);
    QCoreApplication::processEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<QString> { "I", "12", "1" }));
    fx.host.onMessage = nullptr;
}

// The whole page, the height and the width that fit, and steps between them and the real size:
// a landscape page in a small window comes down from 100 % in readable stages.
TEST(PreviewZoom, StepsAndStoredZoom)
{
    struct Case {
        QSize visible;
        QSize page;
        bool wide;
        std::vector<double> steps;
    };
    const Case cases[] = {
        { QSize(506, 406), QSize(1000, 1600), false, { 0.3, 0.5, 0.75, 1 } },
        { QSize(406, 306), QSize(1062, 733), true, { 0.377, 0.409, 0.5, 0.75, 1 } },
        // Fitting steps near the standard ones take their place.
        { QSize(806, 606), QSize(1062, 733), true, { 0.753, 0.819, 1 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewState::ZoomSteps(c.visible, c.page, true, c.wide), c.steps) << c.visible.width();
    PreviewState state;
    state.steps = cases[0].steps;
    EXPECT_DOUBLE_EQ(state.zoomOut(), 0.75);
    EXPECT_DOUBLE_EQ(state.zoomIn(), 0);
    state.zoom = 0.3;
    EXPECT_FALSE(state.canZoomOut());
    EXPECT_DOUBLE_EQ(state.zoomIn(), 0.5);
}

} // namespace
