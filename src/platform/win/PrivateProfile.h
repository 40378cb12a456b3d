// A Windows private profile file ("[section]" then "key=value" lines), read and written with the
// original system's rules.
#pragma once

#include "platform/win/IoStatus.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace fo::win {

class ProfileText;

// Sections and keys compare without regard to case and to the blanks around them, so
// "[SvgEdition ]" and "SvgEdition" name one section; a new section is written with its name as
// the caller spelled it. Only the first section of a name counts, and in it the first key of a
// name. Values are read trimmed, one pair of surrounding quotes (" or ') removed. Lines starting
// with ";" are comments. The file is Windows-1252 on disk.
// A change rewrites only the lines it concerns (new ones end with CRLF) and keeps every other
// byte; it replaces the file atomically, serialised with other writers through a lock on a side
// file ".<name>.lock" in the same folder, so concurrent writers of different keys lose nothing.
class PrivateProfile {
public:
    explicit PrivateProfile(QString filePath);

    const QString& filePath() const { return m_path; }

    // The default when the file, the section or the key is missing.
    QString read(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool contains(const QString& section, const QString& key) const;
    // Section names as written (trimmed), each name once, in file order.
    QStringList sections() const;
    // Key names of the section as written, each name once, in file order.
    QStringList keys(const QString& section) const;

    // Refuses a name that would not read back as written: an empty section or one holding "]",
    // an empty key, or one holding "=" or beginning with "[" or ";"; and a value holding a
    // character Windows-1252 lacks (the message names it).
    IoStatus write(const QString& section, const QString& key, const QString& value);
    // Removes every line of that key in the section; a missing key is not an error.
    IoStatus removeKey(const QString& section, const QString& key);
    // Removes every section of that name with its lines, comments included.
    IoStatus removeSection(const QString& section);

    // Reads and changes the file as one edit under the writers' lock: change gets the text as
    // stored and returns true to have it written back in one replacement; a change that must stay
    // whole (keys moved from section to section) never meets another writer half way.
    IoStatus edit(const std::function<bool(ProfileText&)>& change);

    // How long a write waits for another writer of the same file.
    void setLockTimeoutMs(int ms) { m_lockTimeoutMs = ms; }

private:
    QString m_path;
    int m_lockTimeoutMs = 10000;
};

} // namespace fo::win
