// Record objects of the linked programs on the bus.
#include "automation/AutomationRecord.h"

#include "link/LinkHelpers.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationService.h"
#include "automation/BusNumbers.h"
#include "automation/GuardedCalls.h"

#include "app/company/CompanySession.h"
#include "business/ClsJournal.h"
#include "business/LookupLists.h"
#include "core/state/AppState.h"
#include "platform/dao/Database.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/PaymentNavigation.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QPointer>
#include <cmath>
#include <optional>

namespace fo::automation {

AutomationRecord::AutomationRecord(
    Kind kind, std::unique_ptr<business::RecordClass> record, QString owner, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_record(std::move(record))
    , m_owner(std::move(owner))
{
}

AutomationRecord::~AutomationRecord() = default;

// The record class comes from the client for the kind asked. The opening is copied from the client
// when the record is made, and fromOwner later compares it with the company open at each call.
std::unique_ptr<AutomationRecord> AutomationRecord::make(Kind kind, ClsZodUzu& client, QString owner)
{
    std::unique_ptr<business::RecordClass> object;
    switch (kind) {
    case Kind::DueDate:
        object = client.Cls_Ech();
        break;
    case Kind::Payment:
        object = client.Cls_Reg();
        break;
    case Kind::Journal:
        object = client.cls_jou();
        break;
    }
    // The object handed out is the GuardedCalls wrapper, not a bare AutomationRecord.
    auto record = std::make_unique<GuardedCalls<AutomationRecord>>(kind, std::move(object), std::move(owner));
    record->m_opening = client.opening();
    return record;
}

void AutomationRecord::callFailed(const QString& reason)
{
    // Goes through refuse, so Meserreur gives the same text afterwards and a bus caller gets it as
    // an error reply.
    refuse(CallFailureText(reason));
}

// Marks a call that yields to the event loop: the object must outlive it.
class WindowCall {
public:
    // Counts the calls that are running an event loop on this object. The count can be above one
    // when a window call is served while another is open.
    explicit WindowCall(AutomationRecord& record)
        : m_record(record)
    {
        ++m_record.m_windowCalls;
    }
    ~WindowCall()
    {
        // The last window call to end deletes a discarded object, through deleteLater, once
        // control is back in the event loop.
        if (--m_record.m_windowCalls == 0 && m_record.m_discarded)
            m_record.deleteLater();
    }
    WindowCall(const WindowCall&) = delete;
    WindowCall& operator=(const WindowCall&) = delete;

private:
    AutomationRecord& m_record;
};

// When no window call is running, the unique_ptr deletes the object as it goes out of scope here.
// Otherwise ownership is dropped and the object is only marked, so that the WindowCall destructor
// deletes it later.
void AutomationRecord::discard(std::unique_ptr<AutomationRecord> record)
{
    if (!record)
        return;
    if (record->m_windowCalls == 0)
        return;
    record->m_discarded = true;
    record.release();
}

// Every bus method starts here. A call that comes from the bus must come from the service that
// asked for the object, while a direct C++ call skips that check. With companyNeeded false only
// ownership is checked, so Meserreur still answers while the company is closed or busy.
bool AutomationRecord::fromOwner(bool companyNeeded)
{
    if (calledFromDBus() && message().service() != m_owner) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Cet objet appartient à un autre client."));
        return false;
    }
    if (!companyNeeded)
        return true;
    if (const QString busy = AutomationHost::instance().busyText(); !busy.isEmpty())
        return refuse(busy);
    // Made outside the bus, an object is the caller's to keep in its company.
    if (!m_opening)
        return true;
    // Closed, or another company opened since (by this client or, served by the program, by
    // the user): the object's rows are no longer the open company's.
    const bool sameCompany = AutomationHost::instance().openFolder().compare(m_opening->folder, Qt::CaseInsensitive) == 0;
    // A folder that was closed and opened again loads a new database, so the folder names match
    // but the pointers differ, and the call is refused with the second text below.
    const bool sameLoad = m_opening->database.lock() == app::companySession().companyDatabase();
    if (m_opening->open && sameCompany && sameLoad)
        return true;
    // Still marked open but naming another folder: the first text. Anything else, meaning not open
    // or reloaded, gets the text asking for a new object.
    if (m_opening->open && !sameCompany)
        return refuse(QStringLiteral("Le dossier ") + m_opening->folder + QStringLiteral(" n'est plus ouvert dans ")
            + core::appState().title + QLatin1Char('.'));
    return refuse(QStringLiteral("Le dossier ") + m_opening->folder + QStringLiteral(" dans lequel cet objet a été créé n'est plus ouvert")
        + QStringLiteral(" pour ce programme lié :@l'objet n'y lit ni n'y écrit plus ; demandez-en un nouveau."));
}

bool AutomationRecord::Init(const QString& id)
{
    if (!fromOwner())
        return false;
    qint32 n = 0;
    // Due dates and payments take a whole number. The field name given is used only in the refusal
    // text. For example, "12" gives n = 12, while a value outside KeyNumberRange is refused with
    // the reason filled in.
    if (m_kind != Kind::Journal) {
        QString reason;
        const std::optional<qint64> number = WholeNumberFromClient(
            id, KeyNumberRange, m_kind == Kind::DueDate ? QStringLiteral("NumEch") : QStringLiteral("NumRgl"), &reason);
        if (!number)
            return refuse(reason);
        n = static_cast<qint32>(*number);
    }
    bool found = false;
    switch (m_kind) {
    case Kind::DueDate:
        found = static_cast<receivables::ClsEch&>(*m_record).Init(n, {}, false);
        break;
    case Kind::Payment:
        found = static_cast<receivables::ClsReg&>(*m_record).Init(n);
        break;
    case Kind::Journal:
        // A journal is found by its code text, so n stays 0 for it.
        found = static_cast<business::ClsJournal&>(*m_record).Init(id, 0);
        break;
    }
    if (!found)
        notFound(m_kind == Kind::Journal ? id : QString::number(n));
    return found;
}

QVariantMap AutomationRecord::Values()
{
    if (!fromOwner())
        return {};
    // With no company database loaded, the answer is an empty map and no reason is set.
    const std::shared_ptr<dao::Database>& db = app::companySession().companyDatabase();
    if (!db)
        return {};
    QString where;
    // Only the row of the loaded key is read. For example, a due date with vNumEch 0 builds
    // "NumEch = 0", and a missing row gives an empty map.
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
    try {
        std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
            QStringLiteral("SELECT * FROM ") + m_record->NomTable() + QStringLiteral(" WHERE ") + where, dao::dbOpenSnapshot);
        // The snapshot is a read-only copy, and an empty result means the row does not exist.
        return rs->isEOF() ? QVariantMap() : RecordToMap(*rs);
    } catch (const vb::RuntimeError& e) {
        // Sent straight back, not through refuse, so m_error is not changed by a read failure.
        sendErrorReply(QStringLiteral("fr.kolventa.ClsZodUzu.Error"), e.description());
        return {};
    }
}

namespace {

QString nothingToDelete()
{
    return QStringLiteral("Aucun enregistrement à supprimer : chargez-le d'abord ou donnez son numéro.");
}

} // namespace

bool AutomationRecord::Supprime()
{
    if (!fromOwner())
        return false;
    // Each kind deletes only what it has loaded. Number 0 or an empty code means nothing is loaded
    // and the call is refused.
    switch (m_kind) {
    case Kind::DueDate: {
        auto& due = static_cast<receivables::ClsEch&>(*m_record);
        return due.vNumEch() != 0 ? due.Supprime(due.vNumEch()) : refuse(nothingToDelete());
    }
    case Kind::Payment: {
        auto& payment = static_cast<receivables::ClsReg&>(*m_record);
        return payment.vNumRgl() != 0 ? payment.Supprime(payment.vNumRgl()) : refuse(nothingToDelete());
    }
    case Kind::Journal: {
        auto& journal = static_cast<business::ClsJournal&>(*m_record);
        return !journal.vCode().isEmpty() ? journal.Supprime(journal.vCode()) : refuse(nothingToDelete());
    }
    }
    return false;
}

QString AutomationRecord::Meserreur()
{
    if (!fromOwner(false))
        return {};
    // The record layer's text comes first, and m_error is used only when that is empty. m_error is
    // cleared on each call either way, so a reason is given once.
    QString text = m_record->Meserreur();
    if (text.isEmpty())
        text = m_error;
    m_error.clear();
    return link::MarkLineBreaks(text);
}

QString AutomationRecord::NomTable()
{
    // Answers without the owner check.
    return m_record->NomTable();
}

namespace {

using PropertyType = RecordProperty::Type;

// Values that come over the bus inside a variant are opened once, so the type checks below see the
// real value.
QVariant unwrapped(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

bool isNumber(const QVariant& v)
{
    // Bool and other types are not numbers here, so a Text property refuses true or false and a
    // Double property refuses them too.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A client's value as the property's type; none when it does not convert.
std::optional<vb::Variant> fromClient(const QVariant& raw, PropertyType type)
{
    const QVariant v = unwrapped(raw);
    const bool text = v.typeId() == QMetaType::QString;
    switch (type) {
    // Numbers are accepted as text, so 12 becomes "12".
    case PropertyType::Text:
        if (text || isNumber(v))
            return vb::Variant(v.toString());
        return std::nullopt;
    case PropertyType::Integer: {
        // Checked against the field's range by the caller.
        const std::optional<qint64> n = WholeNumberFromClient(v, LongRange, QString());
        // The number is range-checked against a 32-bit value and stored as int32.
        return n ? std::optional<vb::Variant>(vb::Variant(int32_t(*n))) : std::nullopt;
    }
    case PropertyType::Boolean:
        // A bool or a number is read by QVariant, so any non-zero number such as 2 is true. Text
        // accepts only true, 1 and -1 for true and false and 0 for false, case and spaces ignored.
        if (v.typeId() == QMetaType::Bool || isNumber(v))
            return vb::Variant(v.toBool());
        if (text) {
            const QString t = v.toString().trimmed().toLower();
            if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("-1"))
                return vb::Variant(true);
            if (t == QLatin1String("false") || t == QLatin1String("0"))
                return vb::Variant(false);
        }
        return std::nullopt;
    case PropertyType::Amount:
        try {
            // A text amount must parse as a currency; an amount that cannot be parsed is none.
            if (text) {
                const auto amount = vb::Currency::parse(v.toString().trimmed());
                return amount ? std::optional<vb::Variant>(vb::Variant(*amount)) : std::nullopt;
            }
            if (v.typeId() == QMetaType::Double)
                return vb::Variant(vb::Currency::fromDouble(v.toDouble())); // rounded to 4 decimals, as CCur
            // An unsigned number beyond the signed range would be read as a negative amount.
            if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(INT64_MAX))
                return std::nullopt;
            // Other whole numbers are taken through fromUnits. A RuntimeError raised by any of
            // these conversions is caught, and the result is none.
            if (isNumber(v))
                return vb::Variant(vb::Currency::fromUnits(v.toLongLong()));
        } catch (const vb::RuntimeError&) {
        }
        return std::nullopt;
    case PropertyType::Date:
        return DateFromClient(v, QString());
    case PropertyType::Double: {
        bool ok = false;
        // A comma is read as a decimal point in text, so "3,5" gives 3.5. A bool can still
        // convert, but it is neither a number nor a text, so it is refused.
        const double d = text ? v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok)
                              : v.toDouble(&ok);
        return ok && (isNumber(v) || text) ? std::optional<vb::Variant>(vb::Variant(d)) : std::nullopt;
    }
    }
    return std::nullopt;
}

QVariant toClient(const vb::Variant& value)
{
    const QVariant v = ValueToDBus(value);
    // A value with no D-Bus form goes out as "", since a reply must carry a value.
    return v.isValid() ? v : QVariant(QString());
}

// Keys of a client's map, case ignored.
QVariant keyOf(const QVariantMap& keys, const char* name)
{
    // The first matching key wins when a map holds two spellings that differ only in case.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return unwrapped(it.value());
    return {};
}

QString textOf(const QVariantMap& keys, const char* name)
{
    return keyOf(keys, name).toString();
}

// The keys that carry numbers and yes/no values, each with its field's range: every one a
// client sends is checked before anything is read or written.
struct NumericKey {
    const char* name;
    NumberRange range;
};
// Numero is limited to the 16-bit range and FlagInit to 0 through 4.
const NumericKey numericKeys[] = {
    { "NumEch", KeyNumberRange },
    { "NumRgl", KeyNumberRange },
    { "NumEcr", KeyNumberRange },
    { "Numero", { 0, INT16_MAX } },
    { "FlagInit", { 0, 4 } },
};
const char* const booleanKeys[] = { "FlagFacture", "ModifPiece", "MAJDuTiers", "Flagverif", "TypeJou", "FlagNoCreate" };

// Only names from the table are looked up. A name missing from the table stops debug builds and
// falls back to the first entry's range.
const NumericKey& numericKey(const char* name)
{
    for (const NumericKey& k : numericKeys)
        if (qstricmp(k.name, name) == 0)
            return k;
    Q_ASSERT_X(false, "numericKey", name);
    return numericKeys[0];
}

std::optional<bool> booleanFromClient(const QVariant& v)
{
    // Stricter than fromClient: numbers must be exactly 0, 1 or -1, and the French words vrai and
    // faux are accepted. For example, 2 and "oui" give none.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (d == 0 || d == 1 || d == -1)
            return d != 0;
        return std::nullopt;
    }
    case QMetaType::QString: {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("vrai") || t == QLatin1String("1") || t == QLatin1String("-1"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("faux") || t == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Why a client's keys are refused; "" when every number and yes/no value is usable.
QString keysRefusal(const QVariantMap& keys)
{
    // Each key is matched against both tables, case ignored. Unknown keys must carry a text or a
    // number, known numeric keys must fall in their range, and known yes/no keys must read as yes
    // or no. The first failure ends the loop, and its reason is the answer.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const QVariant v = unwrapped(it.value());
        bool known = false;
        for (const NumericKey& k : numericKeys)
            known = known || it.key().compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0;
        for (const char* name : booleanKeys)
            known = known || it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        // Codes, documents and amounts: a text or a number, never Null or a list.
        if (!known && !v.isValid())
            return QStringLiteral("La valeur de ") + it.key() + QStringLiteral(" est absente (Null).");
        if (!known && v.typeId() != QMetaType::QString && !isNumber(v))
            return QStringLiteral("La valeur de ") + it.key() + QStringLiteral(" doit être un texte ou un nombre.");
        for (const NumericKey& k : numericKeys) {
            if (it.key().compare(QLatin1String(k.name), Qt::CaseInsensitive) != 0)
                continue;
            QString reason;
            if (!WholeNumberFromClient(v, k.range, QString::fromLatin1(k.name), &reason))
                return reason;
        }
        for (const char* name : booleanKeys)
            if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0 && !booleanFromClient(v))
                return QStringLiteral("La valeur de ") + QString::fromLatin1(name)
                    + QStringLiteral(" doit être vrai ou faux (« ") + v.toString() + QStringLiteral(" » reçu).");
    }
    return {};
}

// A number key checked by keysRefusal: 0 when missing.
qint32 numberOf(const QVariantMap& keys, const char* name)
{
    const QVariant v = keyOf(keys, name);
    if (!v.isValid())
        return 0;
    // Only values that keysRefusal already passed reach here, so the fallback of 0 is only for a
    // missing key.
    return static_cast<qint32>(WholeNumberFromClient(v, numericKey(name).range, QString::fromLatin1(name)).value_or(0));
}

bool flagOf(const QVariantMap& keys, const char* name, bool missing)
{
    const QVariant v = keyOf(keys, name);
    // A missing key, or one that does not read as yes or no, gives the default the caller passes.
    return v.isValid() ? booleanFromClient(v).value_or(missing) : missing;
}

std::optional<QString> optionalText(const QVariantMap& keys, const char* name)
{
    const QVariant v = keyOf(keys, name);
    return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<int> optionalNumber(const QVariantMap& keys, const char* name)
{
    const QVariant v = keyOf(keys, name);
    // Missing keys give none rather than 0, so the record layer can tell "not given" from a zero.
    return v.isValid() ? std::optional<int>(numberOf(keys, name)) : std::nullopt;
}

} // namespace

// The keys are checked only after ownership and the company pass, and a bad key refuses the whole
// call before anything is read.
bool AutomationRecord::fromOwner(const QVariantMap& keys)
{
    if (!fromOwner())
        return false;
    const QString refusal = keysRefusal(keys);
    return refusal.isEmpty() || refuse(refusal);
}

void AutomationRecord::notFound(const QString& id)
{
    // A reason of this layer still unread is an earlier call's: this one's replaces it.
    if (!m_record->Erreur().isEmpty())
        return;
    switch (m_kind) {
    case Kind::DueDate:
        m_error = QStringLiteral("L'échéance n° ") + id + QStringLiteral(" n'existe pas.");
        break;
    case Kind::Payment:
        m_error = QStringLiteral("Le règlement n° ") + id + QStringLiteral(" n'existe pas.");
        break;
    case Kind::Journal:
        m_error = QStringLiteral("Le code '") + id + QStringLiteral("' n'existe pas.");
        break;
    }
}

bool AutomationRecord::refuse(const QString& text)
{
    // The newest reason is the one Meserreur gives.
    m_record->Meserreur();
    m_error = text;
    // Called from C++, only m_error is set and the false result is the signal.
    if (calledFromDBus())
        sendErrorReply(QStringLiteral("fr.kolventa.ClsZodUzu.Error"), text);
    return false;
}

bool AutomationRecord::ofKind(Kind kind)
{
    // A method that makes no sense for this kind is refused with the table name, not silently
    // ignored.
    if (m_kind == kind)
        return true;
    return refuse(QStringLiteral("Cette opération est sans objet pour un objet de la table ") + m_record->NomTable() + u'.');
}

QVariantMap AutomationRecord::Proprietes()
{
    QVariantMap all;
    if (!fromOwner())
        return all;
    // Every property of the kind is read, and values with no D-Bus form come back as "".
    for (const RecordProperty& p : RecordProperties(m_kind))
        all.insert(p.name, toClient(p.get(*m_record)));
    return all;
}

QDBusVariant AutomationRecord::Propriete(const QString& name)
{
    if (!fromOwner())
        return {};
    const RecordProperty* p = FindRecordProperty(m_kind, name);
    // The reason is sent as an error reply and also kept for Meserreur, while the reply value
    // itself is "".
    if (!p) {
        refuse(QStringLiteral("Propriété inconnue : ") + name);
        return QDBusVariant(QString());
    }
    return QDBusVariant(toClient(p->get(*m_record)));
}

bool AutomationRecord::SetPropriete(const QString& name, const QDBusVariant& value)
{
    // One property goes through the same all-or-nothing check as a map of them.
    return SetProprietes({ { name, value.variant() } });
}

bool AutomationRecord::SetProprietes(const QVariantMap& values)
{
    if (!fromOwner())
        return false;
    // Every value is checked before the first is written.
    std::vector<std::pair<const RecordProperty*, vb::Variant>> writes;
    // The first problem refuses the whole call, and nothing is written. For example, a map with
    // one good value and one unknown name changes neither property.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const RecordProperty* p = FindRecordProperty(m_kind, it.key());
        if (!p)
            return refuse(QStringLiteral("Propriété inconnue : ") + it.key());
        if (!p->set)
            return refuse(QStringLiteral("La propriété ") + p->name + QStringLiteral(" est en lecture seule."));
        const QVariant given = unwrapped(it.value());
        // For integers the range reason is given before any other check.
        if (p->type == PropertyType::Integer) {
            QString reason;
            if (!WholeNumberFromClient(given, p->range, p->name, &reason))
                return refuse(reason);
        }
        if (!given.isValid())
            return refuse(QStringLiteral("La valeur de ") + p->name + QStringLiteral(" est absente (Null)."));
        // "" clears a date: a client writes back what it read.
        if (p->type == PropertyType::Date) {
            QString reason;
            const std::optional<vb::Variant> date = DateFromClient(given, p->name, &reason);
            if (!date)
                return refuse(reason);
            writes.emplace_back(p, *date);
            continue;
        }
        // The object writes the row it loaded, or a new one that gets its number when written:
        // another number would write over that payment, under this one's checks.
        if (m_kind == Kind::Payment && p->name == QLatin1String("vNumRgl")) {
            const qint64 loaded = static_cast<receivables::ClsReg&>(*m_record).vNumRgl();
            if (WholeNumberFromClient(given, p->range, p->name).value_or(-1) != loaded)
                return refuse(loaded == 0
                        ? QStringLiteral("Un nouveau règlement reçoit son numéro quand il est écrit : vNumRgl ne se donne pas.")
                        : QStringLiteral("Le numéro du règlement n° ") + QString::number(loaded)
                            + QStringLiteral(" ne se change pas :@cet objet n'écrit que le règlement qu'il a chargé ; chargez l'autre par Init."));
        }
        const std::optional<vb::Variant> v = fromClient(given, p->type);
        if (!v)
            return refuse(QStringLiteral("Valeur incorrecte pour la propriété ") + p->name + QStringLiteral(" (« ")
                + given.toString() + QStringLiteral(" » reçu)."));
        if (p->type == PropertyType::Text && !v->isNull()) {
            const QString text = v->toString();
            // Too long text is refused, not shortened. For example, with maxLength 8, a
            // 10-character value is refused and the reason says 8 and 10.
            if (p->maxLength > 0 && text.size() > p->maxLength)
                return refuse(QStringLiteral("La valeur de ") + p->name + QStringLiteral(" dépasse la longueur de sa zone (")
                    + QString::number(p->maxLength) + QStringLiteral(" caractères, ") + QString::number(text.size())
                    + QStringLiteral(" reçus) : elle n'est pas coupée."));
            // A property may add its own check of the text against the record, and a non-empty
            // answer is the refusal.
            if (p->check)
                if (const QString why = p->check(text, *m_record); !why.isEmpty())
                    return refuse(why);
        }
        // Inf and NaN from the client are refused.
        if (p->type == PropertyType::Double && !std::isfinite(v->toDouble()))
            return refuse(QStringLiteral("La valeur de ") + p->name + QStringLiteral(" doit être un nombre fini (« ")
                + given.toString() + QStringLiteral(" » reçu)."));
        writes.emplace_back(p, *v);
    }
    // Writes run only after every value passed, in the map's key order.
    for (const auto& [p, v] : writes)
        p->set(*m_record, v);
    return true;
}

QString AutomationRecord::vRubSup(int index)
{
    if (!fromOwner())
        return {};
    return m_record->vRubSup(index);
}

bool AutomationRecord::SetVRubSup(int index, const QString& value)
{
    if (!fromOwner())
        return false;
    // Valid indexes are 0 up to vRubSupMax - 1. For example, with 10 zones, index 10 is refused.
    if (index < 0 || index >= m_record->vRubSupMax())
        return refuse(QStringLiteral("Zone supplémentaire ") + QString::number(index) + QStringLiteral(" inexistante."));
    m_record->setVRubSup(index, vb::Variant(value));
    return true;
}

int AutomationRecord::vRubSupMax()
{
    // A refused call answers 0.
    return fromOwner() ? m_record->vRubSupMax() : 0;
}

int AutomationRecord::FlagInit()
{
    return fromOwner() ? m_record->FlagInit() : 0;
}

void AutomationRecord::SetMessage(bool on)
{
    if (fromOwner())
        m_record->SetMessage(on);
}

// Only the keys the client gave are passed on as set, and the others stay empty. A missing NumEch
// or NumRgl gives 0, and FlagFacture defaults to true.
bool AutomationRecord::InitPar(const QVariantMap& keys)
{
    if (!fromOwner(keys))
        return false;
    switch (m_kind) {
    case Kind::DueDate: {
        receivables::DueDateKeys k;
        k.provApp = optionalText(keys, "ProvApp");
        k.provFic = optionalText(keys, "ProvFic");
        k.typeTiers = optionalText(keys, "TypeTiers");
        k.numGest = optionalText(keys, "NumGest");
        k.numEcr = optionalNumber(keys, "NumEcr");
        k.numero = optionalNumber(keys, "Numero");
        k.flagInit = optionalNumber(keys, "FlagInit");
        const qint32 n = numberOf(keys, "NumEch");
        const bool found = static_cast<receivables::ClsEch&>(*m_record).Init(n, k, flagOf(keys, "FlagFacture", true));
        if (!found)
            notFound(QString::number(n));
        return found;
    }
    case Kind::Payment: {
        receivables::PaymentKeys k;
        k.provApp = optionalText(keys, "ProvApp");
        k.provFic = optionalText(keys, "ProvFic");
        k.typeTiers = optionalText(keys, "TypeTiers");
        k.numGest = optionalText(keys, "NumGest");
        k.numEcr = optionalNumber(keys, "NumEcr");
        k.flagInit = optionalNumber(keys, "FlagInit");
        const qint32 n = numberOf(keys, "NumRgl");
        const bool found = static_cast<receivables::ClsReg&>(*m_record).Init(n, k);
        if (!found)
            notFound(QString::number(n));
        return found;
    }
    case Kind::Journal: {
        const bool found = static_cast<business::ClsJournal&>(*m_record).Init(textOf(keys, "Code"), optionalNumber(keys, "FlagInit"));
        if (!found)
            notFound(textOf(keys, "Code"));
        return found;
    }
    }
    return false;
}

int AutomationRecord::Maj(bool majDuTiers)
{
    if (!fromOwner())
        return business::MajFailed;
    switch (m_kind) {
    case Kind::DueDate:
        // Called by a linked program: no automatic payment is made for it.
        return static_cast<receivables::ClsEch&>(*m_record).Maj(true, majDuTiers);
    case Kind::Payment:
        // A payment passes false where a due date passes true.
        return static_cast<receivables::ClsReg&>(*m_record).Maj(false, majDuTiers);
    case Kind::Journal:
        return static_cast<business::ClsJournal&>(*m_record).Maj();
    }
    return business::MajFailed;
}

bool AutomationRecord::Ecrit(bool majDuTiers)
{
    if (!fromOwner())
        return false;
    switch (m_kind) {
    case Kind::DueDate:
        return static_cast<receivables::ClsEch&>(*m_record).Ecrit(majDuTiers);
    case Kind::Payment:
        return static_cast<receivables::ClsReg&>(*m_record).Ecrit(false, majDuTiers);
    case Kind::Journal:
        return static_cast<business::ClsJournal&>(*m_record).Ecrit();
    }
    return false;
}

// The due-date branch reads AppProv and IdEch, and the payment branch ProvApp and IdRgl.
// ModifPiece defaults to false.
bool AutomationRecord::Existe(const QVariantMap& keys)
{
    if (!fromOwner(keys))
        return false;
    switch (m_kind) {
    case Kind::DueDate:
        return static_cast<receivables::ClsEch&>(*m_record)
            .Existe(textOf(keys, "AppProv"), textOf(keys, "ProvFic"), textOf(keys, "TypeTiers"), textOf(keys, "IdEch"),
                numberOf(keys, "Numero"));
    case Kind::Payment:
        return static_cast<receivables::ClsReg&>(*m_record)
            .Existe(textOf(keys, "ProvApp"), textOf(keys, "ProvFic"), textOf(keys, "TypeTiers"), textOf(keys, "IdRgl"),
                flagOf(keys, "ModifPiece", false));
    case Kind::Journal:
        return static_cast<business::ClsJournal&>(*m_record).Existe(textOf(keys, "Code"));
    }
    return false;
}

bool AutomationRecord::Lit(const QVariantMap& keys)
{
    if (!fromOwner(keys))
        return false;
    // Journal and payment are handled first, so only a due date reaches the rest.
    if (m_kind == Kind::Journal)
        return static_cast<business::ClsJournal&>(*m_record).Lit(textOf(keys, "Code"));
    if (m_kind == Kind::Payment)
        return receivables::Lit(static_cast<receivables::ClsReg&>(*m_record), textOf(keys, "AppProv"),
            textOf(keys, "ProvFic"), textOf(keys, "TypeTiers"), textOf(keys, "IdRgl"), numberOf(keys, "NumRgl"));
    if (!ofKind(Kind::DueDate))
        return false;
    return static_cast<receivables::ClsEch&>(*m_record)
        .Lit(textOf(keys, "AppProv"), textOf(keys, "ProvFic"), textOf(keys, "TypeTiers"), textOf(keys, "IdEch"),
            numberOf(keys, "Numero"), numberOf(keys, "NumEch"));
}

bool AutomationRecord::Positionne(const QVariantMap& keys)
{
    if (!fromOwner(keys))
        return false;
    switch (m_kind) {
    case Kind::DueDate:
        return static_cast<receivables::ClsEch&>(*m_record)
            .Positionne(textOf(keys, "ProvApp"), textOf(keys, "ProvFic"), textOf(keys, "TypeTiers"),
                textOf(keys, "NumGest"), numberOf(keys, "NumEcr"), numberOf(keys, "Numero"), numberOf(keys, "NumEch"));
    case Kind::Payment:
        return static_cast<receivables::ClsReg&>(*m_record)
            .Positionne(textOf(keys, "ProvApp"), textOf(keys, "ProvFic"), textOf(keys, "TypeTiers"),
                textOf(keys, "NumGest"), numberOf(keys, "NumEcr"), numberOf(keys, "NumRgl"));
    case Kind::Journal:
        return static_cast<business::ClsJournal&>(*m_record).Positionne(textOf(keys, "Code"));
    }
    return false;
}

QDBusVariant AutomationRecord::NextFreeCode(const QVariantMap& keys)
{
    if (!fromOwner(keys))
        return QDBusVariant(QString());
    if (m_kind == Kind::Journal)
        return QDBusVariant(static_cast<business::ClsJournal&>(*m_record).NextFreeCode(textOf(keys, "Code")));
    // A payment is refused here, and its reply carries 0.
    if (!ofKind(Kind::DueDate))
        return QDBusVariant(0);
    return QDBusVariant(static_cast<receivables::ClsEch&>(*m_record)
            .NextFreeCode(textOf(keys, "ProvApp"), textOf(keys, "ProvFic"), textOf(keys, "TypeTiers"),
                textOf(keys, "NumGest"), numberOf(keys, "NumEcr"), numberOf(keys, "Numero")));
}

bool AutomationRecord::LitFirst(const QVariantMap& keys)
{
    if (!fromOwner(keys))
        return false;
    if (m_kind == Kind::Payment)
        return receivables::LitFirst(static_cast<receivables::ClsReg&>(*m_record), textOf(keys, "AppProv"),
            textOf(keys, "TypeTiers"), textOf(keys, "CodeTiers"));
    if (!ofKind(Kind::DueDate))
        return false;
    return static_cast<receivables::ClsEch&>(*m_record)
        .LitFirst(textOf(keys, "AppProv"), textOf(keys, "TypeTiers"), textOf(keys, "CodeTiers"));
}

// The out number is set from the keys before any check, so a refused call gives back the number
// that was sent. For example, NumEch 12 on a payment object gives 12 and false.
bool AutomationRecord::LitSuivante(const QVariantMap& keys, int& numEch)
{
    numEch = numberOf(keys, "NumEch");
    if (!fromOwner(keys) || !ofKind(Kind::DueDate))
        return false;
    // The record class moves n to the number it finds.
    qint32 n = numEch;
    const bool found = static_cast<receivables::ClsEch&>(*m_record)
                           .LitSuivante(textOf(keys, "AppProv"), textOf(keys, "TypeTiers"), textOf(keys, "CodeTiers"), n);
    numEch = n;
    return found;
}

bool AutomationRecord::PositFirst(const QVariantMap& keys)
{
    if (!fromOwner(keys) || !ofKind(Kind::DueDate))
        return false;
    return static_cast<receivables::ClsEch&>(*m_record)
        .PositFirst(textOf(keys, "AppProv"), textOf(keys, "ProvFic"), textOf(keys, "TypeTiers"), textOf(keys, "IdEch"));
}

bool AutomationRecord::InitFacture(const QVariantMap& keys)
{
    if (!fromOwner(keys))
        return false;
    if (m_kind == Kind::DueDate)
        return static_cast<receivables::ClsEch&>(*m_record)
            .InitFacture(textOf(keys, "NumGest"), numberOf(keys, "NumEcr"), textOf(keys, "RefDoc"));
    if (!ofKind(Kind::Payment))
        return false;
    return static_cast<receivables::ClsReg&>(*m_record)
        .InitFacture(textOf(keys, "NumGest"), numberOf(keys, "NumEcr"), textOf(keys, "RefDoc"));
}

bool AutomationRecord::InitEch(const QVariantMap& keys)
{
    if (!fromOwner(keys) || !ofKind(Kind::Payment))
        return false;
    std::optional<vb::Currency> amount;
    // Montant is optional, but when it is given it must be a valid amount.
    if (const QVariant m = keyOf(keys, "Montant"); m.isValid()) {
        const std::optional<vb::Variant> v = fromClient(m, PropertyType::Amount);
        if (!v)
            return refuse(QStringLiteral("Montant incorrect."));
        amount = v->toCurrency();
    }
    return static_cast<receivables::ClsReg&>(*m_record)
        .InitEch(numberOf(keys, "NumEch"), optionalText(keys, "RefDoc"), optionalText(keys, "Code"),
            optionalText(keys, "Compte"), amount);
}

bool AutomationRecord::AddMajFacture(const QVariantMap& keys)
{
    if (!fromOwner(keys) || !ofKind(Kind::DueDate))
        return false;
    // Mtech is required: when it is missing, keyOf gives an invalid value, which is neither text
    // nor a number, so the call is refused as an incorrect amount.
    const std::optional<vb::Variant> amount = fromClient(keyOf(keys, "Mtech"), PropertyType::Amount);
    if (!amount)
        return refuse(QStringLiteral("Montant incorrect."));
    return static_cast<receivables::ClsEch&>(*m_record)
        .AddMajFacture(textOf(keys, "AppProv"), textOf(keys, "ProvFic"), textOf(keys, "TypeTiers"),
            textOf(keys, "IdEch"), numberOf(keys, "Numero"), amount->toCurrency());
}

bool AutomationRecord::VerifieEcheance()
{
    if (!fromOwner() || !ofKind(Kind::DueDate))
        return false;
    return static_cast<receivables::ClsEch&>(*m_record).VerifieEcheance();
}

bool AutomationRecord::VerifieReglement()
{
    if (!fromOwner() || !ofKind(Kind::Payment))
        return false;
    return static_cast<receivables::ClsReg&>(*m_record).VerifieReglement();
}

QString AutomationRecord::CauseNonModifOk(bool flagExiste)
{
    if (!fromOwner())
        return {};
    // Line breaks are marked in the text as in Meserreur, and only a due date takes flagExiste.
    if (m_kind == Kind::Payment)
        return link::MarkLineBreaks(static_cast<receivables::ClsReg&>(*m_record).CauseNonModifOk());
    if (!ofKind(Kind::DueDate))
        return {};
    return link::MarkLineBreaks(static_cast<receivables::ClsEch&>(*m_record).CauseNonModifOk(flagExiste));
}

QString AutomationRecord::CauseNonPointageOk()
{
    if (!fromOwner() || !ofKind(Kind::Payment))
        return {};
    return link::MarkLineBreaks(static_cast<receivables::ClsReg&>(*m_record).CauseNonPointageOk());
}

bool AutomationRecord::LitSuivant(const QVariantMap& keys, int& numRgl)
{
    // Same as LitSuivante, for payments: the out number echoes the key before the checks.
    numRgl = numberOf(keys, "NumRgl");
    if (!fromOwner(keys) || !ofKind(Kind::Payment))
        return false;
    qint32 n = numRgl;
    const bool found = receivables::LitSuivant(static_cast<receivables::ClsReg&>(*m_record), textOf(keys, "AppProv"),
        textOf(keys, "TypeTiers"), textOf(keys, "CodeTiers"), n);
    numRgl = n;
    return found;
}

bool AutomationRecord::LitFirstDranvel(const QVariantMap& keys)
{
    if (!fromOwner(keys) || !ofKind(Kind::Payment))
        return false;
    return receivables::LitFirstDranvel(static_cast<receivables::ClsReg&>(*m_record), textOf(keys, "TypeTiers"),
        textOf(keys, "ProvFic"), textOf(keys, "RefDoc"));
}

bool AutomationRecord::SuivantDranvel(const QVariantMap& keys, int& numRgl)
{
    // The out number echoes NumRgl from the keys even when the call is refused.
    numRgl = numberOf(keys, "NumRgl");
    if (!fromOwner(keys) || !ofKind(Kind::Payment))
        return false;
    qint32 n = numRgl;
    const bool found = receivables::SuivantDranvel(static_cast<receivables::ClsReg&>(*m_record),
        textOf(keys, "TypeTiers"), textOf(keys, "ProvFic"), textOf(keys, "RefDoc"), n);
    numRgl = n;
    return found;
}

bool AutomationRecord::LitSuivantDranvel(const QVariantMap& keys, int& numRgl)
{
    // The out number echoes NumRgl from the keys even when the call is refused.
    numRgl = numberOf(keys, "NumRgl");
    if (!fromOwner(keys) || !ofKind(Kind::Payment))
        return false;
    qint32 n = numRgl;
    const bool found = receivables::LitSuivantDranvel(static_cast<receivables::ClsReg&>(*m_record),
        textOf(keys, "TypeTiers"), textOf(keys, "ProvFic"), textOf(keys, "RefDoc"), n);
    numRgl = n;
    return found;
}

bool AutomationRecord::BasculeVersAutrePiece(const QVariantMap& keys)
{
    if (!fromOwner(keys) || !ofKind(Kind::Payment))
        return false;
    // The keys are passed in the order the record layer takes them, with CodeTiers before
    // TypeTiers.
    return receivables::BasculeVersAutrePiece(static_cast<receivables::ClsReg&>(*m_record), textOf(keys, "AppProv"),
        textOf(keys, "CodeTiers"), textOf(keys, "TypeTiers"), textOf(keys, "TypePieceOrig"),
        textOf(keys, "TypePieceDest"), textOf(keys, "NumGestOrig"), textOf(keys, "NumGestDest"));
}

bool AutomationRecord::Precedent()
{
    if (!fromOwner())
        return false;
    switch (m_kind) {
    case Kind::DueDate:
        return static_cast<receivables::ClsEch&>(*m_record).Precedent();
    case Kind::Payment:
        return receivables::Precedent(static_cast<receivables::ClsReg&>(*m_record));
    // The journal call gives no result, so movement is judged by the code. Starting from an empty
    // code counts as not moved, even when Precedent loads a journal.
    case Kind::Journal: {
        auto& journal = static_cast<business::ClsJournal&>(*m_record);
        const QString before = journal.vCode();
        journal.Precedent();
        return !before.isEmpty() && journal.vCode() != before;
    }
    }
    return false;
}

bool AutomationRecord::SUIVANT(const QVariantMap& keys, int& number)
{
    // Reset first, so a refused call and a journal object both give 0.
    number = 0;
    if (!fromOwner(keys))
        return false;
    switch (m_kind) {
    case Kind::DueDate: {
        qint32 n = numberOf(keys, "NumEch");
        const bool found = static_cast<receivables::ClsEch&>(*m_record)
                               .SUIVANT(textOf(keys, "AppProv"), textOf(keys, "TypeTiers"), textOf(keys, "CodeTiers"), n);
        number = n;
        return found;
    }
    case Kind::Payment: {
        qint32 n = numberOf(keys, "NumRgl");
        const bool found = receivables::SUIVANT(static_cast<receivables::ClsReg&>(*m_record), textOf(keys, "AppProv"),
            textOf(keys, "TypeTiers"), textOf(keys, "CodeTiers"), n);
        number = n;
        return found;
    }
    case Kind::Journal: {
        auto& journal = static_cast<business::ClsJournal&>(*m_record);
        const QString before = journal.vCode();
        // Moved only when a journal was loaded before and the code changed.
        journal.SUIVANT();
        return !before.isEmpty() && journal.vCode() != before;
    }
    }
    return false;
}

bool AutomationRecord::SupprimePar(const QVariantMap& keys)
{
    if (!fromOwner(keys))
        return false;
    // Both MAJDuTiers and Flagverif default to true.
    const bool majDuTiers = flagOf(keys, "MAJDuTiers", true);
    switch (m_kind) {
    case Kind::DueDate: {
        auto& due = static_cast<receivables::ClsEch&>(*m_record);
        // A NumEch key takes the place of the loaded number. For example, with no key and nothing
        // loaded, n is 0 and the call is refused.
        const qint32 n = keyOf(keys, "NumEch").isValid() ? numberOf(keys, "NumEch") : due.vNumEch();
        return n != 0 ? due.Supprime(n, {}, false, majDuTiers, flagOf(keys, "Flagverif", true)) : refuse(nothingToDelete());
    }
    case Kind::Payment: {
        auto& payment = static_cast<receivables::ClsReg&>(*m_record);
        const qint32 n = keyOf(keys, "NumRgl").isValid() ? numberOf(keys, "NumRgl") : payment.vNumRgl();
        return n != 0 ? payment.Supprime(n, {}, false, majDuTiers) : refuse(nothingToDelete());
    }
    case Kind::Journal: {
        auto& journal = static_cast<business::ClsJournal&>(*m_record);
        // A Code key that is given takes the place of the loaded code, and an empty result is
        // refused.
        const QString code = keyOf(keys, "Code").isValid() ? textOf(keys, "Code") : journal.vCode();
        return !code.isEmpty() ? journal.Supprime(code) : refuse(nothingToDelete());
    }
    }
    return false;
}

void AutomationRecord::SetClientQel(bool on)
{
    if (fromOwner())
        m_record->setClientQel(on);
}

void AutomationRecord::SetIndexBouton(int index)
{
    if (fromOwner())
        m_record->setIndexBouton(index);
}

QString AutomationRecord::QelListeSql()
{
    if (!fromOwner())
        return {};
    switch (m_kind) {
    case Kind::DueDate:
        return static_cast<receivables::ClsEch&>(*m_record).QelListeSql();
    case Kind::Payment:
        return static_cast<receivables::ClsReg&>(*m_record).QelListeSql();
    case Kind::Journal:
        return static_cast<business::ClsJournal&>(*m_record).QelListeSql();
    }
    return {};
}

int AutomationRecord::FROMQELIMPR()
{
    return 0;
}

bool AutomationRecord::windowsAvailable()
{
    // Windows are available only in the program with its windows, never in the automation server.
    return !core::appState().automationServer;
}

bool AutomationRecord::refuseWindow(const QString& operation)
{
    const QString className = m_kind == Kind::DueDate ? QStringLiteral("ClsEch")
        : m_kind == Kind::Payment                      ? QStringLiteral("ClsReg")
                                                       : QStringLiteral("ClsJou");
    // The "\r\r" is turned into marked line breaks, and refuse then stores that marked text as
    // m_error.
    m_error = className + QStringLiteral(" (") + operation + QStringLiteral(")\r\r")
        + QStringLiteral("Le serveur d'automatisation n'ouvre pas de fenêtre.");
    return refuse(link::MarkLineBreaks(m_error));
}

bool AutomationRecord::Affiche()
{
    if (!fromOwner())
        return false;
    if (!windowsAvailable())
        return refuseWindow(QStringLiteral("Affiche"));
    // The reply leaves once the window is left; other calls are served meanwhile.
    WindowCall call(*this);
    m_record->Affiche(nullptr);
    return true;
}

bool AutomationRecord::PrepareQelliste()
{
    if (!fromOwner())
        return false;
    // A journal has no document list, so this always refuses with the journal table name.
    if (m_kind == Kind::Journal)
        return ofKind(Kind::DueDate);
    if (!windowsAvailable())
        return refuseWindow(QStringLiteral("PrepareQelliste"));
    // The object may be released while its list is open: the choice then goes nowhere.
    WindowCall call(*this);
    // The choice arrives later, from the event loop. The QPointer goes null if the object is
    // deleted, so the lambda then does nothing.
    QPointer<AutomationRecord> self(this);
    const Kind kind = m_kind;
    const QString code = kind == Kind::DueDate ? static_cast<receivables::ClsEch&>(*m_record).DocumentListCode()
                                               : static_cast<receivables::ClsReg&>(*m_record).DocumentListCode();
    return business::ShowLookupSelection(code, nullptr, QString(), [self, kind](const vb::Variant& id) {
        if (!self || id.isNull() || id.isEmpty())
            return;
        if (kind == Kind::DueDate) {
            auto& due = static_cast<receivables::ClsEch&>(*self->m_record);
            // With ProvApp "C" the chosen id is a number and is passed as the second argument.
            // Otherwise it is passed as the document text.
            if (due.vProvApp() == QLatin1String("C"))
                due.InitFacture(QString(), qint32(id.toLong()));
            else
                due.InitFacture(id.toString());
        } else {
            auto& payment = static_cast<receivables::ClsReg&>(*self->m_record);
            if (payment.vProvApp() == QLatin1String("C"))
                payment.InitFacture(QString(), qint32(id.toLong()));
            else
                payment.InitFacture(id.toString());
        }
    });
}

bool AutomationRecord::InitIdSaisi(const QString& code, const QVariantMap& keys, QString& codeOut)
{
    // The code is echoed back even when the call is refused, and the record may change it.
    codeOut = code;
    if (!fromOwner(keys) || !ofKind(Kind::Journal))
        return false;
    auto& journal = static_cast<business::ClsJournal&>(*m_record);
    const QVariant type = keyOf(keys, "TypeJou");
    const std::optional<bool> cash = type.isValid() ? booleanFromClient(type) : std::nullopt;
    // Without windows the creation cannot be offered.
    const bool noCreate = flagOf(keys, "FlagNoCreate", false) || !windowsAvailable();
    WindowCall call(*this);
    const bool found = journal.InitIdSaisi(codeOut, nullptr, {}, cash, noCreate);
    // After a failure with a code, the reason is chosen. A code that does not exist gets "n'existe
    // pas". A code that exists while a type was asked gets the message for the type expected,
    // Caisse for true and banque for false.
    if (!found && !codeOut.isEmpty()) {
        if (!journal.Positionne(codeOut))
            m_error = QStringLiteral("Le code '") + codeOut + QStringLiteral("' n'existe pas.");
        else if (cash)
            m_error = *cash ? QStringLiteral("vous devez saisir une Caisse.") : QStringLiteral("vous devez saisir une banque.");
    }
    return found;
}

QList<QVariantMap> AutomationRecord::RubSupInit(int charWidth)
{
    QList<QVariantMap> fields;
    if (!fromOwner())
        return fields;
    // A width of 0 or less falls back to 120.
    for (const app::ExtraFieldControl& c : m_record->RubSupInit(charWidth > 0 ? charWidth : 120)) {
        fields.append({ { QStringLiteral("Position"), c.position }, { QStringLiteral("Libelle"), c.caption },
            { QStringLiteral("TypeChamp"), c.typeChamp }, { QStringLiteral("Format"), c.format },
            { QStringLiteral("Largeur"), c.width }, { QStringLiteral("Tag"), c.tag } });
    }
    return fields;
}

void AutomationRecord::FromQELListe(const QString&, int)
{
    // No list of this program drives an object made for a linked program, so the call is refused
    // once the owner check passes.
    if (fromOwner())
        refuse(QStringLiteral("Cet objet n'est mené par aucune liste de ce programme."));
}

bool AutomationRecord::SupprimeFromQelListe()
{
    if (!fromOwner())
        return false;
    // No list of this program drives an object made for a linked program, so the call is refused
    // once the owner check passes.
    return refuse(QStringLiteral("Cet objet n'est mené par aucune liste de ce programme."));
}

} // namespace fo::automation
