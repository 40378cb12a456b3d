// The list window's button string: "index,caption,key name,key code[,picture[,data flag]];...".
#pragma once

#include <QString>
#include <vector>

namespace fo::lists {

struct ListButtonEntry {
    bool gap = false; // an empty entry: space between controls
    int index = 0; // 0 to 20
    QString caption;
    QString keyName; // for a check box: its initial value
    int keyCode = 0;
    bool checkBox = false;
    int pictureType = 0;
    QString pictureResource;
    int dataFlag = 0;

    // caption + ";" + key name, as the button control shows it.
    QString buttonCaption() const { return caption + QLatin1Char(';') + keyName; }
    // Upper case without its first "&".
    QString upperCaption() const;
    bool isPrint() const { return upperCaption().startsWith(QLatin1String("IMPR")); }
    bool closesList() const { return !checkBox && (index == 0 || keyCode == KeyEscape || keyCode == KeyF2); }

    static constexpr int KeyEnter = 13;
    static constexpr int KeyEscape = 27;
    static constexpr int KeyF2 = 113;
    static constexpr int KeyInsert = 45;
};

std::vector<ListButtonEntry> ParseButtonString(const QString& buttons);

// Only buttons of index 0 or with key Escape or F2: the view button is hidden for such a list.
bool HasOnlyStandardButtons(const std::vector<ListButtonEntry>& buttons);

// Index of the button whose key is Escape (0 when none): what closing the window sends.
int EscapeButtonIndex(const std::vector<ListButtonEntry>& buttons);

} // namespace fo::lists
