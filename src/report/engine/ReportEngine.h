// The report run: one document at a time, its copies and pages, the blocks of its layout laid
// out on the pages, and the host called back along the way.
#pragma once

#include "report/engine/EditionRequest.h"
#include "report/layouts/LayoutData.h"
#include "report/outputs/OutputDevice.h"
#include "report/layouts/RubricCatalogue.h"

#include "platform/vb/Variant.h"

#include <QHash>
#include <QRect>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace fo::report {

class FaxPageGatherer;
class ListPositions;
class PageStoreWriter;
class ReportPreview;
class TextModeDevice;
struct StoredDocument;

class ReportEngine {
public:
    ReportEngine();
    ~ReportEngine();

    // The only entry: the caller tests EditionIsEmpty afterwards.
    void RunEdition(EditionRequest& request);
    bool EditionIsEmpty() const { return m_noDataYet; }
    // The file the last run wrote its document to; "" when it printed or wrote nothing.
    const QString& lastOutputFile() const { return m_lastOutputFile; }
    bool PrintCancelled() const { return m_interrupted; }
    void AbortPrinting();
    bool printing() const { return m_printing; }
    bool stopped() const { return m_stop; }
    // What the ended run made did not reach its place (an archive not written): it failed, so
    // that its caller marks nothing as done.
    void MarkRunFailed() { m_stop = true; }
    // Around the runs of one series of documents (letters): their place is asked once and the
    // files written are told once, at its end.
    void BeginOutputBatch();
    void EndOutputBatch();
    // The file of the batch's next document carries this name (a customer's code).
    void NameNextDocument(const QString& name);

    // "ParamDéfaut_" + type of the workstation's section of the company profile, else the first
    // set of the type.
    int DefaultParamForWorkstation(const QString& type);
    // Runs the script in analysis: nothing is output; the blocks it prints and the lists open
    // at that moment are collected for the designer.
    struct AnalysedBlock {
        QString block;
        QString lists; // comma-separated
    };
    void AnalyseEditionScript(const QString& type, const QString& script);
    const std::vector<AnalysedBlock>& analysedBlocks() const { return m_analysed; }
    // Around a series of fax documents: the fax printer stays installed and the destination
    // window is not shown.
    void PrepareFaxPrinter();
    void ReleaseFaxPrinter();

    // Page rendering, for the script and for hosts that print by themselves.
    void PrintBlock(const QString& name, int flags = 1);
    void EjectPage(bool newPage = false);
    void SetPageHeader(const QString& name);
    void AddPageHeaderBlock(const QString& name);
    void ModifyBlock(const QString& name, const QString& options);
    // The "V" of ModifyBlock: the block's fields print empty.
    void SetBlockEmpty(int block, bool empty);
    int FindBlockByName(const QString& name) const;
    int FindElementInBlock(const QString& block, int rubric) const;
    int RemainingHeight() const;
    void SwitchPrinter(const QString& name);

    // A loop of the script: the pending blocks registered inside it are printed when it ends,
    // and the page headers it added are forgotten.
    struct LoopMark {
        size_t pageEnd = 0;
        size_t groupEnd = 0;
        QStringList headers;
        bool nothingPending = true;
    };
    LoopMark BeginLoop() const;
    void EndLoop(const LoopMark& mark);

    // Statistics of fields ("Som", "Cum", "Nbr", "Moy", "Min", "Max") over the rows of their list.
    void ResetAggregate(int element);
    // A list variable is closed: its statistics count from its next opening.
    void ReleaseAggregateLists(const QString& list);

    // Element values (rubrics, text zones, fields, formulas) as printed.
    QString ElementDisplayValue(int element);
    // The value of a name or of a field element; the format is applied when given.
    vb::Variant ResolveElementValue(const QString& name, int element = -1, const QString* format = nullptr);

    // The designer's unsaved layout for a test print; the request then sets MiseEnPageChargee.
    void LoadLayoutFromDesigner(const EditionLayout& layout)
    {
        m_designerLayout = layout;
        m_layout = layout;
    }

    // The layout, the report type and the printer of the run.
    EditionLayout& layout() { return m_layout; }
    const ReportTypeEntry& reportType() const { return m_type; }
    const EditionRequest& request() const { return m_request; }
    PrinterTriple printer() const { return m_printer; }
    void setPrinter(const PrinterTriple& printer) { m_printer = printer; }
    int pageNumber() const { return m_page; }
    // The copy being printed, from 1 ("Exemplaire courant" of the script).
    int copyNumber() const { return m_copy; }
    int currentY() const { return m_y; }
    int pageHeight() const { return m_pageHeight; }
    QString output() const { return m_output; }
    // OccurrenceCourante: the sequence of the field whose rubric value is asked.
    int occurrenceCourante() const { return m_occurrence; }
    // The designer's analysis: blocks printed and the lists they use.
    bool analysis = false;
    // Set by the archiving around its own "V" run; otherwise "V" and "O" go to the archive library.
    bool archiveRun = false;
    // Shows ("E") or prints ("I") the pages of an archived store with its archived layout, on the
    // archive's printer for this time only. The store is checked before anything is drawn.
    void ReplayArchive(EditionRequest& request, const EditionLayout& layout, const QByteArray& store,
                       const PrinterTriple& printer);

    // Messages of the run (text with its markers, title).
    struct Message {
        QString text;
        QString title;
    };
    const std::vector<Message>& messages() const { return m_messages; }

    // Loads the layout of a parameter set and prepares its blocks; 0 when loaded.
    int LoadEditionParam(const QString& type, int number);

    // The document of the last preview or archive run, with its page store (nothing otherwise).
    std::shared_ptr<StoredDocument> storedDocument() const { return m_stored; }
    // An archived parameter set laid out instead of the row of Param (restoring an archive).
    void UseArchivedLayout(const EditionLayout& layout)
    {
        m_archivedLayout = layout;
        m_useArchivedLayout = true;
    }

private:
    struct PendingBlock {
        int block = -1;
        QString wholeName;
        int reserved = 0;
        std::shared_ptr<ListPositions> lists; // group ends: the rows at registration
    };
    struct BlockFlags {
        qint16 notPrinted, breakBefore, breakAfter, atFoot;
        bool empty;
    };

    // Document, copy and page cycle.
    int PrintEditionDocument(EditionRequest& request);
    void PrintEditionCopy(int copy);
    void EndPrintedDocument();
    void NouvellePage();
    void EndPrintedPage();
    bool SetupPrinterDevice(bool landscape);
    bool StartPrintJob();
    void EndPrintJob();
    bool readLayoutRow(QString* error);
    void prepareBlocks();
    bool checkSortOrder();
    void resetBlockState();

    // Blocks.
    void printBlockNumber(int block, bool pending);
    bool ImprBlocDirect(int block, int x, int y, int clipBottom);
    bool drawBlock(int block, int x, int y, int clipBottom);
    void RemplirVide(int block, int fromY, int toY);
    void drawFootBlocksNow(int block);
    void printPendingPageEnd(size_t count);
    void printPendingGroupEnd(const QString& name, size_t count);
    void advancePlacement(int height);
    QStringList splitNames(const QString& list) const;
    int analysedBlockNamed(const QString& name);
    int blockHeights(const QString& name) const;
    int usableBottom() const;
    bool blockHasOverflow(int block) const;
    void restoreTemporary(int block);

    // Drawing.
    QString drawText(const LayoutElement& e, const QRect& rect, const QString& value, int clipBottom);
    DeviceFont fontOf(const LayoutElement& e) const;
    OutputDevice& drawing();

    // Values and host.
    vb::Variant NotifyHost(qint16 code, std::vector<vb::Variant> args = {});
    void AskHostValue(int element, vb::Variant& value);
    // The format an element prints with: its own, the host's for "{AUTO}", else its rubric's.
    QString printedFormat(const LayoutElement& e, const QString& format);
    QString formatForElement(const LayoutElement& e, vb::Variant& value, const QString& format);
    vb::Variant rubricValue(int number, int element);

    void fail(const QString& text, const QString& title = QStringLiteral("Erreur"));
    int loadEditionParam(const QString& type, int number);
    void message(const QString& text, const QString& title);

    EditionRequest m_request;
    ReportTypeEntry m_type;
    EditionLayout m_layout;
    // Kept as the designer gave it: loading adjusts lines, frames and flags for each run.
    EditionLayout m_designerLayout;
    QString m_output;
    QString m_keptOutput;
    PrinterTriple m_printer;
    PrinterTriple m_initialPrinter;
    std::unique_ptr<OutputDevice> m_device;
    NullDevice m_null;
    std::unique_ptr<FaxPageGatherer> m_fax;
    bool m_faxPrinterInstalledByRun = false;
    bool m_faxPrinterByCaller = false;
    bool m_landscape = false;
    bool m_jobOpen = false;
    bool m_layoutLoaded = false;
    QStringList m_imageFiles;

    bool m_printing = false;
    bool m_stop = false;
    bool m_interrupted = false;
    bool m_noDataYet = true;
    QString m_lastOutputFile;
    bool m_outputBatch = false;
    QStringList m_batchFiles;
    // Text and title of what the run says once its document is ended.
    std::vector<std::pair<QString, QString>> m_endMessages;
    bool m_pageOpen = false;
    bool m_insideEndOfPage = false;
    bool m_printingHeaders = false;
    bool m_convert = false;
    double m_rate = 0;
    bool m_francCompany = false;

    int m_page = 1;
    int m_copy = 1;
    int m_x = 0;
    int m_y = 0;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    int m_bottomCursor = 0;
    int m_pageEndReserved = 0;
    int m_footQueued = 0;
    int m_blocksOnPage = 0;
    QRect m_bbox;
    QStringList m_headers;
    std::vector<int> m_footQueue;
    std::vector<PendingBlock> m_pageEnd; // newest first
    std::vector<PendingBlock> m_groupEnd; // newest first
    QHash<int, BlockFlags> m_temporary;
    QHash<int, QString> m_remainders;
    bool m_continuing = false;
    int m_occurrence = 0;
    std::vector<Message> m_messages;
    std::vector<AnalysedBlock> m_analysed;
    // Amounts stay exact Currency through the runtime's operators.
    struct Aggregate {
        QByteArray lastRow;
        vb::Variant sum;
        double count = 0;
        vb::Variant result;
    };
    QHash<int, Aggregate> m_aggregates;
    bool m_counting = false;
    void countAggregates();
    bool m_faxPrinterPrepared = false;

    // Preview and archive outputs: the page store of the document and its preview.
    bool storesPages() const;
    bool openPageStore();
    void storePageEnd();
    std::unique_ptr<PageStoreWriter> m_storeWriter;
    bool m_storePageOpen = false;
    std::shared_ptr<StoredDocument> m_stored;
    std::shared_ptr<ReportPreview> m_preview;
    EditionLayout m_archivedLayout;
    bool m_useArchivedLayout = false;
    // Fast text output.
    bool setupTextMode();
    QString textModeError() const;
};

ReportEngine& reportEngine();
void RunEdition(EditionRequest& request);
bool EditionIsEmpty();
bool PrintCancelled();

// A series of documents told as one (ReportEngine::BeginOutputBatch).
class OutputBatch {
public:
    OutputBatch() { reportEngine().BeginOutputBatch(); }
    ~OutputBatch() { reportEngine().EndOutputBatch(); }
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;
};

} // namespace fo::report
