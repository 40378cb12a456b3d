// The payment entry window.
#include "FrmRglMaj.h"

#include "EntryWindowParts.h"
#include "app/shared/CurrencyChoiceField.h"
#include "app/shared/ExtraFields.h"
#include "app/shared/LogAction.h"
#include "app/rights/Rights.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/shared/ui/WaitForWindowClosed.h"
#include "app/startup/ui/frmMenu.h"
#include "business/ListCodeValidation.h"
#include "business/LookupLists.h"
#include "business/RecordList.h"
#include "business/RecordServices.h"
#include "business/ui/ExtraFieldTab.h"
#include "business/ui/frmCalendrier.h"
#include "core/errors/ReportError.h"
#include "core/data/ValueHelpers.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmMemo.h"
#include "link/LinkHelpers.h"
#include "link/LinkedAppAccess.h"
#include "link/SourceApplications.h"
#include "business/ui/ListCodeField.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsReg.h"
#include "receivables/Currencies.h"
#include "receivables/PointageAuto.h"
#include "receivables/ReceivablesRules.h"
#include "receivables/Spreading.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QTimer>
#include <QTabBar>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace fo::receivables {

using business::recordServices;
using namespace rgl;

namespace {

// Lets the user create, change, copy or settle one customer or supplier payment held in a ClsReg
// record (m_cls), with its bank details and user-defined fields on a second tab. AfficheDonnees
// copies the record into the fields under m_loading, which mutes the change handlers, then
// applyFieldStates sets what is enabled and visible from ComputePaymentFieldStates. fieldLeft
// writes each field back as it loses focus; a code, account, document or amount may instead load a
// whole prepared payment through InitEch or InitFacture, shown again by showPreparedPayment.
// valider writes with Maj and sets the record's button index to 1, while the quit paths set it to
// 0. Preferences are read once into m_prefs from PreferenceKeys and again after the preference
// window closes. While any payment window is open, a static counter keeps the remittance menu
// items disabled.
const char* const PreferenceKeys[] = { "INITRGL", "MULTIRIB", "ECHTIERS", "DATEENC", "RGLCMPTA", "RECAL", "ACDATE",
    "SAISDOMI", "POINT", "SAISLIB", "TABDEV", "RGLBQE", "MODEPC", "MODEPF", "E10" };

// The payment modes offered, by their preference "MODRC"/"MODRF" + letter.
struct ModeCaption {
    char letter;
    const char* caption;
};
// Each mode letter with the caption offered in the mode field; modeList keeps those whose
// preference side + letter is "O".
const ModeCaption ModeCaptions[] = { { 'E', "&Espèces" }, { 'B', "Carte &Bancaire" }, { 'C', "&Chèque" },
    { 'P', "&Prélèvement" }, { 'V', "&Virement" }, { 'L', "&L.C.R." }, { 'R', "L.C.&R. papier" }, { 'T', "&Traite" } };

// The default journal of a type of third party and a payment mode ("BQUECV").
QString journalKey(const QString& typeTiers, const QString& modeP)
{
    // The same key serves AfficheDonnees, applyFieldStates and setDefaults, so all three propose
    // one default journal for a mode.
    return QStringLiteral("BQUE") + typeTiers + modeP;
}

QString jetText(const QString& value)
{
    return jet::JetQuote::text(value);
}

vb::Variant dateVariant(const vb::Variant& v)
{
    // A value that is not a date becomes null, so the field shows empty instead of a text.
    return v.isDate() ? v : vb::Variant::null();
}

QString amountText(vb::Currency amount, int decimals)
{
    // Rounded to the company decimals, then written with a decimal comma: a rounded value whose
    // text is "150.5" becomes "150,5".
    QString s = core::RoundDecimals(amount, decimals).toString();
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// The remittance menu items a payment being entered keeps out of reach: "&Espèces",
// "Carte &bancaire", "&Chèques", "&LCR", "&Prélèvements", "&Traites" and "&Virements".
const int RemittanceItems[7] = { 0, 2, 3, 4, 5, 6, 7 };

// windows counts the payment windows alive; states and tipsVisible are saved per item, in the
// order of RemittanceItems.
struct RemittanceMenuHold {
    int windows = 0;
    std::array<bool, 7> states {};
    std::array<bool, 7> tipsVisible {};
};

// Greyed items say why: a remittance would take payments still being typed.
const char* const RemittanceHeldHint
    = "Indisponible pendant la saisie d'un règlement : fermez la fenêtre du règlement pour remettre en banque.";

QMenu* menuOf(QAction* item)
{
    // The first menu the action belongs to; null when it is in none, and then its tool-tip setting
    // is left alone.
    for (QObject* o : item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            return menu;
    return nullptr;
}

RemittanceMenuHold& remittanceMenuHold()
{
    // One hold shared by every payment window.
    static RemittanceMenuHold hold;
    return hold;
}

// The currency picture of the converter, drawn as the currency's mark.
QString currencyMark(const QString& picture)
{
    if (picture == QLatin1String("MONNAIE_EURO"))
        return QStringLiteral("€");
    if (picture == QLatin1String("MONNAIE_FRANC"))
        return QStringLiteral("F");
    return picture.isEmpty() ? QString() : QStringLiteral("¤");
}

// The letter of the master application, whose third parties a new payment is typed for.
QString masterLetter()
{
    // The receivables service's letter wins; the linked application's master code is used only
    // when it gives none.
    const QString letter = receivablesServices().SourceAppLetter();
    return letter.isEmpty() ? link::SourceAppLetter(link::linkedAppState().CodeAppMaitre) : letter;
}

QAction* remittanceItem(int i)
{
    // Null when the main window is not the menu window or the item does not exist; both loops skip
    // such items.
    auto* menu = qobject_cast<app::frmMenu*>(core::WindowManager::instance().mainWindow());
    return menu ? menu->menuItem(QStringLiteral("QuotB"), RemittanceItems[i]) : nullptr;
}

// The first payment window saves the items' states and disables them; the last one gives them back.
void holdRemittanceMenu()
{
    RemittanceMenuHold& hold = remittanceMenuHold();
    // Only the first window, the one that finds the count at 0, saves and disables.
    if (hold.windows++ > 0)
        return;
    for (int i = 0; i < 7; ++i)
        if (QAction* a = remittanceItem(i)) {
            hold.states[size_t(i)] = a->isEnabled();
            a->setEnabled(false);
            const QString hint = QString::fromUtf8(RemittanceHeldHint);
            a->setToolTip(hint);
            if (QMenu* menu = menuOf(a)) {
                // A second item of the same menu records true here, since the first already set
                // it; releaseRemittanceMenu's backward loop lets the first item's saved value be
                // restored last.
                hold.tipsVisible[size_t(i)] = menu->toolTipsVisible();
                menu->setToolTipsVisible(true);
            }
        }
}

void releaseRemittanceMenu()
{
    RemittanceMenuHold& hold = remittanceMenuHold();
    // An unmatched release, with no window counted, does nothing; only the last window restores.
    if (hold.windows <= 0 || --hold.windows > 0)
        return;
    // Backwards: items of one menu give it back the state it had before the first of them.
    for (int i = 6; i >= 0; --i)
        if (QAction* a = remittanceItem(i)) {
            a->setEnabled(hold.states[size_t(i)]);
            // Tool tips are cleared, not restored to what they were.
            a->setToolTip(QString());
            if (QMenu* menu = menuOf(a))
                menu->setToolTipsVisible(hold.tipsVisible[size_t(i)]);
        }
}

} // namespace

SpreadingWindowOpener& spreadingWindowOpener()
{
    // Empty unless set elsewhere; valider and pointer test it before calling.
    static SpreadingWindowOpener opener;
    return opener;
}

FrmRglMaj::FrmRglMaj(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmRglMaj"));
    setWindowTitle(QStringLiteral("Mise à jour - Règlement"));
    // m_loading stays true through build so the signal handlers connected there ignore the initial
    // values.
    m_loading = true;
    try {
        build();
        readPreferences();
        adjustSize();
        core::RestoreFormPosition(this);
        // The menu is held only when build and the preferences succeed; after an error m_menuHeld
        // stays false and m_loaded false, so fieldActive ignores all field events.
        holdRemittanceMenu();
        m_menuHeld = true;
        m_loaded = true;
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("Règlement saisie (FL)"));
        m_loaded = false;
    }
    m_loading = false;
}

FrmRglMaj::~FrmRglMaj()
{
    // giveMenuBack is safe to call twice: closeEvent and then the destructor release the hold only
    // once.
    giveMenuBack();
}

void FrmRglMaj::giveMenuBack()
{
    if (m_menuHeld)
        releaseRemittanceMenu();
    m_menuHeld = false;
}

int FrmRglMaj::decimals() const
{
    return recordServices().CompanyDecimals();
}

QString FrmRglMaj::pref(const char* key) const
{
    // Keys outside PreferenceKeys are never loaded and read as an empty string.
    auto it = m_prefs.find(QLatin1String(key));
    return it == m_prefs.end() ? QString() : it->second;
}

void FrmRglMaj::readPreferences()
{
    for (const char* key : PreferenceKeys)
        m_prefs[QLatin1String(key)] = recordServices().GetPref(QLatin1String(key));
    // With "T" the bank-detail fields take Tab focus; otherwise they are reached only by clicking.
    // "J" hides the whole block.
    const bool bankInTab = pref("SAISDOMI") == QLatin1String("T");
    for (int i : { DateE, HsPlace, Cheque, Domi, 14, 15, 16, Rib4, RefTire })
        Saisie[size_t(i)]->setFocusPolicy(bankInTab ? Qt::StrongFocus : Qt::ClickFocus);
    Saisie[Devise]->setFocusPolicy(pref("TABDEV") == QLatin1String("O") ? Qt::StrongFocus : Qt::ClickFocus);
    m_bankBlock->setVisible(pref("SAISDOMI") != QLatin1String("J"));
}

void FrmRglMaj::build()
{
    auto* layout = new QVBoxLayout(this);
    Onglet = new QTabWidget(this);
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    Onglet->addTab(page1, QStringLiteral("&Règlement"));
    Onglet->addTab(page2, QStringLiteral("&Supplément"));
    layout->addWidget(Onglet);
    // A tab chosen with the mouse takes the user to its first field.
    connect(Onglet->tabBar(), &QTabBar::tabBarClicked, this,
        [this](int page) { QTimer::singleShot(0, this, [this, page] { focusFirstField(page); }); });

    auto* grid = new QGridLayout(page1);
    auto field = [&](int index, const QString& label, int row, int column) {
        auto* l = new forms::StdLabel(label, page1);
        auto* s = new forms::StdSais(page1);
        s->setObjectName(QStringLiteral("Saisie%1").arg(index));
        l->setBuddy(s);
        Texte[size_t(index)] = l;
        Saisie[size_t(index)] = s;
        grid->addWidget(l, row, column);
        grid->addWidget(s, row, column + 1);
        return s;
    };
    // Each field's index is both its Saisie/Texte slot and the index passed to fieldLeft,
    // fieldChanged and search.
    field(Code, QStringLiteral("Code Tiers:"), 0, 0)->setParam(QStringLiteral("A8 Car=M RCH"));
    Saisie[Compte] = nullptr;
    field(Compte, QStringLiteral("Compte :"), 1, 0)->setTypeChamp(4);
    info0 = new forms::StdLabel(QString(), page1);
    grid->addWidget(info0, 0, 2, 1, 2);
    field(Document, QStringLiteral("N° document:"), 2, 0)->setParam(QStringLiteral("A9 Car=M RCH Sel=-1"));
    field(Montant, QStringLiteral("Montant:"), 3, 0)->setTypeChamp(1);
    Saisie[Montant]->setProperty("Tag", QStringLiteral("MS"));
    field(Devise, QStringLiteral("Monnaie:"), 3, 2);
    field(DateR, QStringLiteral("Date règlement:"), 4, 0)->setTypeChamp(2);
    Saisie[DateR]->setFormat(QStringLiteral("JMA;R"));
    field(Libelle, QStringLiteral("Libellé :"), 5, 0)->setParam(QStringLiteral("A60"));
    // The label field is placed a second time to span three columns.
    grid->addWidget(Saisie[Libelle], 5, 1, 1, 3);
    field(ModeP, QStringLiteral("Mode paiement:"), 6, 0)->setTypeChamp(3);
    field(Journal, QStringLiteral("Banque/Caisse:"), 7, 0)->setParam(QStringLiteral("A5@CODE Car=M RCH"));
    info10 = new forms::StdLabel(QString(), page1);
    grid->addWidget(info10, 7, 2, 1, 2);
    Texte[Rembourse] = new forms::StdLabel(QStringLiteral("Remboursé:"), page1);
    Coche9 = new forms::StdCoche(page1);
    Coche9->setObjectName(QStringLiteral("Coche9"));
    grid->addWidget(Texte[Rembourse], 6, 2);
    grid->addWidget(Coche9, 6, 3);

    m_bankBlock = new QWidget(page1);
    auto* bank = new QGridLayout(m_bankBlock);
    bank->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_bankBlock, 8, 0, 1, 4);
    auto bankField = [&](int index, const QString& label, int row, int column) {
        auto* l = new forms::StdLabel(label, m_bankBlock);
        auto* s = new forms::StdSais(m_bankBlock);
        s->setObjectName(QStringLiteral("Saisie%1").arg(index));
        Texte[size_t(index)] = l;
        Saisie[size_t(index)] = s;
        bank->addWidget(l, row, column);
        bank->addWidget(s, row, column + 1);
        return s;
    };
    bankField(DateE, QStringLiteral("Encaissement le :"), 0, 0)->setTypeChamp(2);
    Saisie[DateE]->setFormat(QStringLiteral("JMA;R"));
    bankField(HsPlace, QStringLiteral("Hors/Sur Place:"), 0, 2)->setTypeChamp(3);
    Saisie[HsPlace]->setFormat(QStringLiteral("&Sur Place;&Hors Place;#F"));
    bankField(Cheque, QStringLiteral("N° chèque:"), 1, 0)->setParam(QStringLiteral("A20 Car=M"));
    bankField(Domi, QStringLiteral("Domiciliation:"), 2, 0)->setParam(QStringLiteral("A30 RCH Sel=-1"));
    Texte[14] = new forms::StdLabel(QStringLiteral("R.I.B:"), m_bankBlock);
    // The principal R.I.B label sits in the same cell as the plain one, hidden; typing a new code
    // (fieldChanged) shows the plain one again.
    Texte30 = new forms::StdLabel(QStringLiteral("R.I.B (Principal) :"), m_bankBlock);
    Texte30->hide();
    auto* ribRow = new QHBoxLayout;
    const char* ribFormats[] = { "A5 Sel=-1", "A5 Sel=-1", "A11 Sel=-1", "A2 Sel=-1" };
    for (int i = 0; i < 4; ++i) {
        auto* s = new forms::StdSais(m_bankBlock);
        s->setObjectName(QStringLiteral("Saisie%1").arg(Rib1 + i));
        s->setParam(QLatin1String(ribFormats[i]));
        Saisie[size_t(Rib1 + i)] = s;
        // The last three bank-detail fields share the first field's label.
        if (i > 0)
            Texte[size_t(Rib1 + i)] = Texte[14];
        ribRow->addWidget(s);
    }
    Precsuiv[2] = new forms::StdBout(QStringLiteral("<"), m_bankBlock);
    Precsuiv[3] = new forms::StdBout(QStringLiteral(">"), m_bankBlock);
    Texte21 = new forms::StdLabel(QString(), m_bankBlock);
    ribRow->addWidget(Precsuiv[2]);
    ribRow->addWidget(Precsuiv[3]);
    ribRow->addWidget(Texte21);
    bank->addWidget(Texte[14], 3, 0);
    bank->addWidget(Texte30, 3, 0);
    bank->addLayout(ribRow, 3, 1, 1, 3);
    bankField(RefTire, QStringLiteral("Référence tiré :"), 4, 0)->setParam(QStringLiteral("A30"));
    info20 = new forms::StdLabel(QString(), page1);
    info22 = new forms::StdLabel(QString(), page1);
    info20->setToolTip(QStringLiteral("purge"));
    grid->addWidget(info20, 9, 0, 1, 2);
    grid->addWidget(info22, 9, 2, 1, 2);
    info20->hide();
    info22->hide();

    auto* extra = new QGridLayout(page2);
    // Nine user-defined fields; ShowExtraFields decides later which are shown and captioned for
    // the record.
    for (int i = 0; i < 9; ++i) {
        auto* l = new forms::StdLabel(QStringLiteral("Rubrique supplém. %1:").arg(i + 1), page2);
        auto* s = new forms::StdSais(page2);
        s->setObjectName(QStringLiteral("RubSup%1").arg(i));
        TxtSup.push_back(l);
        RubSup.push_back(s);
        extra->addWidget(l, i, 0);
        extra->addWidget(s, i, 1);
        connect(s, &forms::StdSais::lostFocus, this, [this, i] { userFieldLeft(i); });
        // Focus on an extra field brings its tab forward, even when reached by keyboard from the
        // first page.
        connect(s, &forms::StdSais::gotFocus, this, [this] {
            Onglet->setCurrentIndex(1);
            core::ShowStatusMessage(QString());
        });
    }

    auto* panel = new QHBoxLayout;
    Precsuiv[0] = new forms::StdBout(QStringLiteral("<<"), this);
    Precsuiv[1] = new forms::StdBout(QStringLiteral(">>"), this);
    panel->addWidget(Precsuiv[0]);
    panel->addWidget(Precsuiv[1]);
    panel->addStretch();
    // Its access letter is not part of the word: Alt+Z works without showing "Convertisseurz".
    Bouton[13] = core::makeBouton(this, QStringLiteral("Convertisseur;F8"), 13);
    Bouton[13]->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Z));
    Bouton[8] = core::makeBouton(this, QStringLiteral("Préférences"), 8);
    Bouton[9] = core::makeBouton(this, QStringLiteral("&Note;F12"), 9);
    Bouton[2] = core::makeBouton(this, QStringLiteral("&Pointer échéances;F5"), 2);
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    // All six buttons go through Bouton_Click by their index, which catches vb::RuntimeError.
    for (int i : { 13, 8, 9, 2, 1, 0 }) {
        panel->addWidget(Bouton[size_t(i)]);
        connect(Bouton[size_t(i)], &QPushButton::clicked, this, [this, i] { Bouton_Click(i); });
    }
    ImageDevise = new forms::StdLabel(QString(), this);
    ImageDevise->setObjectName(QStringLiteral("ImageDevise"));
    // The mark in a box of its own, clear of the last button and of the window's edge.
    ImageDevise->setAlignment(Qt::AlignCenter);
    // Wide enough for three euro marks plus 8 pixels, whatever mark is shown.
    ImageDevise->setMinimumWidth(ImageDevise->fontMetrics().horizontalAdvance(QStringLiteral("€")) * 3 + 8);
    panel->addSpacing(4);
    panel->addWidget(ImageDevise);
    panel->addSpacing(8);
    layout->addLayout(panel);
    // 0 and 1 browse payments, 2 and 3 the customer's bank details; PRECSUIV_CLICK tells them
    // apart by index.
    for (int i = 0; i < 4; ++i)
        connect(Precsuiv[size_t(i)], &QPushButton::clicked, this, [this, i] { PRECSUIV_CLICK(i); });

    // One status-bar line per field index, Count entries; fields without a lookup show an empty
    // status.
    static const QString helpLines[Count] = { QStringLiteral("F4 : Recherche tiers"), QStringLiteral("F4 : Recherche tiers"),
        QStringLiteral("F4 : Recherche échéances; Shift F4 : Recherche Document"), {}, {}, QStringLiteral("F4 : Calendrier"), {}, {},
        QStringLiteral("F4 : Recherche Banque; F7 : Accès Fiche"), {}, QStringLiteral("F4 : Calendrier"), {}, {},
        QStringLiteral("F4 : Recherche Banques Usuelles"), {}, {}, {}, {}, {} };
    // Fields not created are skipped.
    for (int i = 0; i < Count; ++i) {
        forms::StdSais* s = Saisie[size_t(i)];
        if (!s)
            continue;
        const QString help = helpLines[i];
        connect(s, &forms::StdSais::gotFocus, this, [this, help, i] {
            Onglet->setCurrentIndex(0);
            // A customer's documents from the after-sales application: repairs and counter sales.
            if (i == Document && m_typeTiers != QLatin1String("F")
                && link::SourceAppLetter(link::linkedAppState().CodeAppMaitre) == QLatin1String("A"))
                core::ShowStatusMessage(QStringLiteral(
                    "F4 : Recherche échéances; Shift F4 : Recherche Réparation; Shift F5 : Recherche Comptoir"));
            else
                core::ShowStatusMessage(help);
        });
        connect(s, &forms::StdSais::lostFocus, this, [this, i] { fieldLeft(i); });
        // The Shift state is read when the lookup signal arrives, which selects the linked
        // application's documents for the document field.
        connect(s, &forms::StdSais::recherche, this,
            [this, i] { search(i, QApplication::keyboardModifiers() & Qt::ShiftModifier); });
        // A choice changes its text without an edit: the mode's field states follow it at once.
        if (i == ModeP)
            connect(s, &QLineEdit::textChanged, this, [this, i] { fieldChanged(i); });
        else
            connect(s, &QLineEdit::textEdited, this, [this, i] { fieldChanged(i); });
    }
    // Values set while loading, as AfficheDonnees does, never run the refund check.
    connect(Coche9, &forms::StdCoche::valueChanged, this, [this] {
        if (!m_loading)
            refundToggled();
    });
    Saisie[Domi]->setProperty("rib0", true);
    // Customers browse between bank details; suppliers never see the arrows.
    Precsuiv[2]->setEnabled(false);
    Precsuiv[3]->setEnabled(false);
}

bool FrmRglMaj::isActive() const
{
    return isActiveWindow();
}

void FrmRglMaj::bringToFront()
{
    core::bringWindowForward(this);
}

void FrmRglMaj::SetCls(business::RecordClass* record)
{
    // A record of another class leaves m_cls null, and every method that needs it then returns
    // early.
    m_cls = dynamic_cast<ClsReg*>(record);
}

QString FrmRglMaj::modeList() const
{
    // Example: a supplier with "MODRFC" and "MODRFV" at "O" is offered "&Chèque;&Virement;#F". For
    // a credit note "L", "R" and "T" are left out even when allowed.
    const QString side = m_typeTiers == QLatin1String("F") ? QStringLiteral("MODRF") : QStringLiteral("MODRC");
    QStringList captions;
    for (const ModeCaption& m : ModeCaptions) {
        // A credit note is never paid by a bill of exchange.
        if (m_avoir && QStringLiteral("LRT").contains(QLatin1Char(m.letter)))
            continue;
        const QString allowed = recordServices().GetPref(side + QLatin1Char(m.letter));
        if (allowed == QLatin1String("O"))
            captions << QString::fromUtf8(m.caption);
    }
    // A company without any mode chosen yet is offered them all.
    if (captions.isEmpty())
        for (const ModeCaption& m : ModeCaptions)
            if (!(m_avoir && QStringLiteral("LRT").contains(QLatin1Char(m.letter))))
                captions << QString::fromUtf8(m.caption);
    return captions.join(QLatin1Char(';')) + QStringLiteral(";#F");
}

// m_loading is true while the record is copied into the fields, so setters do not write back or
// recompute states; applyFieldStates runs once at the end. The focus goes to the payment date in
// change mode, otherwise to the code for a commercial source or the account.
void FrmRglMaj::AfficheDonnees(int mode)
{
    if (!m_cls)
        return;
    try {
        m_loading = true;
        m_mode = mode;
        ClsReg& r = *m_cls;
        // A new payment typed here is one of the master application's third parties.
        if (mode != PaymentModeChange && mode != PaymentModeSettle && r.vProvApp().isEmpty()
            && !masterLetter().isEmpty())
            r.setVProvApp(masterLetter());
        m_provApp = r.vProvApp();
        // An empty type is taken as a customer, and every type but "F" shows as a customer.
        m_typeTiers = r.VTypeTiers().isEmpty() ? QStringLiteral("C") : r.VTypeTiers();
        const bool customer = m_typeTiers != QLatin1String("F");
        m_note = r.vNote();
        m_numRgl = r.vNumRgl();
        m_avoir = r.vFlAvoir();
        m_locked = PaymentLocked(r.vNumRemise(), r.vFlPurge());
        Texte[Code]->setCaption(QStringLiteral("Code ") + (customer ? QStringLiteral("client") : QStringLiteral("fournisseur"))
            + QLatin1Char(':'));
        // The account field's format depends on the side, customer or supplier.
        Saisie[Compte]->setFormat((customer ? QStringLiteral("41") : QStringLiteral("40")) + QStringLiteral(";R;F"));
        Saisie[ModeP]->setFormat(modeList());
        Texte[DateE]->setCaption(customer ? QStringLiteral("Encaissement le :") : QStringLiteral("Paiement le :"));
        Precsuiv[2]->setVisible(customer);
        Precsuiv[3]->setVisible(customer);
        Texte21->setVisible(customer);

        // User-defined fields.
        business::ShowExtraFields(r, fontMetrics().horizontalAdvance(QLatin1Char('0')), Onglet, 1, RubSup, TxtSup);

        const app::CurrencyFieldSetup currency
            = app::CurrencyChoiceField(pref("E10") == QLatin1String("O"), recordServices().CompanyCurrency());
        Saisie[Devise]->setTypeChamp(currency.typeChamp);
        Saisie[Devise]->setFormat(currency.format);
        Saisie[Devise]->setParam(currency.param);
        if (!currency.label.isEmpty())
            Texte[Devise]->setCaption(currency.label);

        // A proposed encashment date the write would refuse is moved to the payment date.
        if (mode != PaymentModeChange && r.vModeP() != QLatin1String("B") && r.vDateR().isDate() && r.vDateE().isDate()
            && r.vDateE().dateValue().serial() < r.vDateR().dateValue().serial())
            r.setVDateE(r.vDateR());
        Saisie[Code]->setText(r.vCode());
        Saisie[Compte]->setText(r.vCompte());
        showThirdParty(false);
        Saisie[Document]->setText(r.vRefDoc());
        Saisie[DateR]->setValue(dateVariant(r.vDateR()));
        Saisie[DateE]->setValue(dateVariant(r.vDateE()));
        Saisie[Libelle]->setText(r.vLibelle());
        Saisie[ModeP]->setValue(vb::Variant(DisplayedPaymentMode(m_avoir, r.vModeP())));
        // Only a creation without a journal takes the mode's default; a change keeps the record's.
        if ((mode == PaymentModeCreate || mode == PaymentModeCreateOther) && r.vJournal().isEmpty())
            r.setVJournal(recordServices().GetPref(journalKey(m_typeTiers, r.vModeP())));
        Saisie[Journal]->setText(r.vJournal());
        showJournalName();
        Saisie[Cheque]->setText(r.vCheque());
        // The domiciliation falls back to bank-detail slot 0 when empty.
        Saisie[Domi]->setText(r.vDomi().isEmpty() ? r.vRib(0) : r.vDomi());
        for (int i = 1; i <= 4; ++i)
            Saisie[size_t(Rib1 + i - 1)]->setText(r.vRib(i));
        Saisie[HsPlace]->setValue(r.vHsplace().isEmpty() ? vb::Variant::null() : vb::Variant(r.vHsplace()));
        Saisie[RefTire]->setText(r.vRefbqe());
        // setSpreadMarker right after replaces this minimum with the matched amount.
        Saisie[Montant]->setFormat(QStringLiteral("14.%1;>0").arg(decimals()));
        Saisie[Montant]->setValue(vb::Variant(r.vMtDev()));
        setSpreadMarker();

        const QString status = PaymentStatusText(
            m_avoir, r.vFlAcompte(), r.vFlImpaye(), r.vNumRemise(), r.vFlPurge(), r.vFlTransfert());
        info20->setCaption(status);
        info20->setVisible(!status.isEmpty());
        const QString acceptance = PaymentAcceptanceText(r.vModeP(), r.vAccept());
        info22->setCaption(acceptance);
        info22->setVisible(!acceptance.isEmpty());

        Coche9->setValue(r.vFlRembourse() ? 1 : 0);
        Saisie[Devise]->setValue(vb::Variant(r.vCodeDev()));
        // The converter always starts on the payment's own currency.
        m_converterState = 0;
        const ConverterCaption caption = ConverterCaptionFor(pref("E10") == QLatin1String("O"), r.vCodeDev(), 0);
        Bouton[13]->setToolTip(caption.tag);
        ImageDevise->setCaption(currencyMark(caption.boxPicture));
        // The baseline that a currency change with "RECAL" converts from.
        m_amountAtDisplay = r.vMtDev();
        m_currencyAtDisplay = r.vCodeDev();
        m_modeNotChanged = true;
        m_bankCount = m_bankPosition = 0;
        m_loading = false;
        applyFieldStates();

        const QString title = PaymentWindowTitle(m_typeTiers, mode);
        if (windowTitle() != title)
            setWindowTitle(title);
        QWidget* focus = Saisie[DateR];
        if (mode != PaymentModeChange)
            focus = IsCommercialSource(m_provApp) ? Saisie[Code] : Saisie[Compte];
        if (focus->isEnabled() && focus->isVisible())
            focus->setFocus();
        // Set only the first time, so a reload keeps the field the user last left.
        if (!m_lastField)
            m_lastField = focus;
        Bouton[9]->setToolTip(m_note.isEmpty() ? QString() : m_note.left(80));
    } catch (const vb::RuntimeError& e) {
        // m_loading is reset so the window does not stay mute after an error; a nonzero
        // ReportError result hands button index 0 back to the record.
        m_loading = false;
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (AD)")) && m_cls)
            m_cls->setIndexBouton(0);
    }
}

// A null, empty or zero due-date number gives the same message as a failed InitEch, and nothing is
// shown.
void FrmRglMaj::AfficheDonneesEcheance(int mode, const vb::Variant& numEch, const QString& provApp)
{
    if (!m_cls)
        return;
    m_mode = mode;
    const qint32 number = numEch.isNull() || numEch.isEmpty() ? 0 : numEch.toLong();
    if (number == 0 || !m_cls->InitEch(number)) {
        core::ShowMessage(QStringLiteral("!ClsEch (Régler)@Problème sur ouverture de la table"), windowTitle());
        return;
    }
    // The application given applies only when the due date brought none.
    if (!provApp.isEmpty() && m_cls->vProvApp().isEmpty())
        m_cls->setVProvApp(provApp);
    // An automatic amount, when present, brings its own label, cut to 60 characters, and note.
    if (m_cls->vMtRglAuto() != vb::Currency()) {
        m_cls->setVMtDev(m_cls->vMtRglAuto());
        m_cls->setVLibelle(m_cls->vLibelleComp().left(60));
        m_cls->setVNote(m_cls->vNoteComp());
    }
    AfficheDonnees(PaymentModeSettle);
}

void FrmRglMaj::showJournalName()
{
    ShowJournalName(Saisie[Journal], info10);
}

// The amount's minimum becomes what is already spread: 150.00 matched at 2 decimals gives the
// format "14.2;>150,00" and the hint "Dont réparti 150,00"; with nothing matched the minimum is 0
// and the hint empty.
void FrmRglMaj::setSpreadMarker()
{
    if (!m_cls)
        return;
    const vb::Currency matched = m_cls->vMtPointe();
    Saisie[Montant]->setFormat(QStringLiteral("14.%1;>").arg(decimals()) + amountText(matched, decimals()));
    const QString hint = matched.isZero() ? QString() : QStringLiteral("Dont réparti ") + amountText(matched, decimals());
    Texte[Montant]->setToolTip(hint);
    Saisie[Montant]->setToolTip(hint);
}

// Skipped while loading: callers that set fields under m_loading call it afterwards. The mode
// comes from the field, or from the record while the field is empty.
void FrmRglMaj::applyFieldStates(bool editable)
{
    if (m_loading || !m_cls)
        return;
    PaymentFieldInput in;
    in.editable = editable;
    in.locked = m_locked;
    in.acompte = m_cls->vFlAcompte();
    in.avoir = m_avoir;
    in.mode = m_mode;
    in.provApp = m_provApp;
    in.typeTiers = m_typeTiers;
    const vb::Variant mode = Saisie[ModeP]->value();
    in.modeP = mode.isNull() ? m_cls->vModeP() : mode.toString();
    in.spreadStarted = !m_cls->vMtPointe().isZero();
    in.thirdPartyEntered = !Saisie[Code]->text().isEmpty() || !Saisie[Compte]->text().isEmpty();
    in.bankBrowsingStarted = m_bankPosition != 0;
    in.acdate = pref("ACDATE");
    in.saislib = pref("SAISLIB");
    in.saisdomi = pref("SAISDOMI");
    in.multirib = pref("MULTIRIB");
    in.dateenc = pref("DATEENC");
    const PaymentFieldStates st = ComputePaymentFieldStates(in);
    for (int i = 0; i < Count; ++i) {
        // The refund slot is the check box, not an entry field.
        QWidget* w = i == Rembourse ? static_cast<QWidget*>(Coche9) : Saisie[size_t(i)];
        w->setEnabled(st.enabled[size_t(i)]);
        if (Texte[size_t(i)] && i != 15 && i != 16 && i != Rib4)
            Texte[size_t(i)]->setEnabled(st.labelEnabled[size_t(i)]);
    }
    info0->setEnabled(st.nameEnabled);
    Saisie[Code]->setVisible(st.codeVisible);
    Texte[Code]->setVisible(st.codeVisible);
    Saisie[Compte]->setVisible(st.accountVisible);
    Texte[Compte]->setVisible(st.accountVisible);
    // Suppliers keep the bank arrows hidden whatever the states say.
    if (m_typeTiers != QLatin1String("F")) {
        Precsuiv[2]->setVisible(st.bankArrowsVisible);
        Precsuiv[3]->setVisible(st.bankArrowsVisible);
        Precsuiv[2]->setEnabled(st.bankArrowsEnabled[0]);
        Precsuiv[3]->setEnabled(st.bankArrowsEnabled[1]);
    }
    if (st.emptyCounter)
        Texte21->setCaption(QString());
    // An empty on-site field takes "S" both on screen and in the record.
    if (st.onSiteDefault && Saisie[HsPlace]->value().isNull()) {
        Saisie[HsPlace]->setValue(vb::Variant("S"));
        m_cls->setVHsplace(QStringLiteral("S"));
    }
    Precsuiv[0]->setEnabled(st.browseEnabled);
    Precsuiv[1]->setEnabled(st.browseEnabled);
    // The default journal follows the mode in a creation.
    if ((m_mode == PaymentModeCreate || (m_mode == PaymentModeSettle && m_modeNotChanged))
        && pref("RGLBQE") == QLatin1String("O")) {
        const QString journal = recordServices().GetPref(journalKey(m_typeTiers, in.modeP));
        Saisie[Journal]->setText(journal);
        m_cls->setVJournal(journal);
    }
    showJournalName();
}

// No field event counts while loading, without a record, after a failed build, while closing or
// when hidden.
bool FrmRglMaj::fieldActive() const
{
    if (m_loading || !m_cls || !m_loaded || m_closing || !isVisible())
        return false;
    // Leaving by the Quit button checks nothing.
    return QApplication::focusWidget() != Bouton[0];
}

// A field with an input error takes back its value from when it got the focus and writes nothing.
// Any other field is written to the record by its index, and a vb::RuntimeError may hand button
// index 0 back to the record.
void FrmRglMaj::fieldLeft(int index)
{
    if (!fieldActive())
        return;
    forms::StdSais* field = Saisie[size_t(index)];
    try {
        if (field->ErreurSaisie()) {
            field->setText(field->ValeurGotFocus());
            core::InputError(field);
            return;
        }
        m_lastField = field;
        core::ShowStatusMessage(QString());
        ClsReg& r = *m_cls;
        const QString text = field->text().trimmed();
        switch (index) {
        case Code:
        case Compte:
            thirdPartyLeft(index);
            break;
        case Document:
            documentLeft();
            break;
        case DateR: {
            const vb::Variant d = field->value();
            if (!d.isDate())
                break;
            // A date equal to the record's is not processed again.
            if (r.vDateR().isDate() && d.dateValue().serial() == r.vDateR().dateValue().serial())
                break;
            if (!receivablesServices().CheckEuroLaw(Saisie[Devise]->value().toString(), d)) {
                field->setValue(dateVariant(r.vDateR()));
                field->GardeFocus();
                break;
            }
            const vb::Variant fixed = core::FixDateCentury(d);
            const QString mode = r.vModeP();
            // The encashment date follows the payment date unless it already equals it or the mode
            // is "T", "R" or "L": changing the date to the 15th for a cheque also sets encashment
            // to the 15th.
            if (!(r.vDateE().isDate() && r.vDateE().dateValue().serial() == fixed.dateValue().serial())
                && mode != QLatin1String("T") && mode != QLatin1String("R") && mode != QLatin1String("L")) {
                Saisie[DateE]->setValue(fixed);
                r.setVDateE(fixed);
            }
            r.setVDateR(fixed);
            break;
        }
        case ModeP: {
            const vb::Variant v = field->value();
            r.setVModeP(v.isNull() ? QString() : v.toString());
            applyFieldStates();
            break;
        }
        case Libelle:
            r.setVLibelle(field->text());
            break;
        case Cheque:
            r.setVCheque(text);
            break;
        case HsPlace: {
            const vb::Variant v = field->value();
            r.setVHsplace(v.isNull() ? QString() : v.toString());
            break;
        }
        case DateE: {
            const vb::Variant d = field->value();
            r.setVDateE(d.isDate() ? core::FixDateCentury(d) : vb::Variant());
            break;
        }
        case RefTire:
            r.setVRefbqe(text);
            break;
        case Domi:
            r.setVDomi(text);
            r.setVRib(0, text);
            break;
        case Devise: {
            QString code = text;
            // An empty currency means the company's, written back into the field.
            if (code.isEmpty()) {
                code = recordServices().CompanyCurrency();
                field->setValue(vb::Variant(code));
            } else {
                const vb::Variant v = field->value();
                code = v.isNull() ? text : v.toString();
            }
            if (code == r.vCodeDev())
                break;
            if (!receivablesServices().CheckEuroLaw(code, r.vDateR())) {
                field->setValue(vb::Variant(r.vCodeDev()));
                field->GardeFocus();
                break;
            }
            // Converts the baseline amount from its currency, not the amount shown, so 100 typed
            // in one currency, changed to a second and then back gives 100 again.
            if (pref("RECAL") == QLatin1String("O")) {
                const vb::Currency converted = receivablesServices().ConvertAmount(
                    m_amountAtDisplay, vb::Today(), m_currencyAtDisplay, code, decimals());
                Saisie[Montant]->setValue(vb::Variant(converted));
                r.setVMtDev(converted);
            }
            r.setVCodeDev(code);
            // The amount shown in the other currency by F8 gives way to the payment's own, the
            // one written, and its field takes what is typed again.
            if (m_converterState != 0) {
                m_loading = true;
                Saisie[Montant]->setValue(vb::Variant(r.vMtDev()));
                m_loading = false;
                applyFieldStates();
            }
            m_converterState = 0;
            {
                const ConverterCaption caption = ConverterCaptionFor(pref("E10") == QLatin1String("O"), code, 0);
                Bouton[13]->setToolTip(caption.tag);
                ImageDevise->setCaption(currencyMark(caption.boxPicture));
            }
            break;
        }
        case Journal:
            journalLeft();
            break;
        case Montant:
            amountLeft();
            break;
        default:
            // Bank-detail fields map to slots 1 to 4; slot 0 is the domiciliation.
            if (index >= Rib1 && index <= Rib4)
                r.setVRib(index - Rib1 + 1, text);
            break;
        }
    } catch (const vb::RuntimeError& e) {
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (SLF)")) && m_cls)
            m_cls->setIndexBouton(0);
    }
}

void FrmRglMaj::userFieldLeft(int index)
{
    if (!fieldActive())
        return;
    forms::StdSais* field = RubSup[size_t(index)];
    if (field->ErreurSaisie()) {
        field->setText(field->ValeurGotFocus());
        core::InputError(field);
        return;
    }
    m_lastField = field;
    // The text is stored as typed, untrimmed.
    m_cls->setVRubSup(index, vb::Variant(field->text()));
}

void FrmRglMaj::fieldChanged(int index)
{
    if (m_loading || !m_cls)
        return;
    if (index == ModeP) {
        // The first mode change in a settlement stops the journal from following the mode (see
        // applyFieldStates).
        if (m_mode == PaymentModeSettle)
            m_modeNotChanged = false;
        applyFieldStates();
    } else if (index == Code) {
        // A new code starts bank-detail browsing again with the plain label.
        m_bankCount = m_bankPosition = 0;
        Texte30->hide();
        Texte[14]->show();
    }
}

// The third party of the payment in the linked application: its name, and with bankDetails its
// account, domiciliation and bank details into the payment (a chosen document's third party).
void FrmRglMaj::showThirdParty(bool bankDetails)
{
    ClsReg& r = *m_cls;
    const auto& find = paymentEntryServices().findThirdParty;
    if (r.vCode().isEmpty() && r.vCompte().isEmpty()) {
        info0->setCaption(QString());
        return;
    }
    if (!find)
        return;
    ThirdPartyFound party;
    // Accounting is searched when the payment comes from it, or when only an account is known.
    const bool accounting = m_provApp == QLatin1String("C") || (r.vCode().isEmpty() && !r.vCompte().isEmpty());
    if (!find(accounting ? QStringLiteral("C") : m_provApp, m_typeTiers, r.vCode(), r.vCompte(), party)) {
        info0->setCaption(QString());
        return;
    }
    info0->setCaption(party.name);
    if (!bankDetails)
        return;
    r.setVRib(0, party.domi);
    r.setVDomi(party.domi);
    Saisie[Domi]->setText(party.domi);
    for (int i = 0; i < 4; ++i) {
        r.setVRib(i + 1, party.rib[size_t(i)]);
        Saisie[size_t(Rib1 + i)]->setText(party.rib[size_t(i)]);
    }
    if (!party.compte.isEmpty()) {
        r.setVCompte(party.compte);
        Saisie[Compte]->setText(party.compte);
    }
}

// A document chosen or typed has prepared the payment: shown again with its own third party.
// The user goes on where they were going, not back to the code they have just typed.
void FrmRglMaj::showPreparedPayment()
{
    // Taken before AfficheDonnees, which moves the focus.
    QPointer<QWidget> going = QApplication::focusWidget();
    const QString shown = Saisie[Libelle]->text();
    AfficheDonnees(m_mode);
    showThirdParty(true);
    // Only a text the document brought goes with it: one it left as it was may be the user's.
    if (m_cls->vLibelle() != shown)
        m_documentText = m_cls->vLibelle();
    if (!going || !isAncestorOf(going) || going == QApplication::focusWidget())
        return;
    // The field it was going to, or the next one that can take the focus now.
    QWidget* next = going;
    // Walks at most 100 steps along the focus chain and stops at the first widget of this window
    // that is enabled, visible and takes Tab focus.
    for (int guard = 0; next && guard < 100; ++guard, next = next->nextInFocusChain())
        if (isAncestorOf(next) && next->isEnabled() && next->isVisible() && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            if (qobject_cast<forms::StdSais*>(next))
                m_lastField = next;
            return;
        }
}

void FrmRglMaj::focusFirstField(int page)
{
    if (page == 0) {
        // Fields are tried in index order, not screen order; extra fields need no Tab-focus
        // policy.
        for (forms::StdSais* s : Saisie)
            if (s && s->isEnabled() && s->isVisible() && (s->focusPolicy() & Qt::TabFocus)) {
                s->setFocus(Qt::TabFocusReason);
                return;
            }
        return;
    }
    for (forms::StdSais* s : RubSup)
        if (s->isEnabled() && s->isVisible()) {
            s->setFocus(Qt::TabFocusReason);
            return;
        }
}

bool FrmRglMaj::thirdPartyLeft(int index)
{
    ClsReg& r = *m_cls;
    const QString text = Saisie[size_t(index)]->text().trimmed();
    const bool byAccount = index == Compte;
    // The same text as the record's does nothing, so leaving a field untouched never reloads.
    if (text == (byAccount ? r.vCompte() : r.vCode()))
        return true;
    if (byAccount)
        r.setVCompte(text);
    else
        r.setVCode(text);
    // An emptied field resets the payment to its defaults.
    if (text.isEmpty()) {
        info0->setCaption(QString());
        setDefaults();
        return true;
    }
    // An open due date of the third party prepares the whole payment.
    const bool found = byAccount ? r.InitEch(0, std::nullopt, std::nullopt, text) : r.InitEch(0, std::nullopt, text);
    if (found) {
        showPreparedPayment();
        if (byAccount)
            modeFromTerms();
        return true;
    }
    // Without the finder service the text is accepted as typed and the defaults applied.
    if (const auto& find = paymentEntryServices().findThirdParty) {
        ThirdPartyFound party;
        if (!find(byAccount ? QStringLiteral("C") : m_provApp, m_typeTiers, r.vCode(), r.vCompte(), party)) {
            const QString message = MissingThirdPartyMessage(m_provApp, m_typeTiers, byAccount);
            if (!message.isEmpty())
                core::ShowMessage(message, QStringLiteral("Erreur de saisie"));
            // The message is shown only when MissingThirdPartyMessage gives one; the code is
            // cleared in the record, the field takes back its earlier text and keeps the focus.
            r.setVCode(QString());
            Saisie[size_t(index)]->setText(Saisie[size_t(index)]->ValeurGotFocus());
            Saisie[size_t(index)]->GardeFocus();
            return false;
        }
        info0->setCaption(party.name);
        r.setVRib(0, party.domi);
        Saisie[Domi]->setText(party.domi);
        for (int i = 0; i < 4; ++i) {
            r.setVRib(i + 1, party.rib[size_t(i)]);
            Saisie[size_t(Rib1 + i)]->setText(party.rib[size_t(i)]);
        }
        if (!party.compte.isEmpty())
            r.setVCompte(party.compte);
    }
    setDefaults();
    if (byAccount)
        modeFromTerms();
    return true;
}

// The mode of the account's payment terms in the accounting application, whether an open due
// date prepared the payment or not.
void FrmRglMaj::modeFromTerms()
{
    // Works only when "RGLCMPTA" is "O"; terms without a mode leave the mode as it is.
    if (pref("RGLCMPTA") != QLatin1String("O"))
        return;
    const QString mode = PaymentModeFromTerms(m_cls->vCompte());
    if (mode.isEmpty())
        return;
    Saisie[ModeP]->setValue(vb::Variant(mode));
    m_cls->setVModeP(mode);
    applyFieldStates();
}

// Runs under m_loading and ends with one applyFieldStates. The fields from Document to Cheque are
// cleared except the refund and journal ones, dates become today, and the mode comes from "MODEPF"
// or "MODEPC". The journal follows from that mode and the amount baseline becomes zero in the
// company currency.
void FrmRglMaj::setDefaults()
{
    ClsReg& r = *m_cls;
    m_loading = true;
    for (int i = Document; i <= Cheque; ++i)
        if (i != Rembourse && i != Journal)
            Saisie[size_t(i)]->clear();
    Coche9->setValue(0);
    r.setVRefDoc(QString());
    r.setVLibelle(QString());
    r.setVCodeDev(recordServices().CompanyCurrency());
    Saisie[Devise]->setValue(vb::Variant(r.vCodeDev()));
    r.setVMtDev({});
    Saisie[Montant]->setValue(vb::Variant(vb::Currency()));
    r.setVRefbqe(QString());
    Saisie[RefTire]->clear();
    const vb::Variant today(vb::Today());
    Saisie[DateR]->setValue(today);
    Saisie[DateE]->setValue(today);
    r.setVDateR(today);
    r.setVDateE(today);
    const QString mode = recordServices().GetPref(m_typeTiers == QLatin1String("F") ? QStringLiteral("MODEPF")
                                                                                   : QStringLiteral("MODEPC"));
    r.setVModeP(mode);
    Saisie[ModeP]->setValue(mode.isEmpty() ? vb::Variant::null() : vb::Variant(mode));
    const QString journal = recordServices().GetPref(journalKey(m_typeTiers, mode));
    r.setVJournal(journal);
    Saisie[Journal]->setText(journal);
    const QString letter = masterLetter();
    if (!letter.isEmpty())
        r.setVProvApp(letter);
    m_amountAtDisplay = {};
    m_currencyAtDisplay = r.vCodeDev();
    m_loading = false;
    applyFieldStates();
}

bool FrmRglMaj::documentLeft()
{
    ClsReg& r = *m_cls;
    forms::StdSais* field = Saisie[Document];
    const QString text = field->text().trimmed();
    if (text == r.vRefDoc())
        return true;
    // Emptying the document is refused only when neither code nor account is known; the message
    // names the account when its field is shown, otherwise the code.
    if (text.isEmpty()) {
        if (Saisie[Code]->text().isEmpty() && Saisie[Compte]->text().isEmpty()) {
            core::ShowMessage(QStringLiteral("!#Veuillez saisir la référence du document ou bien le")
                + (Saisie[Compte]->isEnabled() && Saisie[Compte]->isVisible() ? QStringLiteral(" compte comptable")
                                                                             : QStringLiteral(" code")),
                windowTitle());
            field->GardeFocus();
            return false;
        }
        r.setVRefDoc(QString());
        // The label is cleared only when it is still the text the document brought.
        if (!m_documentText.isEmpty() && Saisie[Libelle]->text() == m_documentText) {
            Saisie[Libelle]->clear();
            r.setVLibelle(QString());
        }
        m_documentText.clear();
        return true;
    }
    // A due date of that document is tried first, then an invoice.
    if (r.InitEch(0, text) || r.InitFacture(text)) {
        r.setVRefDoc(text);
        showPreparedPayment();
        return true;
    }
    const QString previous = field->ValeurGotFocus();
    core::InputError(field, QStringLiteral("Ce document n'existe pas.@Veuillez ressaisir."));
    field->setText(previous);
    return false;
}

bool FrmRglMaj::journalLeft()
{
    // The record gets the text as it was before JournalFieldLeft, and only when that call accepts
    // it.
    const QString code = Saisie[Journal]->text().trimmed();
    if (!JournalFieldLeft(this, Saisie[Journal], info10, m_cls->vJournal()))
        return false;
    m_cls->setVJournal(code);
    return true;
}

bool FrmRglMaj::amountLeft()
{
    ClsReg& r = *m_cls;
    forms::StdSais* field = Saisie[Montant];
    const vb::Variant v = field->value();
    const vb::Currency amount = v.isNull() ? vb::Currency() : v.toCurrency();
    // A credit note from "G", "R" or "S" keeps its amount: the field takes back its earlier value.
    if (m_avoir && amount != r.vMtDev()
        && (m_provApp == QLatin1String("G") || m_provApp == QLatin1String("R") || m_provApp == QLatin1String("S"))) {
        QString where = m_provApp == QLatin1String("G") ? QStringLiteral("en gestion commerciale.")
            : m_provApp == QLatin1String("R")           ? QStringLiteral("dans l'application de reprographie.")
                                                        : QStringLiteral("en Caisse.");
        core::ShowMessage(QStringLiteral("!#Le montant de ce règlement ne peut être modifié directement par le ")
                + QApplication::applicationName().toLower()
                + QStringLiteral(". Veuillez modifier le montant de l'avoir se trouvant ") + where,
            windowTitle());
        field->setText(field->ValeurGotFocus());
        return false;
    }
    // With "INITRGL" at "O", a new amount in a creation looks for an open due date of that amount
    // for the code or account.
    if (pref("INITRGL") == QLatin1String("O") && m_mode == PaymentModeCreate && amount != r.vMtDev()) {
        const QString code = Saisie[Code]->text().trimmed();
        const QString account = Saisie[Compte]->text().trimmed();
        const bool found = r.InitEch(0, std::nullopt, code.isEmpty() ? std::nullopt : std::optional<QString>(code),
            account.isEmpty() ? std::nullopt : std::optional<QString>(account), amount);
        if (found) {
            // Several matches open the due-date list, filtered on open ones with this third party
            // and this amount; the pick returns through FromQELListe, and the typed amount is kept
            // meanwhile.
            if (r.vNbEch() > 1) {
                QString filter = QStringLiteral("((Echeance.MontantDev + Echeance.MontantInteret-Echeance.MontantRglDev)<>0)");
                if (!account.isEmpty() && code.isEmpty())
                    filter += QStringLiteral(" and (echeance.compte = ") + jetText(account) + QLatin1Char(')');
                else if (!code.isEmpty())
                    filter += QStringLiteral(" and (Echeance.code = ") + jetText(code) + QLatin1Char(')');
                filter += QStringLiteral(" and (Echeance.montantdev = ") + core::NumberForSql(vb::Variant(amount))
                    + QLatin1Char(')');
                openList(m_typeTiers == QLatin1String("F") ? QStringLiteral("LECHF") : QStringLiteral("LECHC"), filter);
            } else {
                r.setVMtDev(amount);
                showPreparedPayment();
                return true;
            }
        }
    }
    // A change of currency converts the amount typed, from the currency it was typed in.
    if (amount != r.vMtDev()) {
        m_amountAtDisplay = amount;
        m_currencyAtDisplay = r.vCodeDev();
    }
    r.setVMtDev(amount);
    return true;
}

bool FrmRglMaj::cashJournalCheck()
{
    return CheckCashJournal(Saisie[Journal], Saisie[ModeP]->value());
}

void FrmRglMaj::refundToggled()
{
    ClsReg& r = *m_cls;
    // A credit note that matches due dates, and is not yet refunded, cannot be checked; it is
    // unchecked again under m_loading so the handler does not run twice.
    if (Coche9->value() == 1 && m_avoir && !r.vMtPointe().isZero() && !r.vFlRembourse()) {
        core::ShowMessage(QStringLiteral("!#Cet avoir pointe une ou plusieurs échéances.@ Si vous désirez le "
                                         "rembourser, vous devez@ préalablement le dépointer."),
            windowTitle());
        m_loading = true;
        Coche9->setValue(0);
        m_loading = false;
    }
    r.setVFlRembourse(Coche9->value() == 1);
    // A refunded credit note counts as fully matched; otherwise its links say what is matched.
    r.setVMtPointe(r.vFlRembourse() ? r.vMtDev() : MatchedOfPayment(r.vNumRgl()));
}

// Index 0 quits, 1 validates, 2 spreads, 8 preferences, 9 note, 13 converter; any other index does
// nothing.
void FrmRglMaj::Bouton_Click(int index)
{
    try {
        switch (index) {
        case 0:
            leaveWithoutWriting();
            break;
        case 1:
            valider();
            break;
        case 2:
            pointer();
            break;
        case 8: {
            if (!app::CheckRightGranted(app::PreferencesRight))
                break;
            // The preferences are read again once their window has closed.
            QPointer<app::FrmPreference> prefs = new app::FrmPreference(app::preferenceWindowContext());
            prefs->Affiche(this, QStringLiteral("REGLEMENT"));
            // The window may be destroyed while waiting, so self and m_cls are tested before
            // anything else is touched.
            QPointer<FrmRglMaj> self(this);
            if (prefs)
                app::WaitForWindowClosed(prefs);
            if (!self || !m_cls)
                return;
            if (m_lastField && m_lastField->isEnabled())
                m_lastField->setFocus();
            readPreferences();
            applyFieldStates();
            break;
        }
        case 9:
            note();
            break;
        case 13:
            convertisseur();
            break;
        default:
            break;
        }
    } catch (const vb::RuntimeError& e) {
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (BC)")) && m_cls)
            m_cls->setIndexBouton(0);
    }
}

void FrmRglMaj::leaveWithoutWriting()
{
    // A settlement closes itself; other modes give button index 0 to the record, whose close path
    // closes the window, or close directly without one.
    if (m_mode == PaymentModeSettle) {
        close();
        return;
    }
    if (m_cls)
        m_cls->setIndexBouton(0);
    else
        close();
}

void FrmRglMaj::valider()
{
    if (!m_cls)
        return;
    ClsReg& r = *m_cls;
    // A field still being typed in is taken as if it had been left.
    for (int i = 0; i < Count; ++i)
        if (Saisie[size_t(i)] && Saisie[size_t(i)]->hasFocus()) {
            Saisie[size_t(i)]->ValideSaisie();
            fieldLeft(i);
        }
    for (size_t i = 0; i < RubSup.size(); ++i)
        if (RubSup[i]->hasFocus())
            userFieldLeft(int(i));
    // The history holds only what was written: the entry is made before, logged after.
    const QString option = QStringLiteral("Règlement ")
        + (m_typeTiers == QLatin1String("F") ? QStringLiteral("fournisseur") : QStringLiteral("client"));
    QString action;
    // The log entry is prepared only when a code is entered, and written only after a successful
    // Maj.
    if (!Saisie[Code]->text().isEmpty()) {
        if (m_mode == PaymentModeCreate || m_mode == PaymentModeCreateOther)
            action = QStringLiteral("Création ");
        else if (m_mode == PaymentModeCopy)
            action = QStringLiteral("Copie ");
        else
            action = QStringLiteral("Modification règlement N° ") + QString::number(r.vNumRgl());
    }
    if (m_mode == PaymentModeSettle)
        r.vClasseInit(true);
    m_validated = false;
    if (Saisie[HsPlace]->isEnabled()) {
        const vb::Variant v = Saisie[HsPlace]->value();
        r.setVHsplace(v.isNull() ? QString() : v.toString());
    }
    if (r.vFlAcompte())
        r.setException(QStringLiteral("A"));
    std::vector<app::ExtraFieldEntry> entries;
    for (int i = 0; i < r.vRubSupMax() && i < int(RubSup.size()); ++i)
        entries.push_back({ RubSup[size_t(i)]->isVisible(), RubSup[size_t(i)]->param(), RubSup[size_t(i)]->text(),
            TxtSup[size_t(i)]->text() });
    // Stops at a required extra field left empty, then at a rejected cash journal, before any
    // write.
    if (!app::CheckRequiredFields(entries))
        return;
    if (!cashJournalCheck())
        return;
    const int mode = m_mode;
    const int result = r.Maj();
    if (result != business::MajFailed && !action.isEmpty())
        app::LogAction(option, action);
    if (result != business::MajFailed) {
        // What is left to spread after rounding; with "POINT" at "S" a creation or settlement with
        // something left opens the spreading window at once.
        const vb::Currency left = core::RoundDecimals(r.vMtDev() - r.vMtPointe(), decimals());
        if (!left.isZero() && pref("POINT") == QLatin1String("S")
            && (mode == PaymentModeCreate || mode == PaymentModeSettle) && spreadingWindowOpener())
            spreadingWindowOpener()(this, r, 1);
        m_validated = true;
        // Button index 1 tells the record class the payment was written.
        r.setIndexBouton(1);
        if (mode == PaymentModeSettle)
            close();
        return;
    }
    const vb::Variant dr = r.vDateR();
    const vb::Variant de = r.vDateE();
    // A failed write with the encashment date before the payment date takes the user to the
    // encashment date, when it can take the focus.
    if (dr.isDate() && de.isDate() && de.dateValue().serial() < dr.dateValue().serial() && Saisie[DateE]->isEnabled())
        core::SetControlFocus(Saisie[DateE]);
}

void FrmRglMaj::pointer()
{
    ClsReg& r = *m_cls;
    if (m_mode == PaymentModeSettle)
        r.vClasseInit(true);
    // A cash payment of the cash desk, not of a cash-desk payment kind, cannot be spread without a
    // gap type.
    const bool fromCashDesk = r.vFlCaisse() && r.vModeP() == QLatin1String("E") && !IsCashDeskPaymentKind(r.vProvFic());
    if (fromCashDesk && r.VTypeEcart().isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Ce règlement provient de la caisse.@Aucun pointage n'est possible."),
            windowTitle());
        return;
    }
    // Any other payment is written first, with exception "R", so the spreading works on a stored
    // payment.
    if (!fromCashDesk) {
        r.setException(QStringLiteral("R"));
        if (r.Maj() == business::MajFailed)
            return;
    }
    const QString cause = r.CauseNonPointageOk();
    if (!cause.isEmpty()) {
        core::ShowMessage(QStringLiteral("!#") + cause, windowTitle());
        return;
    }
    if (spreadingWindowOpener())
        spreadingWindowOpener()(this, r, 0);
    // The spreading window may have closed this one, which clears m_cls.
    if (!m_cls)
        return;
    // What was spread may exceed the amount shown: the amount rises to it.
    if (m_cls->vMtPointe() > m_cls->vMtDev())
        m_cls->setVMtDev(m_cls->vMtPointe());
    // The field is updated under m_loading so no change handler treats it as typed.
    if (Saisie[Montant]->value().isNull() || Saisie[Montant]->value().toCurrency() != m_cls->vMtDev()) {
        m_loading = true;
        Saisie[Montant]->setValue(vb::Variant(m_cls->vMtDev()));
        m_loading = false;
    }
    setSpreadMarker();
    // Nothing spread any more, or something now: the document field follows.
    applyFieldStates();
}

void FrmRglMaj::convertisseur()
{
    ClsReg& r = *m_cls;
    const bool multi = pref("E10") == QLatin1String("O");
    const QString code = r.vCodeDev().isEmpty() ? recordServices().CompanyCurrency() : r.vCodeDev();
    // NextConverterState gives the next state and, when showing another currency, its target: an
    // empty target is back to the payment's own currency.
    const ConverterStep step = NextConverterState(multi, code, m_converterState);
    vb::Currency shown = r.vMtDev();
    if (!step.target.isEmpty())
        shown = receivablesServices().ConvertAmount(r.vMtDev(), vb::Today(), code, step.target, decimals());
    m_converterState = step.state;
    // Only what is shown changes: the amount stays the payment's own.
    m_loading = true;
    Saisie[Montant]->setValue(vb::Variant(shown));
    m_loading = false;
    if (step.target.isEmpty())
        applyFieldStates();
    else
        Saisie[Montant]->setEnabled(false);
    const ConverterCaption caption = ConverterCaptionFor(multi, code, m_converterState);
    Bouton[13]->setToolTip(caption.tag);
    ImageDevise->setCaption(currencyMark(caption.boxPicture));
    if (m_lastField && m_lastField->isEnabled())
        m_lastField->setFocus();
}

void FrmRglMaj::note()
{
    m_note = EditNote(this, m_note, Bouton[9]);
    // The record takes whatever EditNote returns, even when unchanged.
    m_cls->setVNote(m_note);
}

void FrmRglMaj::PRECSUIV_CLICK(int index)
{
    try {
        // An enabled bank-detail arrow only reports that no further bank details are known (one or
        // none), then disables both arrows.
        if (index >= 2) {
            if (!Precsuiv[size_t(index)]->isEnabled()) {
                QApplication::beep();
                return;
            }
            core::ShowMessage(m_bankCount == 1 ? QStringLiteral("!#Seul relevé connu pour ce client")
                                               : QStringLiteral("!#Pas de relevé connu pour ce client"),
                windowTitle());
            Precsuiv[2]->setEnabled(false);
            Precsuiv[3]->setEnabled(false);
            Texte21->setCaption(QString());
            return;
        }
        // The payment being spread stays the one shown.
        if (!Precsuiv[size_t(index)]->isEnabled() || !m_cls || SpreadingSession::OpenOn(*m_cls)) {
            QApplication::beep();
            return;
        }
        ClsReg& r = *m_cls;
        // The shown payment is written before moving; a failed write stays on it.
        if (r.Maj() == business::MajFailed)
            return;
        if (!Saisie[Rib1]->text().isEmpty() && Texte21->text().isEmpty())
            Texte21->setCaption(QStringLiteral("RIB courant"));
        business::RecordList* list = r.list();
        if (!list)
            return;
        if (index == 0)
            list->MovePrevious();
        else
            list->MoveNext();
        const vb::Variant id = list->GetID();
        // The next payment is shown in the mode the record class gives it.
        if (!id.isNull() && !id.isEmpty() && r.Init(id.toLong()))
            AfficheDonnees(r.FlagInit());
        if (m_lastField && m_lastField->isEnabled())
            m_lastField->setFocus();
    } catch (const vb::RuntimeError& e) {
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (PS C)")) && m_cls)
            m_cls->setIndexBouton(0);
    }
}

// F4 in a field: the lookup list of its kind, or the calendar for the two dates.
void FrmRglMaj::search(int index, bool shifted)
{
    const bool supplier = m_typeTiers == QLatin1String("F");
    const QString openDue = QStringLiteral("((Echeance.MontantDev + Echeance.MontantInteret-Echeance.MontantRglDev)<>0)");
    switch (index) {
    case Code:
        openList(supplier ? QStringLiteral("GLFOU") : QStringLiteral("GLCLI"));
        break;
    case Compte:
        openList(QStringLiteral("CLPC"));
        break;
    case Devise:
        openList(QStringLiteral("LDEVISE"));
        break;
    case Journal:
        openList(QStringLiteral("LJOURN"));
        break;
    case Domi:
        openList(QStringLiteral("LBQEUSU"));
        break;
    case DateR:
    case DateE:
        business::PopupCalendrier(this, Saisie[size_t(index)]);
        break;
    case Document: {
        if (shifted) {
            // The documents of the linked application.
            ClsReg& r = *m_cls;
            if (pref("ECHTIERS") != QLatin1String("N")) {
                // The payment is read again for the documents of the linked application.
                PaymentKeys keys;
                keys.typeTiers = m_typeTiers;
                keys.provApp = r.vProvApp();
                keys.provFic = r.vProvApp() == QLatin1String("C") ? QStringLiteral("E") : QStringLiteral("F");
                keys.flagInit = m_mode;
                if (r.vNumRgl() == 0 && r.Init(0, keys))
                    AfficheDonnees(m_mode);
                else
                    r.setVProvFic(*keys.provFic);
            }
            business::ShowLookupList(r.DocumentListCode(), this, true, QString(), this);
            break;
        }
        QString filter = openDue;
        // With "ECHTIERS" at "N" the due-date list shows only the typed code's open due dates;
        // otherwise all open ones.
        if (pref("ECHTIERS") == QLatin1String("N")) {
            const QString code = Saisie[Code]->text().trimmed();
            if (!code.isEmpty())
                filter = QLatin1Char('(') + openDue + QStringLiteral(" and (Echeance.code = ") + jetText(code)
                    + QStringLiteral("))");
        }
        openList(supplier ? QStringLiteral("LECHF") : QStringLiteral("LECHC"), filter);
        break;
    }
    default:
        break;
    }
}

// Shift+F5 in the document field: the counter sales of the after-sales application, for a
// customer payment of that application.
void FrmRglMaj::counterSales()
{
    ClsReg& r = *m_cls;
    // Only for a new customer payment of application "A"; anything else beeps.
    if (m_typeTiers == QLatin1String("F") || r.vProvApp() != QLatin1String("A") || r.vNumRgl() != 0) {
        QApplication::beep();
        return;
    }
    PaymentKeys keys;
    keys.typeTiers = m_typeTiers;
    keys.provApp = QStringLiteral("A");
    keys.provFic = QStringLiteral("A");
    keys.flagInit = m_mode;
    if (!r.Init(0, keys))
        return;
    AfficheDonnees(m_mode);
    business::ShowLookupList(r.DocumentListCode(), this, true, QString(), this);
}

void FrmRglMaj::openList(const QString& code, const QString& filter)
{
    // A list that cannot open says which link is missing.
    const bool createIcon = code == QLatin1String("LJOURN") || code == QLatin1String("LBQEUSU");
    business::ShowLookupList(code, this, true, filter, this, createIcon);
}

void FrmRglMaj::FromQELListe(core::ListWindow& list, const QString& listType, int index)
{
    // Index 2 is the create icon: the list closes, ValidateListCode lets the user make a journal
    // or usual bank, and its code is put in the field and processed as if left.
    if (index == 2 && m_cls) {
        // The list's create icon: the list goes, a new journal or usual bank opens in its window.
        const QString type = listType.toUpper();
        if (type != QLatin1String("LJOURN") && type != QLatin1String("LBQEUSU"))
            return;
        if (auto* window = dynamic_cast<QObject*>(&list))
            QMetaObject::invokeMethod(window, "close");
        QPointer<FrmRglMaj> self(this);
        const vb::Variant code = business::ValidateListCode(this, type, nullptr);
        if (!self || !m_cls || core::IsBlank(code))
            return;
        if (type == QLatin1String("LJOURN")) {
            Saisie[Journal]->setText(code.toString());
            Saisie[Journal]->setFocus();
            fieldLeft(Journal);
        } else {
            // The usual bank goes in by name, followed by a space.
            Saisie[Domi]->setText(link::ListCodeName(type, code) + QLatin1Char(' '));
            Saisie[Domi]->setFocus();
            fieldLeft(Domi);
        }
        return;
    }
    // Only index 0, a pick, is handled further.
    if (index != 0 || !m_cls)
        return;
    const vb::Variant id = list.GetID();
    if (id.isNull() || id.isEmpty())
        return;
    const QString type = listType.toUpper();
    auto put = [&](int field) {
        Saisie[size_t(field)]->setText(id.toString());
        Saisie[size_t(field)]->setFocus();
        fieldLeft(field);
    };
    if (type == QLatin1String("LJOURN"))
        put(Journal);
    else if (type == QLatin1String("CLPC"))
        put(Compte);
    else if (type.endsWith(QLatin1String("GLCLI")) || type.endsWith(QLatin1String("GLFOU")))
        put(Code);
    else if (type == QLatin1String("LDEVISE"))
        put(Devise);
    else if (type == QLatin1String("LBQEUSU"))
        put(Domi);
    else if ((type == QLatin1String("LECHC") || type == QLatin1String("LECHF")) && m_cls->InitEch(id.toLong()))
        showPreparedPayment();
    else if (type.startsWith(QLatin1String("FAC"))) {
        // From accounting the invoice is found by number, otherwise by reference.
        const bool accounting = m_cls->vProvApp() == QLatin1String("C");
        if (accounting ? m_cls->InitFacture(QString(), qint32(id.toLong())) : m_cls->InitFacture(id.toString()))
            showPreparedPayment();
    }
}

void FrmRglMaj::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // F11 is refused with a beep.
    if (key == Qt::Key_F11) {
        QApplication::beep();
        return;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // Page keys switch tabs while the focus is in the tabs and the second is shown; elsewhere
        // they browse payments.
        if (Onglet->isAncestorOf(QApplication::focusWidget()) && Onglet->isTabVisible(1)) {
            Onglet->setCurrentIndex(Onglet->currentIndex() == 0 ? 1 : 0);
        } else {
            PRECSUIV_CLICK(key == Qt::Key_PageUp ? 0 : 1);
        }
        return;
    }
    // The entry control keeps plain F4 for its own lookup: Shift+F4 reaches the window.
    if (key == Qt::Key_F4 && (event->modifiers() & Qt::ShiftModifier) && m_cls && Saisie[Document]->hasFocus()
        && Saisie[Document]->isEnabled()) {
        search(Document, true);
        return;
    }
    if (key == Qt::Key_F5 && (event->modifiers() & Qt::ShiftModifier) && m_cls && Saisie[Document]->hasFocus()) {
        counterSales();
        return;
    }
    if (key == Qt::Key_F7) {
        // F7 in the journal field opens the journal entry for the typed code, puts the result in
        // the field (empty if none) and processes it as if left; anywhere else it beeps.
        if (Saisie[Journal]->hasFocus()) {
            business::ListCodeField entry(Saisie[Journal]);
            const vb::Variant code = business::ValidateListCode(this, QStringLiteral("LJOURN"), &entry);
            Saisie[Journal]->setText(core::IsBlank(code) ? QString() : code.toString().trimmed());
            fieldLeft(Journal);
        } else
            QApplication::beep();
        return;
    }
    try {
        if (core::FormKeyDown(this, key, event->modifiers()))
            return;
    } catch (const vb::RuntimeError& e) {
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (FKD)")) && m_cls)
            m_cls->setIndexBouton(0);
        return;
    }
    QWidget::keyPressEvent(event);
}

void FrmRglMaj::closeEvent(QCloseEvent* event)
{
    // While the record is still waiting (button index -1) outside a settlement, the close box is
    // treated as Quit and the close refused; close() sets m_closing first so a second pass goes
    // through.
    if (!m_closing && m_cls && m_cls->indexBouton() == -1 && m_mode != PaymentModeSettle) {
        // The frame's close box is the Quit button: the record class closes the window.
        event->ignore();
        Bouton_Click(0);
        return;
    }
    m_closing = true;
    m_loaded = false;
    // From here no field event is processed and m_cls is null, so every later handler returns
    // early.
    m_numRgl = -1;
    giveMenuBack();
    core::SaveFormPosition(this);
    // A record still waiting is told the window left without writing.
    if (m_cls && m_cls->indexBouton() == -1)
        m_cls->setIndexBouton(0);
    m_cls = nullptr;
    core::WindowClosed(this);
    event->accept();
}

void FrmRglMaj::close()
{
    // m_closing is set before QWidget::close so closeEvent does not redirect to Quit.
    m_closing = true;
    QWidget::close();
    m_loaded = false;
}

void FrmRglMaj::report(const QString& tag)
{
    core::ReportError(windowTitle() + tag);
}

PaymentEntryServices& paymentEntryServices()
{
    // One set of services for all payment windows; findThirdParty may be empty and callers test
    // it.
    static PaymentEntryServices services;
    return services;
}

} // namespace fo::receivables
