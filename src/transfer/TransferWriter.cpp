// All-or-nothing writing of the transfer files and the transferred marks.
#include "TransferWriter.h"

#include "EntryLabels.h"

#include "core/stations/StationTransactions.h"
#include "platform/win/CodePage.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/FileDoor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <map>
#include <memory>
#include <set>

namespace fo::transfer {

namespace {

struct PaymentState {
    QString typeTiers, modeP;
    qint32 numRemise = 0;
    bool flImpaye = false;
    bool flTransfert = false, annex = false, transEdition = false;
    bool changed = false;
};

class Transaction {
public:
    explicit Transaction(const TransferEnvironment& env) : m_env(env) {}
    ~Transaction()
    {
        if (m_open)
            rollback();
    }
    void begin()
    {
        if (m_env.transactions) {
            if (m_env.transactions->BeginTransaction() != core::StatusOk)
                throw vb::RuntimeError(3260, QStringLiteral("Les données sont verrouillées par un autre poste."));
        } else {
            m_env.database->workspace().BeginTrans();
        }
        m_open = true;
    }
    void commit()
    {
        if (m_env.transactions) {
            if (m_env.transactions->CommitTransaction(true) != core::StatusOk)
                throw vb::RuntimeError(3218, QStringLiteral("La validation des marques de transfert a échoué."));
        } else {
            m_env.database->workspace().CommitTrans();
        }
        m_open = false;
    }
    void rollback()
    {
        m_open = false;
        try {
            if (m_env.transactions)
                m_env.transactions->RollbackTransaction();
            else
                m_env.database->workspace().Rollback();
        } catch (const std::exception&) {
        }
    }

private:
    const TransferEnvironment& m_env;
    bool m_open = false;
};

bool systemSync(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// New file contents put in place together; every original comes back when one step fails.
// A file that could not be written: the medium's reason when the system gave one (full disk,
// read-only medium, no right), else the plain text. errno is read at once, cleared before the write.
[[noreturn]] void notWritten(const QString& path)
{
    const int error = errno;
    if (win::IsDiskFullError(error) || win::IsReadOnlyError(error) || error == EACCES || error == EPERM)
        throw vb::RuntimeError(FileWriteError, win::FileReasonText(error, path));
    throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + path + QStringLiteral(" ne peut être écrit."));
}

// The door of the transfer folder a file of the run lies in: the folder comes from the settings.
win::FileDoor doorOf(const QString& path) { return win::FileDoor(QFileInfo(path).absolutePath()); }

// A file the door would not open: a medium's reason names the file of the run, the door's own
// refusal (a link, a case twin) names the place it refused.
[[noreturn]] void openRefused(const win::IoStatus& status, const QString& path)
{
    if (win::IsDiskFullError(status.error) || win::IsReadOnlyError(status.error) || status.error == EACCES || status.error == EPERM) {
        errno = status.error;
        notWritten(path);
    }
    throw vb::RuntimeError(FileWriteError, status.message);
}

// The file under the spelling its folder lists ("ecrbq.dat" left by the accounting package is the
// file "ECRBQ.DAT": names equal but for case are one name, also on a share that finds either
// spelling); the exact spelling wins, the name as given when absent.
QString spelledAsFound(const QString& path)
{
    const QFileInfo info(path);
    const QStringList entries
        = QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (entries.contains(info.fileName()))
        return path;
    for (const QString& entry : entries)
        if (win::SameFileName(entry, info.fileName()))
            return info.absolutePath() + QLatin1Char('/') + entry;
    return path;
}

class FileSwap {
public:
    explicit FileSwap(std::function<bool(const QString&)> sync)
        : m_sync(sync ? std::move(sync) : std::function<bool(const QString&)>(systemSync))
    {
    }
    ~FileSwap() { restore(); }
    // Puts every original back now, while the caller still holds the lock: another station let
    // in first would write its own new files under the same names.
    void undo() { restore(); }

    // A new file beside the journal's, holding its whole records; the caller appends to it.
    QFile* open(const QString& named, int recordLength)
    {
        const QString path = spelledAsFound(named);
        const QString temp = path + QStringLiteral(".new~");
        // A link under either name may lead to another company's file: never read in, never
        // written through.
        const win::FileDoor door(QFileInfo(path).absolutePath());
        for (const QString& place : { path, temp })
            if (const win::IoStatus status = door.check(place); !status.ok())
                throw vb::RuntimeError(FileWriteError, status.message);
        auto out = std::make_unique<QFile>();
        if (const win::IoStatus status = door.openForWriting(temp, out.get()); !status.ok())
            openRefused(status, path);
        QFile existing(path);
        const bool existed = existing.exists();
        // Entered first, so that a failure below still removes the new file.
        m_files.push_back({ path, temp, existed, existing.size(), 0, false, nullptr });
        m_files.back().file = std::move(out);
        QFile* file = m_files.back().file.get();
        if (existed) {
            if (!existing.open(QIODevice::ReadOnly))
                throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + path + QStringLiteral(" est inaccessible."));
            // New records follow the last whole record.
            qint64 left = existing.size() / recordLength * recordLength;
            m_files.back().oldLength = left;
            QByteArray chunk;
            while (left > 0) {
                chunk = existing.read(std::min<qint64>(left, 1 << 20));
                errno = 0;
                if (chunk.isEmpty() || file->write(chunk) != chunk.size())
                    notWritten(path);
                left -= chunk.size();
            }
        }
        return file;
    }

    void closeAll()
    {
        for (Entry& e : m_files) {
            if (!e.file)
                continue;
            errno = 0;
            const bool ok = e.file->flush();
            const int flushError = errno;
            e.file->close();
            // On the disk before the marks that say it was written are committed.
            const bool failed = !ok || e.file->error() != QFileDevice::NoError || !m_sync(e.temp);
            e.file.reset();
            if (failed) {
                errno = flushError;
                notWritten(e.path);
            }
        }
    }

    // Each new file replaces its journal's in one rename: at no moment is a journal's file missing.
    void putInPlace()
    {
        closeAll();
        for (Entry& e : m_files) {
            if (const win::IoStatus status = doorOf(e.path).renameOver(e.temp, e.path, win::MarkOfFile(e.temp)); !status.ok())
                throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + e.path + QStringLiteral(" ne peut être remplacé.@")
                        + status.message);
            e.inPlace = true;
        }
        // The renames are entries of the folder: on the disk too, or a power loss may undo them.
        std::set<QString> folders;
        for (const Entry& e : m_files)
            folders.insert(QFileInfo(e.path).absolutePath());
        for (const QString& folder : folders)
            if (!m_sync(folder))
                throw vb::RuntimeError(FileWriteError, QStringLiteral("Le dossier ") + folder + QStringLiteral(" ne peut être écrit."));
    }

    // Before the first rename: which lengths each file goes from and to, under the run's token,
    // so that a run killed before its marks are committed can be cut back by the next one.
    void writeJournal(const QString& folder, const QString& token)
    {
        QByteArray text = token.toUtf8() + '\n';
        for (const Entry& e : m_files)
            text += QFileInfo(e.path).fileName().toUtf8() + '\t' + QByteArray::number(e.existed ? 1 : 0) + '\t'
                + QByteArray::number(e.foundLength) + '\t' + QByteArray::number(e.oldLength) + '\t' + QByteArray::number(QFileInfo(e.temp).size()) + '\n';
        const QString path = folder + TransferJournalName;
        const QString temp = path + QStringLiteral(".new~");
        const win::FileDoor door = doorOf(path);
        QFile out;
        if (const win::IoStatus opened = door.openForWriting(temp, &out); !opened.ok())
            openRefused(opened, path);
        errno = 0;
        const bool written = out.write(text) == text.size() && out.flush();
        const int writeError = errno;
        out.close();
        if (!written || !m_sync(temp)) {
            door.removeOwn(temp);
            errno = writeError;
            notWritten(path);
        }
        if (const win::IoStatus status = door.renameOver(temp, path, win::MarkOfBytes(text)); !status.ok()) {
            door.removeOwn(temp);
            throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + path + QStringLiteral(" ne peut être écrit.@") + status.message);
        }
        m_journal = path;
        if (!m_sync(QFileInfo(path).absolutePath()))
            throw vb::RuntimeError(FileWriteError, QStringLiteral("Le dossier ") + folder + QStringLiteral(" ne peut être écrit."));
    }

    // What each file gains: its name, the length its new records start at and end at, their digest.
    std::vector<WrittenRange> appended() const
    {
        std::vector<WrittenRange> ranges;
        for (const Entry& e : m_files) {
            QFile temp(e.temp);
            if (!temp.open(QIODevice::ReadOnly) || !temp.seek(e.oldLength))
                notWritten(e.path);
            const QByteArray added = temp.readAll();
            ranges.push_back({ QFileInfo(e.path).fileName(), e.oldLength, e.oldLength + added.size(), win::MarkOfBytes(added).digest });
        }
        return ranges;
    }

    QStringList paths() const
    {
        QStringList all;
        for (const Entry& e : m_files)
            all << e.path;
        all.sort();
        return all;
    }

    // The marks are committed: the files stay, the journal has served.
    void keep()
    {
        m_files.clear();
        if (!m_journal.isEmpty())
            doorOf(m_journal).removeOwn(m_journal);
        m_journal.clear();
    }

private:
    struct Entry {
        QString path, temp;
        bool existed = false;
        qint64 foundLength = 0; // as found, a broken last record included
        qint64 oldLength = 0; // the whole records the journal's file held
        bool inPlace = false;
        std::unique_ptr<QFile> file;
    };

    // The old records are the beginning of each new file: cutting it back restores the file.
    void restore()
    {
        for (Entry& e : m_files)
            e.file.reset();
        bool whole = true;
        for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
            const win::FileDoor door = doorOf(it->path);
            if (it->inPlace) {
                if (it->existed)
                    whole = door.cut(it->path, it->oldLength).ok() && whole;
                else
                    whole = door.removeOwn(it->path).ok() && whole;
            }
            door.removeOwn(it->temp);
        }
        m_files.clear();
        // A file not cut back is left to the next run, which the journal tells.
        if (whole && !m_journal.isEmpty())
            doorOf(m_journal).removeOwn(m_journal);
        m_journal.clear();
    }

    std::vector<Entry> m_files;
    QString m_journal;
    std::function<bool(const QString&)> m_sync;
};

const QString CommittedRunProperty = QStringLiteral("TransfertComptableValide");

QString committedRun(dao::Database& db)
{
    const auto p = db.findProperty(dao::PropertyOwner::database(), CommittedRunProperty);
    return p ? p->Value.toString() : QString();
}

// Committed with the marks: the run whose files these marks go with.
void recordCommittedRun(dao::Database& db, const QString& token)
{
    const auto owner = dao::PropertyOwner::database();
    if (db.findProperty(owner, CommittedRunProperty))
        db.setProperty(owner, CommittedRunProperty, vb::Variant(token));
    else
        db.appendProperty(owner, dao::Property { CommittedRunProperty, dao::dbText, vb::Variant(token) });
}

// A name a run writes in the folder: "ECR" + journal + ".DAT" or "ECRITURE.WIN", nothing else.
bool isTransferFileName(const QString& name)
{
    static const QRegularExpression dat(QStringLiteral("^ECR[^/\\\\:]*\\.DAT$"), QRegularExpression::CaseInsensitiveOption);
    return name.compare(WinFileName, Qt::CaseInsensitive) == 0
        || (dat.match(name).hasMatch() && !name.contains(QLatin1String("..")));
}

// The journal written again in one rename: its first line then says the cut has begun.
void rewriteJournal(const QString& journal, const QByteArray& text, const std::function<bool(const QString&)>& sync)
{
    const QString temp = journal + QStringLiteral(".new~");
    const win::FileDoor door = doorOf(journal);
    QFile out;
    if (const win::IoStatus opened = door.openForWriting(temp, &out); !opened.ok())
        openRefused(opened, journal);
    errno = 0;
    const bool written = out.write(text) == text.size() && out.flush();
    const int writeError = errno;
    out.close();
    bool renamed = false;
    if (written && sync(temp))
        renamed = door.renameOver(temp, journal, win::MarkOfBytes(text)).ok();
    if (!written || !renamed || !sync(QFileInfo(journal).absolutePath())) {
        errno = written ? 0 : writeError;
        notWritten(journal);
    }
}

// Under the lock, before anything is written: a run killed after writing its journal and before
// its marks were committed left it; its records are cut off, since its payments are still to
// transfer and would be written twice. Only what the journal proves untouched by the accounting
// package is cut or left: a file renamed into place and gone or changed since (the package took
// it) stops the run, the user told to check.
void recoverInterruptedRun(const TransferEnvironment& env, const QString& folder, const std::function<bool(const QString&)>& sync)
{
    const QString journal = folder + TransferJournalName;
    const win::FileDoor door = doorOf(journal);
    door.removeOwn(journal + QStringLiteral(".new~"));
    QFile in(journal);
    if (!in.exists())
        return;
    // A served journal is removed by its own station after its commit, out of the lock: gone
    // meanwhile, it has nothing to tell.
    if (!in.open(QIODevice::ReadOnly) && in.exists())
        throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + journal + QStringLiteral(" est inaccessible."));
    if (!in.isOpen())
        return;
    const QByteArray text = in.readAll();
    in.close();
    QList<QByteArray> rows = text.split('\n');
    const QList<QByteArray> head = rows.value(0).trimmed().split('\t');
    const QString token = QString::fromUtf8(head.value(0));
    // Set once every file passed the checks below: what is missing or cut back since is this
    // recovery's own work, killed half way.
    const bool cutting = head.value(1) == "cut";
    if (token.isEmpty() || token != committedRun(*env.database)) {
        struct Cut {
            QString path;
            bool existed;
            qint64 foundLength, oldLength, newLength;
        };
        std::vector<Cut> cuts;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QList<QByteArray> f = rows[i].split('\t');
            if (f.size() != 5)
                continue;
            const QString name = QString::fromUtf8(f[0]);
            // A journal the program did not write may name any file: none of it is touched.
            if (!isTransferFileName(name) || QFileInfo(folder + name).isSymLink()
                || (QFileInfo::exists(folder + name) && !QFileInfo(folder + name).isFile()))
                throw vb::RuntimeError(InterruptedTransferError,
                    QStringLiteral("Le fichier %1 nomme le fichier %2, qu'un transfert n'écrit pas : aucun fichier n'a "
                                   "été modifié. Supprimez le fichier %1 pour transférer à nouveau.")
                        .arg(QDir::toNativeSeparators(journal), name));
            cuts.push_back({ folder + name, f[1] == "1", f[2].toLongLong(), f[3].toLongLong(), f[4].toLongLong() });
        }
        const auto sizeOf = [](const QString& path) {
            const QFileInfo info(path);
            return info.exists() ? info.size() : qint64(-1);
        };
        // Every file checked before any is touched: a refusal leaves them all as found. The file
        // named is one that changed, else one that went.
        QString unproven;
        for (const Cut& c : cuts) {
            const qint64 size = sizeOf(c.path);
            const bool untouched = c.existed ? size == c.foundLength : size < 0;
            // Its new file still beside it, whole: never renamed, never seen by the package.
            const bool neverPlaced = untouched && sizeOf(c.path + QStringLiteral(".new~")) == c.newLength;
            const bool cutAlready = cutting && (c.existed ? size == c.oldLength || size == c.foundLength : size < 0);
            if (size != c.newLength && !neverPlaced && !cutAlready && (unproven.isEmpty() || size >= 0))
                unproven = c.path;
        }
        if (!unproven.isEmpty())
            throw vb::RuntimeError(InterruptedTransferError,
                QStringLiteral("Un transfert interrompu avant sa fin a laissé ses écritures dans le fichier %1, "
                               "qui a changé depuis. Vérifiez si la comptabilité les a reprises, puis supprimez "
                               "le fichier %2 pour transférer à nouveau.")
                    .arg(QDir::toNativeSeparators(unproven), QDir::toNativeSeparators(journal)));
        if (!cutting) {
            rows[0] = token.toUtf8() + "\tcut";
            rewriteJournal(journal, rows.join('\n'), sync);
        }
        for (const Cut& c : cuts) {
            door.removeOwn(c.path + QStringLiteral(".new~"));
            if (sizeOf(c.path) != c.newLength)
                continue;
            // Named by the journal: cut or removed at the folder's door only.
            const bool cut = c.existed ? door.cut(c.path, c.oldLength).ok() && sync(c.path) : door.removeOwn(c.path).ok();
            if (!cut)
                throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + c.path + QStringLiteral(" ne peut être écrit."));
        }
        if (!sync(QFileInfo(journal).absolutePath()))
            throw vb::RuntimeError(FileWriteError, QStringLiteral("Le dossier ") + folder + QStringLiteral(" ne peut être écrit."));
    }
    if (!door.removeOwn(journal).ok() && QFile::exists(journal))
        throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + journal + QStringLiteral(" ne peut être supprimé."));
}

// Notes in the company folder the ranges this run appends to a folder outside it; the ranges noted
// before that a file no longer reaches are dropped.
void noteWrittenRanges(const TransferEnvironment& env, const QString& folder, const std::vector<WrittenRange>& added)
{
    if (env.companyFolder.isEmpty() || QFileInfo(folder).canonicalFilePath() == QFileInfo(env.companyFolder).canonicalFilePath())
        return;
    QByteArray text;
    const auto line = [](const WrittenRange& r) {
        return r.file.toUtf8() + '\t' + QByteArray::number(r.from) + '\t' + QByteArray::number(r.to) + '\t' + r.digest + '\n';
    };
    for (const WrittenRange& r : ReadWrittenRanges(env.companyFolder))
        if (QFileInfo(QDir(folder).filePath(r.file)).size() >= r.to)
            text += line(r);
    for (const WrittenRange& r : added)
        if (r.to > r.from)
            text += line(r);
    const QString path = env.companyFolder + WrittenRangesNoteName;
    if (const win::IoStatus status = win::FileDoor(env.companyFolder).replace(path, text); !status.ok())
        throw vb::RuntimeError(FileWriteError, status.message);
}

// The folder the profile names may be another company's (a restored archive, a hand edit): its
// accounting files are that company's, never cut back nor written to. "" when it is not.
QString foreignCompanyFolder(const TransferEnvironment& env, const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || dir.entryList({ QStringLiteral("Vestrel.mdb") }, QDir::Files | QDir::Hidden).isEmpty())
        return {};
    // The company's own folder, or the data folder holding the companies' reference base.
    const QString own = QFileInfo(env.companyFolder).canonicalFilePath();
    const QString data = QFileInfo(QDir(env.companyFolder).absoluteFilePath(QStringLiteral(".."))).canonicalFilePath();
    if (!own.isEmpty() && (dir.canonicalPath() == own || dir.canonicalPath() == data))
        return {};
    return QStringLiteral("Le dossier de transfert %1 est celui d'une autre société : aucun fichier n'y a été "
                          "modifié. Corrigez le dossier du transfert comptable.")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(dir.absolutePath())));
}

void reached(const TransferEnvironment& env, const char* stage)
{
    if (env.writingStage)
        env.writingStage(QLatin1String(stage));
}

bool boolValue(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return !v.isNull() && v.toBool();
}

class Marking {
public:
    Marking(const TransferEnvironment& env, const TransferParameters& p, const PreparationResult& prepared)
        : m_env(env), m_p(p), m_prepared(prepared)
    {
        m_payments = env.database->OpenRecordset(QStringLiteral("Reglement"), dao::dbOpenTable);
        m_payments->setIndex(QStringLiteral("NumRgl"));
        m_remittances = env.database->OpenRecordset(QStringLiteral("Remise"), dao::dbOpenTable);
        m_remittances->setIndex(QStringLiteral("Numero"));
    }

    void markRemittance(qint32 numero)
    {
        if (numero != 0)
            m_remittanceMarks.insert(numero);
    }

    // A remittance whose own entries this run writes must still be untransferred: another
    // station that transferred it since it was read has written those entries already.
    void checkRemittance(qint32 numero)
    {
        if (numero == 0 || !m_remittancesChecked.insert(numero).second)
            return;
        m_remittances->Seek(QStringLiteral("="), numero);
        auto row = m_prepared.remittanceRows.find(numero);
        // Cancelled, or cancelled and made again under its number: its entries as prepared are
        // no longer its entries, and its new payments would be marked with them.
        if (row != m_prepared.remittanceRows.end() && m_remittances->NoMatch())
            throw vb::RuntimeError(ChangedSincePreparedError,
                QStringLiteral("La remise n° %1 a été supprimée par un autre poste depuis la préparation.").arg(numero));
        if (m_remittances->NoMatch())
            return;
        if (row != m_prepared.remittanceRows.end() && remittanceNow() != row->second)
            throw vb::RuntimeError(ChangedSincePreparedError,
                QStringLiteral("La remise n° %1 a été modifiée par un autre poste depuis la préparation.").arg(numero));
        auto read = m_prepared.remittancesRead.find(numero);
        const bool readTransferred = read != m_prepared.remittancesRead.end() && read->second;
        if (!readTransferred && boolValue(*m_remittances, "FlTransfert"))
            throw vb::RuntimeError(AlreadyTransferredError,
                QStringLiteral("La remise n° %1 a déjà été transférée par un autre poste.").arg(numero));
    }

    // The date of a remittance its payments' entries were dated with, read joined to them.
    void checkRemittanceDate(qint32 numero)
    {
        auto read = m_prepared.remittanceDatesRead.find(numero);
        if (read == m_prepared.remittanceDatesRead.end() || !m_datesChecked.insert(numero).second)
            return;
        m_remittances->Seek(QStringLiteral("="), numero);
        if (m_remittances->NoMatch())
            throw vb::RuntimeError(ChangedSincePreparedError,
                QStringLiteral("La remise n° %1 a été supprimée par un autre poste depuis la préparation.").arg(numero));
        if (remittanceNow().date != read->second)
            throw vb::RuntimeError(ChangedSincePreparedError,
                QStringLiteral("La remise n° %1 a été modifiée par un autre poste depuis la préparation.").arg(numero));
    }

    PaymentState* payment(qint32 numRgl)
    {
        auto it = m_states.find(numRgl);
        if (it != m_states.end())
            return &it->second;
        m_payments->Seek(QStringLiteral("="), numRgl);
        auto asRead = m_prepared.selectedRows.find(numRgl);
        const bool wasRead = asRead != m_prepared.selectedRows.end();
        // Entries built on a payment deleted since would reach accounting without it.
        if (m_payments->NoMatch() && wasRead)
            throw vb::RuntimeError(ChangedSincePreparedError,
                QStringLiteral("Le règlement n° %1 (%2) a été supprimé par un autre poste depuis la préparation.")
                    .arg(numRgl)
                    .arg(asRead->second.code));
        if (m_payments->NoMatch())
            return nullptr; // no longer there: skipped
        PaymentState s;
        s.typeTiers = m_payments->value(QStringLiteral("TypeTiers")).toString().toUpper();
        s.modeP = m_payments->value(QStringLiteral("ModeP")).toString().toUpper();
        const vb::Variant remise = m_payments->value(QStringLiteral("Numremise"));
        s.numRemise = remise.isNull() ? 0 : remise.toLong();
        s.flImpaye = boolValue(*m_payments, "FlImpaye");
        s.flTransfert = boolValue(*m_payments, "FlTransfert");
        s.annex = boolValue(*m_payments, "fltransfertannexe");
        s.transEdition = boolValue(*m_payments, "fltransedition");
        auto selected = m_prepared.selectedTransferred.find(numRgl);
        // Another station transferred it since this run read it: writing it again would count it twice.
        if (selected != m_prepared.selectedTransferred.end() && !selected->second && s.flTransfert)
            throw vb::RuntimeError(AlreadyTransferredError,
                QStringLiteral("Le règlement n° %1 a déjà été transféré par un autre poste.").arg(numRgl));
        // Its waiting-account entry or its remittance changed since it was read: another station
        // wrote entries for it, and these would go out a second time.
        auto read = m_prepared.selectedAnnex.find(numRgl);
        if (read != m_prepared.selectedAnnex.end() && (read->second.first != s.annex || read->second.second != s.numRemise))
            throw vb::RuntimeError(AlreadyTransferredError,
                QStringLiteral("Le règlement n° %1 a été transféré ou modifié par un autre poste depuis la préparation.")
                    .arg(numRgl));
        // Amount, currency, unpaid mark, account, date or third party changed: its entries as
        // prepared are no longer its entries, and marking it would keep the right ones out.
        if (wasRead && asReadNow() != asRead->second)
            throw vb::RuntimeError(ChangedSincePreparedError,
                QStringLiteral("Le règlement n° %1 (%2) a été modifié par un autre poste depuis la préparation.")
                    .arg(numRgl)
                    .arg(asRead->second.code));
        auto annex = m_prepared.annexMarks.find(numRgl);
        if (annex != m_prepared.annexMarks.end() && annex->second != s.annex) {
            s.annex = annex->second;
            s.changed = true;
        }
        return &m_states.emplace(numRgl, s).first->second;
    }

    // The current remittance row read as the preparation reads it.
    RemittanceAsRead remittanceNow() const
    {
        auto text = [&](const char* field) {
            const vb::Variant v = m_remittances->value(QLatin1String(field));
            return v.isNull() ? QString() : v.toString();
        };
        const vb::Variant date = m_remittances->value(QStringLiteral("Date"));
        const vb::Variant amount = m_remittances->value(QStringLiteral("Montant"));
        RemittanceAsRead r;
        r.date = date.isNull() || date.isEmpty() ? vb::Date() : date.toDate();
        r.montant = amount.isNull() || amount.isEmpty() ? vb::Currency() : amount.toCurrency();
        r.modeP = text("ModeP").toUpper();
        r.banque = text("Banque");
        r.caisse = text("caisse");
        r.option = text("Option").toUpper();
        r.devise = text("Devise");
        if (r.devise.isEmpty())
            r.devise = m_env.companyCurrency;
        return r;
    }

    // The current row read as the preparation reads it.
    PaymentAsRead asReadNow() const
    {
        auto text = [&](const char* field) {
            const vb::Variant v = m_payments->value(QLatin1String(field));
            return v.isNull() ? QString() : v.toString();
        };
        auto date = [&](const char* field) {
            const vb::Variant v = m_payments->value(QLatin1String(field));
            return v.isNull() || v.isEmpty() ? vb::Date() : v.toDate();
        };
        auto money = [&](const char* field) {
            const vb::Variant v = m_payments->value(QLatin1String(field));
            return v.isNull() ? vb::Currency() : v.toCurrency();
        };
        PaymentAsRead r;
        r.typeTiers = text("TypeTiers").toUpper();
        r.code = text("Code");
        r.compte = text("Compte");
        r.journal = text("Journal");
        r.modeP = text("ModeP").toUpper();
        r.devise = text("CodeDevise");
        if (r.devise.isEmpty())
            r.devise = m_env.companyCurrency;
        r.dateR = date("DateR");
        r.dateE = date("DateE");
        r.montantDev = money("MontantDev");
        r.montantPointe = money("montantpointe");
        r.flImpaye = boolValue(*m_payments, "FlImpaye");
        r.flAvoir = boolValue(*m_payments, "FlAvoir");
        r.flRembourse = boolValue(*m_payments, "flrembourse");
        return r;
    }

    void applyRules(PaymentState& s)
    {
        const bool supplier = s.typeTiers == QLatin1String("F");
        auto set = [&](bool& field, bool value) {
            if (field != value) {
                field = value;
                s.changed = true;
            }
        };
        const bool remitted = s.numRemise > 0;
        if (m_p.winTarget) {
            if (remitted) {
                if (!s.annex || supplier || s.modeP == QLatin1String("E"))
                    set(s.flTransfert, true);
            } else if (s.modeP == QLatin1String("E") || s.modeP == QLatin1String("B") || supplier
                // A customer's transfer is whole once written, as in the other file: left waiting,
                // the transfers section would enter it again at every run.
                || (s.typeTiers == QLatin1String("C") && s.modeP == QLatin1String("V"))) {
                set(s.flTransfert, true);
            } else if (s.modeP != QLatin1String("C")) {
                set(s.annex, true);
            } else {
                set(s.flTransfert, true);
            }
            return;
        }
        if (s.transEdition && !s.annex && !s.flTransfert) {
            set(s.annex, true);
            set(s.transEdition, false);
        }
        if (m_p.remis) {
            set(s.annex, false);
            set(s.flTransfert, true);
        } else if (remitted) {
            const QString m = s.modeP;
            if (!s.annex || supplier || m == QLatin1String("E")) {
                set(s.flTransfert, true);
            } else if ((m == QLatin1String("L") || m == QLatin1String("R") || m == QLatin1String("T") || s.flImpaye) && s.annex) {
                set(s.flTransfert, true);
                set(s.annex, false);
            }
        } else if (s.modeP == QLatin1String("E") || s.modeP == QLatin1String("B") || supplier
            || (s.typeTiers == QLatin1String("C") && s.modeP == QLatin1String("V"))) {
            set(s.flTransfert, true);
        } else if (s.modeP != QLatin1String("C")) {
            set(s.annex, true);
        } else {
            set(s.flTransfert, true);
        }
    }

    void written(const EntryLine& line)
    {
        if (!m_linesDone.insert(&line).second)
            return;
        if (!line.flRemise) {
            if (PaymentState* s = payment(line.idRgl)) {
                checkRemittanceDate(s->numRemise);
                applyRules(*s);
                // The remittance of a cheque already sent to the waiting account is entered by
                // its payments' lines: another station that transferred it wrote them already.
                auto read = m_prepared.remittancesRead.find(s->numRemise);
                if (read != m_prepared.remittancesRead.end() && !read->second)
                    checkRemittance(s->numRemise);
                markRemittance(s->numRemise);
            }
            return;
        }
        if (!m_p.winTarget) {
            auto rs = m_env.database->OpenRecordset(
                QStringLiteral("SELECT NumRgl FROM Reglement WHERE Numremise = %1 ORDER BY NumRgl").arg(line.idRgl),
                dao::dbOpenSnapshot);
            std::vector<qint32> numbers;
            for (; !rs->isEOF(); rs->MoveNext())
                numbers.push_back(rs->value(0).toLong());
            for (qint32 n : numbers)
                if (PaymentState* s = payment(n))
                    applyRules(*s);
        }
        checkRemittance(line.idRgl);
        markRemittance(line.idRgl);
    }

    void prepareAnnexMarks()
    {
        for (const auto& [numRgl, sent] : m_prepared.annexMarks) {
            Q_UNUSED(sent);
            payment(numRgl);
        }
        for (qint32 n : m_prepared.remittancesToMark) {
            checkRemittance(n);
            markRemittance(n);
        }
        for (qint32 n : m_prepared.totalledPayments)
            if (PaymentState* s = payment(n))
                applyRules(*s);
    }

    void save()
    {
        for (const auto& [numRgl, s] : m_states) {
            if (!s.changed)
                continue;
            m_payments->Seek(QStringLiteral("="), numRgl);
            if (m_payments->NoMatch())
                continue;
            m_payments->Edit();
            m_payments->setValue(QStringLiteral("FlTransfert"), vb::Variant(s.flTransfert));
            m_payments->setValue(QStringLiteral("fltransfertannexe"), vb::Variant(s.annex));
            m_payments->setValue(QStringLiteral("fltransedition"), vb::Variant(s.transEdition));
            m_payments->Update();
        }
        for (qint32 numero : m_remittanceMarks) {
            m_remittances->Seek(QStringLiteral("="), numero);
            if (m_remittances->NoMatch() || boolValue(*m_remittances, "FlTransfert"))
                continue;
            m_remittances->Edit();
            m_remittances->setValue(QStringLiteral("FlTransfert"), vb::Variant(true));
            m_remittances->Update();
        }
    }

private:
    const TransferEnvironment& m_env;
    const TransferParameters& m_p;
    const PreparationResult& m_prepared;
    std::unique_ptr<dao::Recordset> m_payments, m_remittances;
    std::map<qint32, PaymentState> m_states;
    std::set<qint32> m_remittanceMarks;
    std::set<qint32> m_remittancesChecked;
    std::set<qint32> m_datesChecked;
    std::set<const EntryLine*> m_linesDone;
};

void showRecord(TransferProgress* progress, const WrittenRecord& r)
{
    if (!progress)
        return;
    progress->Aff_Ecriture(ShortDateText(r.line->date), r.line->compte, r.line->libmanu, TransferAmountText(r.debit),
        TransferAmountText(r.credit));
}

} // namespace

std::vector<WrittenRange> ReadWrittenRanges(const QString& companyFolder)
{
    std::vector<WrittenRange> ranges;
    QByteArray text;
    const QString folder = companyFolder.endsWith(QLatin1Char('/')) ? companyFolder : companyFolder + QLatin1Char('/');
    if (!win::FileDoor(folder).read(folder + WrittenRangesNoteName, &text).ok())
        return ranges;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        bool fromOk = false, toOk = false;
        const qint64 from = parts.size() == 4 ? parts[1].toLongLong(&fromOk) : -1;
        const qint64 to = parts.size() == 4 ? parts[2].toLongLong(&toOk) : -1;
        const QString file = parts.size() == 4 ? QString::fromUtf8(parts[0]) : QString();
        // Only a plain name of the folder, a range that is one.
        if (!fromOk || !toOk || from < 0 || to <= from || file.isEmpty() || file.contains(QLatin1Char('/'))
            || file.contains(QLatin1Char('\\')) || file.startsWith(QLatin1Char('.')) || parts[3].trimmed().size() != 40)
            continue;
        ranges.push_back({ file, from, to, parts[3].trimmed() });
    }
    return ranges;
}

QString TransferFailureText(const TransferOutcome& outcome)
{
    return QStringLiteral("!#Un problême est survenu durant le transfert.@Le traitement est annulé :@") + outcome.text
        + QStringLiteral(" (") + QString::number(outcome.error) + QLatin1Char(')');
}

QString TransferDoneText(const TransferOutcome& outcome)
{
    QStringList names;
    for (const QString& f : outcome.files)
        names << QDir::toNativeSeparators(f);
    return QStringLiteral("i#Le transfert comptable est terminé :@%1 enregistrement(s) écrit(s) dans %2@")
               .arg(outcome.records)
               .arg(names.size() > 1 ? QStringLiteral("les fichiers") : QStringLiteral("le fichier"))
        + names.join(QLatin1Char('@'));
}

TransferOutcome RecoverInterruptedTransfer(const TransferEnvironment& env, const TransferParameters& parameters)
{
    TransferOutcome outcome;
    if (!QFile::exists(parameters.folder + TransferJournalName))
        return outcome;
    if (const QString foreign = foreignCompanyFolder(env, parameters.folder); !foreign.isEmpty()) {
        outcome.error = FileWriteError;
        outcome.text = foreign;
        return outcome;
    }
    const std::function<bool(const QString&)> sync = env.syncToDisk ? env.syncToDisk : std::function<bool(const QString&)>(systemSync);
    Transaction transaction(env);
    try {
        transaction.begin();
        recoverInterruptedRun(env, parameters.folder, sync);
        transaction.commit();
    } catch (const vb::RuntimeError& e) {
        transaction.rollback();
        outcome.error = e.number();
        outcome.text = e.description();
    }
    return outcome;
}

TransferOutcome WriteTransferFiles(const TransferEnvironment& env, const TransferParameters& parameters,
    const PreparationResult& prepared, bool noPreview, TransferProgress* progress)
{
    TransferOutcome outcome;
    if (const QString foreign = foreignCompanyFolder(env, parameters.folder); !foreign.isEmpty()) {
        outcome.error = FileWriteError;
        outcome.text = foreign;
        return outcome;
    }
    if (progress)
        progress->Aff_Form(0);
    EntryLines lines = prepared.lines;
    const std::function<bool(const QString&)> sync = env.syncToDisk ? env.syncToDisk : std::function<bool(const QString&)>(systemSync);
    if (lines.empty()) {
        // A run killed in its writing is still undone, though nothing more is to be written.
        outcome = RecoverInterruptedTransfer(env, parameters);
        if (outcome.error != 0)
            return outcome;
        if (noPreview)
            env.ShowMessage(QStringLiteral("i#Aucune donnée à transférer n'a été trouvée."), QStringLiteral("Transfert comptable"));
        outcome.nothingToWrite = true;
        return outcome;
    }
    SortJournalDatePiece(lines);
    // What the package receives are the line-currency amounts: a piece must balance there.
    {
        std::map<qint32, vb::Currency> rest;
        for (const EntryLine& l : lines)
            rest[l.piece] += l.debitDev - l.creditDev;
        for (const auto& [piece, amount] : rest)
            if (amount != vb::Currency()) {
                outcome.error = UnbalancedPieceError;
                outcome.text = QStringLiteral("La pièce n° %1 n'est pas équilibrée (écart %2).").arg(piece).arg(amount.toFixed(2));
                return outcome;
            }
    }
    // The files are Windows-1252: a text holding a character they lack would reach the package as
    // "?", so the run stops on it before anything is written.
    for (const EntryLine& l : lines) {
        const std::pair<const QString*, const char*> texts[] = { { &l.reference, "la référence" }, { &l.compte, "le compte" },
            { &l.libmanu, "le libellé" }, { &l.devise, "la devise" }, { &l.codeTiers, "le code tiers" },
            { &l.nomTiers, "le nom du tiers" }, { &l.journal, "le journal" } };
        for (const auto& [text, name] : texts)
            if (const win::Cp1252Bytes bytes = win::encodeCp1252(*text); !bytes.ok()) {
                outcome.error = UncarriedTextError;
                outcome.text = QStringLiteral("Pièce n° %1, ").arg(l.piece) + QString::fromUtf8(name) + QStringLiteral(" ")
                    + *text + QStringLiteral(" : ") + bytes.refusal;
                return outcome;
            }
    }
    Transaction transaction(env);
    FileSwap files(env.syncToDisk);
    try {
        if (progress)
            progress->Aff_Form(1);
        transaction.begin();
        recoverInterruptedRun(env, parameters.folder, sync);
        Marking marking(env, parameters, prepared);
        marking.prepareAnnexMarks();
        if (parameters.winTarget) {
            std::vector<WrittenRecord> written;
            const auto records = BuildWinRecords(lines, &written);
            for (const WrittenRecord& r : written) {
                marking.written(*r.line);
                showRecord(progress, r);
            }
            QFile* file = files.open(parameters.folder + WinFileName, WinRecordLength);
            for (const QByteArray& r : records)
                if (file->write(r) != r.size())
                    throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + WinFileName + QStringLiteral(" ne peut être écrit."));
            outcome.records = int(records.size());
        } else {
            StreamDatFiles(
                lines, parameters.thirdPartyDetails,
                [&](const QString& journal) -> QIODevice* { return files.open(parameters.folder + DatFileName(journal), DatRecordLength); },
                [&](const WrittenRecord& r) {
                    marking.written(*r.line);
                    showRecord(progress, r);
                    ++outcome.records;
                });
        }
        marking.save();
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        recordCommittedRun(*env.database, token);
        files.closeAll();
        reached(env, "files written");
        files.writeJournal(parameters.folder, token);
        reached(env, "journal written");
        noteWrittenRanges(env, parameters.folder, files.appended());
        files.putInPlace();
        reached(env, "files renamed");
        transaction.commit();
        reached(env, "marks committed");
        outcome.files = files.paths();
        files.keep();
    } catch (const vb::RuntimeError& e) {
        files.undo();
        transaction.rollback();
        outcome.error = e.number();
        outcome.text = e.description();
        outcome.records = 0;
    } catch (const std::exception& e) {
        files.undo();
        transaction.rollback();
        outcome.error = 5;
        outcome.text = QString::fromUtf8(e.what());
        outcome.records = 0;
    }
    if (outcome.error == 0 && env.logAction)
        env.logAction(QStringLiteral("Transfert comptable"), QStringLiteral("Utilitaire"));
    if (progress)
        progress->Aff_Form(0);
    return outcome;
}

} // namespace fo::transfer
