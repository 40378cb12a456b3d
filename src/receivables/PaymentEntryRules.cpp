// Decisions of the payment entry window.
#include "PaymentEntryRules.h"

#include "link/LinkedAppAccess.h"
#include "link/SourceApplications.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

namespace fo::receivables {

namespace {

// True only for a single character whose upper case is in letters, so "s" matches "S", while ""
// and "SR" never match.
bool oneLetterOf(const QString& letter, const char* letters)
{
    return letter.size() == 1 && QString::fromLatin1(letters).contains(letter.at(0).toUpper());
}

} // namespace

// Letters of applications whose third parties are entered by code; "C" (accounting) is not among
// them.
bool IsCommercialSource(const QString& provApp)
{
    return oneLetterOf(provApp, "SRGTEPAOMLYUN");
}

// An empty result means no message. A lookup by account always gets one. A lookup by code gets one
// only for the listed letters, so "S" returns nothing. "F" reads "fournisseur" and every other
// type "client".
QString MissingThirdPartyMessage(const QString& provApp, const QString& typeTiers, bool byAccount)
{
    // The cash desk and letters of no application look their customers up silently.
    if (!byAccount && !oneLetterOf(provApp, "RGPETAOLMUYN"))
        return {};
    const QString what = byAccount ? QStringLiteral("compte comptable")
        : typeTiers == QLatin1String("F") ? QStringLiteral("fournisseur")
                                          : QStringLiteral("client");
    return QStringLiteral("!#Le ") + what + QStringLiteral(" saisi n'existe pas.");
}

// The settle mode has its own title. Every type but "F" counts as a customer, and any mode not
// listed reads "[Modifier]".
QString PaymentWindowTitle(const QString& typeTiers, int mode)
{
    const bool customer = typeTiers != QLatin1String("F");
    const QString label = customer ? QStringLiteral("client") : QStringLiteral("fournisseur");
    if (mode == PaymentModeSettle)
        return QStringLiteral("Echéance ") + label + QStringLiteral(" [Régler]");
    QString title = customer ? QStringLiteral("Règlement ") + label : QStringLiteral("Paiement ") + QLatin1Char(' ') + label;
    switch (mode) {
    case PaymentModeCreate:
    case PaymentModeCreateOther:
        return title + QStringLiteral(" [Créer]");
    case PaymentModeCopy:
        return title + QStringLiteral(" [Copier]");
    default:
        return title + QStringLiteral(" [Modifier]");
    }
}

// Each word keeps its trailing space: an impaired credit note gives "Avoir Impayé ". A remittance
// number of -3 reads "Remise interdite", positive "Remis", and zero or another negative adds
// nothing.
QString PaymentStatusText(bool avoir, bool acompte, bool impaye, qint32 numRemise, bool purge, bool transfert)
{
    QString s;
    if (avoir)
        s += QStringLiteral("Avoir ");
    if (acompte)
        s += QStringLiteral("Acompte ");
    if (impaye)
        s += QStringLiteral("Impayé ");
    if (numRemise == -3)
        s += QStringLiteral("Remise interdite ");
    else if (numRemise > 0)
        s += QStringLiteral("Remis ");
    if (purge)
        s += QStringLiteral("Purge ");
    if (transfert)
        s += QStringLiteral("Transféré ");
    return s;
}

// Only modes L, R and T (any case) show an acceptance, and only for "O", "N" or "B".
QString PaymentAcceptanceText(const QString& modeP, const QString& accept)
{
    if (!oneLetterOf(modeP, "LRT"))
        return {};
    if (accept == QLatin1String("O"))
        return QStringLiteral("Acceptation - Oui");
    if (accept == QLatin1String("N"))
        return QStringLiteral("Acceptation - Non");
    if (accept == QLatin1String("B"))
        return QStringLiteral("Acceptation - B.O.R.");
    return {};
}

// A credit note paid by T, L or R is shown under mode "C".
QString DisplayedPaymentMode(bool avoir, const QString& modeP)
{
    return avoir && oneLetterOf(modeP, "TLR") ? QStringLiteral("C") : modeP;
}

// A positive remittance number or a purge locks; -3 does not.
bool PaymentLocked(qint32 numRemise, bool purge)
{
    return numRemise > 0 || purge;
}

PaymentFieldStates ComputePaymentFieldStates(const PaymentFieldInput& in)
{
    using namespace rgl;
    PaymentFieldStates out;
    auto& en = out.enabled;
    // E holds when the payment can be edited at all. B also excludes down payments, which keep
    // their date, amount and third party.
    const bool E = in.editable && !in.locked;
    const bool B = E && !in.acompte;
    const bool customer = in.typeTiers != QLatin1String("F");
    const bool commercial = IsCommercialSource(in.provApp);
    const bool accounting = in.provApp == QLatin1String("C");

    // With acdate "O" the payment date is never editable.
    en[DateR] = in.acdate == QLatin1String("O") ? false : B;
    en[ModeP] = E;
    en[Journal] = E;
    en[Libelle] = B && in.saislib == QLatin1String("O");
    en[Montant] = B;
    en[Rembourse] = B && in.avoir;
    // Only PaymentModeCreate opens the currency, not PaymentModeCreateOther.
    en[Devise] = in.mode == PaymentModeCreate;
    en[Code] = B && in.mode != PaymentModeChange && commercial;
    en[Compte] = B && in.mode != PaymentModeChange && accounting;
    en[Document] = B && in.mode != PaymentModeChange && !in.spreadStarted;

    // D further requires saisdomi other than "J". Mode "C" is compared exactly here, while the
    // other tests ignore case.
    const bool D = E && in.saisdomi != QLatin1String("J");
    const QString& m = in.modeP;
    auto setBank = [&](bool domi, bool parts) {
        en[Domi] = domi;
        for (int i = Rib1; i <= Rib4; ++i)
            en[i] = parts;
    };
    if (m == QLatin1String("C")) {
        setBank(B && customer, false);
        out.bankArrowsEnabled = { false, false };
        out.bankArrowsVisible = customer && in.multirib == QLatin1String("O");
        out.emptyCounter = true;
        en[DateE] = en[HsPlace] = en[Cheque] = D;
        out.onSiteDefault = true;
    } else if (oneLetterOf(m, "LTRVP")) {
        // Bank details are open when D holds and the mode is "V" or the third party is a customer.
        // Arrows show only with multirib "O", an entered third party and a customer. The first
        // arrow stays enabled until browsing has started.
        const bool R = m == QLatin1String("V") || customer;
        setBank(D && R, D && R);
        if (in.multirib == QLatin1String("O") && in.thirdPartyEntered && customer) {
            out.bankArrowsVisible = true;
            out.bankArrowsEnabled[0] = !in.bankBrowsingStarted ? true : D && R;
            out.bankArrowsEnabled[1] = D && R;
        } else {
            out.bankArrowsVisible = false;
            out.emptyCounter = true;
        }
        en[DateE] = D;
        en[HsPlace] = en[Cheque] = false;
    } else {
        setBank(false, false);
        out.bankArrowsEnabled = { false, false };
        out.bankArrowsVisible = customer && in.multirib == QLatin1String("O");
        out.emptyCounter = true;
        en[DateE] = en[HsPlace] = en[Cheque] = false;
    }
    // Mode "B" falls in the last branch above, which closed DateE. This reopens it when editable
    // and dateenc is "O".
    if (oneLetterOf(m, "LRPV")) {
        en[RefTire] = E;
    } else {
        en[RefTire] = false;
        if (m == QLatin1String("B"))
            en[DateE] = E && in.dateenc == QLatin1String("O");
    }

    // Labels follow their fields when at least one field is enabled. When none is, every label is
    // enabled, and the name label too.
    bool any = false;
    for (bool b : en)
        any = any || b;
    for (int i = 0; i < Count; ++i)
        out.labelEnabled[size_t(i)] = any ? en[size_t(i)] : true;
    out.nameEnabled = any ? (en[Code] || en[Compte]) : true;

    out.codeVisible = commercial;
    out.accountVisible = accounting;
    // Settle mode overrides after the labels are set: currency open, code, account and document
    // closed, account hidden. codeVisible stays as computed.
    if (in.mode == PaymentModeSettle) {
        en[Devise] = out.labelEnabled[Devise] = true;
        out.accountVisible = false;
        for (int i : { Code, Compte, Document })
            en[size_t(i)] = out.labelEnabled[size_t(i)] = false;
        out.nameEnabled = false;
    }
    out.browseEnabled = in.mode == PaymentModeChange;
    return out;
}

// An account that is blank after trimming gives no mode.
QString PaymentModeFromTerms(const QString& account)
{
    if (account.trimmed().isEmpty())
        return {};
    // The master application's database is used, its held handle when open, else one opened here.
    // A missing row, null value or runtime error at either step gives an empty mode.
    const QString letter = link::SourceAppLetter(link::linkedAppState().CodeAppMaitre);
    auto text = [](const dao::Recordset& rs) {
        const vb::Variant v = rs.value(0);
        return v.isNull() || v.isEmpty() ? QString() : v.toString().trimmed();
    };
    try {
        std::shared_ptr<dao::Database>* handle = link::linkedAppState().handleOf(letter);
        std::shared_ptr<dao::Database> db
            = handle && *handle && (*handle)->isOpen() ? *handle : link::OpenLinkedDatabase(letter);
        if (!db)
            return {};
        std::unique_ptr<dao::Recordset> tiers = db->OpenRecordset(
            QStringLiteral("SELECT CodeRgl FROM PlanTiers WHERE Compte = ") + jet::JetQuote::text(account.trimmed()),
            dao::dbOpenSnapshot);
        // The account's payment terms code leads to the mode of those terms. Only the first row of
        // each query counts.
        const QString terms = tiers->isEOF() ? QString() : text(*tiers);
        if (terms.isEmpty())
            return {};
        std::unique_ptr<dao::Recordset> modes = db->OpenRecordset(
            QStringLiteral("SELECT ModeP FROM ModeReglementL WHERE Code = ") + jet::JetQuote::text(terms),
            dao::dbOpenSnapshot);
        return modes->isEOF() ? QString() : text(*modes);
    } catch (const vb::RuntimeError&) {
        // A master without payment terms leaves the mode as it is.
    }
    return {};
}

} // namespace fo::receivables
