// The screen preview window.
#include "report/ui/frmVisu.h"

#include "core/errors/ErrorServices.h"
#include "core/ui/WindowManager.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"
#include "report/engine/ReportServices.h"
#include "report/ui/PainterDevice.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace fo::report {

namespace {

// Callers compare the returned button number with 1, the first button ("&Oui").
int askViewer(const QString& text, const QString& title, const QString& buttons = {})
{
    return core::errorServices().ShowMessage(text, title, buttons);
}

// Indices shared by Bouton_Click, buttonEnabled and buttonVisible: 0 to 3 move between pages, 4
// and 5 zoom, 6 closes, 7 prints the page, 8 copies, 9 toggles the whole page, 10 archives and 11
// prints everything.
const char* const ButtonCaptions[12] = { "|<", "<", ">", ">|", "-", "+", "Fermer", "Imprimer",
    "Presse-papier", "Page", "Archiver", "Tout imprimer" };

} // namespace

frmVisu::frmVisu(QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_picture(new QLabel)
    , m_pageLabel(new QLabel(this))
    , m_zoomLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("frmVisu"));
    setWindowTitle(QStringLiteral("Impression"));
    // A dialog's frame: the window system keeps such a window over the one it belongs to (a
    // plain window's owner is not passed on), with its buttons to enlarge and reduce it.
    if (!parent)
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
            | Qt::WindowCloseButtonHint);
    // The widget is deleted once closed, so FinForm, called from closeEvent, is the last point at
    // which the zoom is saved and the run is stopped.
    setAttribute(Qt::WA_DeleteOnClose);
    m_picture->setObjectName(QStringLiteral("PicVisu"));
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll->setWidget(m_picture);
    // The label keeps the size of the drawn image, so the scroll area scrolls at large zooms
    // instead of squeezing the page.
    m_scroll->setWidgetResizable(false);
    // The filter turns presses and left-button drags on the page into the selection used by the
    // clipboard button.
    m_picture->installEventFilter(this);
    auto* bar = new QHBoxLayout;
    for (int i = 0; i < 12; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("Bouton%1").arg(i));
        b->setText(QString::fromUtf8(ButtonCaptions[i]));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, i] { Bouton_Click(i); });
        bar->addWidget(b);
        m_buttons.push_back(b);
        // Places the zoom label right after "+" and the page label right after ">|".
        if (i == 5) {
            bar->addWidget(m_zoomLabel);
        } else if (i == 3) {
            bar->addWidget(m_pageLabel);
        }
    }
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);
    resize(900, 700);
    // Before any page is shown, every button but Fermer is disabled (see buttonEnabled).
    refresh();
}

frmVisu::~frmVisu() = default;

// Code 1 resets the state for a new document and keeps the previous one when none is passed. Code
// 6 counts a page and shows the first one only once. Code 4 marks the document complete. Every
// code ends with refresh.
void frmVisu::FROMQELIMPR(int code, const std::shared_ptr<StoredDocument>& document)
{
    switch (code) {
    case 1:
        if (document)
            m_document = document;
        m_replay = std::make_unique<PageReplay>(m_document);
        m_state = PreviewState();
        m_state.pages = 0;
        m_pageShown = false;
        setWindowTitle(QStringLiteral("Impression")
            + (m_document && !m_document->request.Titre.isEmpty()
                    ? QStringLiteral(" - ") + m_document->request.Titre
                    : QString()));
        break;
    case 6:
        // Only pages the run has reported can be browsed: ShowPage refuses any n above this count.
        ++m_state.pages;
        if (!m_pageShown) {
            // Placed before the zoom's steps are counted from its size: a window left where the
            // desktop drops it may reach past the screen's foot.
            if (!isVisible())
                core::CenterForm(this);
            // The layout is known from the first page on.
            m_replay = std::make_unique<PageReplay>(m_document);
            computeSteps();
            // Read per report type, the same key FinForm writes the zoom under when the window
            // closes.
            m_state.zoom = ReadPreviewZoom(m_document ? m_document->reportType : QString());
            m_pageShown = true;
            ShowPage(1);
            keepInFrontOfMain();
            show();
        }
        break;
    case 4:
        m_state.complete = true;
        // The run is still ending: "Archiver" and "Tout imprimer" wake once it has.
        QTimer::singleShot(0, this, [this] { refresh(); });
        break;
    default:
        break;
    }
    refresh();
}

void frmVisu::keepInFrontOfMain()
{
    // A window of its own: the main window, active again after a message, must not cover it.
    QWidget* main = core::WindowManager::instance().mainWindow();
    // Nothing to do without a visible main window, or when a parent widget already keeps this
    // window above its owner.
    if (!main || main == this || !main->isVisible() || parentWidget())
        return;
    // winId forces native windows to exist, so that windowHandle returns handles for
    // setTransientParent.
    winId();
    main->winId();
    if (QWindow* own = windowHandle())
        own->setTransientParent(main->windowHandle());
}

// The zoom steps depend on the viewport size, the page size, the real height and whether the
// printable area is wider than tall. resizeEvent therefore recomputes them.
void frmVisu::computeSteps()
{
    if (!m_document)
        return;
    const QSize page(m_document->pageWidth, m_document->pageHeight);
    const bool wide = m_document->metrics.printableWidth > m_document->metrics.printableHeight;
    m_state.steps = PreviewState::ZoomSteps(m_scroll->viewport()->size(), page, m_document->realHeight, wide);
}

// Draws page n into an image device at the current zoom and shows the last image the device
// produced. A missing document or an n outside 1..pages leaves the display unchanged. A replay
// load error is shown and the page stays as it was.
void frmVisu::ShowPage(int n)
{
    if (!m_replay || !m_document || n < 1 || n > m_state.pages)
        return;
    if (!m_replay->load(m_state.pages)) {
        askViewer(m_replay->error(), QStringLiteral("Impression"));
        return;
    }
    m_state.shown = n;
    const double zoom = m_state.zoom;
    // qMax keeps the device at least one pixel wide and high when the document reports zero sizes.
    ImagePageDevice device(qMax(1, m_document->pageWidth), qMax(1, m_document->pageHeight), zoom);
    device.beginDocument(QString());
    m_replay->drawPage(n, device);
    device.endDocument(false);
    m_image = device.pages().empty() ? QImage() : device.pages().back();
    // The old selection is dropped because its coordinates belong to the previous image.
    setSelection(QRect());
    m_picture->setPixmap(QPixmap::fromImage(m_image));
    m_picture->resize(m_image.size());
    refresh();
}

QString frmVisu::pageLabel() const
{
    // Example: page 3 of 12 reads "3/12".
    return QStringLiteral("%1/%2").arg(m_state.shown).arg(m_state.pages);
}

QString frmVisu::zoomLabel() const
{
    // Example: a zoom of 0.75 reads "75%".
    return QStringLiteral("%1%").arg(qRound(m_state.zoom * 100));
}

bool frmVisu::buttonVisible(int index) const
{
    if (index == 10 || index == 11)
        return m_document && m_document->canRunAgain();
    return true;
}

bool frmVisu::buttonEnabled(int index) const
{
    switch (index) {
    case 0:
        return m_state.canFirst();
    case 1:
        return m_state.canPrevious();
    case 2:
        return m_state.canNext();
    case 3:
        return m_state.canLast();
    case 4:
        return m_state.canZoomOut();
    case 5:
        return m_state.canZoomIn();
    // A new run waits for the end of this one.
    case 10:
    case 11:
        return m_state.complete && !reportEngine().printing();
    default:
        // Fermer is always enabled; buttons 7 to 9 are enabled only once a page has been shown.
        return m_pageShown || index == 6;
    }
}

void frmVisu::refresh()
{
    m_pageLabel->setText(pageLabel());
    m_zoomLabel->setText(zoomLabel());
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        m_buttons[size_t(i)]->setVisible(buttonVisible(i));
        m_buttons[size_t(i)]->setEnabled(buttonEnabled(i));
    }
}

void frmVisu::setZoom(double zoom)
{
    // A zoom of zero or below is ignored, and the page stays as drawn.
    if (zoom <= 0)
        return;
    m_state.zoom = zoom;
    ShowPage(m_state.shown);
}

void frmVisu::Bouton_Click(int index)
{
    switch (index) {
    case 0:
        if (m_state.canFirst())
            ShowPage(1);
        break;
    case 1:
        if (m_state.canPrevious())
            ShowPage(m_state.shown - 1);
        break;
    case 2:
        if (m_state.canNext())
            ShowPage(m_state.shown + 1);
        else
            QApplication::beep();
        break;
    case 3:
        if (m_state.canLast())
            ShowPage(m_state.pages);
        break;
    case 4:
        setZoom(m_state.zoomOut());
        break;
    case 5:
        setZoom(m_state.zoomIn());
        break;
    case 6:
        close();
        break;
    case 7:
        printCurrentPage();
        break;
    case 8:
        if (!m_image.isNull()) {
            QClipboard* clipboard = QApplication::clipboard();
            clipboard->clear();
            // Only the part of the selection inside the image is copied. A part one pixel wide or
            // high, or none, copies the whole page. Example: a drag from (10,10) to (10,50) is 1
            // pixel wide, so the whole page is copied.
            const QRect part = m_selection & m_image.rect();
            clipboard->setImage(part.width() > 1 && part.height() > 1 ? m_image.copy(part) : m_image);
        }
        break;
    case 9:
        // Toggles the whole page. At the smallest zoom, within 0.0005, and with a remembered zoom,
        // it returns to that zoom. Otherwise it remembers the current zoom and shrinks to the
        // smallest; 0 means nothing is remembered.
        if (qAbs(m_state.zoom - m_state.smallest()) < 0.0005 && m_zoomBeforeWhole > 0) {
            setZoom(m_zoomBeforeWhole);
            m_zoomBeforeWhole = 0;
        } else {
            m_zoomBeforeWhole = m_state.zoom;
            setZoom(m_state.smallest());
        }
        break;
    case 10:
    case 11:
        runAgain(index == 10);
        break;
    default:
        break;
    }
}

void frmVisu::printCurrentPage()
{
    if (!m_state.complete) {
        askViewer(QStringLiteral(
                "!#Impression de la page impossible@tant que toutes les pages n'ont pas été générées."),
            QStringLiteral("Impression"));
        return;
    }
    // A document whose host marks printed rows can only be printed whole, so a single page is
    // refused.
    if (m_document->hostMarksPrintedRows) {
        askViewer(QStringLiteral("!#Cette édition ne peut être imprimée page par page :@ce qu'elle imprime est "
                                 "marqué comme édité.@Imprimez le document entier."),
            QStringLiteral("Impression"));
        return;
    }
    if (askViewer(QStringLiteral("?#Confirmez l'impression de la page courante."), QStringLiteral("Impression"),
            QStringLiteral("&Oui;+-&Non"))
        != 1)
        return;
    OutputDeviceFactory* devices = reportServices().devices;
    std::unique_ptr<OutputDevice> device = devices
        ? devices->create(QStringLiteral("I"), m_document->printer, m_document->landscape)
        : nullptr;
    // The user gave up choosing the file: nothing to tell.
    if (!device && devices && devices->cancelledByUser())
        return;
    if (!device
        || !device->beginDocument(
            reportServices().applicationTitle + QStringLiteral(" - ") + m_document->request.Titre)) {
        askViewer(QStringLiteral("!#L'imprimante n'a pu être initialisée..."), QStringLiteral("Impression"));
        return;
    }
    m_replay->drawPage(m_state.shown, *device);
    // A non-empty file name means the output went to a file and is reported either way; an empty
    // one reports only a failed send to the printer.
    const QString file = device->outputFile();
    const bool sent = device->endDocument(false);
    if (!file.isEmpty())
        askViewer(sent ? QStringLiteral("iLe document a été enregistré dans le fichier@") + file
                       : QStringLiteral("!#Le document n'a pu être enregistré dans le fichier@") + file,
            QStringLiteral("Impression"));
    else if (!sent)
        askViewer(QStringLiteral("!#Le document n'a pu être transmis à l'imprimante."), QStringLiteral("Impression"));
}

void frmVisu::runAgain(bool archive)
{
    if (!m_document || !m_document->canRunAgain())
        return;
    if (!m_state.complete || reportEngine().printing()) {
        askViewer(QStringLiteral("!#Impression impossible@tant que toutes les pages n'ont pas été générées."),
            QStringLiteral("Impression"));
        return;
    }
    // Only the window could produce the document again: what the preview holds would go out
    // without what the window does while it prints.
    if (m_document->askerGone()) {
        askViewer(QStringLiteral("!#La fenêtre qui a demandé cette édition a été fermée :@le document ne peut plus être ")
                + (archive ? QStringLiteral("archivé") : QStringLiteral("imprimé en entier"))
                + QStringLiteral(" depuis l'aperçu."),
            QStringLiteral("Impression"));
        return;
    }
    if (askViewer(QStringLiteral("?#Confirmez-vous ")
                + (archive ? QStringLiteral("la sauvegarde") : QStringLiteral("l'impression"))
                + QStringLiteral(" du document actuel ?@(Ceci nécessite de fermer l'aperçu écran.)"),
            QStringLiteral("Impression"), QStringLiteral("&Oui;+-&Non"))
        != 1)
        return;
    // The request and a shared reference to the document are captured, because close deletes this
    // window and FinForm resets m_document.
    EditionRequest request = m_document->request;
    const std::shared_ptr<const StoredDocument> kept = m_document;
    const QString letter = archive ? QStringLiteral("V") : QStringLiteral("I");
    close();
    // Once the preview is gone, outside any run.
    QTimer::singleShot(0, qApp, [request, kept, letter]() mutable {
        if (reportEngine().printing() || kept->askerGone())
            return;
        // Either runs the edition again with the output letter, or asks the parent form through
        // MsgRunAgain. That call passes the letter and, when a run key exists, the key and the
        // parameter number.
        if (request.ListeCourante || !request.FParent) {
            request.TypeSortie = letter;
            RunEdition(request);
        } else {
            std::vector<vb::Variant> args { vb::Variant(letter) };
            if (!request.RunKey.isEmpty()) {
                args.emplace_back(request.RunKey);
                args.emplace_back(qint32(request.NumParam));
            }
            request.FParent->FROMQELIMPR(MsgRunAgain, args);
        }
    });
}

void frmVisu::FinForm()
{
    // m_closing makes FinForm act only once.
    if (m_closing)
        return;
    m_closing = true;
    // Closing while the run produces this document stops it.
    if (m_document && !m_document->complete && reportEngine().printing()
        && reportEngine().storedDocument() == m_document)
        reportEngine().AbortPrinting();
    // The zoom is stored only after a page has been shown, so a preview closed before its first
    // page keeps the stored zoom.
    if (m_document && m_pageShown)
        WritePreviewZoom(m_document->reportType, m_state.zoom);
    m_replay.reset();
    m_document.reset();
}

void frmVisu::closeEvent(QCloseEvent* event)
{
    FinForm();
    QWidget::closeEvent(event);
}

void frmVisu::setSelection(const QRect& rect)
{
    // Normalised, so a drag up or to the left still gives a positive width and height.
    m_selection = rect.normalized();
    if (m_selection.isEmpty()) {
        if (m_band)
            m_band->hide();
        return;
    }
    if (!m_band)
        m_band = new QRubberBand(QRubberBand::Rectangle, m_picture);
    m_band->setGeometry(m_selection);
    m_band->show();
}

bool frmVisu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_picture) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press starts a new drag and clears the old selection; returning true keeps the
            // label from handling the mouse itself.
            m_dragStart = static_cast<QMouseEvent*>(event)->position().toPoint();
            setSelection(QRect());
            return true;
        }
        if (event->type() == QEvent::MouseMove
            && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
            setSelection(QRect(m_dragStart, static_cast<QMouseEvent*>(event)->position().toPoint()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmVisu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Steps are recomputed only once a page is shown, since computeSteps needs the document's
    // sizes.
    if (m_pageShown) {
        computeSteps();
        refresh();
    }
}

void frmVisu::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* v = m_scroll->verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        Bouton_Click(0);
        return;
    case Qt::Key_PageUp:
        Bouton_Click(1);
        return;
    case Qt::Key_PageDown:
        Bouton_Click(2);
        return;
    case Qt::Key_End:
        Bouton_Click(3);
        return;
    case Qt::Key_Escape:
        Bouton_Click(6);
        return;
    case Qt::Key_Up:
        // Up at the top of a page goes to the bottom of the previous page, and Down at the bottom
        // goes to the top of the next one. Otherwise each key scrolls by one step.
        if (v->value() <= v->minimum() && m_state.canPrevious()) {
            ShowPage(m_state.shown - 1);
            v->setValue(v->maximum());
        } else {
            v->setValue(v->value() - v->singleStep());
        }
        return;
    case Qt::Key_Down:
        if (v->value() >= v->maximum() && m_state.canNext()) {
            ShowPage(m_state.shown + 1);
            v->setValue(v->minimum());
        } else {
            v->setValue(v->value() + v->singleStep());
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace fo::report
