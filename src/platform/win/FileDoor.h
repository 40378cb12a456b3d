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
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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

// For tests: while it lives, every operation of a door that would write, rename or remove meets
// this system error instead (a full disk, a read-only medium), as the system would give it.
class FileDoorFault {
public:
    explicit FileDoorFault(int error);
    ~FileDoorFault();
    FileDoorFault(const FileDoorFault&) = delete;
    FileDoorFault& operator=(const FileDoorFault&) = delete;

private:
    int m_before;
};

// A lock on a file the program wrote, kept while this holder lives (the system drops it when the
// process ends): no other holder, of this process or another, takes it meanwhile.
class FileHold {
public:
    FileHold() = default;
    ~FileHold() { release(); }
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    FileHold(FileHold&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileHold& operator=(FileHold&& other) noexcept;

    bool held() const { return m_fd >= 0; }
    void release();

private:
    friend class FileDoor;
    int m_fd = -1;
};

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

    // The same for a file about to be written by a writer of its own (one that writes beside it
    // and renames): a new name must not be a case twin, and a failing medium is told.
    IoStatus checkWriting(const QString& path) const;

    // Reads the whole file; with a recorded mark, only while it still is that file.
    IoStatus read(const QString& path, QByteArray* bytes, const FileMark& mark = {}) const;
    // Writes the whole file anew (created when missing), flushed to the disk; never through a link.
    IoStatus write(const QString& path, const QByteArray& bytes) const;
    // Opens the file for writing into `file` (created when missing; emptied, or kept and written
    // at its end when appending), never through a link; closed with `file`.
    IoStatus openForWriting(const QString& path, QFile* file, bool append = false) const;
    // Cuts the file back to the length, flushed to the disk; never through a link.
    IoStatus cut(const QString& path, qint64 length) const;
    // Writes the file anew from the chunks the source gives (its count of bytes; 0 at the end, -1
    // when the source fails, which gives ECANCELED), flushed; never through a link.
    IoStatus writeFrom(const QString& path, const std::function<qint64(char* buffer, qint64 size)>& source) const;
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
    // The same, replacing in one step the plain file under the new name (a file's new version).
    IoStatus renameOver(const QString& from, const QString& to, const FileMark& mark) const;
    // The same for a file this run made by createNew (no mark recorded yet).
    IoStatus renameOwn(const QString& from, const QString& to) const;
    // Removes a leftover under a name of the program's own: a plain file, or a link itself (never
    // what it leads to); a folder or a device stays.
    IoStatus removeLeftover(const QString& path) const;
    // Copies a file the source door admits into a new file this door admits, streamed and
    // flushed; never through a link at either end.
    IoStatus copyFrom(const FileDoor& source, const QString& from, const QString& to) const;
    // Moves a file, a folder or a link as it stands (a link is moved, never followed) to a free
    // name, case twins included; both places inside the folders.
    IoStatus moveEntry(const QString& from, const QString& to) const;
    // Removes a folder inside the folders (never one of them) with everything in it; a link in it
    // is removed itself, never followed; a link under the folder's own name is refused.
    IoStatus removeTree(const QString& path) const;
    // Writes the bytes over the file at the position, the rest kept, flushed; never through a link.
    IoStatus writeAt(const QString& path, qint64 position, const QByteArray& bytes) const;
    // Takes the lock of a plain file inside the folders; EWOULDBLOCK while another holder has it.
    IoStatus hold(const QString& path, FileHold* hold) const;
    // Makes the folder (and its parents inside the door's folders).
    IoStatus makeFolder(const QString& path) const;
    // Removes an empty folder inside the door's folders (never one of them, never a link); a
    // folder still holding anything stays, with a refusal saying so.
    IoStatus removeFolder(const QString& path) const;
    // Makes the folder only when the name is free, case twins included (EEXIST otherwise): a
    // folder this call made is this caller's alone. Its parent must be there.
    IoStatus makeNewFolder(const QString& path) const;

private:
    bool inside(const QString& real, bool strictly) const;
    // Why a folder to be removed stays (absent: done; a link, no folder, outside, a disk fault);
    // nothing when it may go.
    std::optional<IoStatus> folderKept(const QString& clean) const;
    bool fencedOff(const QString& real) const;
    // Why a place is refused as outside the door, naming it.
    QString outsideText(const QString& what, const QString& clean, const QString& real) const;
    IoStatus renamed(const QString& from, const QString& to, bool over) const;
    QStringList m_folders; // as given, clean
    QString m_fenced;
    QStringList m_kept;
};

} // namespace fo::win
