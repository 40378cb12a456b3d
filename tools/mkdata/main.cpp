// fondral-mkdata [--demo] [--sources <folder>] [--machine <folder> <identifier>] <data folder>
// Writes the data folder of an installation (with --demo: and the company DEMO) into a folder
// that holds no installation yet ("Vestrel.mdb"), so that existing data is never overwritten.
#include "admin/installation/DemoData.h"
#include "admin/installation/InstallationData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

int fail(const QString& text)
{
    QTextStream(stderr) << "fondral-mkdata : " << text << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool demo = false;
    QString sources = QStringLiteral(FO_SOURCE_DIR);
    QString machineFolder, machineIdentifier, target;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--demo"))
            demo = true;
        else if (arg == QLatin1String("--sources") && !args.isEmpty())
            sources = args.takeFirst();
        else if (arg == QLatin1String("--machine") && args.size() >= 2) {
            machineFolder = args.takeFirst();
            machineIdentifier = args.takeFirst();
        } else if (!arg.startsWith(QLatin1String("--")) && target.isEmpty())
            target = arg;
        else
            return fail(QStringLiteral("argument inattendu : ") + arg);
    }
    if (target.isEmpty())
        return fail(QStringLiteral("usage : fondral-mkdata [--demo] [--sources <dossier>] "
                                   "[--machine <dossier> <identifiant>] <dossier des données>"));

    const QDir folder(target);
    if (!folder.entryList({ QStringLiteral("Vestrel.mdb") }, QDir::Files).isEmpty()
        || (demo && folder.exists(fo::admin::DemoData::companyCode())))
        return fail(QStringLiteral("le dossier ") + target + QStringLiteral(" contient déjà des données : rien n'est écrit."));
    const QString error = demo ? fo::admin::DemoData::write(sources, target)
                               : fo::admin::InstallationData(sources).write(target);
    if (!error.isEmpty())
        return fail(error);
    // The engine's lock files of the databases just written belong to no running program.
    for (const QString& sub : { QString(), fo::admin::DemoData::companyCode() })
        for (const QString& lock : QDir(folder.filePath(sub)).entryList({ QStringLiteral("*.ldb") }, QDir::Files))
            QFile::remove(folder.filePath(sub.isEmpty() ? lock : sub + QLatin1Char('/') + lock));

    // The computer's identifier file, so that the program starts on this computer unattended.
    if (!machineFolder.isEmpty()) {
        QDir().mkpath(machineFolder);
        QFile id(QDir(machineFolder).filePath(QStringLiteral("Vestrel.dat")));
        if (!id.exists() && id.open(QIODevice::WriteOnly))
            id.write(machineIdentifier.toLatin1() + "\r\n");
    }
    return 0;
}
