// What the payment entry window decides without a window: its title, the status and acceptance
// texts, the mode shown for a credit note, and which fields may be edited.
#pragma once

#include <QString>
#include <array>

namespace fo::receivables {

// Window modes: 0 change, 1 and 3 creation, 2 copy, 4 settlement of one due date.
inline constexpr int PaymentModeChange = 0;
inline constexpr int PaymentModeCreate = 1;
inline constexpr int PaymentModeCopy = 2;
inline constexpr int PaymentModeCreateOther = 3;
inline constexpr int PaymentModeSettle = 4;

// The commercial source letters (the code field is theirs; "C" has the account field).
bool IsCommercialSource(const QString& provApp);
// The message for a third party the linked application does not hold, empty where none is given
// (the cash desk "S" and the letters of no application).
QString MissingThirdPartyMessage(const QString& provApp, const QString& typeTiers, bool byAccount);

QString PaymentWindowTitle(const QString& typeTiers, int mode);
// "Avoir ", "Acompte ", "Impayé ", "Remise interdite " or "Remis ", "Purge ", "Transféré ".
QString PaymentStatusText(bool avoir, bool acompte, bool impaye, qint32 numRemise, bool purge, bool transfert);
// For bills of exchange only: "Acceptation - Oui", "- Non", "- B.O.R.".
QString PaymentAcceptanceText(const QString& modeP, const QString& accept);
// A credit note paid by bill of exchange is shown as a cheque.
QString DisplayedPaymentMode(bool avoir, const QString& modeP);
// Remitted (number above 0) or purged; -3 (remittance forbidden) and 0 stay editable.
bool PaymentLocked(qint32 numRemise, bool purge);

// Indexes of the entry fields (the refund box counts as 9).
namespace rgl {
constexpr int Code = 0, Compte = 1, Document = 2, Montant = 3, Devise = 4, DateR = 5, Libelle = 6, ModeP = 7,
              Journal = 8, Rembourse = 9, DateE = 10, HsPlace = 11, Cheque = 12, Domi = 13, Rib1 = 14, Rib4 = 17,
              RefTire = 18;
constexpr int Count = 19;
}

struct PaymentFieldInput {
    bool editable = true;
    bool locked = false;
    bool acompte = false;
    bool avoir = false;
    int mode = PaymentModeChange;
    QString provApp;
    QString typeTiers; // "C" or "F"
    QString modeP;     // the payment mode shown
    bool spreadStarted = false;
    bool thirdPartyEntered = false;
    bool bankBrowsingStarted = false;
    // Preferences.
    QString acdate, saislib, saisdomi, multirib, dateenc;
};

struct PaymentFieldStates {
    std::array<bool, rgl::Count> enabled {};
    std::array<bool, rgl::Count> labelEnabled {};
    bool nameEnabled = false;       // info(0)
    bool accountVisible = true;     // hidden in the settlement of a due date
    bool codeVisible = true;
    bool bankArrowsVisible = false; // Precsuiv(2), (3) and the counter
    std::array<bool, 2> bankArrowsEnabled {};
    bool emptyCounter = false;
    bool onSiteDefault = false;     // an empty on-site choice becomes "S"
    bool browseEnabled = false;     // previous and next payment
};

PaymentFieldStates ComputePaymentFieldStates(const PaymentFieldInput& in);

// The payment mode of an account's payment terms in the master application (its "PlanTiers"
// row's "CodeRgl", found in "ModeReglementL"); "" when the account, its terms or the tables are
// missing.
QString PaymentModeFromTerms(const QString& account);

} // namespace fo::receivables
