// Archived reports shown or printed again from their page store.
#include "core/state/ProgramState.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/archive/StoredDocument.h"

#include <QFile>

namespace fo::report {

void ReportEngine::ReplayArchive(EditionRequest& request, const EditionLayout& layout,
    const QByteArray& store, const PrinterTriple& printer)
{
    // ReplayArchive refuses to start while a print is running, so this check comes before any
    // field is reset; nothing else is touched on this path.
    if (m_printing) {
        message(QStringLiteral("!#Une impression est déjà en cours..."), QStringLiteral("Impossible !"));
        return;
    }
    m_messages.clear();
    m_endMessages.clear();
    m_lastOutputFile.clear();
    // The current printer is saved here and put back by finish; the archived printer replaces it
    // only when the archive stored a printer name.
    const PrinterTriple current = m_printer;
    if (!printer.name.isEmpty())
        m_printer = printer;
    m_printing = true;
    core::programState().printing = 1;
    m_stop = false;
    m_interrupted = false;
    m_request = request;
    // Only "I" after trimming and upper-casing sends pages to the printer; every other letter,
    // blank included, becomes "E" and shows the preview.
    m_output = request.TypeSortie.trimmed().toUpper() == QLatin1String("I") ? QStringLiteral("I")
                                                                            : QStringLiteral("E");
    m_layout = layout;
    m_layoutLoaded = true;
    m_preview.reset();
    // Every exit after m_printing is set goes through finish, so the printing flags, temporary
    // image files and printer are always restored. The end messages are swapped out before they
    // are shown, so any message queued while showing them goes to the emptied member list and not
    // the one being iterated.
    auto finish = [&] {
        EndPrintJob();
        m_device.reset();
        // Where the document went, or that it went nowhere, once it is ended.
        std::vector<std::pair<QString, QString>> told;
        told.swap(m_endMessages);
        for (const auto& [text, title] : told)
            message(text, title);
        for (const QString& file : m_imageFiles)
            QFile::remove(file);
        m_imageFiles.clear();
        m_printing = false;
        core::programState().printing = 0;
        // The archive's printer served this document only.
        m_printer = current;
    };
    if (!SetupPrinterDevice(m_layout.landscape != 0)) {
        if (!m_stop)
            fail(QStringLiteral("!#L'imprimante n'a pu être initialisée..."));
        finish();
        return;
    }
    if (m_layout.blocks.empty() || m_layout.elements.empty()) {
        fail(QStringLiteral("!#Paramétrage vide"));
        finish();
        return;
    }
    prepareBlocks();
    auto document = std::make_shared<StoredDocument>();
    document->store = PageStoreFile::fromBytes(store);
    document->layout = m_layout;
    document->pageWidth = m_pageWidth;
    document->pageHeight = m_pageHeight;
    document->landscape = m_landscape;
    document->request = request;
    // The stored document outlives this call, so its copy of the request keeps no pointers to the
    // caller's parent or current list.
    document->request.FParent = nullptr;
    document->request.ListeCourante = nullptr;
    document->printer = m_printer;
    if (m_device)
        document->metrics = m_device->metrics();
    PageReplay replay(document);
    // An empty replay error gets a generic text, so the user always sees a reason.
    if (!document->store || !replay.load()) {
        fail(replay.error().isEmpty() ? QStringLiteral("!#Le fichier des pages ne peut être créé.")
                                      : replay.error(),
            QStringLiteral("Restauration d'édition(s)"));
        finish();
        return;
    }
    const int pages = int(replay.pages().size());
    document->pages = pages;
    m_stored = document;
    // The preview path releases the device before opening the preview, and marks the document
    // complete before announcing pages 1 to pages to it.
    if (m_output == QLatin1String("E")) {
        m_device.reset();
        std::shared_ptr<ReportPreview> preview
            = reportServices().openPreview ? reportServices().openPreview() : nullptr;
        document->complete = true;
        if (preview) {
            preview->documentStarted(document);
            for (int n = 1; n <= pages; ++n)
                preview->pageCompleted(n);
            preview->documentCompleted();
            preview->unloadIfHidden();
        }
        finish();
        return;
    }
    if (!StartPrintJob()) {
        fail(QStringLiteral("!#L'imprimante n'a pu être initialisée..."));
        finish();
        return;
    }
    // A first page of 0 or less becomes 1. With first page 5 and 3 stored pages, nothing is drawn
    // and m_noDataYet is true.
    const int first = qMax<int>(1, request.PageDebutSortie);
    // What the run before printed says nothing of this document.
    m_noDataYet = first > pages;
    // At least one copy is printed. m_stop is checked before each page, and a page that fails to
    // draw is reported without stopping the loop.
    for (int copy = 1; copy <= qMax<int>(1, request.NbrExempl) && !m_stop; ++copy)
        for (int n = first; n <= pages && !m_stop; ++n)
            if (!replay.drawPage(n, *m_device))
                fail(QStringLiteral("!#L'impression de la page a échoué."));
    // A stopped print leaves the document marked incomplete.
    document->complete = !m_stop;
    finish();
}

} // namespace fo::report
