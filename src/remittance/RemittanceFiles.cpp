// Remittance folders.
#include "remittance/RemittanceFiles.h"

#include "business/RecordServices.h"
#include "core/Profiles.h"
#include "core/ProgramState.h"
#include "platform/dao/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fo::remittance {

namespace {

const QString profileSection = QStringLiteral("DossiersRemise");

// Every name a bank-file writer gives its file.
const char* const bankFileNames[] = {
    "LCR.BNQ",
    "VIREMENT.BNQ",
    "PRELEVEMENT.BNQ",
    "LCR.BDF",
    "VIREMENT.BDF",
    "PRELEVEMENT.BDF",
};

QString folderName(qint32 number)
{
    return QStringLiteral("Remise-%1").arg(number);
}

// Only a folder named after this remittance is emptied, whatever a profile says.
bool removeFolder(const QString& path, qint32 number)
{
    QDir dir(path);
    if (path.isEmpty() || dir.dirName() != folderName(number) || !dir.exists())
        return false;
    for (const char* name : bankFileNames)
        dir.remove(QLatin1String(name));
    const QString name = dir.dirName();
    return dir.cdUp() && dir.rmdir(name);
}

} // namespace

QString RemittanceFolder(const QString& base, qint32 number)
{
    return QDir(base).filePath(folderName(number));
}

QString CompanyRemittanceBase()
{
    const auto db = business::recordServices().Database();
    return db ? QDir(QFileInfo(db->Name()).absolutePath()).filePath(QStringLiteral("Remises")) : QString();
}

QString DefaultRemittanceBase()
{
    const QString preference = business::recordServices().GetPref(QStringLiteral("REMDOSSIER")).trimmed();
    return preference.isEmpty() ? CompanyRemittanceBase() : preference;
}

void RememberRemittanceFolder(qint32 number, const QString& folder)
{
    core::WriteCompanyIni(profileSection, folderName(number), QDir(folder).absolutePath());
}

QString RememberedRemittanceFolder(qint32 number)
{
    return core::ReadCompanyIni(profileSection, folderName(number));
}

QStringList RemoveRemittanceFiles(qint32 number, const QStringList& bases)
{
    QStringList places;
    const QString remembered = RememberedRemittanceFolder(number);
    if (!remembered.isEmpty())
        places << remembered;
    for (const QString& base : bases)
        if (!base.isEmpty())
            places << RemittanceFolder(base, number);
    QStringList removed;
    for (const QString& place : places) {
        const QString path = QDir(place).absolutePath();
        if (!removed.contains(path) && removeFolder(path, number))
            removed << path;
    }
    if (!remembered.isEmpty())
        core::DeleteIniKey(core::programState().companyProfile, profileSection, folderName(number));
    return removed;
}

} // namespace fo::remittance
