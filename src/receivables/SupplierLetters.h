// Supplier payment runs: cheque letters, bills of exchange and transfer orders for the open
// supplier due dates chosen, the values their report asks for, and the payments that settle them.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <QList>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractButton;
class QListWidget;
class QWidget;

namespace fo::dao {
class Database;
}

namespace fo::receivables {

struct LetterKind {
    int typeEdition = 0;
    QString reportType;  // "LETCHEQU", "LETTRAIT", "ORDREVIR"
    QString windowTitle; // "Edition des lettres chèques", ...
    QString runTitle;    // "Edition de lettres chèques", ...
    QString modeLetter;  // the payments' mode: "C", "T", "V"
    QString bankPrefKey; // "BQUEFC", "BQUEFT", "BQUEFV"
    int helpContext = 0;
    bool chequeNumber() const { return typeEdition == 0; }
};
LetterKind LetterKindOf(int typeEdition);

// The open supplier due dates of the kind up to the print date, with the period, criteria and
// filter conditions (each already SQL, "" for none).
QString LetterCandidateSql(int typeEdition, const QString& periodClause, vb::Date printDate,
    const QString& codeCondition, const QString& accountCondition, const QString& filterWhere);

struct LetterLine {
    qint32 numEch = 0;
    QString code, compte, refDoc, libelle, provApp, codeDevise;
    vb::Date dateE;
    vb::Currency remainingDev; // in the due date's currency
    vb::Currency remaining;    // in the company currency, rounded
    bool selected = false;
};

// The supplier's values of its field map, the bank journal's bank details.
struct SupplierValues {
    bool found = false;
    QString nom, adresse, suite, codePostal, ville, domiciliation, banque, guichet, compteBqe, cleRib;
    QString telephone, fax, civilite, pays, portable, email, interlocuteur, famille;
};
struct JournalBank {
    QString guichet, compteBqe, domi, banque, rib;
};

class SupplierLetterRun;

// How a print run ended.
struct LetterPrintOutcome {
    bool empty = true;     // nothing was printed
    bool cancelled = false; // stopped by the user or by an error
};

// The saved criteria sets and the edition filter of the letters window (the report module's);
// the key of the saved sets is the window's caption at the time of the call.
class LetterCriteria {
public:
    virtual ~LetterCriteria() = default;
    virtual void loadDefault() = 0;
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void showFilter() = 0;
    virtual QString filterWhere() const = 0;
};

struct LetterServices {
    // Empty: no saved criteria nor filter (the buttons stay disabled).
    std::function<std::unique_ptr<LetterCriteria>(QWidget* window, QAbstractButton* filterButton)> criteria;
    // Fills the window's list with the parameter sets of a report type, by number and name, the
    // number as item data.
    std::function<void(QListWidget* list, const QString& reportType)> paramSets;
    // Runs the report with the run as its host; empty: nothing can be printed.
    std::function<LetterPrintOutcome(const QString& reportType, int number, const QString& output, const QString& title,
        SupplierLetterRun& host)>
        runEdition;
    // Empty: the linked application's supplier (provApp, code, account).
    std::function<SupplierValues(const QString& provApp, const QString& code, const QString& compte)> supplier;
    // Empty: the journal read through its record class.
    std::function<JournalBank(const QString& code)> journal;
};
LetterServices& letterServices();

struct LetterRunSettings {
    int typeEdition = 0;
    bool grouping = true; // "EDTLET" other than "N"
    bool generate = false;
    vb::Date printDate;
    QString bank;         // the payments' journal
    QString firstCheque;  // as typed: its length is the width of every number
    QString periodName, dateFrom, dateTo, codeCriteria, accountCriteria;
};

struct GenerationReport {
    int payments = 0;
    int suppliers = 0;
    // Suppliers left out whole, with the reason (paid meanwhile, number already used, a write
    // refused): none of their payments, links or numbers were written.
    QStringList leftOut;
    qint64 nextCheque = 0; // the journal's next number afterwards, 0 when untouched
};

class SupplierLetterRun {
public:
    SupplierLetterRun() = default;

    LetterRunSettings settings;
    std::vector<LetterLine> lines;

    // Reads the candidates of the query, in its order.
    void ReadCandidates(dao::Database& db, const QString& sql);
    // False, with the refusal shown, when the run would make supplier payments the user may not
    // write: asked before printing, so that no letter goes out without its payment.
    bool CheckPaymentRight() const;
    // False, with the refusal shown, without the right of the letters' kind (21 cheques, 22
    // bills, 23 transfer notices).
    bool CheckLetterRight() const;

    // The host side of the report: reset, documents, selection, script actions, field values.
    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG);
    QString SelectionCondition() const;
    static QString SelectionOrder() { return QStringLiteral("Echeance.Compte, Echeance.Datee"); }

    // Totals 12 to 16 of a supplier's selected lines, in the company currency.
    vb::Currency GetTotal(const QString& compte, int typeTotal) const;
    // The cheque number of a supplier: the first typed for the first supplier of the selection,
    // one more for each next supplier, zero-padded to the typed length.
    QString GetNumCheque(const QString& compte) const;
    // The payments and links of the selected lines, one transaction per supplier.
    GenerationReport GenereReglement();

    bool printFlag() const { return m_printFlag; }
    // The due date the script last read ("LIRE"), 0 before the first.
    qint32 currentDueDate() const { return m_currentEch; }

private:
    vb::Variant fieldValue(int field, const vb::Variant& key);
    const LetterLine* lineOf(qint32 numEch) const;
    void computeSupplier(const QString& compte);
    const SupplierValues& supplierOf(const LetterLine& line);
    bool generateSupplier(const std::vector<const LetterLine*>& group, GenerationReport& report);

    QString m_currentSupplier;
    qint32 m_currentEch = 0;
    QString m_cheque; // of the current supplier
    vb::Currency m_totals[5];
    bool m_printFlag = false;
    QString m_supplierKey;
    SupplierValues m_supplier;
    bool m_journalRead = false;
    JournalBank m_journal;
};

} // namespace fo::receivables
