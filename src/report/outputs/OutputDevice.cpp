// The device that draws nothing.
#include "report/outputs/OutputDevice.h"

namespace fo::report {

double NullDevice::textWidth(const DeviceFont& font, const QString& text) const
{
    // 0.6 em per character at 96 units per inch.
    return text.size() * font.pointSize * 0.6 * 96.0 / 72.0;
}

double NullDevice::textHeight(const DeviceFont& font) const
{
    return font.pointSize * 1.15 * 96.0 / 72.0;
}

} // namespace fo::report
