// The replay of stored pages.
#include "report/archive/StoredDocument.h"

#include "report/engine/BlockDrawing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace fo::report {

PageReplay::PageReplay(std::shared_ptr<const StoredDocument> document)
    : m_document(std::move(document))
{
    // Without a document the replay stays empty, and load() reports that no page is available.
    if (!m_document)
        return;
    // The layout is copied so that imageFile paths can be set on it while the shared document
    // stays const.
    m_layout = m_document->layout;
    for (LayoutElement& e : m_layout.elements) {
        if (e.kind != KindImage || e.image.isEmpty())
            continue;
        QTemporaryFile file(QDir::temp().filePath(QStringLiteral("qelXXXXXX")));
        // The file must outlive this QTemporaryFile object, because drawing reads it by name. Its
        // name is kept in m_imageFiles and the destructor deletes it.
        file.setAutoRemove(false);
        if (file.open()) {
            file.write(e.image);
            e.imageFile = file.fileName();
            m_imageFiles << e.imageFile;
        } else {
            // When the file cannot be created the path is cleared, so the element carries no path
            // to a file that was never written.
            e.imageFile.clear();
        }
    }
}

PageReplay::~PageReplay()
{
    for (const QString& file : m_imageFiles)
        QFile::remove(file);
}

bool PageReplay::load(int count)
{
    // Earlier pages and errors are dropped first, so each load replaces the previous one.
    m_pages.clear();
    m_error.clear();
    if (!m_document || !m_document->store) {
        m_error = QStringLiteral("!#Aucune page n'est disponible.");
        return false;
    }
    // The whole store is read and handed to the reader with the layout's block count and the page
    // limit.
    return PageStoreReader::read(
        m_document->store->readAll(), &m_pages, &m_error, int(m_layout.blocks.size()), count);
}

bool PageReplay::drawPage(int n, OutputDevice& device) const
{
    // n counts from 1, so page n is m_pages[n - 1].
    if (n < 1 || n > int(m_pages.size()))
        return false;
    if (!device.beginPage())
        return false;
    drawContent(m_pages[size_t(n - 1)], device);
    return device.endPage();
}

void PageReplay::drawContent(const StoredPage& page, OutputDevice& device) const
{
    const int pageWidth = m_document->pageWidth;
    // Without a label width, each label is as wide as the page.
    const int labelWidth = m_layout.labelWidth > 0 ? m_layout.labelWidth : pageWidth;
    int x = 0;
    int previousY = -1;
    int end = 0; // where the blocks above the foot blocks end
    bool footSeen = false;
    const auto never = [] { return false; };
    for (const StoredBlock& record : page.blocks) {
        const LayoutBlock& blk = m_layout.blocks[size_t(record.block)];
        // Labels side by side share their vertical position.
        if (m_layout.labelMode && record.y == previousY)
            x += labelWidth + m_layout.horizontalGap;
        else
            x = 0;
        previousY = record.y;
        // The foot band is filled only once, before the first foot block. It spans from where the
        // upper blocks end to that block's y.
        if (blk.atFoot && !footSeen) {
            FillFootBand(device, m_layout, pageWidth, record.block, end, record.y);
            footSeen = true;
        }
        const QStringList& values = record.values;
        // A block's element index is mapped to its position in blk.elements, and that position
        // picks the stored value. An index not in the block gives an empty text.
        auto valueOf = [&](int index) {
            for (size_t i = 0; i < blk.elements.size(); ++i)
                if (blk.elements[i] == index)
                    return values.value(qsizetype(i));
            return QString();
        };
        DrawLayoutBlock(device, m_layout, pageWidth, record.block, x, record.y, m_document->pageHeight,
            valueOf, never, nullptr, nullptr, nullptr);
        // Only blocks that are not foot blocks move the end. A block at y 100 of height 40 with a
        // gap of 5 makes end at least 145.
        if (!blk.atFoot)
            end = qMax(end, record.y + blk.height() + m_layout.verticalGap);
    }
}

} // namespace fo::report
