// The devices and printers of the running program: CUPS printers through QPrinter, a "PDF"
// printer writing files through QPdfWriter, fax pages as images.
#pragma once

#include "report/engine/ReportServices.h"

namespace fo::report {

class QtOutputDevices : public OutputDeviceFactory {
public:
    std::unique_ptr<OutputDevice> create(const QString& output, const PrinterTriple& printer, bool landscape) override;
    // Where the "PDF" printer writes when its port names no file.
    QString pdfFolder;
};

class QtPrinterList : public PrinterList {
public:
    // The printers of CUPS, then "PDF" (driver "pdf").
    std::vector<PrinterTriple> printers() const override;
    PrinterTriple defaultPrinter() const override;
    static PrinterTriple pdfPrinter();
};

} // namespace fo::report
