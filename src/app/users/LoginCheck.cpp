// Login decisions.
#include "app/users/LoginCheck.h"

namespace fo::app {

bool LoginCheck::begin(const QString& lastUser)
{
    // Resets everything from an earlier company, including the attempt count, so each company
    // starts with the full number of attempts.
    m_attempts = 0;
    m_accepted = false;
    m_user.clear();
    m_password.clear();
    m_rights.clear();
    m_shownName.clear();
    m_mode = m_store.mode();
    switch (m_mode) {
    case ProtectionMode::None:
        m_accepted = true;
        return true;
    case ProtectionMode::CompanyPassword:
        if (m_store.companyPasswordEmpty()) {
            m_accepted = true;
            return true;
        }
        return false;
    case ProtectionMode::Users:
        // The remembered user is pre-filled only if the store still has it. The window is still
        // needed in this mode.
        if (m_store.exists(lastUser.trimmed()))
            m_shownName = lastUser.trimmed();
        return false;
    }
    // Reached only for a mode value outside the enumeration.
    return false;
}

bool LoginCheck::knowsUser(const QString& name) const
{
    return m_store.exists(name.trimmed());
}

LoginCheck::Outcome LoginCheck::validate(const QString& name, const QString& password)
{
    // Once accepted, later calls answer Accepted without checking anything.
    if (m_accepted)
        return Outcome::Accepted;
    // Once refused, every later call is refused without checking.
    if (m_attempts >= MaxAttempts)
        return Outcome::Refused;
    // The typed password is trimmed and capitalised before the check, so " abc " is checked as
    // "ABC".
    const QString typed = password.trimmed().toUpper();
    if (m_mode == ProtectionMode::CompanyPassword) {
        if (!m_store.checkPassword(UserStore::companyPasswordName(), typed))
            return failed(Outcome::WrongPassword);
        m_user.clear();
    } else {
        const QString user = name.trimmed();
        // An empty name returns before failed(), so it never uses up an attempt.
        if (user.isEmpty())
            return Outcome::NameRequired;
        if (!m_store.exists(user))
            return failed(Outcome::UnknownUser);
        if (!m_store.checkPassword(user, typed))
            return failed(Outcome::WrongPassword);
        m_user = user;
        m_rights = m_store.rightsText(user);
    }
    m_password = typed;
    m_accepted = true;
    return Outcome::Accepted;
}

LoginCheck::Outcome LoginCheck::failed(Outcome kind)
{
    ++m_attempts;
    // With MaxAttempts at 3, the first two failures return their own kind and the third returns
    // Refused.
    return m_attempts >= MaxAttempts ? Outcome::Refused : kind;
}

} // namespace fo::app
