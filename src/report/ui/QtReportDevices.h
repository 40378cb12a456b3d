// The devices and printers of the running program: CUPS printers through QPrinter, a "PDF"
// printer writing files through QPdfWriter, fax pages as images.
#pragma once

#include "report/engine/ReportServices.h"

#include <functional>

namespace fo::report {

class QtOutputDevices : public OutputDeviceFactory {
public:
    std::unique_ptr<OutputDevice> create(const QString& output, const PrinterTriple& printer, bool landscape) override;
    bool cancelledByUser() const override { return m_cancelled; }
    void beginBatch() override;
    void endBatch() override;
    void nameNextDocument(const QString& name) override { m_nextName = name; }
    // Where the "PDF" printer writes when its port names no file.
    QString pdfFolder;
    // Asks the user where a document printed on the "PDF" printer without a port goes: the
    // suggested path in, the chosen one out, empty when the user gave up. None: the suggested one.
    std::function<QString(const QString& suggested)> choosePdfFile;
    // PDF pages are drawn on a second thread while the run lays out the next ones.
    bool drawPdfInBackground = true;

private:
    // measuredFile: only the page's measures are wanted, under that name (nothing is asked).
    std::unique_ptr<OutputDevice> paperDevice(const PrinterTriple& printer, bool landscape, const QString& measuredFile);
    bool m_cancelled = false;
    bool m_batch = false;
    QString m_batchFile;
    int m_batchCount = 0;
    QString m_nextName;
};

class QtPrinterList : public PrinterList {
public:
    // The printers of CUPS, then "PDF" (driver "pdf").
    std::vector<PrinterTriple> printers() const override;
    PrinterTriple defaultPrinter() const override;
    static PrinterTriple pdfPrinter();
};

} // namespace fo::report
