// Devices and printers of the running program.
#include "report/ui/QtReportDevices.h"

#include "report/outputs/BackgroundDevice.h"
#include "report/ui/PainterDevice.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace fo::report {

namespace {

class MeasuringDevice : public NullDevice {
public:
    explicit MeasuringDevice(const DeviceMetrics& metrics)
        : m_metrics(metrics)
    {
    }
    DeviceMetrics metrics() const override { return m_metrics; }
    double textWidth(const DeviceFont& font, const QString& text) const override
    {
        return LayoutTextMetrics::width(font, text);
    }
    double textHeight(const DeviceFont& font) const override { return LayoutTextMetrics::height(font); }

private:
    DeviceMetrics m_metrics;
};

} // namespace

std::unique_ptr<OutputDevice> QtOutputDevices::create(const QString& output, const PrinterTriple& printer, bool landscape)
{
    m_cancelled = false;
    if (output == QLatin1String("T")) {
        // A fax page: A4 less the usual borders, at scale 1.
        return landscape ? std::make_unique<ImagePageDevice>(1062, 733, 1.0, true)
                         : std::make_unique<ImagePageDevice>(733, 1062, 1.0, true);
    }
    if (output == QLatin1String("E") || output == QLatin1String("V")) {
        // Pages kept for the preview are laid out as they will be drawn: the printer's page,
        // the drawing's own text measures. Nothing is written, so no file is asked for.
        DeviceMetrics metrics;
        if (std::unique_ptr<OutputDevice> paper = paperDevice(printer, landscape, QStringLiteral("mesure.pdf")))
            metrics = paper->metrics();
        return std::make_unique<MeasuringDevice>(metrics);
    }
    if (output != QLatin1String("I"))
        return std::make_unique<NullDevice>();
    return paperDevice(printer, landscape, {});
}

namespace {

// A batch's document named after whose it is, beside the file chosen for the batch; numbered
// when that name is taken already.
QString namedBeside(const QString& chosen, const QString& name)
{
    QString safe = name.simplified();
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|]"));
    safe.replace(unsafe, QStringLiteral("-"));
    const QFileInfo base(chosen);
    const QString stem = base.completeBaseName() + QStringLiteral(" - ") + safe;
    QString file = base.dir().filePath(stem + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = base.dir().filePath(stem + QStringLiteral("-%1.pdf").arg(n));
    return file;
}

} // namespace

std::unique_ptr<OutputDevice> QtOutputDevices::paperDevice(const PrinterTriple& printer, bool landscape,
                                                            const QString& measuredFile)
{
    if (printer.driver.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        const QString name = m_batch && measuredFile.isEmpty() ? std::exchange(m_nextName, QString()) : QString();
        QString file = measuredFile.isEmpty() ? printer.port : measuredFile;
        if (file.isEmpty() || QFileInfo(file).isDir()) {
            QString folder = file.isEmpty() ? pdfFolder : file;
            if (folder.isEmpty())
                folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            QDir().mkpath(folder);
            file = QDir(folder).filePath(QStringLiteral("Edition-%1.pdf")
                                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"))));
            // Without a printer the user names the file and its folder: once for a batch, whose
            // next documents are numbered beside it.
            if (printer.port.isEmpty() && choosePdfFile) {
                if (m_batch && !m_batchFile.isEmpty() && !name.isEmpty()) {
                    file = namedBeside(m_batchFile, name);
                } else if (m_batch && !m_batchFile.isEmpty()) {
                    // Numbered past the files already there: only the name the user chose replaces one.
                    const QFileInfo first(m_batchFile);
                    do
                        file = first.dir().filePath(
                            first.completeBaseName() + QStringLiteral("-%1.pdf").arg(++m_batchCount));
                    while (QFileInfo::exists(file));
                } else {
                    file = choosePdfFile(file);
                    if (file.isEmpty()) {
                        m_cancelled = true;
                        return nullptr;
                    }
                    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
                        file += QStringLiteral(".pdf");
                    if (m_batch) {
                        m_batchFile = file;
                        m_batchCount = 1;
                        // Every letter of the run, the first too, says whose it is.
                        if (!name.isEmpty())
                            file = namedBeside(m_batchFile, name);
                    }
                }
            } else if (!name.isEmpty()) {
                file = namedBeside(file, name);
            }
        }
        auto pdf = std::make_unique<PdfDevice>(file, landscape);
        // The page's texts, its compression and its writing take half the run: drawn beside it.
        if (drawPdfInBackground)
            return std::make_unique<BackgroundDevice>(std::move(pdf));
        return pdf;
    }
    auto device = std::make_unique<PrinterDevice>(printer, landscape);
    if (!device->valid())
        return nullptr;
    return device;
}

void QtOutputDevices::beginBatch()
{
    m_batch = true;
    m_batchFile.clear();
    m_batchCount = 0;
    m_nextName.clear();
}

void QtOutputDevices::endBatch()
{
    m_batch = false;
    m_batchFile.clear();
    m_batchCount = 0;
    m_nextName.clear();
}

PrinterTriple QtPrinterList::pdfPrinter()
{
    return { QStringLiteral("PDF"), QStringLiteral("pdf"), QString() };
}

std::vector<PrinterTriple> QtPrinterList::printers() const
{
    std::vector<PrinterTriple> list;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        list.push_back({ info.printerName(), QStringLiteral("cups"), info.printerName() });
    list.push_back(pdfPrinter());
    return list;
}

PrinterTriple QtPrinterList::defaultPrinter() const
{
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // A workstation whose print system names no default prints to its first printer; only a
    // workstation without any printer writes files.
    if (info.isNull()) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (all.isEmpty())
            return pdfPrinter();
        info = all.first();
    }
    return { info.printerName(), QStringLiteral("cups"), info.printerName() };
}

} // namespace fo::report
