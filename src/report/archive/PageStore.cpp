// The page store file: writing page by page, reading back with every pointer checked.
#include "report/archive/PageStore.h"

#include <QDir>
#include <QTemporaryFile>

namespace fo::report {

namespace {

// Largest 1-based position an eight-digit decimal pointer can hold; writeAt refuses any write that
// would end past it, so every page pointer fits the header's digit fields.
constexpr qint64 MaxPosition = 99999999;
// Largest value of a two-byte field, the bound for vertical positions, value lengths, record data
// lengths and the right and bottom edges of a page area.
constexpr int MaxWord = 0xFFFF;
// Written into the left and top words of each new header as a placeholder until endPage overwrites
// the whole area.
constexpr int StartLeft = 32000;

// Zero-pads on the left to eight characters, e.g. 101 gives "00000101".
QByteArray digits8(qint64 value)
{
    return QByteArray::number(value).rightJustified(8, '0');
}

// High byte first, keeping only the low 16 bits: 300 gives 0x01 0x2C.
void appendWord(QByteArray& out, int value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

// Reads a two-byte word written by appendWord; the caller must already know index + 1 lies inside
// bytes.
int wordAt(const QByteArray& bytes, qint64 index)
{
    return (quint8(bytes.at(index)) << 8) | quint8(bytes.at(index + 1));
}

// Any non-digit among the eight bytes fails and leaves *value untouched; the caller must ensure
// eight bytes are available.
bool digitsAt(const QByteArray& bytes, qint64 index, qint64* value)
{
    qint64 v = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = bytes.at(index + i);
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

} // namespace

std::shared_ptr<PageStoreFile> PageStoreFile::create(const QString& folder)
{
    QTemporaryFile file(
        QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath(QStringLiteral("EDXXXXXX")));
    // Keeps the file on disk when the QTemporaryFile goes out of scope; the PageStoreFile
    // destructor removes it instead.
    file.setAutoRemove(false);
    if (!file.open())
        return nullptr;
    // Built with new because the constructor is private.
    return std::shared_ptr<PageStoreFile>(new PageStoreFile(file.fileName()));
}

std::shared_ptr<PageStoreFile> PageStoreFile::fromBytes(const QByteArray& bytes, const QString& folder)
{
    std::shared_ptr<PageStoreFile> store = create(folder);
    if (!store)
        return nullptr;
    QFile file(store->path());
    // On failure the shared pointer is dropped, so the destructor deletes the half-written
    // temporary file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return nullptr;
    return store;
}

PageStoreFile::~PageStoreFile()
{
    QFile::remove(m_path);
}

QByteArray PageStoreFile::readAll() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Clears every piece of state so one writer can be reused for another file.
bool PageStoreWriter::open(const QString& path)
{
    close();
    m_file.setFileName(path);
    m_pageStart = 0;
    m_previous = 0;
    m_pageOpen = false;
    m_complete = 0;
    m_error.clear();
    // Read-write because beginPage and endPage seek back to patch headers already written.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return fail(QStringLiteral("!#Le fichier des pages ne peut être créé :@") + path);
    return true;
}

void PageStoreWriter::close()
{
    if (m_file.isOpen())
        m_file.close();
}

// Only the first error is kept; later failures return false without replacing it.
bool PageStoreWriter::fail(const QString& text)
{
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

// Positions are 1-based, so a 24-byte header at position 1 occupies file offsets 0 to 23.
bool PageStoreWriter::writeAt(qint64 position, const QByteArray& bytes)
{
    if (position - 1 + bytes.size() > MaxPosition)
        return fail(QStringLiteral("!#Le document dépasse la taille permise du fichier des pages."));
    if (!m_file.seek(position - 1) || m_file.write(bytes) != bytes.size() || !m_file.flush())
        return fail(QStringLiteral("!#Erreur d'écriture dans le fichier des pages."));
    return true;
}

bool PageStoreWriter::beginPage()
{
    if (!m_file.isOpen() || !m_error.isEmpty())
        return fail(QStringLiteral("!#Le fichier des pages n'est pas ouvert."));
    // An unfinished page is closed with an empty area before the next one starts.
    if (m_pageOpen && !endPage(QRect()))
        return false;
    // Each page is appended at the end of the file.
    const qint64 start = m_file.size() + 1;
    // The previous-page field is the current page's start (0 before the first page), and the next
    // field stays 0 until a later page patches it.
    QByteArray header = digits8(m_pageStart) + digits8(0);
    appendWord(header, StartLeft);
    appendWord(header, StartLeft);
    appendWord(header, 0);
    appendWord(header, 0);
    if (!writeAt(start, header))
        return false;
    // The page before now leads here.
    if (m_pageStart > 0 && !writeAt(m_pageStart + 8, digits8(start)))
        return false;
    // Example: page 1 at position 1 grows the file to 100 bytes; page 2 then starts at 101 with
    // previous "00000001", and position 9 of page 1 is rewritten to "00000101".
    m_previous = m_pageStart;
    m_pageStart = start;
    m_pageOpen = true;
    return true;
}

bool PageStoreWriter::addBlock(int block, int y, const QStringList& values)
{
    if (!m_pageOpen || !m_error.isEmpty())
        return fail(QStringLiteral("!#Le fichier des pages n'est pas ouvert."));
    if (block < 0 || block > 0xFF)
        return fail(
            QStringLiteral("!#Le bloc %1 ne peut être enregistré dans le fichier des pages.").arg(block));
    if (y < 0 || y > MaxWord)
        return fail(
            QStringLiteral("!#La position %1 ne peut être enregistrée dans le fichier des pages.").arg(y));
    // Each value is its UTF-8 byte length then its bytes: "ab" and "é" give 00 02 61 62 00 02 C3
    // A9, eight bytes.
    QByteArray data;
    for (const QString& value : values) {
        const QByteArray bytes = value.toUtf8();
        if (bytes.size() > MaxWord)
            return fail(QStringLiteral("!#Une valeur du bloc %1 est trop longue pour le fichier des pages.")
                            .arg(block));
        appendWord(data, int(bytes.size()));
        data += bytes;
    }
    // The total must also fit the record's two-byte length field.
    if (data.size() > MaxWord)
        return fail(QStringLiteral("!#Les valeurs du bloc %1 sont trop longues pour le fichier des pages.")
                        .arg(block));
    QByteArray record;
    record.append(char(block));
    appendWord(record, y);
    appendWord(record, int(data.size()));
    record += data;
    // Record layout: block number (1 byte), y (2), data length (2), then the data, appended after
    // everything already written.
    return writeAt(m_file.size() + 1, record);
}

bool PageStoreWriter::endPage(const QRect& drawn)
{
    if (!m_pageOpen)
        return fail(QStringLiteral("!#Le fichier des pages n'est pas ouvert."));
    // The page counts as closed even if writing the area then fails; m_complete only counts pages
    // whose area was written.
    m_pageOpen = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!drawn.isEmpty()) {
        left = qMax(0, drawn.left());
        top = qMax(0, drawn.top());
        // Right and bottom are stored exclusive: QRect(10, 20, 100, 50) stores 10, 20, 110, 70. An
        // empty rectangle stores four zeros.
        right = drawn.right() + 1;
        bottom = drawn.bottom() + 1;
        if (right > MaxWord || bottom > MaxWord)
            return fail(QStringLiteral("!#La page est trop grande pour le fichier des pages."));
    }
    QByteArray area;
    appendWord(area, left);
    appendWord(area, top);
    appendWord(area, right);
    appendWord(area, bottom);
    // The area occupies the last eight bytes of the page's 24-byte header.
    if (!writeAt(m_pageStart + 16, area))
        return false;
    ++m_complete;
    return true;
}

bool PageStoreReader::read(
    const QByteArray& bytes, std::vector<StoredPage>* pages, QString* error, int blockCount, int maxPages)
{
    pages->clear();
    // Any failure also empties pages, so callers never see part of a damaged store.
    auto bad = [&](const QString& why) {
        *error = QStringLiteral("!#Le fichier des pages est endommagé :@") + why;
        pages->clear();
        return false;
    };
    const qint64 size = bytes.size();
    // An empty store reads as zero pages, with success.
    if (size == 0)
        return true;
    qint64 start = 1;
    qint64 previous = 0;
    while (maxPages < 0 || qint64(pages->size()) < maxPages) {
        if (start - 1 + PageStoreWriter::HeaderSize > size)
            return bad(QStringLiteral("en-tête de page %1 tronqué").arg(pages->size() + 1));
        const qint64 at = start - 1;
        qint64 prev = 0, next = 0;
        if (!digitsAt(bytes, at, &prev) || !digitsAt(bytes, at + 8, &next))
            return bad(QStringLiteral("en-tête de page %1 illisible").arg(pages->size() + 1));
        // Each page must point back to the start of the page read just before it, 0 for the first.
        if (prev != previous)
            return bad(QStringLiteral("page %1 mal chaînée").arg(pages->size() + 1));
        // Pages only go forward, which also rules out loops.
        if (next != 0
            && (next < start + PageStoreWriter::HeaderSize || next - 1 + PageStoreWriter::HeaderSize > size))
            return bad(QStringLiteral("page suivante de la page %1 hors du fichier").arg(pages->size() + 1));
        StoredPage page;
        page.start = start;
        const int left = wordAt(bytes, at + 16), top = wordAt(bytes, at + 18);
        const int right = wordAt(bytes, at + 20), bottom = wordAt(bytes, at + 22);
        // Turns the stored exclusive edges back into an inclusive QRect, so 110 becomes right()
        // 109 and four zeros give an empty rectangle.
        page.area = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        // A page's records run up to the byte before the next page's header, or to the end of the
        // bytes for the last page, and must fill that span exactly.
        const qint64 end = next == 0 ? size : next - 1;
        qint64 pos = at + PageStoreWriter::HeaderSize;
        while (pos < end) {
            // Five bytes are needed for the block number, y and data length.
            if (pos + 5 > end)
                return bad(QStringLiteral("bloc tronqué en page %1").arg(pages->size() + 1));
            StoredBlock block;
            block.block = quint8(bytes.at(pos));
            block.y = wordAt(bytes, pos + 1);
            const int length = wordAt(bytes, pos + 3);
            pos += 5;
            if (blockCount >= 0 && block.block >= blockCount)
                return bad(
                    QStringLiteral("bloc %1 inconnu en page %2").arg(block.block).arg(pages->size() + 1));
            if (pos + length > end)
                return bad(QStringLiteral("bloc tronqué en page %1").arg(pages->size() + 1));
            const qint64 dataEnd = pos + length;
            // Values are read until the record's data length is consumed exactly; a value crossing
            // that end is damage.
            while (pos < dataEnd) {
                if (pos + 2 > dataEnd)
                    return bad(QStringLiteral("valeur tronquée en page %1").arg(pages->size() + 1));
                const int n = wordAt(bytes, pos);
                pos += 2;
                if (pos + n > dataEnd)
                    return bad(QStringLiteral("valeur tronquée en page %1").arg(pages->size() + 1));
                block.values << QString::fromUtf8(bytes.constData() + pos, n);
                pos += n;
            }
            page.blocks.push_back(std::move(block));
        }
        pages->push_back(std::move(page));
        // A next pointer of 0 marks the last page.
        if (next == 0)
            break;
        previous = start;
        start = next;
    }
    return true;
}

} // namespace fo::report
