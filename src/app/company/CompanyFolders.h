// The companies of a data folder: safe codes, their folders, the list shown for a choice, and
// the creation of a new company folder from the reference files.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace fo::app {

inline constexpr int CompanyCodeSize = 8;

// A company code names one folder directly inside the data folder: 1 to 8 characters, no ".",
// no path separator, no ":" and no control character. Anything else (from a command line or a
// profile) is refused before it reaches the file system.
bool IsCompanyCode(const QString& code);

// The folder of the company ("/"-ended, spelled as on disk), or "" when the code is refused or
// no such folder exists.
QString CompanyFolderOf(const QString& dataFolder, const QString& code);
// A file of a folder whatever the case of its name on disk; "" when the name is refused.
QString FileInFolder(const QString& folder, const QString& name);
bool FileExistsInFolder(const QString& folder, const QString& name);
// Copies the reference database "name" into the company folder where it is missing, whole or not
// at all; another station doing the same at that moment is no failure. "" when done, else the
// reason naming the file.
QString CopyMissingDatabase(const QString& reference, const QString& companyFolder, const QString& name);

// A restore moves the company's folder aside as "<folder>.old" (".old1", ... when taken) and then
// puts the restored folder in its place. A station killed between the two leaves no company
// folder (and the restored one beside it, "<folder>.rst"): the latest folder moved aside is put
// back under its name. Also removes the temporary
// files an older rewrite of "Ste.Dat" left in the company folders ("Ste.Dat.XXXXXX"). Run at start
// and before a company opens; the names of the companies put back.
QStringList RepairCompanyFolders(const QString& dataFolder);

// Once the restored folder is in place, the files of the folder set aside that the backup did not
// hold join it (the journals excepted: they belong to the old databases). The restored folder
// names the folder set aside in this file until they have: a station killed meanwhile leaves it,
// and the repair finishes the moves.
QString RestoreMovesFileName(); // ".restauration.tmp"
// The restored copy waiting beside the company ("<folder>.rst<n>") holds this file, naming the
// machine and process that made it: a copy whose process is dead on this machine is a leftover
// that the next restore, backup or start removes; any other folder of that name is left alone.
QString StagingMarkName(); // ".copie-restauration.tmp"
QByteArray StagingMarkText(qint64 pid); // "<machine>-<pid>"
// The restore that made the copy holds its mark's lock as long as it runs: a station of the same
// machine name, to which the process the mark names looks dead, still leaves a copy held.
bool HoldStagingMark(const QString& staging);
void ReleaseStagingMark(const QString& staging);
// Removes the copies of dead restores of this machine (the process gone, the mark's lock free);
// the folders removed.
QStringList RemoveDeadStagingFolders(const QString& dataFolder);
// Moves them; the folder set aside goes when it is left empty. False when some stay there.
// beforeEachMove runs before each move (where a killed station stops).
bool MoveFilesLeftAside(const QString& aside, const QString& restored, const std::function<void()>& beforeEachMove = {});

QString companyDatabaseName(); // "Vestrel.mdb"
QString paramDatabaseName(); // "PrmEdt.mdb"

struct CompanyEntry {
    QString code;
    QString name; // first line of its "Ste.Dat"
    // The list box line: the code padded to 8 characters, a tab, the name.
    QString listText() const;
};
// The code of a list line: its first 8 characters, trimmed.
QString CodeOfListText(const QString& line);

// Folders without "." of at most 8 characters whose "Ste.Dat" has a non-empty first line, in
// name order; the one named `leaveOut` is left out when given.
std::vector<CompanyEntry> ListCompanies(const QString& dataFolder, const QString& leaveOut = {});

// Creates the folder of a new company from the reference files of the data folder: copies of
// "Vestrel.mdb" and "PrmEdt.mdb", and "Ste.Dat" holding the name and the reference versions.
// "" when done, else the French reason; an existing company is never overwritten.
QString CreateCompanyFolder(const QString& dataFolder, const QString& code, const QString& name);

} // namespace fo::app
