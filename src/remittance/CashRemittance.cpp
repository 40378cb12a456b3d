// Cash remittances.
#include "remittance/CashRemittance.h"

#include "remittance/RemittanceFiles.h"
#include "remittance/RemittanceRun.h"
#include "remittance/RemittanceWindows.h"

#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/RuntimeError.h"

#include <optional>

namespace fo::remittance {

// Francs lines take codes from 1, other lines from 25, so each currency's denominations are a
// separate block of DenominationCount codes.
qint16 FirstDenominationCode(bool francs)
{
    return francs ? 1 : 25;
}

Denominations LoadDenominations(dao::Database& database, bool francs)
{
    // Every line gets its code before the query, so a code with no row still comes back with an
    // empty label and a zero value.
    Denominations lines;
    const qint16 first = FirstDenominationCode(francs);
    for (int i = 0; i < DenominationCount; ++i)
        lines[size_t(i)].code = qint16(first + i);
    auto rs = database.OpenRecordset(QStringLiteral("SELECT Code, Libelle, Valeur FROM PieceBillet WHERE Code >= %1 "
                                                    "AND Code <= %2 ORDER BY Code")
                                         .arg(first)
                                         .arg(first + DenominationCount - 1),
        dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int line = rs->value(0).toLong() - first;
        if (line < 0 || line >= DenominationCount)
            continue;
        Denomination& d = lines[size_t(line)];
        const vb::Variant label = rs->value(1);
        const vb::Variant value = rs->value(2);
        d.label = label.isNull() ? QString() : label.toString();
        // A null or empty Valeur is read as zero, so a blank column never raises a conversion
        // error.
        d.value = value.isNull() || value.isEmpty() ? vb::Currency() : value.toCurrency();
    }
    return lines;
}

namespace {

// The line as it is stored: a blank label keeps no value.
Denomination storedForm(const Denomination& d)
{
    Denomination s = d;
    if (!d.used()) {
        s.label.clear();
        s.value = vb::Currency();
    }
    return s;
}

} // namespace

bool SameDenomination(const Denomination& a, const Denomination& b)
{
    // Both sides are compared in stored form, so a blank label with a leftover value matches a
    // blank label with none.
    const Denomination x = storedForm(a), y = storedForm(b);
    return x.label == y.label && x.value == y.value;
}

// Writes every line inside one transaction. When read holds the lines as the screen loaded them,
// each line is merged three ways against the rows as they stand now. A change made on only one
// side is kept. Changes on both sides are refused unless they agree. Refused lines go to conflicts
// and the current rows go to stored. Returns false with error text on any failure.
bool SaveDenominations(const Denominations& lines, bool francs, QString* error, const Denominations* read,
    std::vector<int>* conflicts, Denominations* stored)
{
    business::RecordServices& services = business::recordServices();
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!services.RightGranted(CoinLabelRight))
        return fail(business::RecordServices::forbiddenText().mid(2).replace(QLatin1Char('@'), QLatin1Char(' ')));
    const std::shared_ptr<dao::Database> database = services.Database();
    if (!database)
        return fail(QStringLiteral("Aucune société n'est ouverte."));
    // Every return below that comes before commit() leaves without validating the writes.
    business::RecordTransaction transaction(services.Transactions());
    if (!transaction.begun())
        return fail(QStringLiteral("La transaction n'a pu être ouverte."));
    try {
        if (read) {
            // Decided from the rows as they stand under the lock, not from the screen.
            const Denominations now = LoadDenominations(*database, francs);
            std::vector<int> refused;
            // With read A, screen B and now C, the line is refused. With now B, or now still A, it
            // is accepted.
            for (int i = 0; i < DenominationCount; ++i)
                if (!SameDenomination(lines[size_t(i)], (*read)[size_t(i)]) && !SameDenomination(now[size_t(i)], (*read)[size_t(i)])
                    && !SameDenomination(now[size_t(i)], lines[size_t(i)]))
                    refused.push_back(i);
            if (!refused.empty()) {
                if (conflicts)
                    *conflicts = refused;
                if (stored)
                    *stored = now;
                return fail(QStringLiteral("La dénomination %1 a été modifiée par un autre poste.")
                                .arg(now[size_t(refused.front())].code));
            }
        }
        // A table recordset on the Code index, so that Seek can find each line's row directly.
        auto rs = database->OpenRecordset(DenominationTable, dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Code"));
        const qint16 first = FirstDenominationCode(francs);
        for (int i = 0; i < DenominationCount; ++i) {
            const Denomination& d = lines[size_t(i)];
            const qint16 code = qint16(first + i);
            rs->Seek(QStringLiteral("="), vb::Variant(code));
            // A missing row is created here and given its code. This happens even when the user
            // left the line untouched.
            if (rs->NoMatch()) {
                rs->AddNew();
                rs->setValue(QStringLiteral("Code"), vb::Variant(code));
            } else if (read && SameDenomination(d, (*read)[size_t(i)])) {
                continue; // left as read: another station's change of it stays
            } else {
                rs->Edit();
            }
            const Denomination s = storedForm(d);
            rs->setValue(QStringLiteral("Libelle"), vb::Variant(s.label));
            rs->setValue(QStringLiteral("Valeur"), vb::Variant(s.value));
            // The first row that fails to save stops the loop before commit, so none of the lines
            // are validated.
            if (core::UpdateRecord(*rs, true) != core::WriteOk)
                return fail(QStringLiteral("La dénomination %1 n'a pu être enregistrée.").arg(code));
        }
        if (!transaction.commit())
            return fail(QStringLiteral("L'enregistrement n'a pu être validé."));
        return true;
    } catch (const vb::RuntimeError& e) {
        return fail(e.description());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

bool CashCount::anyUsed() const
{
    for (const Denomination& d : m_lines)
        if (d.used())
            return true;
    return false;
}

void CashCount::setCount(int line, qint32 count)
{
    if (line < 0 || line >= DenominationCount)
        return;
    // A line outside the range is ignored. A negative count becomes 0, and an unused line always
    // holds 0.
    m_counts[size_t(line)] = m_lines[size_t(line)].used() ? std::max(count, qint32(0)) : 0;
}

qint32 CashCount::count(int line) const
{
    return line >= 0 && line < DenominationCount ? m_counts[size_t(line)] : 0;
}

vb::Currency CashCount::lineAmount(int line) const
{
    if (line < 0 || line >= DenominationCount)
        return {};
    // The denomination's value times its count: two notes of 50 give 100.
    return m_lines[size_t(line)].value * int64_t(m_counts[size_t(line)]);
}

// Lines first to last, both included, are summed exactly and rounded once at the end, not line by
// line.
vb::Currency CashCount::sum(int first, int last, int decimals) const
{
    vb::Currency total;
    for (int line = first; line <= last; ++line)
        total += lineAmount(line);
    return core::RoundDecimals(total, decimals);
}

vb::Currency CashCount::total(int decimals) const
{
    return sum(0, DenominationCount - 1, decimals);
}

vb::Currency CashCount::notesTotal(int decimals) const
{
    return sum(0, NoteCount - 1, decimals);
}

vb::Currency CashCount::coinsTotal(int decimals) const
{
    return sum(NoteCount, DenominationCount - 1, decimals);
}

void CashCount::clear()
{
    m_counts.fill(0);
}

// Answers one document item for the count. Items 206 and 207 give the notes and coins totals
// whatever k is. Items 200 to 209 otherwise need k from 1 to NoteCount. Coins are items 203 to 205
// and 209, offset by NoteCount. Items 208 and 209 give the value. The others give label, count or
// amount according to (item-200)%3. Item 204 with k 2 is coin line NoteCount+1, case 1: its count.
vb::Variant CashDocumentItem(const CashCount& count, int k, int item, int decimals)
{
    if (item == 206)
        return vb::Variant(count.notesTotal(decimals));
    if (item == 207)
        return vb::Variant(count.coinsTotal(decimals));
    if (item < 200 || item > 209 || k < 1 || k > NoteCount)
        return {};
    const bool coin = item == 209 || (item >= 203 && item <= 205);
    const int line = (coin ? NoteCount : 0) + k - 1;
    const Denomination& d = count.lines()[size_t(line)];
    // A line that is unpriced or not counted shows blanks instead of a zero count or value.
    const bool counted = !d.value.isZero() && count.count(line) != 0;
    if (item >= 208)
        return counted ? vb::Variant(d.value) : vb::Variant(QString());
    switch ((item - 200) % 3) {
    case 0:
        return vb::Variant(counted ? d.label : QString());
    case 1:
        return counted ? vb::Variant(count.count(line)) : vb::Variant(QString());
    default:
        // The amount has no blank case: an uncounted line shows a rounded zero.
        return vb::Variant(core::RoundDecimals(count.lineAmount(line), decimals));
    }
}

QString cashRemittanceFailedText()
{
    return QStringLiteral("!#Une erreur est survenue pendant l'enregistrement de la remise d'espèces.@Aucune remise "
                          "n'a été effectuée.");
}

// An empty answer means both journals are accepted. Otherwise the answer is the refusal text to
// show.
QString CashJournalsRefusal(dao::Database& database, const QString& bank, const QString& cashJournal)
{
    // Null when there is no such journal, else its cash flag.
    auto cashFlag = [&](const QString& code) -> std::optional<bool> {
        auto rs = database.OpenRecordset(
            QStringLiteral("SELECT FlCaisse FROM Journaux WHERE Code = ") + jet::JetQuote::text(code), dao::dbOpenSnapshot);
        if (rs->isEOF())
            return std::nullopt;
        const vb::Variant v = rs->value(0);
        // A null or empty FlCaisse counts as not cash.
        return !v.isNull() && !v.isEmpty() && v.toBool();
    };
    const std::optional<bool> bankIsCash = cashFlag(bank);
    if (!bankIsCash)
        return QStringLiteral("!#La banque ") + bank + QStringLiteral(" n'existe pas");
    if (*bankIsCash)
        return QStringLiteral("!#Vous avez saisi un code d'une caisse. Veuillez saisir le code de la banque");
    // The accounts take the cash out of this journal: a bank's or an unknown one would be wrong.
    const std::optional<bool> cashIsCash = cashFlag(cashJournal);
    if (!cashIsCash)
        return QStringLiteral("!#La caisse ") + cashJournal + QStringLiteral(" n'existe pas");
    if (!*cashIsCash)
        return QStringLiteral("!#Vous avez saisi un code d'une banque. Veuillez saisir le code de la caisse");
    return {};
}

// Saves one cash remittance and returns its number. The outcome starts with the failure message,
// so every early return reports failure. A zero or negative amount, or no open database, is
// refused with that same message. Only after commit is the outcome marked done and the message
// cleared.
CashRemittanceOutcome RecordCashRemittance(const CashRemittanceRequest& request)
{
    CashRemittanceOutcome outcome;
    outcome.message = cashRemittanceFailedText();
    business::RecordServices& services = business::recordServices();
    if (!services.RightGranted(CashRemittanceRight)) {
        outcome.message = business::RecordServices::forbiddenText();
        return outcome;
    }
    const std::shared_ptr<dao::Database> database = services.Database();
    if (!database || request.amount.isZero() || request.amount.isNegative())
        return outcome;
    qint32 number = 0;
    {
        business::RecordTransaction transaction(services.Transactions());
        if (!transaction.begun())
            return outcome;
        try {
            if (const QString refusal = CashJournalsRefusal(*database, request.bank, request.cashJournal);
                !refusal.isEmpty()) {
                outcome.message = refusal;
                return outcome;
            }
            // Looked up again inside the transaction, which no other station shares.
            number = request.proposedNumber;
            // A proposed number that is not positive, or is already taken, is replaced with a new
            // one from GetNumeroremise.
            if (number <= 0 || RemittanceNumberExists(*database, number))
                number = GetNumeroremise(*database);
            // A bank file a killed run left noted under the number is never to be named as this one's.
            DropUnfinishedFile(number);
            auto rs = database->OpenRecordset(RemittanceTable, dao::dbOpenTable);
            rs->AddNew();
            rs->setValue(QStringLiteral("Numero"), vb::Variant(number));
            rs->setValue(QStringLiteral("Montant"), vb::Variant(request.amount));
            rs->setValue(QStringLiteral("ModeP"), vb::Variant(QStringLiteral("E")));
            rs->setValue(QStringLiteral("Banque"), vb::Variant(request.bank));
            // Only the date part is stored, so any time in the request is dropped.
            rs->setValue(QStringLiteral("Date"), vb::Variant(request.date.datePart()));
            rs->setValue(QStringLiteral("FlTransfert"), vb::Variant(false));
            rs->setValue(QStringLiteral("caisse"), vb::Variant(request.cashJournal));
            rs->setValue(QStringLiteral("Devise"), vb::Variant(request.currency));
            rs->setValue(QStringLiteral("Option"), vb::Variant(QString()));
            if (core::UpdateRecord(*rs, true) != core::WriteOk)
                return outcome;
            if (!transaction.commit())
                return outcome;
        } catch (const vb::RuntimeError&) {
            return outcome;
        } catch (const std::exception&) {
            return outcome;
        }
    }
    // This is reached only once the transaction's block has closed after a successful commit.
    outcome.done = true;
    outcome.number = number;
    outcome.message.clear();
    if (request.logAction) {
        // The history is a note beside the remittance: it never undoes it.
        try {
            // The note reads as, for example, "Remise N° 12 ( E-150EUR-date )": the number, then
            // the amount, currency and date. Any exception it throws is swallowed, so the
            // remittance still counts as done.
            request.logAction(QStringLiteral("Création Remise"),
                QStringLiteral("Remise N° %1 ( E-%2%3-%4 )")
                    .arg(number)
                    .arg(vb::CStr(vb::Variant(request.amount)), request.currency,
                        vb::CStr(vb::Variant(request.date.datePart()))));
        } catch (...) {
        }
    }
    return outcome;
}

} // namespace fo::remittance
