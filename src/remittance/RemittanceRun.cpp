// The remittance run.
#include "remittance/RemittanceRun.h"

#include "remittance/BankFileOutput.h"
#include "remittance/EtebacLink.h"
#include "remittance/RemittanceFiles.h"
#include "remittance/RemittanceSelection.h"
#include "remittance/UnsentRemittances.h"

#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/DataAccess.h"
#include "core/data/DatabaseTransactions.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsReg.h"

#include <QDir>
#include <cerrno>
#include <QHash>
#include <QFileInfo>
#include <optional>

namespace fo::remittance {

namespace {

constexpr qint32 HighestNumber = 99999999;

std::unique_ptr<dao::Recordset> remittances(dao::Database& database)
{
    auto rs = database.OpenRecordset(QStringLiteral("Remise"), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("Numero"));
    return rs;
}

bool isBillWriter(BankFileKind kind)
{
    return kind == BankFileKind::CfonbBills || kind == BankFileKind::BdfBills || kind == BankFileKind::None;
}

// Cheques and cards always take the remittance date; the others only when it is later.
bool takesRemittanceDate(const QString& modeP, const vb::Variant& dateE, vb::Date remittanceDate)
{
    if (modeP == QLatin1String("C") || modeP == QLatin1String("B"))
        return true;
    return dateE.isEmpty() || dateE.isNull() || dateE.toDate().datePart() < remittanceDate.datePart();
}

// What the selection chose the payment by still holds: another station may have given it another
// mode, currency or bank since the grid read it.
bool stillSelected(const receivables::ClsReg& reg, const RemittanceRequest& r)
{
    const QString mode = reg.vModeP();
    const bool modeFits = r.modeP == QLatin1String("L") ? mode == QLatin1String("L") || mode == QLatin1String("R")
                                                        : mode == r.modeP;
    const QString journal = reg.vJournal().trimmed();
    const bool bankFits = journal.isEmpty() || journal.compare(r.bank.trimmed(), Qt::CaseInsensitive) == 0;
    const bool currencyFits = reg.vCodeDev().trimmed().compare(r.currency.trimmed(), Qt::CaseInsensitive) == 0;
    // Cheques carry the suppliers' credit notes refunded by cheque whatever their bank.
    const bool refund = r.modeP == QLatin1String("C") && reg.VTypeTiers() == QLatin1String("F") && reg.vFlAvoir()
        && reg.vFlRembourse();
    return modeFits && (bankFits || refund) && currencyFits;
}

std::optional<vb::Date> dateOf(const vb::Variant& v)
{
    if (v.isNull() || v.isEmpty())
        return std::nullopt;
    return v.toDate().datePart();
}

// The file writes the dates the grid read: a payment whose due or payment date another station
// changed since would reach the bank with dates its ledger no longer has.
bool sameDates(const receivables::ClsReg& reg, const RemittanceLine& line)
{
    return (!line.dateE || dateOf(reg.vDateE()) == line.dateE) && (!line.dateR || dateOf(reg.vDateR()) == line.dateR);
}

// The user confirmed the total the grid showed: a payment whose amount another station corrected
// since would make the file, the slip and the Remise row differ from it.
bool sameAmount(const receivables::ClsReg& reg, const RemittanceLine& line)
{
    return reg.vMtDev() == line.amount;
}

// The file writes the bank details the grid showed and the stamp writes its domiciliation,
// reference and acceptance back: a RIB another station corrected since would draw the bill or
// debit on the old account, and its other corrections would be undone.
bool sameBankDetails(const receivables::ClsReg& reg, const RemittanceLine& line)
{
    // Read as the grid reads it: blanks are an empty acceptance, shown "O".
    auto acceptance = [](const QString& v) {
        const QString t = v.trimmed();
        return t.isEmpty() ? QStringLiteral("O") : t;
    };
    return (!line.readRib || JoinedRib(reg.vRib(1), reg.vRib(2), reg.vRib(3), reg.vRib(4)) == *line.readRib)
        && (!line.readDomi || reg.vDomi().trimmed() == line.readDomi->trimmed())
        && (!line.readRef || reg.vRefbqe().trimmed() == line.readRef->trimmed())
        && (!line.readAcp || acceptance(reg.vAccept()) == acceptance(*line.readAcp));
}

// A note written beside the commit, outside its transaction: a refusal of the engine (another
// station holding the lock) leaves it as it was, the cautious side (a file said interrupted, a
// file left to the opening to name), and never undoes the committed remittance.
void noteBesideCommit(const std::function<void()>& write)
{
    try {
        write();
    } catch (const vb::RuntimeError&) {
    }
}

RemittanceOutcome failed(const QString& message)
{
    RemittanceOutcome outcome;
    outcome.message = message;
    return outcome;
}

} // namespace

BankFileDelivery MakeBankFileDelivery(BankFileKind kind, const QString& modeP, const QString& path,
    const QString& subscriber, const QString& journalCard)
{
    BankFileDelivery d;
    d.path = path;
    const bool bills = kind == BankFileKind::CfonbBills || kind == BankFileKind::BdfBills;
    d.action = kind == BankFileKind::CfonbBills ? QStringLiteral("L") : QStringLiteral("V");
    d.subscriber = subscriber;
    d.card = EtebacRemittanceRoot + journalCard;
    d.title = QStringLiteral("Fondral - ")
        + (bills ? QStringLiteral("LCR")
                 : modeP == QLatin1String("P") ? QStringLiteral("Prélèvement") : QStringLiteral("Virement"));
    return d;
}

QString remittanceErrorText()
{
    return QStringLiteral("!#Une erreur est survenue pendant la remise en banque.@Veuillez faire appel à votre dernière "
                          "sauvegarde.");
}

// Nothing was committed: the advice to restore a backup would lose work.
QString diskFullText(const QString& folder)
{
    return QStringLiteral("!#Le disque est plein") + (folder.isEmpty() ? QString() : QStringLiteral(" (") + QDir::toNativeSeparators(folder) + QLatin1Char(')'))
        + QStringLiteral(" : la remise n'a pu être écrite.@Aucune remise n'a été effectuée et aucun fichier écrit.@"
                         "Libérez de la place sur le disque, puis recommencez.");
}

// A write the engine refused inside the remittance's transaction: rolled back, nothing recorded.
// A full disk says so; the advice to restore a backup only for another cause.
QString refusedWriteText()
{
    const core::EngineOutcome& refused = core::lastRefusedWrite();
    if (refused.number == dao::err::DiskFull)
        return diskFullText(QString());
    return remittanceErrorText();
}

QString nothingLeftText()
{
    return QStringLiteral("!#Les règlements sélectionnés ont été remis en banque ou modifiés par une autre tâche.@"
                          "Aucune remise n'a été effectuée.");
}

bool RemittanceNumberExists(dao::Database& database, qint32 number)
{
    auto rs = remittances(database);
    rs->Seek(QStringLiteral("="), vb::Variant(number));
    return !rs->NoMatch();
}

qint32 GetNumeroremise(dao::Database& database)
{
    auto rs = remittances(database);
    if (!rs->isEOF()) {
        rs->MoveLast();
        const qint32 highest = rs->value(QStringLiteral("Numero")).toLong();
        if (highest < HighestNumber)
            return std::max(highest, qint32(0)) + 1;
    }
    qint32 next = 1;
    auto used = database.OpenRecordset(
        QStringLiteral("SELECT Numero FROM Remise WHERE Numero >= 1 ORDER BY Numero"), dao::dbOpenSnapshot);
    for (; !used->isEOF(); used->MoveNext()) {
        const qint32 n = used->value(0).toLong();
        if (n > next)
            break;
        if (n == next)
            ++next;
    }
    return next;
}

namespace {

QString lineName(const RemittanceLine& line)
{
    return QStringLiteral("n° %1 (%2, le %3)")
        .arg(line.numRgl)
        .arg(line.nom.trimmed(), line.dateR ? vb::Format(vb::Variant(*line.dateR), QStringLiteral("dd/mm/yy")) : QString());
}

QString zoneText(const BankFileError& e)
{
    return (e.zone().isEmpty() ? QString() : QStringLiteral("zone ") + e.zone() + QStringLiteral(" : ")) + e.reason();
}

BankFileParameters fileParametersOf(const RemittanceRequest& request)
{
    BankFileParameters p = request.file;
    p.modeP = request.modeP;
    p.typeRem = request.typeRem;
    p.currency = request.currency;
    p.remittanceDate = request.remittanceDate;
    return p;
}

} // namespace

QStringList BankFileProblems(
    BankFileKind kind, const BankFileParameters& parameters, const std::vector<RemittanceLine>& lines)
{
    QStringList problems;
    std::unique_ptr<BankFileLayout> layout = MakeBankFileLayout(kind, parameters);
    if (!layout)
        return problems;
    QByteArray scratch;
    try {
        layout->appendHeader(scratch);
    } catch (const BankFileError& e) {
        problems << QStringLiteral("- Banque de remise, ") + zoneText(e);
    }
    for (const RemittanceLine& line : lines) {
        scratch.clear();
        try {
            layout->appendDetail(line, scratch);
        } catch (const BankFileError& e) {
            problems << QStringLiteral("- Règlement ") + lineName(line) + QStringLiteral(", ") + zoneText(e);
        }
    }
    if (problems.isEmpty()) {
        scratch.clear();
        try {
            layout->appendTotal(scratch);
        } catch (const BankFileError& e) {
            problems << QStringLiteral("- Total de la remise, ") + zoneText(e);
        }
    }
    return problems;
}

QString handOverFailureText(const QString& linkText)
{
    return QStringLiteral("i#Un problème est survenu lors de l'envoi du fichier.@Votre envoi a été annulé.@") + linkText;
}

QString handOverChoiceText(const QString& linkText, qint32 number, const QString& path)
{
    return QStringLiteral("?#Un problème est survenu lors de l'envoi du fichier.@")
        + (linkText.isEmpty() ? QString() : linkText + QStringLiteral("@"))
        + QStringLiteral("@La remise N° %1 est enregistrée et son fichier %2 est conservé.@"
                         "Vous pouvez renouveler l'envoi, ou annuler la remise pour libérer ses règlements.")
              .arg(number)
              .arg(QDir::toNativeSeparators(path));
}

int RemittanceModeRight(const QString& modeP)
{
    static const QHash<QString, int> rights {
        { QStringLiteral("E"), 24 },
        { QStringLiteral("B"), 25 },
        { QStringLiteral("C"), 26 },
        { QStringLiteral("L"), 27 },
        { QStringLiteral("T"), 28 },
        { QStringLiteral("V"), 29 },
        { QStringLiteral("P"), 30 },
    };
    return rights.value(modeP.toUpper(), 0);
}

RemittanceOutcome RunRemittance(const RemittanceRequest& request)
{
    business::RecordServices& services = business::recordServices();
    if (const int right = RemittanceModeRight(request.modeP); right != 0 && !services.RightGranted(right))
        return failed(business::RecordServices::forbiddenText());
    const std::shared_ptr<dao::Database> database = services.Database();
    if (!database)
        return failed(remittanceErrorText());

    std::unique_ptr<BankFileLayout> layout = MakeBankFileLayout(request.fileKind, fileParametersOf(request));
    std::unique_ptr<BankFileOutput> output;
    QString filePath;
    RemittanceOutcome outcome;
    qint32 number = 0;
    // A file the link picks up by its path may wait for another try: a folder of its own keeps
    // it from the next remittance. On a medium the bank reads the file at the root.
    const bool ownFolder = request.handOver != nullptr;
    const RemittanceLine* current = nullptr;
    // A file for the bank link is noted as not sent before the commit, and held for sending
    // until handed over: a station killed after its commit leaves a remittance said at the next
    // opening and sent again from the menu, never one whose bills silently never reach the bank.
    std::optional<UnsentFileSending> sending;
    QString unsentNote;
    bool placed = true;
    auto dropFile = [&] {
        if (output) {
            output->cancel();
            ForgetUnfinishedFile(number, output->temporaryPath());
        }
        ForgetUnsentFile(number, unsentNote);
        // The remittance's own folder goes with its file (a folder holding anything else stays).
        if (!filePath.isEmpty() && ownFolder)
            RemittanceDoor({ request.folder }).removeFolder(QFileInfo(filePath).absolutePath());
    };

    // Noted before the transaction, which a station killed undoes: the next opening looks there
    // for what the killed run left under a temporary name.
    if (layout)
        noteBesideCommit([&] { RememberRemittanceBase(request.folder); });
    {
        business::RecordTransaction transaction(services.Transactions());
        if (!transaction.begun())
            return failed(remittanceErrorText());
        try {
            // Looked up again inside the transaction, which no other station shares.
            number = request.proposedNumber;
            if (number <= 0 || RemittanceNumberExists(*database, number))
                number = GetNumeroremise(*database);
            // No remittance has the number: a waiting file noted for it is a cancelled one's
            // (a station killed while cancelling), never to be sent as this one's, and a file
            // being written for it is a run's killed before its commit, never to be named as this
            // one's.
            ForgetUnsentFile(number);
            DropUnfinishedFile(number);
            // A cancellation killed before it removed its file from a medium left its note: that
            // file goes, known by its bytes (a folder of the link's is left to the opening, this
            // run taking a fresh one beside it).
            RemoveRemittanceFiles(number, RemittanceFilePlaces { QString(), RememberedRemittanceFiles(number).medium }, QStringList());

            if (layout) {
                // What a station killed in the middle of a run left here is settled first.
                SettleUnfinishedFiles(
                    request.folder, [&](qint32 n) { return RemittanceNumberExists(*database, n); });
                const QString folder = ownFolder ? FreeRemittanceFolder(request.folder, number) : request.folder;
                // Only in the folder the settings name, never through a link out of it.
                const win::FileDoor door = RemittanceDoor({ request.folder });
                const win::IoStatus folderMade = QDir(request.folder).exists() ? door.makeFolder(folder)
                                                                               : win::IoStatus { ENOENT, QString() };
                const bool made = folderMade.ok();
                filePath = QDir(folder).filePath(layout->fileName());
                // The file of another remittance is never replaced without the medium's question,
                // whatever the case of its name.
                if (!ownFolder && door.holds(filePath)) {
                    const QString taken = filePath;
                    filePath.clear();
                    return failed(QStringLiteral("!#Le fichier ") + QDir::toNativeSeparators(taken)
                        + QStringLiteral(" d'une autre remise est déjà sur le support.@Aucune remise n'a été "
                                         "effectuée."));
                }
                output = std::make_unique<BankFileOutput>(
                    filePath, UnfinishedFileTemplate(request.folder, number, layout->fileName()));
                if (!made || !output->open()) {
                    const bool full = output->diskFull();
                    const QString reason = made ? output->reason() : folderMade.message;
                    dropFile();
                    if (full)
                        return failed(diskFullText(filePath));
                    return failed(QStringLiteral("!#Le fichier ") + QDir::toNativeSeparators(filePath)
                        + QStringLiteral(" ne peut être créé.@") + (reason.isEmpty() ? QString() : reason + QStringLiteral("@"))
                        + QStringLiteral("Aucune remise n'a été effectuée."));
                }
                layout->appendHeader(output->pending());
            }

            const QString exception = isBillWriter(request.fileKind) ? QStringLiteral("*") : QStringLiteral("R");
            vb::Currency total;
            for (const RemittanceLine& line : request.lines) {
                current = &line;
                receivables::ClsReg reg;
                reg.SetMessage(false);
                // Another station may have remitted, changed or deleted the payment since the grid
                // was filled: such a payment is neither stamped nor written. A payment of 0 is
                // never stamped (writing it would delete it), nor one the file would carry as 0.
                if (!reg.Init(line.numRgl) || reg.vNumRemise() != 0 || reg.vFlImpaye()
                    || reg.vMtDev().roundHalfUp(2).isZero() || !stillSelected(reg, request)
                    || !sameDates(reg, line) || !sameAmount(reg, line) || !sameBankDetails(reg, line)) {
                    outcome.leftOut.push_back(line.numRgl);
                    continue;
                }
                reg.setVJournal(request.bank);
                if (takesRemittanceDate(request.modeP, reg.vDateE(), request.remittanceDate))
                    reg.setVDateE(vb::Variant(request.remittanceDate));
                reg.setVDomi(line.domi);
                reg.setVRefbqe(line.ref);
                reg.setVAccept(line.acp);
                reg.setVNumRemise(number);
                reg.setVTypeRemise(request.typeRem);
                reg.setException(exception);
                // Stamped under the remittance's own right, not the payments' updating right.
                reg.setWrittenUnderCallersRight(true);
                if (reg.Maj() == business::MajFailed) {
                    dropFile();
                    if (reg.ErreurNumero() == dao::err::DiskFull)
                        return failed(diskFullText(QString()));
                    const QString why = reg.Meserreur();
                    return failed(remittanceErrorText() + (why.isEmpty() ? QString() : QStringLiteral("@") + why));
                }
                reg.SetMessage(true);
                if (layout) {
                    layout->appendDetail(line, output->pending());
                    output->written();
                }
                total += line.amount;
                outcome.stamped.push_back(line.numRgl);
            }
            current = nullptr;
            if (outcome.stamped.empty()) {
                dropFile();
                outcome.message = request.lines.empty() ? QString() : nothingLeftText();
                return outcome;
            }
            if (layout) {
                layout->appendTotal(output->pending());
                // The remittance's amount is the one the bank credits: the file's total.
                total = layout->totalAmount();
                if (!output->finish()) {
                    const bool full = output->diskFull();
                    dropFile();
                    return failed(full ? diskFullText(filePath) : remittanceErrorText());
                }
                // Noted under the lock: a station killed before the commit leaves a file the
                // next run removes, one killed after it a file the next run puts in place.
                RememberUnfinishedFile(number, output->temporaryPath(), filePath, !ownFolder);
                // Where it goes is noted with the commit too: a station killed once the file has
                // its name leaves the note a cancellation, or the next opening, removes it by.
                if (ownFolder)
                    RememberRemittanceFile(number, filePath, output->temporaryPath());
                else
                    RememberMediumFile(number, filePath, output->temporaryPath());
                if (request.handOver) {
                    sending.emplace(number);
                    outcome.delivery = MakeBankFileDelivery(
                        request.fileKind, request.modeP, filePath, request.subscriber, request.journalCard);
                    RememberUnsentFile(number, outcome.delivery, true);
                    unsentNote = UnsentFileNote(number);
                }
            }

            auto rs = remittances(*database);
            rs->AddNew();
            rs->setValue(QStringLiteral("Numero"), vb::Variant(number));
            rs->setValue(QStringLiteral("Date"), vb::Variant(request.remittanceDate));
            rs->setValue(QStringLiteral("Montant"), vb::Variant(total));
            rs->setValue(QStringLiteral("ModeP"), vb::Variant(request.modeP));
            rs->setValue(QStringLiteral("Banque"), vb::Variant(request.bank));
            rs->setValue(QStringLiteral("FlTransfert"), vb::Variant(false));
            rs->setValue(QStringLiteral("caisse"), vb::Variant(QString()));
            rs->setValue(QStringLiteral("Option"), vb::Variant(request.typeRem));
            rs->setValue(QStringLiteral("Devise"), vb::Variant(request.currency));
            core::lastRefusedWrite() = {};
            if (core::UpdateRecord(*rs, true) != core::WriteOk) {
                dropFile();
                return failed(refusedWriteText());
            }
            if (request.logAction && isBillWriter(request.fileKind)) {
                // The history of actions is a note beside the remittance: it never stops it.
                try {
                    request.logAction(QStringLiteral("Création Remise"),
                        QStringLiteral("Remise N° %1 ( %2/%3%4/%5 )")
                            .arg(number)
                            .arg(request.modeP, vb::CStr(vb::Variant(total)), request.currency,
                                vb::CStr(vb::Variant(request.remittanceDate.datePart()))));
                } catch (...) {
                }
            }
            core::lastRefusedWrite() = {};
            if (!transaction.commit()) {
                dropFile();
                return failed(refusedWriteText());
            }
            if (request.committed)
                request.committed();
            if (output) {
                placed = output->place();
                if (placed)
                    noteBesideCommit([&] { ForgetUnfinishedFile(number, output->temporaryPath()); });
                else
                    outcome.message = QStringLiteral("!#La remise N° %1 est enregistrée, mais son fichier ne peut "
                                                     "être nommé ")
                                          .arg(number)
                        + QDir::toNativeSeparators(filePath) + QStringLiteral(".@")
                        + (output->reason().isEmpty() ? QString() : output->reason() + QStringLiteral("@"))
                        + QStringLiteral("Il le sera à la prochaine remise.");
            }
            outcome.done = true;
            outcome.number = number;
            outcome.total = total;
            outcome.filePath = filePath;
        } catch (const BankFileError& e) {
            dropFile();
            const QString file = layout ? layout->fileName() : QString();
            if (current)
                return failed(QStringLiteral("!#Le règlement ") + lineName(*current)
                    + QStringLiteral(" ne peut être écrit dans le fichier ") + file + QStringLiteral(" :@")
                    + zoneText(e) + QStringLiteral(".@Aucune remise n'a été effectuée et aucun fichier écrit."));
            return failed(QStringLiteral("!#Le fichier ") + file + QStringLiteral(" ne peut être écrit :@")
                + (outcome.stamped.empty() ? QStringLiteral("banque de remise ") + request.bank + QStringLiteral(", ")
                                           : QStringLiteral("total de la remise, "))
                + zoneText(e) + QStringLiteral(".@Aucune remise n'a été effectuée et aucun fichier écrit."));
        } catch (const vb::RuntimeError& e) {
            dropFile();
            return failed(e.number() == dao::err::DiskFull ? diskFullText(QString()) : remittanceErrorText());
        } catch (const std::exception&) {
            dropFile();
            return failed(remittanceErrorText());
        }
    }

    // Committed: the payments are the remittance's whatever the link answers.
    if (request.handOver && !filePath.isEmpty()) {
        QString error;
        // A file that could not take its name is not this remittance's file yet: whatever lies
        // there (another company's) is never handed over; it waits for a later sending.
        if (!placed) {
            outcome.handOverFailed = true;
            outcome.handOverError = QStringLiteral("Le fichier ") + QDir::toNativeSeparators(filePath)
                + QStringLiteral(" ne peut être nommé") + (output->reason().isEmpty() ? QString() : QStringLiteral(" : ") + output->reason())
                + QStringLiteral("@Il n'a pas été envoyé à votre banque.");
            if (!unsentNote.isEmpty())
                noteBesideCommit([&] { RememberUnsentFile(number, outcome.delivery); });
        } else if (!request.handOver->handOver(outcome.delivery, error)) {
            outcome.handOverFailed = true;
            outcome.handOverError = error;
            // The link answered: the bank does not have the file.
            if (!unsentNote.isEmpty())
                noteBesideCommit([&] { RememberUnsentFile(number, outcome.delivery); });
        } else {
            noteBesideCommit([&] { ForgetUnsentFile(number, unsentNote); });
        }
    }
    return outcome;
}

} // namespace fo::remittance
