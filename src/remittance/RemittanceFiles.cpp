// Remittance folders.
#include "remittance/RemittanceFiles.h"

#include "business/RecordServices.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"

#include <QCryptographicHash>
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

// "Remise-<n>", or "Remise-<n>_<k>" when a number given again found its folder taken.
bool namedAfter(const QString& dirName, qint32 number)
{
    return dirName == folderName(number) || dirName.startsWith(folderName(number) + QLatin1Char('_'));
}

QString mediumKey(qint32 number)
{
    return QStringLiteral("Fichier-%1").arg(number);
}

QByteArray digestOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&f);
    return hash.result().toHex();
}

bool isBankFileName(const QString& name)
{
    for (const char* known : bankFileNames)
        if (name == QLatin1String(known))
            return true;
    return false;
}

// Only a folder named after this remittance is emptied, whatever a profile says: of its bank
// file when its name is known, else of any bank file.
bool removeFolder(const QString& path, qint32 number, const QString& fileName = {})
{
    QDir dir(path);
    if (path.isEmpty() || !namedAfter(dir.dirName(), number) || !dir.exists())
        return false;
    if (!fileName.isEmpty())
        dir.remove(fileName);
    else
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

QString FreeRemittanceFolder(const QString& base, qint32 number)
{
    const QDir root(base);
    QString name = folderName(number);
    for (int k = 2; root.exists(name) && !QDir(root.filePath(name)).isEmpty(); ++k)
        name = folderName(number) + QStringLiteral("_%1").arg(k);
    return root.filePath(name);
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

void RememberRemittanceFile(qint32 number, const QString& filePath)
{
    core::WriteCompanyIni(profileSection, folderName(number), QFileInfo(filePath).absoluteFilePath());
}

QString RememberedRemittanceFolder(qint32 number)
{
    const QString value = core::ReadCompanyIni(profileSection, folderName(number));
    const QFileInfo named(value);
    return !value.isEmpty() && isBankFileName(named.fileName()) ? named.absolutePath() : value;
}

void RememberMediumFile(qint32 number, const QString& filePath)
{
    core::WriteCompanyIni(profileSection, mediumKey(number),
        QDir(filePath).absolutePath() + QLatin1Char('|') + QString::fromLatin1(digestOf(filePath)));
}

RemittanceFilePlaces RememberedRemittanceFiles(qint32 number)
{
    return { core::ReadCompanyIni(profileSection, folderName(number)),
        core::ReadCompanyIni(profileSection, mediumKey(number)) };
}

QStringList RemoveRemittanceFiles(qint32 number, const QStringList& bases)
{
    return RemoveRemittanceFiles(number, RememberedRemittanceFiles(number), bases);
}

QStringList RemoveRemittanceFiles(qint32 number, const RemittanceFilePlaces& known, const QStringList& bases)
{
    // A key is forgotten only while it still says what was read: a remittance given the same
    // number since has written its own.
    const auto forget = [number](const QString& key, const QString& value) {
        if (core::ReadCompanyIni(profileSection, key) == value)
            core::DeleteIniKey(core::programState().companyProfile, profileSection, key);
    };
    QStringList removed;
    // On a medium the file is removed only while it is still the one written for this remittance.
    const QString& medium = known.medium;
    if (!medium.isEmpty()) {
        const qsizetype bar = medium.lastIndexOf(QLatin1Char('|'));
        const QString path = medium.left(bar);
        const QByteArray digest = medium.mid(bar + 1).toLatin1();
        if (bar > 0 && !digest.isEmpty() && digestOf(path) == digest && QFile::remove(path))
            removed << path;
        forget(mediumKey(number), medium);
    }
    // The remembered folder is the remittance's own; the bases only when none is remembered.
    QStringList places;
    const QString& remembered = known.folder;
    if (!remembered.isEmpty())
        places << remembered;
    else if (medium.isEmpty())
        for (const QString& base : bases)
            if (!base.isEmpty())
                places << RemittanceFolder(base, number);
    for (const QString& place : places) {
        const QFileInfo named(place);
        const bool file = isBankFileName(named.fileName());
        const QString path = file ? named.absolutePath() : QDir(place).absolutePath();
        if (!removed.contains(path) && removeFolder(path, number, file ? named.fileName() : QString()))
            removed << path;
    }
    if (!remembered.isEmpty())
        forget(folderName(number), remembered);
    return removed;
}

} // namespace fo::remittance
