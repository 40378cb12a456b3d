// Due dates: load, number, check, write with their automatic payment, delete with their links.
#include "ClsEch.h"
#include "receivables/PostedFigures.h"

#include "ClsReg.h"
#include "DueDateDocuments.h"
#include "ReceivablesRules.h"
#include "app/rights/Rights.h"
#include "business/RecordCodes.h"
#include "business/BusinessHelpers.h"
#include "business/CodeTable.h"
#include "business/LookupLists.h"
#include "business/RecordList.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "business/RecordWindow.h"
#include "core/data/DataAccess.h"
#include "core/data/Profiles.h"
#include "core/data/ValueHelpers.h"
#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "link/SourceApplications.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

namespace fo::receivables {

using business::DateForField;
using business::FieldAmount;
using business::FieldDateValue;
using business::FieldFlag;
using business::FieldLong;
using business::FieldText;
using business::recordServices;
using jet::JetQuote;

namespace {

// An empty Variant, a null and an empty string count as blank; a date or a number, even 0, never
// does.
bool isBlank(const vb::Variant& v)
{
    return v.isEmpty() || v.isNull() || (v.isString() && v.toString().isEmpty());
}

// True only for a single character found in letters: oneOf("L", "LP") is true, while oneOf("LP",
// "LP") and oneOf("", "LP") are false.
bool oneOf(const QString& value, const char* letters)
{
    return value.size() == 1 && QLatin1String(letters).contains(value.at(0));
}

// The company database; error 3420 when no company is open.
std::shared_ptr<dao::Database> companyDatabase()
{
    // Throwing lets every caller's catch of vb::RuntimeError treat a closed company like any other
    // data error.
    std::shared_ptr<dao::Database> db = recordServices().Database();
    if (!db)
        throw vb::RuntimeError(3420, QStringLiteral("Objet invalide ou n'est plus défini."));
    return db;
}

bool SameDay(const vb::Variant& a, const vb::Variant& b)
{
    // Two non-dates count as the same day and a date with a non-date never does; two dates compare
    // by date part, so 10:00 and 18:00 of one day match.
    if (!a.isDate() || !b.isDate())
        return a.isDate() == b.isDate();
    return a.dateValue().datePart() == b.dateValue().datePart();
}

// The balance effect of every payment linked to a due date, as stored.
std::vector<std::pair<qint32, ClsReg::BalanceEffect>> linkedPaymentEffects(qint32 numEch)
{
    // The numbers are collected and the Lien snapshot is closed before any payment is read, so
    // ClsReg opens its own records with no cursor of this function still open; ORDER BY keeps the
    // effects in payment-number order.
    std::unique_ptr<dao::Recordset> links = companyDatabase()->OpenRecordset(
        QStringLiteral("PARAMETERS [pNumEch] Long;\r\nSELECT NumRgl FROM Lien WHERE NumEch = [pNumEch] ORDER BY NumRgl"),
        { vb::Variant(numEch) }, dao::dbOpenSnapshot);
    std::vector<qint32> numbers;
    for (; !links->isEOF(); links->MoveNext())
        numbers.push_back(links->value(0).toLong());
    links.reset();
    const ClsReg reader;
    std::vector<std::pair<qint32, ClsReg::BalanceEffect>> effects;
    for (const qint32 numRgl : numbers)
        effects.emplace_back(numRgl, reader.storedEffectOf(numRgl));
    return effects;
}

QString settledText(vb::Currency amount)
{
    return vb::Format(vb::Variant(amount), QStringLiteral("#,##0.00"));
}

} // namespace

// Each of these three wrappers calls the installed callback when one is set and falls back to the
// default reader or reservation task otherwise.
SourceDocument DueDateServices::ReadDocument(const QString& provApp, const QString& provFic, const QString& typeTiers,
    const QString& numGest, qint32 numEcr, const QString& refDoc, bool companyCurrency) const
{
    return readDocument ? readDocument(provApp, provFic, typeTiers, numGest, numEcr, refDoc, companyCurrency)
                        : ReadSourceDocument(provApp, provFic, typeTiers, numGest, numEcr, refDoc, companyCurrency);
}

QString DueDateServices::ReserveRecord(int type, qint64 id, const std::vector<int>& related) const
{
    return reserveRecord ? reserveRecord(type, id, related) : app::ReserveRecordTask(type, id, related);
}

void DueDateServices::ReleaseRecord(int type, qint64 id) const
{
    if (releaseRecord)
        releaseRecord(type, id);
    else
        app::ReleaseRecordTask(type, id);
}

DueDateServices& dueDateServices()
{
    // A function-local static: one set of callbacks shared by every ClsEch, created on first use.
    static DueDateServices services;
    return services;
}

ClsEch::ClsEch()
    : DocumentRecord(QStringLiteral("ClsEch"), 11)
{
}

ClsEch::~ClsEch()
{
    // A reservation still held from a list event is released with the type it was taken under when
    // the object is destroyed.
    if (m_reserved != 0)
        dueDateServices().ReleaseRecord(m_reservedType, m_reserved);
}

void ClsEch::trace(const QString& key, const QString& value) const
{
    const DueDateServices& s = dueDateServices();
    // Without a trace callback, the key and value are written with WriteCompanyIni under the
    // ClsEch section.
    if (s.trace)
        s.trace(key, value);
    else
        core::WriteCompanyIni(QStringLiteral("ClsEch"), key, value);
}

std::unique_ptr<dao::Recordset> ClsEch::openDueDates() const
{
    // Each call opens a fresh table recordset on the Echeance index; callers seek on it and then
    // drop it.
    return business::OpenIndexedTable(QStringLiteral("Echeance"), QStringLiteral("Echeance"));
}

bool ClsEch::classeInit()
{
    // The second callback resolves the retention account from the company settings, checking the
    // code with CheckAccountCode; setVflRg later uses the result.
    return initClass([this] { return openDueDates(); },
        [this] {
            m_retentionAccount = CompanyRetentionAccount(
                link::companySettings().CompteRetenue, [](QString& code) { return business::CheckAccountCode(code); });
        });
}

bool ClsEch::seekNumber(dao::Recordset& rs, qint32 numEch) const
{
    return business::SeekNumber(rs, QStringLiteral("NumEch"), numEch);
}

bool ClsEch::seekDocument(dao::Recordset& rs, const QString& provApp, const QString& provFic,
    const QString& typeTiers, const QString& numGest, qint32 numEcr, int numero) const
{
    // Due dates from accounting ("C") are keyed by entry number on the EcheanceCompta index, all
    // others by document number on Echeance; both keys end with the instalment Numero as 16 bits.
    // The index chosen stays set on rs for later seeks on it.
    if (provApp == QLatin1String("C")) {
        rs.setIndex(QStringLiteral("EcheanceCompta"));
        rs.Seek(QStringLiteral("="), vb::Variant(typeTiers), vb::Variant(provFic), vb::Variant(numEcr),
            vb::Variant(qint16(numero)));
    } else {
        rs.setIndex(QStringLiteral("Echeance"));
        rs.Seek(QStringLiteral("="), vb::Variant(typeTiers), vb::Variant(provFic), vb::Variant(numGest),
            vb::Variant(qint16(numero)));
    }
    return !rs.NoMatch();
}

bool ClsEch::Positionne(const QString& provApp, const QString& provFic, const QString& typeTiers,
    const QString& numGest, qint32 numEcr, int numero, qint32 numEch)
{
    // A numEch other than 0 wins over the document keys; any database error reads as not found.
    if (!classeInit())
        return false;
    try {
        std::unique_ptr<dao::Recordset> rs = openDueDates();
        return numEch != 0 ? seekNumber(*rs, numEch)
                           : seekDocument(*rs, provApp, provFic, typeTiers, numGest, numEcr, numero);
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

int ClsEch::NextFreeCode(const QString& provApp, const QString& provFic, const QString& typeTiers,
    const QString& numGest, qint32 numEcr, int numero)
{
    // Scans the existing Numero values from numero + 1 upward in ascending order and returns the
    // first gap. With numero 0 and rows 1, 2 and 4, the candidate goes 1 to 2 to 3, then 4 is
    // above 3 and stops the scan, giving 3.
    int candidate = numero + 1;
    try {
        const bool compta = provApp == QLatin1String("C");
        // Values are quoted with JetQuote, and the key field follows the same accounting split as
        // seekDocument.
        std::unique_ptr<dao::Recordset> rs = companyDatabase()->OpenRecordset(
            QStringLiteral("SELECT Numero FROM Echeance WHERE TypeTiers = ") + JetQuote::text(typeTiers)
                + QStringLiteral(" AND provFic = ") + JetQuote::text(provFic) + QStringLiteral(" AND ")
                + (compta ? QStringLiteral("NumEcr = ") + JetQuote::integer(numEcr)
                          : QStringLiteral("NumGest = ") + JetQuote::text(numGest))
                + QStringLiteral(" AND Numero >= ") + JetQuote::integer(candidate) + QStringLiteral(" ORDER BY Numero"),
            dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            const int n = FieldLong(*rs, "Numero");
            if (n == candidate)
                candidate = n + 1;
            else if (n > candidate)
                break;
        }
    } catch (const vb::RuntimeError& e) {
        // A database error returns 0, the same value as the overflow refusal below, and callers
        // read 0 as no number.
        trapError(QStringLiteral("NextFreeCode"), e);
        return 0;
    }
    // MaxNumero bounds the number, which write stores as a 16-bit value.
    if (candidate > MaxNumero) {
        m_error = QStringLiteral("Le nombre maximum d'échéances@a déjà été saisi sur cette facture.")
            + QStringLiteral("@@Veuillez rattacher cette échéance@à un autre numéro de facture.");
        // The message shows only when messages are on, and m_error holds it either way.
        if (m_messages)
            recordServices().ShowMessage(m_error, QStringLiteral("Echéance"));
        return 0;
    }
    return candidate;
}

// Resets what loadFrom sets, apart from the keys that Init sets right after; forgetRead drops the
// row snapshot that changedSinceRead compares against.
void ClsEch::clearFields()
{
    m_numEch = 0;
    clearDocument();
    m_numero = 0;
    m_dateP = m_dateTraite = vb::Variant();
    m_libelle.clear();
    m_montantDev = m_montantInteret = m_montantRglDev = m_montantRglDevRead = {};
    m_numRela = 0;
    m_flRg = m_flLien = false;
    clearExtraValues();
    forgetRead();
}

void ClsEch::loadFrom(const dao::Recordset& rs)
{
    m_numEch = FieldLong(rs, "NumEch");
    loadKeys(rs);
    m_numero = FieldLong(rs, "Numero");
    m_refDoc = FieldText(rs, "Refdoc");
    m_dateP = FieldDateValue(rs, "DateP");
    m_dateE = FieldDateValue(rs, "DateE");
    m_dateTraite = FieldDateValue(rs, "DateTraite");
    m_libelle = FieldText(rs, "Libelle");
    loadTerms(rs);
    m_note = FieldText(rs, "note");
    m_montantDev = FieldAmount(rs, "MontantDev");
    m_montantInteret = FieldAmount(rs, "MontantInteret");
    // The current and the read settled amounts are both set, so write can tell whether the caller
    // changed the settled amount since.
    m_montantRglDev = m_montantRglDevRead = FieldAmount(rs, "montantRglDev");
    m_numRela = FieldLong(rs, "NumRela");
    m_flRg = FieldFlag(rs, "flrg");
    m_flLien = FieldFlag(rs, "FlLien");
    readExtraValues(rs);
    // keepRead records the row as read, so that changedSinceRead can later detect a write by
    // another station.
    keepRead(rs, m_numEch);
}

const std::vector<QLatin1String>& ClsEch::watchedFields() const
{
    static const std::vector<QLatin1String> fields {
        QLatin1String("Journal"), QLatin1String("Code"), QLatin1String("CodeDevise"), QLatin1String("Compte"),
        QLatin1String("DateP"), QLatin1String("DateE"), QLatin1String("DateTraite"), QLatin1String("Libelle"),
        QLatin1String("MontantDev"), QLatin1String("MontantInteret"), QLatin1String("note"),
        QLatin1String("NumRela"), QLatin1String("ModeP"), QLatin1String("Refdoc"), QLatin1String("provFic"),
        QLatin1String("Provapp"), QLatin1String("TypeTiers"), QLatin1String("NumGest"), QLatin1String("NumEcr"),
        QLatin1String("Numero"), QLatin1String("flrg"),
    };
    return fields;
}

bool ClsEch::hasLinks(qint32 numEch) const
{
    // The LIENNumEch index tests for any Lien row of the due date without reading amounts, so a
    // link that settles nothing still counts.
    std::unique_ptr<dao::Recordset> links
        = companyDatabase()->OpenRecordset(QStringLiteral("Lien"), dao::dbOpenTable);
    links->setIndex(QStringLiteral("LIENNumEch"));
    links->Seek(QStringLiteral("="), vb::Variant(numEch));
    return !links->NoMatch();
}

// Checks the locked stored row in a fixed order: changed by another task, switch into LCR mode
// while settled, settled beyond the due amount, then a currency or third-party change while
// anything is settled or linked. The first check that fails gives its message; an empty result
// allows the write.
QString ClsEch::storedRefusal(const dao::Recordset& rs, vb::Currency settled) const
{
    const qint32 number = FieldLong(rs, "NumEch");
    if (changedSinceRead(rs, number))
        return QStringLiteral("Les données ont été mises à jour par une autre tâche.");
    const QString pointed = QStringLiteral("Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=")
        + settledText(settled) + QStringLiteral(">");
    // Only a switch into mode L from another stored mode is refused, and only while something is
    // settled.
    if (FieldText(rs, "ModeP") != QLatin1String("L") && m_modeP == QLatin1String("L") && !settled.isZero())
        return pointed + QStringLiteral("@Vous ne pouvez pas modifier le paiement en mode LCR.");
    // What its links settle now, not what the screen read: in the due date's direction, as a
    // credit note asks a negative amount.
    const vb::Currency due = core::RoundDecimals(m_montantDev + m_montantInteret, decimals());
    // The due amount is rounded to the company decimals before the comparison.
    if (SettledBeyond(settled, due))
        return pointed + QStringLiteral("@pour un montant de ") + settledText(settled)
            + QStringLiteral("@Vous ne pouvez pas la modifier.");
    // Its links' amounts are in its currency and settle its third party: neither changes under them.
    const bool otherCurrency = FieldText(rs, "CodeDevise") != m_codeDevise;
    const bool otherParty = FieldText(rs, "TypeTiers") != m_typeTiers || FieldText(rs, "Provapp") != m_provApp
        || FieldText(rs, "Code") != m_code || FieldText(rs, "Compte") != m_compte;
    // A currency or third-party change is refused once anything is settled or once any link
    // exists, even one that settles nothing; hasLinks catches the latter.
    if ((otherCurrency || otherParty) && (!settled.isZero() || hasLinks(number)))
        return pointed
            + (otherCurrency ? QStringLiteral("@Vous ne pouvez pas modifier sa devise.")
                             : QStringLiteral("@Vous ne pouvez pas la rattacher à un autre tiers."));
    return {};
}

// Refusals found inside a transaction are stored and shown only here, once the transaction's scope
// has ended. The text is cleared before refuse, so a second call shows nothing.
void ClsEch::showRefusalUnderLock()
{
    if (m_refusedUnderLock.isEmpty())
        return;
    const QString text = m_refusedUnderLock;
    m_refusedUnderLock.clear();
    refuse(text, m_refusedTitle);
}

// Resolves the keys with their defaults, then reads the due date by number or by document keys, or
// prepares an empty one. It returns true when a row was found or when the mode is not ModeRead, so
// a new due date counts as a success.
bool ClsEch::Init(qint32 idNumEch, const DueDateKeys& keys, bool flagFacture)
{
    if (!classeInit())
        return false;
    // A due date created without its application belongs to the master one.
    QString master = receivablesServices().SourceAppLetter();
    // The letter from the receivables services wins, and the master application's letter is the
    // fallback.
    if (master.isEmpty())
        master = link::SourceAppLetter(link::linkedAppState().CodeAppMaitre);
    const QString provApp = keys.provApp.value_or(master);
    QString provFic = keys.provFic.value_or(QString());
    // provFic defaults only when the key was not given at all, so an explicitly empty provFic
    // stays empty. Accounting takes E and every other source takes F.
    if (provFic.isEmpty() && !keys.provFic)
        provFic = provApp == QLatin1String("C") ? QStringLiteral("E") : QStringLiteral("F");
    const QString typeTiers = keys.typeTiers.value_or(QStringLiteral("C"));
    const QString numGest = keys.numGest.value_or(QString());
    const qint32 numEcr = keys.numEcr.value_or(0);
    int numero = keys.numero.value_or(0);
    bool found = false;
    try {
        std::unique_ptr<dao::Recordset> rs = openDueDates();
        if (idNumEch == 0) {
            const int given = numero;
            // A new due date on a known document takes the next free number. Without a document,
            // the number stays 0 and Maj assigns one at write time.
            if (numero == 0 && (!numGest.isEmpty() || numEcr != 0))
                numero = NextFreeCode(provApp, provFic, typeTiers, numGest, numEcr);
            // Only a number given by the caller is looked up, since a number just found free has
            // no row yet.
            if (numero != 0 && given != 0)
                found = seekDocument(*rs, provApp, provFic, typeTiers, numGest, numEcr, numero);
            // flagInit overrides the mode; otherwise no numero means a new due date and a given
            // numero means reading one.
            m_mode = keys.flagInit.value_or(given == 0 ? ModeNew : ModeRead);
        } else {
            found = seekNumber(*rs, idNumEch);
            m_mode = ModeRead;
        }
        if (found) {
            loadFrom(*rs);
            // A copy is a new due date: nothing of it is settled yet.
            if (m_mode != ModeRead)
                m_montantRglDev = m_montantRglDevRead = {};
        } else {
            clearFields();
            setKeys(provApp, provFic, typeTiers, numGest, numEcr);
            m_numero = numero;
            // A due date that was not found starts in the company currency.
            m_codeDevise = recordServices().CompanyCurrency();
        }
        // The last document read is forgotten in every mode and read again only when flagFacture
        // asks for it.
        m_document = {};
        if (flagFacture)
            InitFacture();
        m_changed = false;
        // New and copy modes, and a free-new one without a row, take the customer or supplier
        // default payment mode. They are marked changed so that Maj writes them even if the caller
        // sets nothing.
        if (m_mode == ModeNew || m_mode == ModeCopy || (m_mode == ModeNewFree && !found)) {
            m_modeP = recordServices().GetPref(
                m_typeTiers == QLatin1String("C") ? QStringLiteral("MODEPC") : QStringLiteral("MODEPF"));
            // Only for a due date not found: the due day copies m_dateP, and the amount copies the
            // document's, which comes from a read only when flagFacture was set.
            if (!found)
                m_dateE = m_dateP;
            if (!found)
                m_montantDev = m_document.amount;
            m_changed = true;
        }
        // m_origin keeps the number asked for. Maj in read mode and deleteInTransaction seek by it
        // when it is not 0, and it stays 0 for a new due date.
        m_origin = idNumEch;
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("Init"), e);
        return false;
    }
    return found || m_mode != ModeRead;
}

// A source that is neither a management application nor accounting has nothing to read without a
// document number. The company currency is asked for when the due date has no currency or has the
// company's own.
bool ClsEch::InitFacture()
{
    m_document = {};
    const bool management = IsManagementApplication(m_provApp);
    if (!management && m_provApp != QLatin1String("C") && m_numGest.isEmpty())
        return false;
    m_document = dueDateServices().ReadDocument(m_provApp, m_provFic, m_typeTiers, m_numGest, m_numEcr, m_refDoc,
        m_codeDevise.isEmpty() || m_codeDevise == recordServices().CompanyCurrency());
    return m_document.found;
}

// The lookup's callback loads the chosen document: for accounting the id is an entry number,
// otherwise a document number. A null or empty choice does nothing and never calls chosen.
bool ClsEch::PrepareQelliste(QWidget* parent, std::function<void(bool found)> chosen)
{
    const QString code = DocumentListCode();
    const bool accounting = m_provApp == QLatin1String("C");
    return business::ShowLookupSelection(code, parent, QString(),
        [this, accounting, chosen = std::move(chosen)](const vb::Variant& id) {
            if (id.isNull() || id.isEmpty())
                return;
            const bool found = accounting ? InitFacture(QString(), qint32(id.toLong()))
                                          : InitFacture(id.toString());
            if (chosen)
                chosen(found);
        });
}

bool ClsEch::InitFacture(const QString& idNumGest, qint32 idNumEcr, const QString& idRefDoc)
{
    SourceDocument doc;
    ChosenKeys chosen;
    if (!readChosenDocument(idNumGest, idNumEcr, idRefDoc, doc, chosen))
        return false;
    // Another document: the due date takes the next free number of that one when written.
    if (m_mode != ModeRead && (chosen.numGest != m_numGest || chosen.numEcr != m_numEcr))
        setField(m_numero, 0);
    takeChosenDocument(doc, chosen);
    // A read due date still takes the document date. The document's currency replaces the due
    // date's whenever it has one, but the amount and due day are filled only while still empty.
    if (!doc.date.isNull() && !doc.date.isEmpty())
        setDateField(m_dateP, doc.date);
    if (m_mode != ModeRead) {
        if (!doc.currency.isEmpty())
            setField(m_codeDevise, doc.currency);
        if (m_montantDev.isZero())
            setField(m_montantDev, doc.amount);
        if (m_dateE.isNull() || m_dateE.isEmpty())
            setDateField(m_dateE, m_dateP);
    }
    m_document = doc;
    return true;
}

// Turning retention on switches the account to the retention account once; turning it off leaves
// the account as it is.
void ClsEch::setVflRg(bool v)
{
    if (v && !m_flRg && classeInit())
        setField(m_compte, RetentionAccountFor(m_retentionAccount, m_compte));
    setField(m_flRg, v);
}

// The screen's counterpart of storedRefusal: it uses the object's settled amount and reads the
// stored payment mode only when flagExiste is set and the object came from a row. A failed read
// leaves storedMode empty, which counts as not L.
QString ClsEch::CauseNonModifOk(bool flagExiste) const
{
    const QString settled = settledText(m_montantRglDev);
    QString storedMode;
    if (flagExiste && m_origin != 0) {
        try {
            std::unique_ptr<dao::Recordset> rs = openDueDates();
            if (seekNumber(*rs, m_origin))
                storedMode = FieldText(*rs, "ModeP");
        } catch (const vb::RuntimeError&) {
        }
    }
    if (flagExiste && storedMode != QLatin1String("L") && m_modeP == QLatin1String("L") && !m_montantRglDev.isZero())
        return QStringLiteral("Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=") + settled
            + QStringLiteral(">") + QStringLiteral("@Vous ne pouvez pas modifier le paiement en mode LCR.");
    // In the due date's direction: a credit instalment asks a negative amount.
    const vb::Currency due = core::RoundDecimals(m_montantDev + m_montantInteret, decimals());
    if (SettledBeyond(m_montantRglDev, due))
        return QStringLiteral("Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=") + settled
            + QStringLiteral(">") + QStringLiteral("@pour un montant de ") + settled
            + QStringLiteral("@Vous ne pouvez pas la modifier.");
    return {};
}

// Gathers every missing field into one sentence, each entry ending with a comma; left(size - 1)
// drops the last comma before the full stop.
bool ClsEch::VerifieEcheance()
{
    const bool compta = m_provApp == QLatin1String("C");
    QString missing;
    if (m_compte.isEmpty() && compta)
        missing += QStringLiteral("le compte du tiers,");
    // Outside accounting, either a third-party code or an account is enough.
    if (m_compte.isEmpty() && m_code.isEmpty() && !compta)
        missing += QStringLiteral("le code du tiers,");
    if (m_numGest.isEmpty() && !compta)
        missing += QStringLiteral("la pièce (Numéro de facture,...),");
    if (m_numEcr == 0 && compta)
        missing += QStringLiteral("le numéro d'écriture comptable,");
    if (m_typeTiers.isEmpty())
        missing += QStringLiteral("le type de tiers (client ou fournisseur),");
    // A due day given as an empty string counts as missing, like a null one.
    if (isBlank(m_dateE))
        missing += QStringLiteral("la date de l'échéance,");
    if (m_montantDev.isZero())
        missing += QStringLiteral("le montant,");
    // A code of no list would leave a due date that no list or journal shows.
    QString unknownCode = business::UnknownThirdPartyType(m_typeTiers);
    if (unknownCode.isEmpty())
        unknownCode = business::UnknownPaymentMode(m_modeP);
    if (unknownCode.isEmpty())
        unknownCode = recordServices().CheckJournal(m_journal);
    // Only the first failing check is reported: missing fields, then unknown codes, then a due day
    // before the document day (compared by date serial, so two times of one day pass), then the
    // settled-amount refusals, whose stored-mode check applies only in ModeRead.
    QString message;
    if (!missing.isEmpty())
        message = QStringLiteral("Veuillez renseigner ") + missing.left(missing.size() - 1) + QStringLiteral(".");
    else if (!unknownCode.isEmpty())
        message = unknownCode;
    else if (m_dateE.isDate() && m_dateP.isDate()
        && m_dateE.dateValue().datePart().serial() < m_dateP.dateValue().datePart().serial())
        message = QStringLiteral("La date d'échéance est antérieure à la date de votre facture.");
    else
        message = CauseNonModifOk(m_mode == ModeRead);
    if (message.isEmpty())
        return true;
    refuse(message, QStringLiteral("Mise à jour"));
    return false;
}

// The supplier right applies to type F and the customer right to every other type. mid(2) drops
// the first two characters of the forbidden text before it is shown.
bool ClsEch::dueDateRightGranted(int customerRight, int supplierRight)
{
    // Whichever window, list, key or linked program asked for the write.
    if (rightGranted(m_typeTiers == QLatin1String("F") ? supplierRight : customerRight))
        return true;
    refuse(business::RecordServices::forbiddenText().mid(2), QStringLiteral("Droit d'accès"));
    return false;
}

namespace {

// The default currencies, those of the company's currency table, and any the converter takes.
bool currencyKnown(const QString& code, const vb::Variant& date)
{
    // Empty, E and F pass without a lookup. Next, a DeviseE table, when the company has one, must
    // hold the code. Failing that, one unit is converted at the given date, and any RuntimeError
    // means the currency is unknown.
    if (code.isEmpty() || code == QLatin1String("E") || code == QLatin1String("F"))
        return true;
    if (const std::shared_ptr<dao::Database> db = recordServices().Database();
        db && db->tableNames().contains(QStringLiteral("DeviseE"), Qt::CaseInsensitive)
        && !db->OpenRecordset(QStringLiteral("SELECT Code FROM DeviseE WHERE Code = ") + JetQuote::text(code), dao::dbOpenSnapshot)
                ->isEOF())
        return true;
    try {
        CompanyFigure(vb::Currency::fromUnits(1), date, code);
        return true;
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

} // namespace

// Steps run in order: class ready, something changed, right, locate the row, right for a change of
// the stored third-party type, field checks, currency, mode rules, write. Nothing is written when
// nothing changed, and the result is still MajWritten.
int ClsEch::Maj(bool appelExterne, bool majDuTiers)
{
    // Read before the early returns and passed to write, where the value O turns on the automatic
    // payment.
    const QString echRpl = recordServices().GetPref(QStringLiteral("ECHRPL"));
    if (!m_ready) {
        m_error = QStringLiteral("Pas de classe init");
        return business::MajFailed;
    }
    if (!m_changed)
        return business::MajWritten;
    if (!dueDateRightGranted(13, 16))
        return business::MajFailed;
    int status = business::MajFailed;
    try {
        std::unique_ptr<dao::Recordset> rs = openDueDates();
        bool located = false;
        qint32 locatedNumber = 0;
        if (m_mode == ModeRead) {
            located = seekNumber(*rs, m_origin);
        } else {
            // A new due date without a number takes the next free one here. A result of 0 means a
            // database error or the maximum reached, and NextFreeCode has already set m_error.
            if (m_numero == 0) {
                m_numero = NextFreeCode(m_provApp, m_provFic, m_typeTiers, m_numGest, m_numEcr);
                if (m_numero == 0)
                    return business::MajFailed;
            }
            located = seekDocument(*rs, m_provApp, m_provFic, m_typeTiers, m_numGest, m_numEcr, m_numero);
        }
        QString storedTypeTiers;
        if (located) {
            locatedNumber = FieldLong(*rs, "NumEch");
            storedTypeTiers = FieldText(*rs, "TypeTiers");
        }
        // The recordset closes before VerifieEcheance and write, which open their own.
        rs.reset();
        // The row written is the stored one: a change of its type needs that type's right too.
        if (located && !storedTypeTiers.isEmpty() && storedTypeTiers != m_typeTiers
            && !rightGranted(storedTypeTiers == QLatin1String("F") ? 16 : 13)) {
            refuse(business::RecordServices::forbiddenText().mid(2), QStringLiteral("Droit d'accès"));
            return business::MajFailed;
        }
        if (!VerifieEcheance())
            return business::MajFailed;
        // A currency the company does not know has no rate: no figure, no balance to post.
        if (!currencyKnown(m_codeDevise, m_dateE)) {
            refuse(QStringLiteral("La devise ") + m_codeDevise + QStringLiteral(" n'existe pas."), QStringLiteral("Devises"));
            return business::MajFailed;
        }
        if (m_mode == ModeNew || m_mode == ModeCopy) {
            // Under automation, an existing row with the same keys is accepted and write updates
            // it; an interactive session refuses it.
            if (recordServices().AutomationServer() || !located) {
                status = business::MajWritten;
            } else {
                m_error = QStringLiteral("L'échéance existe déjà");
                status = business::MajFailed;
            }
        } else if (m_mode == ModeNewFree) {
            status = business::MajWritten;
        } else {
            // In read mode the row was sought by m_origin, so this fails only when that row no
            // longer exists.
            status = located && locatedNumber == m_origin ? business::MajWritten : business::MajFailed;
            if (status == business::MajFailed)
                m_error = QStringLiteral("La même codification existe pour une autre échéance.");
        }
        if (status != business::MajFailed) {
            // Refusal state is reset before write so that showRefusalUnderLock shows only what
            // this write stored; it runs once write has returned and its transaction has ended.
            m_refusedUnderLock.clear();
            forgetRefusedWrite();
            status = write(appelExterne, majDuTiers, echRpl);
            showRefusalUnderLock();
            if (status == business::MajFailed)
                keepRefusedWriteReason(QStringLiteral("ClasseMaj"));
            // On failure m_changed stays set, so a later call writes again.
            if (status != business::MajFailed)
                m_changed = false;
        }
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("ClasseMaj"), e);
        status = business::MajFailed;
    }
    return status;
}

bool ClsEch::post(vb::Currency amount, const vb::Variant& date, const QString& codeDevise)
{
    return postTo({ m_typeTiers, m_provApp, m_code, m_compte }, amount, date, codeDevise);
}

// post credits the object's current party, while postTo lets write and delete give amounts back to
// the party the stored row held.
bool ClsEch::postTo(const Party& party, vb::Currency amount, const vb::Variant& date, const QString& codeDevise)
{
    return postBalance(party.typeTiers, party.provApp, party.code, party.compte, amount, date, codeDevise);
}

// Runs in one RecordTransaction: locate or add the row, refuse under lock, set the fields and the
// posted figure, update, make the automatic payment, post the balance change, follow the linked
// payments, commit. Every return before commit leaves the transaction uncommitted.
int ClsEch::write(bool appelExterne, bool majDuTiers, const QString& echRpl)
{
    const business::RecordServices& s = recordServices();
    const int n = decimals();
    business::RecordTransaction transaction(s.Transactions());
    if (!writeBegun(transaction))
        return business::MajFailed;
    // A zero amount deletes the stored due date and its links instead of writing it, with the
    // settled check on; a new due date with a zero amount is refused.
    if (m_montantDev.isZero()) {
        if (m_mode == ModeNew)
            return business::MajFailed;
        if (!deleteInTransaction(false, majDuTiers, true) || !transaction.commit())
            return business::MajFailed;
        if (m_list)
            m_list->MajLigne();
        return business::MajWritten;
    }
    std::unique_ptr<dao::Recordset> rs = openDueDates();
    const bool existing = m_mode == ModeRead
        ? seekNumber(*rs, m_origin)
        : seekDocument(*rs, m_provApp, m_provFic, m_typeTiers, m_numGest, m_numEcr, m_numero);
    vb::Currency previousDev, previousInteret;
    // For a new row: nothing before, the company currency, no date and the current party, so the
    // balance moves by the whole new amount.
    QString previousDevise = s.CompanyCurrency();
    // A due date counts on its balance at the rate of its due day, as its links' payments count
    // their side of it: settled in full, it leaves nothing whatever the rate did since its document.
    vb::Variant previousDateE;
    Party previousParty { m_typeTiers, m_provApp, m_code, m_compte };
    // wanted decides the automatic payment. For a stored row it requires an internal call, mode L
    // or P, preference ECHRPL set to O, and a row not yet linked automatically and with nothing
    // settled. A new row also accepts mode R.
    bool wanted = false;
    vb::Currency storedSettled;
    if (existing) {
        rs->Edit();
        storedSettled = FieldAmount(*rs, "montantRglDev");
        m_numEch = FieldLong(*rs, "NumEch");
        previousDev = FieldAmount(*rs, "MontantDev");
        previousInteret = FieldAmount(*rs, "MontantInteret");
        previousDevise = FieldText(*rs, "CodeDevise");
        previousDateE = FieldDateValue(*rs, "DateE");
        previousParty = { FieldText(*rs, "TypeTiers"), FieldText(*rs, "Provapp"), FieldText(*rs, "Code"),
            FieldText(*rs, "Compte") };
        // A due date already settled or already paid automatically never gets a second payment.
        wanted = !appelExterne && oneOf(m_modeP, "LP") && !FieldFlag(*rs, "FlLien")
            && FieldAmount(*rs, "montantRglDev").isZero() && echRpl == QLatin1String("O");
        // FlLien stays set once set, and it is set when this write makes the automatic payment.
        m_flLien = FieldFlag(*rs, "FlLien") || wanted;
    } else {
        rs->AddNew();
        // A new row takes the automatic payment for modes L, R and P, with no settled or link
        // state to check.
        wanted = !appelExterne && echRpl == QLatin1String("O") && oneOf(m_modeP, "LRP");
        m_flLien = wanted;
    }
    // Settled only together with the payment that settles it, else by what its links hold (a new
    // row, a copy among them, has none): a settled amount told otherwise is refused.
    const vb::Currency held = existing ? storedSettled : vb::Currency();
    // Example: read with 100 settled, the caller sets 50 while the stored row holds 100. 50
    // differs from both the read and the stored value, so the edit is cancelled; setting it back
    // to the stored 100 is accepted.
    if (!wanted && m_montantRglDev != m_montantRglDevRead && m_montantRglDev != held) {
        rs->CancelUpdate();
        m_refusedUnderLock = QStringLiteral("Le montant réglé d'une échéance est celui de ses règlements (") + settledText(held)
            + QStringLiteral(").@Vous ne pouvez pas le modifier.");
        m_refusedTitle = QStringLiteral("Mise à jour");
        return business::MajFailed;
    }
    // With the automatic payment the whole amount is settled; otherwise the stored settled amount
    // is kept, which is 0 for a new row.
    const vb::Currency settled = wanted ? m_montantDev : held;
    if (existing) {
        // Settled by its new payment, it owes nothing to its links; still never over a change
        // another station made since the object read it.
        QString why = wanted ? QString() : storedRefusal(*rs, settled);
        if (why.isEmpty() && changedSinceRead(*rs, m_numEch))
            why = QStringLiteral("Les données ont été mises à jour par une autre tâche.");
        // Given another document's codification, two due dates would answer to the same keys.
        const bool recoded = FieldText(*rs, "TypeTiers") != m_typeTiers || FieldText(*rs, "Provapp") != m_provApp
            || FieldText(*rs, "provFic") != m_provFic || FieldText(*rs, "NumGest") != m_numGest
            || FieldLong(*rs, "NumEcr") != m_numEcr || FieldLong(*rs, "Numero") != m_numero;
        if (why.isEmpty() && recoded) {
            // A separate recordset does the lookup, so rs stays on the row being edited.
            std::unique_ptr<dao::Recordset> others = openDueDates();
            if (seekDocument(*others, m_provApp, m_provFic, m_typeTiers, m_numGest, m_numEcr, m_numero)
                && FieldLong(*others, "NumEch") != m_numEch)
                why = QStringLiteral("La même codification existe pour une autre échéance.");
        }
        if (!why.isEmpty()) {
            rs->CancelUpdate();
            m_refusedUnderLock = why;
            m_refusedTitle = QStringLiteral("Mise à jour");
            return business::MajFailed;
        }
    }
    // set writes into rs's edit buffer, and nothing is stored until UpdateRecord. Libelle is cut
    // to 50 characters, and NumRela and Numero are narrowed to 16 bits.
    const auto set = [&](const char* field, const vb::Variant& value) { rs->setValue(QLatin1String(field), value); };
    // An empty journal leaves the stored journal as it is.
    if (!m_journal.isEmpty())
        set("Journal", vb::Variant(m_journal));
    set("Code", vb::Variant(m_code));
    set("CodeDevise", vb::Variant(m_codeDevise));
    set("Compte", vb::Variant(m_compte));
    set("DateP", DateForField(m_dateP));
    set("DateE", DateForField(m_dateE));
    vb::Variant dateTraite = m_dateTraite;
    // A supplier due date in mode T or R without a draft date takes the due day.
    if (m_typeTiers == QLatin1String("F") && oneOf(m_modeP, "TR") && isBlank(dateTraite))
        dateTraite = m_dateE;
    set("DateTraite", DateForField(dateTraite));
    set("Libelle", vb::Variant(m_libelle.left(50)));
    set("MontantDev", vb::Variant(m_montantDev));
    set("montantRglDev", vb::Variant(settled));
    set("MontantInteret", vb::Variant(m_montantInteret));
    set("note", vb::Variant(m_note));
    set("NumRela", vb::Variant(qint16(m_numRela)));
    set("ModeP", vb::Variant(m_modeP));
    set("Refdoc", vb::Variant(m_refDoc));
    set("provFic", vb::Variant(m_provFic));
    set("Provapp", vb::Variant(m_provApp));
    set("TypeTiers", vb::Variant(m_typeTiers));
    set("NumGest", vb::Variant(m_numGest));
    set("NumEcr", vb::Variant(m_numEcr));
    set("Numero", vb::Variant(qint16(m_numero)));
    set("datedermodif", vb::Variant(vb::Now()));
    set("flrg", vb::Variant(m_flRg));
    set("FlLien", vb::Variant(m_flLien));
    // What the row counted, and counts from now on, in the company's currency: a rate corrected
    // since its last write never changes what goes back (a currency without a rate today leaves
    // the row to be figured again at its next use).
    const bool posting = m_provFic != QLatin1String("R") && majDuTiers;
    // posting is false for provFic R and when the caller asks not to update the third party.
    // previousStored is read before the figure column is overwritten below.
    const std::optional<vb::Currency> previousStored = existing ? StoredPostedFigure(*rs) : std::nullopt;
    std::optional<vb::Currency> counted, correction;
    // A RuntimeError from CompanyFigure leaves counted empty, which clears the figure columns
    // below, and may also leave correction empty.
    try {
        const vb::Currency previousComputed
            = existing ? CompanyFigure(previousDev + previousInteret, previousDateE, previousDevise) : vb::Currency();
        const vb::Currency now = CompanyFigure(m_montantDev + m_montantInteret, m_dateE, m_codeDevise);
        // Only a rate can make the row count otherwise than it was posted.
        const bool foreign = !previousDevise.isEmpty() && previousDevise != s.CompanyCurrency();
        // For a foreign previous currency: the stored figure minus what the old amount figures now
        // at its due day. Example: stored 110.00, now figuring 108.00, gives a correction of 2.00,
        // which is posted back as -2.00 when posting.
        correction = previousStored && foreign ? core::RoundDecimals(*previousStored - previousComputed, n) : vb::Currency();
        // Not posted: the figure moves by what the write would have posted.
        counted = m_provFic == QLatin1String("R") ? std::nullopt
            : posting ? std::optional(now) : std::optional(core::RoundDecimals(now + *correction, n));
    } catch (const vb::RuntimeError&) {
    }
    // R rows store no figure. A posting write stores the new figure; a write that does not post
    // stores the new figure plus the correction, keeping the gap to what the balance holds. Each
    // column is written only when the table has it.
    if (rs->fieldIndex(PostedFigureColumn()) >= 0)
        rs->setValue(PostedFigureColumn(), counted ? vb::Variant(*counted) : vb::Variant());
    if (rs->fieldIndex(PostedFigureDateColumn()) >= 0)
        rs->setValue(PostedFigureDateColumn(), counted ? DateForField(m_dateE) : vb::Variant());
    writeExtraValues(*rs, false);
    // Its links' payments count its side at its own date's rate: given another date or currency,
    // what they leave on the balance moves with it, also for links that settle nothing together
    // (a payment and its refund).
    const bool redated = existing && (previousDevise != m_codeDevise || !SameDay(previousDateE, m_dateE));
    const std::vector<std::pair<qint32, ClsReg::BalanceEffect>> linkedBefore
        = redated ? linkedPaymentEffects(m_numEch) : std::vector<std::pair<qint32, ClsReg::BalanceEffect>>();
    if (core::UpdateRecord(*rs, !m_messages) != core::WriteOk) {
        m_error = QStringLiteral("Erreur Update");
        return business::MajFailed;
    }
    if (!existing) {
        // The NumEch the database assigned to a new row is read back through the last-modified
        // bookmark.
        rs->setBookmark(rs->LastModified());
        m_numEch = FieldLong(*rs, "NumEch");
    }
    // If a later step returns before commit, KeepView's destructor restores m_read to this
    // snapshot. changedSinceRead then compares against the row as it was before the uncommitted
    // update.
    const std::optional<ReadRow> readBefore = m_read;
    keepRead(*rs, m_numEch);
    rs.reset();
    // A write rolled back leaves the object's view of the row as it was.
    struct KeepView {
        ClsEch* self;
        std::optional<ReadRow> before;
        bool done = false;
        ~KeepView()
        {
            if (!done)
                self->m_read = before;
        }
    } keepView { this, readBefore };
    // The automatic payment is made in the same transaction, after the row exists, so its link can
    // carry m_numEch.
    if (wanted && !autoPayment(majDuTiers))
        return business::MajFailed;

    // previous is the stored sum as is, while now is rounded to the company decimals.
    vb::Currency previous = previousDev + previousInteret;
    const vb::Currency now = core::RoundDecimals(m_montantDev + m_montantInteret, n);
    // The linked application converts each posting on its own: an amount in another currency is
    // given back whole and taken again whole, so that its converted total never drifts a cent.
    const QString company = s.CompanyCurrency();
    const bool converted = (!previousDevise.isEmpty() && previousDevise != company)
        || (!m_codeDevise.isEmpty() && m_codeDevise != company);
    const bool unchanged = previous == now && previousDevise == m_codeDevise
        && (!previousDateE.isDate() || !m_dateE.isDate() || previousDateE.dateValue() == m_dateE.dateValue());
    // The correction is posted first, in the company currency, to the previous party at the
    // previous due day.
    const bool moved = previousParty.typeTiers != m_typeTiers || previousParty.provApp != m_provApp
        || previousParty.code != m_code || previousParty.compte != m_compte;
    // What a corrected rate makes the old amount count otherwise than it was posted goes back too.
    if (posting && correction && !correction->isZero() && !postTo(previousParty, -*correction, previousDateE, company)) {
        m_error = QStringLiteral("Erreur sur mise à jour du client");
        return business::MajFailed;
    }
    // Three ways to post: a changed party gives the whole old amount back to the old party and
    // posts the new amount to the new one; a foreign currency on either side with any change
    // reverses the whole and posts anew; otherwise only the difference is posted. Example, same
    // currency, 100 to 120: +20.
    if (posting && moved) {
        // Given to another third party: the first one gets its amount back whole.
        if ((!previous.isZero() && !postTo(previousParty, -previous, previousDateE, previousDevise))
            || (!now.isZero() && !post(now, m_dateE, m_codeDevise))) {
            m_error = QStringLiteral("Erreur sur mise à jour du client");
            return business::MajFailed;
        }
    } else if (posting && converted && !previous.isZero() && !unchanged) {
        if (!post(-previous, previousDateE, previousDevise) || (!now.isZero() && !post(now, m_dateE, m_codeDevise))) {
            m_error = QStringLiteral("Erreur sur mise à jour du client");
            return business::MajFailed;
        }
    } else {
        // The old amount is converted into the new currency at the old due day, or today when it
        // had none, before taking the difference.
        if (!previous.isZero() && previousDevise != m_codeDevise)
            previous = receivablesServices().ConvertAmount(previous,
                previousDateE.isDate() ? previousDateE.dateValue() : vb::Today(), previousDevise, m_codeDevise, n);
        const vb::Currency change = core::RoundDecimals(now - previous, n);
        if (!change.isZero() && posting && !post(change, m_dateE, m_codeDevise)) {
            m_error = QStringLiteral("Erreur sur mise à jour du client");
            return business::MajFailed;
        }
    }
    // Each linked payment moves its balance effect from what it was before the write to what it is
    // now, with posting deciding whether the balance is touched.
    if (!linkedBefore.empty()) {
        ClsReg poster;
        poster.setRightsCheck(m_rightsCheck);
        for (const auto& [numRgl, before] : linkedBefore)
            if (!poster.followLinkedDueDate(before, poster.storedEffectOf(numRgl), posting)) {
                m_error = QStringLiteral("Erreur sur mise à jour du client");
                return business::MajFailed;
            }
    }
    if (!transaction.commit())
        return business::MajFailed;
    keepView.done = true;
    // Only after commit does the object take the settled amount, the row number and read mode, so
    // a new due date becomes a read one.
    m_montantRglDev = m_montantRglDevRead = settled;
    m_origin = m_numEch;
    m_mode = ModeRead;
    if (m_list)
        m_list->MajLigne();
    // MajSession records the document for VerifieRepartition's distribution check.
    MajSession();
    return business::MajWritten;
}

// Makes the payment that settles the due date in full and links the two. The payment is written
// twice: first to exist and get its number, then again after the Lien row so that its matched
// amount is recomputed from its links.
bool ClsEch::autoPayment(bool majDuTiers)
{
    const business::RecordServices& s = recordServices();
    ClsReg payment;
    payment.setRightsCheck(m_rightsCheck);
    payment.setVFlRegAuto(true);
    PaymentKeys keys;
    keys.provApp = m_provApp;
    keys.provFic = m_provFic;
    keys.typeTiers = m_typeTiers;
    keys.numGest = m_numGest;
    keys.numEcr = m_numEcr;
    keys.flagInit = ClsReg::ModeNew;
    if (!payment.Init(0, keys)) {
        m_error = payment.Meserreur();
        return false;
    }
    payment.SetMessage(false);
    // Its one link is this due date's, written below.
    payment.setLinksByCaller(true);
    // A bill's own payment, made by the due date's write under the due dates' right.
    payment.setWrittenUnderCallersRight(true);
    // The default journal of the type of third party and the mode ("BQUECL", ...).
    const QString journalKey = QStringLiteral("BQUE") + m_typeTiers + m_modeP;
    payment.setVJournal(m_journal.isEmpty() ? s.GetPref(journalKey) : m_journal);
    payment.setVRefDoc(m_refDoc);
    payment.setVCode(m_code);
    payment.setVCompte(m_compte);
    // Modes L and P are paid on the document day, every other mode on the due day.
    payment.setVDateR(oneOf(m_modeP, "LP") ? m_dateP : m_dateE);
    payment.setVDateE(m_dateE);
    payment.setVLibelle(m_libelle);
    payment.setVCodeDev(m_codeDevise);
    payment.setVModeP(m_modeP);
    payment.setVMtDev(m_montantDev);
    payment.setVMtPointe(m_montantDev);
    if (dueDateServices().copyBankDetails)
        dueDateServices().copyBankDetails(payment);
    // Posted, or not, as the due date itself is.
    const bool written = payment.Maj(false, majDuTiers) != business::MajFailed;
    // The automatic flag is turned off whether or not the write succeeded.
    payment.setVFlRegAuto(false);
    if (!written) {
        m_error = payment.Meserreur();
        return false;
    }
    std::unique_ptr<dao::Recordset> links
        = recordServices().Database()->OpenRecordset(QStringLiteral("Lien"), dao::dbOpenTable);
    links->setIndex(QStringLiteral("EcheanceReglement"));
    links->Seek(QStringLiteral("="), vb::Variant(m_numEch), vb::Variant(payment.vNumRgl()));
    // An existing link for this pair is left as it is, and the payment is not written again.
    if (links->NoMatch()) {
        links->AddNew();
        links->setValue(QStringLiteral("NumEch"), vb::Variant(m_numEch));
        links->setValue(QStringLiteral("NumRgl"), vb::Variant(payment.vNumRgl()));
        links->setValue(QStringLiteral("MontantRgl"), vb::Variant(m_montantDev));
        links->setValue(QStringLiteral("MontantECh"), vb::Variant(m_montantDev));
        if (core::UpdateRecord(*links, !m_messages) != core::WriteOk) {
            m_error = QStringLiteral("Erreur Update");
            return false;
        }
        links.reset();
        // The payment's matched amount is what its links hold, now this one.
        payment.setChanged(true);
        if (payment.Maj(false, majDuTiers) == business::MajFailed) {
            m_error = payment.Meserreur();
            return false;
        }
    }
    return true;
}

// Write without messages for outside callers: a zero amount or no due day deletes the due date
// instead of writing it.
bool ClsEch::Ecrit(bool majDuTiers)
{
    trace(QStringLiteral("Ecrit"), QStringLiteral("L_err") + m_error);
    m_messages = false;
    if (m_montantDev.isZero() || isBlank(m_dateE))
        return Supprime(0, {}, false, majDuTiers);
    return Maj(false, majDuTiers) != business::MajFailed;
}

// With idNumEch other than 0 the object is loaded first; with 0 it deletes what it already holds.
// The transaction lives in an inner scope, so it has ended before showRefusalUnderLock shows a
// refusal.
bool ClsEch::Supprime(qint32 idNumEch, const DueDateKeys& keys, bool fromList, bool majDuTiers, bool flagVerif)
{
    trace(QStringLiteral("Supprime"), QStringLiteral("L_Err=") + m_error);
    bool result = false;
    try {
        if (idNumEch != 0 && !Init(idNumEch, keys, false)) {
            trace(QStringLiteral("Supprime"), QStringLiteral("Fin L_Err=") + m_error);
            return false;
        }
        if (!classeInit())
            return false;
        if (!dueDateRightGranted(14, 17))
            return false;
        // Whether it is settled is read under the lock from the stored row, never from the screen.
        {
            m_refusedUnderLock.clear();
            forgetRefusedWrite();
            {
                business::RecordTransaction transaction(recordServices().Transactions());
                if (transaction.begun() && deleteInTransaction(fromList, majDuTiers, flagVerif)) {
                    // With a list, the document is remembered for the distribution check.
                    if (m_list)
                        MajSession();
                    result = transaction.commit();
                }
            }
            showRefusalUnderLock();
            if (!result)
                keepRefusedWriteReason(QStringLiteral("Supprime"));
        }
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("Supprime"), e);
        result = false;
    }
    trace(QStringLiteral("Supprime"), QStringLiteral("Fin L_Err=") + m_error);
    return result;
}

bool ClsEch::deleteInTransaction(bool fromList, bool majDuTiers, bool flagVerif)
{
    std::unique_ptr<dao::Recordset> rs = openDueDates();
    const bool found = m_origin != 0 ? seekNumber(*rs, m_origin)
                                     : seekDocument(*rs, m_provApp, m_provFic, m_typeTiers, m_numGest, m_numEcr, m_numero);
    // A row already gone returns fromList, so a list deletion still removes its line.
    if (!found)
        return fromList;
    const qint32 number = FieldLong(*rs, "NumEch");
    // A screen read before another station changed the row deletes nothing.
    if (changedSinceRead(*rs, number)) {
        m_refusedUnderLock = QStringLiteral("Les données ont été mises à jour par une autre tâche.");
        m_refusedTitle = QStringLiteral("Supprimer");
        return false;
    }
    // Under the lock, from the row as stored: the object may have been read before a payment
    // settled it, or have had its amount set to 0 by the caller.
    const vb::Currency storedSettled = FieldAmount(*rs, "montantRglDev");
    if (flagVerif && !storedSettled.isZero()) {
        m_refusedUnderLock = QStringLiteral("Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=")
            + settledText(storedSettled) + QStringLiteral(">") + QStringLiteral("@Vous ne pouvez pas la supprimer.");
        m_refusedTitle = QStringLiteral("Supprimer");
        return false;
    }
    // What the balance took for the due date is what its row holds, whatever the object says now.
    const Party party { FieldText(*rs, "TypeTiers"), FieldText(*rs, "Provapp"), FieldText(*rs, "Code"),
        FieldText(*rs, "Compte") };
    const vb::Variant dateE = FieldDateValue(*rs, "DateE");
    // R rows never posted, so nothing goes back for them.
    const bool posted = FieldText(*rs, "provFic") != QLatin1String("R");
    const QString devise = FieldText(*rs, "CodeDevise");
    const vb::Currency whole = FieldAmount(*rs, "MontantDev") + FieldAmount(*rs, "MontantInteret");
    const vb::Currency amount = core::RoundDecimals(-whole, decimals());
    const std::optional<vb::Currency> stored = StoredPostedFigure(*rs);
    rs.reset();
    // A rate corrected since: what the old amount counts otherwise today goes back too.
    vb::Currency correction;
    if (stored && posted && majDuTiers && !devise.isEmpty() && devise != recordServices().CompanyCurrency()) {
        try {
            correction = core::RoundDecimals(*stored - CompanyFigure(whole, dateE, devise), decimals());
        } catch (const vb::RuntimeError&) {
        }
    }
    // The reversal uses the stored party, date and currency: 100 plus 5 of interest posts -105,
    // and any rate correction goes back first in the company currency.
    if (posted && majDuTiers
        && ((!correction.isZero() && !postTo(party, -correction, dateE, recordServices().CompanyCurrency()))
            || (!amount.isZero() && !postTo(party, amount, dateE, devise)))) {
        m_error = QStringLiteral("Erreur sur mise à jour du client");
        return false;
    }
    // Links go with the due date in every case: a row left behind would settle nothing.
    if (!SupprimeLiens(number, majDuTiers))
        return false;
    // With fromList the Echeance row is not deleted here; SupprimeFromQelListe calls list->Delete
    // in the same transaction.
    if (fromList)
        return true;
    // Sought again by number on a fresh recordset after the links' work. A row already gone counts
    // as deleted.
    rs = openDueDates();
    if (!seekNumber(*rs, number))
        return true;
    return core::DeleteRecord(*rs, !m_messages) == core::WriteOk;
}

// In modes L and P the linked payment is the bill's own and is deleted. In every other mode only
// the matching is undone and the payment's matched amount reduced.
bool ClsEch::SupprimeLiens(qint32 numEch, bool majDuTiers)
{
    std::shared_ptr<dao::Database> db;
    try {
        db = companyDatabase();
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("SupprimeLiens"), e);
        return false;
    }
    std::unique_ptr<dao::Recordset> due = db->OpenRecordset(
        QStringLiteral("Select ModeP From Echeance Where NumEch = ") + JetQuote::integer(numEch), dao::dbOpenSnapshot);
    // No due date row means there are no links to handle.
    if (due->isEOF())
        return true;
    const QString mode = FieldText(*due, "ModeP");
    due.reset();
    struct Link {
        qint32 numRgl;
        vb::Currency montantRgl;
    };
    // All links are read before the loop, which deletes and edits Lien rows.
    std::vector<Link> links;
    {
        std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
            QStringLiteral("SELECT NumRgl, MontantRgl FROM Lien WHERE NumEch = ") + JetQuote::integer(numEch)
                + QStringLiteral(" ORDER BY NumRgl"),
            dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            links.push_back({ FieldLong(*rs, "NumRgl"), FieldAmount(*rs, "MontantRgl") });
    }
    business::RecordTransaction transaction(recordServices().Transactions());
    if (!transaction.begun())
        return false;
    for (const Link& link : links) {
        ClsReg payment;
        payment.setRightsCheck(m_rightsCheck);
        payment.SetMessage(m_messages);
        // A payment that cannot be loaded counts as gone, and its Lien row is deleted directly.
        if (!payment.Init(link.numRgl)) {
            // The payment is gone: only the link is left to remove.
            db->Execute(QStringLiteral("DELETE FROM Lien WHERE NumEch = ") + JetQuote::integer(numEch)
                + QStringLiteral(" AND NumRgl = ") + JetQuote::integer(link.numRgl));
            continue;
        }
        if (oneOf(mode, "LP")) {
            payment.setException(QStringLiteral("*"));
            // The bill's own payment goes with its due date, under the due dates' right, but never
            // once the bank or the accounting holds it.
            payment.setWrittenUnderCallersRight(true);
            payment.setKeptOnceAccounted(true);
            // Its refusal is the due date's, shown once the lock is given back.
            payment.SetMessage(false);
            if (!payment.Supprime(link.numRgl, {}, false, majDuTiers)) {
                refuseUnderLock(payment);
                // Returning here leaves this function's transaction uncommitted; the refusal is
                // kept to be shown after the lock.
                return false;
            }
            continue;
        }
        // A payment spread over this due date and others (a credit note among them) would be left
        // matched beyond its amount or against its sign by its other links alone: its whole
        // matching goes, as it was made.
        vb::Currency others, paid;
        {
            std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
                QStringLiteral("SELECT (SELECT Sum(MontantRgl) FROM Lien WHERE NumRgl = %1 AND NumEch <> %2), MontantDev "
                               "FROM Reglement WHERE NumRgl = %1")
                    .arg(JetQuote::integer(link.numRgl), JetQuote::integer(numEch)),
                dao::dbOpenSnapshot);
            if (!rs->isEOF()) {
                others = rs->value(0).isNull() ? vb::Currency() : rs->value(0).toCurrency();
                paid = rs->value(1).isNull() ? vb::Currency() : rs->value(1).toCurrency();
            }
        }
        // For a payment of 100 whose other links hold 80, only this link goes. Other links holding
        // 120 or -10 would exceed or reverse it, so every link goes (0 is passed). For a negative
        // payment the bounds flip: all go when others is positive or below paid.
        const bool whole = paid >= vb::Currency() ? (others < vb::Currency() || others > paid)
                                                  : (others > vb::Currency() || others < paid);
        if (!payment.SupprimeLienEcheance(whole ? 0 : numEch, majDuTiers)) {
            m_error = payment.Meserreur();
            return false;
        }
        std::unique_ptr<dao::Recordset> pays = db->OpenRecordset(QStringLiteral("Reglement"), dao::dbOpenTable);
        pays->setIndex(QStringLiteral("NumRgl"));
        pays->Seek(QStringLiteral("="), vb::Variant(link.numRgl));
        if (!pays->NoMatch()) {
            pays->Edit();
            // The matched amount drops by this link's amount, or to 0 when every link went.
            // Example: 150 matched with a link of 50 leaves 100.
            const vb::Currency pointe = whole
                ? vb::Currency()
                : core::RoundDecimals(FieldAmount(*pays, "montantpointe") - link.montantRgl, decimals());
            pays->setValue(QStringLiteral("montantpointe"), vb::Variant(pointe));
            // A payment no longer fully matched loses its settled flag, except one flagged
            // flProvCaisse.
            if (pointe != FieldAmount(*pays, "MontantDev") && !FieldFlag(*pays, "flProvCaisse"))
                pays->setValue(QStringLiteral("flrg"), vb::Variant(false));
            if (core::UpdateRecord(*pays, !m_messages) != core::WriteOk)
                return false;
        }
    }
    return transaction.commit();
}

// A refusal without text is dropped, and the title defaults to the delete title.
void ClsEch::refuseUnderLock(ClsReg& payment)
{
    const QString title = payment.refusedTitle();
    const QString text = payment.Meserreur();
    if (text.isEmpty())
        return;
    m_error = text;
    m_refusedUnderLock = text;
    m_refusedTitle = title.isEmpty() ? QStringLiteral("Supprimer") : title;
}

// Creates, updates or removes the due date with number numero on a document, without messages.
bool ClsEch::AddMajFacture(const QString& provApp, const QString& provFic, const QString& typeTiers,
    const QString& idEch, int numero, vb::Currency amount)
{
    DueDateKeys keys;
    SetDocumentKeys(keys, provApp, provFic, typeTiers, idEch);
    keys.numero = numero;
    keys.flagInit = ModeNewFree;
    m_messages = false;
    if (!Init(0, keys))
        return false;
    // A zero amount removes the due date, and succeeds at once when none exists.
    if (amount.isZero())
        return m_numEch == 0 || Supprime(0, {}, false);
    setVMtDev(amount);
    return Maj() != business::MajFailed;
}

// Accounting entries are right-justified to 8 characters so the key has a fixed width.
// VerifieRepartition reads the three letters back from the front and the key from after the bar.
QString ClsEch::documentKey() const
{
    const QString key = m_provApp == QLatin1String("C") ? QString::number(m_numEcr).rightJustified(8, QLatin1Char(' '))
                                                        : m_numGest;
    return m_provApp + m_provFic + m_typeTiers + QLatin1Char('|') + key;
}

void ClsEch::MajSession()
{
    // Under automation, documents are not tracked for the distribution check.
    if (recordServices().AutomationServer())
        return;
    const QString key = documentKey();
    if (!m_changedDocuments.contains(key))
        m_changedDocuments << key;
}

// For each document changed this session, compares the sum of its due dates and interest with the
// document amount. Answer 1 keeps the documents not yet found balanced and returns false, answer 3
// forgets them all and returns true, and any other answer goes on to the next document.
bool ClsEch::VerifieRepartition()
{
    if (recordServices().GetPref(QStringLiteral("ECHVER")) == QLatin1String("N"))
        return true;
    const int n = decimals();
    QStringList remaining = m_changedDocuments;
    for (const QString& entry : m_changedDocuments) {
        const int bar = entry.indexOf(QLatin1Char('|'));
        // An entry whose bar does not follow the three letters is skipped but stays in the
        // remaining list.
        if (bar < 3)
            continue;
        const QString provApp = entry.mid(0, 1);
        const QString provFic = entry.mid(1, 1);
        const QString typeTiers = entry.mid(2, 1);
        const QString key = entry.mid(bar + 1);
        const bool compta = provApp == QLatin1String("C");
        const QString keyField = compta ? QStringLiteral("NumEcr") : QStringLiteral("NumGest");
        const QString keyValue = compta ? JetQuote::integer(key.trimmed().toLongLong()) : JetQuote::text(key);
        std::unique_ptr<dao::Recordset> sum = recordServices().Database()->OpenRecordset(
            QStringLiteral("Select Sum(MontantInteret) as MtInteret, Sum(Echeance.MontantDev) as reparti From Echeance "
                           "Where Typetiers = ")
                + JetQuote::text(typeTiers) + QStringLiteral(" AND Echeance.ProvApp = ") + JetQuote::text(provApp)
                + QStringLiteral(" AND ProvFic= ") + JetQuote::text(provFic) + QStringLiteral(" AND  Echeance.")
                + keyField + QStringLiteral(" = ") + keyValue,
            dao::dbOpenSnapshot);
        vb::Currency reparti, interet;
        if (!sum->isEOF()) {
            reparti = FieldAmount(*sum, "reparti");
            interet = FieldAmount(*sum, "MtInteret");
        }
        SourceDocument doc;
        doc = dueDateServices().ReadDocument(provApp, provFic, typeTiers, compta ? QString() : key,
                compta ? key.trimmed().toInt() : 0, compta ? QString() : key, true);
        // Example: a document of 1,000.00 with due dates of 900.00 and interest of 20.00 leaves
        // 80.00 to distribute.
        const vb::Currency difference = core::RoundDecimals(doc.amount - reparti - interet, n);
        // A document that can no longer be read leaves the list, like a balanced one.
        if (!doc.found || difference.isZero()) {
            remaining.removeAll(entry);
            continue;
        }
        const QString description = QStringLiteral("du document @") + QStringLiteral(" référence ") + doc.reference
            + QStringLiteral(" en  date du ") + vb::Format(doc.date, QStringLiteral("dd/mm/yy"));
        const int answer = recordServices().ShowMessage(QStringLiteral("?#La  somme des  échéances ") + description
                + QStringLiteral(" n'est pas@ égale au montant facturé.")
                + QStringLiteral("@Les échéances doivent  être modifiées pour@ un montant de ")
                + vb::Format(vb::Variant(difference), QStringLiteral("#,##0.00")) + QStringLiteral(".")
                + QStringLiteral("@@Vous voulez : @- Modifier l'échéancier,@- Poursuivre la vérification avant de "
                                 "quitter,@- Quitter sans vérification ?"),
            QStringLiteral("Répartition des échéances"), QStringLiteral("+-&Modifier;&Poursuivre;&Quitter"));
        if (answer == 1) {
            m_changedDocuments = remaining;
            return false;
        }
        if (answer == 3) {
            m_changedDocuments.clear();
            return true;
        }
    }
    m_changedDocuments.clear();
    return true;
}

// Deletes the marked rows, or the current row when none is marked. Messages show only when at most
// one row is marked, and the caller's message setting is restored at the end.
void ClsEch::SupprimeFromQelListe(business::RecordList* list)
{
    if (!list || !classeInit())
        return;
    if (!list->ConfirmListAction(QStringLiteral("suppression"), QStringLiteral("échéance"), false))
        return;
    const bool messages = m_messages;
    const int marked = list->NbrSelect();
    const bool customers = m_typeTiers != QLatin1String("F");
    const int type = customers ? 14 : 17;
    const std::vector<int> related = customers ? std::vector<int> { 14, 13 } : std::vector<int> { 17, 16 };
    m_messages = marked < 2;
    list->SynchroAff(false);
    const int rows = marked > 0 ? marked : 1;
    if (marked > 0)
        list->MoveFirst();
    for (int i = 0; i < rows; ++i) {
        const vb::Variant id = list->GetID();
        if (id.isNull() || id.isEmpty()) {
            list->MoveNext();
            continue;
        }
        const qint32 number = id.toLong();
        const QString refusal = dueDateServices().ReserveRecord(type, number, related);
        if (!refusal.isEmpty()) {
            recordServices().ShowMessage(QStringLiteral("!#") + refusal,
                QStringLiteral("Accès refusé - Suppression Echéance ") + QString::number(number));
            list->MoveNext();
            continue;
        }
        // The due date, its links, its balance and the list's row go together or not at all.
        bool deleted = false;
        {
            business::RecordTransaction transaction(recordServices().Transactions());
            // Each row is reserved, then the due date work and the list line's removal (Delete
            // returning 0) must both succeed before commit. The reservation is released in every
            // case.
            deleted = transaction.begun() && Supprime(number, {}, true) && list->Delete() == 0
                && transaction.commit();
        }
        dueDateServices().ReleaseRecord(type, number);
        if (!deleted)
            list->MoveNext();
    }
    list->SynchroAff(true);
    m_messages = messages;
}

QString ClsEch::RegleSelection(business::RecordList* list)
{
    // Settling writes payments: the payments' updating right, whichever path asked for it.
    if (!rightGranted(m_typeTiers == QLatin1String("F") ? 62 : 59)) {
        refuse(business::RecordServices::forbiddenText().mid(2), QStringLiteral("Droit d'accès"));
        return {};
    }
    qint32 firstNumber = 0;
    const QString stop = PrepareSettlement(list, firstNumber);
    if (stop.isEmpty() && firstNumber != 0) {
        showSettlement(firstNumber);
        // The settled amounts changed under the list; it is gone if closed meanwhile.
        if (m_list)
            m_list->MajLigne();
    }
    return stop;
}

// Returns a refusal text, or an empty text with firstNumber set when a payment is ready; empty
// with firstNumber 0 means a load failed silently. Several marked rows must share type, code and
// account, and none may be fully settled.
QString ClsEch::PrepareSettlement(business::RecordList* list, qint32& firstNumber)
{
    firstNumber = 0;
    if (!list)
        return {};
    const int marked = list->NbrSelect();
    // One marked row is the one settled, wherever the cursor stands.
    if (marked == 1)
        list->MoveFirst();
    const vb::Variant first = list->GetID();
    // With no row marked, the current row is used; an empty current row means the list is empty.
    if (marked == 0 && (first.isNull() || first.isEmpty()))
        return QStringLiteral("Règlement automatique impossible : @La liste est vide...");
    m_payment = std::make_unique<ClsReg>();
    m_payment->setRightsCheck(m_rightsCheck);
    // A new payment of the due dates' third party: never one found by their document.
    auto newPayment = [&] {
        PaymentKeys keys;
        keys.provApp = m_provApp;
        keys.provFic = m_provFic;
        keys.typeTiers = m_typeTiers;
        keys.flagInit = ClsReg::ModeNew;
        return m_payment->Init(0, keys);
    };
    // A single due date is settled through InitEch, which fills the payment from it.
    if (marked <= 1) {
        if (!Init(first.toLong(), {}, false) || !newPayment() || !m_payment->InitEch(m_numEch))
            return {};
        m_payment->setChosenDueDates({ m_numEch });
        m_payment->setSettlementMode();
        firstNumber = m_numEch;
        return {};
    }
    const int n = decimals();
    list->MoveFirst();
    QString typeTiers;
    QString code;
    QString compte;
    QString currency;
    struct Owed {
        vb::Currency rest;
        QString devise;
    };
    std::vector<Owed> owed;
    QString note;
    std::vector<qint32> chosen;
    for (int i = 0; i < marked; ++i) {
        const vb::Variant id = list->GetID();
        if (!Init(id.toLong(), {}, false))
            return QStringLiteral("Règlement automatique impossible : @La liste est vide...");
        if (i == 0) {
            typeTiers = m_typeTiers;
            code = m_code;
            compte = m_compte;
            const QString third = dueDateServices().thirdPartyCurrency
                ? dueDateServices().thirdPartyCurrency(m_typeTiers, m_provApp, m_compte)
                : QString();
            currency = third.isEmpty() ? recordServices().CompanyCurrency() : third;
        } else if (m_typeTiers != typeTiers || m_code != code || m_compte != compte) {
            // The account alone tells no one apart: it may be empty.
            return QStringLiteral("Règlement automatique impossible : @Les échéances sélectionnées ne @concernent pas "
                                  "toutes le même tiers.");
        }
        // A due date with nothing left to pay stops the whole grouped settlement.
        const vb::Currency rest = RemainingDue(m_montantDev, m_montantInteret, m_montantRglDev, n);
        if (rest.isZero())
            return QStringLiteral("Règlement automatique impossible : @L'échéance ou l'une des échéances "
                                  "@sélectionnée(s) fait déjà l'objet d'un @règlement.");
        owed.push_back({ rest, m_codeDevise });
        note += QStringLiteral("Règlement Echéance ") + m_refDoc + QStringLiteral("\r\n");
        chosen.push_back(m_numEch);
        // The cursor stays on the last marked row.
        if (i + 1 < marked)
            list->MoveNext();
    }
    // The object ends on the first due date, whose keys the new payment takes.
    if (!Init(chosen.front(), {}, false) || !newPayment())
        return {};
    if (!m_payment->InitEch(chosen.front()))
        return {};
    // At the payment's date, the rate its links will use: each due date is proposed in full.
    const vb::Variant dateR = m_payment->vDateR();
    vb::Currency total;
    // Each remainder is converted into the payment currency and rounded on its own before summing.
    for (const Owed& o : owed)
        total += core::RoundDecimals(PaymentSideAmount(receivablesServices(), o.rest, o.devise, currency,
                                         dateR.isDate() ? dateR.dateValue() : vb::Today(), n),
            n);
    m_payment->setVMtRglAuto(total);
    m_payment->setVLibelleComp(QStringLiteral("Règlement groupé client ") + compte);
    m_payment->setVNoteComp(note);
    m_payment->setVCodeDev(currency);
    // One payment for all of them: their total, text and note.
    m_payment->setVMtDev(total);
    // The text is cut to 60 characters.
    m_payment->setVLibelle(m_payment->vLibelleComp().left(60));
    m_payment->setVNote(m_payment->vNoteComp());
    m_payment->setChosenDueDates(chosen);
    m_payment->setSettlementMode();
    firstNumber = chosen.front();
    return {};
}

// Once the payment window returns, the due date is reloaded without messages. A failed reload,
// when the row is gone, is ignored.
void ClsEch::showSettlement(qint32 numEch)
{
    m_payment->Affiche(nullptr);
    // The due date as the payment left it, when it still exists.
    const bool messages = m_messages;
    m_messages = false;
    Init(numEch, {}, false);
    m_messages = messages;
}

void ClsEch::saveBoxes(const QString& listType) const
{
    if (!m_boxes.empty())
        business::SaveListBoxes(listType, m_boxes);
}

// Acts only for the LECHC and LECHF lists. Index -1 follows the cursor, 1 checks the distribution
// and leaves, 2 prepares a new due date, 3 shows the current one, 4 deletes, 6 prints, 8 settles,
// and 10 to 19 toggle filter boxes.
void ClsEch::FromQELListe(business::RecordList* list, const QString& listType, int index)
{
    const bool customers = listType.compare(QLatin1String("LECHC"), Qt::CaseInsensitive) == 0;
    if (!customers && listType.compare(QLatin1String("LECHF"), Qt::CaseInsensitive) != 0)
        return;
    const QString type = customers ? QStringLiteral("C") : QStringLiteral("F");
    if (m_boxes.empty())
        m_boxes = business::LoadListBoxes(listType);
    m_list = list;
    if (m_typeTiers.isEmpty())
        m_typeTiers = type;
    const vb::Variant id = list ? list->GetID() : vb::Variant::null();
    const qint32 number = id.isNull() || id.isEmpty() ? 0 : id.toLong();
    const int reserveType = customers ? 13 : 16;
    const std::vector<int> related = customers ? std::vector<int> { 13, 14 } : std::vector<int> { 16, 17 };
    // Holds at most one reservation. A new number is reserved before the old one is released, so a
    // refused reservation keeps the current one, and the number already held is not reserved
    // again.
    auto reserve = [&](qint32 numEch) {
        if (numEch == m_reserved)
            return true;
        const QString refusal = dueDateServices().ReserveRecord(reserveType, numEch, related);
        if (!refusal.isEmpty()) {
            recordServices().ShowMessage(QStringLiteral("!#") + refusal, QStringLiteral("Accès refusé"));
            return false;
        }
        if (m_reserved != 0)
            dueDateServices().ReleaseRecord(m_reservedType, m_reserved);
        m_reserved = numEch;
        m_reservedType = reserveType;
        return true;
    };
    auto release = [&] {
        if (m_reserved != 0)
            dueDateServices().ReleaseRecord(m_reservedType, m_reserved);
        m_reserved = 0;
    };
    switch (index) {
    case 1:
        // A failed distribution check blocks the list window from unloading.
        if (!VerifieRepartition()) {
            if (auto* w = dynamic_cast<business::ListWindowRecordList*>(list))
                w->window().setNoUnload(true);
            return;
        }
        saveBoxes(listType);
        FermeFenetres();
        release();
        m_list = nullptr;
        break;
    case -1:
        // A cursor move reloads only when the edit window is loaded and the row differs from the
        // one shown.
        if (m_window && m_window->isLoaded() && number != 0 && number != m_numEch && reserve(number)
            && Init(number))
            m_window->AfficheDonnees(m_mode);
        break;
    case 2: {
        release();
        DueDateKeys keys;
        keys.typeTiers = type;
        keys.flagInit = ModeNew;
        if (Init(0, keys))
            Affiche(nullptr);
        break;
    }
    case 3:
        if (number != 0 && reserve(number) && Init(number)) {
            Affiche(nullptr);
            // When no edit window remains after Affiche, the reservation is given back.
            m_changed = false;
            if (!m_window)
                release();
        }
        break;
    case 4:
        m_typeTiers = type;
        SupprimeFromQelListe(list);
        break;
    case 6:
        if (list)
            list->PrintList();
        break;
    case 8: {
        const QString stop = RegleSelection(list);
        if (!stop.isEmpty())
            recordServices().ShowMessage(QStringLiteral("!#") + stop, QStringLiteral("Règler"));
        break;
    }
    default:
        if (index >= 10 && index <= 19) {
            // The box is toggled and the list filter rebuilt from the third-party type as the
            // principal condition plus the boxes' condition.
            m_boxes[index] = !m_boxes[index];
            if (auto* w = dynamic_cast<business::ListWindowRecordList*>(list)) {
                const QString principal = QStringLiteral("(Echeance.TypeTiers = '") + type + QStringLiteral("')");
                w->window().AddWherePrincipal(principal);
                w->window().AddWhere(business::DueDateBoxCondition(m_boxes));
            }
        }
        break;
    }
}

namespace {

// where is inserted as given, and callers quote its values with JetQuote.
std::vector<qint32> dueDateNumbers(const QString& where)
{
    std::vector<qint32> found;
    std::unique_ptr<dao::Recordset> rs = companyDatabase()->OpenRecordset(
        QStringLiteral("SELECT NumEch FROM Echeance WHERE ") + where + QStringLiteral(" ORDER BY NumEch"),
        dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        found.push_back(rs->value(0).toLong());
    return found;
}

// An application code with no known letter is used, upper-cased, as the letter itself.
QString letterOf(const QString& appProv)
{
    const QString letter = link::SourceAppLetter(appProv);
    return letter.isEmpty() ? appProv.toUpper() : letter;
}

// Accounting third parties are matched by account, every other source by code.
QString thirdPartyWhere(const QString& letter, const QString& typeTiers, const QString& codeTiers)
{
    return QStringLiteral("TypeTiers = ") + JetQuote::text(typeTiers)
        + (letter == QLatin1String("C") ? QStringLiteral(" AND Compte = ") : QStringLiteral(" AND Code = "))
        + JetQuote::text(codeTiers);
}

} // namespace

bool ClsEch::Existe(const QString& appProv, const QString& provFic, const QString& typeTiers, const QString& idEch, int numero)
{
    return Lit(appProv, provFic, typeTiers, idEch, numero);
}

// By number, the row found must carry that exact number; by document, a numero of 0 never matches.
// Init in ModeNewFree returns true even when nothing is found, so m_numEch tells a real row.
bool ClsEch::Lit(const QString& appProv, const QString& provFic, const QString& typeTiers, const QString& idEch,
    int numero, qint32 idNumEch)
{
    m_messages = false;
    if (idNumEch != 0)
        return Init(idNumEch) && m_numEch == idNumEch;
    const QString letter = letterOf(appProv);
    DueDateKeys keys;
    SetDocumentKeys(keys, letter, provFic, typeTiers, idEch);
    keys.numero = numero;
    keys.flagInit = ModeNewFree;
    return numero != 0 && Init(0, keys) && m_numEch != 0;
}

bool ClsEch::LitFirst(const QString& appProv, const QString& typeTiers, const QString& codeTiers)
{
    m_messages = false;
    if (typeTiers.isEmpty())
        return false;
    try {
        const std::vector<qint32> rows = dueDateNumbers(thirdPartyWhere(letterOf(appProv), typeTiers, codeTiers));
        // The lowest NumEch of the third party is read, and Init must land on that very row.
        return !rows.empty() && Init(rows.front()) && m_numEch == rows.front();
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

// With a list, moves its cursor and returns the new row's number. Without one, lists the third
// party's due dates by number: with rows 5, 8 and 12, id 8 gives 12, id 12 gives 0, and an id not
// listed, such as 3, gives 5.
bool ClsEch::SUIVANT(const QString& appProv, const QString& typeTiers, const QString& codeTiers, qint32& idNumEch)
{
    m_messages = false;
    if (m_list) {
        m_list->MoveNext();
        const vb::Variant id = m_list->GetID();
        idNumEch = id.isNull() || id.isEmpty() ? 0 : id.toLong();
        return idNumEch != 0;
    }
    try {
        const std::vector<qint32> rows = dueDateNumbers(thirdPartyWhere(letterOf(appProv), typeTiers, codeTiers));
        qint32 next = rows.empty() ? 0 : rows.front();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == idNumEch)
                next = i + 1 < rows.size() ? rows[i + 1] : 0;
        idNumEch = next;
    } catch (const vb::RuntimeError&) {
        idNumEch = 0;
    }
    return idNumEch != 0;
}

bool ClsEch::LitSuivante(const QString& appProv, const QString& typeTiers, const QString& codeTiers, qint32& idNumEch)
{
    return SUIVANT(appProv, typeTiers, codeTiers, idNumEch) && Init(idNumEch) && m_numEch == idNumEch;
}

bool ClsEch::PositFirst(const QString& appProv, const QString& provFic, const QString& typeTiers, const QString& idEch)
{
    m_messages = false;
    const QString letter = letterOf(appProv);
    try {
        const std::vector<qint32> rows = dueDateNumbers(QStringLiteral("TypeTiers = ") + JetQuote::text(typeTiers)
            + QStringLiteral(" AND provFic = ") + JetQuote::text(provFic)
            + (letter == QLatin1String("C") ? QStringLiteral(" AND NumEcr = ") + JetQuote::integer(idEch.toLongLong())
                                            : QStringLiteral(" AND NumGest = ") + JetQuote::text(idEch)));
        return !rows.empty() && Init(rows.front()) && m_numEch == rows.front();
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

// Without a list, goes to the highest number below the current one across all due dates, not only
// the third party's.
bool ClsEch::Precedent()
{
    m_messages = false;
    if (m_list) {
        m_list->MovePrevious();
        return true;
    }
    try {
        const std::vector<qint32> rows = dueDateNumbers(QStringLiteral("NumEch < ") + JetQuote::integer(m_numEch));
        if (rows.empty() || !Init(rows.back()))
            return false;
        if (m_window)
            m_window->AfficheDonnees(m_mode);
        return true;
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

QString ClsEch::QelListeSql() const
{
    return business::ListQuerySql(m_typeTiers == QLatin1String("F") ? QStringLiteral("LECHF") : QStringLiteral("LECHC"));
}

} // namespace fo::receivables
