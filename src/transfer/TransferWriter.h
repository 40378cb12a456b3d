// Writes the prepared lines into the accounting package's files and marks what was written, all
// or nothing: the files change only when the marks are committed, and the marks only when every
// file is in place. A station killed in between leaves a journal of the files' lengths, and the
// next run cuts back what a run whose marks were never committed wrote.
#pragma once

#include "EntryPreparation.h"
#include "TransferFiles.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace fo::transfer {

// The progress panel of the transfer window.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    virtual void Aff_Form(int show) = 0;
    virtual void Aff_Ecriture(const QString& date, const QString& account, const QString& label, const QString& debit,
        const QString& credit)
        = 0;
};

// Error numbers of our own refusals; the others are the engine's or the file system's.
inline constexpr int UnbalancedPieceError = 20001;
inline constexpr int AlreadyTransferredError = 20002;
// A payment changed or deleted by another station between the preparation and the writing.
inline constexpr int ChangedSincePreparedError = 20003;
// A transfer killed while it put its files in place left them in a state it cannot undo.
inline constexpr int InterruptedTransferError = 20004;
// A text of a line holds a character the Windows-1252 files cannot carry.
inline constexpr int UncarriedTextError = 20005;
inline constexpr int FileWriteError = 75; // "Erreur d'accès au chemin/fichier"

// Beside the accounting files while a run puts them in place: the lengths it takes them from and
// to, for the next run to undo it if its marks were never committed.
inline const QString TransferJournalName = QStringLiteral("TRANSFERT.JNL");

// In the company folder, for a transfer folder outside it (which other companies may name too):
// each range a run of this company appended to a file there, "<name>\t<from>\t<to>\t<digest>"
// a line, noted before the files are put in place. A restore takes out of that folder only the
// ranges it proves this company wrote: noted, and holding the noted bytes still (a company with no
// note at all, its transfers older than it: all its later bytes, unless another company names the folder).
inline const QString WrittenRangesNoteName = QStringLiteral("TransfertsEcrits.txt");

struct WrittenRange {
    QString file; // its name in the transfer folder
    qint64 from = 0, to = 0;
    QByteArray digest; // SHA-1 of the bytes, in hex
};
std::vector<WrittenRange> ReadWrittenRanges(const QString& companyFolder);

struct TransferOutcome {
    int error = 0;
    QString text;
    int records = 0; // records appended over all files
    bool nothingToWrite = false;
    QStringList files; // full paths of the files written, in name order

};

// Under the station lock, what a run killed after writing its journal left in the folder is cut
// back, or the run stops with InterruptedTransferError when the package may have taken it. Run at
// the company's opening as well as before each transfer: the package may read the folder meanwhile.
TransferOutcome RecoverInterruptedTransfer(const TransferEnvironment& env, const TransferParameters& parameters);

// noPreview: the run went without preview, so an empty table is reported here.
TransferOutcome WriteTransferFiles(const TransferEnvironment& env, const TransferParameters& parameters,
    const PreparationResult& prepared, bool noPreview, TransferProgress* progress = nullptr);

// "!#Un problême est survenu durant le transfert.@Le traitement est annulé :@" + text (number).
QString TransferFailureText(const TransferOutcome& outcome);
// The end of a transfer that wrote records: how many and into which files.
QString TransferDoneText(const TransferOutcome& outcome);
inline const QString TransferFailureTitle = QStringLiteral("Erreur durant le transfert comptable");

} // namespace fo::transfer
