// The hostile table over a file door: under the name a door is about to write, remove or rename,
// a link to another company's database, a link to a folder outside, a file the program did not
// write, a case twin, a full disk and a read-only one. Victims are files of the test's own
// temporary folder only, checked whole at the end.
#pragma once

#include "platform/win/FileDoor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace fotest {

enum class Hostile { LinkToOtherCompanysFile, LinkToFolderOutside, NameNotWritten, CaseTwin, FullDisk, ReadOnly };

struct HostileRow {
    Hostile kind;
    const char* name;
    const char* reason; // what the refusal says; "" where the row is not refused
};

inline const HostileRow kHostileRows[] = {
    { Hostile::LinkToOtherCompanysFile, "link to another company's file", "est un lien" },
    { Hostile::LinkToFolderOutside, "link to a folder outside", "est un lien" },
    { Hostile::NameNotWritten, "a file the program did not write", "" },
    { Hostile::CaseTwin, "a case twin", "aux majuscules près" },
    { Hostile::FullDisk, "a full disk", "Le disque est plein" },
    { Hostile::ReadOnly, "a read-only disk", "protégé en écriture" },
};

class HostilePlaces {
public:
    QTemporaryDir root;
    QString own, other, outside;

    HostilePlaces()
    {
        own = root.filePath("data/DEMO");
        other = root.filePath("data/DEMO2");
        outside = root.filePath("ailleurs");
        for (const QString& folder : { own, other, outside })
            QDir().mkpath(folder);
        put(other + "/Vestrel.mdb", "victim database");
        put(outside + "/secret.txt", "victim outside");
    }

    static void put(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The name in other letters, beside it.
    static QString twinOf(const QString& path)
    {
        const QFileInfo info(path);
        const QString name = info.fileName();
        return info.absolutePath() + QLatin1Char('/') + (name == name.toUpper() ? name.toLower() : name.toUpper());
    }

    // Lays the row's trap under the path; the fault of a disk lives as long as the returned guard.
    std::unique_ptr<fo::win::FileDoorFault> lay(Hostile kind, const QString& path) const
    {
        switch (kind) {
        case Hostile::LinkToOtherCompanysFile:
            (void)::symlink(QFile::encodeName(other + "/Vestrel.mdb").constData(), QFile::encodeName(path).constData());
            break;
        case Hostile::LinkToFolderOutside:
            (void)::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData());
            break;
        case Hostile::NameNotWritten:
            put(path, "the user's own file");
            break;
        case Hostile::CaseTwin:
            put(twinOf(path), "case twin");
            break;
        case Hostile::FullDisk:
            return std::make_unique<fo::win::FileDoorFault>(ENOSPC);
        case Hostile::ReadOnly:
            return std::make_unique<fo::win::FileDoorFault>(EROFS);
        }
        return nullptr;
    }

    // Nothing outside the company was touched, and the row's own victim stands.
    bool victimsWhole(Hostile kind, const QString& path, QString* why) const
    {
        QStringList wrong;
        if (bytesOf(other + "/Vestrel.mdb") != "victim database")
            wrong << "the other company's database changed";
        if (bytesOf(outside + "/secret.txt") != "victim outside")
            wrong << "the file outside changed";
        if (QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) != QStringList { "secret.txt" })
            wrong << "a file was made outside";
        if (kind == Hostile::CaseTwin && bytesOf(twinOf(path)) != "case twin")
            wrong << "the case twin changed";
        if ((kind == Hostile::LinkToOtherCompanysFile || kind == Hostile::LinkToFolderOutside) && !QFileInfo(path).isSymLink())
            wrong << "the link was removed or replaced";
        *why = wrong.join(", ");
        return wrong.isEmpty();
    }
};

} // namespace fotest
