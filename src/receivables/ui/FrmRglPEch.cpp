// The matching and spreading window.
#include "FrmRglPEch.h"

#include "FrmRglMaj.h"
#include "business/RecordServices.h"
#include "business/RecordWindow.h"
#include "core/errors/ReportError.h"
#include "core/data/ValueHelpers.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "grid/ui/ScrollWidget.h"
#include "link/CompanySettings.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsReg.h"
#include "receivables/Spreading.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace fo::receivables {

using business::recordServices;
using grid::Colonne;
using vb::Currency;
using vb::Variant;

namespace {

// The grid's shown columns in order, separated by "//", each id followed by "@" and a number the
// grid reads; every id here has an entry in the table DescriptionColonne searches.
const char* const Columns = "ETAT@18//Piece@80//DateP@72//DateE@72//MtRESTEDUDEV@90//MTRESTEDU@90//MTPointe@90//"
                            "MTBONI@70//MTMALI@70//TYPECART@110//";
// The columns shown in the complement panel (setListeComplOrigine), described by the same
// DescriptionColonne table.
const char* const ComplementColumns = "Lib//DUDEV//MtDejapointe//MTi//MtDoc//";
// Columns the grid keeps but does not show: showRow fills them with each row's currency, symbol,
// due date number and spread amount, and rowOf reads Numech back to find a line's row after
// sorting.
const char* const Hidden = "DeviseEch//SYMB//Numech//MODEP//PointeEch//";
// The captions offered in TYPECART, in the order of the first five letters of TypeLetters;
// typeLetter turns a chosen caption back into its letter.
const char* const TypeChoices = "&Pertes et profits;&Escompte;Ecart &Conversion;&Trop perçu;&Autre;#F";
const char* const ModeChoices
    = "&Chèque;Carte &Bancaire;&Espèces;&Prélèvement;&Virement;&L.C.R.;L.C.&R. papier;&Traite;#F";
// showRow looks up a row's typeEcart in this string and leaves the TYPECART cell empty when the
// letter is not found; "H" is found, so it is written although no caption carries it.
const char* const TypeLetters = "PECTAH";

// The cell holds the letter when the window wrote it, the caption when the user chose it.
QString typeLetter(const Variant& v)
{
    // A null or empty cell means no difference type and gives an empty string.
    if (v.isNull() || v.isEmpty())
        return {};
    const QString s = v.toString().trimmed();
    // A single character, or nothing after trimming, is already a letter: "t" gives "T".
    if (s.size() <= 1)
        return s.toUpper();
    // The captions are written without the "&" marks that TypeChoices carries, so they compare
    // with the text the user's choice leaves in the cell.
    static const struct {
        const char* caption;
        char letter;
    } captions[] = { { "Pertes et profits", 'P' }, { "Escompte", 'E' }, { "Ecart Conversion", 'C' },
        { "Trop perçu", 'T' }, { "Autre", 'A' } };
    // The match is exact apart from case: "escompte" gives "E", "Escompte 2" does not match.
    for (const auto& c : captions)
        if (s.compare(QString::fromUtf8(c.caption), Qt::CaseInsensitive) == 0)
            return QString(QLatin1Char(c.letter));
    // Any other text keeps its first character upper-cased, e.g. "autre chose" gives "A".
    return s.left(1).toUpper();
}

// The company's own entry format wins; otherwise one is built from the company decimals, e.g. 2
// decimals gives "14.2;>0".
QString positiveEntryFormat()
{
    const QString f = link::companySettings().FormatSaisieMontantPositif;
    if (!f.isEmpty())
        return f;
    return QStringLiteral("14.%1;>0").arg(recordServices().CompanyDecimals());
}

// The company's display format wins; otherwise one is built whose decimal part follows the company
// decimals.
QString displayFormat()
{
    const QString f = link::companySettings().FormatMontantSansZero;
    if (!f.isEmpty())
        return f;
    const int n = recordServices().CompanyDecimals();
    // The decimal part is "." plus n zeros, cut from ".0000": n = 2 gives "##########,##0.00;;#",
    // n = 0 gives no decimal part, and n above 4 still gets four zeros because left() stops at the
    // string's end.
    return QStringLiteral("##########,##0") + (n > 0 ? QStringLiteral(".0000").left(n + 1) : QString())
        + QStringLiteral(";;#");
}

QString dateText(const Variant& v)
{
    // The century is fixed first; anything that is still not a date afterwards shows as an empty
    // cell.
    const Variant d = core::FixDateCentury(v);
    return d.isDate() ? vb::Format(d, QStringLiteral("dd/mm/yy")) : QString();
}

// The three state pictures: open, partly and wholly settled.
QPixmap statePictures()
{
    // One strip of three 16-pixel squares, one picture per state, placed in the order of the
    // resource numbers 1 to 3 that DescriptionColonne gives the ETAT column.
    QPixmap strip(48, 16);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        // Each circle is 10 pixels wide and inset by 3 pixels within its square.
        const QRect box(i * 16 + 3, 3, 10, 10);
        p.setPen(Qt::darkGray);
        p.setBrush(Qt::white);
        p.drawEllipse(box);
        p.setBrush(QColor(0, 128, 0));
        // The first picture stays white, the second has its left half filled (Qt angles count
        // sixteenths of a degree, so 90×16 to 180×16 starts at the top and sweeps half a turn) and
        // the third is filled in full.
        if (i == 1)
            p.drawPie(box, 90 * 16, 180 * 16);
        else if (i == 2)
            p.drawEllipse(box);
    }
    return strip;
}

} // namespace

// Builds the grid and the button panel; a vb::RuntimeError during set-up is reported and leaves
// m_loaded false, which both openers at the end of this file check before calling Affiche.
FrmRglPEch::FrmRglPEch(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmRglPEch"));
    setWindowTitle(QStringLiteral("Echéances à Régler"));
    try {
        auto* layout = new QVBoxLayout(this);
        m_grid = new grid::ScrollWidget(this);
        m_grid->setObjectName(QStringLiteral("Scroll"));
        m_grid->setMinimumSize(560, 200);
        layout->addWidget(m_grid, 1);
        auto* panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("PanelBouton"));
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(QStringLiteral("Mt règlement:"), panel));
        Mt[0] = new QLabel(panel);
        Mt[0]->setObjectName(QStringLiteral("Mt0"));
        row->addWidget(Mt[0]);
        row->addWidget(new QLabel(QStringLiteral("Reste à répartir:"), panel));
        Mt[2] = new QLabel(panel);
        Mt[2]->setObjectName(QStringLiteral("Mt2"));
        row->addWidget(Mt[2]);
        row->addStretch();
        // Each button's index is the one Bouton_Click receives; the text gives the caption and its
        // key after the semicolon.
        Bouton[1] = core::makeBouton(panel, QStringLiteral("&Valider;F2"), 1);
        Bouton[0] = core::makeBouton(panel, QStringLiteral("&Quitter;esc"), 0);
        Bouton[2] = core::makeBouton(panel, QStringLiteral("&Solder Echéance;F3"), 2);
        Bouton[4] = core::makeBouton(panel, QStringLiteral("&Complément;F6"), 4);
        // The buttons are laid out in the order Validate, Quit, Solder, Complement; index 3 is
        // never created, and only these four indexes reach Bouton_Click from the buttons.
        for (int i : { 1, 0, 2, 4 }) {
            row->addWidget(Bouton[size_t(i)]);
            connect(Bouton[size_t(i)], &QAbstractButton::clicked, this, [this, i] { Bouton_Click(i); });
        }
        layout->addWidget(panel);
        // InitScroll runs after Bouton[4] exists, because it hands that button to the grid as the
        // complement button.
        InitScroll();
        // Keys typed in the cell editor go through eventFilter to editorKey before the editor sees
        // them.
        m_grid->input()->installEventFilter(this);
        // The state picture follows the amount as it is typed.
        connect(m_grid->input(), &QLineEdit::textEdited, this, [this] {
            // Only while a session is loaded and the cursor stands in MTPointe; EtatSolde then
            // reads the editor's text, not the stored cell.
            if (m_session && scroll().Curcol() == QLatin1String("MTPointe"))
                EtatSolde(scroll().Curlig());
        });
        m_loaded = true;
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("Pointage Règlement/échéance (FL)"));
        m_loaded = false;
    }
}

// The filter and the grid's host pointer are removed so the grid and its editor do not call back
// into a window being destroyed.
FrmRglPEch::~FrmRglPEch()
{
    if (m_grid) {
        m_grid->input()->removeEventFilter(this);
        m_grid->scroll().setHost(nullptr);
    }
}

grid::Scroll& FrmRglPEch::scroll() const
{
    return m_grid->scroll();
}

// Sizes the window, restores its saved position and sets the grid up: column lists, layout type,
// style, row limit, state pictures and complement button, with FinParam(true) called after all of
// them.
void FrmRglPEch::InitScroll()
{
    resize(600, 293);
    core::RestoreFormPosition(this);
    grid::Scroll& s = scroll();
    s.setHost(this);
    s.setListeColOrigine(QString::fromLatin1(Columns));
    s.setListeComplOrigine(QString::fromLatin1(ComplementColumns));
    s.setListeColNonGereOrigine(QString::fromLatin1(Hidden));
    s.setTypeParametrage(grid::Scroll::stationLayoutType(QStringLiteral("POINTR")));
    s.setCouleurInverse(65535);
    using namespace grid::gridstyle;
    s.setStyle(FormatLigne | CellLost | CellGot | Memory | LineGot | LineLost | NoNewLine | HeaderSort | Layouts
        | Complement | OnePastLast);
    // The grid accepts no more lines than a SpreadingSession can hold.
    s.setMaxligne(SpreadingSession::MaxRows);
    s.setSaisie(true);
    m_grid->setResourceStrip(statePictures());
    m_grid->setComplementButton(Bouton[4]);
    m_grid->setEnterMovesNext(true);
    s.FinParam(true);
    // The grid scrolls only down: the window is as wide as its visible columns, so that no cell
    // Tab enters lies beyond its edge (the screen permitting).
    const QScreen* shownOn = screen();
    // The room is the screen's available width less 40 pixels; with no screen it is 65536, which
    // caps nothing.
    const int room = shownOn ? shownOn->availableGeometry().width() - 40 : 1 << 16;
    // The width is the shown columns' width plus 4, at least 560 and at most the room: columns of
    // 900 pixels on a screen with 800 available give 760.
    m_grid->setMinimumWidth(std::min(std::max(560, s.shownColumnsWidth() + 4), room));
}

// Fills a column's description from the table below when its id matches, ignoring case, and
// returns false for any id it does not know; Numero is the 1-based position in this table, not in
// the Columns string.
bool FrmRglPEch::DescriptionColonne(const QString&, Colonne& c, const QString& id)
{
    // Before a session exists the symbol is empty and the money titles end in a bare space;
    // Affiche rewrites those titles once the payment's currency is known.
    const QString symbol = m_session ? m_session->currencySymbol() : QString();
    struct Def {
        const char* id;
        QString longTitle;
        QString shortTitle;
        int type;
    };
    const Def defs[] = {
        { "ETAT", QStringLiteral("Ech. Soldée/Non"), QStringLiteral("E"), grid::entrytype::Choice },
        { "Piece", QStringLiteral("Référence"), QStringLiteral("Réf."), grid::entrytype::Text },
        { "DateP", QStringLiteral("Date Document"), QStringLiteral("Date D."), grid::entrytype::Date },
        { "DateE", QStringLiteral("Date Echéance"), QStringLiteral("Echéance"), grid::entrytype::Date },
        { "Lib", QStringLiteral("Désignation échéance"), QStringLiteral("Désignation"), grid::entrytype::Text },
        { "MtRESTEDUDEV", QStringLiteral("Reste Dû Devise"), QStringLiteral("Reste Dû devise"), grid::entrytype::Number },
        { "MTRESTEDU", QStringLiteral("Reste Dû ") + symbol, QStringLiteral("Net ") + symbol, grid::entrytype::Number },
        { "MTPointe", QStringLiteral("Réglé réparti ") + symbol, QStringLiteral("Réparti ") + symbol,
            grid::entrytype::Number },
        { "PointeEch", QString(), QString(), grid::entrytype::Number },
        { "MTBONI", QStringLiteral("Boni sur règlement ") + symbol, QStringLiteral("Boni ") + symbol,
            grid::entrytype::Number },
        { "MTMALI", QStringLiteral("Mali sur règlement ") + symbol, QStringLiteral("Mali ") + symbol,
            grid::entrytype::Number },
        { "TYPECART", QStringLiteral("Type Ecart"), QStringLiteral("Type E."), grid::entrytype::Choice },
        { "MtDoc", QStringLiteral("Montant Document"), QStringLiteral("Mt Doc."), grid::entrytype::Number },
        { "MTi", QStringLiteral("Intérêts"), QStringLiteral("Mt I."), grid::entrytype::Number },
        { "DUDEV", QStringLiteral("Montant dû"), QStringLiteral("Mt dû"), grid::entrytype::Number },
        { "MtDejapointe", QStringLiteral("Déjà réglé"), QStringLiteral("Déjà Réglé"), grid::entrytype::Number },
        { "MODEP", QStringLiteral("Mode paiement"), QStringLiteral("Mode P."), grid::entrytype::Choice },
        { "Numech", QString(), QString(), grid::entrytype::Text },
        { "SYMB", QString(), QString(), grid::entrytype::Text },
        { "DeviseEch", QString(), QString(), grid::entrytype::Text },
    };
    int numero = 0;
    for (const Def& d : defs) {
        ++numero;
        if (id.compare(QLatin1String(d.id), Qt::CaseInsensitive) != 0)
            continue;
        c.Numero = numero;
        c.TitreLong = d.longTitle;
        c.TitreCourt = d.shortTitle;
        c.setTypeSaisie(d.type);
        c.Style = grid::colstyle::Display;
        // Every number column gets the positive entry format plus ";B", the company display format
        // and the monetary flag; the cases below then refine some of them.
        if (d.type == grid::entrytype::Number) {
            c.Format = positiveEntryFormat() + QStringLiteral(";B");
            c.FormatAff = displayFormat();
            c.Monetaire = true;
        } else if (d.type == grid::entrytype::Date) {
            c.Format = QStringLiteral("JMA");
        }
        // ETAT becomes a picture column whose resources 1 to 3 match the etat numbers showRow
        // writes into it.
        if (id == QLatin1String("ETAT")) {
            c.Style = grid::colstyle::Display | grid::colstyle::Picture;
            for (int i = 1; i <= 3; ++i)
                c.AddRessource(QString::number(i), i);
        } else if (id == QLatin1String("Piece")) {
            c.Format = QStringLiteral("8;M");
        } else if (id == QLatin1String("Lib")) {
            c.Format = QStringLiteral("60");
        } else if (id == QLatin1String("MTPointe")) {
            // MTPointe is the one column made editable here; setRowEditable later switches
            // MTPointe and TYPECART line by line.
            c.Format += QStringLiteral(";S");
            c.Style = grid::colstyle::Editable;
        } else if (id == QLatin1String("TYPECART")) {
            c.Format = QString::fromUtf8(TypeChoices);
        } else if (id == QLatin1String("MODEP")) {
            c.Format = QString::fromUtf8(ModeChoices);
        }
        return true;
    }
    return false;
}

// Runs the window for one payment and returns only when it is closed or hidden: a fresh session is
// made for each call, and both the session and the payment pointer are cleared on every way out.
void FrmRglPEch::Affiche(QWidget* parent, ClsReg& payment, int flagInit)
{
    m_parent = parent;
    m_payment = &payment;
    m_flagInit = flagInit;
    m_session = std::make_unique<SpreadingSession>(payment);
    // The owner of the payment object closes the window before giving it another payment.
    m_session->setCloser([this] { hideWindow(); });
    // The name shown in the entry window is taken first; otherwise the linked applications are
    // asked, and without either the session gets no name.
    if (auto* entry = qobject_cast<FrmRglMaj*>(parent); entry && entry->info0) {
        m_session->setThirdPartyName(entry->info0->text());
    } else if (const auto& find = paymentEntryServices().findThirdParty) {
        ThirdPartyFound party;
        // The letter passed is the payment's provenance whichever branch is taken; the third
        // party's type, code and account come from the payment too.
        const bool accounting = payment.vProvApp() == QLatin1String("C");
        if (find(accounting ? QStringLiteral("C") : payment.vProvApp(), payment.VTypeTiers(), payment.vCode(),
                payment.vCompte(), party))
            m_session->setThirdPartyName(party.name);
    }
    bool found = false;
    try {
        // A false Load or an error while loading means there is nothing to spread: the window is
        // hidden if it shows, and Affiche returns without waiting.
        found = m_session->Load();
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("Pointage Règlement/échéance (FL)"));
        found = false;
    }
    if (!found) {
        m_session.reset();
        m_payment = nullptr;
        if (isVisible())
            hideWindow();
        return;
    }
    setWindowTitle(m_session->title());
    // The money titles are rewritten only when the currency differs from the last one used; a
    // fresh description supplies the titles carrying the new symbol.
    if (m_titleCurrency != m_session->currency()) {
        // The titles carry the payment currency's symbol.
        m_titleCurrency = m_session->currency();
        for (const char* id : { "MTRESTEDU", "MTPointe", "MTBONI", "MTMALI" }) {
            Colonne* c = scroll().GetCol(QLatin1String(id));
            Colonne fresh;
            if (c && DescriptionColonne(QString(), fresh, QLatin1String(id))) {
                c->TitreLong = fresh.TitreLong;
                c->TitreCourt = fresh.TitreCourt;
            }
        }
        m_grid->update();
    }
    loadRows();
    m_open = true;
    // The window is handed to the window manager only when it is not already showing.
    if (!isVisible())
        core::OpenWindow(parent, this);
    show();
    core::bringWindowForward(this);
    // The first row holding the payment's document while something is left to spread.
    int start = 1;
    if (m_session->LeftToSpread() > Currency())
        for (int i = 0; i < m_session->rowCount(); ++i)
            if (m_session->row(i).piece == payment.vRefDoc() && !payment.vRefDoc().isEmpty()) {
                start = i + 1;
                break;
            }
    // The amount offered on the line entered while the window showed goes with the current line:
    // the line left shows again what is spread on it.
    if (const int entered = scroll().Curlig(); entered != start && entered >= 1 && entered <= m_session->rowCount())
        showRow(entered);
    scroll().setCurlig(start);
    scroll().SetFocus();
    // The event loop keeps running until hideWindow clears m_open or the window is hidden by other
    // means.
    forms::ModalWait::until([this] { return !m_open || !isVisible(); });
    m_open = false;
    m_session.reset();
    m_payment = nullptr;
}

void FrmRglPEch::loadRows()
{
    grid::Scroll& s = scroll();
    s.EffaceDonnee();
    for (int line = 1; line <= m_session->rowCount(); ++line)
        showRow(line);
    s.setCurlig(1);
    showAmounts();
    m_grid->update();
}

int FrmRglPEch::rowOf(int line) const
{
    // Lines move when the grid is sorted: each carries its due date's number.
    const vb::Variant key = m_grid->scroll().DonneeL(line, QStringLiteral("Numech"));
    if (m_session && !key.isNull() && !key.isEmpty()) {
        // The number is matched against each row's numEch; if no row carries it, the position
        // fallback below applies.
        const qint32 numEch = qint32(key.toString().toLong());
        for (int i = 0; i < m_session->rowCount(); ++i)
            if (m_session->row(i).numEch == numEch)
                return i;
    }
    return line - 1;
}

void FrmRglPEch::showRow(int line)
{
    // Lines outside 1 to rowCount, or no session, leave the grid as it is.
    if (!m_session || line < 1 || line > m_session->rowCount())
        return;
    const SpreadRow& r = m_session->row(rowOf(line));
    grid::Scroll& s = scroll();
    const auto amount = [&](const char* id, Currency v) { s.setDonneeL(line, QLatin1String(id), Variant(v)); };
    // Every cell is written, the hidden ones included, so rowOf can find this row again after a
    // sort.
    s.setDonneeL(line, QStringLiteral("ETAT"), QString::number(r.etat));
    s.setDonneeL(line, QStringLiteral("Piece"), r.piece);
    s.setDonneeL(line, QStringLiteral("DateP"), dateText(r.dateP));
    s.setDonneeL(line, QStringLiteral("DateE"), dateText(r.dateE));
    s.setDonneeL(line, QStringLiteral("Lib"), r.libelle);
    amount("MtRESTEDUDEV", r.resteDuDev);
    amount("MTRESTEDU", r.resteDu);
    amount("MTPointe", r.pointe);
    amount("PointeEch", r.pointeEch);
    amount("MTBONI", r.boni);
    amount("MTMALI", r.mali);
    // An empty or unknown difference type leaves TYPECART empty; a known one writes its letter,
    // which typeLetter later reads back as it is.
    const int type = r.typeEcart.isEmpty() ? -1 : QString::fromLatin1(TypeLetters).indexOf(r.typeEcart);
    s.setDonneeL(line, QStringLiteral("TYPECART"), type < 0 ? Variant() : Variant(r.typeEcart));
    amount("MtDoc", r.mtDoc);
    amount("MTi", r.mti);
    amount("DUDEV", r.duDev);
    amount("MtDejapointe", r.dejaPointe);
    s.setDonneeL(line, QStringLiteral("Numech"), QString::number(r.numEch));
    s.setDonneeL(line, QStringLiteral("SYMB"), r.symbole);
    s.setDonneeL(line, QStringLiteral("DeviseEch"), r.devise);
}

void FrmRglPEch::showAmounts()
{
    if (!m_session)
        return;
    // The first label shows the payment's amount, the second what is left to spread as the session
    // shows it.
    Mt[0]->setText(SpreadAmountText(m_session->paymentAmount()));
    Mt[2]->setText(SpreadAmountText(m_session->LeftShown()));
}

Currency FrmRglPEch::cellAmount(int line, const QString& column)
{
    // An empty cell counts as zero and a Currency value is taken as it is; any other value is
    // converted and rounded to the company decimals.
    const Variant v = scroll().DonneeL(line, column);
    if (v.isNull() || v.isEmpty())
        return {};
    if (v.type() == vb::VarType::Currency)
        return v.toCurrency();
    return core::RoundDecimals(core::CurrencyValue(v), recordServices().CompanyDecimals());
}

// Recomputes a line's settled state and shows it; while the user types in that line's MTPointe,
// only the picture changes.
void FrmRglPEch::EtatSolde(int curlig)
{
    if (!m_session || curlig < 1 || curlig > m_session->rowCount())
        return;
    grid::Scroll& s = scroll();
    // The typed path applies only to the current line's MTPointe while its editor is open and the
    // window shows; any other case uses the stored row.
    if (curlig == s.Curlig() && s.Curcol() == QLatin1String("MTPointe") && s.inCell() && isVisible()) {
        // While typing only the state is shown again: the other cells keep what is written.
        SpreadRow typed = m_session->row(rowOf(curlig));
        // The payment's difference type is saved and put back, so working out a state while typing
        // leaves the payment's type as it was.
        const QString typeBefore = m_payment ? m_payment->VTypeEcart() : QString();
        m_session->EtatSolde(typed,
            core::RoundDecimals(core::CurrencyValue(m_grid->input()->value()),
                recordServices().CompanyDecimals()));
        if (m_payment)
            m_payment->setVTypeEcart(typeBefore);
        s.setDonneeL(curlig, QStringLiteral("ETAT"), QString::number(typed.etat));
    } else {
        // Otherwise the stored row's state is recomputed and the whole line is shown again.
        m_session->EtatSolde(m_session->row(rowOf(curlig)));
        showRow(curlig);
    }
    // Focus left on the Solder button goes back to the grid.
    if (QApplication::focusWidget() == Bouton[2])
        s.SetFocus();
}

// Column styles apply to every line, so they are set again each time a line is entered or a cell
// is left, to follow the current line.
void FrmRglPEch::setRowEditable(int line)
{
    if (!m_session || line < 1 || line > m_session->rowCount())
        return;
    const SpreadRow& r = m_session->row(rowOf(line));
    grid::Scroll& s = scroll();
    if (Colonne* c = s.GetCol(QStringLiteral("MTPointe")))
        c->Style = r.readOnly ? grid::colstyle::Display : grid::colstyle::Editable;
    if (Colonne* c = s.GetCol(QStringLiteral("TYPECART")))
        c->Style = !r.readOnly && r.hasDifference() ? grid::colstyle::Editable : grid::colstyle::Display;
}

void FrmRglPEch::Setformatligne(const QString&, double ligne)
{
    if (!m_session)
        return;
    const int line = int(ligne);
    if (line < 1 || line > m_session->rowCount())
        return;
    grid::Scroll& s = scroll();
    const SpreadRow& r = m_session->row(rowOf(line));
    QString symbol = r.symbole;
    // Each "E" in the symbol is escaped and the symbol is enclosed in backslashes, so the display
    // format shows it as text after the amount.
    symbol.replace(QLatin1Char('E'), QStringLiteral("\\E"));
    for (const char* id : { "MTi", "MtDoc", "DUDEV", "MtDejapointe", "MtRESTEDUDEV", "PointeEch" })
        if (Colonne* c = s.GetCol(QLatin1String(id)))
            c->FormatAff = displayFormat() + QStringLiteral(" \\") + symbol + QStringLiteral("\\");
    // The editable styles and the upper limit are set only for the current line, the one the user
    // can type in.
    if (line == s.Curlig()) {
        setRowEditable(line);
        if (Colonne* c = s.GetCol(QStringLiteral("MTPointe"))) {
            // The limit is what the row already has plus what is left: 100 spread with 50 left
            // gives 150, written with a comma for the point after ";<".
            const Currency most = core::RoundDecimals(r.pointe + m_session->LeftShown(), recordServices().CompanyDecimals());
            c->Format = positiveEntryFormat() + QStringLiteral(";B;<") + most.toString().replace(QLatin1Char('.'), QLatin1Char(','));
        }
    }
}

// Runs when a line is entered: the session is told which row is worked on, and any refusal it
// gives shows on the status bar.
void FrmRglPEch::LigneGotFocus(const QString&)
{
    if (!m_session)
        return;
    try {
        const int line = scroll().Curlig();
        if (line < 1 || line > m_session->rowCount())
            return;
        QString refusal;
        if (!m_session->EnterRow(rowOf(line), &refusal) && !refusal.isEmpty())
            core::ShowStatusMessage(refusal);
        // The line is shown again and its styles set whether or not the session refused it.
        showRow(line);
        setRowEditable(line);
        // The cell may have been entered first: its offered amount stays.
        if (m_prefilled && scroll().inCell() && scroll().Curcol() == QLatin1String("MTPointe"))
            scroll().setDonnee(QStringLiteral("MTPointe"), Variant(m_prefilledValue));
        // A fresh line starts with no change recorded.
        m_rowChanged = false;
    } catch (const vb::RuntimeError& e) {
        fail(QStringLiteral(" (LigneGf)"), e.description());
    }
}

// Never refuses the move; it only writes what the line needs and releases the row.
bool FrmRglPEch::LigneLostFocus(const QString&)
{
    if (!m_session)
        return true;
    // Moving to the complement button, or working inside the complement, keeps the row held.
    if (QApplication::focusWidget() == Bouton[4] || m_inComplement)
        return true;
    try {
        const int line = scroll().Curlig();
        // After a difference type changed, the row is written again with its current spread amount
        // and the totals refresh.
        if (m_session->typeChanged() && line >= 1 && line <= m_session->rowCount()) {
            const SpreadRow& r = m_session->row(rowOf(line));
            m_session->WriteRow(rowOf(line), r.pointe);
            showRow(line);
            showAmounts();
        }
        // With a zero foreign amount, a first call after a validation and the move made by typing,
        // validation is queued to run after the grid has finished the move.
        if (m_payment && m_payment->vMtDev().isZero() && m_flagInit == 1 && scroll().Cause() == grid::cause::Saisie)
            QMetaObject::invokeMethod(this, [this] { Bouton_Click(1); }, Qt::QueuedConnection);
        // The row is released on every path that does not throw.
        m_session->ReleaseRow();
    } catch (const vb::RuntimeError& e) {
        fail(QStringLiteral(" (LigneLf)"), e.description());
    }
    return true;
}

// Records the cell's value and state on entry for CelluleLostFocus, and offers what is left in an
// empty MTPointe cell.
void FrmRglPEch::CelluleGotFocus(const QString&)
{
    if (!m_session || m_inComplement)
        return;
    grid::Scroll& s = scroll();
    const int line = s.Curlig();
    if (line < 1 || line > m_session->rowCount())
        return;
    const QString col = s.Curcol();
    // While an offered amount is pending the entry value is kept, since the cell now holds the
    // offer rather than what was stored; TYPECART always records.
    if (!m_prefilled || col == QLatin1String("TYPECART")) {
        m_valueOnEntry = s.Donnee(col);
        m_stateOnEntry = m_session->row(rowOf(line)).etat;
    }
    if (m_prefilled && col != QLatin1String("TYPECART"))
        m_prefilled = false;
    core::ShowStatusMessage(line > 1 ? QStringLiteral("Ctrl+L:Copie ligne précédente") : QString());
    const SpreadRow& r = m_session->row(rowOf(line));
    // An empty MTPointe on an editable row receives everything left: with 250 left the cell shows
    // 250, the entry value becomes 0 and the amount counts as offered.
    if (col == QLatin1String("MTPointe") && r.pointe.isZero() && !r.readOnly && m_session->LeftShown() > Currency()) {
        m_prefilledValue = m_session->LeftShown();
        s.setDonnee(QStringLiteral("MTPointe"), Variant(m_prefilledValue));
        m_prefilled = true;
        m_valueOnEntry = Variant(Currency());
    }
    m_validatedByKey = false;
    showAmounts();
    // The caret goes to the end of the text in the cell editor.
    m_grid->input()->setCursorPosition(m_grid->input()->text().size());
}

// Checks and applies the cell being left; returns 1 to let the cursor go and 0 to keep it in the
// cell.
int FrmRglPEch::CelluleLostFocus(const QString&)
{
    if (!m_session)
        return 1;
    QWidget* to = QApplication::focusWidget();
    if (m_inComplement)
        return 1;
    grid::Scroll& s = scroll();
    const int line = s.Curlig();
    if (to == Bouton[0] && !m_solder) {
        // Left for "&Quitter", which writes nothing: the line shows again what is stored, never
        // an amount offered or typed, and the next cell starts afresh should the user stay.
        m_prefilled = false;
        if (line >= 1 && line <= m_session->rowCount()) {
            showRow(line);
            showAmounts();
        }
        return 1;
    }
    if (line < 1 || line > m_session->rowCount())
        return 1;
    const QString col = s.Curcol();
    bool accepted = true;
    try {
        SpreadRow& r = m_session->row(rowOf(line));
        // The spread amount is handed to the session with what the window knows of the edit: value
        // and state on entry, whether it was offered, soldering, Enter and earlier changes.
        if (col == QLatin1String("MTPointe")) {
            AmountEntry e;
            e.typed = cellAmount(line, col);
            e.valueOnEntry = m_valueOnEntry.isNull() || m_valueOnEntry.isEmpty()
                ? Currency()
                : core::RoundDecimals(core::CurrencyValue(m_valueOnEntry), recordServices().CompanyDecimals());
            // An offered amount the user typed over is the user's own.
            e.prefilled = m_prefilled && e.typed == m_prefilledValue;
            // Leaving 0 while something is left counts as a change.
            if (e.typed.isZero() && m_session->LeftShown() > Currency()) {
                e.valueOnEntry = m_session->LeftShown();
                e.prefilled = false;
            }
            e.stateOnEntry = m_stateOnEntry;
            // Soldering is on either from the Solder button's flag or because focus is moving to
            // that button.
            e.solder = m_solder || to == Bouton[2];
            e.validatedByKey = m_validatedByKey;
            e.changed = m_rowChanged;
            bool go = true;
            // The warning shows only when the user changed the amount of a row whose difference
            // type is "T", outside soldering; cancelling skips AmountLeft and the cell is still
            // left.
            if (e.typed != e.valueOnEntry && !e.prefilled && r.typeEcart == QLatin1String("T") && !e.solder) {
                go = core::ShowMessage(QStringLiteral("!#Le pointage courant comporte un écart de type 'Trop Perçu'.@")
                             + QStringLiteral("Si vous le modifiez, il vous faudra supprimer l'avoir rembousé associé.")
                             + QStringLiteral("@@Confirmer-vous cette modification ?"),
                         QStringLiteral("Modification de pointage"), QStringLiteral("&Confirmer;-+&Annuler"))
                    == 1;
            }
            if (go)
                accepted = m_session->AmountLeft(rowOf(line), e);
            if (!accepted && !go)
                accepted = true;
            m_prefilled = false;
        } else if (col == QLatin1String("TYPECART")) {
            // Both sides are reduced to letters, so a caption and its letter compare equal.
            const QString oldType = typeLetter(m_valueOnEntry);
            const QString newType = typeLetter(s.Donnee(col));
            // The typed type is checked first; TypeLeft runs only when TypeTyped accepts it.
            if (!m_session->TypeTyped(rowOf(line), newType))
                accepted = false;
            else
                accepted = m_session->TypeLeft(rowOf(line), oldType, newType);
        } else {
            // Other columns only record whether their text changed since entry.
            m_rowChanged = s.Donnee(col).toString() != m_valueOnEntry.toString();
        }
        // Whatever the outcome, the line, styles and totals are shown again, and the entry value
        // and state are reset to what the cell now holds for the next leave.
        showRow(line);
        setRowEditable(line);
        showAmounts();
        m_valueOnEntry = s.Donnee(col);
        m_stateOnEntry = r.etat;
        if (accepted)
            m_rowChanged = false;
    } catch (const vb::RuntimeError& e) {
        fail(QStringLiteral(" (CellLF)"), e.description());
        return 1;
    }
    return accepted ? 1 : 0;
}

void FrmRglPEch::SortieScroll(const QString&)
{
}

// The complement's key events arrive with the key code in val1 and the modifiers in val2, none
// when val2 is empty.
void FrmRglPEch::EvenementDansComplement(const QString&, int typeEvt, const Variant& val1, const Variant& val2)
{
    // Key events of the complement's fields follow the cell editor's rules.
    if (typeEvt == 4 && !val1.isNull())
        editorKey(int(val1.toLong()), Qt::KeyboardModifiers(int(val2.isNull() || val2.isEmpty() ? 0 : val2.toLong())));
}

// Returns true when the key is dealt with here, false to let the grid or the editor have it.
bool FrmRglPEch::editorKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    grid::Scroll& s = scroll();
    // These keys are refused with a beep.
    if (key == Qt::Key_F7 || key == Qt::Key_F11 || (ctrl && (key == Qt::Key_Insert || key == Qt::Key_Delete))) {
        QApplication::beep();
        return true;
    }
    // Ctrl+L copies the cell above in the same column and marks it as offered: 80 above gives 80
    // here, the offered value being read back from the cell.
    if (ctrl && !alt && key == Qt::Key_L) {
        if (s.Curlig() <= 1) {
            QApplication::beep();
            return true;
        }
        const QString col = s.Curcol();
        s.setDonnee(col, s.DonneeL(s.Curlig() - 1, col));
        m_prefilled = true;
        m_prefilledValue = cellAmount(s.Curlig(), col);
        return true;
    }
    // Enter counts as a validation by key and a change; on the last line's last editable column it
    // ends the edit here, elsewhere the grid moves on.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        m_validatedByKey = true;
        m_rowChanged = true;
        if (s.Curlig() == m_session->rowCount() && s.IsLastSaisissable(s.curColPosition())) {
            finishCell();
            return true;
        }
        return false;
    }
    // F2, F3, F6 and Escape do what the Validate, Solder, Complement and Quit buttons do.
    if (key == Qt::Key_F2) {
        Bouton_Click(1);
        return true;
    }
    if (key == Qt::Key_F3) {
        Bouton_Click(2);
        return true;
    }
    if (key == Qt::Key_F6) {
        Bouton_Click(4);
        return true;
    }
    if (key == Qt::Key_Escape) {
        Bouton_Click(0);
        return true;
    }
    // Ctrl+Alt+O puts the grid's layout back as it first was.
    if (ctrl && alt && key == Qt::Key_O) {
        s.RestitutionEnvironnementOrigine();
        return true;
    }
    return false;
}

bool FrmRglPEch::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the cell editor while a session is loaded are looked at; everything else
    // goes on as usual.
    if (m_grid && watched == m_grid->input() && event->type() == QEvent::KeyPress && m_session) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (editorKey(k->key(), k->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmRglPEch::keyPressEvent(QKeyEvent* event)
{
    // Window-level keys try editorKey first, then the common form keys, then Qt's default
    // handling.
    if (m_session && editorKey(event->key(), event->modifiers()))
        return;
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

// Ends the edit of the current cell as leaving it would; false when the cell refused.
bool FrmRglPEch::finishCell()
{
    grid::Scroll& s = scroll();
    // With the cursor outside the grid there is no cell to finish.
    if (!s.DansScroll())
        return true;
    // The grid's lost-focus processing decides, which runs the checks of CelluleLostFocus.
    if (!s.TraitementLostFocus())
        return false;
    return true;
}

void FrmRglPEch::Bouton_Click(int index)
{
    // Without a session no button does anything.
    if (!m_session)
        return;
    try {
        switch (index) {
        case 1: {
            // Validating ends the cell's edit, writes the payment and asks whether the window may
            // be left; any refusal keeps the window open.
            if (!finishCell())
                return;
            if (!m_session->WritePayment())
                return;
            if (!m_session->MayLeave(windowTitle())) {
                scroll().SetFocus();
                return;
            }
            hideWindow();
            break;
        }
        // Quit writes nothing; the session may still refuse to let the window go.
        case 0:
            if (!m_session->MayLeave(windowTitle()))
                return;
            m_solder = false;
            // The cell is left without its rules.
            hideWindow();
            break;
        // The flag is on only while the cell is finished, so CelluleLostFocus passes soldering to
        // the session.
        case 2: {
            m_solder = true;
            const bool done = finishCell();
            m_solder = false;
            showAmounts();
            if (done)
                scroll().SetFocus();
            break;
        }
        // m_inComplement stays on while the complement is active, so the line and cell focus
        // callbacks leave the row alone.
        case 4:
            m_inComplement = true;
            scroll().ActiveComplement();
            m_inComplement = false;
            break;
        default:
            break;
        }
    } catch (const vb::RuntimeError& e) {
        fail(QStringLiteral(" (BC)"), e.description());
    }
}

// Shows the error and hides the window, which ends the wait in Affiche.
void FrmRglPEch::fail(const QString& tag, const QString& text)
{
    core::ShowMessage(QStringLiteral("!#") + text, windowTitle() + tag);
    hideWindow();
}

void FrmRglPEch::hideWindow()
{
    // m_closing stops a second hide started while this one runs, such as the session's closer.
    if (m_closing)
        return;
    m_closing = true;
    if (m_session)
        m_session->ReleaseRow();
    core::ShowStatusMessage(QString());
    core::SaveFormPosition(this);
    try {
        // The grid's layout is saved; any error there is dropped so the hide still completes.
        scroll().StockerParametrage(false);
    } catch (...) {
    }
    core::WindowClosed(this);
    hide();
    // Clearing m_open ends the wait in Affiche.
    m_open = false;
    m_closing = false;
}

void FrmRglPEch::closeEvent(QCloseEvent* event)
{
    // Closing by the frame validates.
    if (m_session && isVisible()) {
        // The close is ignored and validation decides: when validation refuses, the window stays.
        event->ignore();
        Bouton_Click(1);
        return;
    }
    QWidget::closeEvent(event);
}

namespace {

// The spreading window as the payment lists drive it: AfficheDonnees runs it on the object given
// by SetCls and returns when it is closed.
class SpreadingRecordWindow final : public business::RecordWindow {
public:
    explicit SpreadingRecordWindow(QWidget* parent)
        : m_parent(parent)
    {
    }
    ~SpreadingRecordWindow() override
    {
        // The window is left alone while Affiche runs on it, since deleting it then would pull it
        // from under the running call.
        if (m_window && !m_running)
            m_window->deleteLater();
    }
    // A record that is not a ClsReg leaves no payment, and AfficheDonnees then does nothing.
    void SetCls(business::RecordClass* record) override { m_payment = dynamic_cast<ClsReg*>(record); }
    // The window is made once and reused; Affiche runs with firstCall 0, and m_running stops a
    // nested call while one is running.
    void AfficheDonnees(int) override
    {
        if (!m_payment || m_running)
            return;
        if (!m_window)
            m_window = new FrmRglPEch(nullptr);
        if (!m_window->isLoaded())
            return;
        QPointer<FrmRglPEch> window = m_window;
        m_running = true;
        window->Affiche(m_parent, *m_payment, 0);
        m_running = false;
    }
    // Loaded while Affiche runs or while the window reports itself open.
    bool isLoaded() const override { return m_window && (m_running || m_window->isOpen()); }
    void close() override
    {
        if (m_window && m_window->isOpen())
            m_window->Unload();
    }

private:
    QPointer<QWidget> m_parent;
    QPointer<FrmRglPEch> m_window;
    ClsReg* m_payment = nullptr;
    bool m_running = false;
};

} // namespace

// Registers the two ways in: the entry window's opener and the record window factory used by the
// payment lists.
void InstallSpreadingWindow()
{
    spreadingWindowOpener() = [](QWidget* entryWindow, ClsReg& payment, int firstCall) {
        // Each call makes its own window and schedules its deletion once Affiche returns; the
        // QPointer leaves it alone if it is already gone.
        QPointer<FrmRglPEch> window = new FrmRglPEch(nullptr);
        if (window->isLoaded())
            window->Affiche(entryWindow, payment, firstCall);
        if (window)
            window->deleteLater();
    };
    // The factory is stored under "FrmRglPEch"; a parent that is not a widget gives a window with
    // no parent.
    business::recordServices().windows[QStringLiteral("FrmRglPEch")] = [](QObject* parent) {
        return std::make_shared<SpreadingRecordWindow>(qobject_cast<QWidget*>(parent));
    };
}

} // namespace fo::receivables
