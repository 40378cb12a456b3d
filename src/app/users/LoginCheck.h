// The decisions of the login window: protection mode, attempts, and the check of name and password.
#pragma once

#include "app/users/UserStore.h"

#include <QString>

namespace fo::app {

class LoginCheck {
public:
    static constexpr int MaxAttempts = 3;

    explicit LoginCheck(UserStore& store) : m_store(store) {}

    // Resets the state for the company. True when access is granted without a window: no user
    // at all, or a company password record without password.
    bool begin(const QString& lastUser);

    ProtectionMode mode() const { return m_mode; }
    // The name input is used only with named users.
    bool asksName() const { return m_mode == ProtectionMode::Users; }
    // The last user of the workstation when still known ("" otherwise), shown in the name input.
    const QString& shownName() const { return m_shownName; }

    // Leaving the name input: a known user.
    bool knowsUser(const QString& name) const;

    enum class Outcome {
        Accepted,
        NameRequired, // empty name, nothing counted
        UnknownUser, // counted as a failed attempt
        WrongPassword, // counted; the user may try again
        Refused, // the last allowed attempt failed
    };
    // "&Valider": the name and the password are checked together, whatever was typed or
    // looked up before, so no user is accepted with another one's password.
    Outcome validate(const QString& name, const QString& password);

    int attempts() const { return m_attempts; }
    bool accepted() const { return m_accepted; }
    // After acceptance: the user ("" with the company password), the password in capitals as
    // typed, and the user's rights text ("" forbids nothing).
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }
    const QString& rightsText() const { return m_rights; }

private:
    Outcome failed(Outcome kind);

    UserStore& m_store;
    ProtectionMode m_mode = ProtectionMode::None;
    QString m_shownName;
    int m_attempts = 0;
    bool m_accepted = false;
    QString m_user;
    QString m_password;
    QString m_rights;
};

} // namespace fo::app
