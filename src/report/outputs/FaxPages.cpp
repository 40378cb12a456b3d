// Fax pages gathered, written as PCX and queued.
#include "report/outputs/FaxPages.h"

#include "report/layouts/BinaryFields.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryFile>

namespace fo::report {

QByteArray EncodePcx(const MonoPage& image, int dpiX, int dpiY)
{
    // Whole bytes per row. A width of 1729 gives 217 bytes; the line is padded to 218, since PCX
    // lines have an even byte count.
    const int bytesPerRow = (image.width + 7) / 8;
    const int bytesPerLine = bytesPerRow + (bytesPerRow & 1);
    ByteWriter w;
    // The 128-byte header: maker 10, version 5, run-length encoding, 1 bit per pixel, then the
    // inclusive window, resolution, 48-byte palette, a reserved byte, 1 plane, bytes per line,
    // palette kind 1, and 58 bytes of filler.
    w.u8(10);
    w.u8(5);
    w.u8(1);
    w.u8(1);
    w.i2(0);
    w.i2(0);
    // The window is inclusive, so 1728 pixels end at 1727; an empty image gives 0.
    w.i2(qint16(qMax(0, image.width - 1)));
    w.i2(qint16(qMax(0, image.height - 1)));
    w.i2(qint16(dpiX));
    w.i2(qint16(dpiY));
    // Two-colour palette: black then white.
    QByteArray palette(48, '\0');
    palette[3] = palette[4] = palette[5] = char(0xFF);
    w.raw(palette);
    w.u8(0);
    w.u8(1);
    w.i2(qint16(bytesPerLine));
    w.i2(1);
    w.raw(QByteArray(58, '\0'));
    QByteArray out = w.bytes();
    for (int y = 0; y < image.height; ++y) {
        // PCX stores 1 as white: the page's black bits are inverted.
        QByteArray line(bytesPerLine, char(0xFF));
        // A row missing from the image is encoded as a white line.
        const QByteArray& row = y < int(image.rows.size()) ? image.rows[y] : QByteArray();
        for (int i = 0; i < bytesPerRow && i < row.size(); ++i)
            line[i] = char(~quint8(row.at(i)));
        for (int i = 0; i < bytesPerLine;) {
            const char byte = line.at(i);
            int run = 1;
            // A run stops at 63, the most that the low six bits of the count byte hold, and never
            // crosses the end of a line.
            while (i + run < bytesPerLine && run < 63 && line.at(i + run) == byte)
                ++run;
            // A single byte with both top bits set would read as a count, so it gets a count of 1.
            // For example, a lone 0xFF is written C1 FF, and five zero bytes are written C5 00.
            if (run > 1 || (quint8(byte) & 0xC0) == 0xC0)
                out.append(char(0xC0 | run));
            out.append(byte);
            i += run;
        }
    }
    return out;
}

FaxPageGatherer::FaxPageGatherer(ReportFaxService& service, QString dataFolder, FaxQueueRow destination)
    : m_service(service)
    , m_dataFolder(std::move(dataFolder))
    , m_row(std::move(destination))
{
}

bool FaxPageGatherer::addPage(const MonoPage& page)
{
    // With 10 pages gathered they are queued first. If that fails, the new page is not added.
    if (m_pages >= PagesPerFile && !flush())
        return false;
    // The first page fixes the width. Later rows are cut or padded to that many bytes.
    if (m_image.width == 0)
        m_image.width = page.width;
    const int bytes = (m_image.width + 7) / 8;
    for (int y = 0; y < page.height; ++y) {
        QByteArray row = y < int(page.rows.size()) ? page.rows[y].left(bytes) : QByteArray();
        // Padding with 0 bytes is white in the page's convention. At 216 bytes per row, a 200-byte
        // row gets 16 zero bytes.
        row.append(QByteArray(bytes - row.size(), '\0'));
        m_image.rows.push_back(row);
    }
    // Pages are stacked one below the other in one tall image.
    m_image.height += page.height;
    ++m_pages;
    return true;
}

bool FaxPageGatherer::flush()
{
    if (m_pages == 0)
        return true;
    const int pages = m_pages;
    const QByteArray pcx = EncodePcx(m_image);
    // The gathered pages are cleared before the checks below, so a failed flush drops them instead
    // of keeping them for another try.
    m_image = MonoPage();
    m_pages = 0;
    if (!m_service.available()) {
        m_error = QStringLiteral("!#Le service de télécopie n'est pas disponible.");
        return false;
    }
    const QDir data(m_dataFolder);
    if (!data.mkpath(QStringLiteral("FIC"))) {
        m_error = QStringLiteral("!#Impossible de créer le dossier FIC des télécopies.");
        return false;
    }
    // A new name in "FIC", kept as the file of the pages.
    QTemporaryFile named(data.filePath(QStringLiteral("FIC/FAXXXXXXX.PCX")));
    // The template yields a new file name. With auto-removal off, the file stays after the object
    // goes.
    named.setAutoRemove(false);
    if (!named.open()) {
        m_error = QStringLiteral("!#Impossible d'écrire les pages de la télécopie.");
        return false;
    }
    const QString path = named.fileName();
    // The write counts only when every byte was written and flushed.
    const bool written = named.write(pcx) == pcx.size() && named.flush();
    named.close();
    if (!written) {
        QFile::remove(path);
        m_error = QStringLiteral("!#Impossible d'écrire les pages de la télécopie.");
        return false;
    }
    // Each file's queue row starts from the destination given at construction.
    FaxQueueRow row = m_row;
    row.DateHeureCreat = QDateTime::currentDateTime();
    if (!row.DateHeureEnv.isValid())
        row.DateHeureEnv = row.DateHeureCreat;
    // Stored relative to the data folder, as a path under "FIC".
    row.FichierPCX = data.relativeFilePath(path);
    row.pages = pages;
    if (!m_service.queue(row)) {
        // A file that could not be queued is removed, so no unqueued PCX stays in "FIC".
        QFile::remove(path);
        m_error = QStringLiteral("!#La télécopie n'a pas pu être mise en file d'attente.");
        return false;
    }
    return true;
}

} // namespace fo::report
