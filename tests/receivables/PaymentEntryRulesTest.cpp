// Decisions of the payment entry window: titles, texts, and the field states as a table.
#include "receivables/PaymentEntryRules.h"

#include <gtest/gtest.h>

using namespace fo::receivables;
using namespace fo::receivables::rgl;

TEST(PaymentEntryRules, TitlesStatusAndAcceptance)
{
    // Modes 1 and 3 both give [Créer], modes 0 and 7 give [Modifier], mode 2 gives [Copier], and
    // mode 4 gives the due-date title.
    EXPECT_EQ(PaymentWindowTitle("C", 1), QStringLiteral("Règlement client [Créer]"));
    EXPECT_EQ(PaymentWindowTitle("C", 3), QStringLiteral("Règlement client [Créer]"));
    EXPECT_EQ(PaymentWindowTitle("F", 0), QStringLiteral("Paiement  fournisseur [Modifier]"));
    EXPECT_EQ(PaymentWindowTitle("F", 2), QStringLiteral("Paiement  fournisseur [Copier]"));
    EXPECT_EQ(PaymentWindowTitle("C", 7), QStringLiteral("Règlement client [Modifier]"));
    EXPECT_EQ(PaymentWindowTitle("C", 4), QStringLiteral("Echéance client [Régler]"));

    // Each word is followed by a space. A negative remittance value gives "Remise interdite", a
    // positive one gives "Remis", and 0 gives no text at all.
    EXPECT_EQ(PaymentStatusText(true, true, true, -3, true, true),
        QStringLiteral("Avoir Acompte Impayé Remise interdite Purge Transféré "));
    EXPECT_EQ(PaymentStatusText(false, false, false, 12, false, false), QStringLiteral("Remis "));
    EXPECT_EQ(PaymentStatusText(false, false, false, 0, false, false), QString());

    // Acceptance text appears for the "L", "T" and "R" modes only, and only for a known answer:
    // "C", or an answer of "X", gives empty text.
    EXPECT_EQ(PaymentAcceptanceText("L", "O"), QStringLiteral("Acceptation - Oui"));
    EXPECT_EQ(PaymentAcceptanceText("T", "B"), QStringLiteral("Acceptation - B.O.R."));
    EXPECT_EQ(PaymentAcceptanceText("R", "N"), QStringLiteral("Acceptation - Non"));
    EXPECT_EQ(PaymentAcceptanceText("C", "O"), QString());
    EXPECT_EQ(PaymentAcceptanceText("L", "X"), QString());

    // Only the pair (true, "T") is shown as "C". Other inputs keep their mode.
    EXPECT_EQ(DisplayedPaymentMode(true, "T"), QStringLiteral("C"));
    EXPECT_EQ(DisplayedPaymentMode(false, "T"), QStringLiteral("T"));
    EXPECT_EQ(DisplayedPaymentMode(true, "V"), QStringLiteral("V"));
    // A positive remittance value or the flag alone locks the payment. A negative value does not.
    EXPECT_TRUE(PaymentLocked(5, false));
    EXPECT_TRUE(PaymentLocked(0, true));
    EXPECT_FALSE(PaymentLocked(-3, false));
}

TEST(PaymentEntryRules, FieldStatesTable)
{
    struct Case {
        const char* name;
        PaymentFieldInput in;
        // Field indexes expected enabled; every other one disabled.
        std::vector<int> enabled;
    };
    // Builds an input for application "G" with the given mode, party type and payment mode. The
    // cases then change only the fields they test.
    auto input = [](int mode, const char* type, const char* modeP) {
        PaymentFieldInput in;
        in.mode = mode;
        in.provApp = QStringLiteral("G");
        in.typeTiers = QString::fromLatin1(type);
        in.modeP = QString::fromLatin1(modeP);
        return in;
    };
    PaymentFieldInput remitted = input(0, "C", "C");
    remitted.locked = true;
    PaymentFieldInput hiddenBank = input(1, "C", "C");
    hiddenBank.saisdomi = QStringLiteral("J");
    PaymentFieldInput card = input(0, "C", "B");
    card.dateenc = QStringLiteral("O");
    PaymentFieldInput fixedDate = input(0, "C", "E");
    fixedDate.acdate = QStringLiteral("O");
    fixedDate.saislib = QStringLiteral("O");
    PaymentFieldInput downPayment = input(0, "C", "V");
    downPayment.acompte = true;
    PaymentFieldInput creditNote = input(0, "C", "C");
    creditNote.avoir = true;
    PaymentFieldInput accounting = input(1, "C", "E");
    accounting.provApp = QStringLiteral("C");
    PaymentFieldInput spread = input(1, "C", "E");
    spread.spreadStarted = true;

    // Each list names exactly the fields expected enabled. 14 to 17 appear as bare indexes
    // alongside the named ones.
    const Case cases[] = {
        { "a remitted payment is consulted only", remitted, {} },
        { "new customer cheque", input(1, "C", "C"),
            { Code, Document, Montant, Devise, DateR, ModeP, Journal, DateE, HsPlace, Cheque, Domi } },
        { "the bank block hidden", hiddenBank, { Code, Document, Montant, Devise, DateR, ModeP, Journal, Domi } },
        { "a supplier's cheque has no domiciliation", input(0, "F", "C"),
            { Montant, DateR, ModeP, Journal, DateE, HsPlace, Cheque } },
        { "a supplier's transfer has bank details", input(0, "F", "V"),
            { Montant, DateR, ModeP, Journal, DateE, Domi, 14, 15, 16, 17, RefTire } },
        { "a supplier's bill has none", input(0, "F", "L"), { Montant, DateR, ModeP, Journal, DateE, RefTire } },
        { "a customer's bill has them", input(0, "C", "L"),
            { Montant, DateR, ModeP, Journal, DateE, Domi, 14, 15, 16, 17, RefTire } },
        { "bank card with its encashment date", card, { Montant, DateR, ModeP, Journal, DateE } },
        { "bank card without", input(0, "C", "B"), { Montant, DateR, ModeP, Journal } },
        { "payment date fixed, text editable", fixedDate, { Montant, Libelle, ModeP, Journal } },
        { "a down payment keeps its amount and dates", downPayment,
            { ModeP, Journal, DateE, Domi, 14, 15, 16, 17, RefTire } },
        { "a credit note may be refunded", creditNote,
            { Montant, DateR, ModeP, Journal, Rembourse, DateE, HsPlace, Cheque, Domi } },
        { "accounting source: the account", accounting, { Compte, Document, Montant, Devise, DateR, ModeP, Journal } },
        { "spread already: no document", spread, { Code, Montant, Devise, DateR, ModeP, Journal } },
        { "settling a due date", input(4, "C", "E"), { Montant, Devise, DateR, ModeP, Journal } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaymentFieldStates st = ComputePaymentFieldStates(c.in);
        // `Count` is the number of fields, so every field index is checked, including those no
        // case lists.
        for (int i = 0; i < Count; ++i) {
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), i) != c.enabled.end();
            EXPECT_EQ(st.enabled[size_t(i)], expected) << "field " << i;
            // Labels must follow their fields, except when the list is empty or the mode is 4. In
            // mode 4, the last test expects the Devise label enabled.
            if (!c.enabled.empty() && c.in.mode != 4) {
                EXPECT_EQ(st.labelEnabled[size_t(i)], expected) << "label " << i;
            }
        }
        // When no field is enabled, every label must still be enabled.
        if (c.enabled.empty()) {
            for (bool label : st.labelEnabled)
                EXPECT_TRUE(label) << "a consulted payment stays readable";
        }
    }
}

TEST(PaymentEntryRules, BankArrowsAndVisibility)
{
    PaymentFieldInput in;
    in.typeTiers = QStringLiteral("C");
    in.provApp = QStringLiteral("G");
    in.modeP = QStringLiteral("V");
    in.multirib = QStringLiteral("O");
    in.thirdPartyEntered = true;
    PaymentFieldStates st = ComputePaymentFieldStates(in);
    EXPECT_TRUE(st.bankArrowsVisible);
    EXPECT_TRUE(st.bankArrowsEnabled[0]);
    EXPECT_TRUE(st.bankArrowsEnabled[1]);
    EXPECT_TRUE(st.browseEnabled);

    // Only the party type changes, from the customer input whose arrows, both arrow directions and
    // browsing were enabled.
    in.typeTiers = QStringLiteral("F");
    st = ComputePaymentFieldStates(in);
    EXPECT_FALSE(st.bankArrowsVisible) << "never for a supplier";
    EXPECT_TRUE(st.emptyCounter);

    // Back to a customer with mode "C": arrows still shown, but not enabled.
    in.typeTiers = QStringLiteral("C");
    in.modeP = QStringLiteral("C");
    st = ComputePaymentFieldStates(in);
    EXPECT_TRUE(st.bankArrowsVisible);
    EXPECT_FALSE(st.bankArrowsEnabled[0]);
    EXPECT_TRUE(st.onSiteDefault);

    // The same input in mode 4 hides the account, turns browsing off and keeps the Devise label
    // enabled.
    in.mode = 4;
    st = ComputePaymentFieldStates(in);
    EXPECT_FALSE(st.accountVisible);
    EXPECT_FALSE(st.browseEnabled);
    EXPECT_TRUE(st.labelEnabled[Devise]);
}
