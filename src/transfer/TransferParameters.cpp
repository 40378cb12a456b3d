// Settings of the transfer.
#include "TransferParameters.h"
#include "app/company/CompanyFolders.h"
#include "core/data/Profiles.h"

#include <QDir>

namespace fo::transfer {

namespace {

// True when the trimmed value begins with "O" in either case, so "OUI", "oui" and " O" all count,
// while an empty value counts as no.
bool startsWithO(const QString& value)
{
    return value.trimmed().startsWith(QLatin1Char('O'), Qt::CaseInsensitive);
}

// True when padded with "0" to 9 characters it begins with two digits then letters or digits.
bool checkAccountCode(const QString& account)
{
    QString a = account.trimmed();
    if (a.isEmpty() || a.size() > 9)
        return false;
    // leftJustified pads on the right, so a root such as "4117" is checked as "411700000", and a
    // code that is too long was already refused above.
    a = a.leftJustified(9, QLatin1Char('0'));
    if (!a.at(0).isDigit() || !a.at(1).isDigit())
        return false;
    for (QChar c : a)
        if (!c.isLetterOrNumber())
            return false;
    return true;
}

// Without a profile reader every key reads as empty, and the callers then apply their defaults.
QString readIni(const TransferEnvironment& env, const QString& section, const QString& key)
{
    return env.readCompanyIni ? env.readCompanyIni(section, key) : QString();
}

// Without a profile writer the normalised value is not written back; CompanyTransferFilesFolder
// relies on this to read without rewriting.
void writeIni(const TransferEnvironment& env, const QString& section, const QString& key, const QString& value)
{
    if (env.writeCompanyIni)
        env.writeCompanyIni(section, key, value);
}

} // namespace

TransferParameters ReadTransferParameters(const TransferEnvironment& env)
{
    TransferParameters p;
    // Each pair takes its account from the preference of that key and keeps a fixed label.
    auto pair = [&](const char* key, const char* label) {
        return AccountPair { env.GetPref(QLatin1String(key)), QString::fromUtf8(label) };
    };
    p.cmptVir = pair("CMPTVIR", "Virements internes");
    p.cmptAttc = pair("CMPTATTC", "Chèques à encaisser");
    p.cmptEffe = pair("CMPTEFFE", "Effets à l'encaissement");
    p.cmptAtt = pair("CMPTATT", "Concours bancaires courants");
    p.cmptCeff = pair("CMPTCEFF", "Clients Effets à recevoir");
    p.cmptFeff = pair("CMPTFEFF", "Fournisseurs Effets à payer");
    p.jattch = env.GetPref(QStringLiteral("JATTCH")).trimmed();
    p.jattlcr = env.GetPref(QStringLiteral("JATTLCR")).trimmed();
    p.jatttr = env.GetPref(QStringLiteral("JATTTR")).trimmed();
    // Unlike startsWithO, only an exact, untrimmed "O" means yes: "o" or "OUI" give false.
    auto yes = [&](const char* key) { return env.GetPref(QLatin1String(key)) == QLatin1String("O"); };
    p.remis = yes("REMIS");
    p.translib = yes("TRANSLIB");
    p.dateenc = yes("DATEENC");
    p.tcesp = yes("TCESP");
    p.tcvisu = yes("TCVISU");

    const QString title = QStringLiteral("Transfert comptable / Retenues de garantie");
    QString retention = env.retentionAccount ? env.retentionAccount().trimmed() : QString();
    // The size is that of the trimmed value, so any invalid value of 9 characters or more takes
    // the else branch and falls back to the full default account.
    if (retention.isEmpty()) {
        retention = QStringLiteral("411700000");
    } else if (!checkAccountCode(retention)) {
        if (retention.size() < 9) {
            env.ShowMessage(QStringLiteral("i#La racine saisie pour les retenues de garantie @n'est pas une racine valide."), title);
            retention = QStringLiteral("4117");
        } else {
            env.ShowMessage(QStringLiteral("i#Le compte comptable saisie pour les retenues de garantie @n'est pas un compte valide."), title);
            retention = QStringLiteral("411700000");
        }
    }
    p.retention = { retention, QStringLiteral("Retenue de garantie") };

    QString diff = readIni(env, QStringLiteral("LCR"), QStringLiteral("Differenciation"));
    // An empty value becomes "OUI"; otherwise only its first letter is kept, in upper case, so
    // "non" is written back as "N".
    diff = diff.trimmed().isEmpty() ? QStringLiteral("OUI") : diff.trimmed().left(1).toUpper();
    writeIni(env, QStringLiteral("LCR"), QStringLiteral("Differenciation"), diff);
    p.lcrDifferenciation = diff.startsWith(QLatin1Char('O'));
    p.lcrTransfert = startsWithO(readIni(env, QStringLiteral("LCR"), QStringLiteral("Transfert")));

    const QString velnaro = readIni(env, QStringLiteral("VELNARO"), QStringLiteral("Comptabilite Velnaro"));
    // Only the missing key is written; winTarget then stays false, because the value read was
    // empty.
    if (velnaro.trimmed().isEmpty())
        writeIni(env, QStringLiteral("VELNARO"), QStringLiteral("Comptabilite Velnaro"), QStringLiteral("NON"));
    p.winTarget = startsWithO(velnaro);
    const QString orbalis = readIni(env, QStringLiteral("ORBALIS"), QStringLiteral("Comptabilité Orbalis"));
    // Whatever was read is written back as "O" or "N", matching the flag just derived.
    p.thirdPartyDetails = startsWithO(orbalis);
    writeIni(env, QStringLiteral("ORBALIS"), QStringLiteral("Comptabilité Orbalis"),
        p.thirdPartyDetails ? QStringLiteral("O") : QStringLiteral("N"));

    p.folder = TransferFilesFolder(env);
    return p;
}

QString TransferFilesFolder(const TransferEnvironment& env)
{
    const QString title2 = env.accountingAppTitle ? env.accountingAppTitle() : QString();
    // The folder is looked up under the application's title in the "AppClient" section; with no
    // title, the company folder is used.
    QString folder = title2.isEmpty() ? QString() : readIni(env, QStringLiteral("AppClient"), title2).trimmed();
    if (folder.isEmpty())
        folder = env.companyFolder;
    // Recorded the Windows way by the linked programs.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Recorded from the data folder, the company folder's parent, when it lies inside it.
    if (QDir::isRelativePath(folder) && !env.companyFolder.isEmpty())
        folder = QDir::cleanPath(QDir(env.companyFolder + QStringLiteral("..")).filePath(folder));
    // A folder recorded without its separator would glue the file name to the folder's.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Example: a company folder "data/Ste1/" with "Transfert\Out" recorded gives
    // "data/Ste1/../Transfert/Out", cleaned to "data/Transfert/Out/".
    return folder;
}

QString CompanyTransferFilesFolder(const QString& companyFolder, const QString& accountingAppTitle)
{
    TransferEnvironment env;
    // The "/" ending is needed because TransferFilesFolder appends ".." straight to the company
    // folder to reach its parent.
    env.companyFolder = companyFolder.endsWith(QLatin1Char('/')) ? companyFolder : companyFolder + QLatin1Char('/');
    // The environment carries only a reader over this company's "Ste.ini"; with no writer and no
    // other hooks, nothing in that company's profile is changed.
    const QString profile = app::FileInFolder(env.companyFolder, QStringLiteral("Ste.ini"));
    env.readCompanyIni = [profile](const QString& section, const QString& key) { return core::ReadProfile(profile, section, key); };
    env.accountingAppTitle = [accountingAppTitle] { return accountingAppTitle; };
    return TransferFilesFolder(env);
}

} // namespace fo::transfer
