// The account statement of customers or suppliers: the statement query its script asks for, the
// balances brought forward and the debit, credit and balance values its layout prints.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::editions {

// The criteria of the statement window when the script asks for its query.
struct ConsultationCriteria {
    QString typeTiers = QStringLiteral("C");
    std::optional<vb::Date> from;
    vb::Date to; // never empty: an empty end date is today
    QString tiers = QStringLiteral("Tout");
    QString compte = QStringLiteral("Tout");
    QString mode = QStringLiteral("O"); // "O": every mode
    QString filterWhere; // the filter window's condition on payments
};

// The statement: due dates, payments, and the second lines of down payments used, refunded
// credit notes and unpaid payments; with separateDifferences the settlement differences of the
// payments come as lines of their own. Row keys (column NumEch) are a letter and the number.
QString StatementQuery(const ConsultationCriteria& criteria, bool separateDifferences, const QString& sortText = {});

// A row key "E 12" read back: the table ("Echeance" or "Reglement") and the record number.
struct ConsultationRowKey {
    QChar kind; // 'E', 'R', 'A', 'B', 'C'
    qint32 number = 0;
};
std::optional<ConsultationRowKey> ParseRowKey(const QString& key);

struct ConsultationServices {
    std::shared_ptr<dao::Database> database;
    QString companyCurrency;
    // The amount from one currency into another at a date, for a source application.
    std::function<vb::Currency(vb::Currency amount, const vb::Variant& date, const QString& from, const QString& to,
                               const QString& provapp)>
        convert;
    std::function<vb::Date()> today;
    // A field of the current row of a list of the report script; nullopt when there is none.
    std::function<std::optional<vb::Variant>(const QString& list, const QString& field)> listField;
};

class Consultation {
public:
    explicit Consultation(ConsultationServices services);

    void setCriteria(const ConsultationCriteria& criteria) { m_criteria = criteria; }
    const ConsultationCriteria& criteria() const { return m_criteria; }

    // A run starts: keys, accumulators and modes start again.
    void beginRun();
    // The document ends: the separate-differences mode and the balances are cleared.
    void documentEnd();

    // A command of the script ("GDL", "GDLBM", "INITSQL", "MYSQL", "ESTOK", "ESTOKDEVISE",
    // "SOLDEANTERIEUR", "SOLDETOTAL"): args(0) is the command word. Empty for any other.
    vb::Variant command(const std::vector<vb::Variant>& args);
    // Rubrics 44 to 47 and 50 of the row of key (or else of the script's row of "Mvt"); nullopt
    // for a rubric the statement does not give.
    std::optional<vb::Variant> rubric(int number, const QString& key);
    // The key of the row being printed: the one given, else the NumEch of the script's "Mvt".
    QString rowKey(const vb::Variant& given) const;

    bool ledgerMode() const { return m_ledger; }
    bool separateDifferences() const { return m_separate; }

    // What the commands compute, reachable without a script.
    bool Estok(const QString& key, vb::Currency debit, vb::Currency credit, const QString& currency,
               const QString& provapp, bool byCurrency);
    // The balance before the period of one third party (debit positive); also sets the total
    // balance at the end date, read by "SOLDETOTAL".
    vb::Currency SoldeAnterieur(const QString& code, const QString& compte);
    vb::Currency soldeTotal() const { return m_totalBalance; }
    vb::Currency groupDebit() const { return m_groupDebit; }
    vb::Currency groupCredit() const { return m_groupCredit; }
    vb::Currency debitBalance() const { return m_debitBalance; }
    vb::Currency creditBalance() const { return m_creditBalance; }
    // Ledger values of a row: its debit and credit in the company currency.
    std::pair<vb::Currency, vb::Currency> LedgerAmounts(const QString& key);

private:
    struct Payment;
    struct Link;
    std::optional<Payment> readPayment(qint32 number) const;
    std::vector<Link> linksOf(qint32 payment) const;
    vb::Currency dueValue(qint32 number, bool* found = nullptr) const;
    // The payment's face value in the company currency.
    vb::Currency faceValue(const Payment& p) const;
    // What the links of a payment add to its face value: the settlement and conversion
    // differences, each link's due-date value less its payment value.
    vb::Currency linkAdjustment(const Payment& p) const;
    bool hasDifferenceLine(const Payment& p) const;
    vb::Currency paymentValue(const Payment& p) const;
    vb::Currency toCompany(vb::Currency amount, const vb::Variant& date, const QString& currency,
                           const QString& provapp) const;
    // Sum of the ledger values (debit positive) of the rows of one third party that a
    // condition on the date selects.
    vb::Currency movements(const QString& code, const QString& compte, const QString& dueDates,
                           const QString& payments) const;
    QString thirdPartyCondition(const QString& table, const QString& code, const QString& compte) const;
    void accumulate(const QString& rowKeyText, vb::Currency debit, vb::Currency credit, const QString& currency,
                    const QString& provapp);

    ConsultationServices m_services;
    ConsultationCriteria m_criteria;
    bool m_ledger = false;
    bool m_separate = false;
    QString m_currentKey, m_previousKey;
    vb::Currency m_groupDebit, m_groupCredit, m_debitBalance, m_creditBalance, m_totalBalance;
    vb::Currency m_runningDebit, m_runningCredit;
};

} // namespace fo::editions
