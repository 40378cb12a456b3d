// Fax output: pages gathered as one 1-bit image of at most 10 pages, saved as a PCX file in the
// data folder's "FIC" folder and queued for the fax server.
#pragma once

#include "report/outputs/OutputDevice.h"
#include "report/engine/ReportServices.h"

#include <QByteArray>
#include <QString>

namespace fo::report {

// A 1-bit PCX image (version 5, run-length encoded) of the given rows.
QByteArray EncodePcx(const MonoPage& image, int dpiX = 204, int dpiY = 196);

class FaxPageGatherer {
public:
    static constexpr int PagesPerFile = 10;

    FaxPageGatherer(ReportFaxService& service, QString dataFolder, FaxQueueRow destination);

    // Adds a page below the gathered ones, after queuing them when 10 are there already.
    // False when a file could not be written or queued.
    bool addPage(const MonoPage& page);
    // Queues the pages still gathered (at the end of the document).
    bool flush();
    int gatheredPages() const { return m_pages; }
    QString error() const { return m_error; }

private:
    ReportFaxService& m_service;
    QString m_dataFolder;
    FaxQueueRow m_row;
    MonoPage m_image;
    int m_pages = 0;
    QString m_error;
};

} // namespace fo::report
