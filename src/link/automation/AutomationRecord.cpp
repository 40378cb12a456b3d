// Record objects of the linked programs on the bus.
#include "link/automation/AutomationRecord.h"

#include "link/LinkHelpers.h"
#include "link/automation/AutomationService.h"

#include "app/company/CompanySession.h"
#include "business/ClsJournal.h"
#include "platform/dao/Database.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"

#include <QDBusError>
#include <QDBusMessage>

namespace fo::automation {

// Takes ownership of the record object; owner is the bus name of the one client allowed through
// fromOwner.
AutomationRecord::AutomationRecord(
    Kind kind, std::unique_ptr<business::RecordClass> record, QString owner, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_record(std::move(record))
    , m_owner(std::move(owner))
{
}

AutomationRecord::~AutomationRecord() = default;

bool AutomationRecord::fromOwner()
{
    // Local calls, made outside a bus message, always pass; a bus call passes only when its
    // sender's service name equals m_owner, otherwise the caller gets an AccessDenied error and
    // the slot returns without touching the record.
    if (!calledFromDBus() || message().service() == m_owner)
        return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Cet objet appartient à un autre client."));
    return false;
}

bool AutomationRecord::Init(const QString& id)
{
    if (!fromOwner())
        return false;
    // Due dates and payments need a numeric id: "12a" leaves number false and Init returns false
    // without loading anything, while a journal takes the text itself as its code.
    bool number = false;
    const qint32 n = id.toInt(&number);
    switch (m_kind) {
    case Kind::DueDate:
        return number && static_cast<receivables::ClsEch&>(*m_record).Init(n, {}, false);
    case Kind::Payment:
        return number && static_cast<receivables::ClsReg&>(*m_record).Init(n);
    case Kind::Journal:
        return static_cast<business::ClsJournal&>(*m_record).Init(id, 0);
    }
    // Reached only for a value outside the three kinds.
    return false;
}

QVariantMap AutomationRecord::Values()
{
    if (!fromOwner())
        return {};
    const std::shared_ptr<dao::Database>& db = app::companySession().companyDatabase();
    // Without an open company database there is nothing to read, so the map is empty.
    if (!db)
        return {};
    QString where;
    switch (m_kind) {
    case Kind::DueDate:
        where = QStringLiteral("NumEch = ")
            + jet::JetQuote::integer(static_cast<receivables::ClsEch&>(*m_record).vNumEch());
        break;
    case Kind::Payment:
        where = QStringLiteral("NumRgl = ")
            + jet::JetQuote::integer(static_cast<receivables::ClsReg&>(*m_record).vNumRgl());
        break;
    case Kind::Journal:
        where = QStringLiteral("Code = ") + jet::JetQuote::text(static_cast<business::ClsJournal&>(*m_record).vCode());
        break;
    }
    // The row is read back from the record's table by its key, so the map shows what is stored; no
    // row, as after a delete, gives an empty map, and a database error becomes an error reply.
    try {
        std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
            QStringLiteral("SELECT * FROM ") + m_record->NomTable() + QStringLiteral(" WHERE ") + where, dao::dbOpenSnapshot);
        return rs->isEOF() ? QVariantMap() : RecordToMap(*rs);
    } catch (const vb::RuntimeError& e) {
        sendErrorReply(QStringLiteral("fr.kolventa.ClsZodUzu.Error"), e.description());
        return {};
    }
}

bool AutomationRecord::Supprime()
{
    if (!fromOwner())
        return false;
    // A zero number or an empty code means nothing is loaded, and false comes back without calling
    // the record's delete.
    switch (m_kind) {
    case Kind::DueDate: {
        auto& due = static_cast<receivables::ClsEch&>(*m_record);
        return due.vNumEch() != 0 && due.Supprime(due.vNumEch());
    }
    case Kind::Payment: {
        auto& payment = static_cast<receivables::ClsReg&>(*m_record);
        return payment.vNumRgl() != 0 && payment.Supprime(payment.vNumRgl());
    }
    case Kind::Journal: {
        auto& journal = static_cast<business::ClsJournal&>(*m_record);
        return !journal.vCode().isEmpty() && journal.Supprime(journal.vCode());
    }
    }
    return false;
}

QString AutomationRecord::Meserreur()
{
    if (!fromOwner())
        return {};
    return link::MarkLineBreaks(m_record->Meserreur());
}

QString AutomationRecord::NomTable()
{
    // Answers any caller: unlike the other slots here it does not go through fromOwner.
    return m_record->NomTable();
}

} // namespace fo::automation
