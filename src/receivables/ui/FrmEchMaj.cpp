// The due-date entry window.
#include "FrmEchMaj.h"

#include "FrmRglMaj.h"
#include "EntryWindowParts.h"
#include "app/rights/Rights.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/shared/ui/WaitForWindowClosed.h"
#include "app/shared/CurrencyChoiceField.h"
#include "app/shared/ExtraFields.h"
#include "app/shared/LogAction.h"
#include "business/ListCodeValidation.h"
#include "business/ui/ListCodeField.h"
#include "business/LookupLists.h"
#include "business/RecordServices.h"
#include "business/ui/ExtraFieldTab.h"
#include "business/ui/frmCalendrier.h"
#include "core/errors/ReportError.h"
#include "core/data/ValueHelpers.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmMemo.h"
#include "grid/ui/ScrollWidget.h"
#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "link/SourceApplications.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsEch.h"
#include "receivables/Currencies.h"
#include "receivables/DueDateEntry.h"
#include "receivables/ReceivablesRules.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <tuple>

namespace fo::receivables {

using business::recordServices;
using namespace ech;
using vb::Currency;
using vb::Variant;

namespace {

// The lowest row limit of the payments grid; loadPayments raises the limit when a due date has
// more linked payments.
constexpr int PaymentRowsShown = 500;
// The payments grid's column list, as id@number entries separated by "//"; each id needs a
// matching entry in DescriptionColonne's table.
const char* const PaymentColumns = "DateR@72//DateE@72//MODEP@90//Mt@90//MTp@90//CodeDevise@5//";
// The choice list of the grid's MODEP column; AfficheDonnees builds the mode field's own list with
// the same captions and the same ";#F" ending.
const char* const ModeChoices
    = "&Chèque;Carte &Bancaire;&Espèces;&Prélèvement;&Virement;&L.C.R.;L.C.&R. papier;&Traite;#F";

struct ModeCaption {
    char letter;
    const char* caption;
};
// Pairs each one-letter payment mode with its caption; AfficheDonnees walks this array in order
// and keeps the modes that the preferences switch on.
const ModeCaption ModeCaptions[] = { { 'E', "&Espèces" }, { 'B', "Carte &Bancaire" }, { 'C', "&Chèque" },
    { 'P', "&Prélèvement" }, { 'V', "&Virement" }, { 'L', "&L.C.R." }, { 'R', "L.C.&R. papier" }, { 'T', "&Traite" } };

// Grid text with a two-digit year after the century fix; anything that is not a date gives an
// empty cell.
QString shortDate(const Variant& v)
{
    const Variant d = core::FixDateCentury(v);
    return d.isDate() ? vb::Format(d, QStringLiteral("dd/mm/yy")) : QString();
}

// Keeps a date; any other value becomes null, so the date field shows blank.
Variant dateOrNull(const Variant& v)
{
    return v.isDate() ? v : Variant::null();
}

// The typed amount, rounded by core::RoundDecimals to the company's decimals; a null or empty
// field gives a default-constructed Currency.
Currency fieldAmount(const forms::StdSais* s)
{
    const Variant v = s->value();
    if (v.isNull() || v.isEmpty())
        return {};
    return core::RoundDecimals(core::CurrencyValue(v), recordServices().CompanyDecimals());
}

// The lock shown beside the amounts of a due date already paid.
QPixmap lockPicture()
{
    // Drawn in code on a transparent 16x16 pixmap: a grey arc for the shackle over an amber body.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(Qt::darkGray, 2));
    g.drawArc(QRect(4, 1, 8, 9), 0, 180 * 16);
    g.fillRect(QRect(2, 7, 12, 8), QColor(200, 160, 0));
    return p;
}

} // namespace

FrmEchMaj::FrmEchMaj(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmEchMaj"));
    setWindowTitle(QStringLiteral("Mise à jour - Echéance"));
    // m_loading stays true while the window is built, so the focus and leave handlers connected in
    // build do nothing during setup.
    m_loading = true;
    try {
        build();
        InitScroll();
        readBankPreference();
        core::RestoreFormPosition(this);
        // m_loaded tells the factory in InstallDueDateWindow whether the window can be used; a
        // runtime error during setup leaves it false, and the factory then discards the window.
        m_loaded = true;
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("Echéancier saisie (FL)"));
        m_loaded = false;
    }
    m_loading = false;
}

FrmEchMaj::~FrmEchMaj()
{
    // Detaches this window as the grid's host before the window goes away.
    if (Scroll)
        Scroll->scroll().setHost(nullptr);
}

int FrmEchMaj::decimals() const
{
    return recordServices().CompanyDecimals();
}

// Builds the four tabs (due date, user fields, document origin, payments) and the button row, and
// connects each field's focus, leave and search signals to the handlers by field index.
void FrmEchMaj::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new forms::StdLabel(QStringLiteral("Echéance de :"), this));
    TxtNomtiers = new forms::StdLabel(QString(), this);
    TxtNomtiers->setObjectName(QStringLiteral("TxtNomtiers"));
    top->addWidget(TxtNomtiers, 1);
    layout->addLayout(top);
    Onglet = new QTabWidget(this);
    auto pages = std::array<QWidget*, 4> { new QWidget, new QWidget, new QWidget, new QWidget };
    Onglet->addTab(pages[0], QStringLiteral("&Echéance"));
    Onglet->addTab(pages[1], QStringLiteral("&Supplément"));
    Onglet->addTab(pages[2], QStringLiteral("&Document"));
    Onglet->addTab(pages[3], QStringLiteral("&Règlements"));
    layout->addWidget(Onglet, 1);

    auto* grid = new QGridLayout(pages[0]);
    // Creates a label and field pair at column and column+1 and stores both under index in Texte
    // and Saisie. These indices are the field enumeration that fieldLeft, search and eventFilter
    // switch on.
    auto field = [&](QWidget* page, QGridLayout* g, int index, const QString& label, int row, int column) {
        auto* l = new forms::StdLabel(label, page);
        auto* s = new forms::StdSais(page);
        s->setObjectName(QStringLiteral("Saisie%1").arg(index));
        l->setBuddy(s);
        Texte[size_t(index)] = l;
        Saisie[size_t(index)] = s;
        g->addWidget(l, row, column);
        g->addWidget(s, row, column + 1);
        return s;
    };
    field(pages[0], grid, Document, QStringLiteral("N° Document:"), 0, 0)->setParam(QStringLiteral("A9@CODE Car=M RCH Sel=-1"));
    field(pages[0], grid, DateE, QStringLiteral("Date échéance:"), 1, 0)->setTypeChamp(2);
    // An empty date is no entry error here: the due date's check names a missing due date when
    // it is validated, and the document date may stay blank.
    Saisie[DateE]->setFormat(QStringLiteral("JMA;R;F"));
    field(pages[0], grid, ModeP, QStringLiteral("Mode paiement:"), 2, 0)->setTypeChamp(3);
    field(pages[0], grid, Libelle, QStringLiteral("Libellé:"), 3, 0)->setParam(QStringLiteral("A50"));
    grid->addWidget(Saisie[Libelle], 3, 1, 1, 3);
    // The amount entry format is the company's own positive format when one is set; otherwise it
    // is built from the company decimals, for example "14.2;>0" with 2 decimals.
    const QString positive = link::companySettings().FormatSaisieMontantPositif.isEmpty()
        ? QStringLiteral("14.%1;>0").arg(decimals())
        : link::companySettings().FormatSaisieMontantPositif;
    for (auto [index, label, row] : { std::tuple { Montant, "Montant:", 4 }, std::tuple { Interets, "Intérêts de retard:", 5 },
             std::tuple { TotalDu, "Total dû:", 6 }, std::tuple { Regle, "Montant réglé:", 7 },
             std::tuple { ResteDu, "Reste dû:", 8 } }) {
        forms::StdSais* s = field(pages[0], grid, index, QString::fromUtf8(label), row, 0);
        s->setTypeChamp(1);
        s->setFormat(positive);
        // Fields at or past TotalDu in the enumeration are computed totals, so they are read-only
        // and left out of the tab order.
        if (index >= TotalDu)
            s->setReadOnly(true), s->setFocusPolicy(Qt::NoFocus);
    }
    // The lock is shown in the amounts' row when the due date is locked by a payment; eventFilter
    // turns a click on it into the explanation.
    IVerrou = new QLabel(pages[0]);
    IVerrou->setObjectName(QStringLiteral("IVerrou"));
    IVerrou->setPixmap(lockPicture());
    IVerrou->hide();
    IVerrou->installEventFilter(this);
    grid->addWidget(IVerrou, 4, 2);
    field(pages[0], grid, Journal, QStringLiteral("Banque/Caisse:"), 9, 0)->setParam(QStringLiteral("A5@CODE Car=M RCH"));
    // info[9] shows the journal's name beside its code and is enabled or disabled with the journal
    // field.
    info[9] = new forms::StdLabel(QString(), pages[0]);
    grid->addWidget(info[9], 9, 2, 1, 2);

    auto* extra = new QGridLayout(pages[1]);
    // Ten user-field rows; in AfficheDonnees, business::ShowExtraFields receives them to show and
    // label.
    for (int i = 0; i < 10; ++i) {
        auto* l = new forms::StdLabel(QStringLiteral("Rubrique supplém. %1:").arg(i + 1), pages[1]);
        auto* s = new forms::StdSais(pages[1]);
        s->setObjectName(QStringLiteral("RubSup%1").arg(i));
        TxtSup.push_back(l);
        RubSup.push_back(s);
        extra->addWidget(l, i, 0);
        extra->addWidget(s, i, 1);
    }

    auto* frame = new QGroupBox(QStringLiteral("Informations sur l'origine"), pages[2]);
    auto* docLayout = new QVBoxLayout(pages[2]);
    docLayout->addWidget(frame);
    auto* doc = new QGridLayout(frame);
    field(frame, doc, Code, QStringLiteral("Client:"), 0, 0)->setParam(QStringLiteral("A8 Car=M RCH"));
    field(frame, doc, Compte, QStringLiteral("Compte :"), 1, 0)->setFormat(QStringLiteral("R;F"));
    Saisie[Compte]->setTypeChamp(4);
    field(frame, doc, DateP, QStringLiteral("Date  :"), 2, 0)->setTypeChamp(2);
    Saisie[DateP]->setFormat(QStringLiteral("JMA;R;F"));
    field(frame, doc, MontantDoc, QStringLiteral("Montant:"), 3, 0)->setTypeChamp(1);
    Saisie[MontantDoc]->setFormat(positive);
    field(frame, doc, Devise, QStringLiteral("Code devise:"), 4, 0);
    // info[1] sits next to the currency field and is visible only when the currency setup returns
    // a label.
    info[1] = new forms::StdLabel(QString(), frame);
    doc->addWidget(info[1], 4, 2);
    doc->addWidget(new forms::StdLabel(QStringLiteral("Pièce :"), frame), 5, 0);
    info[0] = new forms::StdLabel(QString(), frame);
    doc->addWidget(info[0], 5, 1);
    doc->addWidget(new forms::StdLabel(QStringLiteral("Provenance:"), frame), 6, 0);
    info[13] = new forms::StdLabel(QString(), frame);
    info[13]->setObjectName(QStringLiteral("info13"));
    doc->addWidget(info[13], 6, 1, 1, 2);

    auto* pay = new QVBoxLayout(pages[3]);
    Scroll = new grid::ScrollWidget(pages[3]);
    Scroll->setObjectName(QStringLiteral("Scroll"));
    Scroll->setMinimumSize(360, 150);
    pay->addWidget(Scroll);
    // The window filters the grid's input so that eventFilter can react when the grid takes focus.
    Scroll->input()->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    Precsuiv[0] = core::makeBouton(this, QStringLiteral("<"), 0);
    Precsuiv[1] = core::makeBouton(this, QStringLiteral(">"), 1);
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    Bouton[8] = core::makeBouton(this, QStringLiteral("&Préférences"), 8);
    Bouton[9] = core::makeBouton(this, QStringLiteral("&Note;F12"), 9);
    Bouton[13] = core::makeBouton(this, QStringLiteral("&Conversion;F8"), 13);
    buttons->addWidget(Precsuiv[0]);
    buttons->addWidget(Precsuiv[1]);
    buttons->addStretch();
    // Each button is connected with its own index, and Bouton_Click switches on the same numbers:
    // 0 quit, 1 validate, 8 preferences, 9 note, 13 converter.
    for (int i : { 1, 0, 8, 9, 13 }) {
        buttons->addWidget(Bouton[size_t(i)]);
        connect(Bouton[size_t(i)], &QAbstractButton::clicked, this, [this, i] { Bouton_Click(i); });
    }
    for (int i : { 0, 1 })
        connect(Precsuiv[size_t(i)], &QAbstractButton::clicked, this, [this, i] { PRECSUIV_CLICK(i); });
    layout->addLayout(buttons);

    // Saisie has slots that no field fills, so null entries are skipped.
    for (size_t i = 0; i < Saisie.size(); ++i) {
        forms::StdSais* s = Saisie[i];
        if (!s)
            continue;
        const int index = int(i);
        connect(s, &forms::StdSais::gotFocus, this, [this, s, index] {
            // The text at focus time is what codeLeft and accountLeft put back when a code is
            // refused.
            m_valueOnFocus[index] = s->text();
            // Focus shows the field's tab: fields up to ResteDu bring up the first tab, the
            // journal field leaves the tab as it is, and the remaining fields bring up the
            // document tab.
            if (index <= ResteDu)
                Onglet->setCurrentIndex(0);
            else if (index != Journal)
                Onglet->setCurrentIndex(2);
            // Only the journal field shows its key help; the document field leaves the status bar
            // as it was.
            if (index == Journal)
                core::ShowStatusMessage(QStringLiteral("F4 : Recherche Banque; F7 : Accès Fiche"));
            else if (index != Document)
                core::ShowStatusMessage(QString());
        });
        connect(s, &forms::StdSais::lostFocus, this, [this, index] { fieldLeft(index); });
        connect(s, &forms::StdSais::recherche, this, [this, index] { search(index); });
        s->installEventFilter(this);
    }
    for (size_t i = 0; i < RubSup.size(); ++i) {
        const int index = int(i);
        RubSup[i]->installEventFilter(this);
        connect(RubSup[i], &forms::StdSais::lostFocus, this, [this, index] {
            // User fields write straight into the record when left, except while the record is
            // being loaded.
            if (m_cls && !m_loading)
                m_cls->setVRubSup(index, Variant(RubSup[size_t(index)]->text()));
        });
    }
}

void FrmEchMaj::InitScroll()
{
    // The grid is for display only: no entry, no new lines, and NUMRGL is kept as a column the
    // grid does not manage.
    grid::Scroll& s = Scroll->scroll();
    s.setHost(this);
    s.setListeColOrigine(QString::fromLatin1(PaymentColumns));
    s.setListeComplOrigine(QString());
    s.setListeColNonGereOrigine(QStringLiteral("NUMRGL//"));
    s.setTypeParametrage(grid::Scroll::stationLayoutType(QStringLiteral("ECHRGL")));
    s.setCouleurInverse(65535);
    using namespace grid::gridstyle;
    s.setStyle(Memory | NoNewLine | HeaderSort | Layouts);
    s.setMaxligne(PaymentRowsShown);
    s.setSaisie(false);
    s.FinParam(true);
}

// The grid calls this for each column id, matched without regard to case. Numero is the
// definition's 1-based position in defs, so the order of defs fixes the column numbers; an unknown
// id returns false.
bool FrmEchMaj::DescriptionColonne(const QString&, grid::Colonne& c, const QString& id)
{
    // In the grid, amounts take the entry format with ";B" added, and they are shown with the
    // company's format without zeros, or with a built-in pattern when none is set.
    const QString positive = (link::companySettings().FormatSaisieMontantPositif.isEmpty()
                                     ? QStringLiteral("14.%1;>0").arg(decimals())
                                     : link::companySettings().FormatSaisieMontantPositif)
        + QStringLiteral(";B");
    QString display = link::companySettings().FormatMontantSansZero;
    if (display.isEmpty())
        display = QStringLiteral("##########,##0.00;;#");
    struct Def {
        const char* id;
        const char* longTitle;
        const char* shortTitle;
        int type;
        const char* format;
    };
    static const Def defs[] = { { "DateR", "Date Règlement", "Date R.", grid::entrytype::Date, "JMA" },
        { "DateE", "Date Encaissement", "Encaissé", grid::entrytype::Date, "JMA" },
        { "MODEP", "Mode paiement", "Mode P.", grid::entrytype::Choice, ModeChoices },
        { "Mt", "Montant Réglé", "Mt Réglé", grid::entrytype::Number, "" },
        { "MTp", "Réparti sur échéance", "Réparti", grid::entrytype::Number, "" },
        { "CodeDevise", "Devise", "Dev.", grid::entrytype::Text, "4" },
        { "NUMRGL", "Id", "Id", grid::entrytype::Text, "8" } };
    int numero = 0;
    for (const Def& d : defs) {
        ++numero;
        if (id.compare(QLatin1String(d.id), Qt::CaseInsensitive) != 0)
            continue;
        c.Numero = numero;
        c.TitreLong = QString::fromUtf8(d.longTitle);
        c.TitreCourt = QString::fromUtf8(d.shortTitle);
        c.setTypeSaisie(d.type);
        c.Format = QString::fromUtf8(d.format);
        // Number columns ignore their table format and take the amount formats and the currency
        // flag instead.
        if (d.type == grid::entrytype::Number) {
            c.Format = positive;
            c.FormatAff = display;
            c.Monetaire = true;
        }
        // Every column is display-only, which matches the grid set up without entry in InitScroll.
        c.Style = grid::colstyle::Display;
        return true;
    }
    return false;
}

// The grid accepts no entry, so leaving it needs no action.
void FrmEchMaj::SortieScroll(const QString&)
{
}

void FrmEchMaj::readBankPreference()
{
    // Only "N" or "O" change anything; any other value of ECHBQE leaves the journal field as it
    // was.
    const QString pref = recordServices().GetPref(QStringLiteral("ECHBQE"));
    if (pref != QLatin1String("N") && pref != QLatin1String("O"))
        return;
    const bool on = pref == QLatin1String("O");
    const bool hadFocus = Saisie[Journal]->hasFocus();
    Saisie[Journal]->setEnabled(on);
    Texte[Journal]->setEnabled(on);
    info[9]->setEnabled(on);
    // When the journal field is disabled while it has the focus, the focus moves to the document
    // number so it does not stay on a disabled control.
    if (!on && hadFocus)
        core::SetControlFocus(Saisie[Document]);
}

void FrmEchMaj::SetCls(business::RecordClass* record)
{
    // A record of another class leaves m_cls null; AfficheDonnees, Bouton_Click, PRECSUIV_CLICK
    // and fieldLeft then do nothing.
    m_cls = dynamic_cast<ClsEch*>(record);
}

bool FrmEchMaj::isActive() const
{
    return isActiveWindow();
}

void FrmEchMaj::bringToFront()
{
    core::bringWindowForward(this);
}

// The origin fields are enabled or disabled together; documentLeft then enables them one by one
// for a document typed by hand.
void FrmEchMaj::setOriginEnabled(bool on)
{
    for (int i : { Code, Compte, Devise, DateP })
        Saisie[size_t(i)]->setEnabled(on);
}

// Loads the record into the window for a mode: 0 modifies, 1 and 3 create and 2 copies, as the
// title shows. Only mode 0 allows previous/next browsing and locks the document number.
void FrmEchMaj::AfficheDonnees(int mode)
{
    if (!m_cls)
        return;
    ClsEch& r = *m_cls;
    // While m_loading is true, the leave handlers ignore the values set below, so loading never
    // writes back into the record.
    m_loading = true;
    try {
        m_mode = mode;
        // A record with no third-party type counts as a customer "C"; only "F" is handled as a
        // supplier.
        m_typeTiers = r.VTypeTiers().isEmpty() ? QStringLiteral("C") : r.VTypeTiers();
        m_note = r.vNote();
        // A new record gets -1, so unload only releases a number that exists.
        m_numEch = r.vNumEch() > 0 ? r.vNumEch() : -1;
        const bool customer = m_typeTiers != QLatin1String("F");
        setOriginEnabled(false);
        Saisie[Document]->setEnabled(true);

        business::ShowExtraFields(r, fontMetrics().horizontalAdvance(QLatin1Char('0')), Onglet, 1, RubSup, TxtSup);

        // The payment modes of the main window's list for the type of third party.
        const QString side = customer ? QStringLiteral("MODRC") : QStringLiteral("MODRF");
        // The preference keys are the side's prefix plus the mode letter, for example "MODRF" +
        // "V" for a supplier's transfers.
        QStringList captions;
        for (const ModeCaption& m : ModeCaptions)
            if (recordServices().GetPref(side + QLatin1Char(m.letter)) == QLatin1String("O"))
                captions << QString::fromUtf8(m.caption);
        // A company without any mode chosen yet is offered them all.
        if (captions.isEmpty())
            for (const ModeCaption& m : ModeCaptions)
                captions << QString::fromUtf8(m.caption);
        Saisie[ModeP]->setFormat(captions.join(QLatin1Char(';')) + QStringLiteral(";#F"));
        Texte[Code]->setCaption(customer ? QStringLiteral("Client:") : QStringLiteral("Fournisseur:"));

        const app::CurrencyFieldSetup currency = app::CurrencyChoiceField(
            recordServices().GetPref(QStringLiteral("E10")) == QLatin1String("O"), recordServices().CompanyCurrency());
        Saisie[Devise]->setTypeChamp(currency.typeChamp);
        Saisie[Devise]->setFormat(currency.format);
        Saisie[Devise]->setParam(currency.param);
        info[1]->setVisible(!currency.label.isEmpty());

        Saisie[Document]->setText(r.vRefDoc());
        Saisie[Libelle]->setText(r.vLibelle());
        // The record's mode is shown only if its letter is one of the eight in this string; for
        // example "X" leaves the choice empty, while the record keeps "X" until the field is left.
        const QString modes = QStringLiteral("CBEPVLRT");
        const int modeIndex = modes.indexOf(r.vModeP());
        Saisie[ModeP]->setValue(modeIndex < 0 ? Variant::null() : Variant(r.vModeP()));
        Saisie[Journal]->setText(r.vJournal());
        showJournalName();
        loadPayments();
        // The amounts are shown in the due date's own currency when a record is loaded;
        // showAmounts resets this state as well.
        m_converterState = 0;
        showAmounts();
        showOrigin();

        QString title = QStringLiteral("Echéance");
        if (mode == 1 || mode == 3)
            title += QStringLiteral(" [Créer]");
        else if (mode == 2)
            title += QStringLiteral(" [Copier]");
        else
            title += QStringLiteral(" [Modifier]");
        setWindowTitle(title);
        Onglet->setCurrentIndex(0);
        Precsuiv[0]->setEnabled(mode == 0);
        Precsuiv[1]->setEnabled(mode == 0);
        Bouton[9]->setToolTip(m_note.left(80));
        if (mode == 0)
            Saisie[Document]->setEnabled(false);
        if (!isVisible())
            show();
        // New and copied records start at the document number; an existing one starts at the due
        // date, and only when the window is active.
        if (mode != 0)
            core::SetControlFocus(Saisie[Document]);
        else if (isActiveWindow())
            core::SetControlFocus(Saisie[DateE]);
        readBankPreference();
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, windowTitle() + QStringLiteral(" (AD)"));
    }
    m_loading = false;
}

void FrmEchMaj::showAmounts()
{
    ClsEch& r = *m_cls;
    // The totals and the lock come from ComputeDueDateTotals on the due date's own currency
    // amounts. When the due date is locked, its mode, amount and interest stay disabled until
    // another record is loaded.
    const DueDateTotals t = ComputeDueDateTotals(r.vMtDev(), r.vMtIDev(), r.vMtRglDev(), decimals());
    Saisie[Montant]->setValue(Variant(r.vMtDev()));
    Saisie[Interets]->setValue(Variant(r.vMtIDev()));
    Saisie[DateE]->setValue(dateOrNull(core::FixDateCentury(r.vDateE())));
    Saisie[TotalDu]->setValue(Variant(t.totalDu));
    Saisie[Regle]->setValue(Variant(r.vMtRglDev()));
    Saisie[ResteDu]->setValue(Variant(t.resteDu));
    m_locked = t.locked;
    IVerrou->setVisible(t.locked);
    for (int i : { ModeP, Montant, Interets })
        Saisie[size_t(i)]->setEnabled(!t.locked);
    // The figures shown are the due date's own again: the amount fields take what is typed.
    m_converterState = 0;
    // No currency code means the company currency, which the converter's tip is based on.
    const QString code = r.vCodeDev().isEmpty() ? recordServices().CompanyCurrency() : r.vCodeDev();
    Bouton[13]->setToolTip(
        ConverterCaptionFor(recordServices().GetPref(QStringLiteral("E10")) == QLatin1String("O"), code, 0).tag);
}

void FrmEchMaj::IVerrou_Click()
{
    core::ShowMessage(
        QStringLiteral("i#L'échéance a fait l'objet d'un règlement@vous ne pouvez pas modifier son montant, son mode de paiement."),
        windowTitle());
}

void FrmEchMaj::showOrigin()
{
    ClsEch& r = *m_cls;
    Saisie[Code]->setText(r.vCode());
    // When the account is empty but the code is set, the third party found by code also fills the
    // record's account; otherwise the name is looked up by code and account. Without a
    // findThirdParty service the name label stays as it was.
    if (r.vCompte().isEmpty() && !r.vCode().isEmpty() && paymentEntryServices().findThirdParty) {
        ThirdPartyFound found;
        if (paymentEntryServices().findThirdParty(r.vProvApp(), m_typeTiers, r.vCode(), QString(), found)) {
            if (!found.compte.isEmpty())
                r.setVCompte(found.compte);
            TxtNomtiers->setCaption(found.name);
        }
    } else if (paymentEntryServices().findThirdParty && !r.vCode().isEmpty()) {
        ThirdPartyFound found;
        if (paymentEntryServices().findThirdParty(r.vProvApp(), m_typeTiers, r.vCode(), r.vCompte(), found))
            TxtNomtiers->setCaption(found.name);
    }
    Saisie[Compte]->setText(r.vCompte());
    info[0]->setCaption(r.vRefDoc());
    Saisie[DateP]->setValue(dateOrNull(core::FixDateCentury(r.vDateP())));
    // The origin text is built from the origin application, the origin file and the file's plain
    // name.
    info[13]->setCaption(DueDateOrigin(r.vProvApp(), r.vProvFic(), r.VFicNomEnclair()));
    Saisie[MontantDoc]->setValue(Variant(r.vMontantFacDev()));
    Saisie[Devise]->setValue(Variant(r.vCodeDev()));
}

void FrmEchMaj::loadPayments()
{
    grid::Scroll& s = Scroll->scroll();
    // Each payment row gives Mt, the amount in the payment's currency, and MTp, the part spread
    // onto this due date.
    const std::vector<LinkedPayment> rows = LinkedPayments(m_numEch);
    // Every linked payment is shown, however many.
    s.setMaxligne(std::max(PaymentRowsShown, int(rows.size())));
    s.EffaceDonnee();
    int line = 0;
    for (const LinkedPayment& p : rows) {
        ++line;
        s.setDonneeL(line, QStringLiteral("DateR"), shortDate(p.dateR));
        s.setDonneeL(line, QStringLiteral("DateE"), shortDate(p.dateE));
        s.setDonneeL(line, QStringLiteral("MODEP"), p.modeP);
        s.setDonneeL(line, QStringLiteral("Mt"), Variant(p.montantDev));
        s.setDonneeL(line, QStringLiteral("MTp"), Variant(p.montantEch));
        s.setDonneeL(line, QStringLiteral("NUMRGL"), QString::number(p.numRgl));
        s.setDonneeL(line, QStringLiteral("CodeDevise"), p.codeDevise);
    }
    // m_paymentRows keeps the number of rows loaded, for example 3 when three payments are linked.
    m_paymentRows = line;
    if (line > 0)
        s.setCurlig(1);
    // The payments tab is shown only when at least one payment is linked; eventFilter and
    // PageUp/PageDown go by this visibility.
    Onglet->setTabVisible(3, line > 0);
    Scroll->update();
}

void FrmEchMaj::showJournalName()
{
    ShowJournalName(Saisie[Journal], info[9]);
}

// Writes a left field's value into the record. Nothing happens while loading, without a record,
// while closing, when the window is inactive (unless a lookup or force drives the call), or when
// the focus went to Quit, so that quitting does not store what was typed.
void FrmEchMaj::fieldLeft(int index, bool force)
{
    if (m_loading || !m_cls || m_closing || (!isActiveWindow() && !m_fromLookup && !force))
        return;
    QWidget* to = QApplication::focusWidget();
    if (to == Bouton[0] && !m_fromLookup && !force)
        return;
    ClsEch& r = *m_cls;
    forms::StdSais* field = Saisie[size_t(index)];
    // An entry the field refuses gives the due date nothing: the value from before comes back.
    if (force)
        field->ValideSaisie();
    if (field->ErreurSaisie()) {
        field->setText(field->ValeurGotFocus());
        core::InputError(field);
        return;
    }
    // m_lastField is where the focus returns after the converter, the preferences and browsing.
    m_lastField = field;
    try {
        switch (index) {
        case Document:
            documentLeft();
            break;
        case ModeP: {
            const Variant v = field->value();
            r.setVModeP(v.isNull() ? QString() : v.toString());
            break;
        }
        case DateE:
            r.setVDateE(core::FixDateCentury(field->value()));
            break;
        case Libelle:
            r.setVLibelle(field->text());
            break;
        case DateP:
            r.setVDateP(core::FixDateCentury(field->value()));
            break;
        case Montant:
        case Interets:
            // Greyed by the converter, the field shows a figure in another currency.
            if (m_converterState != 0)
                break;
            if (index == Montant)
                r.setVMtDev(fieldAmount(field));
            else
                r.setVMtIDev(fieldAmount(field));
            // showAmounts recomputes the totals and the lock; the document amount then follows the
            // new total due.
            showAmounts();
            Saisie[MontantDoc]->setValue(Variant(ComputeDueDateTotals(r.vMtDev(), r.vMtIDev(), r.vMtRglDev(), decimals()).totalDu));
            break;
        case Journal:
            journalLeft();
            break;
        case Code:
            codeLeft();
            break;
        case Compte:
            accountLeft();
            break;
        case Devise: {
            // The Franc/Euro choice shows a caption: its value is the currency's code.
            const Variant chosen = field->value();
            // A Franc/Euro choice returns the code as its value; when there is no value, the typed
            // text is used, and a blank code means the company currency.
            QString code = chosen.isNull() || chosen.isEmpty() ? field->text().trimmed() : chosen.toString();
            if (code.isEmpty())
                code = recordServices().CompanyCurrency();
            if (code != r.vCodeDev()) {
                // A currency refused for the due date's date brings back the record's code on the
                // document tab and keeps the focus there.
                if (!receivablesServices().CheckEuroLaw(code, r.vDateE())) {
                    Onglet->setCurrentIndex(2);
                    field->setValue(Variant(r.vCodeDev()));
                    field->GardeFocus();
                    return;
                }
                r.setVCodeDev(code);
                // When converted figures were shown, showAmounts puts the due date's own figures
                // back.
                if (m_converterState != 0)
                    showAmounts();
            }
            field->setValue(Variant(code));
            break;
        }
        default:
            break;
        }
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, windowTitle() + QStringLiteral(" (SLF)"));
    }
}

// An empty or unchanged number does nothing. A number that InitFacture finds fills the origin from
// that document; otherwise the user may still attach the unknown number, and the origin is then
// entered by hand.
bool FrmEchMaj::documentLeft()
{
    ClsEch& r = *m_cls;
    forms::StdSais* field = Saisie[Document];
    const QString number = field->text().trimmed();
    if (number.isEmpty() || number == r.vRefDoc())
        return true;
    // before is put back when the user declines to attach an unknown number.
    const QString before = r.vRefDoc();
    r.setVRefDoc(number);
    if (r.InitFacture()) {
        // The warning is shown only for a new record in mode 1, not for mode 3 or a copy.
        if (m_mode == 1 && r.vProvApp() == QLatin1String("G") && r.vProvFic() == QLatin1String("R"))
            core::ShowMessage(QStringLiteral("!# Vous allez générer une échéance sur un relevé de facture."), windowTitle());
        setOriginEnabled(false);
        r.setVRefDoc(number);
        showAmounts();
        showOrigin();
        return true;
    }
    // A disabled field (mode 0) never asks: the unknown number stays in the record.
    if (!field->isEnabled())
        return true;
    const int answer = core::ShowMessage(QStringLiteral("i#Le document ") + number
            + QStringLiteral(" n'existe pas.@Désirez-vous tout de même l'associer à cette échéance ?"),
        QStringLiteral("Attention"), QStringLiteral("&Oui;-+&Non"));
    if (answer != 1) {
        r.setVRefDoc(before);
        setOriginEnabled(false);
        field->GardeFocus();
        return false;
    }
    // When the master application's letter is "C", the third party is chosen by account and the
    // entry number becomes -1; otherwise the number is kept as the management number and the third
    // party is chosen by code.
    const bool accounting = link::SourceAppLetter(link::linkedAppState().CodeAppMaitre) == QLatin1String("C");
    if (accounting) {
        r.setVNumEcr(-1);
        Saisie[Code]->setEnabled(false);
        Saisie[Compte]->setEnabled(true);
    } else {
        r.setVNumGest(number);
        Saisie[Code]->setEnabled(true);
        Saisie[Compte]->setEnabled(false);
    }
    r.setVRefDoc(number);
    info[13]->setCaption(QString());
    info[0]->setCaption(number);
    Saisie[MontantDoc]->setValue(Variant(ComputeDueDateTotals(r.vMtDev(), r.vMtIDev(), r.vMtRglDev(), decimals()).totalDu));
    // The document date defaults to the due date, on screen and in the record.
    Saisie[DateP]->setValue(dateOrNull(core::FixDateCentury(r.vDateE())));
    r.setVDateP(r.vDateE());
    Saisie[Code]->setText(QString());
    Saisie[Compte]->setText(QString());
    Saisie[Devise]->setEnabled(true);
    Saisie[DateP]->setEnabled(true);
    return true;
}

bool FrmEchMaj::codeLeft()
{
    ClsEch& r = *m_cls;
    forms::StdSais* field = Saisie[Code];
    const QString code = field->text().trimmed();
    if (code == r.vCode())
        return true;
    // A refused code puts back the text the field held when it took the focus.
    const QString before = m_valueOnFocus[Code];
    ThirdPartyFound found;
    // Without a lookup service any code is accepted.
    const bool ok = !paymentEntryServices().findThirdParty
        || paymentEntryServices().findThirdParty(r.vProvApp(), m_typeTiers, code, QString(), found);
    if (!ok) {
        Onglet->setCurrentIndex(2);
        field->setText(before);
        core::ShowMessage(m_typeTiers == QLatin1String("F") ? QStringLiteral("!#Ce fournisseur n'existe pas, veuillez ressaisir.")
                                                            : QStringLiteral("!#Ce client n'existe pas, veuillez ressaisir."),
            windowTitle());
        field->GardeFocus();
        return false;
    }
    r.setVCode(code);
    // An empty account from the lookup leaves the record's account as it was.
    if (!found.compte.isEmpty()) {
        r.setVCompte(found.compte);
        Saisie[Compte]->setText(found.compte);
    }
    TxtNomtiers->setCaption(found.name);
    return true;
}

bool FrmEchMaj::accountLeft()
{
    ClsEch& r = *m_cls;
    forms::StdSais* field = Saisie[Compte];
    const QString account = field->text().trimmed();
    if (account == r.vCompte())
        return true;
    ThirdPartyFound found;
    const bool ok = !paymentEntryServices().findThirdParty
        || paymentEntryServices().findThirdParty(QStringLiteral("C"), m_typeTiers, QString(), account, found);
    if (!ok) {
        Onglet->setCurrentIndex(2);
        field->setText(m_valueOnFocus[Compte]);
        core::ShowMessage(QStringLiteral("!#Ce compte n'existe pas, veuillez ressaisir."), windowTitle());
        field->GardeFocus();
        return false;
    }
    r.setVCompte(account);
    // An account with no code makes the due date an entry of origin "C", file "E" and entry number
    // -1.
    if (Saisie[Code]->text().trimmed().isEmpty()) {
        r.setVNumEcr(-1);
        r.setVProvApp(QStringLiteral("C"));
        r.setVProvFic(QStringLiteral("E"));
    }
    TxtNomtiers->setCaption(found.name);
    return true;
}

bool FrmEchMaj::journalLeft()
{
    const QString code = Saisie[Journal]->text().trimmed();
    // The code is read before JournalFieldLeft, which may rewrite the field; only an accepted code
    // reaches the record, and an empty one clears the record's journal.
    if (!JournalFieldLeft(this, Saisie[Journal], info[9], m_cls->vJournal()))
        return false;
    m_cls->setVJournal(code);
    return true;
}

bool FrmEchMaj::cashJournalCheck()
{
    // Called at validation: the mode field's current value decides whether the journal must be a
    // cash journal.
    return CheckCashJournal(Saisie[Journal], Saisie[ModeP]->value());
}

// F4 lookups: the document number picks through the record class, the due date opens the calendar,
// and the code, account, currency and journal fields open a list by its code; other fields do
// nothing.
void FrmEchMaj::search(int index)
{
    QString code;
    switch (index) {
    case Document: {
        // The document list of the linked application; the chosen document fills the origin.
        if (!m_cls)
            return;
        // The QPointer lets the callback find out whether the window was destroyed before it runs.
        QPointer<FrmEchMaj> self(this);
        m_cls->PrepareQelliste(this, [self](bool found) {
            if (!self || !self->m_cls || !found)
                return;
            self->Saisie[Document]->setText(self->m_cls->vRefDoc());
            self->setOriginEnabled(false);
            self->showAmounts();
            self->showOrigin();
        });
        return;
    }
    case Code:
        code = m_typeTiers == QLatin1String("F") ? QStringLiteral("GLFOU") : QStringLiteral("GLCLI");
        break;
    case Compte:
        code = QStringLiteral("CLPC");
        break;
    case Devise:
        code = QStringLiteral("LDEVISE");
        break;
    case Journal:
        code = QStringLiteral("LJOURN");
        break;
    case DateE:
        business::PopupCalendrier(this, Saisie[DateE]);
        return;
    default:
        return;
    }
    // The row chosen fills the field, which is then checked as if typed.
    QPointer<FrmEchMaj> self(this);
    auto fill = [self, index](const Variant& id) {
        if (!self || !self->m_cls || core::IsBlank(id))
            return;
        forms::StdSais* field = self->Saisie[size_t(index)];
        field->setText(id.toString());
        // m_fromLookup lets fieldLeft run although the list window, not this one, may be the
        // active one.
        self->m_fromLookup = true;
        self->fieldLeft(index);
        self->m_fromLookup = false;
        if (index == Journal)
            self->showJournalName();
    };
    // Only the journal list offers creation: the code validated through the LJOURN list fills the
    // field like a pick.
    std::function<void()> create;
    if (index == Journal)
        create = [self, fill] {
            if (self)
                fill(business::ValidateListCode(self, QStringLiteral("LJOURN"), nullptr));
        };
    business::ShowLookupSelection(code, this, QString(), fill, create);
}

void FrmEchMaj::valider()
{
    ClsEch& r = *m_cls;
    // The field being typed goes to the record first.
    if (QWidget* f = QApplication::focusWidget())
        for (size_t i = 0; i < Saisie.size(); ++i)
            if (Saisie[i] == f)
                fieldLeft(int(i), true);
    std::vector<app::ExtraFieldEntry> entries;
    // User fields go into the record and into the required-field check, up to the smaller of the
    // record's maximum and the ten fields built.
    for (int i = 0; i < r.vRubSupMax() && i < int(RubSup.size()); ++i) {
        r.setVRubSup(i, Variant(RubSup[size_t(i)]->text()));
        entries.push_back({ RubSup[size_t(i)]->isVisible(), RubSup[size_t(i)]->param(), RubSup[size_t(i)]->text(),
            TxtSup[size_t(i)]->text() });
    }
    if (!app::CheckRequiredFields(entries))
        return;
    // Both checks come before Maj, so nothing is written when a required field is empty or the
    // journal is not a cash one.
    if (!cashJournalCheck())
        return;
    // The mode and number are taken before Maj, so the history uses the values the window was
    // opened with.
    const int mode = m_mode;
    const qint32 number = r.vNumEch();
    if (r.Maj() == business::MajFailed)
        return;
    // The history holds only what was written.
    if (!Saisie[Document]->text().trimmed().isEmpty()) {
        // For example, changing supplier due date 42 logs "Echéance fournisseur" with
        // "Modification échéance N° 42"; creations and copies carry no number.
        const QString option = QStringLiteral("Echéance ")
            + (m_typeTiers == QLatin1String("F") ? QStringLiteral("fournisseur") : QStringLiteral("client"));
        QString action;
        if (mode == 1 || mode == 3)
            action = QStringLiteral("Création ");
        else if (mode == 2)
            action = QStringLiteral("Copie ");
        else
            action = QStringLiteral("Modification échéance N° ") + QString::number(number);
        app::LogAction(option, action);
    }
    // Index 1 records the validate button for the record class, as index 0 records a quit.
    r.setIndexBouton(1);
}

// Moves the amounts' display to the next currency given by NextConverterState, where state 0 is
// the due date's own currency. When a target currency is given, each amount field shows
// ConvertAmount at today's date, and amount and interest are disabled so that a converted figure
// cannot be typed back.
void FrmEchMaj::convertisseur()
{
    ClsEch& r = *m_cls;
    // F8 pressed in a field: what it holds goes to the due date first, as the figures converted
    // are the due date's.
    if (QWidget* f = QApplication::focusWidget())
        for (size_t i = 0; i < Saisie.size(); ++i)
            if (Saisie[i] == f)
                fieldLeft(int(i), true);
    const bool multi = recordServices().GetPref(QStringLiteral("E10")) == QLatin1String("O");
    const QString code = r.vCodeDev().isEmpty() ? recordServices().CompanyCurrency() : r.vCodeDev();
    const ConverterStep step = NextConverterState(multi, code, m_converterState);
    m_converterState = step.state;
    const DueDateTotals t = ComputeDueDateTotals(r.vMtDev(), r.vMtIDev(), r.vMtRglDev(), decimals());
    const auto shown = [&](Currency amount) {
        return step.target.isEmpty()
            ? amount
            : receivablesServices().ConvertAmount(amount, vb::Today(), code, step.target, decimals());
    };
    // Only what is shown changes: the due date's amounts stay its own.
    m_loading = true;
    // m_loading keeps these value changes from reaching fieldLeft and the record.
    Saisie[Montant]->setValue(Variant(shown(r.vMtDev())));
    Saisie[Interets]->setValue(Variant(shown(r.vMtIDev())));
    Saisie[TotalDu]->setValue(Variant(shown(t.totalDu)));
    Saisie[Regle]->setValue(Variant(shown(r.vMtRglDev())));
    Saisie[ResteDu]->setValue(Variant(shown(t.resteDu)));
    m_loading = false;
    for (int i : { Montant, Interets })
        Saisie[size_t(i)]->setEnabled(step.target.isEmpty() && !m_locked);
    Bouton[13]->setToolTip(ConverterCaptionFor(multi, code, m_converterState).tag);
    if (m_lastField && m_lastField->isEnabled())
        m_lastField->setFocus();
}

void FrmEchMaj::note()
{
    // The record takes the edited note as soon as the memo window closes.
    m_note = EditNote(this, m_note, Bouton[9]);
    m_cls->setVNote(m_note);
}

void FrmEchMaj::Bouton_Click(int index)
{
    if (!m_cls)
        return;
    try {
        switch (index) {
        case 0:
            m_cls->setIndexBouton(0);
            break;
        case 1:
            valider();
            break;
        case 8: {
            // Without the preferences right, nothing opens.
            if (!app::CheckRightGranted(app::PreferencesRight))
                break;
            // The preferences are read again once their window has closed.
            QPointer<app::FrmPreference> prefs = new app::FrmPreference(app::preferenceWindowContext());
            prefs->Affiche(this, QStringLiteral("ECHEANCE"));
            QPointer<FrmEchMaj> self(this);
            // WaitForWindowClosed returns once the preferences window has closed; self and m_cls
            // are checked afterwards because this window or its record may be gone by then.
            if (prefs)
                app::WaitForWindowClosed(prefs);
            if (!self || !m_cls)
                return;
            readBankPreference();
            if (m_lastField)
                core::SetControlFocus(m_lastField);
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
        // When ReportError returns 1, the window is quit through index 0.
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (BC)")) == 1 && m_cls)
            m_cls->setIndexBouton(0);
    }
}

void FrmEchMaj::PRECSUIV_CLICK(int index)
{
    if (!m_cls)
        return;
    // A disabled arrow (any mode but 0) only beeps.
    if (!Precsuiv[size_t(index)]->isEnabled()) {
        QApplication::beep();
        return;
    }
    try {
        ClsEch& r = *m_cls;
        // The current record is saved first; if the save fails, the window stays on it.
        if (r.Maj() == business::MajFailed)
            return;
        qint32 number = r.vNumEch();
        const bool listed = r.list() != nullptr;
        bool moved = index == 0 ? r.Precedent() : r.SUIVANT(r.vProvApp(), r.VTypeTiers(), r.vCode(), number);
        // Without a list, the next due date is only found: the record is read on it here.
        if (moved && index == 1 && !listed)
            moved = r.Init(number);
        if (moved)
            AfficheDonnees(0);
        if (m_lastField)
            core::SetControlFocus(m_lastField);
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, windowTitle() + QStringLiteral(" (PS C)"));
    }
}

bool FrmEchMaj::eventFilter(QObject* watched, QEvent* event)
{
    // When the grid takes focus while the payments tab is hidden, the first tab is brought back.
    if (Scroll && watched == Scroll->input() && event->type() == QEvent::FocusIn && !Onglet->isTabVisible(3)) {
        Onglet->setCurrentIndex(0);
        return false;
    }
    if (watched == IVerrou && event->type() == QEvent::MouseButtonRelease) {
        IVerrou_Click();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Escape in any field this window filters quits, like the Quit button.
        if (k->key() == Qt::Key_Escape) {
            Bouton_Click(0);
            return true;
        }
        // F7 in the journal field validates a code through the LJOURN list and applies it as if
        // typed; F7 anywhere else only beeps.
        if (k->key() == Qt::Key_F7) {
            if (watched == Saisie[Journal]) {
                business::ListCodeField entry(Saisie[Journal]);
                const Variant code = business::ValidateListCode(this, QStringLiteral("LJOURN"), &entry);
                Saisie[Journal]->setText(core::IsBlank(code) ? QString() : code.toString().trimmed());
                journalLeft();
                showJournalName();
            } else {
                QApplication::beep();
            }
            return true;
        }
        if ((k->key() == Qt::Key_Down || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !m_loading) {
            // Past the last enabled field of the first tab: the payments when there is no other tab.
            int last = -1;
            // Finds the last enabled field of the enumeration from Document to Journal that takes
            // focus.
            for (int i = Document; i <= Journal; ++i)
                if (Saisie[size_t(i)]->isEnabled() && Saisie[size_t(i)]->focusPolicy() != Qt::NoFocus)
                    last = i;
            // Down from that field goes to the payments tab only when the user-field tab is hidden
            // and payments are linked.
            if (k->key() == Qt::Key_Down && last >= 0 && watched == Saisie[size_t(last)] && !Onglet->isTabVisible(1)
                && Onglet->isTabVisible(3)) {
                Onglet->setCurrentIndex(3);
                return true;
            }
            // Past the last user field: back to the first tab.
            forms::StdSais* lastExtra = nullptr;
            // On the last visible user field, Down, Return or Enter wraps round to the first tab.
            for (forms::StdSais* f : RubSup)
                if (!f->isHidden())
                    lastExtra = f;
            if (lastExtra && watched == lastExtra) {
                Onglet->setCurrentIndex(0);
                core::SetControlFocus(Saisie[Document]->isEnabled() ? Saisie[Document] : Saisie[DateE]);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// F2 validates, F12 edits the note and F8 runs the converter; F11 beeps and F5 is swallowed.
// PageUp and PageDown move to the previous or next visible tab and wrap round: with four tabs and
// tab 3 hidden, PageDown from tab 2 tries (2+1+4)%4 = 3, which is hidden, then 0.
void FrmEchMaj::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_F2) {
        Bouton_Click(1);
        return;
    }
    if (key == Qt::Key_F12) {
        Bouton_Click(9);
        return;
    }
    if (key == Qt::Key_F8) {
        Bouton_Click(13);
        return;
    }
    if (key == Qt::Key_F11) {
        QApplication::beep();
        return;
    }
    if (key == Qt::Key_F5)
        return;
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        const int step = key == Qt::Key_PageUp ? -1 : 1;
        int i = Onglet->currentIndex();
        for (int n = 0; n < Onglet->count(); ++n) {
            i = (i + step + Onglet->count()) % Onglet->count();
            if (Onglet->isTabVisible(i)) {
                Onglet->setCurrentIndex(i);
                break;
            }
        }
        return;
    }
    if (core::FormKeyDown(this, key, event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

// Releases the due date's record when it has a number, stores the grid's layout and the window's
// position, and gives a record class still waiting at index -1 the quit index 0. Errors while
// releasing or storing are swallowed so that they do not stop the close.
void FrmEchMaj::unload()
{
    if (m_numEch > 0) {
        try {
            dueDateServices().ReleaseRecord(m_typeTiers == QLatin1String("F") ? 16 : 13, m_numEch);
        } catch (...) {
        }
    }
    m_numEch = -1;
    try {
        Scroll->scroll().StockerParametrage(false);
        core::SaveFormPosition(this);
    } catch (...) {
    }
    core::WindowClosed(this);
    m_loaded = false;
    if (m_cls && m_cls->indexBouton() == -1)
        m_cls->setIndexBouton(0);
    m_cls = nullptr;
}

void FrmEchMaj::closeEvent(QCloseEvent* event)
{
    // While closing, fieldLeft ignores leave events, so nothing typed is written during teardown.
    if (!m_closing && m_cls && m_cls->indexBouton() == -1) {
        // The frame's close box is the Quit button: the record class closes the window.
        event->ignore();
        Bouton_Click(0);
        return;
    }
    m_closing = true;
    unload();
    QWidget::closeEvent(event);
}

// close marks the window as closing first, so closeEvent unloads at once instead of going through
// Quit.
void FrmEchMaj::close()
{
    m_closing = true;
    QWidget::close();
    m_loaded = false;
}

// Registers the factory that opens "FrmEchMaj" for the record classes. A window whose setup failed
// is deleted later and an empty pointer is returned; otherwise the pointer's deleter calls
// deleteLater, so Qt frees the widget from its event loop.
void InstallDueDateWindow()
{
    business::recordServices().windows[QStringLiteral("FrmEchMaj")] = [](QObject* parent) {
        QWidget* opener = qobject_cast<QWidget*>(parent);
        // The window is created without a parent; the opener is only passed to OpenWindow.
        auto* window = new FrmEchMaj(nullptr);
        if (!window->isLoaded()) {
            window->deleteLater();
            return std::shared_ptr<business::RecordWindow>();
        }
        core::OpenWindow(opener, window);
        return std::shared_ptr<business::RecordWindow>(
            window, [](business::RecordWindow* w) { static_cast<FrmEchMaj*>(w)->deleteLater(); });
    };
}

} // namespace fo::receivables
