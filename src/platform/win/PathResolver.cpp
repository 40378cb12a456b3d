// Case-insensitive resolution confined to a base folder, disk space and temporary files.
#include "platform/win/PathResolver.h"

#include "platform/win/FileDoor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <unistd.h>

namespace fo::win {

namespace {

bool isInside(const QString& path, const QString& folder)
{
    // A slash is added to a folder that has none, so that "/srv/ab" is not counted inside
    // "/srv/a". A folder such as "/" already ends with one and is used as it is.
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

ResolvedPath refused(const QString& name, const QString& reason)
{
    ResolvedPath r;
    r.error = QStringLiteral("Le nom de fichier \"") + name + QStringLiteral("\" ") + reason;
    return r;
}

// The entry of the folder named like the component, without regard to case; "" when none.
QString findEntry(const QString& folder, const QString& component)
{
    // The exact spelling is tried first. isSymLink() is also checked because exists() follows
    // links, so a dangling link would otherwise read as missing.
    if (QFileInfo(folder + QLatin1Char('/') + component).exists()
        || QFileInfo(folder + QLatin1Char('/') + component).isSymLink())
        return component;
    // The list is sorted by name, so among entries differing only by case, the first in that order
    // wins. Hidden and system entries are included.
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (QString::compare(entry, component, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

} // namespace

PathResolver::PathResolver(const QString& baseFolder)
    : m_base(QDir::cleanPath(QDir(baseFolder).absolutePath()))
{
}

ResolvedPath PathResolver::resolve(const QString& name) const
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    QString text = name;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.trimmed().isEmpty())
        return refused(name, QStringLiteral("est vide."));
    // A canonical path resolves links and is empty when the base folder does not exist, so every
    // later containment test compares real locations.
    const QString realBase = QFileInfo(m_base).canonicalFilePath();
    if (realBase.isEmpty())
        return refused(name, QStringLiteral("désigne un répertoire inexistant : ") + m_base);

    // After backslashes become slashes, "C:..." and "\\server\..." both land here.
    if (drive.match(text).hasMatch() || text.startsWith(QLatin1String("//")))
        return refused(name, QStringLiteral("est en dehors du répertoire ") + m_base + QLatin1Char('.'));
    if (text.startsWith(QLatin1Char('/'))) {
        const QString clean = QDir::cleanPath(text);
        QString relative;
        // An absolute path is accepted when it lies under the base as given or under its real
        // location, compared without case. For example, with base /srv/acme, "/SRV/Acme/Fic/x"
        // becomes "Fic/x" and is resolved like any other name.
        for (const QString& base : {m_base, realBase}) {
            if (clean.compare(base, Qt::CaseInsensitive) == 0) {
                relative = QStringLiteral(".");
                break;
            }
            if (clean.startsWith(base + QLatin1Char('/'), Qt::CaseInsensitive)) {
                relative = clean.mid(base.size() + 1);
                break;
            }
        }
        if (relative.isEmpty())
            return refused(name, QStringLiteral("est en dehors du répertoire ") + m_base + QLatin1Char('.'));
        text = relative;
    }

    QStringList components;
    for (const QString& part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        // ".." removes the previous component by text alone, before any link is looked at.
        // "a/../../x" climbs above the base on the second "..", which is refused.
        if (part == QLatin1String("..")) {
            if (components.isEmpty())
                return refused(name, QStringLiteral("sort du répertoire ") + m_base + QLatin1Char('.'));
            components.removeLast();
            continue;
        }
        components.append(part);
    }

    QString resolved = m_base;
    QString existing = m_base; // deepest part known to exist
    bool missing = false;
    for (const QString& component : components) {
        // Once a component is missing, nothing below it can exist, so no folder is listed. The
        // rest keep the spelling they were given, and existing stays at the deepest part found.
        const QString entry = missing ? QString() : findEntry(resolved, component);
        if (entry.isEmpty())
            missing = true;
        resolved += QLatin1Char('/') + (entry.isEmpty() ? component : entry);
        if (!missing)
            existing = resolved;
    }

    // Symbolic links are followed to see where the existing part really lies.
    const QFileInfo info(existing);
    const QString real = RealLocation(existing);
    // Only the existing part is checked, since a missing component cannot be a link. An empty real
    // location is refused as well.
    if (real.isEmpty() || !isInside(real, realBase))
        return refused(name, QStringLiteral("mène en dehors du répertoire ") + m_base + QLatin1Char('.'));

    ResolvedPath r;
    r.ok = true;
    r.path = resolved;
    // True only when every component was found. info.exists() follows links, so a final link that
    // leads nowhere reads as absent.
    r.exists = !missing && info.exists();
    return r;
}

qint64 PathResolver::freeDiskSpace(const QString& folder)
{
    const QStorageInfo storage(folder);
    // -1 stands for a folder whose file system is unknown or not mounted.
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}

QString PathResolver::tempFolder() { return QDir::tempPath(); }

QString PathResolver::createTempFile(const QString& prefix, const QString& folder)
{
    // QTemporaryFile replaces the XXXXXX with a unique text. Because auto-removal is off, the file
    // opened here stays on disk after the object is gone.
    QTemporaryFile file(folder + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return QFileInfo(file.fileName()).absoluteFilePath();
}

} // namespace fo::win
