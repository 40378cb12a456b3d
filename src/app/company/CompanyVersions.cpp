// Version lines of "Ste.Dat", their numbers and the check against the reference.
#include "app/company/CompanyVersions.h"

#include "app/company/CompanyFolders.h"
#include "core/state/AppState.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "platform/win/CodePage.h"
#include "platform/win/StaleFiles.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace fo::app {

// The text after the first colon is split on dots. One part is its own number, two parts give the
// first part times 10000, and three or more give a*10000 + b*1000 + c. A part that is not a number
// counts 0. For example "V: 3.2.15" gives 32015.
int ParseVersion(const QString& text)
{
    QString value = text;
    const int colon = value.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        value = value.mid(colon + 1);
    value = value.trimmed();
    const QStringList parts = value.split(QLatin1Char('.'));
    auto number = [](const QString& part) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        return ok ? n : 0;
    };
    if (parts.size() == 1)
        return number(parts[0]);
    if (parts.size() == 2)
        return number(parts[0]) * 10000;
    return number(parts[0]) * 10000 + number(parts[1]) * 1000 + number(parts[2]);
}

// Fewer than four digits are shown as they are. Otherwise the result is the first digit, the
// second digit and the last two digits. For example 32015 gives "3.2.15".
QString FormatVersion(int version)
{
    const QString digits = QString::number(version);
    if (digits.size() < 4)
        return digits;
    return digits.left(1) + QLatin1Char('.') + digits.mid(1, 1) + QLatin1Char('.') + digits.right(2);
}

// A missing path or a file that cannot be opened gives an empty list, with *ok false when ok is
// given. Text is decoded as CP1252, CRLF becomes LF, and the empty piece after a final newline is
// dropped.
QStringList SteDat::read(const QString& path, bool* ok)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    if (ok)
        *ok = true;
    QString text = win::fromCp1252(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Every line, the last included, ends with CRLF, which read strips again.
bool SteDat::write(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += win::toCp1252(line) + "\r\n";
    // Each opening writes the same lines back: the disk's wait is spent only on a change.
    if (QFile stored(path); stored.size() == bytes.size() && stored.open(QIODevice::ReadOnly) && stored.readAll() == bytes)
        return true;
    // The temporary file is named after this process: what a station killed while writing leaves
    // is removed at its next start (RemoveDeadTempFiles) and never goes into the backups.
    static std::atomic<int> counter {0};
    const QFileInfo info(path);
    const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.')
        + win::OwnerTag() + QLatin1Char('.') + QString::number(counter++) + QStringLiteral(".tmp");
    QFile file(temporary);
    // NewOnly refuses an existing file, and the counter keeps names unique within the process. The
    // file sits beside the target so the rename replaces it in one step, after fsync has put the
    // bytes on disk. On any failure the temporary file is removed and the old file is left as it
    // was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written || ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

QStringList SteDat::versionLines(const QString& name, int companyVersion, int paramVersion)
{
    return { name, companyLine() + FormatVersion(companyVersion), paramLine() + FormatVersion(paramVersion) };
}

// An empty code means the data folder's reference file. A company whose folder or database is
// missing gives an empty path, which reads as no lines and so as version 0.
QString VersionFileOf(const QString& dataFolder, const QString& code)
{
    if (code.isEmpty())
        return FileInFolder(dataFolder, SteDat::referenceFileName());
    const QString folder = CompanyFolderOf(dataFolder, code);
    if (folder.isEmpty() || !FileExistsInFolder(folder, companyDatabaseName()))
        return {};
    return FileInFolder(folder, SteDat::companyFileName());
}

int ReadDataVersion(const QString& dataFolder, const QString& code, int line)
{
    const QStringList lines = SteDat::read(VersionFileOf(dataFolder, code));
    // line is 1-based. A line beyond the end of the file gives version 0.
    return line <= lines.size() ? ParseVersion(lines[line - 1]) : 0;
}

int ReadCompanyDataVersion(const QString& code)
{
    return ReadDataVersion(core::programState().dataFolder, code, 2);
}

int ReadParamDataVersion(const QString& code)
{
    return ReadDataVersion(core::programState().dataFolder, code, 3);
}

QString outdatedQuestionText()
{
    return QStringLiteral("?#Cette société a été créée avec une version du")
        + QStringLiteral("@logiciel antèrieure à la version actuelle.")
        + QStringLiteral("@Une réorganisation des fichiers est nécessaire.")
        + QStringLiteral("@@Souhaitez-vous lancer la réorganisation maintenant ?");
}

QString outdatedWarningText()
{
    return QStringLiteral("!#L'incompatibilité des versions peut provoquer l'affichage")
        + QStringLiteral("@de messages d'erreurs durant l'utilisation du logiciel.")
        + QStringLiteral("@@Il est vivement recommandé de lancer la réorganisation")
        + QStringLiteral("@des fichiers de cette société avant son utilisation.");
}

VersionCheck CheckDatabaseVersion(const QString& code, const AskFunction& ask)
{
    VersionCheck check;
    const QString data = core::programState().dataFolder;
    // A company file that cannot be read gives 0, so it counts as outdated unless the reference
    // also reads 0.
    check.companyUpToDate = ReadDataVersion(data, code, 2) >= ReadDataVersion(data, {}, 2);
    check.paramUpToDate = ReadDataVersion(data, code, 3) >= ReadDataVersion(data, {}, 3);
    if (ask && !check.companyUpToDate) {
        const QString title = QStringLiteral("Mise à jour ") + core::appState().title;
        const int answer = ask(outdatedQuestionText(), title, QStringLiteral("+&Réorganiser;-&Annuler"));
        // Only answer 1 ("Réorganiser") leaves companyUpToDate false, which makes
        // TraitementChargement run the reorganisation. Any other answer, 0 included, marks it up
        // to date and shows the warning. The parameter version is never asked about.
        if (answer != 1) {
            check.companyUpToDate = true;
            ask(outdatedWarningText(), QStringLiteral("Avertissement"), {});
        }
    }
    return check;
}

void WriteCompanyVersions()
{
    const core::ProgramState& state = core::programState();
    if (state.companyFolder.isEmpty() || !FileExistsInFolder(state.companyFolder, companyDatabaseName()))
        return;
    QString path = FileInFolder(state.companyFolder, SteDat::companyFileName());
    QStringList lines = SteDat::read(path);
    // With no file yet, the name and the reference versions are written. Otherwise only the first
    // three lines are kept and the name is replaced.
    if (lines.isEmpty()) {
        lines = SteDat::versionLines(state.companyName, ReadDataVersion(state.dataFolder, {}, 2),
            ReadDataVersion(state.dataFolder, {}, 3));
    } else {
        lines = lines.mid(0, 3);
        lines[0] = state.companyName;
    }
    SteDat::write(path, lines);
}

void StampParamDataVersion(const QString& code)
{
    const QString data = core::programState().dataFolder;
    const QString path = VersionFileOf(data, code);
    if (code.isEmpty() || path.isEmpty())
        return;
    QStringList lines = SteDat::read(path);
    while (lines.size() < 3)
        lines << QString();
    lines[2] = SteDat::paramLine() + FormatVersion(ReadDataVersion(data, {}, 3));
    SteDat::write(path, lines.mid(0, 3));
}

} // namespace fo::app
