// The one way to a file whose name comes from outside the code (a setting, a note, a queue row, an
// archive, a folder listing): it is read, written, renamed or removed only inside a folder the
// program writes for that purpose, every link resolved (the folder itself may be reached through
// links the user set up; a link inside it never leads out, and the file itself is never a link);
// a file is removed, renamed or read in only while it is the one the program wrote (its recorded
// length and digest); names equal but for case are one name; the system's reason for a failure
// becomes one French sentence naming the file.
#pragma once

#include "platform/win/IoStatus.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFile;

namespace fo::win {

// What the program recorded of a file it wrote.
struct FileMark {
    qint64 size = -1;
    QByteArray digest; // SHA-1 of the bytes, in hex

    bool known() const { return size >= 0 && !digest.isEmpty(); }
    // A digest recorded, the length with it or not (older notes kept the digest alone).
    bool recorded() const { return digest.size() == 40; }
    // The file marked actual is the one recorded: its digest, and its length when recorded.
    bool fits(const FileMark& actual) const
    {
        return recorded() && actual.known() && actual.digest == digest && (size < 0 || size == actual.size);
    }
    static FileMark ofDigest(const QByteArray& digest) { return { -1, digest.trimmed().toLower() }; }
    bool operator==(const FileMark& other) const { return size == other.size && digest == other.digest; }
    // "<length>:<digest>", and back; an unreadable text gives an unknown mark.
    QString text() const;
    static FileMark fromText(const QString& text);
};

FileMark MarkOfBytes(const QByteArray& bytes);
// Of a plain file read without following a link; unknown for a link, a folder, a device or a
// file that cannot be read.
FileMark MarkOfFile(const QString& path);

// The place, every link resolved, lies in the folder (itself resolved) or is that folder.
bool LiesInside(const QString& path, const QString& folder);

// Names that differ only by case are one name.
bool SameFileName(const QString& a, const QString& b);

// A plain file, not a link (a link to a plain file is not one).
bool IsPlainFile(const QString& path);

// Where the path really lies: every link followed, a missing end judged by the folder it would be
// made in; "" for a loop or a dangling chain.
QString RealLocation(const QString& path);

// The system's reason as the user reads it, naming the file: "Le disque de ... est plein." etc.
QString FileReasonText(int error, const QString& path);
// Full disk, read-only medium, quota: the reasons of a medium, not of one file.
bool IsDiskFullError(int error);
bool IsReadOnlyError(int error);

class FileDoor {
public:
    // The folders the program writes for this purpose.
    explicit FileDoor(const QStringList& folders);
    explicit FileDoor(const QString& folder) : FileDoor(QStringList { folder }) {}

    const QStringList& folders() const { return m_folders; }
    // Inside fenced (the data folder, holding other companies), only what lies in one of kept is
    // admitted, whichever of the door's folders it is reached by.
    void fence(const QString& fenced, const QStringList& kept);

    // True when the place, every link resolved, lies inside one of the folders, and the file
    // there is absent or a plain file of its own (no link, no device, no folder).
    bool admits(const QString& path) const;
    // The same with the refusal's reason naming the file.
    IoStatus check(const QString& path) const;

    // True when an entry of this name, case aside, is in the file's folder (a link or a folder too).
    bool holds(const QString& path) const;
    // The file is admitted, a plain file and still the one recorded (before it is handed on).
    IoStatus confirm(const QString& path, const FileMark& mark) const;

    // Reads the whole file; with a recorded mark, only while it still is that file.
    IoStatus read(const QString& path, QByteArray* bytes, const FileMark& mark = {}) const;
    // Writes the whole file anew (created when missing), flushed to the disk; never through a link.
    IoStatus write(const QString& path, const QByteArray& bytes) const;
    // Writes under a temporary name beside it, then renames: the file is the old one or the new.
    IoStatus replace(const QString& path, const QByteArray& bytes) const;
    // Removes the file only while it is the one recorded; an absent file is done.
    IoStatus remove(const QString& path, const FileMark& mark) const;
    // Removes a file the program made under a name of its own during this run (no mark recorded yet).
    IoStatus removeOwn(const QString& path) const;
    // Makes a new file under the pattern's name, its trailing "XXXXXX" made unique, never over
    // another file nor through a link, and opens file on it for writing; made: its name.
    IoStatus createNew(const QString& pattern, QFile& file, QString* made) const;
    // Renames the recorded file; the new place must be admitted too and free, case twins included. The
    // new name is flushed to the disk with its folder.
    IoStatus rename(const QString& from, const QString& to, const FileMark& mark) const;
    // The same for a file this run made by createNew (no mark recorded yet).
    IoStatus renameOwn(const QString& from, const QString& to) const;
    // Copies a file the source door admits into a new file this door admits, streamed and
    // flushed; never through a link at either end.
    IoStatus copyFrom(const FileDoor& source, const QString& from, const QString& to) const;
    // Makes the folder (and its parents inside the door's folders).
    IoStatus makeFolder(const QString& path) const;
    // Removes an empty folder inside the door's folders (never one of them, never a link); a
    // folder still holding anything stays, with a refusal saying so.
    IoStatus removeFolder(const QString& path) const;

private:
    bool inside(const QString& real, bool strictly) const;
    bool fencedOff(const QString& real) const;
    // Why a place is refused as outside the door, naming it.
    QString outsideText(const QString& what, const QString& clean, const QString& real) const;
    IoStatus renamed(const QString& from, const QString& to) const;
    QStringList m_folders; // as given, clean
    QString m_fenced;
    QStringList m_kept;
};

} // namespace fo::win
