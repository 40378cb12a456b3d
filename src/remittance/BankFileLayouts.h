// The four layouts of the bank files: CFONB 160 (bills; transfers and direct debits) and Banque de
// France 240 (bills, transfers, direct debits), their file names, records in order and totals.
#pragma once

#include "remittance/BankFileRecord.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace fo::remittance {

// What the files take from the remittance's parameters, its bank journal and the company.
struct BankFileParameters {
    QString modeP; // "L", "R", "V", "P", ...
    QString typeRem; // sub-kind of a bill remittance: "E", "V", "F", "C", "D"
    vb::Date remittanceDate;
    QString currency; // "E", "F", ...
    // Bank journal: bank and branch codes, account, issuer number, domiciliation.
    QString bankCode, branchCode, account, issuer, domiciliation;
    QString companyName;
    QString reference; // typed in the parameters window (transfers, debits)
    QString compensation; // transfers: "M" at best, "E" at the due date
    std::optional<vb::Date> dueDate; // transfers at the due date
    std::optional<vb::Date> rangeEnd; // end of the DateE range (debits)
    vb::Date today;
    QString bfCode; // Banque de France: remitter code (4) and account (7)
    vb::Date settlementDate; // Banque de France: the fourth working day after the remittance
};

// One marked row of the selection grid.
struct RemittanceLine {
    qint32 numRgl = 0;
    QString ref, nom, domi, acp;
    QString rib; // 23 characters: bank 5, branch 5, account 11, key 2
    vb::Currency amount;
    std::optional<vb::Date> dateE, dateR;
    QString refDoc;
    // The payment's stored RIB (joined as above), domiciliation, drawee reference and acceptance
    // ("O" when empty) as the grid read them, before any typing: the run leaves the payment out
    // when another station has changed them since.
    std::optional<QString> readRib, readDomi, readRef, readAcp;
};

enum class BankFileKind {
    None, // cheques, cards, drawn bills: remitted without a file
    CfonbBills,
    CfonbTransfers,
    BdfBills,
    BdfTransfers,
};

// The writer of a mode: "BF_ACTIV" "O" chooses the Banque de France layouts for L, V and P.
BankFileKind ChooseBankFile(const QString& modeP, bool banqueDeFrance);

// One layout: header, one detail per line, total. Each detail's amount is rounded to the cent once
// and the total is the sum of those rounded amounts, so the bank finds its own sum.
class BankFileLayout {
public:
    virtual ~BankFileLayout() = default;
    virtual int recordLength() const = 0;
    virtual QString fileName() const = 0;
    // Each appends its record to out.
    virtual void appendHeader(QByteArray& out) = 0;
    virtual void appendDetail(const RemittanceLine& line, QByteArray& out) = 0;
    virtual void appendTotal(QByteArray& out) = 0;
    QByteArray header();
    QByteArray detail(const RemittanceLine& line);
    QByteArray total();
    vb::Currency totalAmount() const { return m_total; }

    // An amount as the file carries it: to the cent, half a cent up.
    static vb::Currency inCents(vb::Currency amount)
    {
        // The usual amount, positive and far from the limit, rounded in line.
        const int64_t raw = amount.raw();
        if (raw >= 0 && raw < (int64_t(1) << 62)) [[likely]]
            return vb::Currency::fromRaw((raw / 100 + (raw % 100 >= 50 ? 1 : 0)) * 100);
        return amount.roundHalfUp(2);
    }

protected:
    vb::Currency m_total;
};

// nullptr for BankFileKind::None.
std::unique_ptr<BankFileLayout> MakeBankFileLayout(BankFileKind kind, const BankFileParameters& parameters);

// The label of a transfer or debit detail: "Virement remis le " or "Prélèvement remis le " and
// the remittance date as dd/mm/yyyy.
QString TransferLabel(const QString& modeP, vb::Date remittanceDate);

} // namespace fo::remittance
