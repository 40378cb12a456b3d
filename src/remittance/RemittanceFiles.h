// Where a remittance's bank file lives. On a medium the bank reads it at the root. A file for the
// bank link gets a folder of its own named after its number, so a file kept for a later hand-over
// is never overwritten by the next remittance of the same kind; it keeps the name the link
// expects ("LCR.BNQ", ...).
#pragma once

#include "platform/win/FileDoor.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace fo::dao {
class Database;
}

namespace fo::remittance {

// A path inside the company folder is kept relative to it (stations reach the folder by paths
// of their own), one outside as it is; and back.
QString StoredCompanyPath(const QString& path);
QString ResolvedCompanyPath(const QString& stored);

// The one way to the remittances' files: inside the company's folder, the folders the settings
// name, those its runs wrote in (media among them) and more, every link resolved; within the data
// folder only this company's own.
win::FileDoor RemittanceDoor(const QStringList& more = {});

// Makes the folder the settings name for the bank files through that door; the reason, naming
// it, when it cannot be (another company's folder, a full or read-only disk).
win::IoStatus MakeRemittanceBase(const QString& folder);

// "<base>/Remise-<n>".
QString RemittanceFolder(const QString& base, qint32 number);

// The folder a new remittance's file goes in: "<base>/Remise-<n>", or "Remise-<n>_<k>" when a
// number given again after a cancellation finds what the earlier one left there.
QString FreeRemittanceFolder(const QString& base, qint32 number);

// The folder the remittance folders go in when none is typed: the station's preference, else
// "Remises" in the company folder (the ETEBAC link's files go there too).
QString CompanyRemittanceBase();
QString DefaultRemittanceBase();

// The company profile remembers where each remittance's folder was made, for any station that
// cancels it later (stations may write to folders of their own).
void RememberRemittanceFolder(qint32 number, const QString& folder);
// Its file by its full path and a digest of its bytes (bytesFrom: the file holding them, when
// not yet at its place): a cancellation then takes that file only. Outside the company folder
// the file is removed only while it still has those bytes.
void RememberRemittanceFile(qint32 number, const QString& filePath, const QString& bytesFrom = QString());
QString RememberedRemittanceFolder(qint32 number);
// A file written at the root of a medium, with a digest of its bytes: a later remittance may
// replace it there, and its file is then not this one's to remove.
// bytesFrom: the file holding its bytes, when not yet at its place.
void RememberMediumFile(qint32 number, const QString& filePath, const QString& bytesFrom = QString());

// Removes the bank files the program writes from the remittance's folder, then the folder when
// nothing else is left in it; other files are never touched. The places looked at: the folder
// remembered for it, else each base's "Remise-<n>"; a medium's file only while unchanged.
// Returns the folders (and medium files) removed.
QStringList RemoveRemittanceFiles(qint32 number, const QStringList& bases);

// What the profile says of a remittance's file, read while its number is still held: once
// freed, another station may give it to a remittance of its own.
struct RemittanceFilePlaces {
    QString folder; // its folder, or its file in it
    QString medium; // a medium's file and its digest
};
RemittanceFilePlaces RememberedRemittanceFiles(qint32 number);
// refusals: why the remittance's own file could not go (the disk's reason, a link), naming it; a
// file that is no longer its own (another remittance's since) stays without a word.
QStringList RemoveRemittanceFiles(
    qint32 number, const RemittanceFilePlaces& known, const QStringList& bases, QStringList* refusals = nullptr);

// A file is written under a temporary name in the remittance's base folder, "~Remise-<n>.<name>.
// XXXXXX", and given its own name once the remittance is committed. Before the commit the
// profile notes it (under the write lock); UnfinishedFileTemplate gives the name to write to.
QString UnfinishedFileTemplate(const QString& base, qint32 number, const QString& fileName);
void RememberUnfinishedFile(qint32 number, const QString& temporaryPath, const QString& path, bool onMedium);
// Once placed (or dropped), the note goes and the file is remembered where it is.
void FinishUnfinishedFile(qint32 number, const QString& temporaryPath, const QString& path, bool onMedium);
void ForgetUnfinishedFile(qint32 number, const QString& temporaryPath);
// Called under the write lock by a remittance that takes a number no remittance has: a note for it
// is a run killed before its commit, whose file goes, never to be named as this one's. A file the
// note names that is not the program's own (see below) stays where it is: its line for the user.
// A note is believed of a file only when it is a plain file of the name the run gives it, of the
// length and digest noted when it was written; an older version's note, without them, only for a
// file inside the company folder. The file is named only at its remittance's place.
QString DropUnfinishedFile(qint32 number);
// What a station killed before or after its commit left in the base folder: the file of a
// committed remittance gets its own name, any other goes. Run under the write lock, so that no
// live run stands between its note and its commit. Returns the files removed.
QStringList SettleUnfinishedFiles(const QString& base, const std::function<bool(qint32)>& committed);

// The file a station killed between the commit of a remittance and the naming of its file left
// under its temporary name: given its own name. Only for a committed remittance.
bool PlaceCommittedUnfinishedFile(qint32 number, const QString& path);

// At the opening of the company: every file of a committed remittance that a station killed
// before naming it left under its temporary name gets its name.
// Returns the lines of the files left where they are.
QStringList SettleCommittedUnfinishedFiles(dao::Database& database);
// A file the bank link may be handed for a remittance: a bank file's name in that remittance's
// folder inside the company folder, a plain file (or none yet), never a link.
bool IsRemittanceLinkFile(qint32 number, const QString& path);
// Said at the opening when notes named files that were left where they are; "" when none.
QString FilesLeftInPlaceText(const QStringList& left);

// The folders runs wrote their files in (media among them), for the opening to look at.
void RememberRemittanceBase(const QString& base);
QStringList RememberedRemittanceBases();

// At the opening, under the write lock (no live run stands between its file and its commit):
// what killed runs left under a temporary name in any folder used, and the files of
// remittances that are not in Remise (cancelled by a station killed before removing them), go;
// a committed remittance's file gets its name. Returns the files removed.
// left: the lines of the files notes named and that were left where they are.
QStringList SettleRemittanceFilesAtOpening(
    dao::Database& database, const QStringList& bases, QStringList* left = nullptr);
// The same on the open company, in a station transaction, with the company's and the station's
// folders; the notes an older version kept in the profile are moved first.
QStringList TidyRemittanceFilesAtOpening(QStringList* left = nullptr);

// A folder standing for a medium: whether its root holds files, and the question asked then.
bool MediumHoldsFiles(const QString& root);
QString MediumNotEmptyText(const QString& root);
QString MediumNotClearedText();
// Removes the bank files the program writes at the medium's root; other files stay (a folder
// may stand for the medium). False when one of them cannot be removed.
bool ClearMedium(const QString& root);

} // namespace fo::remittance
