// The page store of the preview and archive outputs: every printed block with the values of its
// elements, page after page, so that any page can be drawn again later at any scale. Layout:
// each page opens with a 24-byte header (previous and next page positions as 8 ASCII digits,
// then the drawn area as four 16-bit words, high byte first); then one record per block (block
// number on one byte, vertical position and data length on two bytes each, then per element
// the length on two bytes and the value as UTF-8). Positions count from 1.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace fo::report {

struct StoredBlock {
    int block = 0;
    int y = 0;
    QStringList values;
};

struct StoredPage {
    qint64 start = 1;
    QRect area; // left, top, right, bottom as stored
    std::vector<StoredBlock> blocks;
};

// A temporary store file ("ED" prefix), removed when the last owner lets it go.
class PageStoreFile {
public:
    // In the folder given, or the system's temporary folder.
    static std::shared_ptr<PageStoreFile> create(const QString& folder = {});
    // Writes bytes (an archived store) into a new temporary store; nullptr when impossible.
    static std::shared_ptr<PageStoreFile> fromBytes(const QByteArray& bytes, const QString& folder = {});
    ~PageStoreFile();
    PageStoreFile(const PageStoreFile&) = delete;
    PageStoreFile& operator=(const PageStoreFile&) = delete;

    const QString& path() const { return m_path; }
    QByteArray readAll() const;

private:
    explicit PageStoreFile(QString path)
        : m_path(std::move(path))
    {
    }
    QString m_path;
};

class PageStoreWriter {
public:
    static constexpr int HeaderSize = 24;

    // Truncates the file. False (with error()) when it cannot be opened.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }

    bool beginPage();
    // Values in the block's element order. A value, position or number that does not fit its
    // field fails instead of writing a record that would read back wrong.
    bool addBlock(int block, int y, const QStringList& values);
    // The drawn area of the page (empty: nothing drawn).
    bool endPage(const QRect& drawn);

    int pagesComplete() const { return m_complete; }
    const QString& error() const { return m_error; }

private:
    bool fail(const QString& text);
    bool writeAt(qint64 position, const QByteArray& bytes);

    QFile m_file;
    qint64 m_pageStart = 0; // 1-based, 0 before the first page
    qint64 m_previous = 0;
    bool m_pageOpen = false;
    int m_complete = 0;
    QString m_error;
};

class PageStoreReader {
public:
    // Reads the chain of pages: every pointer in range, each page after the one before, records
    // filling their page exactly, block numbers below blockCount (when not negative). At most
    // maxPages pages are read (negative: all). False with the reason when the store is damaged.
    static bool read(const QByteArray& bytes, std::vector<StoredPage>* pages, QString* error,
        int blockCount = -1, int maxPages = -1);
};

} // namespace fo::report
