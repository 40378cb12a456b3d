// Versions of a company's data in "Ste.Dat" and of the reference "Vestrel.dat" of the data folder.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace fo::app {

// A modal question: text, title and buttons ("" for the plain OK) give the button chosen, from 1.
using AskFunction = std::function<int(const QString& text, const QString& title, const QString& buttons)>;

// The version of the data structure this program writes and expects, for both databases.
inline constexpr int ProgramDataVersion = 10000;

// A version text, after its ":" when there is one: "2.1.05" 21005, "2.10.00" 30000, "2.01" 20000,
// "5" 5; anything unreadable 0.
int ParseVersion(const QString& text);
// 21005 is written "2.1.05": first digit, second digit, last two digits.
QString FormatVersion(int version);

// "Ste.Dat" and its reference: text lines in Windows-1252, CR LF.
class SteDat {
public:
    static QString companyFileName() { return QStringLiteral("Ste.Dat"); }
    static QString referenceFileName() { return QStringLiteral("Vestrel.dat"); }
    static QString companyLine() { return QStringLiteral("Version Soc : "); }
    static QString paramLine() { return QStringLiteral("Version Prm : "); }

    // The lines; ok false when the file could not be read.
    static QStringList read(const QString& path, bool* ok = nullptr);
    static bool write(const QString& path, const QStringList& lines);
    // The three lines of a reference or new company file.
    static QStringList versionLines(const QString& name, int companyVersion, int paramVersion);
};

// The file holding a company's versions: its "Ste.Dat" ("" when the code names no company folder
// holding "Vestrel.mdb"), or for an empty code the reference of the data folder.
QString VersionFileOf(const QString& dataFolder, const QString& code);

// Line 2 (company database) or 3 (report parameters) of that file; 0 when missing.
int ReadCompanyDataVersion(const QString& code);
int ReadParamDataVersion(const QString& code);
int ReadDataVersion(const QString& dataFolder, const QString& code, int line);

struct VersionCheck {
    bool companyUpToDate = true;
    bool paramUpToDate = true;
};
// Compares the company's versions with the reference. With a question (ask set), an outdated company database
// offers the reorganisation: "&Réorganiser" leaves companyUpToDate false for the caller to
// reorganise, "&Annuler" shows the warning and sets it true.
VersionCheck CheckDatabaseVersion(const QString& code, const AskFunction& ask);
QString outdatedQuestionText();
QString outdatedWarningText();

// Rewrites the open company's "Ste.Dat": its name on line 1, the version lines kept, or the
// reference versions when the file was empty.
void WriteCompanyVersions();
// Line 3 of the company's "Ste.Dat" becomes the reference parameter version.
void StampParamDataVersion(const QString& code);

} // namespace fo::app
