// Program-wide paths, switches and start-up values beside AppState and StationState.
#pragma once
#include <QString>

namespace fo::core {

class StationServices;

struct ProgramState {
    // Folder of the program file; "ZODUZU.INI" lives there.
    QString programFolder;
    // The shared data folder, always ending with "/" once set.
    QString dataFolder;
    // dataFolder + "Vestrel.ini".
    QString applicationProfile;
    // "SeqTexte.ini" in the parent of the data folder (read by the report runtime).
    QString seqTexteFile;

    // Company code (empty while no company is open), its folder ("/"-ended) and profile.
    QString companyCode;
    QString companyFolder;
    QString companyProfile;
    QString companyName;
    // 0 not set, 2 failed to open, 3 opened with rights still to apply.
    int companyStatus = 0;
    // Width of a company code in the task file and the journal; 0 until the start-up sets it.
    int companyCodeWidth = 0;

    // "/DEBUG" and "/DERSOC" of the command line.
    bool debug = false;
    bool lastCompanyFlag = false;
    // "/DERSOC:" value, upper case.
    QString requestedCompany;
    // "/UTIMOT:" user and password. Never logged, shown or passed to another program.
    QString commandLineUser;
    QString commandLinePassword;
    // The current user (cleared when the main window loads).
    QString currentUser;

    // Section "ISAM", key "Pause" of the application profile, in seconds.
    int lockPauseSeconds = 2;
    // Automation waiting times of the runtime, in milliseconds.
    int automationRetryMs = 0;
    int automationBusyMs = 0;

    // Shared values of the report runtime, set at start-up: the output choices of the report
    // windows (ChoixSorties), the default output (SortieParDefaut), the list-printing flag
    // (ListeEnImpression), black-and-white drawing (EditionNoirBlanc) and the printing flag.
    QString outputChoices;
    QString defaultOutput = QStringLiteral("E");
    bool listPrinting = false;
    bool blackAndWhite = false;
    int printing = 0;

    // The station's task file, transactions and identity while the main window is loaded.
    StationServices* stationServices = nullptr;

    bool companyOpen() const { return !companyCode.isEmpty(); }
};

// The one instance of the program.
ProgramState& programState();

} // namespace fo::core
