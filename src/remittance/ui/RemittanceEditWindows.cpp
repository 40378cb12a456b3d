// Cancellation and reprint windows.
#include "remittance/ui/RemittanceEditWindows.h"
#include "remittance/ui/DocumentAnswers.h"

#include "app/company/CompanySession.h"
#include "app/shared/LogAction.h"
#include "app/shared/OutputChoice.h"
#include "app/shared/ui/ParamSetListChoice.h"
#include "app/startup/ui/NamedWindows.h"
#include "business/LookupLists.h"
#include "business/RecordServices.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "link/CompanySettings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/Format.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/ui/RemittanceInstall.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportEngine.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::remittance {

namespace {

// Title of every message the cancellation window shows.
const QString CancelTitle = QStringLiteral("Annulation");

// A null or empty value gives 0, which the callers treat as no number. A blank field gives 0, so
// `showRemittance` returns none and `FrmEditRem::Valider` sees a changed number.
qint32 numberOf(const fo::forms::StdSais* field)
{
    const vb::Variant v = field->value();
    return v.isNull() || v.isEmpty() ? 0 : v.toLong();
}

// Callers treat a null pointer as no company open and refuse or show nothing.
std::shared_ptr<dao::Database> company()
{
    return business::recordServices().Database();
}

// F4 on the number: the remittance list, the number chosen goes into the field.
void connectLookup(QWidget* window, fo::forms::StdSais* field, std::function<void()> chosen)
{
    // The callback sets the field before running `chosen`, so `chosen` reads the number just
    // picked and not the one typed before.
    QObject::connect(field, &fo::forms::StdSais::recherche, window, [window, field, chosen] {
        business::ShowLookupSelection(QStringLiteral("REMI"), window, {}, [field, chosen](const vb::Variant& id) {
            field->setValue(id);
            chosen();
        });
    });
}

// The letter after each "&" becomes the mode code stored as the combo item's data. "Carte
// &Bancaire" gives "B", "&L.C.R." gives "L" and "L.C.&R. papier" gives "R". These are the codes
// compared when the window names the bank file.
const char* const ModeCaptions = "&Chèque;Carte &Bancaire;&Espèces;&Prélèvement;&Virement;&L.C.R.;L.C.&R. papier;&Traite";

} // namespace

FrmRemiDel::FrmRemiDel(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmRemiDel"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Suppression d'une Remise"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Index `i` pairs each label with its format. Only field 0, the number, is editable; date and
    // amount are read-only and are filled by `showRemittance`.
    const char* labels[] = { "Numéro de remise:", "Date de remise:", "Montant de la remise:" };
    const char* formats[] = { "N8.0 RCH", "D JMA", "N14.2" };
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), this), i, 0);
        auto* field = new fo::forms::StdSais(this);
        field->setObjectName(QStringLiteral("Saisie%1").arg(i));
        field->setParam(QString::fromUtf8(formats[i]));
        field->setReadOnly(i > 0);
        m_saisie[size_t(i)] = field;
        grid->addWidget(field, i, 1);
    }
    layout->addLayout(grid);
    AddValidateQuitRow(this, layout, QStringLiteral(" (BC)"), [this] { Valider(); });
    // Each change to the number refreshes the date and amount, so they always match what is typed
    // and are blank for an unknown number.
    connect(m_saisie[0], &QLineEdit::textChanged, this,
        [this] { Guarded(this, QStringLiteral(" (SLF)"), [this] { showRemittance(); }); });
    // Leaving a non-empty number validates it. `m_busy` stops a second run while `Valider`'s own
    // messages take the focus away, and `closeEvent` sets it so closing the window validates
    // nothing.
    connect(m_saisie[0], &fo::forms::StdSais::lostFocus, this, [this] {
        Guarded(this, QStringLiteral(" (SLF)"), [this] {
            if (!m_busy && !m_saisie[0]->text().trimmed().isEmpty() && isVisible())
                Valider();
        });
    });
    // A number picked from the list is only shown. The cancellation runs when the field is left or
    // on Valider.
    connectLookup(this, m_saisie[0], [this] { showRemittance(); });
    // The size of its few fields, not the toolkit's default.
    resize(sizeHint().expandedTo(QSize(360, 0)));
}

qint32 FrmRemiDel::Numero() const
{
    return numberOf(m_saisie[0]);
}

// Date and amount are cleared first, so a number with no remittance, no company or a read error
// leaves them blank. Any exception from the lookup is swallowed and gives none.
std::optional<RemittanceInfo> FrmRemiDel::showRemittance()
{
    m_saisie[1]->clear();
    m_saisie[2]->clear();
    const auto db = company();
    const qint32 n = Numero();
    if (!db || n == 0)
        return std::nullopt;
    try {
        if (auto info = FindRemittance(*db, n)) {
            m_saisie[1]->setText(GridDate(info->date));
            m_saisie[2]->setText(MoneyText(info->amount));
            return info;
        }
    } catch (...) {
    }
    return std::nullopt;
}

void FrmRemiDel::Valider()
{
    // `m_busy` is released on every way out below, so validation can run again once this one ends.
    if (m_busy)
        return;
    m_busy = true;
    const auto db = company();
    const qint32 n = Numero();
    // A non-empty refusal is the message shown. An empty one lets the cancellation go on.
    QString refusal = db ? CancellationRefusal(*db, n) : QStringLiteral("!#Aucune société n'est ouverte.");
    if (!refusal.isEmpty()) {
        core::ShowMessage(refusal, CancelTitle);
        m_saisie[0]->setFocus();
        m_busy = false;
        return;
    }
    // What the user confirms: another station may cancel it and give its number again meanwhile.
    const std::optional<RemittanceInfo> shown = showRemittance();
    if (!shown) {
        // Gone since the check, or unreadable: nothing to confirm.
        refusal = CancellationRefusal(*db, n);
        core::ShowMessage(refusal.isEmpty() ? QStringLiteral("!#La remise %1 n'existe pas.").arg(n) : refusal, CancelTitle);
        m_saisie[0]->setFocus();
        m_busy = false;
        return;
    }
    // Only an answer of 1 goes on to the cancellation; any other answer leaves the remittance as
    // it is.
    if (core::ShowMessage(QStringLiteral("!#Souhaitez-vous annuler la remise n°%1 ?").arg(n), CancelTitle,
            QStringLiteral("&Oui;-+&Non"))
        == 1) {
        CancellationRequest request;
        request.number = n;
        // The remittance the user confirmed goes to `CancelRemittance` as the expected one.
        request.expected = shown;
        request.logAction = [](const QString& option, const QString& detail) { app::LogAction(option, detail); };
        const CancellationOutcome outcome = CancelRemittance(request);
        core::ShowMessage(outcome.message, CancelTitle);
        // Clearing the number also fires `textChanged`. Both refreshes then run with number 0 and
        // only blank the date and amount.
        if (outcome.done) {
            m_saisie[0]->clear();
            showRemittance();
        }
    }
    m_saisie[0]->setFocus();
    m_busy = false;
}

void FrmRemiDel::keyPressEvent(QKeyEvent* event)
{
    // Keys the form handles first; any key it leaves goes to the default handling.
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void FrmRemiDel::closeEvent(QCloseEvent* event)
{
    m_busy = true; // the number field losing its focus now runs nothing
    core::WindowClosed(this);
    event->accept();
}

// Index 1 of `m_saisie` is never set, so `Saisie(1)` returns null. The mode combo takes the object
// name "Saisie1" in its place.
FrmEditRem::FrmEditRem(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmEditRem"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Réédition de Remise"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The label is returned so the date label can be retitled for the mode of the remittance read.
    auto addField = [&](int index, int row, const QString& label, const QString& format) {
        auto* l = new QLabel(label, this);
        auto* field = new fo::forms::StdSais(this);
        field->setObjectName(QStringLiteral("Saisie%1").arg(index));
        field->setParam(format);
        grid->addWidget(l, row, 0);
        grid->addWidget(field, row, 1);
        m_saisie[size_t(index)] = field;
        return l;
    };
    addField(0, 0, QStringLiteral("Numéro de remise :"), QStringLiteral("N8.0 RCH"));
    grid->addWidget(new QLabel(QStringLiteral("Mode de Paiement:"), this), 1, 0);
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("Saisie1"));
    const QStringList captions = QString::fromUtf8(ModeCaptions).split(QLatin1Char(';'));
    for (const QString& caption : captions) {
        const int amp = caption.indexOf(QLatin1Char('&'));
        // The caption is shown without its "&", and the letter after it, upper-cased, is the
        // item's data. "&Espèces" is shown as "Espèces" with data "E".
        m_mode->addItem(QString(caption).remove(QLatin1Char('&')), caption.mid(amp + 1, 1).toUpper());
    }
    m_mode->setCurrentIndex(0); // "C"
    // The combo is disabled: it only shows the mode of the remittance read, which `numberLeft`
    // sets.
    m_mode->setEnabled(false);
    grid->addWidget(m_mode, 1, 1);
    m_dateLabel = addField(2, 2, QStringLiteral("Date de remise:"), QStringLiteral("D JMA"));
    addField(3, 3, QStringLiteral("Montant remise:"), QStringLiteral("N14.2"));
    m_saisie[2]->setReadOnly(true);
    m_saisie[3]->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("Sortie sur :"), this), 4, 0);
    m_sortie = new QComboBox(this);
    m_sortie->setObjectName(QStringLiteral("Saisie8"));
    FillOutputChoice(m_sortie);
    grid->addWidget(m_sortie, 4, 1);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Paramétrage:"), this));
    m_lstParam = new QListWidget(this);
    m_lstParam->setObjectName(QStringLiteral("lstParam"));
    layout->addWidget(m_lstParam);
    AddValidateQuitRow(this, layout, QStringLiteral(" (BC)"), [this] { Valider(); });
    // Leaving the number reads the remittance while the window is visible. Unlike the cancellation
    // window, this does not print.
    connect(m_saisie[0], &fo::forms::StdSais::lostFocus, this, [this] {
        Guarded(this, QStringLiteral(" (SLF)"), [this] {
            if (isVisible())
                numberLeft();
        });
    });
    connectLookup(this, m_saisie[0], [this] { numberLeft(); });
}

QString FrmEditRem::modeP() const
{
    // This one-letter code picks the report type, the title, the date label and the bank file
    // name.
    return m_mode->currentData().toString();
}

// With no company, a fixed refusal is used. `FindRemittance` runs only when `ReprintRefusal` is
// empty.
bool FrmEditRem::numberLeft()
{
    const auto db = company();
    const qint32 n = numberOf(m_saisie[0]);
    QString refusal = db ? ReprintRefusal(*db, n) : QStringLiteral("!#Aucune société n'est ouverte.");
    std::optional<RemittanceInfo> info;
    if (refusal.isEmpty())
        info = FindRemittance(*db, n);
    if (!info) {
        // `m_number` is reset to 0 and the list cleared, so `Valider` reads the number again
        // instead of printing the remittance shown before.
        m_number = 0;
        m_lstParam->clear();
        core::ShowMessage(refusal, windowTitle());
        return false;
    }
    m_number = n;
    m_shown = info;
    // Third parties are cached by settlement number for the remittance now shown; the cache is
    // emptied for each remittance read.
    m_thirdParties.clear();
    const int index = m_mode->findData(info->modeP);
    // A mode code the combo does not hold falls back to the first item.
    m_mode->setCurrentIndex(index < 0 ? 0 : index);
    m_dateLabel->setText(ReprintDateLabel(info->modeP, info->option));
    m_saisie[2]->setText(GridDate(info->date));
    m_saisie[3]->setText(MoneyText(info->amount));
    // This runs after the mode is set, because the sets listed are those of the report type of
    // that mode.
    Guarded(this, QStringLiteral("Edition remise (FL)"), [this] { fillParameterSets(); }, false);
    return true;
}

// With no parameter database the list stays empty. An exception keeps the sets listed so far. Each
// item keeps its set number as `UserRole` data, which `print` and `FROMQELIMPR` read. Set 3 named
// "Std" shows as " 3. Std".
void FrmEditRem::fillParameterSets()
{
    m_lstParam->clear();
    const std::shared_ptr<dao::Database> param = app::companySession().paramDatabase();
    if (!param)
        return;
    try {
        report::EditionParamStore store(*param);
        for (int number : store.NumbersOfType(ReprintReportType(modeP()))) {
            // The set's name beside its number, as the report launch lists them.
            report::EditionLayout layout;
            QString name;
            store.read(ReprintReportType(modeP()), number, layout, &name);
            auto* item = new QListWidgetItem(QStringLiteral(" %1. %2").arg(number).arg(name), m_lstParam);
            item->setData(Qt::UserRole, number);
        }
    } catch (...) {
    }
    if (m_lstParam->count() > 0)
        m_lstParam->setCurrentRow(0);
}

void FrmEditRem::Valider()
{
    // Another station may have cancelled it and given its number to another remittance since it
    // was shown: shown again as it stands, printed only once the user sees it.
    const auto db = company();
    // Same number still typed and already shown, but the stored remittance is no longer the one
    // shown: `numberLeft` shows it again and nothing is printed until the user validates again.
    if (m_number != 0 && m_number == numberOf(m_saisie[0]) && m_shown && db && !IsSameRemittance(*db, *m_shown)) {
        numberLeft();
        return;
    }
    // No accepted number, or the field changed since the last read: the number is read first, and
    // a refusal stops here.
    if (m_number == 0 || m_number != numberOf(m_saisie[0])) {
        if (!numberLeft())
            return;
    }
    app::ParamSetListChoice choice(m_lstParam);
    // A refused parameter-set choice prints nothing.
    if (!app::CheckEditionParamChoice(ReprintReportType(modeP()), choice))
        return;
    print(m_sortie->currentData().toString());
}

void FrmEditRem::print(const QString& output)
{
    const QListWidgetItem* item = m_lstParam->currentItem();
    // With no parameter set selected, nothing is run.
    if (!item)
        return;
    report::EditionRequest request;
    request.TypParam = ReprintReportType(modeP());
    request.NumParam = qint16(item->data(Qt::UserRole).toInt());
    request.TypeSortie = output;
    request.FParent = this;
    request.Titre = ReprintTitle(modeP());
    // A preview asks back by this key for the remittance it shows, as it was read then.
    request.RunKey = QStringLiteral("%1/%2").arg(m_number).arg(++m_runs);
    if (m_shown)
        m_printed[request.RunKey] = *m_shown;
    PassFrancEuroRate(request);
    report::RunEdition(request);
    // A print cancelled, or one that found no data, is reported after the run.
    if (report::PrintCancelled())
        core::ShowMessage(QStringLiteral("!#Attention, l'édition a été interrompue.@le document de Remise en banque "
                                         "n'est pas complet."),
            windowTitle());
    else if (report::EditionIsEmpty())
        core::ShowMessage(
            QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée."), windowTitle());
}

// A result is cached even when it is none, so a settlement that is missing, unreadable or with no
// lookup is not queried again for this remittance.
std::optional<ThirdPartyName> FrmEditRem::thirdParty(qint32 numRgl)
{
    auto found = m_thirdParties.find(numRgl);
    if (found != m_thirdParties.end())
        return found->second;
    std::optional<ThirdPartyName> name;
    const auto db = company();
    const ThirdPartyLookup& lookup = remittanceServices().thirdParties;
    if (db && lookup) {
        try {
            auto rs = db->OpenRecordset(
                QStringLiteral("SELECT ProvApp, TypeTiers, Code, Compte, Refdoc FROM Reglement WHERE NumRgl = %1")
                    .arg(numRgl),
                dao::dbOpenSnapshot);
            if (!rs->isEOF()) {
                const QString provApp = rs->value(0).toString(), typeTiers = rs->value(1).toString();
                // The third party's name comes from the application, type, code and account of the
                // settlement row.
                name = lookup(provApp, typeTiers, rs->value(2).toString(), rs->value(3).toString());
                // The document's own header names the payer, as in the selection grid.
                const DocumentNameLookup& documents = remittanceServices().documentNames;
                // The document header is applied unless the `INFOTIER` preference is "F". A header
                // found with no third-party name starts from an empty name.
                if (documents && business::recordServices().GetPref(QStringLiteral("INFOTIER")) != QLatin1String("F"))
                    if (auto header = documents(provApp, typeTiers, rs->value(4).toString())) {
                        if (!name)
                            name = ThirdPartyName {};
                        ApplyDocumentHeader(*name, *header);
                    }
            }
        } catch (...) {
        }
    }
    m_thirdParties[numRgl] = name;
    return name;
}

vb::Variant FrmEditRem::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    // Currency conversion requests are answered first; then the message kind decides.
    if (std::optional<vb::Variant> converted = ConversionAnswer(Msg, ARG))
        return *converted;
    if (Msg == report::MsgRunAgain) {
        // The preview asks for the remittance it shows, which the window may have left since:
        // read again (refused, when cancelled meanwhile) and printed with the same set.
        if (ARG.size() > 2 && !ARG[1].toString().isEmpty()) {
            const QString key = ARG[1].toString();
            // The remittance number is the key's first part: "42/3" gives 42.
            const qint32 n = key.section(QLatin1Char('/'), 0, 0).toInt();
            // Cancelled meanwhile and its number given to another: never printed under the old preview.
            const auto printed = m_printed.find(key);
            const auto db = company();
            if (printed != m_printed.end() && db && !IsSameRemittance(*db, printed->second)) {
                core::ShowMessage(QStringLiteral("!#La remise %1 n'existe pas.").arg(n), windowTitle());
                return {};
            }
            // The number is put back in the field and read again, so the window shows what is
            // printed.
            m_saisie[0]->setText(QString::number(n));
            if (!numberLeft())
                return {};
            // The set with the same number is selected again. If none matches, the first row that
            // `numberLeft` selected stays.
            for (int i = 0; i < m_lstParam->count(); ++i)
                if (m_lstParam->item(i)->data(Qt::UserRole).toInt() == ARG[2].toLong())
                    m_lstParam->setCurrentRow(i);
        }
        // With no arguments, the window's current output choice is used.
        print(ARG.empty() ? m_sortie->currentData().toString() : ARG[0].toString());
        return {};
    }
    if (Msg == report::MsgListCondition)
        return vb::Variant(QStringLiteral(" Remise.Numero = %1").arg(m_number));
    if (Msg != report::MsgRubricValue || ARG.empty())
        return {};
    // Rubric 1 is the bank file name. Every other rubric needs the settlement number in `ARG[1]`
    // and is read from its third party.
    const int item = ARG[0].toLong();
    // The file itself is not kept: the document names the file a remittance of the mode writes.
    if (item == 1) {
        const QString m = modeP();
        if (m == QLatin1String("L") || m == QLatin1String("R"))
            return vb::Variant(QStringLiteral("LCR.BNQ"));
        if (m == QLatin1String("V"))
            return vb::Variant(QStringLiteral("VIREMENT.BNQ"));
        if (m == QLatin1String("P"))
            return vb::Variant(QStringLiteral("PRELEVEMENT.BNQ"));
        // Modes with no file (C, B, E, T) get an empty name.
        return vb::Variant(QString());
    }
    if (ARG.size() < 2)
        return {};
    const std::optional<ThirdPartyName> t = thirdParty(ARG[1].toLong());
    if (!t)
        return {};
    // A rubric the third party does not provide gives an empty value.
    if (const std::optional<QString> v = ThirdPartyItem(*t, item))
        return vb::Variant(*v);
    return {};
}

void FrmEditRem::keyPressEvent(QKeyEvent* event)
{
    // Return or Enter on the output choice validates, as the button does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_sortie->hasFocus()) {
        Valider();
        return;
    }
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void FrmEditRem::closeEvent(QCloseEvent* event)
{
    core::WindowClosed(this);
    event->accept();
}

void InstallRemittanceEditWindows()
{
    // Each open by name builds a new window, which deletes itself on close.
    app::NamedWindowRegistry::instance().add(QStringLiteral("FrmRemiDel"), [] { return new FrmRemiDel; });
    app::NamedWindowRegistry::instance().add(QStringLiteral("FrmEditRem"), [] { return new FrmEditRem; });
}

} // namespace fo::remittance
