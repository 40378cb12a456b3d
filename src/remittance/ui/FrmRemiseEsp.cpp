// The counting window of a cash remittance.
#include "remittance/ui/FrmRemiseEsp.h"
#include "remittance/ui/DocumentAnswers.h"

#include "business/ClsJournal.h"
#include "business/RecordServices.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "link/CompanySettings.h"
#include "platform/dao/Database.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/Format.h"
#include "remittance/ui/FrmRemiBqe.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportEngine.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace fo::remittance {

namespace {

// Returns the name of the journal with that code for display only. It returns an empty string when
// the code is empty, when Init fails, or when the lookup throws.
QString journalName(const QString& code)
{
    if (code.isEmpty())
        return {};
    business::ClsJournal journal;
    journal.SetMessage(false);
    // Any exception from Init or vNom is swallowed, so a journal that can't be read only leaves
    // the movement text without its name.
    try {
        if (journal.Init(code))
            return journal.vNom();
    } catch (...) {
    }
    return {};
}

} // namespace

// Builds two boxes, bank notes then coins, each with NoteCount lines. A line's index runs across
// both boxes as block * NoteCount + k, so the first coin field is line NoteCount.
FrmRemiseEsp::FrmRemiseEsp(FrmRemiBqe& FParent) : QWidget(nullptr, Qt::Window), m_parent(FParent)
{
    setObjectName(QStringLiteral("FrmRemiseEsp"));
    // Qt deletes the window once it is closed, so no raw pointer to it may be used after the
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    const RemittanceParameters p = m_parent.parameters();
    // Only a remittance type of "F" counts in francs; every other type gives the euro title and
    // the EUR unit.
    m_francs = p.typeRem == QLatin1String("F");
    setWindowTitle(m_francs ? QStringLiteral("Remise d'Espèces - Francs") : QStringLiteral("Remise d'Espèces - Euros"));

    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    for (int block = 0; block < 2; ++block) {
        auto* box = new QGroupBox(block == 0 ? QStringLiteral("Libellés des &Billets") : QStringLiteral("Libellés des &Pièces"), this);
        auto* grid = new QGridLayout(box);
        for (int k = 0; k < NoteCount; ++k) {
            const int line = block * NoteCount + k;
            m_libelle[size_t(line)] = new QLabel(box);
            m_libelle[size_t(line)]->setObjectName(QStringLiteral("Libelle"));
            auto* field = new fo::forms::StdSais(box);
            field->setObjectName(QStringLiteral("Saisie%1").arg(line));
            field->setParam(QStringLiteral("N3.0 AFF=0: Plg=0->"));
            m_saisie[size_t(line)] = field;
            m_montant[size_t(line)] = new QLabel(box);
            m_montant[size_t(line)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(m_libelle[size_t(line)], k, 0);
            grid->addWidget(field, k, 1);
            grid->addWidget(m_montant[size_t(line)], k, 2);
            // Leaving a field updates that line's count, its amount and the total at once. The
            // update runs inside Guarded, tagged " (SL)".
            connect(field, &fo::forms::StdSais::lostFocus, this,
                [this, line] { Guarded(this, QStringLiteral(" (SL)"), [this, line] { countLeft(line); }); });
        }
        columns->addWidget(box);
    }
    layout->addLayout(columns);
    auto* totals = new QGroupBox(QStringLiteral("Totaux"), this);
    auto* totalsLayout = new QGridLayout(totals);
    m_caisse = new QLabel(totals);
    m_caisse->setObjectName(QStringLiteral("Caisse"));
    totalsLayout->addWidget(m_caisse, 0, 0, 1, 3);
    totalsLayout->addWidget(new QLabel(QStringLiteral("TOTAL DE LA REMISE :"), totals), 1, 0);
    m_total = new QLabel(totals);
    m_total->setObjectName(QStringLiteral("MtRemise"));
    totalsLayout->addWidget(m_total, 1, 1);
    m_unit = new QLabel(m_francs ? QStringLiteral("FRF") : QStringLiteral("EUR"), totals);
    totalsLayout->addWidget(m_unit, 1, 2);
    layout->addWidget(totals);
    AddValidateQuitRow(this, layout, QStringLiteral(" (B1C)"), [this] { Valider(); });

    // Both names are read once here; movementText reuses them for every total shown.
    m_cashName = journalName(p.cashJournal);
    m_bankName = journalName(p.bank);
    Denominations lines;
    // Denominations are loaded only when a database is available; otherwise lines keeps its
    // default-constructed entries.
    if (auto db = business::recordServices().Database()) {
        Guarded(this, QStringLiteral(" (FL)"), [&] { lines = LoadDenominations(*db, m_francs); }, false);
    }
    m_count = CashCount(lines);
    // Labels and fields are shown only for denominations in use, so an unused line shows neither.
    for (int line = 0; line < DenominationCount; ++line) {
        const Denomination& d = lines[size_t(line)];
        m_libelle[size_t(line)]->setText(d.used() ? d.label + QStringLiteral(":") : QString());
        m_saisie[size_t(line)]->setVisible(d.used());
    }
    // m_loaded is true when at least one denomination is in use.
    m_loaded = m_count.anyUsed();
    showTotal();
}

FrmRemiseEsp::~FrmRemiseEsp() = default;

// Copies every field into the count, with a null or empty value counting as 0.
void FrmRemiseEsp::readCounts()
{
    for (int line = 0; line < DenominationCount; ++line) {
        const vb::Variant v = m_saisie[size_t(line)]->value();
        m_count.setCount(line, v.isNull() || v.isEmpty() ? 0 : v.toLong());
    }
}

void FrmRemiseEsp::countLeft(int line)
{
    // After an input error the field is flagged and the previous count, amount and total stay as
    // they were.
    if (m_saisie[size_t(line)]->ErreurSaisie()) {
        core::InputError(m_saisie[size_t(line)]);
        return;
    }
    const vb::Variant v = m_saisie[size_t(line)]->value();
    m_count.setCount(line, v.isNull() || v.isEmpty() ? 0 : v.toLong());
    // A zero count leaves the amount column blank rather than showing a zero.
    m_montant[size_t(line)]->setText(m_count.count(line) ? MoneyText(m_count.lineAmount(line)) : QString());
    showTotal();
}

QString FrmRemiseEsp::movementText() const
{
    const RemittanceParameters p = m_parent.parameters();
    return QStringLiteral("Remise de ") + p.cashJournal + QStringLiteral(" ") + m_cashName + QStringLiteral(" vers ")
        + p.bank + QStringLiteral(" ") + m_bankName;
}

void FrmRemiseEsp::showTotal()
{
    // The total uses the company's decimal count. The movement line is blanked when the total is
    // zero or negative.
    const vb::Currency total = m_count.total(link::companySettings().NbDecimales);
    m_total->setText(MoneyText(total));
    m_caisse->setText(total.isZero() || total.isNegative() ? QString() : movementText());
}

// Reads every field, refreshes all amounts and the total, and then checks the total. It asks for
// confirmation, records the remittance through the parameters window, keeps the document, hides
// the window and prints.
void FrmRemiseEsp::Valider()
{
    // A count typed in a field not yet left counts too.
    readCounts();
    for (int line = 0; line < DenominationCount; ++line)
        m_montant[size_t(line)]->setText(m_count.count(line) ? MoneyText(m_count.lineAmount(line)) : QString());
    showTotal();
    const vb::Currency total = m_count.total(link::companySettings().NbDecimales);
    if (total.isZero()) {
        core::ShowMessage(QStringLiteral("i#Vous n'avez pas saisi de remise d'espèces."), QStringLiteral("Information"));
        return;
    }
    // Only answer 1, the first button "Oui", goes on; any other answer cancels and leaves the
    // counts as typed.
    if (core::ShowMessage(QStringLiteral("?#") + m_caisse->text() + QStringLiteral("@Confirmez-vous la remise en banque ?"),
            QStringLiteral("Validation"), QStringLiteral("+&Oui;-&Non"))
        != 1)
        return;
    const CashRemittanceOutcome outcome = m_parent.DoRemise(total);
    // On failure the window stays open with its counts, so the user can correct them and validate
    // again.
    if (!outcome.done) {
        core::ShowMessage(outcome.message, windowTitle());
        return;
    }
    m_number = outcome.number;
    // The recorded count is kept apart because a copy end clears m_count; a later run again
    // restores it from here.
    m_recorded = m_count;
    m_document = CashDocument::Keep(m_number, m_parent.parameters(), windowTitle(), m_count);
    // Hidden; the parameters window unloads it at the next count or when it closes. The
    // document answers its preview itself, whichever of them is gone by then.
    hide();
    core::WindowClosed(this);
    printDocument(m_parent.parameters().teMode);
}

// Does nothing when no document was kept. When print returns false, the message names the report
// type from the parameters.
void FrmRemiseEsp::printDocument(const QString& output)
{
    // The run calls the document back, not this window: a preview outlives it.
    if (m_document && !m_document->print(output)) {
        const RemittanceParameters p = m_parent.parameters();
        core::ShowMessage(QStringLiteral("i#Aucun paramétrage d'édition n'existe pour le type ") + p.teParam
                + QStringLiteral(".@Le document de Remise en banque n'a pas été imprimé."),
            windowTitle());
    }
}

// Conversion answers are tried first, then answers about the count and the current line, then the
// cases below. Any other message returns an empty Variant.
vb::Variant FrmRemiseEsp::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    if (std::optional<vb::Variant> converted = ConversionAnswer(Msg, ARG))
        return *converted;
    if (std::optional<vb::Variant> answer = CashCountAnswer(m_count, m_current, Msg, ARG))
        return *answer;
    switch (Msg) {
    case report::MsgRunAgain:
        // Counts are restored only once a remittance has been recorded. ARG[0], when given,
        // chooses the output letter instead of teMode.
        if (m_number != 0)
            m_count = m_recorded;
        printDocument(ARG.empty() ? m_parent.parameters().teMode : ARG[0].toString());
        return {};
    case report::MsgListCondition:
        // Limits the report to the Remise row with the recorded number.
        return vb::Variant(QStringLiteral(" Remise.Numero = %1").arg(m_number));
    case report::MsgCopyEnd:
        // m_copies counts copy ends across runs. With teExemplaire 2, the first end leaves the
        // fields, and the second clears the count, the current line and every field.
        if (++m_copies >= m_parent.parameters().teExemplaire) {
            m_count.clear();
            m_current = 0;
            for (fo::forms::StdSais* f : m_saisie)
                f->clear();
            showTotal();
        }
        return {};
    default:
        return {};
    }
}

void FrmRemiseEsp::keyPressEvent(QKeyEvent* event)
{
    // FormKeyDown sees each key first; only keys it doesn't handle reach QWidget.
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void FrmRemiseEsp::closeEvent(QCloseEvent* event)
{
    // WindowClosed is called here as well as in Valider, which hides the window instead of closing
    // it.
    core::WindowClosed(this);
    event->accept();
}

} // namespace fo::remittance
