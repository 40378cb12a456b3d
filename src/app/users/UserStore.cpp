// Users of a company.
#include "app/users/UserStore.h"

#include "app/users/PasswordHash.h"
#include "app/users/TextScrambler.h"
#include "app/users/UserRightsText.h"

#include "core/errors/MessageSink.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"

namespace fo::app {

namespace {
const QString Table = QStringLiteral("SysUtil");
const QString NameField = QStringLiteral("Nom");
const QString CodeField = QStringLiteral("CodeUtil");
const QString RightsField = QStringLiteral("Droits");

// A Null column reads as the empty string, so callers can trim and compare without checking for
// Null.
QString text(const vb::Variant& value)
{
    return value.isNull() ? QString() : value.toString();
}
} // namespace

QString ReadScrambledField(const dao::Recordset& records, const QString& field, core::MessageSink& messages)
{
    // A Null column gives "" without calling the scrambler; any other value goes through
    // UnscrambleText, which reports a failure and gives "".
    const vb::Variant value = records.value(field);
    if (value.isNull())
        return {};
    return UnscrambleText(value.toString(), messages);
}

void WriteScrambledField(dao::Recordset& records, const QString& field, const QString& value,
                         core::MessageSink& messages)
{
    try {
        // A value that is blank after trimming is stored as an empty string rather than scrambled,
        // so reading it back gives "".
        const QString clear = value.trimmed();
        records.setValue(field, vb::Variant(clear.isEmpty() ? QString() : ScrambleText(clear, messages)));
    } catch (const vb::RuntimeError& e) {
        // The error is reported here and not rethrown, so write() still goes on to call Update on
        // the record.
        messages.reportError(e.number(), e.description(), QStringLiteral(" - Droits (PC)"));
    }
}

QString UserStore::companyPasswordName()
{
    return QStringLiteral("        Z");
}

// The one-argument form passes MessageSink::silent() as the sink for trapped errors.
UserStore::UserStore(std::shared_ptr<dao::Database> database) : UserStore(std::move(database), core::MessageSink::silent()) {}

UserStore::UserStore(std::shared_ptr<dao::Database> database, core::MessageSink& messages)
    : m_db(std::move(database)), m_messages(messages)
{
}

std::unique_ptr<dao::Recordset> UserStore::open() const
{
    // Each call opens its own table recordset with the name index current, which seek() relies on.
    auto records = m_db->OpenRecordset(Table, dao::dbOpenTable);
    records->setIndex(NameField);
    return records;
}

bool UserStore::seek(dao::Recordset& records, const QString& name) const
{
    records.Seek(QStringLiteral("="), name);
    // The index compares without regard to case; names are kept in capitals, compared exactly.
    return !records.NoMatch() && text(records.value(NameField)) == name;
}

ProtectionMode UserStore::mode() const
{
    // A database from before the users table has no users.
    if (!m_db->tableNames().contains(Table, Qt::CaseInsensitive))
        return ProtectionMode::None;
    // An empty table (both BOF and EOF) means no protection; otherwise the company password record
    // alone decides between the two other modes.
    auto records = open();
    if (records->BOF() && records->isEOF())
        return ProtectionMode::None;
    return seek(*records, companyPasswordName()) ? ProtectionMode::CompanyPassword : ProtectionMode::Users;
}

bool UserStore::companyPasswordEmpty() const
{
    auto records = open();
    // With no company password record the answer is true, the same as for a record whose code is
    // blank.
    if (!seek(*records, companyPasswordName()))
        return true;
    return text(records->value(CodeField)).trimmed().isEmpty();
}

bool UserStore::exists(const QString& name) const
{
    // Checking mode() first gives false when there is no users table or it is empty, before the
    // table is opened.
    if (name.isEmpty() || mode() == ProtectionMode::None)
        return false;
    auto records = open();
    return seek(*records, name);
}

QStringList UserStore::names() const
{
    QStringList list;
    auto records = open();
    // The whole table is walked in index order, and the company password record is skipped by
    // exact comparison with its nine-character name.
    for (records->MoveFirst(); !records->isEOF(); records->MoveNext()) {
        const QString name = text(records->value(NameField));
        if (name != companyPasswordName())
            list << name;
    }
    return list;
}

bool UserStore::checkPassword(const QString& name, const QString& typed) const
{
    auto records = open();
    if (!seek(*records, name))
        return false;
    // Stored and typed passwords are both compared trimmed and upper-cased, so a typed " abc"
    // matches a stored "ABC".
    const QString password = typed.trimmed().toUpper();
    const QString stored = text(records->value(CodeField));
    // An empty code or a hash goes to PasswordHash::verify; any other code is taken as the older
    // scrambled form.
    if (stored.isEmpty() || PasswordHash::isHash(stored))
        return PasswordHash::verify(stored, password);
    // A code the scrambler cannot read holds no password to match, not an empty one.
    const std::optional<QString> clear = TextScrambler(TextScrambler::configuredKey()).unscramble(stored);
    // A code that cannot be unscrambled and a password that does not match both give false.
    if (!clear || clear->trimmed().toUpper() != password)
        return false;
    // An installation from before the hashes: this password now gets its hash.
    const QString hashed = PasswordHash::hash(password);
    // An empty hash means hashing failed: the login still succeeds and the old scrambled code
    // stays in place.
    if (!hashed.isEmpty()) {
        try {
            records->Edit();
            records->setValue(CodeField, vb::Variant(hashed));
            records->Update();
        } catch (const vb::RuntimeError&) {
            // The field is still the old short one until the reorganisation widens it.
            records->CancelUpdate();
        }
    }
    // Reached only after the scrambled password matched, whether or not its hash could be stored.
    return true;
}

QString UserStore::rightsText(const QString& name) const
{
    auto records = open();
    if (!seek(*records, name))
        return {};
    // Reading through m_messages means an unreadable text is reported and gives "".
    return ReadScrambledField(*records, RightsField, m_messages);
}

std::optional<QString> UserStore::storedRightsOf(const QString& name) const
{
    if (!m_db->tableNames().contains(Table, Qt::CaseInsensitive))
        return std::nullopt;
    // Read at every check of a right: the table is opened once, the modes told apart as mode() does.
    auto records = open();
    // An empty table or a company password record gives "", which forbids nothing.
    if ((records->BOF() && records->isEOF()) || seek(*records, companyPasswordName()))
        return QString();
    // In Users mode a name that is no longer in the table gets every right forbidden:
    // "/1/2/…/71/".
    if (!seek(*records, name)) {
        std::set<int> all;
        for (int n = UserRightsText::FirstRight; n <= UserRightsText::LastRight; ++n)
            all.insert(n);
        return UserRightsText::Build(all);
    }
    const vb::Variant value = records->value(RightsField);
    if (value.isNull())
        return QString();
    // A rights text that cannot be read forbids nothing: the rights read last stand instead.
    return TextScrambler(TextScrambler::configuredKey()).unscramble(value.toString());
}

std::optional<QString> UserStore::storedCodeOf(const QString& name) const
{
    if (!m_db->tableNames().contains(Table, Qt::CaseInsensitive))
        return std::nullopt;
    auto records = open();
    // An unknown name gives none, while a Null code gives "" through text().
    if (!seek(*records, name))
        return std::nullopt;
    return text(records->value(CodeField));
}

bool UserStore::writeUser(const QString& name, const QString& password, const QString& rights)
{
    return write(name, password, rights);
}

bool UserStore::writeCompanyPassword(const QString& password)
{
    return write(companyPasswordName(), password, QString());
}

bool UserStore::write(const QString& name, const QString& password, const QString& rights)
{
    // The same normalisation as checkPassword, so a password saved as " abc " is matched when
    // "abc" is typed.
    const QString clear = password.trimmed().toUpper();
    const QString hashed = PasswordHash::hash(clear);
    // A non-empty password that could not be hashed writes nothing; an empty one goes on with
    // whatever hashing the empty string gives.
    if (!clear.isEmpty() && hashed.isEmpty())
        return false;
    auto records = open();
    try {
        // An existing name is edited in place; a new name gets a new record with its name set
        // first.
        if (seek(*records, name)) {
            records->Edit();
        } else {
            records->AddNew();
            records->setValue(NameField, vb::Variant(name));
        }
        records->setValue(CodeField, vb::Variant(hashed));
        // A failure while writing the rights is reported inside WriteScrambledField and does not
        // stop the Update that follows.
        WriteScrambledField(*records, RightsField, rights, m_messages);
        records->Update();
    } catch (const vb::RuntimeError& e) {
        // CancelUpdate runs only when an Edit or AddNew is pending, because the throw can come
        // before either of them.
        if (records->EditMode() != dao::dbEditNone)
            records->CancelUpdate();
        m_messages.reportError(e.number(), e.description(), QStringLiteral(" - Droits (PC)"));
        return false;
    }
    return true;
}

void UserStore::deleteAll()
{
    // Every record goes, the company password record included, so mode() then reports None.
    m_db->Execute(QStringLiteral("DELETE FROM Sysutil;"));
}

} // namespace fo::app
