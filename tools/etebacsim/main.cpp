// Stands in for the bank communication program: reads the exchange from the parameter file named
// after "/B:", files the bank file in an outbox folder and writes the verdict and the bank's
// codes back, as the real program does when it ends.
//
//   fondral-etebacsim /B:<parameter file> [/N:<title>]
//   fondral-etebacsim --configure <application profile>   (points the installation at itself)
//
// Environment: FO_ETEBAC_OUTBOX, the outbox folder (default "Etebac-Envoi" beside the parameter
// file); FO_ETEBAC_MODE, for rehearsing failures: "noreturn" ends without a verdict, "exit:N"
// files the file and claims success but exits with status N, "refuse:C1,C2" refuses with those
// bank codes.
#include "platform/win/PrivateProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

const QString Section = QStringLiteral("ETEBAC");

int fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return 2;
}

QString freeName(const QDir& outbox, const QString& name)
{
    QString candidate = name;
    for (int n = 1; outbox.exists(candidate); ++n)
        candidate = name + QStringLiteral(".%1").arg(n);
    return outbox.filePath(candidate);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--configure")) {
        fo::win::PrivateProfile profile(args[1]);
        if (!profile.read(Section, QStringLiteral("Programme")).isEmpty())
            return 0;
        return profile.write(Section, QStringLiteral("Programme"), QCoreApplication::applicationFilePath()).ok() ? 0 : 2;
    }
    QString parameterFile;
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("/B:"), Qt::CaseInsensitive))
            parameterFile = QDir::fromNativeSeparators(a.mid(3));
    if (parameterFile.isEmpty() || !QFileInfo::exists(parameterFile))
        return fail(QStringLiteral("usage: fondral-etebacsim /B:<fichier de paramètres> [/N:<titre>]"));

    fo::win::PrivateProfile profile(parameterFile);
    const QString mode = qEnvironmentVariable("FO_ETEBAC_MODE");
    auto verdict = [&](const QString& retour, const QString& d1, const QString& d2) {
        profile.write(Section, QStringLiteral("Detail1"), d1);
        profile.write(Section, QStringLiteral("Detail2"), d2);
        profile.write(Section, QStringLiteral("Retour"), retour);
    };
    if (mode == QLatin1String("noreturn"))
        return 0;
    if (mode.startsWith(QLatin1String("refuse:"))) {
        const QStringList codes = mode.mid(7).split(QLatin1Char(','));
        verdict(QStringLiteral("0"), codes.value(0, QStringLiteral("9999")), codes.value(1, QStringLiteral("9999")));
        return 0;
    }

    const QString action = profile.read(Section, QStringLiteral("TypeAction"));
    const QString card = profile.read(Section, QStringLiteral("CarteParametre"));
    const QString file = QDir::fromNativeSeparators(profile.read(Section, QStringLiteral("FichierAssocie")));
    // Read values are trimmed: a card's trailing blanks do not count against its length.
    if (card.size() > 80 || card.left(1) != QLatin1String("A")) {
        verdict(QStringLiteral("0"), QStringLiteral("2100"), QStringLiteral("9999"));
        return 0;
    }
    if (action != QLatin1String("L") && action != QLatin1String("V")) {
        verdict(QStringLiteral("0"), QStringLiteral("2108"), QStringLiteral("9999"));
        return 0;
    }
    if (!QFileInfo(file).isFile()) {
        verdict(QStringLiteral("0"), QStringLiteral("2400"), QStringLiteral("9999"));
        return 0;
    }
    QString outboxPath = qEnvironmentVariable("FO_ETEBAC_OUTBOX");
    if (outboxPath.isEmpty())
        outboxPath = QFileInfo(parameterFile).absoluteDir().filePath(QStringLiteral("Etebac-Envoi"));
    QDir outbox(outboxPath);
    if (!outbox.mkpath(QStringLiteral(".")) || !QFile::copy(file, freeName(outbox, QFileInfo(file).fileName()))) {
        verdict(QStringLiteral("0"), QStringLiteral("2199"), QStringLiteral("9999"));
        return 0;
    }
    verdict(QStringLiteral("1"), QStringLiteral("9999"), QStringLiteral("9999"));
    if (mode.startsWith(QLatin1String("exit:")))
        return mode.mid(5).toInt();
    return 0;
}
