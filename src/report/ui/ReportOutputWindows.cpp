// The output windows of the report runtime and their set-up.
#include "report/ui/ReportOutputWindows.h"

#include "app/company/CompanySession.h"
#include "app/startup/ui/MenuOptions.h"
#include "app/startup/ui/NamedWindows.h"
#include "core/ErrorServices.h"
#include "core/ProgramState.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmInput.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/win/PrivateProfile.h"
#include "report/EditionParam.h"
#include "report/ReportEngine.h"
#include "report/ReportServices.h"
#include "report/TextMode.h"
#include "report/ui/PainterDevice.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fo::report {

namespace {

int ask(const QString& text, const QString& title, const QString& buttons = {})
{
    return core::errorServices().ShowMessage(text, title, buttons);
}

std::shared_ptr<dao::Database> paramDb()
{
    std::shared_ptr<dao::Database> db = reportServices().paramDatabase;
    return db ? db : app::companySession().paramDatabase();
}

// A raw job of the CUPS queue: the bytes go to "lp" unchanged.
class CupsRawSink : public RawByteSink {
public:
    explicit CupsRawSink(QString queue)
        : m_queue(std::move(queue))
    {
    }
    bool open(const QString& documentName) override
    {
        m_process.start(QStringLiteral("lp"), { QStringLiteral("-d"), m_queue, QStringLiteral("-o"), QStringLiteral("raw"),
                                                QStringLiteral("-t"), documentName.trimmed() });
        return m_process.waitForStarted(10000);
    }
    qint64 write(const QByteArray& bytes) override
    {
        if (m_process.state() != QProcess::Running)
            return -1;
        const qint64 n = m_process.write(bytes);
        m_process.waitForBytesWritten(10000);
        return n;
    }
    bool close() override
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    void abort() override
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QString m_queue;
    QProcess m_process;
};

// The preview as the run sees it; the window may be closed at any time.
class PreviewAdapter : public ReportPreview {
public:
    explicit PreviewAdapter(frmVisu* window)
        : m_window(window)
    {
    }
    void documentStarted(const std::shared_ptr<StoredDocument>& document) override
    {
        if (m_window)
            m_window->FROMQELIMPR(1, document);
    }
    void pageCompleted(int) override
    {
        if (m_window)
            m_window->FROMQELIMPR(6);
    }
    void documentCompleted() override
    {
        if (m_window)
            m_window->FROMQELIMPR(4);
    }
    void unloadIfHidden() override
    {
        if (m_window && !m_window->isVisible())
            m_window->deleteLater();
    }

private:
    QPointer<frmVisu> m_window;
};

class WindowArchiveDialogs : public ArchiveDialogs {
public:
    bool askArchiveName(QString* name) override
    {
        core::frmInput box;
        box.Saisie(QStringLiteral("Nom de l'archive"), QString(), QStringLiteral("Enregistrer sous..."), true);
        if (!box.validated())
            return false;
        *name = box.text().left(30);
        return true;
    }
    bool chooseArchive(Choice* choice) override
    {
        frmEdtRest window;
        return window.SaisieEdition(choice);
    }
};

const char* const ButtonCaptions[12] = { "|<", "<", ">", ">|", "-", "+", "Fermer", "Imprimer", "Presse-papier",
                                         "Page", "Archiver", "Tout imprimer" };

} // namespace

// ---------------------------------------------------------------- frmVisu

frmVisu::frmVisu(QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_picture(new QLabel)
    , m_pageLabel(new QLabel(this))
    , m_zoomLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("frmVisu"));
    setWindowTitle(QStringLiteral("Impression"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_picture->setObjectName(QStringLiteral("PicVisu"));
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll->setWidget(m_picture);
    m_scroll->setWidgetResizable(false);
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
    refresh();
}

frmVisu::~frmVisu() = default;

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
        setWindowTitle(QStringLiteral("Impression") + (m_document && !m_document->request.Titre.isEmpty()
                                                            ? QStringLiteral(" - ") + m_document->request.Titre
                                                            : QString()));
        break;
    case 6:
        ++m_state.pages;
        if (!m_pageShown) {
            // The layout is known from the first page on.
            m_replay = std::make_unique<PageReplay>(m_document);
            computeSteps();
            m_state.zoom = ReadPreviewZoom(m_document ? m_document->reportType : QString());
            m_pageShown = true;
            ShowPage(1);
            show();
        }
        break;
    case 4:
        m_state.complete = true;
        break;
    default:
        break;
    }
    refresh();
}

void frmVisu::computeSteps()
{
    if (!m_document)
        return;
    const QSize page(m_document->pageWidth, m_document->pageHeight);
    const bool wide = m_document->metrics.printableWidth > m_document->metrics.printableHeight;
    m_state.steps = PreviewState::ZoomSteps(m_scroll->viewport()->size(), page, m_document->realHeight, wide);
}

void frmVisu::ShowPage(int n)
{
    if (!m_replay || !m_document || n < 1 || n > m_state.pages)
        return;
    if (!m_replay->load(m_state.pages)) {
        ask(m_replay->error(), QStringLiteral("Impression"));
        return;
    }
    m_state.shown = n;
    const double zoom = m_state.zoom;
    ImagePageDevice device(qMax(1, m_document->pageWidth), qMax(1, m_document->pageHeight), zoom);
    device.beginDocument(QString());
    m_replay->drawPage(n, device);
    device.endDocument(false);
    m_image = device.pages().empty() ? QImage() : device.pages().back();
    setSelection(QRect());
    m_picture->setPixmap(QPixmap::fromImage(m_image));
    m_picture->resize(m_image.size());
    refresh();
}

QString frmVisu::pageLabel() const
{
    return QStringLiteral("%1/%2").arg(m_state.shown).arg(m_state.pages);
}

QString frmVisu::zoomLabel() const
{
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
    case 0: return m_state.canFirst();
    case 1: return m_state.canPrevious();
    case 2: return m_state.canNext();
    case 3: return m_state.canLast();
    case 4: return m_state.canZoomOut();
    case 5: return m_state.canZoomIn();
    // A new run waits for the end of this one.
    case 10:
    case 11: return m_state.complete && !reportEngine().printing();
    default: return m_pageShown || index == 6;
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
            const QRect part = m_selection & m_image.rect();
            clipboard->setImage(part.width() > 1 && part.height() > 1 ? m_image.copy(part) : m_image);
        }
        break;
    case 9:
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
        ask(QStringLiteral("!#Impression de la page impossible@tant que toutes les pages n'ont pas été générées."),
            QStringLiteral("Impression"));
        return;
    }
    if (ask(QStringLiteral("?#Confirmez l'impression de la page courante."), QStringLiteral("Impression"),
            QStringLiteral("&Oui;+-&Non")) != 1)
        return;
    OutputDeviceFactory* devices = reportServices().devices;
    std::unique_ptr<OutputDevice> device
        = devices ? devices->create(QStringLiteral("I"), m_document->printer, m_document->landscape) : nullptr;
    if (!device || !device->beginDocument(reportServices().applicationTitle + QStringLiteral(" - ") + m_document->request.Titre)) {
        ask(QStringLiteral("!#L'imprimante n'a pu être initialisée..."), QStringLiteral("Impression"));
        return;
    }
    m_replay->drawPage(m_state.shown, *device);
    device->endDocument(false);
}

void frmVisu::runAgain(bool archive)
{
    if (!m_document || !m_document->canRunAgain())
        return;
    if (!m_state.complete || reportEngine().printing()) {
        ask(QStringLiteral("!#Impression impossible@tant que toutes les pages n'ont pas été générées."),
            QStringLiteral("Impression"));
        return;
    }
    if (ask(QStringLiteral("?#Confirmez-vous ") + (archive ? QStringLiteral("la sauvegarde") : QStringLiteral("l'impression"))
                + QStringLiteral(" du document actuel ?@(Ceci nécessite de fermer l'aperçu écran.)"),
            QStringLiteral("Impression"), QStringLiteral("&Oui;+-&Non"))
        != 1)
        return;
    EditionRequest request = m_document->request;
    const QString letter = archive ? QStringLiteral("V") : QStringLiteral("I");
    close();
    // Once the preview is gone, outside any run.
    QTimer::singleShot(0, qApp, [request, letter]() mutable {
        if (reportEngine().printing())
            return;
        if (request.ListeCourante || !request.FParent) {
            request.TypeSortie = letter;
            RunEdition(request);
        } else {
            std::vector<vb::Variant> args { vb::Variant(letter) };
            request.FParent->FROMQELIMPR(MsgRunAgain, args);
        }
    });
}

void frmVisu::FinForm()
{
    if (m_closing)
        return;
    m_closing = true;
    // Closing while the run produces this document stops it.
    if (m_document && !m_document->complete && reportEngine().printing() && reportEngine().storedDocument() == m_document)
        reportEngine().AbortPrinting();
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
            m_dragStart = static_cast<QMouseEvent*>(event)->position().toPoint();
            setSelection(QRect());
            return true;
        }
        if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
            setSelection(QRect(m_dragStart, static_cast<QMouseEvent*>(event)->position().toPoint()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmVisu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pageShown) {
        computeSteps();
        refresh();
    }
}

void frmVisu::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* v = m_scroll->verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home: Bouton_Click(0); return;
    case Qt::Key_PageUp: Bouton_Click(1); return;
    case Qt::Key_PageDown: Bouton_Click(2); return;
    case Qt::Key_End: Bouton_Click(3); return;
    case Qt::Key_Escape: Bouton_Click(6); return;
    case Qt::Key_Up:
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

// ---------------------------------------------------------------- frmEdtRest

frmEdtRest::frmEdtRest(QWidget* parent)
    : QWidget(parent)
    , m_path(new QLineEdit(this))
    , m_tree(new QTreeWidget(this))
    , m_output(new QComboBox(this))
    , m_copies(new QSpinBox(this))
    , m_firstPage(new QSpinBox(this))
{
    setObjectName(QStringLiteral("frmEdtRest"));
    setWindowTitle(QStringLiteral("Editions archivées"));
    m_path->setObjectName(QStringLiteral("CheminBase"));
    m_tree->setObjectName(QStringLiteral("OutLine"));
    m_tree->setHeaderHidden(true);
    m_output->addItems({ QStringLiteral("Ecran"), QStringLiteral("Imprimante Soignée") });
    m_copies->setRange(1, 99);
    m_firstPage->setRange(1, 9999);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Bibliothèque :"), m_path);
    form->addRow(m_tree);
    form->addRow(QStringLiteral("Type de sortie :"), m_output);
    form->addRow(QStringLiteral("Nbr Exemplaires:"), m_copies);
    form->addRow(QStringLiteral("Débuter édition page :"), m_firstPage);
    auto* buttons = new QHBoxLayout;
    const char* captions[] = { "&Valider;F2", "&Annuler;Ech", "&Supprimer;F3" };
    for (int i = 0; i < 3; ++i) {
        auto* b = new forms::StdBout(QString::fromUtf8(captions[i]), this);
        connect(b, &QPushButton::clicked, this, [this, i] { Bouton_Click(i); });
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(m_path, &QLineEdit::editingFinished, this, [this] {
        if (m_path->text().trimmed() != m_loaded)
            loadLibrary(m_path->text().trimmed());
    });
}

frmEdtRest::~frmEdtRest() = default;

bool frmEdtRest::loadLibrary(const QString& path)
{
    m_tree->clear();
    m_loaded = path;
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().compare(ArchiveExtension(), Qt::CaseInsensitive) != 0) {
        ask(QStringLiteral("!#La bibliothèque d'archivage/restauration d'édition(s)@doit être de type ") + ArchiveExtension()
                + QStringLiteral(" !@ Renouveler la sélection ?"),
            QStringLiteral("Restauration d'édition(s)"), QStringLiteral("+&Oui;-&Non"));
        return false;
    }
    QString error;
    std::unique_ptr<EditionArchiveLibrary> lib
        = EditionArchiveLibrary::open(path, EditionArchiveLibrary::Restoring, archiveServices().program, &error);
    if (!lib) {
        ask(error, QStringLiteral("Restauration d'édition(s)"));
        return false;
    }
    const std::vector<ArchiveEntry> entries = lib->entries();
    if (entries.empty()) {
        ask(QStringLiteral("!#La bibliothèque sélectionnée ne comprend pas@d'édition à restaurer !"),
            QStringLiteral("Restauration d'édition(s)"));
        return false;
    }
    if (!lib->hasParams()) {
        ask(QStringLiteral("!#La bibliothèque sélectionnée ne comprend pas@les informations relatives aux paramétrages des éditions@à restaurer !@Impossible d'effectuer la restauration."),
            QStringLiteral("Restauration d'édition(s)"));
        return false;
    }
    for (const ArchiveEntry& e : entries) {
        QTreeWidgetItem* parent = nullptr;
        for (const QString& part : e.place.split(QLatin1Char('@'))) {
            QTreeWidgetItem* found = nullptr;
            const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
            for (int i = 0; i < count && !found; ++i) {
                QTreeWidgetItem* item = parent ? parent->child(i) : m_tree->topLevelItem(i);
                if (item->text(0) == part && item->data(0, Qt::UserRole).toInt() == 0)
                    found = item;
            }
            if (!found) {
                found = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
                found->setText(0, part);
            }
            parent = found;
        }
        auto* leaf = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        leaf->setText(0, e.title + QStringLiteral(" [") + e.date.toString(QStringLiteral("dd/MM/yy hh:mm")) + QStringLiteral("]"));
        leaf->setData(0, Qt::UserRole, e.number);
    }
    m_tree->expandAll();
    return true;
}

int frmEdtRest::selectedArchive() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void frmEdtRest::selectArchive(int number)
{
    QTreeWidgetItemIterator it(m_tree);
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == number)
            m_tree->setCurrentItem(*it);
}

bool frmEdtRest::SaisieEdition(ArchiveDialogs::Choice* choice)
{
    m_choice = *choice;
    m_validated = false;
    m_path->setText(choice->library);
    if (!choice->library.isEmpty() && QFileInfo::exists(choice->library))
        loadLibrary(choice->library);
    setWindowModality(Qt::ApplicationModal);
    show();
    forms::ModalWait::whileVisible(this, [this] { Bouton_Click(1); });
    if (m_validated)
        *choice = m_choice;
    return m_validated;
}

void frmEdtRest::Bouton_Click(int index)
{
    if (index == 1) {
        m_validated = false;
        hide();
        return;
    }
    const int number = selectedArchive();
    if (index == 0) {
        if (number <= 0) {
            ask(QStringLiteral("!#Aucune édition ne peut être restaurée !"), QStringLiteral("Restauration d'édition(s)"));
            return;
        }
        m_choice.library = m_loaded;
        m_choice.archive = number;
        m_choice.output = m_output->currentIndex() == 1 ? QStringLiteral("I") : QStringLiteral("E");
        m_choice.copies = m_copies->value();
        m_choice.firstPage = m_firstPage->value();
        m_validated = true;
        hide();
        return;
    }
    if (number <= 0)
        return;
    const QString name = m_tree->currentItem()->text(0);
    if (ask(QStringLiteral("?#Confirmez-vous la suppression de l'archive : @") + name + QStringLiteral(" ?"),
            QStringLiteral("Editions archivées"), QStringLiteral("+-&Annuler;&Confirmer"))
        != 2)
        return;
    QString error;
    std::unique_ptr<EditionArchiveLibrary> lib
        = EditionArchiveLibrary::open(m_loaded, EditionArchiveLibrary::Restoring, archiveServices().program, &error);
    if (!lib || !lib->remove(number, &error))
        ask(error, QStringLiteral("Archivage/restauration d'édition(s)"));
    lib.reset();
    loadLibrary(m_loaded);
}

void frmEdtRest::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2: Bouton_Click(0); return;
    case Qt::Key_Escape: Bouton_Click(1); return;
    case Qt::Key_F3: Bouton_Click(2); return;
    case Qt::Key_F4:
        if (m_path->hasFocus()) {
            const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Sélection bibliothèque de restauration d'édition(s)"),
                                                              m_path->text(), QStringLiteral("Fichiers Fae (*.Fae)"));
            if (!file.isEmpty()) {
                m_path->setText(file);
                loadLibrary(file);
            }
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void frmEdtRest::closeEvent(QCloseEvent* event)
{
    m_validated = m_validated && !isVisible();
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------- frmModeTexte

namespace {
const char* const SequenceKeys[] = { "DEdit", "FEdit", "Eject", "DGras", "FGras", "DItal", "FItal", "Font1", "Font2", "Font3" };
const char* const SequenceLabels[] = { "Début Edition:", "Fin Edition:", "Ejection:", "Début Gras:", "Fin Gras:",
                                       "Début Italique:", "Fin Italique:", "Inférieure à 8 pts:", "Entre 8 et 12 pts:",
                                       "Supérieure à 12 pts:" };
}

frmModeTexte::frmModeTexte(const PrinterTriple& printer, QWidget* parent)
    : QWidget(parent)
    , m_printer(printer)
    , m_semiGraphic(new QComboBox(this))
    , m_defined(new QListWidget(this))
    , m_definedPanel(new QWidget(this))
{
    setObjectName(QStringLiteral("frmModeTexte"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Mode Rapide - ") + printer.name + QStringLiteral(" (") + printer.port + QStringLiteral(")"));
    auto* form = new QFormLayout;
    for (int i = 0; i < 10; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(SequenceKeys[i]));
        m_fields.push_back({ QString::fromLatin1(SequenceKeys[i]), edit });
        form->addRow(QString::fromUtf8(SequenceLabels[i]), edit);
        if (i >= 7) {
            auto* cpi = new QLineEdit(this);
            cpi->setObjectName(QStringLiteral("Cpi%1").arg(i - 6));
            m_fields.push_back({ QStringLiteral("Cpi%1").arg(i - 6), cpi });
            form->addRow(QStringLiteral("Cpp"), cpi);
        }
    }
    for (const auto& [key, label] : std::vector<std::pair<QString, QString>> {
             { QStringLiteral("Lpi"), QStringLiteral("Lignes par pouce:") }, { QStringLiteral("LPage"), QStringLiteral("Lignes par page:") } }) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(key);
        m_fields.push_back({ key, edit });
        form->addRow(label, edit);
    }
    m_semiGraphic->addItems({ QStringLiteral("Oui"), QStringLiteral("Non") });
    form->addRow(QStringLiteral("Caractères semi-graphiques:"), m_semiGraphic);
    auto* panel = new QVBoxLayout(m_definedPanel);
    panel->addWidget(new QLabel(QStringLiteral("Imprimantes définies"), m_definedPanel));
    panel->addWidget(m_defined);
    auto* panelButtons = new QHBoxLayout;
    auto* take = new forms::StdBout(QStringLiteral("&Valider;F2"), m_definedPanel);
    auto* hidePanel = new forms::StdBout(QStringLiteral("&Annuler;Ech"), m_definedPanel);
    panelButtons->addWidget(take);
    panelButtons->addWidget(hidePanel);
    panel->addLayout(panelButtons);
    m_definedPanel->hide();
    connect(take, &QPushButton::clicked, this, [this] {
        if (m_defined->currentItem())
            copyFrom(m_defined->currentItem()->text());
        m_definedPanel->hide();
    });
    connect(hidePanel, &QPushButton::clicked, m_definedPanel, &QWidget::hide);
    auto* buttons = new QHBoxLayout;
    const char* captions[] = { "&Valider;F2", "&Annuler;Ech", "&Mode;F3", "&Imprimantes définies;F4" };
    for (int i = 0; i < 4; ++i) {
        auto* b = new forms::StdBout(QString::fromUtf8(captions[i]), this);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (i == 0) {
                if (save())
                    close();
            } else if (i == 1) {
                close();
            } else if (i == 2) {
                toggleMode();
            } else {
                showDefinedPrinters();
            }
        });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_definedPanel);
    layout->addLayout(buttons);
    load(printer.name);
}

QString frmModeTexte::fileName() const
{
    return TextSequenceFilePath();
}

QLineEdit* frmModeTexte::field(const QString& key) const
{
    for (const auto& [k, edit] : m_fields)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return edit;
    return nullptr;
}

void frmModeTexte::load(const QString& section)
{
    const win::PrivateProfile profile(fileName());
    for (const auto& [key, edit] : m_fields) {
        const QString value = profile.read(section, key);
        bool ok = false;
        const bool sequence = !key.startsWith(QLatin1String("Cpi")) && key != QLatin1String("Lpi") && key != QLatin1String("LPage");
        if (sequence && !m_decimal) {
            const QByteArray bytes = ParseDecimalSequence(value, &ok);
            edit->setText(ok ? NamedSequence(bytes) : value);
        } else {
            edit->setText(value);
        }
    }
    m_semiGraphic->setCurrentIndex(profile.read(section, QStringLiteral("SemiGr")).trimmed().toUpper() == QLatin1String("O") ? 0 : 1);
}

void frmModeTexte::copyFrom(const QString& printer)
{
    load(printer);
}

void frmModeTexte::toggleMode()
{
    for (int i = 0; i < 10; ++i) {
        QLineEdit* edit = field(QString::fromLatin1(SequenceKeys[i]));
        bool ok = false;
        const QByteArray bytes = m_decimal ? ParseDecimalSequence(edit->text(), &ok) : ParseNamedSequence(edit->text(), &ok);
        if (ok)
            edit->setText(m_decimal ? NamedSequence(bytes) : DecimalSequence(bytes));
    }
    m_decimal = !m_decimal;
}

void frmModeTexte::showDefinedPrinters()
{
    m_defined->clear();
    const win::PrivateProfile profile(fileName());
    for (const QString& section : profile.sections())
        if (profile.contains(section, QStringLiteral("Lpi")))
            m_defined->addItem(section);
    m_definedPanel->show();
}

bool frmModeTexte::save()
{
    const QString title = QStringLiteral("Mode Texte");
    std::vector<std::pair<QString, QString>> values;
    for (int i = 0; i < 10; ++i) {
        const QString key = QString::fromLatin1(SequenceKeys[i]);
        bool ok = false;
        const QString text = field(key)->text();
        const QByteArray bytes = m_decimal ? ParseDecimalSequence(text, &ok) : ParseNamedSequence(text, &ok);
        if (!ok) {
            ask(QStringLiteral("!#La séquence \"") + text + QStringLiteral("\" est incorrecte."), title);
            field(key)->setFocus();
            return false;
        }
        values.push_back({ key, DecimalSequence(bytes) });
    }
    double cpi2 = 0;
    for (int i = 1; i <= 3; ++i) {
        const QString key = QStringLiteral("Cpi%1").arg(i);
        bool ok = false;
        const double v = field(key)->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || v < 1 || v >= 100) {
            ask(QStringLiteral("!#Le nombre de caractères par pouce doit être compris entre 1 et 99,9."), title);
            field(key)->setFocus();
            return false;
        }
        if (i == 2)
            cpi2 = v;
        values.push_back({ key, QString::number(std::round(v * 10) / 10) });
    }
    bool ok = false;
    const int lpi = field(QStringLiteral("Lpi"))->text().trimmed().toInt(&ok);
    if (!ok || lpi < 1 || lpi > 99) {
        ask(QStringLiteral("!#Le nombre de lignes par pouce doit être compris entre 1 et 99."), title);
        return false;
    }
    const QString pageText = field(QStringLiteral("LPage"))->text().trimmed();
    const int page = pageText.isEmpty() ? 0 : pageText.toInt(&ok);
    if ((!pageText.isEmpty() && !ok) || page < 0 || page > 999) {
        ask(QStringLiteral("!#Le nombre de lignes par page doit être compris entre 0 et 999."), title);
        return false;
    }
    values.push_back({ QStringLiteral("Lpi"), QString::number(lpi) });
    values.push_back({ QStringLiteral("LPage"), QString::number(page) });
    values.push_back({ QStringLiteral("SemiGr"), m_semiGraphic->currentIndex() == 0 ? QStringLiteral("O") : QStringLiteral("N") });
    if (cpi2 < 15)
        ask(QStringLiteral("!#Vous avez choisi une police de ") + QString::number(cpi2) + QStringLiteral(" car./pouce pour")
                + QStringLiteral("@le mode \"normal\" (polices graphiques de 8 à 12 pts).")
                + QStringLiteral("@@Un nombre de car./pouce inférieur à 15 peut provoquer")
                + QStringLiteral("@une perte de caractères lors de l'édition en mode \"rapide\"."),
            QStringLiteral("Attention"));
    win::PrivateProfile profile(fileName());
    for (const auto& [key, value] : values)
        if (!profile.write(m_printer.name, key, value).ok()) {
            ask(QStringLiteral("!#Le fichier ") + fileName() + QStringLiteral(" ne peut être modifié."), title);
            return false;
        }
    return true;
}

void frmModeTexte::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        if (save())
            close();
        return;
    case Qt::Key_Escape: close(); return;
    case Qt::Key_F3: toggleMode(); return;
    case Qt::Key_F4: showDefinedPrinters(); return;
    default: QWidget::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------- free reports

namespace {
// The outputs of the report windows ("ChoixSorties"), in the order of their letters.
std::vector<std::pair<QString, QString>> outputChoices()
{
    static const QString letters = QStringLiteral("EIRVT");
    QString text = core::programState().outputChoices;
    if (text.isEmpty())
        text = QStringLiteral("&Ecran;&Imprimante Soignée;Imprimante &Rapide;Archi&ve;&Télécopie");
    std::vector<std::pair<QString, QString>> choices;
    int n = 0;
    for (QString item : text.split(QLatin1Char(';'))) {
        if (item.startsWith(QLatin1Char('#')) || n >= letters.size())
            continue;
        item.remove(QLatin1Char('&'));
        if (!item.trimmed().isEmpty())
            choices.push_back({ item.trimmed(), QString(letters.at(n)) });
        ++n;
    }
    return choices;
}
}

FreeReportWindow::FreeReportWindow(bool advanced, QWidget* parent, const QString& type, int number)
    : QWidget(parent)
    , m_advanced(advanced)
    , m_output(new QComboBox(this))
{
    setObjectName(advanced ? QStringLiteral("FrmEditAvancee") : QStringLiteral("FrmEditLibre"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_host.type = type;
    m_host.number = number;
    m_host.fullHost = !advanced;
    auto* layout = new QVBoxLayout(this);
    if (advanced) {
        const QString name = LectureNonParam(type, number);
        setWindowTitle(name.isEmpty() ? QStringLiteral("Option Avancée") : name);
    } else {
        setWindowTitle(QStringLiteral("Editions Libres"));
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("lstParam"));
        layout->addWidget(new QLabel(QStringLiteral("Paramétrage:"), this));
        layout->addWidget(m_list, 1);
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { Bouton_Click(0); });
        fill();
    }
    m_host.windowTitle = windowTitle();
    for (const auto& [label, letter] : outputChoices())
        m_output->addItem(label, letter);
    m_output->setCurrentIndex(qMax(0, m_output->findData(core::programState().defaultOutput)));
    m_output->setObjectName(QStringLiteral("Saisie"));
    if (m_list)
        m_list->installEventFilter(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Sortie sur :"), this));
    row->addWidget(m_output, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    const char* captions[] = { "&Valider;F2", "&Quitter;Ech" };
    for (int i = 0; i < 2; ++i) {
        auto* b = new forms::StdBout(QString::fromUtf8(captions[i]), this);
        connect(b, &QPushButton::clicked, this, [this, i] { Bouton_Click(i); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

void FreeReportWindow::fill()
{
    m_numbers.clear();
    m_list->clear();
    std::shared_ptr<dao::Database> db = paramDb();
    if (!db)
        return;
    EditionParamStore store(*db);
    for (int number : store.NumbersOfType(m_host.type)) {
        EditionLayout layout;
        QString name;
        store.read(m_host.type, number, layout, &name);
        m_list->addItem(QStringLiteral("%1 - %2").arg(number).arg(name));
        m_numbers.push_back(number);
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

QString FreeReportWindow::LectureNonParam(const QString& type, int number)
{
    std::shared_ptr<dao::Database> db = paramDb();
    if (!db)
        return {};
    EditionLayout layout;
    QString name;
    if (!EditionParamStore(*db).read(type, number, layout, &name).isEmpty())
        return {};
    return name;
}

void FreeReportWindow::Bouton_Click(int index)
{
    if (index == 1) {
        close();
        return;
    }
    const QString letter = m_output->currentData().toString();
    if (m_advanced) {
        std::shared_ptr<dao::Database> db = paramDb();
        if (!db || !EditionParamStore(*db).EditionParamExists(m_host.type, m_host.number)) {
            ask(QStringLiteral("!#Le numéro de paramétrage n'existe pas."), QStringLiteral("Validation"));
            return;
        }
    } else {
        const int row = m_list->currentRow();
        if (row < 0 || row >= int(m_numbers.size())) {
            ask(QStringLiteral("!#Sélectionnez d'abord un paramétrage."), windowTitle());
            return;
        }
        m_host.number = m_numbers[size_t(row)];
    }
    std::vector<vb::Variant> args { vb::Variant(letter) };
    m_host.FROMQELIMPR(MsgRunAgain, args);
}

bool FreeReportWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Up on the first line and Down on the last go to the output; Enter validates.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Up && m_list->currentRow() <= 0)
            || (key == Qt::Key_Down && m_list->currentRow() >= m_list->count() - 1)) {
            m_output->setFocus();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Bouton_Click(0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FreeReportWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter: Bouton_Click(0); return;
    case Qt::Key_Escape:
        if (m_advanced)
            Bouton_Click(1);
        return;
    case Qt::Key_F6: QApplication::beep(); return;
    default: QWidget::keyPressEvent(event);
    }
}

void OpenTextModeWindow(const PrinterTriple& printer, QWidget* opener)
{
    auto* window = new frmModeTexte(printer);
    core::WindowManager::instance().OpenWindow(opener, window);
}

FreeReportWindow* OpenAdvancedFreeReport(const QString& type, int number, QWidget* opener)
{
    auto* window = new FreeReportWindow(true, nullptr, type, number);
    core::WindowManager::instance().OpenWindow(opener, window);
    return window;
}

void InstallReportOutputWindows()
{
    ReportServices& services = reportServices();
    services.openPreview = []() -> std::shared_ptr<ReportPreview> {
        auto* window = new frmVisu;
        return std::make_shared<PreviewAdapter>(window);
    };
    services.yieldToEvents = [] { forms::ModalWait::yield(); };
    services.waitSeconds = [](int seconds) {
        QElapsedTimer timer;
        timer.start();
        forms::ModalWait::until([&] { return timer.elapsed() >= qint64(seconds) * 1000 || reportEngine().stopped(); });
    };
    services.rawSink = [](const PrinterTriple& printer) -> std::unique_ptr<RawByteSink> {
        if (printer.driver.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
            // The printer "PDF" keeps the raw bytes in a file of its folder.
            const QString folder = printer.port.isEmpty() ? core::programState().dataFolder : printer.port;
            return std::make_unique<FileByteSink>(QDir(folder).filePath(QStringLiteral("Rapide.prn")));
        }
        return std::make_unique<CupsRawSink>(printer.port.isEmpty() ? printer.name : printer.port);
    };
    static WindowArchiveDialogs dialogs;
    archiveServices().dialogs = &dialogs;
    app::NamedWindowRegistry::instance().add(QStringLiteral("FrmEditLibre"), [] { return new FreeReportWindow(false); });
    app::MenuOptions::instance().setItem({ QStringLiteral("Util"), 1 }, [] {
        EditionRequest request;
        request.TypeSortie = QStringLiteral("O");
        ArchiveRestoreEditions(request);
    });
}

} // namespace fo::report
