// The shared part of the record classes.
#include "RecordClass.h"

#include "CodeTable.h"
#include "RecordList.h"
#include "RecordServices.h"
#include "RecordTransaction.h"
#include "RecordWindow.h"
#include "core/data/DatabaseTransactions.h"
#include "core/data/ValueHelpers.h"
#include "core/errors/ErrorTexts.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

namespace fo::business {

// className opens every error title ("ClsJou (Maj)"), and maxExtraFields caps how many
// user-defined fields are listed and how many values can be set.
RecordClass::RecordClass(QString className, int maxExtraFields)
    : m_className(std::move(className))
    , m_maxExtraFields(maxExtraFields)
{
}

// The entry window was handed this object by SetCls, so it is closed here before the object goes.
RecordClass::~RecordClass()
{
    if (m_window && m_window->isLoaded())
        m_window->close();
}

// Reading clears the text, so a second call returns "". "\r\n" is replaced before the single
// breaks so that a pair gives one "@": "A\r\nB\rC" becomes "A@B@C".
QString RecordClass::Meserreur()
{
    QString text = m_error;
    m_error.clear();
    text.replace(QLatin1String("\r\n"), QLatin1String("@"));
    text.replace(QLatin1Char('\r'), QLatin1Char('@'));
    text.replace(QLatin1Char('\n'), QLatin1Char('@'));
    return text;
}

// Bounded by the values held, not by the maximum: an index not yet set returns "".
QString RecordClass::vRubSup(int i) const
{
    return i >= 0 && i < m_extraValues.size() ? m_extraValues.at(i) : QString();
}

// Indexes at or past the maximum are ignored. Setting index 3 on an empty list first pads 0 to 2
// with "". Null and Empty are stored as "", and the changed flag rises only when the text differs.
void RecordClass::setVRubSup(int i, const vb::Variant& value)
{
    if (i < 0 || i >= m_maxExtraFields)
        return;
    while (m_extraValues.size() <= i)
        m_extraValues << QString();
    const QString text = value.isNull() || value.isEmpty() ? QString() : value.toString();
    setField(m_extraValues[i], text);
}

// Without a database, or when opening the table raises a run-time error (trapped under
// "RubSupInit"), the window gets no controls. Extra controls past the maximum are dropped.
std::vector<app::ExtraFieldControl> RecordClass::RubSupInit(int charWidth)
{
    std::shared_ptr<dao::Database> db = recordServices().Database();
    if (!db)
        return {};
    try {
        std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(NomTable(), dao::dbOpenTable);
        std::vector<app::ExtraFieldControl> controls = app::ExtraFieldControls(*rs, charWidth, db.get());
        if (int(controls.size()) > m_maxExtraFields)
            controls.resize(size_t(m_maxExtraFields));
        return controls;
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("RubSupInit"), e);
        return {};
    }
}

// Every report message gets 0.
vb::Variant RecordClass::FROMQELIMPR(const vb::Variant&, const vb::Variant&)
{
    return vb::Variant(int32_t(0));
}

// A blank value becomes Empty. A value that is not yet a date goes through FixDateCentury, and a
// Null result is stored as Empty. Two Empties, or two dates with equal values, leave the field and
// the changed flag alone; any other pair replaces the field.
void RecordClass::setDateField(vb::Variant& field, const vb::Variant& value)
{
    vb::Variant v = core::IsBlank(value) ? vb::Variant() : value;
    if (!v.isEmpty() && !v.isDate()) {
        v = core::FixDateCentury(v);
        if (v.isNull())
            v = vb::Variant();
    }
    const bool same = (field.isEmpty() && v.isEmpty())
        || (field.isDate() && v.isDate() && field.dateValue() == v.dateValue());
    if (!same) {
        field = v;
        m_changed = true;
    }
}

// The text keeps its "\r" breaks until Meserreur. The message shown gets "!#" in front and "@" for
// each break. Error 3022 in operation "Maj" of "ClsJou" gives "ClsJou (Maj)\r\rErreur :3022\r"
// followed by the text.
void RecordClass::trapError(const QString& operation, int number, const QString& text)
{
    m_errorNumber = number;
    m_error = m_className + QStringLiteral(" (") + operation + QStringLiteral(")\r\rErreur :")
        + QString::number(number) + QLatin1Char('\r') + text;
    if (m_messages)
        recordServices().ShowMessage(
            QStringLiteral("!#") + QString(m_error).replace(QLatin1Char('\r'), QLatin1Char('@')),
            m_className + QStringLiteral(" (") + operation + QLatin1Char(')'));
}

void RecordClass::trapError(const QString& operation, const vb::RuntimeError& error)
{
    trapError(operation, error.number(), error.description());
}

// A rights check set on the object replaces the services' check for the keyboard user.
bool RecordClass::rightGranted(int right) const
{
    return m_rightsCheck ? m_rightsCheck(right) : recordServices().RightGranted(right);
}

// The number goes back to 0, so ErreurNumero tells a refusal from a run-time error.
void RecordClass::refuse(const QString& text, const QString& title)
{
    m_errorNumber = 0;
    m_error = text;
    if (m_messages)
        recordServices().ShowMessage(QStringLiteral("!#") + text, title);
}

// Shown whatever m_messages says: callers test it first, as confirmReplace does.
int RecordClass::ask(const QString& text, const QString& title, const QString& buttons)
{
    return recordServices().ShowMessage(text, title, buttons);
}

// The refusal is only kept, never shown, and m_errorNumber keeps its previous value.
bool RecordClass::writeBegun(const RecordTransaction& transaction)
{
    if (transaction.begun())
        return true;
    m_error = QStringLiteral("Mise à jour impossible : les autres postes n'ont pas libéré la base.");
    return false;
}

void RecordClass::forgetRefusedWrite()
{
    // Clears the shared outcome, so keepRefusedWriteReason sees only refusals made after this
    // call.
    core::lastRefusedWrite() = {};
}

void RecordClass::keepRefusedWriteReason(const QString& operation)
{
    const core::EngineOutcome& refused = core::lastRefusedWrite();
    // A reason the write already set, or an engine outcome without a refusal, is left as it is.
    if (!m_error.isEmpty() || refused.ok())
        return;
    m_errorNumber = refused.number;
    // For 3022 and 3167 the engine's own text stands alone. Other numbers get the same "<class>
    // (<operation>)" form as trapError, with the text errorTextFor gives.
    if (refused.number == 3022 || refused.number == 3167)
        m_error = refused.text;
    else
        m_error = m_className + QStringLiteral(" (") + operation + QStringLiteral(")\r\rErreur :")
            + QString::number(refused.number) + QLatin1Char('\r') + core::errorTextFor(refused.number, refused.text).text;
    // The reason is also copied to the shared last error text.
    lastErrorText() = m_error;
}

// Positions come from app::ListExtraFields in its order. Fields past the maximum are dropped, and
// the values restart as one "" per kept field.
void RecordClass::listExtraFields(const dao::Recordset& recordset)
{
    m_extraFields.clear();
    const std::vector<int> positions = app::ListExtraFields(recordset, recordServices().Database().get());
    for (int position : positions) {
        if (int(m_extraFields.size()) >= m_maxExtraFields)
            break;
        const dao::Field& f = recordset.Fields().at(size_t(position));
        m_extraFields.push_back({ position, f.Name, f.Type });
    }
    clearExtraValues();
}

void RecordClass::clearExtraValues()
{
    // Forgetting the dates read keeps a later write from reusing a stored date for text that came
    // from another record.
    m_extraValues.clear();
    m_extraDatesRead.clear();
    for (size_t i = 0; i < m_extraFields.size(); ++i)
        m_extraValues << QString();
}

void RecordClass::readExtraValues(const dao::Recordset& recordset)
{
    clearExtraValues();
    for (size_t i = 0; i < m_extraFields.size(); ++i) {
        const vb::Variant v = recordset.value(m_extraFields[i].position);
        QString text;
        // Null or Empty reads as "". A date shows as "dd/mm/yy" and is remembered with its stored
        // value. Text and memo are taken as they are, and any other type goes through
        // NumericValue.
        if (v.isNull() || v.isEmpty())
            text.clear();
        else if (m_extraFields[i].type == dao::dbDate) {
            text = vb::Format(v, QStringLiteral("dd/mm/yy"));
            m_extraDatesRead[int(i)] = { text, v };
        }
        else if (m_extraFields[i].type == dao::dbText || m_extraFields[i].type == dao::dbMemo)
            text = v.toString();
        else
            text = vb::Variant(core::NumericValue(v)).toString();
        m_extraValues[int(i)] = text;
    }
}

void RecordClass::writeExtraValues(dao::Recordset& recordset, bool allTypes) const
{
    for (size_t i = 0; i < m_extraFields.size(); ++i) {
        const ExtraField& f = m_extraFields[i];
        const QString text = m_extraValues.value(int(i));
        // A double field is always written as a number. With allTypes, so is every type but date,
        // text and memo.
        const bool number = f.type == dao::dbDouble
            || (allTypes && f.type != dao::dbDate && f.type != dao::dbText && f.type != dao::dbMemo);
        // Without allTypes a memo field or any non-double number is left untouched. With allTypes
        // only a date, text or memo field is written as itself.
        if (!number && f.type != dao::dbDate && f.type != dao::dbText && !(allTypes && f.type == dao::dbMemo))
            continue;
        // A field whose text is empty gets the default parsed from its definition instead of Null.
        if (text.isEmpty()) {
            // A required text field refuses Null: empty is its default ("" for user text fields).
            recordset.setValue(f.position, dao::parseDefault(recordset.Fields().at(size_t(f.position))));
        } else if (number) {
            recordset.setValue(f.position, vb::Variant(core::NumericValue(vb::Variant(text))));
        } else if (f.type == dao::dbDate) {
            // The text shows two digits of the year: a date not typed again keeps its century.
            const auto read = m_extraDatesRead.constFind(int(i));
            recordset.setValue(f.position,
                read != m_extraDatesRead.cend() && read->first == text ? read->second : core::FixDateCentury(vb::Variant(text)));
        } else {
            recordset.setValue(f.position, vb::Variant(text));
        }
    }
}

void RecordClass::FermeFenetres()
{
    // m_window is emptied before close, so Affiche's wait loop finds no window on its next check
    // and ends without writing.
    std::shared_ptr<RecordWindow> window = std::move(m_window);
    if (window && window->isLoaded())
        window->close();
}

void RecordClass::Affiche(QObject* parent)
{
    // A list button may show the object again while this call waits: the later call then owns
    // the window, and this one ends without touching it.
    const int generation = ++m_afficheGeneration;
    for (;;) {
        // With no window, or an unloaded one, a new window is opened by name and bound to this
        // object. A name with no window ends the call.
        if (!m_window || !m_window->isLoaded()) {
            m_window = recordServices().OpenWindow(entryWindowName(), parent);
            if (!m_window)
                return;
            m_window->SetCls(this);
        } else if (!m_window->isActive()) {
            m_window->bringToFront();
        }
        // Showing the data can close the window; the reference is then dropped and the call ends.
        m_window->AfficheDonnees(m_mode);
        if (!m_window || !m_window->isLoaded()) {
            m_window.reset();
            return;
        }
        // -1 means no choice yet: the window's buttons end the wait through setIndexBouton.
        m_indexBouton = -1;
        while (m_indexBouton == -1) {
            if (!m_window || !m_window->isLoaded()) {
                m_indexBouton = 0; // closed without a choice: left without writing
                break;
            }
            // The depth counts nested waits around the event processing done by Yield.
            ++recordWaitDepth();
            recordServices().Yield();
            --recordWaitDepth();
            if (m_afficheGeneration != generation)
                return;
        }
        // Button 1 with continueAfterValidation true shows the object again in the same window.
        // Every other ending closes the window, then runs afterWindowClosed.
        if (m_indexBouton == 1 && continueAfterValidation())
            continue;
        FermeFenetres();
        afterWindowClosed();
        return;
    }
}

bool RecordClass::confirmReplace(const QString& text)
{
    // The text stays in m_error. The answer starts at 2, so without messages the replace is
    // refused; only the first button (1) confirms.
    m_error = text;
    int answer = 2;
    if (m_messages)
        answer = ask(QStringLiteral("?#") + m_error + QStringLiteral("@Ces données vont être remplacées par votre saisie")
                + QStringLiteral("@Confirmez-vous cette mise à jour ?"),
            QStringLiteral("Mise à jour"), QStringLiteral("&Oui;+-&Non"));
    return answer == 1;
}

void RecordClass::stepRecord(bool forward, const QString& key,
    const std::function<std::unique_ptr<dao::Recordset>()>& open, const std::function<void(const QString&)>& load)
{
    // With a driving list, the list moves and nothing else is done here.
    if (m_list) {
        if (forward)
            m_list->MoveNext();
        else
            m_list->MovePrevious();
        return;
    }
    try {
        std::unique_ptr<dao::Recordset> rs = open();
        // A key that is not found, or a step past either end, loads nothing and leaves the record
        // as it is.
        if (!SeekCode(*rs, key))
            return;
        if (forward) {
            rs->MoveNext();
            if (rs->isEOF())
                return;
        } else {
            rs->MovePrevious();
            if (rs->BOF())
                return;
        }
        // The row's "Code" is loaded, and the window, when open, shows it in the current mode.
        load(FieldText(*rs, "Code"));
        if (m_window)
            m_window->AfficheDonnees(m_mode);
    } catch (const vb::RuntimeError& e) {
        trapError(forward ? QStringLiteral("Suivant") : QStringLiteral("Precedent"), e);
    }
}

bool RecordClass::answerListButton(
    RecordList* list, int index, const std::function<bool(const QString&, std::optional<int>)>& init)
{
    // No list, or a Null or Empty key, gives no id: modify and copy then do nothing but still
    // count as answered.
    auto currentId = [&]() -> std::optional<QString> {
        const vb::Variant id = list ? list->GetID() : vb::Variant::null();
        if (id.isNull() || id.isEmpty())
            return std::nullopt;
        return id.toString();
    };
    switch (index) {
    // Another row only reloads a window already open; it never opens one.
    case -1:
        if (m_window && m_window->isLoaded()) {
            if (auto id = currentId(); id && init(*id, std::nullopt))
                m_window->AfficheDonnees(m_mode);
        }
        return true;
    case 2:
        // An empty id asks init for a new record, with the default mode.
        if (init(QString(), std::nullopt))
            Affiche(nullptr);
        return true;
    case 3:
        if (auto id = currentId(); id && init(*id, std::nullopt))
            Affiche(nullptr);
        return true;
    case 5:
        if (auto id = currentId(); id && init(*id, ModeCopy))
            Affiche(nullptr);
        return true;
    case 6:
        if (list)
            list->PrintList();
        return true;
    // False lets the record class handle its own indexes.
    default:
        return false;
    }
}

} // namespace fo::business
