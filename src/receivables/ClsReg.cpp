// Payments: load, prepare from a due date, check, write and delete a row of "Reglement".
#include "ClsReg.h"
#include "ClsEch.h"

#include "DueDateSettlement.h"
#include "PointageAuto.h"
#include "Spreading.h"
#include "ReceivablesRules.h"
#include "receivables/PostedFigures.h"
#include "app/shared/RibKey.h"
#include "business/BusinessHelpers.h"
#include "business/CodeTable.h"
#include "business/RecordCodes.h"
#include "business/RecordList.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "business/RecordWindow.h"
#include "core/data/DataAccess.h"
#include "core/data/DatabaseTransactions.h"
#include "platform/dao/DaoError.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <algorithm>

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

// The preference of the default journal of a type of third party and a payment mode ("BQUECV").
QString defaultJournalKey(const QString& typeTiers, const QString& modeP)
{
    return QStringLiteral("BQUE") + typeTiers + modeP;
}

vb::Currency sumOfRgl(const std::vector<ClsReg::WrittenLink>& links)
{
    vb::Currency sum;
    for (const ClsReg::WrittenLink& link : links)
        sum += link.montantRgl;
    return sum;
}

// A purge that took a payment's due dates and kept the payment flags it and leaves its matched
// amount as it was: the part with no link left, measured on a row and the links it was written
// with.
vb::Currency PurgedMatchedPart(const dao::Recordset& rs, vb::Currency linked)
{
    if (!FieldFlag(rs, "flpurge"))
        return {};
    const vb::Currency part = FieldAmount(rs, "montantpointe") - linked;
    return part.isNegative() ? vb::Currency() : part;
}

bool before(const vb::Variant& a, const vb::Variant& b)
{
    return a.isDate() && b.isDate() && a.dateValue().datePart() < b.dateValue().datePart();
}

// The fields a payment's write sets or reads back, in the order of writtenFieldNames(): their
// places are found once for the recordsets of the table, not at every payment.
namespace written {
enum Field : int {
    Cheque, Code, CodeDevise, Compte, DateA, DateR, DateE, FlAvoir, FlImpaye, fltransfertannexe, FlLien,
    flrembourse, FlTransfert, flpurge, HsPlace, Accept, Journal, Libelle, ModeP, MontantDev, montantpointe,
    flrg, note, NumGest, NumEcr, Numremise, TypeRemise, provFic, Provapp, Refdoc, Refbancaire, Domi, Rib1,
    Rib2, Rib3, Rib4, TypeTiers, datedermodif, flProvCaisse, FlAcompte, typeecart, NumRgl,
};
} // namespace written

const std::vector<QLatin1String>& writtenFieldNames()
{
    static const std::vector<QLatin1String> names {
        QLatin1String("Cheque"), QLatin1String("Code"), QLatin1String("CodeDevise"), QLatin1String("Compte"),
        QLatin1String("DateA"), QLatin1String("DateR"), QLatin1String("DateE"), QLatin1String("FlAvoir"),
        QLatin1String("FlImpaye"), QLatin1String("fltransfertannexe"), QLatin1String("FlLien"),
        QLatin1String("flrembourse"), QLatin1String("FlTransfert"), QLatin1String("flpurge"),
        QLatin1String("HsPlace"), QLatin1String("Accept"), QLatin1String("Journal"), QLatin1String("Libelle"),
        QLatin1String("ModeP"), QLatin1String("MontantDev"), QLatin1String("montantpointe"),
        QLatin1String("flrg"), QLatin1String("note"), QLatin1String("NumGest"), QLatin1String("NumEcr"),
        QLatin1String("Numremise"), QLatin1String("TypeRemise"), QLatin1String("provFic"),
        QLatin1String("Provapp"), QLatin1String("Refdoc"), QLatin1String("Refbancaire"), QLatin1String("Domi"),
        QLatin1String("Rib1"), QLatin1String("Rib2"), QLatin1String("Rib3"), QLatin1String("Rib4"),
        QLatin1String("TypeTiers"), QLatin1String("datedermodif"), QLatin1String("flProvCaisse"),
        QLatin1String("FlAcompte"), QLatin1String("typeecart"), QLatin1String("NumRgl"),
    };
    return names;
}

// As FieldText, FieldFlag, FieldDateValue and FieldAmount, by place.
QString textAt(const dao::Recordset& rs, int place)
{
    const vb::Variant v = rs.value(place);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

bool flagAt(const dao::Recordset& rs, int place)
{
    const vb::Variant v = rs.value(place);
    return !v.isNull() && v.toBool();
}

vb::Variant dateAt(const dao::Recordset& rs, int place)
{
    const vb::Variant v = rs.value(place);
    return v.isNull() ? vb::Variant() : v;
}

vb::Currency amountAt(const dao::Recordset& rs, int place)
{
    const vb::Variant v = rs.value(place);
    return v.isNull() ? vb::Currency() : v.toCurrency();
}

} // namespace

ClsReg::ClsReg()
    : DocumentRecord(QStringLiteral("ClsReg"), 9)
{
    razVarLoc();
}

void ClsReg::razVarLoc()
{
    m_mode = ModeRead;
    m_messages = true;
    m_changed = false;
    m_exception.clear();
}

bool ClsReg::classeInit()
{
    return initClass([this] { return openPayments(); });
}

std::unique_ptr<dao::Recordset> ClsReg::openPayments() const
{
    return business::OpenIndexedTable(QStringLiteral("Reglement"), QStringLiteral("NumRgl"));
}

bool ClsReg::seekNumber(dao::Recordset& rs, qint32 numRgl) const
{
    return business::SeekNumber(rs, QStringLiteral("NumRgl"), numRgl);
}

bool ClsReg::hasDocumentKey(const QString& provApp, const QString& numGest, qint32 numEcr)
{
    return provApp == QLatin1String("C") ? numEcr != 0 : !numGest.isEmpty();
}

bool ClsReg::seekDocument(dao::Recordset& rs, const QString& provApp, const QString& provFic,
    const QString& typeTiers, const QString& numGest, qint32 numEcr) const
{
    // A payment without a document is found by its number only.
    if (!hasDocumentKey(provApp, numGest, numEcr))
        return false;
    if (provApp == QLatin1String("C")) {
        rs.setIndex(QStringLiteral("ReglementCompta"));
        rs.Seek(QStringLiteral("="), vb::Variant(typeTiers), vb::Variant(provFic), vb::Variant(numEcr));
    } else {
        rs.setIndex(QStringLiteral("ReglementGestion"));
        rs.Seek(QStringLiteral("="), vb::Variant(typeTiers), vb::Variant(provFic), vb::Variant(numGest));
    }
    return !rs.NoMatch();
}

bool ClsReg::Positionne(const QString& provApp, const QString& provFic, const QString& typeTiers,
    const QString& numGest, qint32 numEcr, qint32 numRgl)
{
    if (!m_ready)
        return false;
    try {
        std::unique_ptr<dao::Recordset> rs = openPayments();
        return numRgl != 0 ? seekNumber(*rs, numRgl)
                           : seekDocument(*rs, provApp, provFic, typeTiers, numGest, numEcr);
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

void ClsReg::clearFields()
{
    m_numRgl = 0;
    clearDocument();
    m_dateR = m_dateA = vb::Variant();
    m_montantDev = m_montantPointe = {};
    m_typeEcart.clear();
    m_cheque.clear();
    m_refBancaire.clear();
    m_domi.clear();
    m_accept.clear();
    m_hsPlace.clear();
    m_rib = {};
    m_bankDetailsOf.clear();
    m_numRemise = 0;
    m_typeRemise.clear();
    m_flAvoir = m_flRembourse = m_flAcompte = m_flImpaye = m_flTransfert = false;
    m_flPurge = m_flProvCaisse = m_flRg = m_flLien = false;
    m_purgedPart = {};
    m_libelle.clear();
    m_annexTransfer = false;
    m_differenceEffect = {};
    clearExtraValues();
    forgetRead();
}

void ClsReg::loadFrom(const dao::Recordset& rs)
{
    m_numRgl = FieldLong(rs, "NumRgl");
    loadKeys(rs);
    m_refDoc = FieldText(rs, "Refdoc");
    m_dateR = FieldDateValue(rs, "DateR");
    m_dateE = FieldDateValue(rs, "DateE");
    m_dateA = FieldDateValue(rs, "DateA");
    loadTerms(rs);
    m_montantDev = FieldAmount(rs, "MontantDev");
    m_montantPointe = FieldAmount(rs, "montantpointe");
    m_typeEcart = FieldText(rs, "typeecart");
    m_cheque = FieldText(rs, "Cheque");
    m_refBancaire = FieldText(rs, "Refbancaire");
    m_domi = FieldText(rs, "Domi");
    m_rib = { m_domi, FieldText(rs, "Rib1"), FieldText(rs, "Rib2"), FieldText(rs, "Rib3"), FieldText(rs, "Rib4") };
    m_bankDetailsOf = thirdPartyKey();
    m_hsPlace = FieldText(rs, "HsPlace");
    m_accept = FieldText(rs, "Accept");
    m_numRemise = FieldLong(rs, "Numremise");
    m_typeRemise = FieldText(rs, "TypeRemise");
    m_flAvoir = FieldFlag(rs, "FlAvoir");
    m_flRembourse = FieldFlag(rs, "flrembourse");
    m_flAcompte = FieldFlag(rs, "FlAcompte");
    m_flImpaye = FieldFlag(rs, "FlImpaye");
    m_flTransfert = FieldFlag(rs, "FlTransfert");
    m_annexTransfer = false;
    m_flPurge = FieldFlag(rs, "flpurge");
    m_purgedPart = m_flPurge ? PurgedMatchedPart(rs, SumOfPaymentLinks(m_numRgl)) : vb::Currency();
    m_flProvCaisse = FieldFlag(rs, "flProvCaisse");
    m_flRg = FieldFlag(rs, "flrg");
    m_flLien = FieldFlag(rs, "FlLien");
    m_libelle = FieldText(rs, "Libelle");
    m_note = FieldText(rs, "note");
    readExtraValues(rs);
    keepRead(rs, m_numRgl);
}

const std::vector<QLatin1String>& ClsReg::watchedFields() const
{
    static const std::vector<QLatin1String> fields {
        QLatin1String("Cheque"), QLatin1String("Code"), QLatin1String("CodeDevise"), QLatin1String("Compte"),
        QLatin1String("DateA"), QLatin1String("DateR"), QLatin1String("DateE"), QLatin1String("FlAvoir"),
        QLatin1String("FlImpaye"), QLatin1String("fltransfertannexe"), QLatin1String("flrembourse"),
        QLatin1String("FlTransfert"), QLatin1String("flpurge"), QLatin1String("HsPlace"), QLatin1String("Accept"),
        QLatin1String("Journal"), QLatin1String("Libelle"), QLatin1String("ModeP"), QLatin1String("MontantDev"),
        QLatin1String("note"), QLatin1String("NumGest"), QLatin1String("NumEcr"), QLatin1String("Numremise"),
        QLatin1String("TypeRemise"), QLatin1String("provFic"), QLatin1String("Provapp"), QLatin1String("Refdoc"),
        QLatin1String("Refbancaire"), QLatin1String("Domi"), QLatin1String("Rib1"), QLatin1String("Rib2"),
        QLatin1String("Rib3"), QLatin1String("Rib4"), QLatin1String("TypeTiers"), QLatin1String("flProvCaisse"),
        QLatin1String("FlAcompte"), QLatin1String("typeecart"),
    };
    return fields;
}

QString ClsReg::storedRefusal(const dao::Recordset& rs) const
{
    const qint32 numRemise = FieldLong(rs, "Numremise");
    const bool remitted = numRemise != 0 && numRemise != -3 && !FieldFlag(rs, "flpurge");
    const QString remittance = QStringLiteral("Ce règlement à fait l'objet d'une remise en banque (N°")
        + QString::number(numRemise) + QLatin1Char(')');
    if (remitted && !m_exception.contains(QLatin1Char('*'))) {
        // The letter lets a remitted payment's links change, never what the bank received.
        if (!m_exception.contains(QLatin1Char('R')) || remittedValuesChanged(rs))
            return remittance;
    }
    if (!changedSinceRead(rs, m_numRgl))
        return {};
    if (FieldFlag(rs, "FlImpaye") && !hasException(QLatin1Char('I')))
        return QStringLiteral("Ce règlement est un impayé.");
    if (FieldFlag(rs, "FlAcompte") && !hasException(QLatin1Char('A')))
        return QStringLiteral("Ce règlement est un acompte.");
    return QStringLiteral("Les données ont été mises à jour par une autre tâche.");
}

bool ClsReg::remittedValuesChanged(const dao::Recordset& rs) const
{
    const auto sameDay = [](const vb::Variant& a, const vb::Variant& b) {
        if (a.isDate() != b.isDate())
            return false;
        return !a.isDate() || a.dateValue().datePart() == b.dateValue().datePart();
    };
    return FieldAmount(rs, "MontantDev") != m_montantDev || FieldText(rs, "CodeDevise") != m_codeDevise
        || FieldText(rs, "Journal") != m_journal || FieldText(rs, "ModeP") != m_modeP
        || FieldText(rs, "TypeTiers") != m_typeTiers || FieldText(rs, "Code") != m_code
        || FieldText(rs, "Compte") != m_compte || FieldText(rs, "Cheque") != m_cheque
        || FieldText(rs, "Rib1") != m_rib[1] || FieldText(rs, "Rib2") != m_rib[2] || FieldText(rs, "Rib3") != m_rib[3]
        || FieldText(rs, "Rib4") != m_rib[4] || FieldLong(rs, "Numremise") != m_numRemise
        || !sameDay(FieldDateValue(rs, "DateR"), m_dateR) || !sameDay(FieldDateValue(rs, "DateE"), m_dateE)
        || FieldFlag(rs, "FlImpaye") != m_flImpaye || FieldFlag(rs, "FlAvoir") != m_flAvoir;
}

void ClsReg::showRefusalUnderLock()
{
    if (m_refusedUnderLock.isEmpty())
        return;
    // Shown once the write's lock is given back: nothing of it was written.
    m_error = m_refusedUnderLock;
    m_refusedUnderLock.clear();
    business::lastErrorText() = m_error;
    if (m_messages) {
        recordServices().ShowMessage(QStringLiteral("!#") + m_error, m_refusedTitle);
        m_error.clear();
    }
}

void ClsReg::dropExceptionOnMove(qint32 numRgl)
{
    if (numRgl != m_numRgl)
        m_exception.clear();
}

void ClsReg::initDefauts()
{
    const business::RecordServices& s = recordServices();
    m_modeP
        = s.GetPref(m_typeTiers == QLatin1String("C") ? QStringLiteral("MODEPC") : QStringLiteral("MODEPF"));
    m_journal = s.GetPref(defaultJournalKey(m_typeTiers, m_modeP));
    if (m_dateR.isEmpty())
        m_dateR = vb::Variant(vb::Today());
    m_dateE = m_dateR;
    m_changed = true;
}

bool ClsReg::Init(qint32 idNumRgl, const PaymentKeys& keys)
{
    if (!classeInit())
        return false;
    const QString provApp = keys.provApp.value_or(receivablesServices().SourceAppLetter());
    QString provFic = keys.provFic.value_or(QString());
    if (!keys.provFic && provApp == QLatin1String("C"))
        provFic = QStringLiteral("E");
    const QString typeTiers = keys.typeTiers.value_or(QStringLiteral("C"));
    const QString numGest = keys.numGest.value_or(QString());
    const qint32 numEcr = keys.numEcr.value_or(0);
    bool found = false;
    try {
        std::unique_ptr<dao::Recordset> rs = openPayments();
        m_origin = 0;
        if (idNumRgl == 0) {
            if (numEcr != 0 || !numGest.isEmpty()) {
                found = seekDocument(*rs, provApp, provFic, typeTiers, numGest, numEcr);
                if (found && m_flRegAuto && FieldFlag(*rs, "FlAcompte")) {
                    found = false;
                    m_flRegAuto = false;
                }
                if (found && keys.modifPiece)
                    m_origin = FieldLong(*rs, "NumRgl");
            }
            m_mode = keys.flagInit.value_or(found ? ModeRead : ModeNew);
        } else {
            found = seekNumber(*rs, idNumRgl);
            m_mode = ModeRead;
            m_origin = idNumRgl;
        }
        m_targetEch = 0;
        m_chosen.clear();
        m_linksByCaller = false;
        m_settling = false;
        // A new payment starts clean: a payment found by its document lends it nothing (its
        // remittance, transfer flag or cheque would be written again on the new row).
        if (found && m_mode == ModeRead) {
            dropExceptionOnMove(FieldLong(*rs, "NumRgl"));
            loadFrom(*rs);
            if (!m_typeEcart.isEmpty())
                ChargeEcart();
        } else {
            dropExceptionOnMove(0);
            clearFields();
            m_codeDevise = recordServices().CompanyCurrency();
            setKeys(provApp, provFic, typeTiers, numGest, numEcr);
        }
        m_changed = false;
        if (m_mode != ModeRead)
            initDefauts();
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("Init"), e);
        return false;
    }
    return found || m_mode != ModeRead;
}

bool ClsReg::Existe(const QString& provApp, const QString& provFic, const QString& typeTiers,
    const QString& idRgl, bool modifPiece)
{
    m_messages = false;
    PaymentKeys keys;
    SetDocumentKeys(keys, provApp, provFic, typeTiers, idRgl);
    keys.flagInit = ModeRead;
    keys.modifPiece = modifPiece;
    return Init(0, keys);
}

bool ClsReg::InitFacture(const QString& idNumGest, qint32 idNumEcr, const QString& idRefDoc)
{
    SourceDocument doc;
    ChosenKeys chosen;
    if (!readChosenDocument(idNumGest, idNumEcr, idRefDoc, doc, chosen))
        return false;
    takeChosenDocument(doc, chosen);
    if (!doc.currency.isEmpty())
        setField(m_codeDevise, doc.currency);
    setField(m_flAvoir, doc.credit);
    if (m_montantDev.isZero())
        setField(m_montantDev, doc.amount);
    if (!doc.date.isNull() && !doc.date.isEmpty() && (m_dateE.isNull() || m_dateE.isEmpty()))
        setDateField(m_dateE, doc.date);
    return true;
}

bool ClsReg::InitEch(qint32 idNumEch, const std::optional<QString>& idRefDoc,
    const std::optional<QString>& idCode, const std::optional<QString>& idCompte,
    const std::optional<vb::Currency>& idMontant)
{
    if (!classeInit())
        return false;
    const int n = decimals();
    try {
        std::shared_ptr<dao::Database> db = recordServices().Database();
        QString where;
        if (idNumEch != 0) {
            where = QStringLiteral("NumEch = ") + JetQuote::integer(idNumEch);
        } else {
            QString field;
            QString value;
            if (idRefDoc) {
                field = QStringLiteral("Refdoc");
                value = *idRefDoc;
            } else if (idCode) {
                field = QStringLiteral("Code");
                value = *idCode;
            } else if (idCompte) {
                field = QStringLiteral("Compte");
                value = *idCompte;
            } else {
                initDefauts();
                return false;
            }
            where = QStringLiteral("TypeTiers = ") + JetQuote::text(m_typeTiers) + QStringLiteral(" AND ")
                + field + QStringLiteral(" = ") + JetQuote::text(value);
        }
        std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
            QStringLiteral("SELECT * FROM Echeance WHERE ") + where + QStringLiteral(" ORDER BY NumEch"),
            dao::dbOpenSnapshot);
        bool found = false;
        int sameAmount = 0;
        const QString provFicBefore = m_provFic;
        for (; !rs->isEOF(); rs->MoveNext()) {
            const vb::Currency rest = RemainingDue(FieldAmount(*rs, "MontantDev"),
                FieldAmount(*rs, "MontantInteret"), FieldAmount(*rs, "montantRglDev"), n);
            const bool wanted = idNumEch != 0 || (idMontant ? rest == *idMontant : !rest.isZero());
            if (idMontant && rest == *idMontant)
                ++sameAmount;
            if (found)
                continue;
            if (!wanted) {
                if (m_provFic.isEmpty())
                    m_provFic = FieldText(*rs, "provFic");
                continue;
            }
            found = true;
            if (idNumEch != 0)
                m_targetEch = idNumEch;
            setVRefDoc(FieldText(*rs, "Refdoc"));
            setVCode(FieldText(*rs, "Code"));
            setVCompte(FieldText(*rs, "Compte"));
            setVProvFic(FieldText(*rs, "provFic"));
            setVDateR(vb::Variant(vb::Today()));
            setVDateE(FieldDateValue(*rs, "DateE"));
            setVLibelle((QStringLiteral("Rglt - ") + FieldText(*rs, "Libelle")).left(60));
            if (!FieldText(*rs, "Journal").isEmpty() || FieldText(*rs, "ModeP") == QLatin1String("E"))
                setVJournal(FieldText(*rs, "Journal"));
            setVCodeDev(FieldText(*rs, "CodeDevise"));
            setVModeP(FieldText(*rs, "ModeP"));
            setVProvApp(FieldText(*rs, "Provapp"));
            setVflRg(FieldFlag(*rs, "flrg"));
            if (IsManagementApplication(m_provApp))
                setVNumGest(m_refDoc);
            const qint32 target = m_targetEch;
            setVMtDev(rest);
            m_targetEch = target;
            m_changed = true;
            if (idNumEch != 0)
                break;
        }
        m_nbEch = idMontant && found ? sameAmount : 0;
        if (!found && (idMontant || idRefDoc)) {
            // An amount or a document typed that no due date carries: the payment stays as the
            // user typed it, its mode and journal first of all, as the window shows them.
            m_provFic = provFicBefore;
            return false;
        }
        if (!found) {
            initDefauts();
            return false;
        }
        const auto& copy = receivablesServices().copyThirdPartyBankDetails;
        // Another third party's payment never keeps the bank details of the one before, whatever
        // was typed into the payment before its due date was looked for (a shared account tells
        // no one apart).
        const QString holder = m_bankDetailsOf;
        if (!(copy && copy(*this)) && !holder.isEmpty() && holder != thirdPartyKey()) {
            setVDomi(QString());
            for (int i = 0; i <= 4; ++i)
                setVRib(i, QString());
        }
        return true;
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("InitEch"), e);
        return false;
    }
}

void ClsReg::setVMtDev(vb::Currency v)
{
    // An amount given with more decimals (the automation takes four) is kept as the entry window
    // keeps it: nothing the files or the remittances cannot write reaches the payment.
    v = core::RoundDecimals(v, decimals());
    if (v != m_montantDev)
        m_targetEch = 0;
    setField(m_montantDev, v);
}

void ClsReg::setVHsplace(const QString& v)
{
    if (m_flProvCaisse)
        m_hsPlace = v;
    else
        setField(m_hsPlace, v);
}

void ClsReg::setVFlImpaye(bool v)
{
    if (v && !m_flImpaye && m_flTransfert) {
        m_annexTransfer = true;
        setField(m_flTransfert, false);
    }
    setField(m_flImpaye, v);
}

QString ClsReg::diskFullRefusal()
{
    return QStringLiteral("Le disque est plein : le règlement n'a pas été enregistré, rien n'a été écrit.@"
                          "Libérez de la place sur le disque, puis recommencez.");
}

QString ClsReg::balanceRefusal()
{
    return core::lastRefusedWrite().number == dao::err::DiskFull ? diskFullRefusal()
                                                                 : QStringLiteral("Erreur sur mise à jour du tiers");
}

QString ClsReg::CauseNonModifOk() const
{
    if (m_exception.contains(QLatin1Char('*')))
        return {};
    if (m_numRemise != 0 && m_numRemise != -3 && !m_exception.contains(QLatin1Char('R')) && !m_flPurge)
        return QStringLiteral("Ce règlement à fait l'objet d'une remise en banque (N°")
            + QString::number(m_numRemise) + QLatin1Char(')');
    if (m_flAcompte && !m_exception.contains(QLatin1Char('A')))
        return QStringLiteral("Ce règlement est un acompte.");
    if (m_flImpaye && !m_exception.contains(QLatin1Char('I')))
        return QStringLiteral("Ce règlement est un impayé.");
    return {};
}

QString ClsReg::CauseNonPointageOk() const
{
    if (m_flRembourse && m_exception != QLatin1String("B"))
        return QStringLiteral("Ce règlement est un avoir remboursé.")
            + QStringLiteral("@Vous ne pouvez pas pointer votre échéancier avec son montant.");
    if (m_flAcompte && m_exception != QLatin1String("A"))
        return QStringLiteral("Ce règlement est un acompte.")
            + QStringLiteral("@Vous ne pouvez pas le modifier.");
    if (m_flImpaye && m_exception != QLatin1String("I"))
        return QStringLiteral("Ce règlement est un impayé.")
            + QStringLiteral("@Un impayé ne peut pas pointer une échéance.");
    if (m_flPurge)
        return QStringLiteral("Ce règlement pointe une échéance purgée.")
            + QStringLiteral("@Vous ne pouvez modifier le pointage.");
    return {};
}

bool ClsReg::VerifieReglement()
{
    const business::RecordServices& s = recordServices();
    const bool automation = s.AutomationServer();
    // A key left empty stays empty and untested: padded to "00" it would fail every later check.
    const bool keyGiven = !m_rib[4].trimmed().isEmpty();
    app::PadRibFields(m_rib[1], m_rib[2], m_rib[3], m_rib[4]);
    if (!keyGiven)
        m_rib[4].clear();
    QString missing;
    if (m_code.isEmpty() && m_provApp != QLatin1String("C"))
        missing += QStringLiteral(" le code du tiers,");
    if (m_compte.isEmpty() && m_provApp == QLatin1String("C"))
        missing += QStringLiteral(" le compte comptable,");
    if (m_typeTiers.isEmpty())
        missing += QStringLiteral(" le type de tiers (client ou fournisseur),");
    const bool chequeOrBill = m_modeP == QLatin1String("C") || m_modeP == QLatin1String("T");
    if (m_journal.isEmpty() && (!chequeOrBill || m_flProvCaisse) && automation)
        m_journal = s.GetPref(defaultJournalKey(m_typeTiers, m_modeP));
    bool replaced = false;
    if (s.GetPref(QStringLiteral("RGLBQE")) != QLatin1String("N") && m_journal.isEmpty() && !m_flAvoir
        && !m_flRembourse && !chequeOrBill) {
        if (m_mode == ModeFromDueDate) {
            missing = QStringLiteral("Veuillez renseigner le code de la banque (de la caisse)");
            replaced = true;
        } else if (automation) {
            missing = QStringLiteral(
                "Le règlement ne peut être enregistré car aucun journal@de banque n'a été défini. Pour cela "
                "rendez vous dans@les préférences du fondral (Banques, Caisses).");
            replaced = true;
        } else {
            missing += QStringLiteral(" le code de la banque (de la caisse),");
        }
    }
    if (m_journal.isEmpty() && m_flAvoir && m_flRembourse) {
        if (automation) {
            missing = QStringLiteral("Le règlement ne peut être enregistré ,le journal est nécessaire@à la "
                                     "validation d'un avoir remboursé n'est pas renseigné.");
            replaced = true;
        } else if (!missing.contains(QLatin1String(" le code de la banque (de la caisse),"))) {
            missing += QStringLiteral(" le code de la banque (de la caisse),");
        }
    }
    if (!replaced) {
        if (m_dateR.isEmpty())
            missing += QStringLiteral(" la date du règlement,");
        if (m_dateE.isEmpty())
            missing += QStringLiteral(" la date de l'encaissement,");
        if (m_montantDev.isZero() && m_mode == ModeNew)
            missing += QStringLiteral(" le montant,");
    }
    QString message;
    const bool complete = missing.isEmpty();
    if (!complete) {
        if (m_mode == ModeFromDueDate) {
            message = missing;
            m_messages = true;
        } else if (automation || replaced) {
            message = missing;
        } else {
            message = m_error + QStringLiteral("Veuillez renseigner") + missing.left(missing.size() - 1)
                + QLatin1Char('.');
        }
        business::lastErrorText() = message;
    }
    if (m_modeP == QLatin1String("E"))
        m_dateE = m_dateR;
    if (s.GetPref(QStringLiteral("VERIFDAT")) == QLatin1String("N") && m_modeP != QLatin1String("B")
        && before(m_dateE, m_dateR))
        m_dateE = m_dateR;
    // A code of no list would leave a payment that no list, remittance or journal shows.
    QString unknownCode = business::UnknownThirdPartyType(m_typeTiers);
    if (unknownCode.isEmpty())
        unknownCode = business::UnknownPaymentMode(m_modeP);
    if (unknownCode.isEmpty())
        unknownCode = recordServices().CheckJournal(m_journal);
    if (!unknownCode.isEmpty()) {
        message = unknownCode;
    } else if (before(m_dateE, m_dateR) && m_modeP != QLatin1String("B")) {
        message
            = QStringLiteral("La date d'encaissement doit être postérieure@ou égale à la date du règlement.");
    } else if (m_flRembourse
        && (m_modeP == QLatin1String("L") || m_modeP == QLatin1String("R")
            || m_modeP == QLatin1String("T"))) {
        message = QStringLiteral("Un remboursement ne peut être gére avec ce mode de paiement (") + m_modeP
            + QStringLiteral(").");
    } else if (complete && keyGiven && !app::CheckRibKey(m_rib[1] + m_rib[2] + m_rib[3] + m_rib[4], false)) {
        message = QStringLiteral("Vérifiez les éléments du R.I.B,@ la clef n'est pas correcte !");
    }
    if (m_dateA.isEmpty())
        m_dateA = m_dateR;
    auto refuseWith = [&](const QString& text) {
        m_error = text;
        if (m_messages) {
            s.ShowMessage(QStringLiteral("!#") + text, QStringLiteral("Mise à jour"));
            business::lastErrorText() = text;
            m_error.clear();
        }
        return false;
    };
    if (!message.isEmpty())
        return refuseWith(message);
    const QString cause = CauseNonModifOk();
    if (!cause.isEmpty())
        return refuseWith(cause + QStringLiteral("@Vous ne pouvez pas le modifier."));
    if (m_flTransfert && m_exception != QLatin1String("T") && m_messages) {
        const int answer = ask(QStringLiteral("?#Ce règlement est transféré en comptabilité.")
                + QStringLiteral("@Confirmez-vous sa modification ?"),
            QStringLiteral("Mise à jour"), QStringLiteral("&Oui;+-&Non"));
        if (answer != 1)
            return false;
    }
    return true;
}

int ClsReg::Maj(bool flagPointage, bool majDuTiers)
{
    if (!m_ready)
        return business::MajFailed;
    if (!m_changed)
        return business::MajWritten;
    int status = business::MajFailed;
    WriteState before;
    bool attempted = false;
    forgetRefusedWrite();
    try {
        bool located = false;
        qint32 locatedNumber = 0;
        // A new payment without a document has nothing to be found by: the table is not opened.
        const bool byNumber = m_mode == ModeRead || m_mode == ModeFromDueDate;
        QString storedTypeTiers;
        if (byNumber || hasDocumentKey(m_provApp, m_numGest, m_numEcr)) {
            std::unique_ptr<dao::Recordset> rs = openPayments();
            located = byNumber ? seekNumber(*rs, m_origin)
                               : seekDocument(*rs, m_provApp, m_provFic, m_typeTiers, m_numGest, m_numEcr);
            if (located) {
                locatedNumber = FieldLong(*rs, "NumRgl");
                storedTypeTiers = FieldText(*rs, "TypeTiers");
            }
        }
        if (!updatingRightGranted(storedTypeTiers))
            return business::MajFailed;
        // A payment read writes its own row: given another number, it would write over that one.
        if (m_mode == ModeRead && m_origin != 0 && m_numRgl != m_origin) {
            m_error = QStringLiteral("Le numéro du règlement n° ") + QString::number(m_origin)
                + QStringLiteral(" ne se change pas :@seul le règlement lu est mis à jour.");
            return business::MajFailed;
        }
        if (!VerifieReglement())
            return business::MajFailed;
        if (m_mode == ModeRead) {
            status = located && locatedNumber == m_origin ? business::MajWritten : business::MajFailed;
            if (status == business::MajFailed)
                m_error
                    = QStringLiteral("Les données à mettre à jour@ ont été effacées par une autre tâche.");
        } else {
            status = business::MajWritten;
            if (located && m_mode != ModeNew)
                m_numRgl = locatedNumber;
        }
        if (status != business::MajFailed) {
            business::lastHelperMessage().clear();
            // Messages off (a linked program's object, a run): the currency rules' texts are kept
            // as the reason, never shown.
            const business::SilentMessages silent(!m_messages);
            const bool allowed = receivablesServices().CheckEuroLaw(m_codeDevise, m_dateR);
            if (!allowed) {
                status = business::MajFailed;
                // Messages off, the currency rule's refusal is the reason the caller reads.
                QString reason = business::lastHelperMessage();
                if (reason.size() > 1 && reason.at(1) == QLatin1Char('#'))
                    reason.remove(0, 2);
                if (!m_messages && m_error.isEmpty())
                    m_error = reason;
            }
        }
        if (status != business::MajFailed) {
            before = writeState();
            attempted = true;
            m_refusedUnderLock.clear();
            status = write(flagPointage, majDuTiers);
            m_changed = false;
        }
    } catch (const vb::RuntimeError& e) {
        // The write's transaction guard has rolled everything back: nothing was written.
        trapError(QStringLiteral("ClasseMaj"), e);
        status = business::MajFailed;
    }
    showRefusalUnderLock();
    if (status == business::MajFailed)
        keepRefusedWriteReason(QStringLiteral("ClasseMaj"));
    // A failed write keeps its changes pending: a second try must not answer "nothing to write".
    if (attempted && status == business::MajFailed)
        restore(before);
    return status;
}

bool ClsReg::updatingRightGranted(const QString& storedTypeTiers)
{
    return paymentRightGranted(59, 62, storedTypeTiers);
}

bool ClsReg::paymentRightGranted(int customerRight, int supplierRight, const QString& storedTypeTiers)
{
    if (m_underCallersRight)
        return true;
    const business::RecordServices& s = recordServices();
    auto rightOf = [&](const QString& typeTiers) { return typeTiers == QLatin1String("F") ? supplierRight : customerRight; };
    // Whichever window, list, key or linked program asked for the write.
    // Each check reads the users table again: the stored row's right is asked only when it differs.
    const bool granted = rightGranted(rightOf(m_typeTiers))
        && (storedTypeTiers.isEmpty() || rightOf(storedTypeTiers) == rightOf(m_typeTiers)
            || rightGranted(rightOf(storedTypeTiers)));
    if (granted)
        return true;
    if (m_messages)
        s.ShowMessage(business::RecordServices::forbiddenText(), QStringLiteral("Droit d'accès"));
    else
        m_error = QStringLiteral("Droit d'accès refusé");
    return false;
}

ClsReg::WriteState ClsReg::writeState() const
{
    return { m_numRgl, m_origin, m_mode, m_montantPointe, m_typeEcart, m_flRg, m_annexTransfer, m_changed, m_read };
}

void ClsReg::restore(const WriteState& state)
{
    m_numRgl = state.numRgl;
    m_origin = state.origin;
    m_mode = state.mode;
    m_montantPointe = state.montantPointe;
    m_typeEcart = state.typeEcart;
    m_flRg = state.flRg;
    m_annexTransfer = state.annexTransfer;
    m_changed = state.changed;
    m_read = state.read;
}

bool ClsReg::post(vb::Currency amount, const BalanceEffect& at)
{
    return postBalance(at.typeTiers, at.provApp, at.code, at.compte, amount, at.date, at.devise);
}

std::vector<ClsReg::WrittenLink> ClsReg::storedLinks(qint32 numRgl, bool withDueDates) const
{
    std::shared_ptr<dao::Database> db = recordServices().Database();
    std::unique_ptr<dao::Recordset> rs
        = db->OpenRecordset(QStringLiteral("PARAMETERS [pNumRgl] Long;\r\nSELECT NumEch, MontantRgl, MontantECh FROM Lien "
                                           "WHERE NumRgl = [pNumRgl] ORDER BY NumEch"),
            { vb::Variant(numRgl) }, dao::dbOpenSnapshot);
    std::vector<WrittenLink> links;
    for (; !rs->isEOF(); rs->MoveNext())
        links.push_back({ rs->value(0).toLong(), FieldAmount(*rs, "MontantRgl"), FieldAmount(*rs, "MontantECh"), {}, false });
    rs.reset();
    if (withDueDates) {
        for (WrittenLink& link : links) {
            // The cash desk's pseudo-link has no due date.
            if (link.numEch == -1)
                continue;
            const DueDateState due = dueDateSettlement().Load(link.numEch);
            link.dueFound = due.found;
            link.dueDevise = due.codeDevise;
        }
    }
    return links;
}

vb::Currency ClsReg::differenceOf(const std::vector<WrittenLink>& links, const QString& devise, const vb::Variant& date) const
{
    const int n = decimals();
    vb::Currency sum;
    for (const WrittenLink& link : links) {
        // The cash desk's pseudo-link settles no due date: its difference, written after the
        // receipt without a posting, is nothing its deletion may give back.
        if (link.numEch == -1)
            continue;
        vb::Currency ech = link.montantEch;
        // The due date's side counts in the payment's currency: a difference is never a sum of
        // two currencies.
        if (link.dueFound && !link.dueDevise.isEmpty() && link.dueDevise != devise)
            ech = core::RoundDecimals(PaymentSideAmount(receivablesServices(), ech, link.dueDevise, devise,
                                          date.isDate() ? date.dateValue() : vb::Today(), n),
                n);
        sum += ech - link.montantRgl;
    }
    return sum;
}

ClsReg::BalanceEffect ClsReg::effectOf(const dao::Recordset& rs, const std::vector<WrittenLink>& links, bool withAmount) const
{
    enum { CodeDevise, FlAvoir, DateA, DateR, TypeTiers, Provapp, Code, Compte, FlImpaye, flrembourse, FlAcompte, ModeP,
        provFic, MontantDev };
    static const std::vector<QLatin1String> names { QLatin1String("CodeDevise"), QLatin1String("FlAvoir"),
        QLatin1String("DateA"), QLatin1String("DateR"), QLatin1String("TypeTiers"), QLatin1String("Provapp"),
        QLatin1String("Code"), QLatin1String("Compte"), QLatin1String("FlImpaye"), QLatin1String("flrembourse"),
        QLatin1String("FlAcompte"), QLatin1String("ModeP"), QLatin1String("provFic"), QLatin1String("MontantDev") };
    const std::vector<int>& at = m_effectPlaces.of(rs, names);
    BalanceEffect effect;
    effect.devise = textAt(rs, at[CodeDevise]);
    effect.date = flagAt(rs, at[FlAvoir]) ? dateAt(rs, at[DateA]) : dateAt(rs, at[DateR]);
    effect.typeTiers = textAt(rs, at[TypeTiers]);
    effect.provApp = textAt(rs, at[Provapp]);
    effect.code = textAt(rs, at[Code]);
    effect.compte = textAt(rs, at[Compte]);
    effect.numRgl = FieldLong(rs, "NumRgl");
    if (!withAmount
        || !business::PaymentCountsInBalance(
            flagAt(rs, at[FlImpaye]), flagAt(rs, at[flrembourse]), flagAt(rs, at[FlAcompte]))) {
        // Bounced, it gives back what its refund note paid out: the note stays.
        if (const vb::Currency refund = business::BouncedRefundOf(rs); !refund.isZero()) {
            effect.amount = -refund;
            effect.posted = StoredPostedFigure(rs);
            effect.foreign = !effect.devise.isEmpty() && effect.devise != recordServices().CompanyCurrency();
        }
        return effect;
    }
    // Told by the stored row and its links alone, so that its write and its deletion agree.
    // A link's two amounts differ by currency alone when it settles a due date in another one:
    // its difference is told in the payment's currency.
    const vb::Variant dateR = dateAt(rs, at[DateR]);
    if (IsCashDeskCashReceipt(effect.provApp, textAt(rs, at[ModeP]), textAt(rs, at[provFic]))
        && std::none_of(links.begin(), links.end(), [&](const WrittenLink& l) {
               return l.numEch == -1 ? l.montantEch != l.montantRgl : !differenceOf({ l }, effect.devise, dateR).isZero();
           }))
        return effect;
    // The links' difference counts whatever the difference type says: the balance follows what
    // is open, and a type cleared by a write that does not post cannot leave it behind.
    effect.amount = amountAt(rs, at[MontantDev]) + differenceOf(links, effect.devise, dateR);
    effect.posted = StoredPostedFigure(rs);
    const QString company = recordServices().CompanyCurrency();
    effect.foreign = (!effect.devise.isEmpty() && effect.devise != company)
        || std::any_of(links.begin(), links.end(), [&](const WrittenLink& l) {
               return l.dueFound && !l.dueDevise.isEmpty() && l.dueDevise != company;
           });
    effect.exchange = effect.foreign ? ruleGap(amountAt(rs, at[MontantDev]), links, effect, dateR) : vb::Currency();
    return effect;
}

vb::Currency ClsReg::figureOf(const BalanceEffect& effect) const
{
    return core::RoundDecimals(CompanyFigure(effect.amount, effect.date, effect.devise) + effect.exchange, decimals());
}

std::map<qint32, std::optional<vb::Currency>> ClsReg::countedFigures() const
{
    std::map<qint32, std::optional<vb::Currency>> figures;
    for (const auto& [number, effect] : storedEffects()) {
        try {
            figures[number] = figureOf(effect);
        } catch (const vb::RuntimeError&) {
            figures[number] = std::nullopt;
        }
    }
    return figures;
}

vb::Currency ClsReg::ruleGap(
    vb::Currency montantDev, const std::vector<WrittenLink>& links, const BalanceEffect& effect, const vb::Variant& dateR) const
{
    const QString company = recordServices().CompanyCurrency();
    const int n = decimals();
    const vb::Date paid = dateR.isDate() ? dateR.dateValue() : vb::Today();
    const ReceivablesServices& services = receivablesServices();
    const auto inCompany = [&](vb::Currency amount, const QString& devise, vb::Date date) {
        return devise.isEmpty() || devise == company || amount.isZero()
            ? amount
            : core::RoundDecimals(services.ConvertAmount(amount, date, devise, company, n), n);
    };
    try {
        // The balance counts the payment at its date's rate, less each link's due date side at
        // the due date's rate and its payment side at the payment's, each rounded on its own.
        vb::Currency rule = inCompany(montantDev, effect.devise, paid);
        for (const WrittenLink& link : links) {
            if (link.numEch <= 0 || !link.dueFound)
                continue;
            std::unique_ptr<dao::Recordset> due = recordServices().Database()->OpenRecordset(
                QStringLiteral("PARAMETERS [pNumEch] Long;\r\nSELECT DateE FROM Echeance WHERE NumEch = [pNumEch]"),
                { vb::Variant(link.numEch) }, dao::dbOpenSnapshot);
            const vb::Variant dateE = due->isEOF() ? vb::Variant() : core::FixDateCentury(due->value(0));
            rule += inCompany(link.montantEch, link.dueDevise, dateE.isDate() ? dateE.dateValue() : vb::Today())
                - inCompany(link.montantRgl, effect.devise, paid);
        }
        // Posted in its own currency, the amount is converted whole at its date by the linked
        // application: the rest goes in the company's currency.
        const vb::Date at = effect.date.isDate() ? effect.date.dateValue() : vb::Today();
        return core::RoundDecimals(rule - inCompany(effect.amount, effect.devise, at), n);
    } catch (const vb::RuntimeError&) {
        return exchangeOf(links, dateR);
    }
}

vb::Currency ClsReg::exchangeOf(const std::vector<WrittenLink>& links, const vb::Variant& dateR) const
{
    const QString company = recordServices().CompanyCurrency();
    const int n = decimals();
    const vb::Date paid = dateR.isDate() ? dateR.dateValue() : vb::Today();
    vb::Currency sum;
    for (const WrittenLink& link : links) {
        if (link.numEch <= 0 || !link.dueFound || link.dueDevise.isEmpty() || link.dueDevise == company)
            continue;
        std::unique_ptr<dao::Recordset> due = recordServices().Database()->OpenRecordset(
            QStringLiteral("PARAMETERS [pNumEch] Long;\r\nSELECT DateE FROM Echeance WHERE NumEch = [pNumEch]"),
            { vb::Variant(link.numEch) }, dao::dbOpenSnapshot);
        const vb::Variant dateE = due->isEOF() ? vb::Variant() : core::FixDateCentury(due->value(0));
        if (!dateE.isDate())
            continue;
        if (dateE.dateValue().datePart() == paid.datePart())
            continue;
        const ReceivablesServices& services = receivablesServices();
        try {
            sum += core::RoundDecimals(services.ConvertAmount(link.montantEch, dateE.dateValue(), link.dueDevise, company, n), n)
                - core::RoundDecimals(services.ConvertAmount(link.montantEch, paid, link.dueDevise, company, n), n);
        } catch (const vb::RuntimeError&) {
            // A currency without a rate at either date has no exchange difference to tell: the
            // payment's own amount, in its currency, is still posted.
        }
    }
    return sum;
}

ClsReg::BalanceEffect ClsReg::storedEffect(qint32 numRgl) const
{
    std::unique_ptr<dao::Recordset> rs = openPayments();
    if (!seekNumber(*rs, numRgl))
        return {};
    return storedEffect(*rs, numRgl);
}

ClsReg::BalanceEffect ClsReg::storedEffect(const dao::Recordset& rs, qint32 numRgl) const
{
    const bool withAmount = business::PaymentCountsInBalance(
        FieldFlag(rs, "FlImpaye"), FieldFlag(rs, "flrembourse"), FieldFlag(rs, "FlAcompte"));
    return effectOf(rs, withAmount ? storedLinks(numRgl, true) : std::vector<WrittenLink>(), withAmount);
}

std::map<qint32, ClsReg::BalanceEffect> ClsReg::storedEffects() const
{
    std::map<qint32, BalanceEffect> effects;
    std::unique_ptr<dao::Recordset> rs = openPayments();
    for (; !rs->isEOF(); rs->MoveNext()) {
        const qint32 number = FieldLong(*rs, "NumRgl");
        effects[number] = storedEffect(*rs, number);
    }
    return effects;
}

QString ClsReg::storedTypeEcart(qint32 numRgl) const
{
    std::unique_ptr<dao::Recordset> rs = openPayments();
    return seekNumber(*rs, numRgl) ? FieldText(*rs, "typeecart") : QString();
}

std::optional<vb::Currency> ClsReg::knownFigure(const BalanceEffect& effect) const
{
    try {
        return figureOf(effect);
    } catch (const vb::RuntimeError&) {
        // A currency without a rate today: its row is figured again at its next use.
        return std::nullopt;
    }
}

std::optional<vb::Currency> ClsReg::keptFigure(const BalanceEffect& before, const BalanceEffect& after, PostingMode mode) const
{
    if (mode != KeepOnly)
        return knownFigure(after);
    // Nothing posted: the row counts what it counted, moved by what this write changed.
    const std::optional<vb::Currency> was = knownFigure(before), now = knownFigure(after);
    if (!was || !now)
        return std::nullopt;
    return core::RoundDecimals(before.posted.value_or(*was) + *now - *was, decimals());
}

bool ClsReg::keepFigureIn(dao::Recordset& rs, std::optional<vb::Currency> figure) const
{
    const int at = rs.fieldIndex(PostedFigureColumn());
    if (at < 0)
        return false;
    vb::Variant value = figure ? vb::Variant(*figure) : vb::Variant();
    // A figure that keeps its value is not written: a stamp would update its row a second time.
    if (rs.value(at).sameAs(value))
        return false;
    rs.setValue(at, std::move(value));
    return true;
}

bool ClsReg::postEffectChange(const BalanceEffect& before, const BalanceEffect& after, PostingMode mode, bool keepInRow)
{
    if (m_postingDepth > 0)
        return true;
    const int n = decimals();
    const auto keep = [&] {
        if (keepInRow && after.numRgl != 0)
            KeepPostedFigure(QStringLiteral("Reglement"), QStringLiteral("NumRgl"), after.numRgl, keptFigure(before, after, mode));
    };
    if (mode == KeepOnly) {
        keep();
        return true;
    }
    auto postOne = [&](vb::Currency amount, const BalanceEffect& at) {
        amount = core::RoundDecimals(amount, n);
        return amount.isZero() || post(amount, at);
    };
    // The exchange part, and what a rate corrected since the row's last posting makes it count
    // otherwise than it was posted, are in the company's currency, posted on their own.
    const auto inCompany = [](BalanceEffect at) {
        at.devise = recordServices().CompanyCurrency();
        return at;
    };
    const auto corrected = [&](const BalanceEffect& e) {
        const std::optional<vb::Currency> now = e.posted && e.foreign ? knownFigure(e) : std::nullopt;
        return now ? core::RoundDecimals(*e.posted - *now, n) : vb::Currency();
    };
    const vb::Currency given = corrected(before);
    const vb::Currency taken = mode == RestoredFigures ? corrected(after) : vb::Currency();
    const bool sameBalance = before.devise == after.devise && before.typeTiers == after.typeTiers
        && before.provApp == after.provApp && before.code == after.code && before.compte == after.compte;
    // The linked application converts each posting on its own: an amount in another currency is
    // given back whole and taken again whole, so that its converted total never drifts a cent.
    const bool converted = !before.devise.isEmpty() && before.devise != recordServices().CompanyCurrency();
    const bool sameParty = before.typeTiers == after.typeTiers && before.provApp == after.provApp && before.code == after.code
        && before.compte == after.compte;
    const vb::Currency beforeCompany = before.exchange + given;
    const vb::Currency afterCompany = after.exchange + taken;
    const bool exchanged = beforeCompany.isZero() || afterCompany.isZero() || sameParty
        ? postOne(beforeCompany - afterCompany, inCompany(afterCompany.isZero() ? before : after))
        : postOne(beforeCompany, inCompany(before)) && postOne(-afterCompany, inCompany(after));
    if (!exchanged)
        return false;
    const bool amounts = before.amount.isZero() || after.amount.isZero() || (sameBalance && !converted)
        ? postOne(before.amount - after.amount, after.amount.isZero() ? before : after)
        : postOne(before.amount, before) && postOne(-after.amount, after);
    if (!amounts)
        return false;
    if (mode == PostAndKeep)
        keep();
    return true;
}

namespace {

QString matchedBeyondRefusal(vb::Currency pointe)
{
    return QStringLiteral("Le montant du règlement ne peut pas être inférieur@au montant déjà pointé (")
        + SpreadAmountText(pointe) + QStringLiteral(").");
}

} // namespace

bool ClsReg::linkChosenDueDates(std::vector<WrittenLink>& written)
{
    const int n = decimals();
    const ReceivablesServices& services = receivablesServices();
    const vb::Date date = m_dateR.isDate() ? m_dateR.dateValue() : vb::Today();
    std::shared_ptr<dao::Database> db = recordServices().Database();
    struct Owed {
        qint32 numEch;
        QString codeDevise;
        vb::Currency ech; // what the due date still owes, negative for a credit one
        vb::Currency rgl; // the same in the payment's currency
    };
    std::vector<Owed> owed;
    vb::Currency total;
    for (const qint32 numEch : m_chosen) {
        const DueDateState due = dueDateSettlement().Load(numEch);
        if (!due.found)
            continue;
        // Under the write's lock: another station may have given it to another third party.
        if (!OneThirdParty(m_typeTiers, m_code, m_compte, due.typeTiers, due.code, due.compte, due.flrg)) {
            m_refusedUnderLock = OtherThirdPartyRefusal();
            m_refusedTitle = QStringLiteral("Mise à jour");
            return false;
        }
        const vb::Currency remaining = RemainingDue(due.montantDev, due.montantInteret, due.montantRglDev, n);
        if (remaining.isZero())
            continue;
        const vb::Currency rgl = core::RoundDecimals(
            PaymentSideAmount(services, remaining, due.codeDevise, m_codeDevise, date, n), n);
        owed.push_back({ numEch, due.codeDevise, remaining, rgl });
        total += rgl;
    }
    vb::Currency rest = LeftToMatch(m_montantDev, m_montantPointe, n);
    // In the payment's direction (a refund's is negative), so that either sign reads alike.
    const bool refund = m_montantDev.isNegative();
    const auto along = [refund](vb::Currency v) { return refund ? -v : v; };
    // Paid their total or more: each is settled for what it owes. Paid less (the amount lowered
    // in the window): those of the other direction are still taken whole, since they only add to
    // what there is to share, and the others are settled in the order they were marked while
    // something is left.
    const bool whole = along(rest) >= along(total);
    std::vector<Owed> order;
    for (const Owed& o : owed)
        if (!whole && along(o.rgl).isNegative())
            order.push_back(o);
    for (const Owed& o : owed)
        if (whole || !along(o.rgl).isNegative())
            order.push_back(o);
    for (const Owed& o : order) {
        vb::Currency rgl = o.rgl;
        vb::Currency ech = o.ech;
        if (!whole && !along(rgl).isNegative()) {
            if (rest.isZero() || along(rest).isNegative())
                break;
            if (along(rgl) > along(rest)) {
                rgl = rest;
                ech = core::RoundDecimals(DueDateSideAmount(services, rest, m_codeDevise, o.codeDevise, date, n), n);
            }
        }
        std::unique_ptr<dao::Recordset> links = db->OpenRecordset(QStringLiteral("Lien"), dao::dbOpenTable);
        links->setIndex(QStringLiteral("EcheanceReglement"));
        links->Seek(QStringLiteral("="), vb::Variant(o.numEch), vb::Variant(m_numRgl));
        if (!links->NoMatch())
            continue;
        links->AddNew();
        links->setValue(QStringLiteral("NumRgl"), vb::Variant(m_numRgl));
        links->setValue(QStringLiteral("NumEch"), vb::Variant(o.numEch));
        links->setValue(QStringLiteral("MontantRgl"), vb::Variant(rgl));
        links->setValue(QStringLiteral("MontantECh"), vb::Variant(ech));
        if (core::UpdateRecord(*links, !m_messages) != core::WriteOk)
            return false;
        links.reset();
        if (!dueDateSettlement().AddSettled(o.numEch, ech, nullptr))
            return false;
        written.push_back({ o.numEch, rgl, ech, o.codeDevise, true });
        m_montantPointe = core::RoundDecimals(m_montantPointe + rgl, n);
        rest = core::RoundDecimals(rest - rgl, n);
    }
    // Due dates of the other sign never leave the payment matched against its own.
    if (SettledBeyond(m_montantPointe, m_montantDev)) {
        m_refusedUnderLock = matchedBeyondRefusal(m_montantPointe);
        m_refusedTitle = QStringLiteral("Mise à jour");
        return false;
    }
    return true;
}

int ClsReg::write(bool flagPointage, bool majDuTiers)
{
    const business::RecordServices& s = recordServices();
    business::RecordTransaction transaction(s.Transactions());
    if (!writeBegun(transaction))
        return business::MajFailed;
    if (m_montantDev.isZero()) {
        // A payment not stored yet is simply not written; the user is told why.
        if (m_mode == ModeNew || (m_origin == 0 && m_numRgl == 0)) {
            m_refusedUnderLock = QStringLiteral("Le montant du règlement est nul :@aucun règlement n'est enregistré.");
            m_refusedTitle = QStringLiteral("Mise à jour");
            return business::MajFailed;
        }
        // A refused deletion is a refusal of the write, never a success.
        if (!deletionAllowed() || !deleteRow(false, majDuTiers) || !transaction.commit())
            return business::MajFailed;
        if (m_list)
            m_list->MajLigne();
        return business::MajWritten;
    }

    std::unique_ptr<dao::Recordset> rs = openPayments();
    // The payment of chosen due dates is new: an earlier payment of their document stays as it is.
    bool found = m_numRgl != 0 ? seekNumber(*rs, m_numRgl)
        : m_mode == ModeFromDueDate
        ? false
        : seekDocument(*rs, m_provApp, m_provFic, m_typeTiers, m_numGest, m_numEcr);
    bool autoMatch = false;
    bool existing = false;
    bool moved = false;
    BalanceEffect effectBefore;
    // Nested in a link update, the posting is left to it: no amount to work out here. Without a
    // posting the row's figure still follows what the write would have posted.
    const bool posting = m_postingDepth == 0;
    // The payment's links as this write leaves them, read or written under its lock: a new
    // payment's number is new, so it has none before its matching.
    std::optional<std::vector<WrittenLink>> links(std::in_place);
    bool dueDatesKnown = true; // and the currencies of their due dates
    // An overpayment's refund holds the amount it refunds as matched, without a link: kept.
    std::optional<vb::Currency> refundPointe;
    std::optional<vb::Currency> bounceRefund;
    vb::Currency purgedPart;
    if (found && m_mode != ModeNew) {
        existing = true;
        m_numRgl = FieldLong(*rs, "NumRgl");
        // Under the lock, from the row as stored: another station's remittance, transfer or
        // unpaid mark is never written over by a screen read before it.
        if (const QString cause = storedRefusal(*rs); !cause.isEmpty()) {
            m_refusedUnderLock = cause + QStringLiteral("@Vous ne pouvez pas le modifier.");
            m_refusedTitle = QStringLiteral("Mise à jour");
            return business::MajFailed;
        }
        // Its links about to go: a cash-desk difference that raised a due date goes first.
        const bool movedAway = FieldText(*rs, "TypeTiers") != m_typeTiers || FieldText(*rs, "Provapp") != m_provApp
            || FieldText(*rs, "Code") != m_code || FieldText(*rs, "Compte") != m_compte;
        if (const QString refusal = bouncedRefundRefusal(*rs, movedAway); !refusal.isEmpty()) {
            m_refusedUnderLock = refusal + QStringLiteral("@Vous ne pouvez pas le modifier.");
            m_refusedTitle = QStringLiteral("Mise à jour");
            return business::MajFailed;
        }
        // Bounced, it keeps what its refund note paid out, read before its links go.
        if (m_flImpaye && !FieldFlag(*rs, "FlImpaye") && !m_flAvoir && !m_flAcompte && !m_flRembourse) {
            bounceRefund = refundKeptByBounce(*rs, m_numRgl);
            if (movedAway && !bounceRefund->isZero()) {
                m_refusedUnderLock = QStringLiteral("Ce règlement a été remboursé en 'Trop perçu' : marquez-le impayé "
                                                    "avant de le changer de tiers.");
                m_refusedTitle = QStringLiteral("Mise à jour");
                return business::MajFailed;
            }
        }
        if ((m_flImpaye || m_flAcompte || m_flRembourse || movedAway) && FieldFlag(*rs, "FlLien")) {
            if (!takeBackCashDeskRaise(m_numRgl) || !seekNumber(*rs, m_numRgl))
                return business::MajFailed;
        }
        const bool withAmount = posting && !FieldFlag(*rs, "FlImpaye") && !FieldFlag(*rs, "flrembourse");
        links = storedLinks(m_numRgl, withAmount);
        dueDatesKnown = withAmount;
        effectBefore = effectOf(*rs, *links, withAmount);
        // What the links hold, whatever this object was told: another station may have spread
        // the payment since it was read. The part a purge took the due dates of stays matched.
        purgedPart = purgedPartOf(*rs, *links);
        m_montantPointe = core::RoundDecimals(sumOfRgl(*links) + purgedPart, decimals());
        if (m_flRembourse && FieldFlag(*rs, "flrembourse") && links->empty())
            refundPointe = FieldAmount(*rs, "montantpointe");
        // A 'Trop perçu' refund is what its payment pays over: its amount follows that payment's links.
        if (m_montantDev != FieldAmount(*rs, "MontantDev") && refundsAnOverpayment(*rs)) {
            m_refusedUnderLock = QStringLiteral("Cet avoir rembourse le 'Trop perçu' d'un règlement : son montant suit le "
                                                "pointage de ce règlement.@Vous ne pouvez pas le modifier.");
            m_refusedTitle = QStringLiteral("Mise à jour");
            return business::MajFailed;
        }
        // Moved to another third party, it no longer settles the first one's due dates.
        moved = effectBefore.typeTiers != m_typeTiers || effectBefore.provApp != m_provApp
            || effectBefore.code != m_code || effectBefore.compte != m_compte;
        // Its links about to go, from the row as stored: a refunded overpayment's note goes too,
        // unless the payment bounced: that money did go out to the customer, and the note, paid
        // out whether remitted or not, stays its only record.
        if ((m_flAcompte || m_flRembourse || moved || (m_montantPointe.isZero() && m_provApp != QLatin1String("S")))
            && !m_flImpaye && !refundGoesWithLinks(*rs, m_numRgl, QStringLiteral("@Vous ne pouvez pas le modifier."))) {
            m_refusedTitle = QStringLiteral("Mise à jour");
            return business::MajFailed;
        }
        // Its links hold its amounts in its currency: another one would turn them into a
        // settlement difference.
        const bool linksKept = !moved && !m_flImpaye && !m_flAcompte && !m_flRembourse
            && !(m_montantPointe.isZero() && m_provApp != QLatin1String("S"));
        if (linksKept && !links->empty() && FieldText(*rs, "CodeDevise") != m_codeDevise) {
            m_refusedUnderLock = QStringLiteral("Ce règlement pointe une ou plusieurs échéances.")
                + QStringLiteral("@Vous ne pouvez pas modifier sa devise.");
            m_refusedTitle = QStringLiteral("Mise à jour");
            return business::MajFailed;
        }
        // Either sign: a refund matches no more than its amount either.
        if (!moved && !m_flImpaye && !m_flAcompte && !m_flRembourse && SettledBeyond(m_montantPointe, m_montantDev)) {
            m_error = matchedBeyondRefusal(m_montantPointe);
            if (m_messages)
                s.ShowMessage(QStringLiteral("!#") + m_error, QStringLiteral("Mise à jour"));
            return business::MajFailed;
        }
        rs->Edit();
    } else {
        rs->AddNew();
        // A refunded credit note matches nothing, by hand or automatically.
        autoMatch = (flagPointage || s.GetPref(QStringLiteral("POINT")) == QLatin1String("A")) && m_chosen.empty()
            && !m_linksByCaller && !m_flRembourse;
    }
    // A copy: a nested write of this object may find them for another recordset.
    const std::vector<int> places = m_writtenPlaces.of(*rs, writtenFieldNames());
    // A stored payment's column that keeps its value is not written: SQLite rewrites the entries of
    // every index over a column written, and a stamp (a remittance's) paid for all of them, more
    // as the company grows.
    int columnsSet = 0;
    const auto set = [&](written::Field field, vb::Variant&& value) {
        if (existing && rs->value(places[field]).sameAs(value))
            return;
        rs->setValue(places[field], std::move(value));
        ++columnsSet;
    };
    set(written::Cheque, vb::Variant(m_cheque));
    set(written::Code, vb::Variant(m_code));
    set(written::CodeDevise, vb::Variant(m_codeDevise));
    set(written::Compte, vb::Variant(m_compte));
    set(written::DateA, DateForField(m_dateA));
    set(written::DateR, DateForField(m_dateR));
    set(written::DateE, DateForField(m_dateE));
    set(written::FlAvoir, vb::Variant(m_flAvoir));
    set(written::FlImpaye, vb::Variant(m_flImpaye));
    if (m_annexTransfer)
        set(written::fltransfertannexe, vb::Variant(true));
    // The stored mark stays, whatever this object read before it was set.
    set(written::FlLien, vb::Variant(existing && FieldFlag(*rs, "FlLien")));
    set(written::flrembourse, vb::Variant(m_flRembourse));
    set(written::FlTransfert, vb::Variant(m_flTransfert));
    set(written::flpurge, vb::Variant(m_flPurge));
    set(written::HsPlace, vb::Variant(m_hsPlace.isEmpty() ? QStringLiteral("S") : m_hsPlace));
    set(written::Accept, vb::Variant(m_accept));
    set(written::Journal, vb::Variant(m_journal));
    set(written::Libelle, vb::Variant(m_libelle.left(60)));
    set(written::ModeP, vb::Variant(m_modeP));
    set(written::MontantDev, vb::Variant(m_montantDev));
    set(written::montantpointe, vb::Variant(pointeToWrite()));
    set(written::flrg, vb::Variant(flrgToWrite(pointeToWrite())));
    set(written::note, vb::Variant(m_note));
    set(written::NumGest, vb::Variant(m_numGest));
    set(written::NumEcr, vb::Variant(m_numEcr));
    set(written::Numremise, vb::Variant(m_numRemise));
    set(written::TypeRemise, vb::Variant(m_typeRemise));
    set(written::provFic, vb::Variant(m_provFic));
    set(written::Provapp, vb::Variant(m_provApp));
    set(written::Refdoc, vb::Variant(m_refDoc));
    set(written::Refbancaire, vb::Variant(m_refBancaire));
    set(written::Domi, vb::Variant(m_domi.isEmpty() ? m_rib[0] : m_domi));
    set(written::Rib1, vb::Variant(m_rib[1]));
    set(written::Rib2, vb::Variant(m_rib[2]));
    set(written::Rib3, vb::Variant(m_rib[3]));
    set(written::Rib4, vb::Variant(m_rib[4]));
    set(written::TypeTiers, vb::Variant(m_typeTiers));
    set(written::datedermodif, vb::Variant(vb::Now()));
    set(written::flProvCaisse, vb::Variant(m_flProvCaisse));
    set(written::FlAcompte, vb::Variant(m_flAcompte));
    if (bounceRefund && rs->fieldIndex(business::BouncedRefundColumn()) >= 0)
        rs->setValue(business::BouncedRefundColumn(), vb::Variant(*bounceRefund));
    writeExtraValues(*rs, false);
    if (core::UpdateRecord(*rs, !m_messages) != core::WriteOk)
        return business::MajFailed;
    // The recordset stays on the row it wrote: edited again below without seeking it.
    if (!existing) {
        rs->setBookmark(rs->LastModified());
        const vb::Variant number = rs->value(places[written::NumRgl]);
        m_numRgl = number.isNull() ? 0 : number.toLong();
    }

    // A refunded credit note went back to its third party: it settles nothing any more. Nor does
    // an unpaid payment, nor a down payment (new ones included): only this branch keeps them from
    // the matching below.
    if (m_flImpaye || m_flAcompte || m_flRembourse || moved
        || (existing && m_montantPointe.isZero() && m_provApp != QLatin1String("S"))) {
        if (!supprimeLien(m_numRgl))
            return business::MajFailed;
        links.emplace(); // every link went, or the write failed
        dueDatesKnown = true;
    } else if (!existing && !m_chosen.empty()) {
        if (!linkChosenDueDates(*links))
            return business::MajFailed;
    } else if (autoMatch) {
        matchUnlinked();
        // A matching that did not tell what it wrote: its links are read.
        if (m_matchedLinks)
            links->insert(links->end(), m_matchedLinks->begin(), m_matchedLinks->end());
        else
            links.reset();
        m_matchedLinks.reset();
    }

    m_montantPointe = refundPointe
        ? *refundPointe
        : core::RoundDecimals((links ? sumOfRgl(*links) : SumOfPaymentLinks(m_numRgl)) + purgedPart, decimals());
    rs->Edit();
    const int columnsSetBefore = columnsSet;
    const vb::Currency pointe = pointeToWrite();
    set(written::montantpointe, vb::Variant(pointe));
    set(written::flrg, vb::Variant(flrgToWrite(pointe)));
    if (textAt(*rs, places[written::typeecart]) != m_typeEcart)
        set(written::typeecart, vb::Variant(m_typeEcart));
    // The row as written; links known but for their due dates' currencies are read. Its balance
    // figure goes in with it.
    BalanceEffect effectAfter;
    const PostingMode postingMode = majDuTiers ? PostAndKeep : KeepOnly;
    if (posting) {
        const bool withAmount = !FieldFlag(*rs, "FlImpaye") && !FieldFlag(*rs, "flrembourse");
        if (withAmount && (!links || !dueDatesKnown))
            links = storedLinks(m_numRgl, true);
        effectAfter = effectOf(*rs, withAmount ? *links : std::vector<WrittenLink>(), withAmount);
        effectAfter.numRgl = m_numRgl;
        if (keepFigureIn(*rs, keptFigure(effectBefore, effectAfter, postingMode)))
            ++columnsSet;
    }
    // A stored row this pass leaves as it is is not written a second time (a stamp's).
    if (existing && columnsSet == columnsSetBefore)
        rs->CancelUpdate();
    else if (core::UpdateRecord(*rs, !m_messages) != core::WriteOk)
        return business::MajFailed;
    // The object now stands for the row as written (Maj puts the former view back on a rollback).
    keepRead(*rs, m_numRgl);
    rs.reset();
    // Inside the transaction: a posting refused undoes the write with it.
    if (posting && !postEffectChange(effectBefore, effectAfter, postingMode, false)) {
        m_error = balanceRefusal();
        return business::MajFailed;
    }
    if (!transaction.commit())
        return business::MajFailed;
    if (!existing) {
        // The object now stands for the stored payment.
        m_origin = m_numRgl;
        m_mode = ModeRead;
    }
    m_lastWriteCreated = !existing;
    m_chosen.clear();
    m_annexTransfer = false;
    m_montantPointe = pointe;
    if (m_list)
        m_list->MajLigne();
    return business::MajWritten;
}

void ClsReg::matchUnlinked()
{
    m_matchedLinks.reset();
    m_knownUnlinked = true;
    try {
        receivablesServices().PointageAuto(*this, m_numRgl);
    } catch (...) {
        m_knownUnlinked = false;
        throw;
    }
    m_knownUnlinked = false;
}

vb::Currency ClsReg::purgedPartOf(const dao::Recordset& rs, const std::vector<WrittenLink>& storedLinks) const
{
    // Known since the row was read: the links may have changed since, in this very write. A
    // purge that came after the reading is measured on the row as stored.
    if (!FieldFlag(rs, "flpurge"))
        return {};
    return m_flPurge ? m_purgedPart : PurgedMatchedPart(rs, sumOfRgl(storedLinks));
}

vb::Currency ClsReg::pointeToWrite() const
{
    if (m_flImpaye || m_flAcompte)
        return {};
    // A provisional cash-desk payment is stored fully matched whatever its links.
    const bool cashDeskKind = m_provApp == QLatin1String("S") && IsCashDeskPaymentKind(m_provFic);
    const bool provisionalFull = m_flProvCaisse && !cashDeskKind && !m_flAvoir && !m_flAcompte;
    return provisionalFull ? m_montantDev : m_montantPointe;
}

bool ClsReg::flrgToWrite(vb::Currency pointe) const
{
    if (m_flProvCaisse)
        return m_flRg;
    return m_montantDev == pointe ? m_flRg : false;
}

bool ClsReg::matchWritten(bool majDuTiers)
{
    const WriteState before = writeState();
    auto match = [&] {
        business::RecordTransaction transaction(recordServices().Transactions());
        if (!transaction.begun())
            return false;
        std::unique_ptr<dao::Recordset> rs = openPayments();
        if (!seekNumber(*rs, m_numRgl))
            return false;
        // An unpaid payment or a down payment settles nothing, as in its own write.
        if (m_flImpaye || m_flAcompte || FieldFlag(*rs, "FlImpaye") || FieldFlag(*rs, "FlAcompte"))
            return true;
        const bool withAmount = m_postingDepth == 0 && !FieldFlag(*rs, "flrembourse");
        // Under the lock: another station may have matched it since its write.
        const std::vector<WrittenLink> stored = storedLinks(m_numRgl, withAmount);
        if (!stored.empty())
            return true;
        const BalanceEffect effectBefore = effectOf(*rs, stored, withAmount);
        matchUnlinked();
        std::optional<std::vector<WrittenLink>> links = std::move(m_matchedLinks);
        m_matchedLinks.reset();
        // A matching that did not tell what it wrote: its links are read.
        if (!links)
            links = storedLinks(m_numRgl, true);
        if (links->empty())
            return transaction.commit();
        // The row stores what its links hold, as its own write does after a matching.
        m_montantPointe = core::RoundDecimals(sumOfRgl(*links) + purgedPartOf(*rs, stored), decimals());
        const bool readCurrent = m_read && !changedSinceRead(*rs, m_numRgl);
        rs->Edit();
        const vb::Currency pointe = pointeToWrite();
        rs->setValue(QStringLiteral("montantpointe"), vb::Variant(pointe));
        rs->setValue(QStringLiteral("flrg"), vb::Variant(flrgToWrite(pointe)));
        if (FieldText(*rs, "typeecart") != m_typeEcart)
            rs->setValue(QStringLiteral("typeecart"), vb::Variant(m_typeEcart));
        const BalanceEffect effectAfter = effectOf(*rs, *links, withAmount);
        const PostingMode postingMode = majDuTiers ? PostAndKeep : KeepOnly;
        if (withAmount)
            keepFigureIn(*rs, keptFigure(effectBefore, effectAfter, postingMode));
        if (core::UpdateRecord(*rs, !m_messages) != core::WriteOk)
            return false;
        if (readCurrent)
            keepRead(*rs, m_numRgl);
        rs.reset();
        if (withAmount && !postEffectChange(effectBefore, effectAfter, postingMode, false)) {
            m_error = balanceRefusal();
            return false;
        }
        return transaction.commit();
    };
    bool done = false;
    try {
        done = match();
    } catch (const vb::RuntimeError&) {
        restore(before);
        throw;
    }
    // Rolled back: the object goes back to what the database holds.
    if (!done)
        restore(before);
    return done;
}

bool ClsReg::Ecrit(bool flagPointageAuto, bool majDuTiers)
{
    m_messages = false;
    if (m_montantDev.isZero())
        return Supprime();
    // A cash receipt of the cash desk posts nothing by the balance rule itself (its effect is
    // nil), told from the stored row: its deletion then gives back nothing either, and a change
    // to or from such a receipt posts what it should.
    const bool written = Maj(flagPointageAuto, majDuTiers) != business::MajFailed;
    MajLienCaisse(majDuTiers);
    return written;
}

bool ClsReg::Supprime(qint32 idNumRgl, const PaymentKeys& keys, bool fromList, bool majDuTiers)
{
    if (idNumRgl != 0 || keys.numGest || keys.numEcr) {
        PaymentKeys k = keys;
        if (!k.flagInit)
            k.flagInit = ModeRead;
        if (!Init(idNumRgl, k) || (idNumRgl == 0 && m_numRgl == 0))
            return false;
    }
    if (!m_ready)
        return false;
    if (!deletionAllowed())
        return false;
    const business::RecordServices& s = recordServices();
    forgetRefusedWrite();
    try {
        m_refusedUnderLock.clear();
        bool deleted = false;
        {
            business::RecordTransaction transaction(s.Transactions());
            deleted = transaction.begun() && deleteRow(fromList, majDuTiers) && transaction.commit();
        }
        showRefusalUnderLock();
        if (!deleted)
            keepRefusedWriteReason(QStringLiteral("Supprime"));
        return deleted;
    } catch (const vb::RuntimeError& e) {
        if (e.number() == 3021) {
            m_error.clear();
            return true;
        }
        trapError(QStringLiteral("Supprime"), e);
        return false;
    }
}

QString ClsReg::deletionRefusal(qint32 numRemise, bool flPurge, bool flAcompte, bool flTransfert, QString& title) const
{
    title = QStringLiteral("Supprimer");
    // A remitted payment is deleted only when every check is lifted.
    if (numRemise != 0 && numRemise != -3 && !flPurge && (m_keptOnceAccounted || !m_exception.contains(QLatin1Char('*'))))
        return QStringLiteral("Ce règlement a fait l'objet d'une remise en banque (N°") + QString::number(numRemise)
            + QLatin1Char(')');
    if (m_exception == QLatin1String("A") && flAcompte)
        return QStringLiteral("Ce règlement est un acompte.");
    const bool transferForbidden = recordServices().GetPref(QStringLiteral("SUPRGL")) == QLatin1String("N");
    if (flTransfert && m_keptOnceAccounted && !transferForbidden)
        return QStringLiteral("Ce règlement est transféré en comptabilité.@Vous ne pouvez pas le supprimer.");
    if (flTransfert && transferForbidden) {
        title = QStringLiteral("Suppression");
        return QStringLiteral(
            "Ce règlement à fait l'objet d'un transfert en comptabilité, @la préférence "
            "''Règlement\\Suppression d'un règlement transféré'' @vous interdit de le supprimer.");
    }
    return {};
}

bool ClsReg::deletionAllowed()
{
    // The payments' deletion right, also when an amount of 0 deletes the payment.
    if (!paymentRightGranted(61, 63, {}))
        return false;
    QString title;
    const QString text = deletionRefusal(m_numRemise, m_flPurge, m_flAcompte, m_flTransfert, title);
    if (text.isEmpty())
        return true;
    m_error = text;
    m_refusedTitle = title;
    if (m_messages)
        recordServices().ShowMessage(QStringLiteral("!#") + text, title);
    return false;
}

bool ClsReg::deleteRow(bool fromList, bool majDuTiers)
{
    const qint32 number = m_origin != 0 ? m_origin : m_numRgl;
    // Within the deletion's transaction: a refusal below rolls it back.
    if (!takeBackCashDeskRaise(number))
        return false;
    std::unique_ptr<dao::Recordset> rs = openPayments();
    if (!seekNumber(*rs, number))
        return fromList; // already gone: nothing left to take back
    // The stored type's deletion right as well: a payment given the other type is still its own.
    if (!paymentRightGranted(61, 63, FieldText(*rs, "TypeTiers")))
        return false;
    // Under the lock, from the row as stored: a screen read earlier may not know that the payment
    // was remitted, transferred or changed since.
    QString title;
    QString refusal = deletionRefusal(FieldLong(*rs, "Numremise"), FieldFlag(*rs, "flpurge"),
        FieldFlag(*rs, "FlAcompte"), FieldFlag(*rs, "FlTransfert"), title);
    // Its payment's type stands for it: taken back by changing that type, not deleted under it.
    if (refusal.isEmpty() && refundsAnOverpayment(*rs))
        refusal = QStringLiteral("Cet avoir rembourse le 'Trop perçu' d'un règlement.@Changez d'abord le type d'écart "
                                 "'Trop perçu' de ce règlement.");
    // Bounced, it took its refund note's money with it: deleted, that note would refund nothing.
    if (refusal.isEmpty()) {
        refusal = bouncedRefundRefusal(*rs, false, true);
        if (!refusal.isEmpty()) {
            refusal += QStringLiteral("@Vous ne pouvez pas le supprimer.");
            title = QStringLiteral("Supprimer");
        }
    }
    if (refusal.isEmpty() && changedSinceRead(*rs, number)) {
        refusal = QStringLiteral("Les données ont été mises à jour par une autre tâche.");
        title = QStringLiteral("Supprimer");
    }
    if (!refusal.isEmpty()) {
        m_refusedUnderLock = refusal;
        m_refusedTitle = title;
        return false;
    }
    if (!refundGoesWithLinks(*rs, number, QStringLiteral("@Vous ne pouvez pas le supprimer."))) {
        m_refusedTitle = QStringLiteral("Supprimer");
        return false;
    }
    // Whatever the payment took off the balance comes back, once.
    if (majDuTiers && !postEffectChange(storedEffect(*rs, number), {}, PostAndKeep)) {
        m_error = balanceRefusal();
        return false;
    }
    if (!fromList && core::DeleteRecord(*rs, !m_messages) != core::WriteOk)
        return false;
    rs.reset();
    m_origin = number;
    return supprimeLien(number);
}

namespace {

// A text field equal to a value; an empty value also matches a Null field.
QString fieldIs(const char* field, const QString& value)
{
    const QString name = QLatin1String(field);
    return value.isEmpty() ? QStringLiteral("(") + name + QStringLiteral(" = '' OR ") + name + QStringLiteral(" IS NULL)")
                           : name + QStringLiteral(" = ") + JetQuote::text(value);
}

// The rows of one third party and source file, as a refund note and its payment share them.
QString sameThirdParty(const dao::Recordset& rs)
{
    return fieldIs("TypeTiers", FieldText(rs, "TypeTiers")) + QStringLiteral(" AND ") + fieldIs("provFic", FieldText(rs, "provFic"))
        + QStringLiteral(" AND ") + fieldIs("Code", FieldText(rs, "Code")) + QStringLiteral(" AND ")
        + fieldIs("Compte", FieldText(rs, "Compte"));
}

// The rows of the document of the payment current in rs: as a refund note (NumGest) or as a
// payment (Refdoc) holds it.
QString sameDocument(const dao::Recordset& rs, const char* field)
{
    if (FieldText(rs, "Provapp") == QLatin1String("C"))
        return QStringLiteral("NumEcr = ") + JetQuote::integer(FieldLong(rs, "NumEcr"));
    return fieldIs(field, FieldText(rs, "Refdoc"));
}

// The refund notes of one amount of the document of the payment current in rs.
QString refundNotesOf(const dao::Recordset& rs, vb::Currency amount)
{
    // A note marked unpaid has lost its matched amount: its own amount still names it. Unpaid, it
    // paid nothing out.
    return QStringLiteral("FlAvoir <> 0 AND flrembourse <> 0 AND FlImpaye = 0 AND ") + sameThirdParty(rs) + QStringLiteral(" AND ")
        + sameDocument(rs, "NumGest") + QStringLiteral(" AND (montantpointe = ") + core::NumberForSql(vb::Variant(amount))
        + QStringLiteral(" OR MontantDev = ") + core::NumberForSql(vb::Variant(amount)) + QLatin1Char(')');
}

} // namespace

int ClsReg::bouncedRefunds(const dao::Recordset& rs, qint32 numRgl, vb::Currency amount) const
{
    std::shared_ptr<dao::Database> db = recordServices().Database();
    if (!db->tableDef(QStringLiteral("Reglement")).field(business::BouncedRefundColumn()))
        return 0;
    std::unique_ptr<dao::Recordset> bounced = db->OpenRecordset(
        QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlImpaye <> 0 AND FlAvoir = 0 AND flrembourse = 0 AND "
                       "FlAcompte = 0 AND NumRgl <> ")
            + JetQuote::integer(numRgl) + QStringLiteral(" AND ") + business::BouncedRefundColumn() + QStringLiteral(" = ")
            + core::NumberForSql(vb::Variant(amount)) + QStringLiteral(" AND ") + sameThirdParty(rs) + QStringLiteral(" AND ")
            + sameDocument(rs, "Refdoc"),
        dao::dbOpenSnapshot);
    return bounced->isEOF() ? 0 : int(bounced->value(0).toLong());
}

vb::Currency ClsReg::refundKeptByBounce(const dao::Recordset& rs, qint32 numRgl) const
{
    if (FieldText(rs, "typeecart") != QLatin1String("T") || FieldFlag(rs, "FlAvoir") || FieldFlag(rs, "flrembourse"))
        return {};
    std::shared_ptr<dao::Database> db = recordServices().Database();
    // Its note was taken back already when no note of that amount is left beyond the others' own.
    const auto unaccounted = [&](vb::Currency amount) {
        if (amount.isZero() || amount.isNegative())
            return false;
        std::unique_ptr<dao::Recordset> notes
            = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Reglement WHERE ") + refundNotesOf(rs, amount), dao::dbOpenSnapshot);
        const long held = notes->isEOF() ? 0 : notes->value(0).toLong();
        return held > otherRefunds(rs, numRgl, amount) + bouncedRefunds(rs, numRgl, amount);
    };
    const vb::Currency over = refundedOverpayment(rs, numRgl);
    if (unaccounted(over))
        return over;
    // Across currencies, a rate corrected since the refund tells another overpayment than its note
    // paid out: a note of the document that no other payment accounts for is this one's.
    const QString company = recordServices().CompanyCurrency();
    const QString currency = FieldText(rs, "CodeDevise").isEmpty() ? company : FieldText(rs, "CodeDevise");
    const std::vector<WrittenLink> links = storedLinks(numRgl, true);
    if (std::none_of(links.begin(), links.end(), [&](const WrittenLink& l) {
            return l.numEch > 0 && l.dueFound && (l.dueDevise.isEmpty() ? company : l.dueDevise) != currency;
        }))
        return {};
    std::unique_ptr<dao::Recordset> notes = db->OpenRecordset(
        QStringLiteral("SELECT montantpointe, MontantDev FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND FlImpaye = 0 AND ")
            + sameThirdParty(rs) + QStringLiteral(" AND ") + sameDocument(rs, "NumGest"),
        dao::dbOpenSnapshot);
    for (; !notes->isEOF(); notes->MoveNext()) {
        const vb::Currency pointed = FieldAmount(*notes, "montantpointe");
        if (const vb::Currency refunded = pointed.isZero() ? FieldAmount(*notes, "MontantDev") : pointed; unaccounted(refunded))
            return refunded;
    }
    return {};
}

bool ClsReg::noteKeptByBounce(const dao::Recordset& note) const
{
    if (!FieldFlag(note, "FlAvoir") || !FieldFlag(note, "flrembourse"))
        return false;
    vb::Currency refunded = FieldAmount(note, "montantpointe");
    if (refunded.isZero())
        refunded = FieldAmount(note, "MontantDev");
    // The note's document is its NumGest: the payments' conditions read it as their Refdoc.
    const QString document = FieldText(note, "Provapp") == QLatin1String("C")
        ? QStringLiteral("NumEcr = ") + JetQuote::integer(FieldLong(note, "NumEcr"))
        : fieldIs("Refdoc", FieldText(note, "NumGest"));
    std::shared_ptr<dao::Database> db = recordServices().Database();
    if (!db->tableDef(QStringLiteral("Reglement")).field(business::BouncedRefundColumn()))
        return false;
    std::unique_ptr<dao::Recordset> bounced = db->OpenRecordset(
        QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlImpaye <> 0 AND FlAvoir = 0 AND flrembourse = 0 AND "
                       "FlAcompte = 0 AND ")
            + business::BouncedRefundColumn() + QStringLiteral(" = ") + core::NumberForSql(vb::Variant(refunded))
            + QStringLiteral(" AND ") + sameThirdParty(note) + QStringLiteral(" AND ") + document,
        dao::dbOpenSnapshot);
    const long kept = bounced->isEOF() ? 0 : bounced->value(0).toLong();
    if (kept == 0)
        return false;
    long live = 0;
    std::unique_ptr<dao::Recordset> payments = db->OpenRecordset(
        QStringLiteral("SELECT * FROM Reglement WHERE typeecart = 'T' AND FlAvoir = 0 AND FlImpaye = 0 AND ") + sameThirdParty(note)
            + QStringLiteral(" AND ") + document,
        dao::dbOpenSnapshot);
    for (; !payments->isEOF(); payments->MoveNext())
        if (!FieldFlag(*payments, "flrembourse") && refundedOverpayment(*payments, FieldLong(*payments, "NumRgl")) == refunded)
            ++live;
    // Notes of one amount are alike: any one of them beyond those kept stands for none.
    const QString others = FieldText(note, "Provapp") == QLatin1String("C")
        ? QStringLiteral("NumEcr = ") + JetQuote::integer(FieldLong(note, "NumEcr"))
        : fieldIs("NumGest", FieldText(note, "NumGest"));
    std::unique_ptr<dao::Recordset> notes = db->OpenRecordset(
        QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND ") + sameThirdParty(note)
            + QStringLiteral(" AND ") + others + QStringLiteral(" AND (montantpointe = ") + core::NumberForSql(vb::Variant(refunded))
            + QStringLiteral(" OR MontantDev = ") + core::NumberForSql(vb::Variant(refunded)) + QStringLiteral(")"),
        dao::dbOpenSnapshot);
    return notes->isEOF() || notes->value(0).toLong() <= kept + live;
}

vb::Currency ClsReg::refundedOverpayment(const dao::Recordset& rs, qint32 numRgl) const
{
    // Counted as the spreading counts a row's gain, to the cent: across currencies the larger of
    // the two ways of converting.
    const ReceivablesServices& services = receivablesServices();
    const int n = decimals();
    const QString company = recordServices().CompanyCurrency();
    const QString currency = FieldText(rs, "CodeDevise").isEmpty() ? company : FieldText(rs, "CodeDevise");
    const vb::Variant dateR = core::FixDateCentury(rs.value(QStringLiteral("DateR")));
    const vb::Date date = dateR.isDate() ? dateR.dateValue() : vb::Today();
    vb::Currency over;
    for (const WrittenLink& link : storedLinks(numRgl, true)) {
        if (link.numEch <= 0 || !link.dueFound || link.montantEch.isZero())
            continue;
        const QString devise = link.dueDevise.isEmpty() ? company : link.dueDevise;
        vb::Currency d = services.ConvertAmount(
            core::RoundDecimals(link.montantEch - services.ConvertAmount(link.montantRgl, date, currency, devise, n), n), date,
            devise, currency, n);
        if (devise != currency) {
            const vb::Currency b
                = core::RoundDecimals(services.ConvertAmount(link.montantEch, date, devise, currency, n) - link.montantRgl, n);
            if ((d.isNegative() ? -d : d) < (b.isNegative() ? -b : b))
                d = b;
        }
        // Paid over, to a customer's or to a supplier's due date alike.
        over -= d;
    }
    return core::RoundDecimals(over, n);
}

bool ClsReg::refundGoesWithLinks(const dao::Recordset& rs, qint32 numRgl, const QString& refusedAs)
{
    if (FieldText(rs, "typeecart") != QLatin1String("T") || FieldFlag(rs, "FlAvoir") || FieldFlag(rs, "flrembourse"))
        return true;
    return refundFollowsLinks(rs, refundedOverpayment(rs, numRgl), {}, refusedAs);
}

bool ClsReg::refundFollowsLinks(const dao::Recordset& rs, vb::Currency before, vb::Currency after, const QString& refusedAs)
{
    if (before.isZero() || before.isNegative() || after == before)
        return true;
    const QString sql = QStringLiteral("SELECT * FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND ") + sameThirdParty(rs)
        + QStringLiteral(" AND ")
        + (FieldText(rs, "Provapp") == QLatin1String("C") ? QStringLiteral("NumEcr = ") + JetQuote::integer(FieldLong(rs, "NumEcr"))
                                                          : fieldIs("NumGest", FieldText(rs, "Refdoc")))
        // A note marked unpaid has lost its matched amount: its own amount still names it.
        + QStringLiteral(" AND (montantpointe = ") + core::NumberForSql(vb::Variant(before))
        + QStringLiteral(" OR MontantDev = ") + core::NumberForSql(vb::Variant(before)) + QStringLiteral(") ORDER BY NumRgl");
    std::unique_ptr<dao::Recordset> notes = recordServices().Database()->OpenRecordset(sql, dao::dbOpenDynaset);
    // Notes of one amount are alike: as many as other payments of the document refund that amount
    // are theirs, and this one's is gone already (taken back by hand).
    int held = 0;
    for (; !notes->isEOF(); notes->MoveNext())
        ++held;
    if (held <= otherRefunds(rs, FieldLong(rs, "NumRgl"), before) + bouncedRefunds(rs, FieldLong(rs, "NumRgl"), before))
        return true;
    notes->MoveFirst();
    if (FieldFlag(*notes, "FlTransfert") || FieldLong(*notes, "Numremise") != 0) {
        m_refusedUnderLock = QStringLiteral("L'avoir remboursé du 'Trop perçu' de ce règlement a été remis en banque "
                                            "ou transféré en comptabilité.")
            + refusedAs;
        return false;
    }
    if (after.isZero() || after.isNegative())
        return core::DeleteRecord(*notes, !m_messages) == core::WriteOk;
    notes->Edit();
    notes->setValue(QStringLiteral("MontantDev"), vb::Variant(after));
    notes->setValue(QStringLiteral("montantpointe"), vb::Variant(after));
    return core::UpdateRecord(*notes, !m_messages) == core::WriteOk;
}

int ClsReg::otherRefunds(const dao::Recordset& rs, qint32 numRgl, vb::Currency over) const
{
    const QString sql = QStringLiteral("SELECT * FROM Reglement WHERE typeecart = 'T' AND FlAvoir = 0 AND NumRgl <> ")
        + JetQuote::integer(numRgl) + QStringLiteral(" AND ") + sameThirdParty(rs) + QStringLiteral(" AND ")
        + (FieldText(rs, "Provapp") == QLatin1String("C") ? QStringLiteral("NumEcr = ") + JetQuote::integer(FieldLong(rs, "NumEcr"))
                                                          : fieldIs("Refdoc", FieldText(rs, "Refdoc")));
    int n = 0;
    std::unique_ptr<dao::Recordset> payments = recordServices().Database()->OpenRecordset(sql, dao::dbOpenSnapshot);
    for (; !payments->isEOF(); payments->MoveNext())
        if (!FieldFlag(*payments, "flrembourse") && refundedOverpayment(*payments, FieldLong(*payments, "NumRgl")) == over)
            ++n;
    return n;
}

int ClsReg::OtherRefundsOf(vb::Currency over) const
{
    std::unique_ptr<dao::Recordset> rs = openPayments();
    return seekNumber(*rs, m_numRgl) ? otherRefunds(*rs, m_numRgl, over) : 0;
}

bool ClsReg::refundsAnOverpayment(const dao::Recordset& note) const
{
    if (!FieldFlag(note, "FlAvoir") || !FieldFlag(note, "flrembourse"))
        return false;
    const QString sql = QStringLiteral("SELECT * FROM Reglement WHERE typeecart = 'T' AND FlAvoir = 0 AND ") + sameThirdParty(note)
        + QStringLiteral(" AND ")
        + (FieldText(note, "Provapp") == QLatin1String("C")
                ? QStringLiteral("NumEcr = ") + JetQuote::integer(FieldLong(note, "NumEcr"))
                : fieldIs("Refdoc", FieldText(note, "NumGest")));
    // A note marked unpaid has lost its matched amount: its own amount still names it.
    vb::Currency refunded = FieldAmount(note, "montantpointe");
    if (refunded.isZero())
        refunded = FieldAmount(note, "MontantDev");
    int refunds = 0;
    std::unique_ptr<dao::Recordset> payments = recordServices().Database()->OpenRecordset(sql, dao::dbOpenSnapshot);
    for (; !payments->isEOF(); payments->MoveNext())
        if (refundedOverpayment(*payments, FieldLong(*payments, "NumRgl")) == refunded)
            ++refunds;
    if (refunds == 0)
        return false;
    // Notes of one amount are alike: one beyond what the payments refund stands for none.
    std::unique_ptr<dao::Recordset> notes = recordServices().Database()->OpenRecordset(
        QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND ") + sameThirdParty(note)
            + QStringLiteral(" AND ")
            + (FieldText(note, "Provapp") == QLatin1String("C")
                    ? QStringLiteral("NumEcr = ") + JetQuote::integer(FieldLong(note, "NumEcr"))
                    : fieldIs("NumGest", FieldText(note, "NumGest")))
            + QStringLiteral(" AND (montantpointe = ") + core::NumberForSql(vb::Variant(refunded))
            + QStringLiteral(" OR MontantDev = ") + core::NumberForSql(vb::Variant(refunded)) + QStringLiteral(")"),
        dao::dbOpenSnapshot);
    return notes->isEOF() || notes->value(0).toLong() <= refunds;
}

QString ClsReg::bouncedRefundRefusal(const dao::Recordset& rs, bool movedAway, bool deleted) const
{
    if (noteKeptByBounce(rs)) {
        const bool changed = deleted || movedAway || m_montantDev != FieldAmount(rs, "MontantDev")
            || m_flAvoir != FieldFlag(rs, "FlAvoir") || m_flRembourse != FieldFlag(rs, "flrembourse")
            || m_codeDevise != FieldText(rs, "CodeDevise") || m_numGest != FieldText(rs, "NumGest")
            || m_numEcr != FieldLong(rs, "NumEcr") || m_provFic != FieldText(rs, "provFic")
            // Unpaid, it would have refunded nothing that the bounced payment still counts.
            || m_flImpaye != FieldFlag(rs, "FlImpaye");
        if (changed)
            return QStringLiteral("Cet avoir rembourse le 'Trop perçu' d'un règlement devenu impayé : "
                                  "ce remboursement reste dû par le ")
                + (FieldText(rs, "TypeTiers") == QLatin1String("F") ? QStringLiteral("fournisseur.") : QStringLiteral("client."));
        return {};
    }
    if (!FieldFlag(rs, "FlImpaye") || FieldFlag(rs, "FlAvoir"))
        return {};
    // A bounce recorded before the column was there: its document's notes tell it.
    const int at = rs.fieldIndex(business::BouncedRefundColumn());
    const vb::Currency kept = at >= 0 && !rs.value(at).isNull() ? business::BouncedRefundOf(rs)
        : deleted                                               ? refundsLeftByBounce(rs, FieldLong(rs, "NumRgl"))
                                                                : vb::Currency();
    if (kept.isZero())
        return {};
    // What the note paid out stays owed by this third party, in this currency, while it bounced;
    // its note is told by its document, which it keeps.
    const bool otherDocument = !m_movedWithItsDocument
        && (FieldText(rs, "Provapp") == QLatin1String("C") ? m_numEcr != FieldLong(rs, "NumEcr") : m_refDoc != FieldText(rs, "Refdoc"));
    const bool changed = deleted || movedAway || otherDocument || !m_flImpaye || m_flAvoir || m_flAcompte || m_flRembourse
        || m_codeDevise != FieldText(rs, "CodeDevise");
    if (!changed)
        return {};
    return QStringLiteral("Ce règlement impayé a été remboursé en 'Trop perçu' (avoir remboursé de ") + SpreadAmountText(kept)
        + QStringLiteral(").");
}

vb::Currency ClsReg::refundsLeftByBounce(const dao::Recordset& rs, qint32 numRgl) const
{
    const bool accounting = FieldText(rs, "Provapp") == QLatin1String("C");
    const QString document = accounting ? QStringLiteral("NumEcr = ") + JetQuote::integer(FieldLong(rs, "NumEcr")) : QString();
    vb::Currency refunded;
    std::unique_ptr<dao::Recordset> notes = recordServices().Database()->OpenRecordset(
        QStringLiteral("SELECT MontantDev FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND Libelle LIKE 'Trop perçu *' AND ")
            + sameThirdParty(rs) + QStringLiteral(" AND ") + (accounting ? document : fieldIs("NumGest", FieldText(rs, "Refdoc"))),
        dao::dbOpenSnapshot);
    for (; !notes->isEOF(); notes->MoveNext())
        refunded += FieldAmount(*notes, "MontantDev");
    if (refunded.isZero())
        return {};
    std::unique_ptr<dao::Recordset> payments = recordServices().Database()->OpenRecordset(
        QStringLiteral("SELECT * FROM Reglement WHERE typeecart = 'T' AND FlAvoir = 0 AND NumRgl <> ") + JetQuote::integer(numRgl)
            + QStringLiteral(" AND ") + sameThirdParty(rs) + QStringLiteral(" AND ")
            + (accounting ? document : fieldIs("Refdoc", FieldText(rs, "Refdoc"))),
        dao::dbOpenSnapshot);
    for (; !payments->isEOF(); payments->MoveNext())
        refunded -= refundedOverpayment(*payments, FieldLong(*payments, "NumRgl"));
    return refunded.isNegative() ? vb::Currency() : core::RoundDecimals(refunded, decimals());
}

bool ClsReg::continueAfterValidation()
{
    if (!m_lastWriteCreated || m_mode == ModeFromDueDate || m_settling)
        return false;
    PaymentKeys keys;
    keys.typeTiers = m_typeTiers;
    keys.flagInit = ModeNew;
    return Init(0, keys);
}

void ClsReg::FromQELListe(business::RecordList* list, const QString& listType, int index)
{
    const bool customers = listType.compare(QLatin1String("LRGLC"), Qt::CaseInsensitive) == 0;
    if (!customers && listType.compare(QLatin1String("LRGLF"), Qt::CaseInsensitive) != 0)
        return;
    m_list = list;
    const vb::Variant id = list ? list->GetID() : vb::Variant::null();
    const qint32 number = id.isNull() || id.isEmpty() ? 0 : id.toLong();
    PaymentKeys newPayment;
    newPayment.typeTiers = customers ? QStringLiteral("C") : QStringLiteral("F");
    newPayment.flagInit = ModeNew;
    switch (index) {
    case 1:
        FermeFenetres();
        m_list = nullptr;
        break;
    case -1:
        if (m_window && m_window->isLoaded() && number != 0 && Init(number))
            m_window->AfficheDonnees(m_mode);
        break;
    case 2:
        if (Init(0, newPayment))
            Affiche(nullptr);
        break;
    case 3:
        if (number != 0 && Init(number))
            Affiche(nullptr);
        break;
    case 4:
        if (number != 0 && list
            && list->ConfirmListAction(QStringLiteral("suppression"), QStringLiteral("règlement"), true))
            Supprime(number);
        if (list)
            list->MajListe();
        break;
    case 6:
        if (list)
            list->PrintList();
        break;
    default:
        break;
    }
}

bool ClsReg::JournauxDefinis() const
{
    const business::RecordServices& s = recordServices();
    return !s.GetPref(QStringLiteral("CAISSEP")).isEmpty() && !s.GetPref(QStringLiteral("BANQUEP")).isEmpty();
}

void ClsReg::GetPrefModePJou(const QString& typeTiers, QString& mode, QString& journal) const
{
    const business::RecordServices& s = recordServices();
    mode = s.GetPref(typeTiers == QLatin1String("C") ? QStringLiteral("MODEPC") : QStringLiteral("MODEPF"));
    journal = s.GetPref(mode == QLatin1String("E") ? QStringLiteral("CAISSEP") : QStringLiteral("BANQUEP"));
}

QString ClsReg::QelListeSql() const
{
    return QStringLiteral("SELECT Reglement.* FROM Reglement WHERE Reglement.TypeTiers = ")
        + JetQuote::text(m_typeTiers.isEmpty() ? QStringLiteral("C") : m_typeTiers)
        + QStringLiteral(" ORDER BY Reglement.NumRgl");
}

} // namespace fo::receivables
