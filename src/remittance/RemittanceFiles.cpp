// Remittance folders.
#include "remittance/RemittanceFiles.h"

#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"
#include "platform/win/FileDoor.h"

#include "remittance/BankFileOutput.h"
#include "remittance/RemittanceRun.h"
#include "remittance/UnsentRemittances.h"
#include "remittance/RemittanceNotes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <set>

namespace fo::remittance {

namespace {

const QString noteSection = QStringLiteral("DossiersRemise");

// Every name a bank-file writer gives its file.
const char* const bankFileNames[] = {
    "LCR.BNQ",
    "VIREMENT.BNQ",
    "PRELEVEMENT.BNQ",
    "LCR.BDF",
    "VIREMENT.BDF",
    "PRELEVEMENT.BDF",
};

QString folderName(qint32 number)
{
    return QStringLiteral("Remise-%1").arg(number);
}

// "Remise-<n>", or "Remise-<n>_<k>" when a number given again found its folder taken.
bool namedAfter(const QString& dirName, qint32 number)
{
    return dirName == folderName(number) || dirName.startsWith(folderName(number) + QLatin1Char('_'));
}

QString mediumKey(qint32 number)
{
    return QStringLiteral("Fichier-%1").arg(number);
}

// Of the plain file the program wrote, never read through a link.
QByteArray digestOf(const QString& path)
{
    return win::MarkOfFile(path).digest;
}

// Stations may reach the company folder by paths of their own: a place inside it is kept
// relative to it, one outside (a medium) as it is.
QString companyFolder()
{
    const QString profile = core::programState().companyProfile;
    return profile.isEmpty() ? QString() : QFileInfo(profile).absolutePath();
}

// The company's folder, by its profile and by its database.
QStringList companyFolders()
{
    QStringList folders;
    if (!companyFolder().isEmpty())
        folders << companyFolder();
    if (const auto db = business::recordServices().Database())
        folders << QFileInfo(db->Name()).absolutePath();
    return folders;
}

// The data folder holds the other companies: within it only this company's folder is reached.
win::FileDoor fenced(win::FileDoor door)
{
    door.fence(core::programState().dataFolder, companyFolders());
    return door;
}

// The company's own folder: a file the program wrote there is taken by its name alone when an
// older version's note kept no bytes, as no other company's run writes there.
win::FileDoor companyDoor()
{
    return fenced(win::FileDoor(companyFolders()));
}

// The place's folder, every link resolved, lies in the company's.
bool insideCompanyFolder(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    for (const QString& folder : companyFolders())
        if (win::LiesInside(parent, folder))
            return true;
    return false;
}

} // namespace

// The door of the remittances' files: the company's folder, the folders the settings name and
// those its runs wrote in (media among them), every link resolved, never another company's.
win::FileDoor RemittanceDoor(const QStringList& more)
{
    QStringList folders = more + companyFolders();
    folders << CompanyRemittanceBase() << DefaultRemittanceBase() << RememberedRemittanceBases();
    return fenced(win::FileDoor(folders));
}

win::IoStatus MakeRemittanceBase(const QString& folder)
{
    return RemittanceDoor({ folder }).makeFolder(folder);
}

namespace {

QString storedPath(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folder = companyFolder();
    if (folder.isEmpty())
        return absolute;
    const QString relative = QDir(folder).relativeFilePath(absolute);
    return relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative) ? absolute : relative;
}

// Entries written by a station's own path (older versions) are read as they are.
QString resolvedPath(const QString& stored)
{
    if (stored.isEmpty() || QDir::isAbsolutePath(stored) || companyFolder().isEmpty())
        return stored;
    return QDir::cleanPath(QDir(companyFolder()).filePath(stored));
}

bool isBankFileName(const QString& name)
{
    for (const char* known : bankFileNames)
        if (name == QLatin1String(known))
            return true;
    return false;
}

// Only a folder named after this remittance is emptied, whatever a profile says: of its bank
// file when its name is known, else of any bank file. digest: the file goes only with those bytes.
// Without the bytes noted, only inside the company's folder.
bool removeFolder(const win::FileDoor& door, const QString& path, qint32 number, const QString& fileName = {},
    const QByteArray& digest = {}, QStringList* refusals = nullptr)
{
    QDir dir(path);
    if (path.isEmpty() || !namedAfter(dir.dirName(), number) || !dir.exists() || !door.admits(dir.filePath(QStringLiteral("LCR.BNQ"))))
        return false;
    const win::FileDoor own = companyDoor();
    if (!digest.isEmpty()) {
        const win::IoStatus status = door.remove(dir.filePath(fileName), win::FileMark::ofDigest(digest));
        if (!status.ok() && status.error != ESTALE && refusals)
            *refusals << status.message;
        if (!status.ok())
            return false;
    } else if (!own.admits(dir.filePath(QStringLiteral("LCR.BNQ")))) {
        // Outside the company, without its bytes noted, a bank file found by name may be another
        // company's: it stays, and the user is told, lest a cancelled remittance's file reach the bank.
        if (refusals)
            for (const char* name : bankFileNames)
                if (win::IsPlainFile(dir.filePath(QLatin1String(name))))
                    *refusals << QStringLiteral("Le fichier ") + QDir::toNativeSeparators(dir.filePath(QLatin1String(name)))
                            + QStringLiteral(" n'a pas été supprimé : rien ne prouve que le programme l'a écrit pour cette remise.");
        return false;
    } else if (!fileName.isEmpty())
        own.removeOwn(dir.filePath(fileName));
    else
        for (const char* name : bankFileNames)
            own.removeOwn(dir.filePath(QLatin1String(name)));
    return door.removeFolder(path).ok();
}

} // namespace

QString StoredCompanyPath(const QString& path)
{
    return storedPath(path);
}

QString ResolvedCompanyPath(const QString& stored)
{
    return resolvedPath(stored);
}

QString RemittanceFolder(const QString& base, qint32 number)
{
    return QDir(base).filePath(folderName(number));
}

QString FreeRemittanceFolder(const QString& base, qint32 number)
{
    const QDir root(base);
    // A name equal to another entry's but for case is that entry's name (another company's
    // folder on a shared medium): taken too.
    const QStringList entries = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const auto taken = [&](const QString& name) {
        for (const QString& entry : entries)
            if (entry != name && win::SameFileName(entry, name))
                return true;
        return root.exists(name) && !QDir(root.filePath(name)).isEmpty();
    };
    QString name = folderName(number);
    for (int k = 2; taken(name); ++k)
        name = folderName(number) + QStringLiteral("_%1").arg(k);
    return root.filePath(name);
}

QString CompanyRemittanceBase()
{
    const auto db = business::recordServices().Database();
    return db ? QDir(QFileInfo(db->Name()).absolutePath()).filePath(QStringLiteral("Remises")) : QString();
}

QString DefaultRemittanceBase()
{
    const QString preference = business::recordServices().GetPref(QStringLiteral("REMDOSSIER")).trimmed();
    return preference.isEmpty() ? CompanyRemittanceBase() : preference;
}

void RememberRemittanceFolder(qint32 number, const QString& folder)
{
    WriteRemittanceNote(noteSection, folderName(number), storedPath(QDir(folder).absolutePath()));
}

void RememberRemittanceFile(qint32 number, const QString& filePath, const QString& bytesFrom)
{
    WriteRemittanceNote(noteSection, folderName(number),
        storedPath(filePath) + QLatin1Char('|')
            + QString::fromLatin1(digestOf(bytesFrom.isEmpty() ? filePath : bytesFrom)));
}

QString RememberedRemittanceFolder(qint32 number)
{
    const QString value = resolvedPath(ReadRemittanceNote(noteSection, folderName(number)).section(QLatin1Char('|'), 0, 0));
    const QFileInfo named(value);
    return !value.isEmpty() && isBankFileName(named.fileName()) ? named.absolutePath() : value;
}

void RememberMediumFile(qint32 number, const QString& filePath, const QString& bytesFrom)
{
    WriteRemittanceNote(noteSection, mediumKey(number),
        storedPath(filePath) + QLatin1Char('|')
            + QString::fromLatin1(digestOf(bytesFrom.isEmpty() ? filePath : bytesFrom)));
}

RemittanceFilePlaces RememberedRemittanceFiles(qint32 number)
{
    return { ReadRemittanceNote(noteSection, folderName(number)),
        ReadRemittanceNote(noteSection, mediumKey(number)) };
}

QStringList RemoveRemittanceFiles(qint32 number, const QStringList& bases)
{
    return RemoveRemittanceFiles(number, RememberedRemittanceFiles(number), bases);
}

QStringList RemoveRemittanceFiles(
    qint32 number, const RemittanceFilePlaces& known, const QStringList& bases, QStringList* refusals)
{
    // A key is forgotten only while it still says what was read: a remittance given the same
    // number since has written its own.
    const auto forget = [number](const QString& key, const QString& value) {
        if (ReadRemittanceNote(noteSection, key) == value)
            DeleteRemittanceNote(noteSection, key);
    };
    QStringList removed;
    const win::FileDoor door = RemittanceDoor(bases);
    // On a medium the file is removed only while it is still the one written for this remittance.
    const QString& medium = known.medium;
    if (!medium.isEmpty()) {
        const qsizetype bar = medium.lastIndexOf(QLatin1Char('|'));
        const QString path = resolvedPath(medium.left(bar));
        const win::FileMark mark = win::FileMark::ofDigest(medium.mid(bar + 1).toLatin1());
        if (bar > 0 && isBankFileName(QFileInfo(path).fileName()) && win::IsPlainFile(path)) {
            const win::IoStatus status = door.remove(path, mark);
            if (status.ok())
                removed << path;
            else if (status.error != ESTALE && refusals)
                *refusals << status.message;
        }
        forget(mediumKey(number), medium);
    }
    // The remembered folder is the remittance's own; the bases only when none is remembered.
    QStringList places;
    const QString& remembered = known.folder;
    if (!remembered.isEmpty())
        places << remembered;
    else if (medium.isEmpty())
        for (const QString& base : bases)
            if (!base.isEmpty())
                places << RemittanceFolder(base, number);
    for (const QString& place : places) {
        // "<file>|<digest>" as noted since files are known by their bytes; an older note, or a
        // base the settings name, as a place only.
        const bool noted = !remembered.isEmpty();
        const QByteArray digest = noted && place.contains(QLatin1Char('|')) ? place.section(QLatin1Char('|'), -1).toLatin1() : QByteArray();
        const QFileInfo named(resolvedPath(noted ? place.section(QLatin1Char('|'), 0, 0) : place));
        const bool file = isBankFileName(named.fileName());
        const QString path = file ? named.absolutePath() : named.absoluteFilePath();
        // Outside the company a noted file goes only while it has the bytes noted for it: the
        // folder the settings name may be another company's too (one medium for both).
        if (noted && !insideCompanyFolder(named.absoluteFilePath()) && (!file || digest.isEmpty()))
            continue;
        if (!removed.contains(path) && removeFolder(door, path, number, file ? named.fileName() : QString(), digest, refusals))
            removed << path;
    }
    if (!remembered.isEmpty())
        forget(folderName(number), remembered);
    return removed;
}

namespace {

QString unfinishedKey(qint32 number)
{
    return QStringLiteral("EnCours-%1").arg(number);
}

// "<temporary>|<place>|M or F|<length>|<digest>"; an older version wrote the first three only.
struct UnfinishedNote {
    QString temporary;
    QString path;
    bool onMedium = false;
    qint64 size = -1; // -1: no length nor digest noted
    QByteArray digest;
    bool valid = false;

    win::FileMark mark() const { return { size, digest }; }
};

UnfinishedNote unfinishedNote(qint32 number)
{
    UnfinishedNote note;
    const QString text = ReadRemittanceNote(noteSection, unfinishedKey(number));
    if (text.isEmpty())
        return note;
    const QStringList fields = text.split(QLatin1Char('|'));
    note.temporary = resolvedPath(fields[0]);
    if (fields.size() != 3 && fields.size() != 5)
        return note;
    note.path = resolvedPath(fields[1]);
    note.onMedium = fields[2] == QLatin1String("M");
    if (fields.size() == 5) {
        bool ok = false;
        note.size = fields[3].toLongLong(&ok);
        note.digest = fields[4].toLatin1();
        if (!ok || note.size < 0 || note.digest.isEmpty())
            return note;
    }
    note.valid = true;
    return note;
}

// The company's code, as its folder is named at every station: on a medium two companies share,
// the name of a file being written tells whose run wrote it. "" when unknown.
QString companyTag()
{
    QString folder = companyFolder();
    if (folder.isEmpty())
        if (const auto db = business::recordServices().Database())
            folder = QFileInfo(db->Name()).absolutePath();
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    const QString code = QFileInfo(folder).fileName();
    return safe.match(code).hasMatch() ? code : QString();
}

struct TemporaryName {
    qint32 number = 0;
    QString fileName; // the bank file's name; "" when not a run's temporary file
    QString company; // the company's code; "" in an older version's name
};

// The name a run gives its file until the commit: "~Remise-<n>.<bank file name>.<company>.XXXXXX",
// or without the company as an older version named it.
TemporaryName temporaryName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^~Remise-(\\d+)\\.(.+)\\.[^.]{6}$"));
    const QRegularExpressionMatch match = pattern.match(name);
    TemporaryName t;
    if (!match.hasMatch())
        return t;
    t.number = match.captured(1).toInt();
    const QString middle = match.captured(2);
    if (isBankFileName(middle)) {
        t.fileName = middle;
        return t;
    }
    const qsizetype dot = middle.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && isBankFileName(middle.left(dot)) && !middle.mid(dot + 1).isEmpty()) {
        t.fileName = middle.left(dot);
        t.company = middle.mid(dot + 1);
    }
    return t;
}

QString temporaryNameFileName(const QString& temporaryName_, qint32 number)
{
    const TemporaryName t = temporaryName(temporaryName_);
    return t.number == number ? t.fileName : QString();
}

enum class NotedFile { Own, Gone, Foreign };

// A note is believed of a file only when it is the program's: a plain file (no link, no device)
// of the name the run gives it, of the length and digest noted when it was written. A note of an
// older version, without them, only for a file inside the company folder.
NotedFile checkUnfinishedFile(const UnfinishedNote& note, qint32 number, const win::FileDoor& door)
{
    const QFileInfo file(note.temporary);
    if (note.temporary.isEmpty() || (!file.exists() && !file.isSymLink()))
        return NotedFile::Gone;
    if (!note.valid || temporaryNameFileName(file.fileName(), number).isEmpty() || !door.admits(note.temporary))
        return NotedFile::Foreign;
    if (note.size < 0)
        return insideCompanyFolder(note.temporary) && companyDoor().admits(note.temporary) ? NotedFile::Own : NotedFile::Foreign;
    return door.confirm(note.temporary, note.mark()).ok() ? NotedFile::Own : NotedFile::Foreign;
}

NotedFile checkUnfinishedFile(const UnfinishedNote& note, qint32 number)
{
    return checkUnfinishedFile(note, number, RemittanceDoor());
}

// The place a file takes is the one its run meant: the bank file's name beside its temporary file
// (a medium's root) or in its remittance's folder there.
bool isPlaceOf(const UnfinishedNote& note, qint32 number, const win::FileDoor& door)
{
    const QFileInfo place(note.path);
    const QFileInfo temporary(note.temporary);
    if (place.fileName() != temporaryNameFileName(temporary.fileName(), number) || !door.admits(note.path))
        return false;
    const QString from = QDir::cleanPath(temporary.absolutePath());
    const QDir to(QDir::cleanPath(place.absolutePath()));
    return to.path() == from
        || (namedAfter(to.dirName(), number) && QDir::cleanPath(QFileInfo(to.path()).absolutePath()) == from);
}

// Gives the noted file its name: only while it has the bytes noted; an older version's note, without
// them, only inside the company's folder.
bool placeNoted(const UnfinishedNote& note, const win::FileDoor& door)
{
    if (note.size >= 0)
        return PlaceFinishedFile(door, note.temporary, note.path, note.mark());
    const win::FileDoor own = companyDoor();
    if (!win::IsPlainFile(note.temporary))
        return own.admits(note.path) && win::IsPlainFile(note.path);
    return own.makeFolder(QFileInfo(note.path).absolutePath()).ok() && own.renameOwn(note.temporary, note.path).ok();
}

// Removes the noted file, the one checkUnfinishedFile found the program's own.
bool removeNoted(const UnfinishedNote& note, const win::FileDoor& door)
{
    return note.size >= 0 ? door.remove(note.temporary, note.mark()).ok() : companyDoor().removeOwn(note.temporary).ok();
}

// A file a note names that the program did not write.
QString leftText(qint32 number, const QString& path)
{
    return QStringLiteral("Remise N° %1 : ").arg(number) + QDir::toNativeSeparators(path)
        + QStringLiteral(", que le programme n'a pas écrit.");
}

// A committed remittance's own file that cannot take its name yet (taken, or the disk refuses).
QString unplacedText(qint32 number, const QString& temporary, const QString& path)
{
    return QStringLiteral("Remise N° %1 : ").arg(number) + QDir::toNativeSeparators(temporary)
        + QStringLiteral(" ne peut prendre son nom ") + QDir::toNativeSeparators(path)
        + QStringLiteral(" (un autre fichier le porte, ou le disque le refuse) ; il le prendra à une prochaine ouverture.");
}

} // namespace

QString UnfinishedFileTemplate(const QString& base, qint32 number, const QString& fileName)
{
    const QString company = companyTag();
    return QDir(base).filePath(company.isEmpty() ? QStringLiteral("~Remise-%1.%2.XXXXXX").arg(number).arg(fileName)
                                                 : QStringLiteral("~Remise-%1.%2.%3.XXXXXX").arg(number).arg(fileName, company));
}

void RememberUnfinishedFile(qint32 number, const QString& temporaryPath, const QString& path, bool onMedium)
{
    const win::FileMark mark = win::MarkOfFile(temporaryPath);
    WriteRemittanceNote(noteSection, unfinishedKey(number),
        storedPath(temporaryPath) + QLatin1Char('|') + storedPath(path) + QLatin1Char('|')
            + (onMedium ? QLatin1Char('M') : QLatin1Char('F')) + QLatin1Char('|')
            + QString::number(mark.size) + QLatin1Char('|') + QString::fromLatin1(mark.digest));
}

void ForgetUnfinishedFile(qint32 number, const QString& temporaryPath)
{
    const QStringList note = ReadRemittanceNote(noteSection, unfinishedKey(number)).split(QLatin1Char('|'));
    if (!note.isEmpty() && resolvedPath(note.first()) == QFileInfo(temporaryPath).absoluteFilePath())
        DeleteRemittanceNote(noteSection, unfinishedKey(number));
}

QString DropUnfinishedFile(qint32 number)
{
    const UnfinishedNote note = unfinishedNote(number);
    if (note.temporary.isEmpty() && ReadRemittanceNote(noteSection, unfinishedKey(number)).isEmpty())
        return {};
    QString left;
    const win::FileDoor door = RemittanceDoor();
    switch (checkUnfinishedFile(note, number, door)) {
    case NotedFile::Own:
        removeNoted(note, door);
        break;
    case NotedFile::Foreign:
        left = leftText(number, note.temporary);
        break;
    case NotedFile::Gone:
        break;
    }
    DeleteRemittanceNote(noteSection, unfinishedKey(number));
    return left;
}

void FinishUnfinishedFile(qint32 number, const QString& temporaryPath, const QString& path, bool onMedium)
{
    if (onMedium)
        RememberMediumFile(number, path);
    else
        RememberRemittanceFile(number, path);
    ForgetUnfinishedFile(number, temporaryPath);
}

QStringList SettleUnfinishedFiles(const QString& base, const std::function<bool(qint32)>& committed)
{
    QStringList removed;
    if (base.isEmpty())
        return removed;
    const QDir dir(base);
    const QString company = companyTag();
    const win::FileDoor door = RemittanceDoor({ base });
    const win::FileDoor own = companyDoor();
    for (const QFileInfo& file : dir.entryInfoList({ QStringLiteral("~Remise-*") }, QDir::Files | QDir::Hidden)) {
        const TemporaryName name = temporaryName(file.fileName());
        const QString path = file.absoluteFilePath();
        // A link is never the program's file, whatever its name; another company's folder never
        // this company's base, whatever a note says.
        if (name.fileName.isEmpty() || !door.admits(path))
            continue;
        const qint32 number = name.number;
        const UnfinishedNote note = unfinishedNote(number);
        const bool noted = note.valid && note.temporary == path;
        if (noted && committed(number)) {
            if (checkUnfinishedFile(note, number, door) == NotedFile::Own && isPlaceOf(note, number, door)
                && placeNoted(note, door))
                FinishUnfinishedFile(number, path, note.path, note.onMedium);
            continue;
        }
        // Only this company's file goes: the one its note describes (name, length, bytes), or one
        // inside its own folder, where no other company's run writes, or one its own run named. On
        // a medium another company shares, a file it is writing is left.
        bool gone = false;
        if (noted)
            gone = checkUnfinishedFile(note, number, door) == NotedFile::Own && removeNoted(note, door);
        else if (insideCompanyFolder(path))
            gone = own.removeOwn(path).ok();
        else if (!company.isEmpty() && name.company.compare(company, Qt::CaseInsensitive) == 0)
            gone = door.removeOwn(path).ok();
        if (!gone)
            continue;
        removed << path;
        if (noted)
            ForgetUnfinishedFile(number, path);
    }
    return removed;
}

bool PlaceCommittedUnfinishedFile(qint32 number, const QString& expected)
{
    const UnfinishedNote note = unfinishedNote(number);
    const win::FileDoor door = RemittanceDoor();
    if (!note.valid || QFileInfo(note.path).absoluteFilePath() != QFileInfo(expected).absoluteFilePath()
        || checkUnfinishedFile(note, number, door) != NotedFile::Own || !isPlaceOf(note, number, door)
        || !placeNoted(note, door))
        return false;
    FinishUnfinishedFile(number, note.temporary, note.path, note.onMedium);
    return true;
}

QStringList SettleCommittedUnfinishedFiles(dao::Database& database)
{
    static const QRegularExpression pattern(QStringLiteral("^EnCours-(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    QStringList left;
    for (const QString& key : RemittanceNoteKeys(noteSection)) {
        const QRegularExpressionMatch match = pattern.match(key.trimmed());
        if (!match.hasMatch())
            continue;
        const qint32 number = match.captured(1).toInt();
        const UnfinishedNote note = unfinishedNote(number);
        if (note.temporary.isEmpty() || !RemittanceNumberExists(database, number))
            continue;
        // Its temporary file gone, the file was named by a station killed before it forgot the note.
        switch (checkUnfinishedFile(note, number)) {
        case NotedFile::Gone:
            ForgetUnfinishedFile(number, note.temporary);
            break;
        case NotedFile::Own:
            if (isPlaceOf(note, number, RemittanceDoor())) {
                // Its note kept: the file takes its name once the place is free.
                if (!PlaceCommittedUnfinishedFile(number, note.path))
                    left << unplacedText(number, note.temporary, note.path);
                break;
            }
            [[fallthrough]];
        case NotedFile::Foreign:
            // Never named nor removed: the user is told, the note goes.
            left << leftText(number, note.temporary);
            DeleteRemittanceNote(noteSection, unfinishedKey(number));
            break;
        }
    }
    return left;
}

bool IsRemittanceLinkFile(qint32 number, const QString& path)
{
    const QFileInfo file(path);
    if (!isBankFileName(file.fileName()) || !namedAfter(file.absoluteDir().dirName(), number))
        return false;
    // In the company folder, or the folder its run noted for it, while it has the bytes noted (none
    // yet: its temporary file is put in place only when its own). An older note without them,
    // only in the company folder.
    const QString remembered = RememberedRemittanceFolder(number);
    const QString note = ReadRemittanceNote(noteSection, folderName(number));
    const QByteArray digest = note.contains(QLatin1Char('|')) ? note.section(QLatin1Char('|'), -1).toLatin1() : QByteArray();
    const bool present = file.exists() || file.isSymLink();
    if (insideCompanyFolder(path)) {
        // The bytes noted are this file's only when the note names it.
        const bool named = QDir::cleanPath(QFileInfo(resolvedPath(note.section(QLatin1Char('|'), 0, 0))).absoluteFilePath())
            == QDir::cleanPath(file.absoluteFilePath());
        const win::FileDoor own = companyDoor();
        return own.admits(path) && (!present || !named || digest.isEmpty() || own.confirm(path, win::FileMark::ofDigest(digest)).ok());
    }
    // The folder the settings name may be another company's too: there only by the bytes noted.
    const win::FileDoor door = RemittanceDoor();
    return !remembered.isEmpty() && QDir::cleanPath(remembered) == QDir::cleanPath(file.absolutePath()) && door.admits(path)
        && (!present || door.confirm(path, win::FileMark::ofDigest(digest)).ok());
}

QString FilesLeftInPlaceText(const QStringList& left)
{
    if (left.isEmpty())
        return {};
    return QStringLiteral("!#Des fichiers de remise ont été laissés à leur place :@")
        + left.join(QLatin1Char('@'));
}

bool MediumHoldsFiles(const QString& root)
{
    return !QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

QString MediumNotEmptyText(const QString& root)
{
    return QStringLiteral("?#La disquette insérée dans le lecteur ") + QDir::toNativeSeparators(root)
        + QStringLiteral(" contient déjà des données.Si vous continuez, le contenu du répertoire racine sera détruit.");
}

QString MediumNotClearedText()
{
    return QStringLiteral("!#Les données contenues sur la disquette ne peuvent être effacées.");
}

bool ClearMedium(const QString& root)
{
    const win::FileDoor door = fenced(win::FileDoor(root));
    bool cleared = true;
    // The user agreed to empty the root: the bank's names go, whatever their case (one name, which
    // the run would refuse to write beside), never through a link.
    for (const QString& entry : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        for (const char* name : bankFileNames)
            if (win::SameFileName(entry, QLatin1String(name)) && !door.removeOwn(QDir(root).filePath(entry)).ok())
                cleared = false;
    return cleared;
}

namespace {

const QString basesKey = QStringLiteral("Supports");

} // namespace

void RememberRemittanceBase(const QString& base)
{
    if (base.isEmpty())
        return;
    const QString stored = storedPath(QDir(base).absolutePath());
    QStringList bases = ReadRemittanceNote(noteSection, basesKey).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (bases.contains(stored))
        return;
    bases << stored;
    WriteRemittanceNote(noteSection, basesKey, bases.join(QLatin1Char('\n')));
}

QStringList RememberedRemittanceBases()
{
    QStringList bases;
    for (const QString& stored : ReadRemittanceNote(noteSection, basesKey).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        bases << resolvedPath(stored);
    return bases;
}

QStringList SettleRemittanceFilesAtOpening(dao::Database& database, const QStringList& bases, QStringList* left)
{
    QStringList notRemoved;
    const auto committed = [&](qint32 n) { return RemittanceNumberExists(database, n); };
    QStringList removed;
    QStringList places = RememberedRemittanceBases();
    for (const QString& base : bases)
        if (!base.isEmpty() && !places.contains(base))
            places << base;
    for (const QString& base : places)
        removed << SettleUnfinishedFiles(base, committed);
    notRemoved << SettleCommittedUnfinishedFiles(database);
    // Every number a note names: one no remittance has was cancelled, its file never to reach a bank.
    static const QRegularExpression pattern(QStringLiteral("^(?:Remise|Fichier|EnCours)-(\\d+)$"),
        QRegularExpression::CaseInsensitiveOption);
    std::set<qint32> numbers;
    for (const QString& key : RemittanceNoteKeys(noteSection) + UnsentNoteKeys()) {
        const QRegularExpressionMatch match = pattern.match(key.trimmed());
        if (match.hasMatch())
            numbers.insert(match.captured(1).toInt());
    }
    for (const qint32 number : numbers) {
        if (committed(number))
            continue;
        const UnfinishedNote note = unfinishedNote(number);
        const bool own = checkUnfinishedFile(note, number) == NotedFile::Own;
        const QString kept = DropUnfinishedFile(number);
        if (own && !QFileInfo::exists(note.temporary))
            removed << note.temporary;
        if (!kept.isEmpty())
            notRemoved << kept;
        removed << RemoveRemittanceFiles(number, QStringList());
        ForgetUnsentFile(number);
    }
    if (left)
        *left << notRemoved;
    return removed;
}

QStringList TidyRemittanceFilesAtOpening(QStringList* left)
{
    business::RecordServices& services = business::recordServices();
    const std::shared_ptr<dao::Database> database = services.Database();
    if (!database)
        return {};
    MoveProfileNotes(*database);
    // Under the write lock when the stations share one (without it a live run's file could go);
    // alone, nobody runs meanwhile.
    business::RecordTransaction transaction(services.Transactions());
    if (services.Transactions() && !transaction.begun())
        return {};
    const QStringList removed
        = SettleRemittanceFilesAtOpening(*database, { CompanyRemittanceBase(), DefaultRemittanceBase() }, left);
    if (transaction.begun())
        transaction.commit();
    return removed;
}

} // namespace fo::remittance
