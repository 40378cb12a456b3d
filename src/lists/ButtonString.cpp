// Parsing the list window's button string.
#include "ButtonString.h"

#include "platform/vb/Conversions.h"

#include <QStringList>

namespace fo::lists {

QString ListButtonEntry::upperCaption() const
{
    // Only the first "&" is removed: "&Imprimer" gives "IMPRIMER", and "A&&B" gives "A&B".
    QString c = caption;
    const int amp = c.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        c.remove(amp, 1);
    return c.toUpper();
}

std::vector<ListButtonEntry> ParseButtonString(const QString& buttons)
{
    std::vector<ListButtonEntry> result;
    // A blank string gives no entries, not one gap.
    if (buttons.trimmed().isEmpty())
        return result;
    for (const QString& entry : buttons.split(QLatin1Char(';'))) {
        ListButtonEntry button;
        // An empty entry, as between the two ";" of "0,OK,,13;;1,Fermer,,27" or after a trailing
        // ";", keeps its place as a gap.
        if (entry.trimmed().isEmpty()) {
            button.gap = true;
            result.push_back(button);
            continue;
        }
        QStringList f = entry.split(QLatin1Char(','));
        for (QString& s : f)
            s = s.trimmed();
        // Missing trailing fields read as empty, so f[0] to f[5] always exist.
        while (f.size() < 6)
            f << QString();
        // The index is clamped to 0..20: 25 gives 20.
        button.index = std::clamp(int(vb::Val(f[0])), 0, 20);
        button.caption = f[1];
        button.keyName = f[2];
        button.keyCode = int(vb::Val(f[3]));
        button.checkBox = button.keyCode == 0;
        // The picture field is "type" or "type:resource": "2:logo" gives type 2 and resource
        // "logo".
        const int colon = f[4].indexOf(QLatin1Char(':'));
        button.pictureType = int(vb::Val(colon < 0 ? f[4] : f[4].left(colon)));
        if (colon >= 0)
            button.pictureResource = f[4].mid(colon + 1).trimmed();
        button.dataFlag = int(vb::Val(f[5]));
        result.push_back(button);
    }
    return result;
}

bool HasOnlyStandardButtons(const std::vector<ListButtonEntry>& buttons)
{
    // Gaps are ignored, so an empty list counts as standard.
    for (const ListButtonEntry& b : buttons)
        if (!b.gap
            && !(
                b.index == 0 || b.keyCode == ListButtonEntry::KeyEscape || b.keyCode == ListButtonEntry::KeyF2))
            return false;
    return true;
}

int EscapeButtonIndex(const std::vector<ListButtonEntry>& buttons)
{
    // Check boxes are skipped and the first Escape button wins.
    for (const ListButtonEntry& b : buttons)
        if (!b.gap && !b.checkBox && b.keyCode == ListButtonEntry::KeyEscape)
            return b.index;
    return 0;
}

} // namespace fo::lists
