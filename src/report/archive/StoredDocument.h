// A document kept as a page store (preview and archive outputs), what the preview is told while
// the run produces it, and the replay of its pages on any device.
#pragma once

#include "report/engine/EditionRequest.h"
#include "report/layouts/LayoutData.h"
#include "report/outputs/OutputDevice.h"
#include "report/archive/PageStore.h"

#include <QStringList>
#include <memory>

namespace fo::report {

struct StoredDocument {
    std::shared_ptr<PageStoreFile> store;
    // Prepared as the run laid it out (blocks know their elements).
    EditionLayout layout;
    int pageWidth = 0;
    int pageHeight = 0;
    bool landscape = false;
    // Real-height pages: the zoom steps include the whole page.
    bool realHeight = false;
    QString reportType;
    EditionRequest request;
    PrinterTriple printer;
    DeviceMetrics metrics;
    int pages = 0;
    bool complete = false;
    // A host or a list print is known: the document can be produced again.
    bool canRunAgain() const { return request.FParent || request.ListeCourante; }
    // The request's host and list window may be closed while the document is kept: they are
    // used only while these have not expired.
    std::weak_ptr<const void> hostAlive;
    std::weak_ptr<const void> listAlive;
    // Asked of the host when the document started, so that it holds once the host is gone.
    bool hostMarksPrintedRows = false;
    // The host or the list window that asked for the document has been closed since.
    bool askerGone() const
    {
        return (request.FParent && hostAlive.expired()) || (request.ListeCourante && listAlive.expired());
    }
};

// The preview window of a run, as the run sees it.
class ReportPreview {
public:
    virtual ~ReportPreview() = default;
    // A document starts (its layout is not loaded yet).
    virtual void documentStarted(const std::shared_ptr<StoredDocument>& document) = 0;
    virtual void pageCompleted(int pages) = 0;
    virtual void documentCompleted() = 0;
    // Unloads a preview that never showed a page.
    virtual void unloadIfHidden() { }
};

// Draws stored pages with the stored values; the layout's own images go to temporary files for
// as long as the replay lives.
class PageReplay {
public:
    explicit PageReplay(std::shared_ptr<const StoredDocument> document);
    ~PageReplay();
    PageReplay(const PageReplay&) = delete;
    PageReplay& operator=(const PageReplay&) = delete;

    // Reads the first pages of the store (all when count < 0); false with error() when damaged.
    bool load(int count = -1);
    const std::vector<StoredPage>& pages() const { return m_pages; }
    const QString& error() const { return m_error; }
    // Draws page n (from 1) between beginPage and endPage of the device; false when absent.
    bool drawPage(int n, OutputDevice& device) const;
    // Draws the page without opening or closing it on the device.
    void drawContent(const StoredPage& page, OutputDevice& device) const;

private:
    std::shared_ptr<const StoredDocument> m_document;
    EditionLayout m_layout;
    QStringList m_imageFiles;
    std::vector<StoredPage> m_pages;
    QString m_error;
};

} // namespace fo::report
