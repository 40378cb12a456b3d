// Menu entries decided by the preferences.
#include "app/startup/MenuPreferences.h"

namespace fo::app {

namespace {

// One payment mode. Its letter picks the MODRC and MODRF preferences, and its caption, which
// carries its ";" separator, is appended to the mode lists.
struct Mode {
    QChar letter;
    const char* caption;
    int remittanceItem; // QuotB index, -1 for none
    int icon;           // icon bar button doing that remittance, -1 for none
};

// The table order is the order of the captions in the customer and supplier lists.
const Mode modes[] = {
    { QLatin1Char('E'), "&Espèces;", -1, -1 },
    { QLatin1Char('B'), "Carte &Bancaire;", 2, -1 },
    { QLatin1Char('C'), "&Chèque;", 3, 8 },
    { QLatin1Char('P'), "&Prélèvement;", 5, -1 },
    { QLatin1Char('V'), "&Virement;", 7, -1 },
    { QLatin1Char('L'), "&L.C.R.;", 4, -1 },
    { QLatin1Char('R'), "L.C.&R. papier;", -1, -1 },
    { QLatin1Char('T'), "&Traite;", 6, 9 },
};

} // namespace

MenuPreferences MenuPreferences::compute(const std::function<QString(const QString&)>& pref)
{
    auto is = [&](const QString& key, const char* value) { return pref(key) == QLatin1String(value); };
    MenuPreferences p;
    // Tooltips stay on unless INFOB is exactly "N"; black and white needs EDIT05 to be exactly
    // "O".
    p.tooltips = !is(QStringLiteral("INFOB"), "N");
    p.blackAndWhite = is(QStringLiteral("EDIT05"), "O");

    const QString menuFou = pref(QStringLiteral("MENUFOU"));
    // Any other MENUFOU value, empty included, leaves these seven items, QuotB 7 and icons 4 to 6
    // out of the maps entirely.
    if (menuFou == QLatin1String("N") || menuFou == QLatin1String("O")) {
        const bool show = menuFou == QLatin1String("O");
        for (const MenuRef& item : { MenuRef { QStringLiteral("regl"), 1 }, MenuRef { QStringLiteral("regl"), 4 },
                 MenuRef { QStringLiteral("Ech"), 1 }, MenuRef { QStringLiteral("Ech"), 4 },
                 MenuRef { QStringLiteral("regl"), 6 }, MenuRef { QStringLiteral("regl"), 7 }, MenuRef { QStringLiteral("regl"), 8 } })
            p.visible[item] = show;
        p.enabled[{ QStringLiteral("QuotB"), 7 }] = show;
        if (!show)
            p.hiddenIcons.insert({ 4, 5, 6 });
    }

    const bool francs = is(QStringLiteral("REMIFR"), "O");
    const bool euros = is(QStringLiteral("REMIEU"), "O");
    // REMIFR and REMIEU each show their own QuotBE item. QuotB 0 and Init 8 show when either is
    // on, and icon 7 hides only when both are off.
    p.cashIconInFrancs = francs;
    p.visible[{ QStringLiteral("QuotBE"), 0 }] = francs;
    p.visible[{ QStringLiteral("QuotBE"), 1 }] = euros;
    p.visible[{ QStringLiteral("QuotB"), 0 }] = francs || euros;
    p.visible[{ QStringLiteral("Init"), 8 }] = francs || euros;
    if (!francs && !euros)
        p.hiddenIcons.insert(7);

    // MODRCC set to "O" adds "&Chèque;" to the customer list. The modes with no remittance item, E
    // and R, stop after the lists.
    for (const Mode& m : modes) {
        const bool customers = pref(QStringLiteral("MODRC") + m.letter) == QLatin1String("O");
        const bool suppliers = pref(QStringLiteral("MODRF") + m.letter) == QLatin1String("O");
        if (customers)
            p.customerModes += QString::fromUtf8(m.caption);
        if (suppliers)
            p.supplierModes += QString::fromUtf8(m.caption);
        if (m.remittanceItem < 0)
            continue;
        bool shown = customers || suppliers;
        // Card remittance also needs REMCB to be "O": cards taken from customers with REMCB "N"
        // still hide QuotB item 2.
        if (m.letter == QLatin1Char('B'))
            shown = shown && is(QStringLiteral("REMCB"), "O");
        p.visible[{ QStringLiteral("QuotB"), m.remittanceItem }] = shown;
        // A hidden remittance also hides its icon when it has one: 8 for cheques and 9 for drafts.
        if (!shown && m.icon >= 0)
            p.hiddenIcons.insert(m.icon);
    }
    return p;
}

// One process-wide instance, built on first use.
PaymentModeLists& paymentModeLists()
{
    static PaymentModeLists lists;
    return lists;
}

} // namespace fo::app
