// The selection window of a bank remittance.
#include "remittance/ui/FrmRemi2.h"
#include "remittance/UnsentRemittances.h"
#include "remittance/ui/DocumentAnswers.h"

#include "app/shared/LogAction.h"
#include "app/shared/RibKey.h"
#include "business/ClsJournal.h"
#include "business/RecordServices.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "grid/Colonne.h"
#include "grid/GridStyle.h"
#include "grid/ui/ScrollWidget.h"
#include "link/CompanySettings.h"
#include "business/LookupLists.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/RemittanceFiles.h"
#include "remittance/RemittanceSelection.h"
#include "remittance/WorkingDays.h"
#include "remittance/ui/AnomalyList.h"
#include "remittance/ui/RemittanceInstall.h"
#include "report/engine/ReportEngine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace fo::remittance {

namespace {

// Each entry gives the identifier, long title, short title, width, entry type and format of a grid
// column; DescriptionColonne looks columns up here by identifier.
const grid::ColumnSpec columnDefinitions[] = {
    { "Journal", "Banque", "Bqe", 50, grid::entrytype::Text, "5;M" },
    { "DateR", "Date Règlement", "Date R.", 55, grid::entrytype::Text, "8" },
    { "DateE", "Date Encaiss.", "Date E.", 55, grid::entrytype::Text, "8" },
    { "Nom", "Nom du client", "Nom", 70, grid::entrytype::Text, "60" },
    { "CP", "Code Postal", "CP", 40, grid::entrytype::Text, "10" },
    { "Ville", "Ville", "Ville", 80, grid::entrytype::Text, "40" },
    { "DOMI", "Domiciliation bancaire", "Domi", 120, grid::entrytype::Text, "30;R" },
    { "RIB", "R.I.B.", "RIB", 150, grid::entrytype::Text, "23" },
    { "REF", "Référence tiré", "Réf.", 50, grid::entrytype::Text, "10" },
    { "MT", "Montant", "Mt Réglé ", 70, grid::entrytype::Number, "14.2" },
    { "ACP", "Acceptation", "ACP", 50, grid::entrytype::Choice, "&Oui;&Non;&B.O.R.;#F" },
    { "REMI", "Remis", "R.", 90, grid::entrytype::Choice, "&Oui;&Non;#F" },
    { "TYPETIERS", "Type Tiers", "tiers", 0, grid::entrytype::Text, "1" },
    { "NumRGL", "Numrgl", "Numrgl", 0, grid::entrytype::Number, "10" },
    { "Code", "Code Tiers", "Code", 120, grid::entrytype::Text, "20" },
    { "Compte", "Compte Tiers", "Cmpt", 120, grid::entrytype::Text, "20" },
    { "Cheque", "Numéro de chèque", "NumChq", 80, grid::entrytype::Text, "20" },
    { "RefDoc", "Référence pièce", "Ref.", 80, grid::entrytype::Text, "20" },
};

// Three '//'-separated column lists for a mode: the columns shown, with '@' and a width, then the
// complement columns, then the columns the grid does not manage.
struct ModeLayout {
    const char* columns;
    const char* complement;
    const char* notManaged;
};

// L and R, then T, then P and V each have their own layout; every other mode gets the last one.
ModeLayout layoutOf(const QString& m)
{
    if (m == QLatin1String("L") || m == QLatin1String("R"))
        return { "Journal@50//DateR@72//DateE@72//Nom@140//DOMI@120//RIB@150//REF@40//ACP@40//MT@90//REMI@40//",
            "CP//Ville//Code//Compte//", "RefDoc//Cheque//TYPETIERS//NumRGL//" };
    if (m == QLatin1String("T"))
        return { "Journal@50//DateR@72//DateE@72//Nom@160//DOMI@150//ACP@90//MT@90//REMI@40//",
            "CP//Ville//Code//Compte//", "RefDoc//Cheque//TYPETIERS//NumRGL//" };
    if (m == QLatin1String("P") || m == QLatin1String("V"))
        return { "Journal@50//DateR@72//DateE@72//Nom@140//CP@60//Ville@110//DOMI@120//REF@40//MT@100//REMI@40//",
            "RIB//Code//Compte//Cheque//RefDoc//", "TYPETIERS//NumRGL//ACP//" };
    return { "Journal@50//DateR@72//DateE@72//Nom@140//CP@60//Ville@110//DOMI@120//MT@100//REMI@40//",
        "RIB//Code//Compte//Cheque//RefDoc//", "TYPETIERS//NumRGL//REF//ACP//" };
}

// DOMI and REMI can be edited in every mode, RIB in L, R, P, V and T, REF in L, R, P and V, and
// ACP in L, R and T. All other columns are display only.
bool editable(const QString& id, const QString& m)
{
    const bool bills = m == QLatin1String("L") || m == QLatin1String("R");
    const bool transfers = m == QLatin1String("P") || m == QLatin1String("V");
    if (id == QLatin1String("DOMI") || id == QLatin1String("REMI"))
        return true;
    if (id == QLatin1String("RIB"))
        return bills || transfers || m == QLatin1String("T");
    if (id == QLatin1String("REF"))
        return bills || transfers;
    if (id == QLatin1String("ACP"))
        return bills || m == QLatin1String("T");
    return false;
}

// Grid lines are numbered from 1, matching the row index plus one in fill.
QString cell(grid::Scroll& s, int line, const char* id)
{
    return s.DonneeL(line, QLatin1String(id)).toString();
}

} // namespace

// The parameters are copied from the parent when the window is built, so later changes to the
// parent's parameters do not reach this window. The window deletes itself on close.
FrmRemi2::FrmRemi2(FrmRemiBqe& parent) : QWidget(&parent, Qt::Window), m_p(parent.parameters()), m_parent(parent)
{
    setObjectName(QStringLiteral("FrmRemi2"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_grid = new grid::ScrollWidget(this);
    m_grid->setObjectName(QStringLiteral("Grille"));
    // Wide enough for the columns of every mode, dates and names whole.
    m_grid->setMinimumSize(880, 300);
    layout->addWidget(m_grid, 1);
    m_totalLabel = new QLabel(this);
    m_totalLabel->setObjectName(QStringLiteral("Total"));
    layout->addWidget(m_totalLabel);
    auto* buttons = new QHBoxLayout;
    // Button index 0 is Quitter; the others are added in the order 1, 2, 3, 0, which puts Quitter
    // last.
    m_bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    m_bouton[2] = core::makeBouton(this, QStringLiteral("&Selection;F9"), 2);
    m_bouton[3] = core::makeBouton(this, QStringLiteral("&Complément;F6"), 3);
    m_bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    buttons->addStretch();
    for (int i : { 1, 2, 3, 0 })
        buttons->addWidget(m_bouton[size_t(i)]);
    layout->addLayout(buttons);
    connect(m_bouton[1], &QPushButton::clicked, this, [this] { Guarded(this, QStringLiteral(" (BC)"), [this] { Valider(); }); });
    connect(m_bouton[2], &QPushButton::clicked, this, [this] { Guarded(this, QStringLiteral(" (BC)"), [this] { Selection(); }); });
    connect(m_bouton[3], &QPushButton::clicked, this, [this] { m_grid->scroll().ActiveComplement(); });
    connect(m_bouton[0], &QPushButton::clicked, this, &QWidget::close);

    grid::Scroll& s = m_grid->scroll();
    s.setHost(this);
    // The mode chooses the grid's columns and the saved layout type, "REMI" followed by the mode
    // letter.
    const ModeLayout l = layoutOf(m_p.typeModeP);
    s.setListeColOrigine(QString::fromLatin1(l.columns));
    s.setListeComplOrigine(QString::fromLatin1(l.complement));
    s.setListeColNonGereOrigine(QString::fromLatin1(l.notManaged));
    s.setTypeParametrage(QStringLiteral("REMI") + m_p.typeModeP);
    s.setCouleurInverse(65535);
    s.setStyle(grid::gridstyle::CellLost | grid::gridstyle::CellGot | grid::gridstyle::Memory
        | grid::gridstyle::NoNewLine | grid::gridstyle::HeaderSort | grid::gridstyle::Layouts
        | grid::gridstyle::Complement);
    // The cap on the rows shown; when the selection holds more, m_capped is set and reported after
    // filling.
    s.setMaxligne(RemittanceRowCap);
    s.setSaisie(true);
    s.FinParam(true);
    // Before the grid's own handling of the field's keys.
    m_grid->input()->installEventFilter(this);
    // F4 in the domiciliation: the usual banks; the chosen bank's name fills the cell.
    connect(m_grid->input(), &fo::forms::StdSais::recherche, this, [this] {
        grid::Scroll& s = m_grid->scroll();
        if (s.Curcol() != QLatin1String("DOMI"))
            return;
        const int line = s.Curlig();
        // The line is captured when F4 is pressed, so the chosen name goes to that line even if
        // the cursor has moved. The edit field is updated only when it still shows that cell.
        business::ShowLookupSelection(QStringLiteral("LBQEUSU"), this, {}, [this, line](const vb::Variant& id) {
            const auto db = business::recordServices().Database();
            // Nothing changes when there is no database, no choice, or no bank with that code.
            if (!db || id.isNull() || id.isEmpty())
                return;
            auto rs = db->OpenRecordset(QStringLiteral("SELECT Nom FROM BqUsuelle WHERE Code = ")
                    + jet::JetQuote::text(id.toString()),
                dao::dbOpenSnapshot);
            if (rs->isEOF())
                return;
            const vb::Variant name(rs->value(0).toString() + QLatin1Char(' '));
            grid::Scroll& grid = m_grid->scroll();
            grid.setDonneeL(line, QStringLiteral("DOMI"), name);
            if (grid.Curlig() == line && grid.Curcol() == QLatin1String("DOMI"))
                m_grid->input()->setValue(name);
        });
    });
    // Passing false keeps the window open when a fatal error happens while it is being built. Any
    // rows loaded before the error stay in the grid.
    Guarded(this, QStringLiteral("Remise en banque (pointage) (FL)"), [this] { fill(); }, false);
    // Payments with a zero amount and the row cap are reported once, after the first fill only;
    // later refills do not report them again.
    if (!m_zeroAmounts.empty())
        ShowAnomalies(this, QStringLiteral("remises en banque."), ZeroAmountAnomalies(m_zeroAmounts));
    if (m_capped)
        core::ShowMessage(RowCapText(RemittanceRowCap), SelectionTitle(m_p.typeModeP));
}

FrmRemi2::~FrmRemi2()
{
    // The body runs before QWidget deletes its children, so the grid still exists and stops
    // calling back into this window before it is destroyed.
    if (m_grid)
        m_grid->scroll().setHost(nullptr);
}

void FrmRemi2::fill()
{
    auto db = business::recordServices().Database();
    // Every refill starts from nothing. Without a database the grid is emptied and the totals drop
    // to zero.
    m_rows.clear();
    m_rowOf.clear();
    m_zeroAmounts.clear();
    m_capped = false;
    if (db) {
        SelectionCriteria c;
        c.typeModeP = m_p.typeModeP;
        c.typeRem = m_p.typeRem;
        c.bank = m_p.bank;
        c.currency = m_p.currency;
        c.remittanceDate = m_p.dateRem;
        c.periodClause = m_p.perEnSql;
        // Two preferences shape the selection. RBPROP set to "O" also takes payments without a
        // bank. Names come from documents unless INFOTIER is "F".
        c.paymentsWithoutBank = business::recordServices().GetPref(QStringLiteral("RBPROP")) == QLatin1String("O");
        const bool fromDocuments = business::recordServices().GetPref(QStringLiteral("INFOTIER")) != QLatin1String("F");
        GridSelection selection = LoadGridSelection(*db, SelectionSql(c), remittanceServices().thirdParties,
            fromDocuments ? remittanceServices().documentNames : DocumentNameLookup {});
        m_rows = std::move(selection.rows);
        m_zeroAmounts = std::move(selection.zeroAmounts);
        m_capped = selection.capped;
    }
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rowOf[m_rows[i].numRgl] = i;
    grid::Scroll& s = m_grid->scroll();
    s.EffaceDonnee();
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const RemittanceRow& r = m_rows[size_t(i)];
        const int line = i + 1;
        s.setDonneeL(line, QStringLiteral("Code"), r.code);
        s.setDonneeL(line, QStringLiteral("Compte"), r.compte);
        s.setDonneeL(line, QStringLiteral("Cheque"), r.cheque);
        s.setDonneeL(line, QStringLiteral("RefDoc"), r.refDoc);
        s.setDonneeL(line, QStringLiteral("Journal"), r.journal);
        s.setDonneeL(line, QStringLiteral("DateE"), GridDate(r.dateE));
        s.setDonneeL(line, QStringLiteral("DateR"), GridDate(r.dateR));
        s.setDonneeL(line, QStringLiteral("RIB"), r.rib);
        s.setDonneeL(line, QStringLiteral("REF"), r.ref);
        s.setDonneeL(line, QStringLiteral("DOMI"), r.domi);
        s.setDonneeL(line, QStringLiteral("MT"), vb::Variant(r.amount));
        s.setDonneeL(line, QStringLiteral("ACP"), r.acp);
        // Every payment starts unmarked after each fill.
        s.setDonneeL(line, QStringLiteral("REMI"), QStringLiteral("N"));
        s.setDonneeL(line, QStringLiteral("NumRGL"), vb::Variant(r.numRgl));
        s.setDonneeL(line, QStringLiteral("TYPETIERS"), r.typeTiers);
        s.setDonneeL(line, QStringLiteral("Nom"), r.nom);
        s.setDonneeL(line, QStringLiteral("CP"), r.cp);
        s.setDonneeL(line, QStringLiteral("Ville"), r.ville);
    }
    m_grid->update();
    recount();
}

const RemittanceRow* FrmRemi2::rowAt(int line)
{
    // Rows are found by the hidden NumRGL column, not by line, so a grid reordered by its header
    // still finds the right payment.
    const vb::Variant key = m_grid->scroll().DonneeL(line, QStringLiteral("NumRGL"));
    if (key.isNull() || key.isEmpty())
        return nullptr;
    const auto it = m_rowOf.find(qint32(key.toLong()));
    return it == m_rowOf.end() ? nullptr : &m_rows[it->second];
}

bool FrmRemi2::DescriptionColonne(const QString&, grid::Colonne& c, const QString& identifiant)
{
    // Identifiers that are not in the column table are refused.
    if (!grid::DescribeColumn(columnDefinitions, identifiant, c))
        return false;
    if (identifiant == QLatin1String("Nom") && m_p.typeModeP == QLatin1String("V"))
        c.TitreLong = QStringLiteral("Nom du fournisseur");
    if (identifiant == QLatin1String("REF")
        && (m_p.typeModeP == QLatin1String("P") || m_p.typeModeP == QLatin1String("V")))
        c.TitreLong = QStringLiteral("Référence");
    // Whether a column can be edited depends on the mode, as set out in editable.
    c.Style = editable(identifiant, m_p.typeModeP) ? grid::colstyle::Editable : grid::colstyle::Display;
    return true;
}

void FrmRemi2::CelluleGotFocus(const QString&)
{
    grid::Scroll& s = m_grid->scroll();
    m_cellBefore = s.DonneeL(s.Curlig(), QStringLiteral("REMI")).toString();
}

int FrmRemi2::CelluleLostFocus(const QString&)
{
    // The count and total are recomputed after every cell edit, so toggling REMI updates the
    // caption straight away.
    recount();
    return 1;
}

void FrmRemi2::setMarked(int line, bool marked)
{
    m_grid->scroll().setDonneeL(line, QStringLiteral("REMI"), marked ? QStringLiteral("O") : QStringLiteral("N"));
    recount();
}

void FrmRemi2::recount()
{
    grid::Scroll& s = m_grid->scroll();
    m_count = 0;
    m_total = {};
    // The file kind depends on the mode and on the BF_ACTIV preference, and it decides how each
    // amount is added to the total.
    const BankFileKind fileKind = ChooseBankFile(
        m_p.typeModeP, business::recordServices().GetPref(QStringLiteral("BF_ACTIV")) == QLatin1String("O"));
    for (int line = 1; line <= int(m_rows.size()); ++line) {
        // Only lines marked "O" whose payment is still found count towards the number and the
        // total.
        if (cell(s, line, "REMI") != QLatin1String("O"))
            continue;
        const RemittanceRow* row = rowAt(line);
        if (!row)
            continue;
        ++m_count;
        // The bank file carries each amount to the cent: the total shown is the one it credits.
        m_total += fileKind == BankFileKind::None ? row->amount : BankFileLayout::inCents(row->amount);
    }
    updateCaption();
}

void FrmRemi2::updateCaption()
{
    setWindowTitle(SelectionCaption(m_p.typeModeP, m_count));
    const int decimals = business::recordServices().CompanyDecimals();
    // The total is rounded to the company's decimals before it is formatted.
    m_totalLabel->setText(QStringLiteral("Montant total sélectionné : ") + MoneyText(m_total.round(decimals)));
    m_grid->update();
}

void FrmRemi2::Selection()
{
    // The button toggles between marking and unmarking every line, whatever the individual marks
    // were before.
    m_allMarked = !m_allMarked;
    for (int line = 1; line <= int(m_rows.size()); ++line)
        m_grid->scroll().setDonneeL(line, QStringLiteral("REMI"), m_allMarked ? QStringLiteral("O") : QStringLiteral("N"));
    m_bouton[2]->setCaption(m_allMarked ? QStringLiteral("&Désélection;F9") : QStringLiteral("&Selection;F9"));
    recount();
}

bool FrmRemi2::checkBeforeRemitting(const std::vector<int>& markedLines)
{
    grid::Scroll& s = m_grid->scroll();
    RemittanceCheckInput in;
    in.typeModeP = m_p.typeModeP;
    business::ClsJournal journal;
    journal.SetMessage(false);
    // An exception from the journal's set-up is swallowed, leaving bankLoaded at its default, so
    // the anomaly check can report the bank.
    try {
        in.bankLoaded = journal.Init(m_p.bank);
    } catch (...) {
    }
    in.issuerRequired = business::recordServices().GetPref(QStringLiteral("RBBQE")) == QLatin1String("O");
    in.issuer = journal.vEmet();
    in.etebac = m_p.support == QLatin1String("E");
    in.subscriber = journal.vTranspac();
    // The card follows the mode: V uses the transfer card, P the direct-debit card, and every
    // other mode the bills card.
    in.card = m_p.typeModeP == QLatin1String("V")
        ? journal.vCarteParametreVIR()
        : (m_p.typeModeP == QLatin1String("P") ? journal.vCarteParametrePREL() : journal.vCarteParametreLCR());
    for (int line : markedLines)
        in.marked.push_back({ cell(s, line, "Nom"), cell(s, line, "DateR"), cell(s, line, "RIB") });
    QStringList problems
        = RemittanceAnomalies(in, [](const QString& rib) { return app::CheckRibKey(rib, false); });
    // A value the file cannot carry stops the remittance before anything is written.
    if (problems.isEmpty() && !markedLines.empty() && in.bankLoaded) {
        const RemittanceRequest request = buildRequest(markedLines);
        BankFileParameters file = request.file;
        file.modeP = request.modeP;
        file.typeRem = request.typeRem;
        file.currency = request.currency;
        file.remittanceDate = request.remittanceDate;
        problems << BankFileProblems(request.fileKind, file, request.lines);
    }
    if (problems.isEmpty())
        return true;
    ShowAnomalies(this, QStringLiteral("remises en banque."), problems);
    return false;
}

RemittanceRequest FrmRemi2::buildRequest(const std::vector<int>& markedLines)
{
    grid::Scroll& s = m_grid->scroll();
    const business::RecordServices& services = business::recordServices();
    RemittanceRequest r;
    // The parent proposes the number; RunRemittance reports the number it actually used in
    // m_outcome.
    r.proposedNumber = m_parent.NumRem();
    r.modeP = m_p.typeModeP;
    r.typeRem = m_p.typeRem;
    r.bank = m_p.bank;
    r.currency = m_p.currency;
    r.remittanceDate = m_p.dateRem;
    const bool bdf = services.GetPref(QStringLiteral("BF_ACTIV")) == QLatin1String("O");
    r.fileKind = ChooseBankFile(m_p.typeModeP, bdf);
    business::ClsJournal journal;
    journal.SetMessage(false);
    journal.Init(m_p.bank);
    r.file.bankCode = journal.vRib(1);
    r.file.branchCode = journal.vRib(2);
    r.file.account = journal.vRib(3);
    r.file.issuer = journal.vEmet();
    r.file.domiciliation = journal.vDomi();
    r.subscriber = journal.vTranspac();
    r.journalCard = m_p.typeModeP == QLatin1String("V") ? journal.vCarteParametreVIR()
        : m_p.typeModeP == QLatin1String("P")           ? journal.vCarteParametrePREL()
                                                        : journal.vCarteParametreLCR();
    r.file.companyName = link::companySettings().NomSociete;
    r.file.reference = m_p.reference;
    r.file.compensation = m_p.modeOperation;
    r.file.dueDate = m_p.dateEcheance;
    r.file.rangeEnd = m_p.rangeEnd;
    r.file.today = vb::Today();
    r.file.bfCode = services.GetPref(QStringLiteral("BF_CODE"));
    // The settlement date is the fourth working day after the remittance date, by the working-day
    // calendar.
    r.file.settlementDate = NthWorkingDayAfter(m_p.dateRem, 4, workingDayCalendar());
    r.folder = m_p.cheminFichier;
    // Only the Etebac support hands the file over to the bank; every other support leaves handOver
    // empty.
    r.handOver = m_p.support == QLatin1String("E") ? remittanceServices().handOver : nullptr;
    r.logAction = [](const QString& option, const QString& detail) { app::LogAction(option, detail); };
    for (int line : markedLines) {
        const RemittanceRow* found = rowAt(line);
        if (!found)
            continue;
        const RemittanceRow& row = *found;
        RemittanceLine l;
        l.numRgl = row.numRgl;
        // Each line carries both the cell values as edited in the grid and the values as they were
        // first read.
        l.ref = cell(s, line, "REF");
        l.nom = cell(s, line, "Nom");
        l.domi = cell(s, line, "DOMI");
        l.acp = cell(s, line, "ACP");
        l.rib = cell(s, line, "RIB");
        l.readRib = row.rib;
        l.readDomi = row.domi;
        l.readRef = row.ref;
        l.readAcp = row.acp;
        l.amount = row.amount;
        l.dateE = row.dateE;
        l.dateR = row.dateR;
        l.refDoc = row.refDoc;
        r.lines.push_back(l);
    }
    return r;
}

void FrmRemi2::Valider()
{
    grid::Scroll& s = m_grid->scroll();
    std::vector<int> marked;
    // Marked lines whose payment can no longer be found are left out before the checks.
    for (int line = 1; line <= int(m_rows.size()); ++line)
        if (cell(s, line, "REMI") == QLatin1String("O") && rowAt(line))
            marked.push_back(line);
    bool checked = false;
    // The remittance stops both when the check throws and when it finds problems; in the second
    // case the anomaly list has already been shown.
    if (!Guarded(this, QStringLiteral(" (VP)"), [&] { checked = checkBeforeRemitting(marked); }) || !checked)
        return;
    if (marked.empty()) {
        core::ShowMessage(QStringLiteral("i#Aucun règlement n'a été sélectionné pour être remis en banque."),
            QStringLiteral("Attention"));
        return;
    }
    // Only "Oui", which returns 1, goes on.
    if (core::ShowMessage(QStringLiteral("?#Confirmez-vous la remise en banque ?"), QStringLiteral("Attention"),
            QStringLiteral("+&Oui;-&Non"))
        != 1)
        return;
    const business::RecordServices& services = business::recordServices();
    const bool fileMode = ModeHasBankDetails(m_p.typeModeP);
    // The Etebac support needs a hand-over installed on this station.
    if (fileMode && m_p.support == QLatin1String("E") && !remittanceServices().handOver) {
        core::ShowMessage(QStringLiteral("i#La transmission par ETEBAC n'est pas disponible sur ce poste.@Veuillez "
                                         "choisir le support Disquette."),
            windowTitle());
        return;
    }
    // The folder is made only for modes that write a bank file; other modes go on as if it had
    // been made.
    if (const win::IoStatus made = fileMode ? MakeRemittanceBase(m_p.cheminFichier) : win::IoStatus::done(); !made.ok()) {
        core::ShowMessage(QStringLiteral("!#Le dossier ") + m_p.cheminFichier + QStringLiteral(" ne peut être créé.@")
                + (made.message.isEmpty() ? QString() : made.message + QStringLiteral("@"))
                + QStringLiteral("Veuillez choisir un autre dossier."),
            windowTitle());
        return;
    }
    // The medium's root is emptied of the bank files only once the user agrees.
    if (fileMode && m_p.support != QLatin1String("E") && MediumHoldsFiles(m_p.cheminFichier)) {
        if (core::ShowMessage(MediumNotEmptyText(m_p.cheminFichier), windowTitle(),
                QStringLiteral("&Continuer;+-&Abandonner"))
            != 1)
            return;
        if (!ClearMedium(m_p.cheminFichier)) {
            core::ShowMessage(MediumNotClearedText(), windowTitle());
            return;
        }
    }
    // The Banque de France file needs a remitter code.
    if (services.GetPref(QStringLiteral("BF_ACTIV")) == QLatin1String("O")
        && services.GetPref(QStringLiteral("BF_CODE")).trimmed().isEmpty()) {
        core::ShowMessage(QStringLiteral("i#Veuillez vérifier que le code remettant et le numéro de @compte à la "
                                         "Banque de France sont bien renseignés."),
            windowTitle());
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const RemittanceRequest request = buildRequest(marked);
    m_outcome = RunRemittance(request);
    QApplication::restoreOverrideCursor();
    // On failure the grid is reloaded, since the payments may have changed since they were loaded.
    if (!m_outcome.done) {
        if (!m_outcome.message.isEmpty())
            core::ShowMessage(m_outcome.message, windowTitle());
        fill();
        return;
    }
    // The parent proposes the next number after the one just used.
    m_parent.setNumRem(m_outcome.number + 1);
    m_fileName = m_outcome.filePath.isEmpty() ? QString() : QFileInfo(m_outcome.filePath).fileName();
    if (!m_outcome.leftOut.empty())
        core::ShowMessage(QStringLiteral("i#%1 règlement(s) remis, modifiés entre-temps par une autre tâche ou de "
                                         "montant nul@ne font pas partie de la remise N° %2.")
                              .arg(m_outcome.leftOut.size())
                              .arg(m_outcome.number),
            windowTitle());
    // finishHandOver returns false when it has already reloaded or closed the window; only a file
    // finally sent goes on to the messages below.
    if (m_outcome.handOverFailed && !finishHandOver(request))
        return;
    const QString file = QDir::toNativeSeparators(m_outcome.filePath);
    if (m_outcome.filePath.isEmpty())
        core::ShowMessage(QStringLiteral("i#La remise N° %1 est enregistrée.").arg(m_outcome.number), windowTitle());
    else if (m_p.support == QLatin1String("E"))
        core::ShowMessage(QStringLiteral("i#La remise N° %1 est enregistrée.@Le fichier ").arg(m_outcome.number) + file
                + QStringLiteral(" a été transmis à votre banque."),
            windowTitle());
    else
        core::ShowMessage(QStringLiteral("i#La remise N° %1 est enregistrée.@Le fichier ").arg(m_outcome.number) + file
                + QStringLiteral(" est prêt,@vous pouvez le remettre à votre banque."),
            windowTitle());
    // The window is hidden while the document prints. FROMQELIMPR still reads m_outcome and m_rows
    // during printing, so the window is closed only after printing, and closing then deletes it.
    hide();
    printDocument();
    close();
}

bool FrmRemi2::finishHandOver(const RemittanceRequest& request)
{
    // Noted by the run: a note gone while the question waits was sent by another station.
    const QString note = UnsentFileNote(m_outcome.number);
    // Taken once, before the question: whether this station's run left a note for the unsent file.
    const bool noted = !note.isEmpty();
    // This station's remittance as it committed it: another station may cancel it and give its
    // number again while the question waits.
    RemittanceInfo made;
    made.number = m_outcome.number;
    made.date = request.remittanceDate.datePart();
    made.amount = m_outcome.total;
    made.modeP = request.modeP;
    made.option = request.typeRem;
    made.currency = request.currency;
    made.bank = request.bank;
    // Gone: its file is neither sent nor left noted under a number that is another's now. Its note
    // went with the cancellation; one standing now is the other remittance's, in the same words
    // when its sending was refused too, and stays.
    auto gone = [&] {
        core::ShowMessage(
            QStringLiteral("!#La remise N° %1 a été annulée par un autre poste.").arg(m_outcome.number), windowTitle());
        fill();
        return false;
    };
    // The question repeats until the file is sent or the user cancels or defers; the function
    // returns true only when the file is sent.
    while (m_outcome.handOverFailed) {
        const int choice = core::ShowMessage(
            handOverChoiceText(m_outcome.handOverError, m_outcome.number, m_outcome.filePath), windowTitle(),
            QStringLiteral("+&Renvoyer;&Annuler la remise;-&Plus tard"));
        if (choice == 1) {
            // Noted as waiting since the commit: another station may be sending it, or have sent it.
            QString error;
            const UnsentRemittance waiting { m_outcome.number, m_outcome.delivery };
            const auto db = business::recordServices().Database();
            // Before sending, the remittance must still be the one this station committed, with
            // the same payments.
            if (db && !IsSameRemittance(*db, made, m_outcome.stamped))
                return gone();
            // Without a hand-over or a database the sending counts as refused, and the question is
            // asked again with the current error.
            const WaitingFileSending sent = request.handOver && db
                ? SendWaitingFile(*db, waiting, *request.handOver, error, noted)
                : WaitingFileSending::Refused;
            if (sent == WaitingFileSending::Sent || sent == WaitingFileSending::SentElsewhere)
                m_outcome.handOverFailed = false;
            else if (sent == WaitingFileSending::Busy)
                m_outcome.handOverError = sendingElsewhereText(m_outcome.number).mid(2);
            else if (sent == WaitingFileSending::Missing)
                m_outcome.handOverError = missingWaitingFileText(waiting).mid(2);
            else if (sent == WaitingFileSending::Cancelled)
                m_outcome.handOverError = QStringLiteral("La remise N° %1 a été annulée par un autre poste.").arg(m_outcome.number);
            else
                m_outcome.handOverError = error;
            continue;
        }
        if (choice == 2) {
            CancellationRequest cancel;
            cancel.number = m_outcome.number;
            cancel.expected = made;
            cancel.expectedPayments = m_outcome.stamped;
            cancel.fileBases = QStringList { m_p.cheminFichier };
            cancel.logAction = [](const QString& option, const QString& detail) { app::LogAction(option, detail); };
            const CancellationOutcome cancelled = CancelRemittance(cancel);
            if (!cancelled.message.isEmpty())
                core::ShowMessage(cancelled.message, QStringLiteral("Annulation"));
            // A cancellation that found the remittance changed reloads the grid but keeps the
            // window open.
            if (cancelled.changed) {
                fill();
                return false;
            }
            // When the cancellation did not happen, the question is asked again.
            if (!cancelled.done)
                continue;
            // The cancelled number is offered again as the next one.
            m_parent.setNumRem(m_outcome.number);
            fill();
            return false;
        }
        // Later: the remittance stands with its file, noted since the refusal for "Renvoi des
        // fichiers non transmis" and the next openings, unless another station sent or cancelled
        // it while the question waited.
        const auto db = business::recordServices().Database();
        // Without a database the file counts as noted for later.
        const LaterSending later = db ? LeaveFileForLater(*db, made, m_outcome.stamped) : LaterSending::Noted;
        if (later == LaterSending::Cancelled)
            return gone();
        core::ShowMessage(laterSendingText(later, m_outcome.number, m_outcome.filePath), windowTitle());
        hide();
        printDocument();
        close();
        return false;
    }
    return true;
}

void FrmRemi2::printDocument()
{
    // With no parameter set for the type, nothing is printed, and the message says so.
    if (m_p.tenum == 0) {
        core::ShowMessage(QStringLiteral("i#Aucun paramétrage d'édition n'existe pour le type ") + m_p.teParam
                + QStringLiteral(".@Le document de Remise en banque n'a pas été imprimé."),
            windowTitle());
        return;
    }
    report::EditionRequest request;
    request.TypParam = m_p.teParam;
    request.NumParam = qint16(m_p.tenum);
    request.TypeSortie = m_p.teMode;
    request.FParent = this;
    request.NbrExempl = qint16(m_p.teExemplaire);
    request.Titre = SelectionTitle(m_p.typeModeP);
    PassFrancEuroRate(request);
    report::RunEdition(request);
    // An interrupted print is reported in place of an empty one.
    if (report::PrintCancelled())
        core::ShowMessage(QStringLiteral("!#Attention, l'édition a été interrompue.@le document de Remise en banque "
                                         "n'est pas complet."),
            windowTitle());
    else if (report::EditionIsEmpty())
        core::ShowMessage(
            QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée."), windowTitle());
}

vb::Variant FrmRemi2::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    if (std::optional<vb::Variant> converted = ConversionAnswer(Msg, ARG))
        return *converted;
    if (Msg == report::MsgListCondition)
        return vb::Variant(QStringLiteral(" Remise.Numero = %1").arg(m_outcome.number));
    if (Msg != report::MsgRubricValue || ARG.empty())
        return {};
    const int item = ARG[0].toLong();
    // Item 1 is the bank file's name, which is empty when no file was written.
    if (item == 1)
        return vb::Variant(m_fileName);
    if (ARG.size() < 2)
        return {};
    // Other items are read from the address of the first row with the payment number given in the
    // second argument; an unknown number gives an empty answer.
    const qint32 numRgl = ARG[1].toLong();
    for (const RemittanceRow& r : m_rows) {
        if (r.numRgl != numRgl)
            continue;
        if (const std::optional<QString> v = ThirdPartyItem(r.address, item))
            return vb::Variant(*v);
        return {};
    }
    return {};
}

bool FrmRemi2::CopyCellAbove()
{
    grid::Scroll& s = m_grid->scroll();
    const int line = s.Curlig();
    const QString id = s.Curcol();
    // Copying needs a line below the first, within the rows, and a column the mode allows editing;
    // otherwise the caller beeps.
    if (line <= 1 || line > int(m_rows.size()) || !editable(id, m_p.typeModeP))
        return false;
    const vb::Variant above = s.DonneeL(line - 1, id);
    m_grid->input()->setValue(above);
    s.setDonneeL(line, id, above);
    // Copying a REMI mark changes the count, so the total is recomputed.
    if (id == QLatin1String("REMI"))
        recount();
    return true;
}

bool FrmRemi2::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the grid's edit field are filtered; every other event goes on as usual.
    if (watched != m_grid->input() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (ctrl && key->key() == Qt::Key_L) {
        if (!CopyCellAbove())
            QApplication::beep();
        return true;
    }
    // Lines are neither added nor removed here, and the grid's other functions are not offered.
    if (key->key() == Qt::Key_F7 || key->key() == Qt::Key_F11
        || (ctrl && (key->key() == Qt::Key_Insert || key->key() == Qt::Key_Delete))) {
        QApplication::beep();
        return true;
    }
    // Keys not handled here go on to the grid.
    return false;
}

void FrmRemi2::keyPressEvent(QKeyEvent* event)
{
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void FrmRemi2::closeEvent(QCloseEvent* event)
{
    // The window manager is told before the close is accepted, and the window then deletes itself.
    core::WindowClosed(this);
    event->accept();
}

} // namespace fo::remittance
