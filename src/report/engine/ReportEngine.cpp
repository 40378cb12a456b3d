// The document, copy and page cycle of a report run, and the loading of its layout.
#include "report/engine/ReportEngine.h"

#include "app/company/CompanySession.h"
#include "core/errors/ErrorServices.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"
#include "core/stations/StationState.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "report/layouts/EditionParam.h"
#include "report/outputs/FaxPages.h"
#include "report/script/PlainScript.h"
#include "report/outputs/PrinterChoice.h"
#include "report/engine/PrintingControl.h"
#include "report/archive/EditionArchive.h"
#include "report/archive/StoredDocument.h"
#include "report/outputs/TextMode.h"
#include "report/engine/ReportHost.h"
#include "report/engine/ReportServices.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <utility>

namespace fo::report {

ReportServices& reportServices()
{
    static ReportServices services;
    return services;
}

ReportEngine& reportEngine()
{
    static ReportEngine engine;
    return engine;
}

void RunEdition(EditionRequest& request)
{
    reportEngine().RunEdition(request);
}

bool EditionIsEmpty()
{
    return reportEngine().EditionIsEmpty();
}

bool PrintCancelled()
{
    return reportEngine().PrintCancelled();
}

ReportEngine::ReportEngine() = default;
ReportEngine::~ReportEngine() = default;

void ReportEngine::message(const QString& text, const QString& title)
{
    m_messages.push_back({ text, title });
    core::errorServices().ShowMessage(text, title);
}

void ReportEngine::fail(const QString& text, const QString& title)
{
    message(text, title);
    m_stop = true;
}

void ReportEngine::AbortPrinting()
{
    if (!m_printing)
        return;
    m_stop = true;
    m_interrupted = true;
    core::programState().listPrinting = false;
}

void ReportEngine::BeginOutputBatch()
{
    m_outputBatch = true;
    m_batchFiles.clear();
    if (OutputDeviceFactory* devices = reportServices().devices)
        devices->beginBatch();
}

void ReportEngine::NameNextDocument(const QString& name)
{
    if (OutputDeviceFactory* devices = reportServices().devices; devices && m_outputBatch)
        devices->nameNextDocument(name);
}

void ReportEngine::EndOutputBatch()
{
    if (!m_outputBatch)
        return;
    m_outputBatch = false;
    if (OutputDeviceFactory* devices = reportServices().devices)
        devices->endBatch();
    const QStringList files = std::exchange(m_batchFiles, {});
    if (files.isEmpty())
        return;
    const QString title = reportServices().applicationTitle;
    if (files.size() == 1) {
        message(QStringLiteral("iLe document a été enregistré dans le fichier@") + files.first(), title);
        return;
    }
    const QString folder = QFileInfo(files.first()).absolutePath();
    const bool oneFolder = std::all_of(files.begin(), files.end(),
        [&](const QString& f) { return QFileInfo(f).absolutePath() == folder; });
    message(QStringLiteral("iLes %1 documents ont été enregistrés ").arg(files.size())
            + (oneFolder ? QStringLiteral("dans le dossier@") + folder
                         : QStringLiteral("dans les fichiers@") + files.join(QLatin1Char('@'))),
        title);
}

void ReportEngine::RunEdition(EditionRequest& request)
{
    if (m_printing) {
        // The document in progress is left alone.
        message(QStringLiteral("!#Une impression est déjà en cours..."), QStringLiteral("Impossible !"));
        return;
    }
    m_messages.clear();
    m_endMessages.clear();
    m_lastOutputFile.clear();
    const QString letter = request.TypeSortie.trimmed().toUpper();
    if ((letter == QLatin1String("V") || letter == QLatin1String("O")) && !archiveRun) {
        ArchiveRestoreEditions(request);
        return;
    }
    static const QStringList outputs { QStringLiteral("I"), QStringLiteral("A"), QStringLiteral("T"),
                                       QStringLiteral("E"), QStringLiteral("V"), QStringLiteral("R") };
    // Any other letter is the screen.
    if (!outputs.contains(letter))
        request.TypeSortie = QStringLiteral("E");
    try {
        if (PrintEditionDocument(request) == 0 && LoadEditionParam(m_request.TypParam, m_request.NumParam) == 0) {
            if (m_stored) {
                m_stored->layout = m_layout;
                m_stored->pageWidth = m_pageWidth;
                m_stored->pageHeight = m_pageHeight;
            }
            for (int copy = 1; copy <= m_request.NbrExempl && !m_stop; ++copy)
                PrintEditionCopy(copy);
        }
    } catch (const vb::RuntimeError& error) {
        // Raised by a host or the script outside the drawing steps' own handlers.
        fail(QStringLiteral("!#Erreur pendant l'impression :@%1 (%2)").arg(error.number()).arg(error.description()));
    } catch (const std::exception& error) {
        fail(QStringLiteral("!#Erreur pendant l'impression :@") + QString::fromLocal8Bit(error.what()));
    }
    m_insideEndOfPage = false;
    m_printingHeaders = false;
    try {
        EndPrintedDocument();
    } catch (const std::exception&) {
        // The document is ended whatever a host answers to its last messages.
        m_printing = false;
        core::programState().printing = 0;
    }
}

int ReportEngine::PrintEditionDocument(EditionRequest& request)
{
    m_printing = true;
    core::programState().printing = 1;
    ClearAbort();
    PrinterModeSetting(request, m_printer);
    request.NbrExempl = qMax<qint16>(1, request.NbrExempl);
    request.PremierePage = qMax<qint16>(1, request.PremierePage);
    request.TypeSortie = request.TypeSortie.trimmed().toUpper();
    m_request = request;
    m_output = m_request.TypeSortie;
    m_keptOutput.clear();
    m_stop = false;
    m_interrupted = false;
    m_noDataYet = true;
    m_jobOpen = false;
    m_layoutLoaded = false;
    m_faxPrinterInstalledByRun = false;
    m_faxPrinterByCaller = false;
    m_fax.reset();
    m_device.reset();
    m_storeWriter.reset();
    m_storePageOpen = false;
    m_stored.reset();
    m_preview.reset();
    ReportServices& services = reportServices();

    if (m_output == QLatin1String("T")) {
        ReportFaxService* fax = services.fax;
        if (!fax || !fax->available()) {
            fail(QStringLiteral("!#Le service de télécopie n'est pas disponible."));
            return 1;
        }
        if (m_faxPrinterPrepared) {
            fax->setFaxDestination(m_request);
        } else {
            if (!fax->searchDestination(m_request)) {
                m_stop = true;
                return 1;
            }
            if (!fax->installFaxPrinter()) {
                fail(QStringLiteral("!#L'imprimante de télécopie ne peut être installée."));
                return 1;
            }
            m_faxPrinterInstalledByRun = true;
        }
        FaxQueueRow row;
        row.NumFax = m_request.NumFax;
        row.NomTiers = m_request.NomTiers;
        row.TitreFax = m_request.Titre;
        row.IDTiers = m_request.IDTiers;
        row.Concepteur = services.workstationIdentifier;
        if (row.Concepteur.isEmpty() && core::programState().stationServices)
            row.Concepteur = core::programState().stationServices->identity().WorkstationIdentifier();
        if (!m_request.DateEnv.isEmpty()) {
            row.DateHeureEnv = QDateTime(QDate::fromString(m_request.DateEnv, QStringLiteral("dd/MM/yyyy")),
                                         QTime::fromString(m_request.HeureEnv, QStringLiteral("hh:mm")));
            if (!row.DateHeureEnv.isValid()) {
                const QDate shortYear = QDate::fromString(m_request.DateEnv, QStringLiteral("dd/MM/yy"));
                const QDate sendDay(fo::vb::FullYear(shortYear.year() % 100), shortYear.month(), shortYear.day());
                row.DateHeureEnv = QDateTime(sendDay, QTime::fromString(m_request.HeureEnv, QStringLiteral("hh:mm")));
            }
        }
        const QString data = services.dataFolder.isEmpty() ? core::programState().dataFolder : services.dataFolder;
        m_fax = std::make_unique<FaxPageGatherer>(*fax, data, row);
    }
    if (m_request.ListeCourante)
        m_request.ListeCourante->setEditionEnCours(true);

    // A company working in Franc and Euro only converts flagged amounts itself.
    m_rate = m_request.CoursEuro;
    m_francCompany = m_request.SocieteEnFranc;
    if (!services.multiCurrency && m_rate == 0) {
        m_rate = services.francEuroRate;
        m_francCompany = services.companyCurrency.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
        if (m_rate <= 0) {
            fail(QStringLiteral("!#Le cours de conversion Franc/Euro est introuvable.@"
                                "L'édition ne peut être lancée."));
            return 1;
        }
    }
    m_convert = m_rate != 0;
    if (analysis)
        return 0;

    const QString standard = services.standardFolder.isEmpty() ? core::programState().dataFolder : services.standardFolder;
    const auto type = RubricCatalogue::readType(QDir(standard).filePath(RubricCatalogue::fileName()), m_request.TypParam);
    m_type = type.value_or(ReportTypeEntry());
    if (!type)
        m_type.code = m_request.TypParam;
    // The layout's own orientation is known before the device is made, so it is made once.
    QString error;
    bool landscape = m_type.landscape != 0;
    if (!m_request.MiseEnPageChargee || m_useArchivedLayout) {
        if (!readLayoutRow(&error)) {
            fail(error);
            return 1;
        }
    }
    if (m_layout.landscape != 0)
        landscape = true;
    if (!SetupPrinterDevice(landscape)) {
        // The user gave up choosing the file: an interruption, told by nothing more.
        if (services.devices && services.devices->cancelledByUser())
            m_stop = m_interrupted = true;
        if (!m_stop)
            fail(QStringLiteral("!#Initialisation de l'impression impossible@")
                 + QStringLiteral("Imprimante indisponible."));
        return 1;
    }
    if (!StartPrintJob()) {
        const QString file = m_device ? m_device->outputFile() : QString();
        fail(!textModeError().isEmpty() ? textModeError()
                 : QStringLiteral("!#Initialisation de l'impression impossible@")
                     + (file.isEmpty() || m_output != QLatin1String("I")
                             ? QStringLiteral("Erreur d'imprimante (482).")
                             : !m_device->refusal().isEmpty() ? m_device->refusal()
                             : QStringLiteral("Le fichier ") + file + QStringLiteral(" ne peut être créé.")));
        return 482;
    }
    if (storesPages() && !openPageStore())
        return 1;
    NotifyHost(MsgDocumentStart);
    m_initialPrinter = m_printer;
    return 0;
}

bool ReportEngine::SetupPrinterDevice(bool landscape)
{
    ReportServices& services = reportServices();
    if (m_printer.name.isEmpty() && services.printers)
        m_printer = services.printers->defaultPrinter();
    m_landscape = landscape;
    m_device.reset();
    if (m_output == QLatin1String("A"))
        return true;
    if (m_output == QLatin1String("R"))
        return setupTextMode();
    if (!services.devices)
        return false;
    m_device = services.devices->create(m_output, m_printer, landscape);
    if (!m_device)
        return false;
    // "Marges Qel": extra margins per printer (left, top, right, bottom), in layout units.
    const QStringList margins = core::ReadIni(QStringLiteral("Marges Qel"), m_printer.name).split(QLatin1Char(','));
    if (margins.size() >= 2)
        m_device->setExtraMargins(margins[0].trimmed().toInt(), margins[1].trimmed().toInt());
    return true;
}

bool ReportEngine::StartPrintJob()
{
    m_stop = false;
    m_interrupted = false;
    if (!m_device)
        return m_output == QLatin1String("A");
    const QString name = reportServices().applicationTitle + QStringLiteral(" - ") + m_request.Titre + QLatin1Char(' ');
    m_jobOpen = m_device->beginDocument(name);
    return m_jobOpen;
}

void ReportEngine::EndPrintJob()
{
    if (m_device && m_jobOpen) {
        const QString file = m_device->outputFile();
        // An interrupted or failed run sends nothing, nor does a run that printed nothing: no
        // blank page beside the message that nothing was found.
        const bool sent = m_device->endDocument(m_stop || m_noDataYet);
        if (!m_stop && !m_noDataYet) {
            // Told once the document is ended, when no progress window stands over the message.
            if (m_output == QLatin1String("R") && !textModeError().isEmpty()) {
                // The raw queue's own failure fails the run.
                m_stop = true;
                m_endMessages.push_back({ textModeError(), QStringLiteral("Erreur") });
            } else if (!sent) {
                // Not written is not printed: the run fails, so its caller marks nothing.
                m_stop = true;
                m_endMessages.push_back(
                    { file.isEmpty() ? QStringLiteral("!#Le document n'a pu être transmis à l'imprimante.")
                                     : QStringLiteral("!#Le document n'a pu être enregistré dans le fichier@") + file
                                 + (m_device->refusal().isEmpty() ? QString() : QLatin1Char('@') + m_device->refusal()),
                      QStringLiteral("Erreur") });
            } else if (!file.isEmpty()) {
                // A document written to a file says where it went; a series says it once.
                m_lastOutputFile = file;
                if (m_outputBatch)
                    m_batchFiles << file;
                else
                    m_endMessages.push_back({ QStringLiteral("iLe document a été enregistré dans le fichier@") + file,
                                              reportServices().applicationTitle });
            }
        }
    }
    m_jobOpen = false;
}

OutputDevice& ReportEngine::drawing()
{
    if (m_output == QLatin1String("A") || !m_device)
        return m_null;
    return *m_device;
}

bool ReportEngine::readLayoutRow(QString* error)
{
    if (m_useArchivedLayout) {
        m_layout = m_archivedLayout;
        m_layoutLoaded = true;
        return true;
    }
    std::shared_ptr<dao::Database> db = reportServices().paramDatabase;
    if (!db)
        db = app::companySession().paramDatabase();
    if (!db) {
        *error = QStringLiteral("!#Paramétrage inexistant");
        return false;
    }
    EditionParamStore store(*db);
    *error = store.read(m_request.TypParam, m_request.NumParam, m_layout);
    if (!error->isEmpty())
        return false;
    m_layoutLoaded = true;
    return true;
}

bool ReportEngine::checkSortOrder()
{
    if (m_layout.sortOrder.trimmed().isEmpty() || !m_request.ListeCourante)
        return true;
    auto items = [](QString list) {
        list = list.toUpper();
        QStringList out;
        for (QString item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            item = item.trimmed();
            out << item;
        }
        return out;
    };
    auto bare = [](const QString& item) {
        const qsizetype dot = item.indexOf(QLatin1Char('.'));
        return dot < 0 ? item : item.mid(dot + 1);
    };
    const QStringList stored = items(m_layout.sortOrder);
    const QString currentText = m_request.ListeCourante->OrderBy();
    const QStringList current = items(currentText);
    bool same = stored.size() <= current.size();
    for (int i = 0; same && i < stored.size(); ++i)
        same = stored[i] == current[i] || bare(stored[i]) == bare(current[i]);
    if (same)
        return true;
    fail(QStringLiteral("!#Le paramétrage sélectionné ne fonctionne que ")
         + QStringLiteral("si la liste courante est classée par \"") + m_layout.sortOrder + QStringLiteral("\".")
         + QStringLiteral("@Elle est actuellement classée par \"") + currentText + QStringLiteral("\"."));
    return false;
}

int ReportEngine::LoadEditionParam(const QString& type, int number)
{
    if (analysis)
        return 0;
    try {
        return loadEditionParam(type, number);
    } catch (const vb::RuntimeError& error) {
        fail(QStringLiteral("!#Initialisation du paramétrage impossible@") + error.description(), QStringLiteral("Erreur"));
    } catch (const std::exception& error) {
        fail(QStringLiteral("!#Initialisation du paramétrage impossible@") + QString::fromLocal8Bit(error.what()),
             QStringLiteral("Erreur"));
    }
    return 1;
}

int ReportEngine::loadEditionParam(const QString& type, int number)
{
    Q_UNUSED(type);
    Q_UNUSED(number);
    if (m_request.MiseEnPageChargee && !m_useArchivedLayout && !m_designerLayout.blocks.empty())
        m_layout = m_designerLayout;
    if ((!m_request.MiseEnPageChargee || m_useArchivedLayout) && !m_layoutLoaded) {
        QString error;
        if (!readLayoutRow(&error)) {
            fail(error);
            return 1;
        }
    }
    if (!checkSortOrder())
        return 1;
    m_layout.labelsAcross = qint16(qBound(1, int(m_layout.labelsAcross), 9));
    if (m_layout.blocks.empty()) {
        fail(QStringLiteral("!#Paramétrage inexistant"));
        return 1;
    }
    if (m_layout.elements.empty()) {
        fail(QStringLiteral("!#Paramétrage vide"));
        return 1;
    }
    prepareBlocks();
    if (m_stop)
        return 1;
    return 0;
}

void ReportEngine::prepareBlocks()
{
    std::vector<LayoutBlock>& blocks = m_layout.blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].top = i == 0 ? 0 : blocks[i - 1].bottom;
        blocks[i].elements.clear();
        blocks[i].placement.clear();
        blocks[i].sendsToBottom = false;
    }
    int widest = 0;
    for (QString& file : m_imageFiles)
        QFile::remove(file);
    m_imageFiles.clear();
    for (size_t i = 0; i < m_layout.elements.size(); ++i) {
        LayoutElement& e = m_layout.elements[i];
        widest = qMax(widest, int(e.right));
        if (e.isField() || e.kind == KindText) {
            for (size_t b = 0; b < blocks.size(); ++b)
                if (e.top >= blocks[b].top && e.top < blocks[b].bottom) {
                    blocks[b].elements.push_back(int(i));
                    blocks[b].placement += QLatin1Char(' ');
                    if (e.options & OptionOverflowToBottom)
                        blocks[b].sendsToBottom = true;
                    break;
                }
            const DeviceFont font = fontOf(e);
            if (e.bottom - e.top > 1.5 * drawing().textHeight(font))
                e.textFlags |= WordBreak;
            continue;
        }
        if (e.kind == KindLine) {
            e.left += 2;
            e.right -= 2;
        } else if (e.kind == KindFrame) {
            e.bottom -= 1;
        } else if (e.kind == KindImage && !e.image.isEmpty()) {
            QTemporaryFile file(QDir::temp().filePath(QStringLiteral("qelXXXXXX")));
            file.setAutoRemove(false);
            if (file.open()) {
                file.write(e.image);
                e.imageFile = file.fileName();
                m_imageFiles << e.imageFile;
            }
        }
        for (size_t b = 0; b < blocks.size(); ++b) {
            const LayoutBlock& blk = blocks[b];
            if (e.bottom <= blk.top || e.top >= blk.bottom)
                continue;
            const bool startsAbove = e.top < blk.top;
            const bool endsBelow = e.bottom > blk.bottom;
            const QChar code = startsAbove && endsBelow ? QLatin1Char('X')
                : startsAbove                           ? QLatin1Char('B')
                : endsBelow                             ? QLatin1Char('H')
                                                        : QLatin1Char('I');
            blocks[b].elements.push_back(int(i));
            blocks[b].placement += code;
        }
    }
    m_aggregates.clear();
    for (size_t i = 0; i < m_layout.elements.size(); ++i) {
        const LayoutElement& e = m_layout.elements[i];
        if (e.statistic() && (e.kind == KindDatabaseField || e.kind == KindFormula || e.kind == KindRubric)
            && !e.formula.isEmpty())
            ResetAggregate(int(i));
    }
    // Fields of one rubric in one block are numbered from the left and the top.
    for (LayoutBlock& blk : blocks) {
        QHash<int, std::vector<int>> byRubric;
        for (int index : blk.elements)
            if (m_layout.elements[index].kind == KindRubric)
                byRubric[m_layout.elements[index].rubric].push_back(index);
        for (auto it = byRubric.begin(); it != byRubric.end(); ++it) {
            std::vector<int>& list = it.value();
            std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
                const LayoutElement& ea = m_layout.elements[a];
                const LayoutElement& eb = m_layout.elements[b];
                return ea.left + ea.top < eb.left + eb.top;
            });
            for (size_t n = 0; n < list.size(); ++n)
                m_layout.elements[list[n]].sequence = quint8(n);
        }
    }
    const DeviceMetrics metrics = drawing().metrics();
    if (m_layout.labelMode) {
        m_pageWidth = m_layout.labelsAcross * m_layout.labelWidth + (m_layout.labelsAcross - 1) * m_layout.horizontalGap;
    } else {
        m_pageWidth = qMax(metrics.printableWidth, widest);
        m_layout.labelWidth = qint16(m_pageWidth);
    }
    m_pageHeight = blocks.back().bottom;
}

void ReportEngine::resetBlockState()
{
    m_pageOpen = false;
    m_x = 0;
    m_y = 0;
    m_headers.clear();
    m_pageEnd.clear();
    m_groupEnd.clear();
    m_footQueue.clear();
    m_footQueued = 0;
    m_pageEndReserved = 0;
    for (auto it = m_temporary.begin(); it != m_temporary.end(); ++it)
        restoreTemporary(it.key());
    m_temporary.clear();
    m_remainders.clear();
    m_continuing = false;
}

void ReportEngine::PrintEditionCopy(int copy)
{
    m_copy = copy;
    static PlainScript plain;
    ReportScript* script = reportServices().script ? reportServices().script : &plain;
    if (script)
        script->prepareCopy(m_request, m_request.MiseEnPageChargee);
    resetBlockState();
    m_page = m_request.PremierePage;
    NotifyHost(MsgCopyStart);
    if (m_request.PageDebutSortie > 0 && m_page < m_request.PageDebutSortie && m_keptOutput.isEmpty()) {
        m_keptOutput = m_output;
        m_output = QStringLiteral("A");
    }
    if (!m_request.SansScript && !m_stop && script) {
        const QString text = m_request.Script.isEmpty() ? m_layout.script : m_request.Script;
        if (script->run(*this, text))
            m_stop = true;
    }
    EndPrintedPage();
    NotifyHost(MsgCopyEnd);
    m_printer = m_initialPrinter;
}

void ReportEngine::NouvellePage()
{
    if (m_stop)
        return;
    m_pageOpen = true;
    if (m_output == QLatin1String("I") || m_output == QLatin1String("T") || m_output == QLatin1String("R")) {
        if (!m_device || !m_device->beginPage()) {
            fail(QStringLiteral("!#NouvellePage : 482 (Erreur d'imprimante)"));
            return;
        }
    } else if (storesPages()) {
        if (!m_storeWriter || !m_storeWriter->beginPage()) {
            fail(m_storeWriter ? m_storeWriter->error() : QStringLiteral("!#NouvellePage : 482 (Erreur d'imprimante)"));
            return;
        }
        m_storePageOpen = true;
    }
    m_bbox = QRect();
    m_x = 0;
    m_y = 0;
    m_bottomCursor = m_pageHeight;
    m_footQueued = 0;
    m_footQueue.clear();
    m_blocksOnPage = 0;
    // The closing parts of the page headers are reserved again by printing the headers.
    m_pageEndReserved = 0;
    m_pageEnd.clear();
    const QStringList headers = m_headers;
    m_printingHeaders = true;
    for (const QString& name : headers) {
        if (m_stop)
            break;
        PrintBlock(name, 1);
    }
    m_printingHeaders = false;
    m_blocksOnPage = 0;
}

void ReportEngine::EndPrintedPage()
{
    if (m_stop || m_insideEndOfPage)
        return;
    if (!m_pageOpen)
        return;
    m_insideEndOfPage = true;
    printPendingPageEnd(m_pageEnd.size());
    if (!m_footQueue.empty()) {
        const std::vector<int> queue = m_footQueue;
        int y = m_bottomCursor - m_footQueued;
        RemplirVide(queue.front(), m_y, y);
        for (int block : queue) {
            ImprBlocDirect(block, 0, y, m_pageHeight);
            y += m_layout.blocks[block].height();
        }
        m_footQueue.clear();
        m_footQueued = 0;
    }
    if (!m_stop) {
        if (m_output == QLatin1String("I") || m_output == QLatin1String("R")) {
            if (!m_device || !m_device->endPage())
                fail(textModeError().isEmpty() ? QStringLiteral("!#L'impression de la page a échoué.") : textModeError());
        } else if (m_storePageOpen) {
            storePageEnd();
        } else if (m_output == QLatin1String("T") && m_device) {
            m_device->endPage();
            if (m_fax && !m_fax->addPage(m_device->takeMonoPage()))
                fail(m_fax->error());
        }
    }
    NotifyHost(MsgPageEnd);
    ++m_page;
    if (!m_keptOutput.isEmpty() && m_page >= m_request.PageDebutSortie) {
        m_output = m_keptOutput;
        m_keptOutput.clear();
    }
    m_pageOpen = false;
    m_insideEndOfPage = false;
}

void ReportEngine::EndPrintedDocument()
{
    if (!m_printing)
        return;
    EndPrintedPage();
    if (!m_keptOutput.isEmpty()) {
        m_output = m_keptOutput;
        m_keptOutput.clear();
    }
    EndPrintJob();
    core::programState().listPrinting = false;
    if (m_storeWriter) {
        m_storeWriter->close();
        m_storeWriter.reset();
        m_storePageOpen = false;
        if (m_stored)
            m_stored->complete = !m_stop;
        if (m_preview) {
            m_preview->documentCompleted();
            m_preview->unloadIfHidden();
        }
        m_preview.reset();
    }
    m_useArchivedLayout = false;
    // A temporary block change the run did not use up ends with it.
    for (const int block : m_temporary.keys())
        restoreTemporary(block);
    m_temporary.clear();
    if (m_output == QLatin1String("T")) {
        if (m_fax && !m_stop && !m_fax->flush())
            fail(m_fax->error());
        ReportFaxService* fax = reportServices().fax;
        if (m_faxPrinterInstalledByRun && fax)
            fax->removeFaxPrinter();
        m_faxPrinterInstalledByRun = false;
    }
    m_fax.reset();
    if (!m_request.MiseEnPageChargee)
        m_device.reset();
    NotifyHost(MsgDocumentEnd);
    m_printing = false;
    core::programState().printing = 0;
    std::vector<std::pair<QString, QString>> told;
    told.swap(m_endMessages);
    for (const auto& [text, title] : told)
        message(text, title);
    for (const QString& file : m_imageFiles)
        QFile::remove(file);
    m_imageFiles.clear();
    if (ReportScript* script = reportServices().script; script && !analysis && !m_request.MiseEnPageChargee)
        script->resetGlobals();
    if (m_request.ListeCourante)
        m_request.ListeCourante->setEditionEnCours(false);
    m_pageOpen = false;
}

int ReportEngine::DefaultParamForWorkstation(const QString& type)
{
    const QString section = QStringLiteral("Poste : ") + core::stationState().stationNumber;
    const int stored = core::ReadCompanyIni(section, QStringLiteral("ParamDéfaut_") + type).trimmed().toInt();
    if (stored > 0)
        return stored;
    std::shared_ptr<dao::Database> db = reportServices().paramDatabase;
    if (!db)
        db = app::companySession().paramDatabase();
    return db ? EditionParamStore(*db).FirstParamOfType(type) : 0;
}

void ReportEngine::AnalyseEditionScript(const QString& type, const QString& script)
{
    m_analysed.clear();
    // The totals of the last print belong to its own layout, not to the set analysed.
    m_aggregates.clear();
    EditionRequest request;
    request.TypParam = type;
    request.Script = script;
    request.TypeSortie = QStringLiteral("A");
    request.MiseEnPageChargee = true;
    analysis = true;
    RunEdition(request);
    analysis = false;
}

void ReportEngine::PrepareFaxPrinter()
{
    ReportFaxService* fax = reportServices().fax;
    if (fax && fax->installFaxPrinter())
        m_faxPrinterPrepared = true;
}

void ReportEngine::ReleaseFaxPrinter()
{
    if (ReportFaxService* fax = reportServices().fax; fax && m_faxPrinterPrepared)
        fax->removeFaxPrinter();
    m_faxPrinterPrepared = false;
}

void ReportEngine::SwitchPrinter(const QString& name)
{
    if (m_output == QLatin1String("E") || m_output == QLatin1String("V") || m_stop)
        return;
    EndPrintedPage();
    EndPrintJob();
    m_device.reset();
    // The document begun did not go out: the run fails here, its next job would clear that.
    if (m_stop)
        return;
    PrinterTriple chosen;
    const bool found = Selectionne(name, &chosen);
    if (found) {
        m_printer = chosen;
        EditionRequest probe = m_request;
        probe.TypeSortie = m_output;
        PrinterModeSetting(probe, m_printer);
    }
    if (!found || !SetupPrinterDevice(m_landscape) || !StartPrintJob()) {
        fail(QStringLiteral("!#L'imprimante \"") + name + QStringLiteral(" ne peut être initialisée."),
             QStringLiteral("Nouvelle Imprimante"));
    }
}

bool ReportEngine::storesPages() const
{
    return m_output == QLatin1String("E") || m_output == QLatin1String("V");
}

bool ReportEngine::openPageStore()
{
    ReportServices& services = reportServices();
    m_stored = std::make_shared<StoredDocument>();
    m_stored->store = PageStoreFile::create();
    m_stored->reportType = m_request.TypParam;
    m_stored->realHeight = m_type.pageView == -1;
    m_stored->request = m_request;
    if (m_request.FParent) {
        m_stored->hostAlive = m_request.FParent->lifeToken();
        m_stored->hostMarksPrintedRows = m_request.FParent->marksPrintedRows();
    }
    if (m_request.ListeCourante)
        m_stored->listAlive = m_request.ListeCourante->lifeToken();
    m_stored->printer = m_printer;
    m_stored->landscape = m_landscape;
    if (m_device)
        m_stored->metrics = m_device->metrics();
    m_storeWriter = std::make_unique<PageStoreWriter>();
    if (!m_stored->store || !m_storeWriter->open(m_stored->store->path())) {
        fail(m_storeWriter->error().isEmpty() ? QStringLiteral("!#Le fichier des pages ne peut être créé.")
                                              : m_storeWriter->error());
        m_storeWriter.reset();
        return false;
    }
    if (m_output == QLatin1String("E") && services.openPreview) {
        m_preview = services.openPreview();
        if (m_preview)
            m_preview->documentStarted(m_stored);
    }
    return true;
}

void ReportEngine::storePageEnd()
{
    m_storePageOpen = false;
    if (!m_storeWriter->endPage(m_bbox)) {
        fail(m_storeWriter->error());
        return;
    }
    m_stored->pages = m_storeWriter->pagesComplete();
    if (m_preview)
        m_preview->pageCompleted(m_stored->pages);
}

} // namespace fo::report
