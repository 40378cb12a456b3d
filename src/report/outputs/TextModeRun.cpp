// The run's side of the fast text output: the printer's sequences and its raw queue.
#include "core/state/ProgramState.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/outputs/TextMode.h"

#include <QDir>

namespace fo::report {

// The sequence file comes from the program state's own path when one is set. Otherwise it is
// TextSequenceFileName() inside a data folder: the report services' folder when it is non-empty,
// else the program state's folder.
QString TextSequenceFilePath()
{
    if (!core::programState().seqTexteFile.isEmpty())
        return core::programState().seqTexteFile;
    const QString folder = reportServices().dataFolder.isEmpty() ? core::programState().dataFolder
                                                                 : reportServices().dataFolder;
    return QDir(folder).filePath(TextSequenceFileName());
}

bool ReportEngine::setupTextMode()
{
    ReportServices& services = reportServices();
    QString error;
    // The sequences are chosen by the printer's name. When loading fails, the loader's error text
    // is reported against that printer and no device is installed.
    std::optional<TextSequences> sequences
        = TextSequences::load(TextSequenceFilePath(), m_printer.name, &error);
    if (!sequences) {
        fail(error, m_printer.name);
        return false;
    }
    // The sink is null both when no rawSink factory is set and when the factory returns nothing.
    // Both cases give the same message.
    std::unique_ptr<RawByteSink> sink = services.rawSink ? services.rawSink(m_printer) : nullptr;
    if (!sink) {
        fail(QStringLiteral("!#L'imprimante \"") + m_printer.name
                + QStringLiteral("\" ne peut recevoir d'impression rapide."),
            m_printer.name);
        return false;
    }
    // The page has the printer's size, as for graphic printing.
    DeviceMetrics metrics;
    // When there is no device factory, or it returns no "I" device, the metrics stay
    // default-constructed.
    if (services.devices)
        if (std::unique_ptr<OutputDevice> graphic
            = services.devices->create(QStringLiteral("I"), m_printer, m_landscape))
            metrics = graphic->metrics();
    auto device = std::make_unique<TextModeDevice>(std::move(*sequences), std::move(sink), metrics);
    // The lambda captures this, so the device reads m_stop live and must not outlive the engine.
    device->stopped = [this] { return m_stop; };
    device->wait = services.waitSeconds;
    m_device = std::move(device);
    return true;
}

QString ReportEngine::textModeError() const
{
    // The result is empty when the current device is not a TextModeDevice, for example a graphic
    // device or no device at all.
    const auto* device = dynamic_cast<const TextModeDevice*>(m_device.get());
    return device ? device->error() : QString();
}

} // namespace fo::report
