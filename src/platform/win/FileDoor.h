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
#include <functional>

namespace fo::win {

// What the program recorded of a file it wrote.
struct FileMark {
    qint64 size = -1;
    QByteArray digest; // SHA-1 of the bytes, in hex

    bool known() const { return size >= 0 && !digest.isEmpty(); }
    bool operator==(const FileMark& other) const { return size == other.size && digest == other.digest; }
    // "<length>:<digest>", and back; an unreadable text gives an unknown mark.
    QString text() const;
    static FileMark fromText(const QString& text);
};

FileMark MarkOfBytes(const QByteArray& bytes);
// Of a plain file read without following a link; unknown for a link, a folder, a device or a
// file that cannot be read.
FileMark MarkOfFile(const QString& path);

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

    // True when the place, every link resolved, lies inside one of the folders, and the file
    // there is absent or a plain file of its own (no link, no device, no folder).
    bool admits(const QString& path) const;
    // The same with the refusal's reason naming the file.
    IoStatus check(const QString& path) const;

    // Reads the whole file; with a known mark, only while it still is that file.
    IoStatus read(const QString& path, QByteArray* bytes, const FileMark& mark = {}) const;
    // Writes the whole file anew (created when missing), flushed to the disk; never through a link.
    IoStatus write(const QString& path, const QByteArray& bytes) const;
    // Writes the file anew from the chunks the source gives (its count of bytes; 0 at the end, -1
    // when the source fails, which gives ECANCELED), flushed; never through a link.
    IoStatus writeFrom(const QString& path, const std::function<qint64(char* buffer, qint64 size)>& source) const;
    // Writes under a temporary name beside it, then renames: the file is the old one or the new.
    IoStatus replace(const QString& path, const QByteArray& bytes) const;
    // Removes the file only while it is the one recorded; an absent file is done.
    IoStatus remove(const QString& path, const FileMark& mark) const;
    // Removes a file the program made under a name of its own during this run (no mark recorded yet).
    IoStatus removeOwn(const QString& path) const;
    // Removes a leftover under a name of the program's own: a plain file, or a link itself (never
    // what it leads to); a folder or a device stays.
    IoStatus removeLeftover(const QString& path) const;
    // Renames the recorded file; the new place must be admitted too and free, case twins included.
    IoStatus rename(const QString& from, const QString& to, const FileMark& mark) const;
    // Copies a file the source door admits into a new file this door admits, streamed and
    // flushed; never through a link at either end.
    IoStatus copyFrom(const FileDoor& source, const QString& from, const QString& to) const;
    // Moves a file, a folder or a link as it stands (a link is moved, never followed) to a free
    // name, case twins included; both places inside the folders.
    IoStatus moveEntry(const QString& from, const QString& to) const;
    // Removes a folder inside the folders (never one of them) with everything in it; a link in it
    // is removed itself, never followed; a link under the folder's own name is refused.
    IoStatus removeFolder(const QString& path) const;
    // Writes the bytes over the file at the position, the rest kept, flushed; never through a link.
    IoStatus writeAt(const QString& path, qint64 position, const QByteArray& bytes) const;
    // Takes the lock of a plain file inside the folders; EWOULDBLOCK while another holder has it.
    IoStatus hold(const QString& path, FileHold* hold) const;
    // Makes the folder (and its parents inside the door's folders).
    IoStatus makeFolder(const QString& path) const;
    // Makes the folder only when the name is free, case twins included (EEXIST otherwise): a
    // folder this call made is this caller's alone. Its parent must be there.
    IoStatus makeNewFolder(const QString& path) const;

private:
    QStringList m_folders; // as given, clean
};

} // namespace fo::win
