// Resolves the file names the program uses ("Ste.ini", "FIC\\Fax01.pcx", "..\\SeqTexte.ini")
// inside a base folder as the original case-insensitive file system would have.
#pragma once

#include <QString>

namespace fo::win {

struct ResolvedPath {
    bool ok = false;
    QString path; // absolute; existing components spelled as on disk
    bool exists = false; // false: the path a new file should take
    QString error; // French text when refused
};

class PathResolver {
public:
    explicit PathResolver(const QString& baseFolder);

    const QString& baseFolder() const { return m_base; }

    // Accepts "\" or "/" and any case in each component. Refuses a name that would leave the
    // base folder: ".." above it, an absolute path or drive letter outside it, or a symbolic
    // link leading out. When two entries differ only by case, the exact spelling wins, else the
    // first in name order.
    ResolvedPath resolve(const QString& name) const;

    // Bytes free for this user on the file system of the folder; -1 when unknown.
    static qint64 freeDiskSpace(const QString& folder);
    static QString tempFolder();
    // Creates a new empty file whose name begins with the prefix; its full name, or "" on failure.
    static QString createTempFile(const QString& prefix, const QString& folder = tempFolder());

private:
    QString m_base; // absolute, clean
};

} // namespace fo::win
