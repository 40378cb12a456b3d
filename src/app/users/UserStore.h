// The users of a company (table SysUtil): protection mode, look-ups, password checks and writes.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace fo::core {
class MessageSink;
}

namespace fo::dao {
class Database;
class Recordset;
} // namespace fo::dao

namespace fo::app {

enum class ProtectionMode {
    None, // empty table: no login, nothing forbidden
    CompanyPassword, // the one record "        Z"
    Users, // selective rights
};

// The rights text column is scrambled; "" for Null.
QString ReadScrambledField(const dao::Recordset& records, const QString& field, core::MessageSink& messages);
// Trims the value and writes it scrambled into the record being edited (empty stays empty).
void WriteScrambledField(dao::Recordset& records, const QString& field, const QString& value,
                         core::MessageSink& messages);

class UserStore {
public:
    static QString companyPasswordName(); // eight blanks followed by "Z"

    explicit UserStore(std::shared_ptr<dao::Database> database);
    UserStore(std::shared_ptr<dao::Database> database, core::MessageSink& messages);

    ProtectionMode mode() const;
    // The company password record holds no password (or there is none).
    bool companyPasswordEmpty() const;

    bool exists(const QString& name) const;
    // Every user name in index order, the company password record left out.
    QStringList names() const;

    // The name and the typed password together: false for an unknown name or a wrong password.
    // A password still stored in the old scrambled form is checked in that form once and
    // replaced by its hash when the field can hold one.
    bool checkPassword(const QString& name, const QString& typed) const;
    // The user's rights text in clear ("" when unknown or Null).
    QString rightsText(const QString& name) const;
    // What the logged-in user may do as stored now, another station's rights editor included:
    // every right forbidden once the user is gone while named users protect the company, nothing
    // once it went back to a company password or no protection. None without a users table, or
    // when the user's rights text cannot be unscrambled.
    std::optional<QString> storedRightsOf(const QString& name) const;
    // The user's stored password code (its hash) as it stands now: none without a users table or
    // when no user has that name. A user made again under the same name has another one.
    std::optional<QString> storedCodeOf(const QString& name) const;

    // Rights editor writes. The password is trimmed and upper-cased before it is hashed.
    // False when the password could not be hashed or the engine refused the write.
    bool writeUser(const QString& name, const QString& password, const QString& rights);
    bool writeCompanyPassword(const QString& password);
    void deleteAll();

private:
    std::unique_ptr<dao::Recordset> open() const;
    bool seek(dao::Recordset& records, const QString& name) const;
    bool write(const QString& name, const QString& password, const QString& rights);

    std::shared_ptr<dao::Database> m_db;
    core::MessageSink& m_messages;
};

} // namespace fo::app
