// All-or-nothing writing of the transfer files and the transferred marks.
#include "TransferWriter.h"

#include "EntryLabels.h"

#include "core/stations/StationTransactions.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
class FileSwap {
public:
    explicit FileSwap(std::function<bool(const QString&)> sync)
        : m_sync(sync ? std::move(sync) : std::function<bool(const QString&)>(systemSync))
    {
    }
    ~FileSwap() { restore(); }

    // A new file beside the journal's, holding its whole records; the caller appends to it.
    QFile* open(const QString& path, int recordLength)
    {
        const QString temp = path + QStringLiteral(".new~");
        auto out = std::make_unique<QFile>(temp);
        if (!out->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + path + QStringLiteral(" ne peut être écrit."));
        QFile existing(path);
        const bool existed = existing.exists();
        // Entered first, so that a failure below still removes the new file.
        m_files.push_back({ path, temp, existed, 0, false, nullptr });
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
                if (chunk.isEmpty() || file->write(chunk) != chunk.size())
                    throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + path + QStringLiteral(" ne peut être écrit."));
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
            const bool ok = e.file->flush();
            e.file->close();
            // On the disk before the marks that say it was written are committed.
            const bool failed = !ok || e.file->error() != QFileDevice::NoError || !m_sync(e.temp);
            e.file.reset();
            if (failed)
                throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + e.path + QStringLiteral(" ne peut être écrit."));
        }
    }

    // Each new file replaces its journal's in one rename: at no moment is a journal's file missing.
    void putInPlace()
    {
        closeAll();
        for (Entry& e : m_files) {
            std::error_code error;
            std::filesystem::rename(e.temp.toStdString(), e.path.toStdString(), error);
            if (error)
                throw vb::RuntimeError(FileWriteError, QStringLiteral("Le fichier ") + e.path + QStringLiteral(" ne peut être remplacé."));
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

    QStringList paths() const
    {
        QStringList all;
        for (const Entry& e : m_files)
            all << e.path;
        all.sort();
        return all;
    }

    void keep() { m_files.clear(); }

private:
    struct Entry {
        QString path, temp;
        bool existed = false;
        qint64 oldLength = 0; // the whole records the journal's file held
        bool inPlace = false;
        std::unique_ptr<QFile> file;
    };

    // The old records are the beginning of each new file: cutting it back restores the file.
    void restore()
    {
        for (Entry& e : m_files)
            e.file.reset();
        for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
            if (it->inPlace) {
                if (it->existed)
                    QFile::resize(it->path, it->oldLength);
                else
                    QFile::remove(it->path);
            }
            QFile::remove(it->temp);
        }
        m_files.clear();
    }

    std::vector<Entry> m_files;
    std::function<bool(const QString&)> m_sync;
};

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
        if (m_remittances->NoMatch())
            return;
        auto read = m_prepared.remittancesRead.find(numero);
        const bool readTransferred = read != m_prepared.remittancesRead.end() && read->second;
        if (!readTransferred && boolValue(*m_remittances, "FlTransfert"))
            throw vb::RuntimeError(AlreadyTransferredError,
                QStringLiteral("La remise n° %1 a déjà été transférée par un autre poste.").arg(numero));
    }

    PaymentState* payment(qint32 numRgl)
    {
        auto it = m_states.find(numRgl);
        if (it != m_states.end())
            return &it->second;
        m_payments->Seek(QStringLiteral("="), numRgl);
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
        auto annex = m_prepared.annexMarks.find(numRgl);
        if (annex != m_prepared.annexMarks.end() && annex->second != s.annex) {
            s.annex = annex->second;
            s.changed = true;
        }
        return &m_states.emplace(numRgl, s).first->second;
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
            } else if (s.modeP == QLatin1String("E") || s.modeP == QLatin1String("B") || supplier) {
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

TransferOutcome WriteTransferFiles(const TransferEnvironment& env, const TransferParameters& parameters,
    const PreparationResult& prepared, bool noPreview, TransferProgress* progress)
{
    TransferOutcome outcome;
    if (progress)
        progress->Aff_Form(0);
    EntryLines lines = prepared.lines;
    if (lines.empty()) {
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
    Transaction transaction(env);
    FileSwap files(env.syncToDisk);
    try {
        if (progress)
            progress->Aff_Form(1);
        transaction.begin();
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
        files.putInPlace();
        transaction.commit();
        outcome.files = files.paths();
        files.keep();
    } catch (const vb::RuntimeError& e) {
        transaction.rollback();
        outcome.error = e.number();
        outcome.text = e.description();
        outcome.records = 0;
    } catch (const std::exception& e) {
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
