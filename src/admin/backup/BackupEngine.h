// The backup and restore of a company folder: the standard method on a medium, the standard user
// methods (zip archive or copy with its manifest), the marker of origin and the stamp of the last
// backup. Windows supply the questions and the progress through the environment.
#pragma once

#include "platform/win/IoStatus.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace fo::win {
class Launcher;
}

namespace fo::admin {

// Where a path leads: a removable medium, a fixed or network folder, or nowhere usable.
enum class MediumKind { Removable, Fixed, Other };

struct BackupEnvironment {
    QString dataRoot;       // "/"-ended
    QString folderName;     // the open company's folder; empty: no company open
    QString executableName; // the marker of origin is this name + ".sgf"

    // ShowMessage: the 1-based button chosen, 0 when nothing was shown.
    std::function<int(const QString& text, const QString& title, const QString& buttons)> ask;
    // The input window: the text typed, nullopt when cancelled.
    std::function<std::optional<QString>(const QString& label, const QString& initial, const QString& title)> input;
    std::function<void()> unloadCompany;
    std::function<void()> openCompany;
    // Around a restore over the open company: before it is unloaded, and once the restored
    // company is open (what follows from the data it replaced: the linked balances).
    std::function<void()> beforeRestore;
    std::function<void()> afterRestore;
    // Once the restored folder is whole and proven, before it takes the target's place: notes
    // there what afterRestore owes when it replaces the open company, and drops what the archive
    // noted for another time (false stops the restore, the target left as it was).
    std::function<bool(const QString& restoredFolder, bool replacing)> beforeSwap;
    // Progress of the window: total, then each step with its text, then the end.
    std::function<void(int total)> setProgress;
    std::function<void(int current, const QString& text)> doProgress;
    std::function<void()> finProgress;
    // The medium of a path and its free bytes (-1 unknown); empty: every path fixed, space unknown.
    std::function<MediumKind(const QString& path)> mediumKind;
    std::function<qint64(const QString& path)> freeSpace;
    // The clock; empty: the system's.
    std::function<QDateTime()> now;
    // Reads a key of the application profile (the user methods); empty: no methods.
    std::function<QString(const QString& section, const QString& key)> readProfile;
    // Starts the advanced methods' commands; none: they cannot run.
    fo::win::Launcher* launcher = nullptr;
    // Asked between the commands of an advanced method: True stops it (no stamp written).
    std::function<bool()> interrupted;
    // The folder the open company's accounting transfer writes into ("/"-ended); empty: the
    // company folder.
    std::function<QString()> transferFolder;
    // The folder another company of the data folder transfers into, read from its own settings as
    // its transfer reads them ("/"-ended); empty: none known.
    std::function<QString(const QString& companyFolder)> companyTransferFolder;
};

class BackupEngine {
public:
    explicit BackupEngine(BackupEnvironment environment);

    const BackupEnvironment& environment() const { return m_env; }
    QString sourceFolder() const; // data root + folder name + "/"

    // "1" backup, "2" restore.
    void setTypeSR(const QString& type) { m_typeSR = type; }
    const QString& typeSR() const { return m_typeSR; }
    bool isBackup() const { return m_typeSR != QLatin1String("2"); }

    // Set when a run ended its window (the window then closes).
    bool closeRequested() const { return m_closeRequested; }
    void clearCloseRequest() { m_closeRequested = false; }
    // The folder the last restore went into ("" when none was restored).
    const QString& restoredFolder() const { return m_restoredFolder; }

    // The text with its first "$Dossier" replaced by the folder name.
    QString SubstituteFolderName(const QString& text) const;
    // True when the name can be used for a new company folder (nothing is created).
    bool CreateCompanyFolder(const QString& name) const;

    // The marker of origin travels inside every backup made while it exists.
    QString markerName() const { return m_env.executableName + QStringLiteral(".sgf"); }
    void createMarker() const;
    void deleteMarker() const;
    // A marker name whose base differs from the executable name (case ignored).
    bool isForeignMarker(const QString& fileName) const;

    // The standard method on a medium (its folder), and one zip backup or restore.
    void SauveDisk(const QString& sourceFolder, const QString& target);
    void RestaureDisk(const QString& drive, const QString& targetFolder);
    int SetZip(const QString& sourceFolder, const QString& target);
    int GetZip(const QString& archive, const QString& targetFolder);
    // True when the medium can be written or read.
    bool TestDisk(const QString& drive);

    // Answer 0 go on, 1 go on with the restore confirmed, 2 stop (mode 0 backup, 1 restore).
    int CheckExistingBackup(const QString& path, bool compressed, int mode);
    void StandardBackup(const QString& target, bool compressed);
    void StandardRestore(const QString& source, bool compressed);
    // User method n (profile section "Méthode " + n) by the operation of TypeSR.
    void RunBackupOrRestore(int method);
    // Runs each line as one program with its arguments (no shell), then reopens the company.
    void RunAdvancedMethod(const QString& commands);

    // "svg.dat": the date and time of the last completed backup.
    static void writeBackupStamp(const QString& companyFolder, const QDateTime& when);
    static QString readBackupStamp(const QString& companyFolder);
    static QString stampText(const QDateTime& when); // "dd/MM/yyyy hh:mm:ss"

    // The manifest of a copy backup (one line, no line end).
    QByteArray manifest(const QDateTime& when) const;

    // Puts a complete restored folder in the place of the target: the target's files the backup
    // did not hold, and its sub-folders, are kept; on failure the target is left as it was.
    static bool databasesSound(const QString& folder);
    // A folder that can take the place of a company: its database there, every database sound.
    static bool restorable(const QString& folder);
    // betweenRenames runs once the target is moved aside, before the restored folder takes its
    // place: where a killed station stops (a station's start puts the target back).
    // beforeEachMove runs before each file of the old folder joins the restored one.
    static bool swapIn(const QString& staging, const QString& target, const std::function<void()>& betweenRenames = {},
        const std::function<void()>& beforeEachMove = {});
    // The accounting transfer's files of the company that the backup did not hold (those not in
    // the restored folder): written by a transfer after the backup, whose marks the restored
    // database no longer has, so the next transfer would write their entries again. Before the
    // swap they are copied into a folder of the restored one, marked pending; returns where that
    // folder will be ("" when none). After the swap, and at each opening for a restore killed in
    // between, finishTransferSetAsides removes from the company the files equal to their copies.
    // A transfer folder outside the company is no part of the backup: the backup holds the record
    // of its files (names, lengths, contents' digests) instead. The restore sets aside what runs
    // ahead of that record and puts back, once swapped, each file as long as it was then (the
    // files only grow, the package taking them whole); a file the package took stays taken.
    // The record is believed of the folder the company's settings name only (transferFolder, ""
    // for none): an archive may name any other.
    // False when the copies could not be written (the restore then stops).
    // Another company may name the same folder: only the ranges this company's transfers noted
    // (transfer::WrittenRangesNoteName) and still holding their bytes are its own; a file whose
    // later bytes are none of them stays as it is, named in leftInPlace.
    // A company with no note at all (its transfers made before the note existed) owns those later
    // bytes as before, unless sharedFolder (another company of the data folder names the folder).
    static bool copyLaterTransferFilesAside(const QString& staging, const QString& target, const QDateTime& when,
        QString* aside, const QString& transferFolder = {}, QStringList* leftInPlace = nullptr, bool sharedFolder = true);
    static QString leftInPlaceText(const QStringList& files);
    static void finishTransferSetAsides(const QString& company);
    // The record of an outside transfer folder's files, written into the company folder for the
    // time of a backup; "" when the folder is the company's.
    static QString transferRecordName() { return QStringLiteral("EtatTransfert.txt"); }
    static QByteArray transferRecord(const QString& companyFolder, const QString& transferFolder);
    static QString setAsideText(const QString& folder);
    // A new empty folder beside the target, for a restore to be completed in.
    static QString makeStaging(const QString& target);
    // Brings the databases of a restored folder to the journal mode the opening uses; the name
    // of one that cannot be, or "".
    static QString bringToOpeningJournal(const QString& folder);
    // Beside an archive: when the run began and the user's files of the library's temporary shape.
    static QString partialArchivesNoteName(const QString& archive);

    static QString restoreTitle() { return QStringLiteral("Restauration"); }
    static QString backupTitle() { return QStringLiteral("Sauvegarde"); }
    static QString foreignBackupText();
    static QString notWholeText();

private:
    int ask(const QString& text, const QString& title, const QString& buttons = {}) const;
    void call(const std::function<void()>& f) const;
    QDateTime now() const;
    MediumKind mediumKind(const QString& path) const;
    bool askNewFolder(QString* folder);
    bool companyWhole(const QString& source) const;
    // What backups killed while writing the archive left beside it.
    static void removePartialArchives(const QString& archive);
    static win::IoStatus notePartialArchives(const QString& archive);
    // Adds to the note the library's file of this run once it is there; false while it is not.
    static bool noteOwnPartialArchive(const QString& archive);
    static QString refusedDatabaseText(const QString& name);
    // The first of the company's main tables a program's company database lacks, or "".
    static QString missingCompanyTable(const QString& folder);
    static QString missingTableText(const QString& table);
    void finishSwap(const QString& target);
    // Before the company is unloaded: the record of its outside transfer folder ("" for none).
    QByteArray currentTransferRecord(const QString& source) const;
    // The transfer folder the open company's settings name, read before it is unloaded.
    QString settingsTransferFolder() const;
    // Whether a company of the data folder other than the target names that transfer folder in its
    // settings, the real places compared (links resolved).
    bool transferFolderNamedByAnother(const QString& transferFolder, const QString& target) const;
    // Writes it into the company folder for the backup (or removes an older one); false on failure.
    bool placeTransferRecord(const QString& source, const QByteArray& record) const;
    void dropEmptyNewFolder(const QString& target) const;
    int askOverwriteOrNew(const QString& savedName, const std::function<bool()>& manifestCheck);
    bool checkManifest(const QString& copyFolder);
    void copyBackup(const QString& target);
    void copyRestore(const QString& copyFolder, const QString& target);
    QString targetOfRestore() const;
    // True when the restore goes over the open company (not into a new folder).
    bool replacesOpenCompany(const QString& targetFolder) const;

    BackupEnvironment m_env;
    QString m_typeSR = QStringLiteral("1");
    QString m_newFolder; // the folder a restore goes into when the user chose a new one
    QString m_restoredFolder;
    bool m_closeRequested = false;
};

} // namespace fo::admin
