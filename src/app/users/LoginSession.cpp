// Login state and hand-overs.
#include "app/users/LoginSession.h"

#include "app/users/UserStore.h"

#include "core/data/Profiles.h"
#include "core/stations/StationState.h"

#include <QProcessEnvironment>

namespace fo::app {

LoginSession& loginSession()
{
    // Built on the first call and shared by every later caller.
    static LoginSession session;
    return session;
}

namespace {
std::function<void(const QString&)>& rightsLoader()
{
    static std::function<void(const QString&)> loader;
    return loader;
}

// The section follows the current station number, for example "Poste : 03". Reads and writes made
// before that number is set use a different section.
QString stationSection()
{
    return QStringLiteral("Poste : ") + core::stationState().stationNumber;
}
} // namespace

void SetUserRightsLoader(std::function<void(const QString& rightsText)> loader)
{
    rightsLoader() = std::move(loader);
}

void LoadUserRightsText(const QString& rightsText)
{
    // With no loader installed, the rights text is dropped without effect.
    if (rightsLoader())
        rightsLoader()(rightsText);
}

QString ReadLastUser()
{
    return core::ReadCompanyIni(stationSection(), QStringLiteral("Utilisateur")).trimmed();
}

void WriteLastUser(const QString& user)
{
    core::WriteCompanyIni(stationSection(), QStringLiteral("Utilisateur"), user);
}

CommandLineLoginResult CheckCommandLineLogin(const UserStore& store, const QString& user, const QString& password)
{
    CommandLineLoginResult result;
    // Both the name and the password are trimmed and capitalised before any lookup, so " dupont "
    // is looked up as "DUPONT".
    const QString name = user.trimmed().toUpper();
    const QString typed = password.trimmed().toUpper();
    if (name.isEmpty()) {
        // One company password protects the company: it must be the one given.
        result.accepted = store.mode() != ProtectionMode::CompanyPassword || store.companyPasswordEmpty()
            || store.checkPassword(UserStore::companyPasswordName(), typed);
        if (result.accepted)
            result.password = typed;
        return result;
    }
    // An unknown user and a wrong password give the same refusal, with all fields empty.
    if (!store.exists(name) || !store.checkPassword(name, typed))
        return result;
    result.accepted = true;
    result.user = name;
    result.password = typed;
    result.rightsText = store.rightsText(name);
    return result;
}

QMap<QString, QString> LinkedProgramEnvironment(const QString& user, const QString& password)
{
    // LoginFromEnvironment splits this value at its first ":", so the user part ends at the first
    // colon of the value.
    return {{QString::fromLatin1(LoginEnvironmentVariable), user + QLatin1Char(':') + password}};
}

win::LaunchRequest LinkedProgramRequest(const QString& program, const QString& user, const QString& password,
                                        const QString& companyFolder)
{
    win::LaunchRequest request;
    request.program = program;
    request.arguments = {QStringLiteral("/Uti:") + user, QStringLiteral("/DerSoc:") + companyFolder};
    request.environment = LinkedProgramEnvironment(user, password);
    // The caller does not wait for the linked program to finish.
    request.wait = false;
    return request;
}

bool LoginFromEnvironment(QString& user, QString& password)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString name = QString::fromLatin1(LoginEnvironmentVariable);
    if (!env.contains(name))
        return false;
    // The whole value is capitalised before splitting, so "dupont:abc" gives "DUPONT" and "ABC".
    // Without a colon the whole value is the user and the password is empty. A present but empty
    // variable still returns true.
    const QString value = env.value(name).trimmed().toUpper();
    const int colon = value.indexOf(QLatin1Char(':'));
    user = colon < 0 ? value : value.left(colon).trimmed();
    password = colon < 0 ? QString() : value.mid(colon + 1).trimmed();
    return true;
}

} // namespace fo::app
