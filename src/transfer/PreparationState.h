// The preparation's run: its selections, caches, running totals and the pieces every section
// builds. Internal to the transfer.
#pragma once

#include "EntryPreparation.h"

#include "platform/vb/Currency.h"

#include <unordered_map>
#include <optional>
#include <set>
#include <utility>

namespace fo::dao {
class Recordset;
}

namespace fo::transfer {

struct Payment {
    qint32 numRgl = 0;
    QString typeTiers, code, compte, provApp, refdoc, cheque, journal, modeP, codeDevise, typeEcart, libelle, typeRemise;
    vb::Date dateR, dateE, dateRemise;
    vb::Currency montantDev, montantPointe;
    qint32 numRemise = 0;
    bool flAvoir = false, flRembourse = false, flAcompte = false, flImpaye = false, flTransfert = false,
         flAnnexe = false, flrg = false;
};

struct Remittance {
    qint32 numero = 0;
    vb::Date date;
    vb::Currency montant;
    QString modeP, banque, caisse, option, devise;
    bool flTransfert = false;
};

struct Link {
    qint32 numEch = 0;
    vb::Currency montantRgl, montantEch;
    QString devise;
};

// Where a line goes: the payment or remittance it comes from and its journal.
struct LineContext {
    const Payment* payment = nullptr;
    const Remittance* remittance = nullptr;
    bool remittanceLine = false;
    bool cashDesk = false;
    QString waiting; // the waiting journal, "" for none
    QString journal; // an explicit journal, "" for the rule's
    QString devise; // the currency of the amounts when not the payment's
    // Whose third party the line names with the third-party details: its payment's when unset.
    const Payment* thirdParty = nullptr;
    // A total of payments of several third parties, or a line of no payment: it names none.
    bool namesNoThirdParty = false;
};

// The third party a total names: that of its payments when they share one, none otherwise.
class TotalThirdParty {
public:
    void add(const Payment& p);
    void nameIn(LineContext& ctx) const;

private:
    std::optional<Payment> m_first;
    bool m_several = false;
};

// The key by which a payment's third party is looked up.
QString ThirdPartyKey(const Payment& p);

class Preparation {
public:
    Preparation(const TransferEnvironment& env, const TransferParameters& p, const TransferCriteria& c);
    PreparationResult run();

private:
    enum class PeriodOn { DateR, DateE, PaymentOrRemittance };
    struct StandardOptions {
        QString waiting;
        QString bankJournal; // "" : the payment's
        AccountPair bankAccount; // empty: the bank journal's
        bool merge = false;
        QString mergeKey;
        QString mergeLabel;
    };
    struct Merge {
        bool active = false;
        QString key;
        vb::Date date;
        vb::Currency total;
        Payment last;
        LineContext ctx;
        AccountPair account;
        QString label;
        QString group; // the mode group: the section's letter, "O" without remittances
        bool counterpart = false;
        std::vector<Payment> members;
    };

    void loadLinks();
    Payment readPayment(const dao::Recordset& rs) const;
    std::vector<Payment> selectPayments(const QString& sql);
    std::vector<Remittance> selectRemittances(const QString& filter);
    std::vector<Remittance> readRemittances(const QString& sql);
    const Remittance* remittance(qint32 numero);
    QString thirdPartyTypeFilter() const;
    // openRemittance (with the remittance join): from the transfer window, payments already
    // transferred are taken too while their remittance is not.
    QString paymentsSql(
        const QString& filter, PeriodOn period, bool remittanceJoin, const QString& order, bool openRemittance = false);
    static QString usualOrder();

    void readThirdParty(const Payment& p);
    void readBank(const QString& journal);
    AccountPair cashDeskAccount(const QString& journal);
    double currencyRate(const QString& code, vb::Date date) const;

    void newPiece();
    void addLine(const QString& reference, const QString& label, const AccountPair& account, vb::Currency company,
        vb::Currency lineAmount, const LineContext& ctx, vb::Date date);
    static int sign(const Payment& p);
    std::pair<vb::Currency, vb::Currency> paymentAmounts(const Payment& p) const;
    QString paymentLabel(const Payment& p, vb::Date date) const;
    QString remittanceLabel(const QString& modeP, qint32 numero, vb::Date date) const;
    QString totalLabel(const QString& modeP, vb::Date date) const;
    void thirdPartyLine(const Payment& p, int passSign, const LineContext& ctx, vb::Date date);
    vb::Currency bankAmount(const Payment& p) const;

    AccountPair differenceAccount(const Payment& p, vb::Currency amount) const;
    std::map<QString, vb::Currency> conversionDifferences(const Payment& p, qint32 numEch = 0) const;
    // passSign -1: the exchange piece of a reversal pass, reversed with it.
    void conversionPiece(const Payment& p, qint32 numEch = 0, int passSign = 1);
    bool groupConversionChosen(const Payment& p) const;
    void groupConversion(const Payment& current);
    void resetTotals();
    void differences(const Payment& p, const LineContext& ctx, vb::Date date, int passSign = 1);

    std::vector<int> passes(const Payment& p) const;
    bool annexState(const Payment& p) const;
    void setAnnex(const Payment& p, bool sent);
    void flushMerge();
    void standardPiece(const Payment& p, vb::Date date, const StandardOptions& options);
    void movePiece(const Payment& p, const AccountPair& from, const AccountPair& to, vb::Date date,
        const QString& reference, const QString& label, const LineContext& fromCtx, const LineContext& toCtx,
        bool withDifferences, int passSign = 1);
    void moveAmount(const Payment& p, vb::Currency amount, const AccountPair& from, const AccountPair& to, vb::Date date,
        const QString& reference, const QString& label, const LineContext& fromCtx, const LineContext& toCtx,
        bool withDifferences);
    void waitingPiece(const Payment& p, const AccountPair& waitingAccount, const QString& waitingJournal, vb::Date date,
        int passSign = 1);

    // Sections of a company that manages remittances, in their order.
    void runSections();
    bool boxAllows(const Payment& p) const;
    void sectionCards();
    void sectionDebitsAndTransfers();
    void sectionBills();
    void sectionDrawnBills();
    void sectionCash();
    void sectionCheques();
    void chequeRemittance(const Remittance& r);
    void markRemittance(qint32 numero);

    const TransferEnvironment& m_env;
    const TransferParameters& m_p;
    const TransferCriteria& m_c;
    vb::Date m_from, m_to, m_toEnd;
    PreparationResult m_result;
    std::unordered_map<qint32, std::vector<Link>> m_links;
    std::map<qint32, std::optional<Remittance>> m_remittances;

    ThirdPartyFound m_thirdParty;
    QString m_thirdPartyKey;
    bool m_thirdPartyKeyValid = false;
    AccountPair m_bank;
    QString m_bankJournal;
    bool m_bankValid = false;
    bool m_counterpart = false;
    // Journals read in this run: the sections' orders alternate between a few of them.
    std::map<QString, JournalFound> m_journals;

    qint32 m_piece = 0;
    vb::Currency m_totalCompany, m_totalLine;
    Merge m_merge;
    // The remittance of each payment entered only through its total.
    std::map<qint32, qint32> m_totalledBy;
    // Payments already given their final piece in this run: a later section never enters them again.
    std::set<qint32> m_done;
};

} // namespace fo::transfer
