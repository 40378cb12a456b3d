// InitApplication: data folder, regional settings, machine checks and the application profile.
#pragma once
#include "platform/vb/Regional.h"

#include <QString>
#include <functional>

namespace fo::core {

// What the initialisation takes from its surroundings; tests replace any member.
struct InitEnvironment {
    // The program's command line (only "/CH:" is read here).
    QString commandLine;
    // Folder of the program file, where "ZODUZU.INI" lives.
    QString programFolder;
    std::function<bool(const QString& path)> pathExists;
    // Bytes free on the file system of a folder; -1 when unknown.
    std::function<qint64(const QString& folder)> freeDiskSpace;
    // A question through the message dialog: text, title, buttons -> 1-based button (0: none shown).
    std::function<int(const QString& text, const QString& title, const QString& buttons)> ask;
    // The plain critical message box of a failed start.
    std::function<void(const QString& text, const QString& title)> failureMessage;
    // Creates a temporary file and locks a byte of it; false when locking is refused.
    std::function<bool()> fileLockingWorks;
    // Running as the automation server: a failed start shows nothing.
    bool automationServer = false;

    // Real file system, no questions asked (ask answers 0), no message box.
    static InitEnvironment defaults(const QString& commandLine, const QString& programFolder);
};

// Where the data folder came from; ZODUZU.INI-based choices are written back under their key.
struct DataFolderChoice {
    enum class Source { CommandLine, ZoduzuUnc, ZoduzuNom, ProgramFolder };
    Source source = Source::ProgramFolder;
    QString folder; // ends with "/"
    QString error; // the complete French text of a wrong path
    bool ok() const { return error.isEmpty(); }
};

class ApplicationInitializer {
public:
    // When the temporary folder's leftovers of this machine's dead processes go, after the start.
    static constexpr int TempFolderCleanUpDelayMs = 1000;

    explicit ApplicationInitializer(InitEnvironment environment);

    // True when the program may start. Sets ProgramState, StationState and the regional settings.
    bool InitApplication();
    // False when the user chose to stop because the disk is nearly full.
    bool CheckDiskSpace(const QString& folder) const;

    DataFolderChoice LocateDataFolder() const;
    // The full name of "ZODUZU.INI" in the program folder, whatever its case on disk.
    QString zoduzuFile() const;

    // The failure shown by the last InitApplication, for callers that log it.
    const QString& failureText() const { return m_failureText; }
    const QString& failureTitle() const { return m_failureTitle; }

    static constexpr qint64 LowDiskSpaceBytes = 1000000;
    static QString lowDiskSpaceText();
    static QString outputChoicesText();

private:
    bool fail(const QString& text, const QString& title);
    void completeIsamSection(const QString& profile) const;
    void placeSeqTexte(const QString& dataFolder) const;

    InitEnvironment m_env;
    QString m_failureText;
    QString m_failureTitle;
};

// The program's own settings with the rules the program forces: "." or "," decimal (anything
// else ","), a blank thousands separator unless it is "," or "." and differs from the decimal,
// "/" dates in day, month, year order. The system's settings are never touched.
vb::Regional ForcedRegional(const vb::Regional& settings);

// The file-locking check on a temporary file: one byte "A", byte 1 locked then unlocked.
bool FileLockingWorks();

// InitApplication with the real environment and the given command line and program folder.
bool InitApplication(const InitEnvironment& environment);

} // namespace fo::core
