// Parsing the list window's button string.
#include "ButtonString.h"

#include "platform/vb/Conversions.h"

#include <QStringList>

namespace fo::lists {

QString ListButtonSpec::upperCaption() const
{
    QString c = caption;
    const int amp = c.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        c.remove(amp, 1);
    return c.toUpper();
}

std::vector<ListButtonSpec> ParseButtonString(const QString& buttons)
{
    std::vector<ListButtonSpec> result;
    if (buttons.trimmed().isEmpty())
        return result;
    for (const QString& entry : buttons.split(QLatin1Char(';'))) {
        ListButtonSpec spec;
        if (entry.trimmed().isEmpty()) {
            spec.gap = true;
            result.push_back(spec);
            continue;
        }
        QStringList f = entry.split(QLatin1Char(','));
        for (QString& s : f)
            s = s.trimmed();
        while (f.size() < 6)
            f << QString();
        spec.index = std::clamp(int(vb::Val(f[0])), 0, 20);
        spec.caption = f[1];
        spec.keyName = f[2];
        spec.keyCode = int(vb::Val(f[3]));
        spec.checkBox = spec.keyCode == 0;
        const int colon = f[4].indexOf(QLatin1Char(':'));
        spec.pictureType = int(vb::Val(colon < 0 ? f[4] : f[4].left(colon)));
        if (colon >= 0)
            spec.pictureResource = f[4].mid(colon + 1).trimmed();
        spec.dataFlag = int(vb::Val(f[5]));
        result.push_back(spec);
    }
    return result;
}

bool HasOnlyStandardButtons(const std::vector<ListButtonSpec>& buttons)
{
    for (const ListButtonSpec& b : buttons)
        if (!b.gap
            && !(
                b.index == 0 || b.keyCode == ListButtonSpec::KeyEscape || b.keyCode == ListButtonSpec::KeyF2))
            return false;
    return true;
}

int EscapeButtonIndex(const std::vector<ListButtonSpec>& buttons)
{
    for (const ListButtonSpec& b : buttons)
        if (!b.gap && !b.checkBox && b.keyCode == ListButtonSpec::KeyEscape)
            return b.index;
    return 0;
}

} // namespace fo::lists
