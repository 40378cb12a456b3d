// Cancellation and reprint of a remittance.
#include "remittance/RemittanceCancellation.h"

#include "remittance/RemittanceFiles.h"
#include "remittance/UnsentRemittances.h"
#include "remittance/RemittanceWindows.h"

#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/DataAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/RuntimeError.h"

#include <QDir>
#include <algorithm>

namespace fo::remittance {

namespace {

// Opens the Remise table on its number index and seeks the row. Callers must test NoMatch before
// reading, and on a match the recordset is positioned for an edit or a delete.
std::unique_ptr<dao::Recordset> remittanceRow(dao::Database& database, qint32 number)
{
    auto rs = database.OpenRecordset(RemittanceTable, dao::dbOpenTable);
    rs->setIndex(RemittanceNumberIndex);
    rs->Seek(QStringLiteral("="), vb::Variant(number));
    return rs;
}

// A Null or Empty field reads as an empty string, so sameRemittance treats both alike.
QString text(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// The one text for every failure past the rights check, from a missing database to a failed
// commit.
QString failedText(qint32 number)
{
    return QStringLiteral("!#Une erreur est survenue,@pendant la mise à jour des règlements.@L'annulation de la "
                          "remise %1 est incomplète.")
        .arg(number);
}

// what is inserted as the past participle, for example "annulée" or "réédité".
QString cashText(qint32 number, const char* what)
{
    return QStringLiteral("!#La remise %1 est une remise d'espèces.@Ce type de remise ne peut être %2.")
        .arg(number)
        .arg(QString::fromUtf8(what));
}

// The row still says what the user was shown.
bool sameRemittance(const RemittanceInfo& stored, const RemittanceInfo& shown)
{
    // The number is not compared because the row was found by it. transferred is not compared
    // either, since CancellationRefusal refuses that case on its own.
    return stored.date == shown.date && stored.amount == shown.amount && stored.modeP == shown.modeP
        && stored.option == shown.option && stored.currency == shown.currency && stored.bank == shown.bank
        && stored.cashJournal == shown.cashJournal;
}

QString changedText(qint32 number)
{
    return QStringLiteral("!#La remise %1 a été modifiée par une autre tâche.@Elle n'a pas été annulée.").arg(number);
}

} // namespace

// Gives nullopt when no row has the number. A Null or Empty date leaves info.date unset, and a
// date's time part is dropped. A Null amount becomes a zero Currency, and a Null FlTransfert
// counts as not transferred.
std::optional<RemittanceInfo> FindRemittance(dao::Database& database, qint32 number)
{
    auto rs = remittanceRow(database, number);
    if (rs->NoMatch())
        return std::nullopt;
    RemittanceInfo info;
    info.number = number;
    const vb::Variant date = rs->value(QStringLiteral("Date"));
    if (!date.isNull() && !date.isEmpty())
        info.date = date.toDate().datePart();
    const vb::Variant amount = rs->value(QStringLiteral("Montant"));
    info.amount = amount.isNull() || amount.isEmpty() ? vb::Currency() : amount.toCurrency();
    info.modeP = text(*rs, "ModeP");
    info.option = text(*rs, "Option");
    info.currency = text(*rs, "Devise");
    info.bank = text(*rs, "Banque");
    info.cashJournal = text(*rs, "caisse");
    const vb::Variant transferred = rs->value(QStringLiteral("FlTransfert"));
    info.transferred = !transferred.isNull() && !transferred.isEmpty() && transferred.toBool();
    return info;
}

// The checks run in order (number 0, missing row, cash mode "E", transferred) and the first one
// met gives its "!#" text. An empty result means the remittance can be cancelled.
QString CancellationRefusal(dao::Database& database, qint32 number)
{
    if (number == 0)
        return QStringLiteral("!#Vous devez saisir le numéro de la remise à annuler");
    const std::optional<RemittanceInfo> info = FindRemittance(database, number);
    if (!info)
        return QStringLiteral("!#La remise %1 n'existe pas.").arg(number);
    if (info->modeP == QLatin1String("E"))
        return cashText(number, "annulée");
    // Its entries are in the accounts: freeing its payments would remit them twice.
    if (info->transferred)
        return QStringLiteral("!#La remise %1 a été transférée en comptabilité.@Elle ne peut être annulée.").arg(number);
    return {};
}

// The right, the database and the sending elsewhere are checked first. Then one transaction checks
// again, compares with what was shown, frees the payments, deletes the row, forgets the unsent
// file and commits. Any failure up to the commit returns with done false. After the commit, the
// callbacks, file removal and log run.
CancellationOutcome CancelRemittance(const CancellationRequest& request)
{
    CancellationOutcome outcome;
    const qint32 n = request.number;
    business::RecordServices& services = business::recordServices();
    if (!services.RightGranted(CancellationRight)) {
        outcome.message = business::RecordServices::forbiddenText();
        return outcome;
    }
    const std::shared_ptr<dao::Database> database = services.Database();
    if (!database) {
        outcome.message = failedText(n);
        return outcome;
    }
    // Its waiting file may be on its way to the bank from another station: freeing its bills
    // now would let them reach the bank a second time.
    const UnsentFileSending sending(n);
    if (sending.busyElsewhere()) {
        outcome.message = sendingElsewhereText(n) + QStringLiteral("@La remise ne peut être annulée pendant l'envoi.");
        return outcome;
    }
    std::optional<RemittanceInfo> info;
    RemittanceFilePlaces filePlaces;
    {
        business::RecordTransaction transaction(services.Transactions());
        if (!transaction.begun()) {
            outcome.message = failedText(n);
            return outcome;
        }
        try {
            // Checked again inside the transaction: another station may have cancelled or
            // transferred it since the window showed it.
            const QString refusal = CancellationRefusal(*database, n);
            if (!refusal.isEmpty()) {
                outcome.message = refusal;
                return outcome;
            }
            info = FindRemittance(*database, n);
            // Compared only when the caller passes what it showed. A nullopt expectedPayments
            // skips the payment check, and outcome.changed tells this case apart from the others.
            if (request.expected && !IsSameRemittance(*database, *request.expected, request.expectedPayments)) {
                outcome.message = changedText(n);
                outcome.changed = true;
                return outcome;
            }
            // Opened as a dynaset so each payment can be edited in place.
            auto payments = database->OpenRecordset(
                QStringLiteral("SELECT * FROM Reglement WHERE NumRemise = %1").arg(n), dao::dbOpenDynaset);
            int freed = 0;
            for (; !payments->isEOF(); payments->MoveNext()) {
                const qint32 numRgl = payments->value(QStringLiteral("NumRgl")).toLong();
                // Each payment loses its NumRemise (set to 0) and its Accept value. paymentFreed
                // is called as each one is written, before the commit, so it may see payments of a
                // cancellation that then fails.
                payments->Edit();
                payments->setValue(QStringLiteral("NumRemise"), vb::Variant(qint32(0)));
                payments->setValue(QStringLiteral("Accept"), vb::Variant(QString()));
                if (core::UpdateRecord(*payments, true) != core::WriteOk) {
                    outcome.message = failedText(n);
                    return outcome;
                }
                ++freed;
                if (request.paymentFreed)
                    request.paymentFreed(numRgl);
            }
            // The row is sought again after the payments. NoMatch here means it vanished since the
            // refusal check.
            auto row = remittanceRow(*database, n);
            if (row->NoMatch() || core::DeleteRecord(*row, true) != core::WriteOk) {
                outcome.message = failedText(n);
                return outcome;
            }
            // Read inside the transaction and kept in filePlaces for the removal after the commit.
            filePlaces = RememberedRemittanceFiles(n);
            // A file left for a later sending is no longer to be sent: forgotten with the commit,
            // under the sending lock that keeps every station from sending it meanwhile.
            ForgetUnsentFile(n);
            if (!transaction.commit()) {
                outcome.message = failedText(n);
                return outcome;
            }
            outcome.freed = freed;
        } catch (const vb::RuntimeError&) {
            outcome.message = failedText(n);
            return outcome;
        } catch (const std::exception&) {
            outcome.message = failedText(n);
            return outcome;
        }
    }
    // done is set once the transaction scope is left. From here nothing reverses the cancellation:
    // file removal and logging errors are swallowed.
    outcome.done = true;
    if (request.committed)
        request.committed();
    QStringList refusals;
    try {
        // The remembered places are tried with the caller's bases plus the default and company
        // ones. refusals gathers the reasons a file stayed. Any exception is ignored, so the
        // cancellation is still reported.
        outcome.removedFolders = RemoveRemittanceFiles(
            n, filePlaces, request.fileBases + QStringList { DefaultRemittanceBase(), CompanyRemittanceBase() }, &refusals);
    } catch (...) {
    }
    // For example, "!#Remise N°42 annulée." followed by the removed folders, and then each
    // refusal, every part after an "@".
    outcome.message = QStringLiteral("!#Remise N°%1 annulée.").arg(n);
    if (!outcome.removedFolders.isEmpty())
        outcome.message += QStringLiteral("@Son fichier de remise a été supprimé (%1).")
                               .arg(QDir::toNativeSeparators(outcome.removedFolders.join(QStringLiteral(", "))));
    // Its file left where it is: the user is told why, by the file's name.
    for (const QString& refusal : refusals)
        outcome.message += QLatin1Char('@') + refusal;
    if (request.logAction) {
        try {
            // Detail: the number, then mode, amount, currency and date. Amount and currency are
            // joined with no separator, and the date part is empty when the row had none. An
            // exception from the callback is swallowed.
            request.logAction(QStringLiteral("Suppression Remise"),
                QStringLiteral("Remise N° %1 ( %2-%3%4-%5 )")
                    .arg(n)
                    .arg(info->modeP, vb::CStr(vb::Variant(info->amount)), info->currency,
                        info->date ? vb::CStr(vb::Variant(*info->date)) : QString()));
        } catch (...) {
        }
    }
    return outcome;
}

// True when the row exists and still matches what was shown. When payments are given, every
// payment now stamped with the number must also be in the list. A listed payment no longer stamped
// does not count: list {5,7} with stamped {5} is true, but stamped {5,9} is false.
bool IsSameRemittance(
    dao::Database& database, const RemittanceInfo& shown, const std::optional<std::vector<qint32>>& payments)
{
    const std::optional<RemittanceInfo> stored = FindRemittance(database, shown.number);
    if (!stored || !sameRemittance(*stored, shown))
        return false;
    if (!payments)
        return true;
    // A payment it never stamped belongs to another remittance given the number since.
    auto rs = database.OpenRecordset(
        QStringLiteral("SELECT NumRgl FROM Reglement WHERE NumRemise = %1").arg(shown.number), dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        if (std::find(payments->begin(), payments->end(), qint32(rs->value(0).toLong())) == payments->end())
            return false;
    return true;
}

// Same lookup as CancellationRefusal, except that a transferred remittance can still be reprinted.
QString ReprintRefusal(dao::Database& database, qint32 number)
{
    if (number == 0)
        return QStringLiteral("!#Vous devez saisir une remise.");
    const std::optional<RemittanceInfo> info = FindRemittance(database, number);
    if (!info)
        return QStringLiteral("!#La remise %1 n'existe pas.").arg(number);
    if (info->modeP == QLatin1String("E"))
        return cashText(number, "réédité");
    return {};
}

// "R" uses the "L" report: "R" gives "REMIL", "C" gives "REMIC", and an empty mode gives "REMI".
QString ReprintReportType(const QString& modeP)
{
    return QStringLiteral("REMI") + (modeP == QLatin1String("R") ? QStringLiteral("L") : modeP);
}

// "L" and "R" share one title. Any mode not listed gives an empty title.
QString ReprintTitle(const QString& modeP)
{
    static const struct {
        const char* mode;
        const char* title;
    } titles[] = {
        { "C", "Remise de Chèques" },
        { "B", "Remise règlements effectués par Cartes bancaires" },
        { "L", "Remise de L.C.R." },
        { "R", "Remise de L.C.R." },
        { "T", "Remise de Traites" },
        { "P", "Remise de prélèvements" },
        { "V", "Remise règlements effectués par Virements" },
    };
    for (const auto& t : titles)
        if (modeP == QLatin1String(t.mode))
            return QString::fromUtf8(t.title);
    return {};
}

QString ReprintDateLabel(const QString& modeP, const QString& option)
{
    // Only "L" or "T" with option "E" or "V" count as discounted: "T" with "V" gives "Date
    // d'escompte:", while "C" with "E" gives "Date de remise:".
    const bool discounted = (modeP == QLatin1String("L") || modeP == QLatin1String("T"))
        && (option == QLatin1String("E") || option == QLatin1String("V"));
    return discounted ? QStringLiteral("Date d'escompte:") : QStringLiteral("Date de remise:");
}

} // namespace fo::remittance
