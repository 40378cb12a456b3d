// The report archive library ("Fae"): archived page stores with a copy of the parameter set
// that lays them out, so a report is shown or printed again exactly as it was printed.
#pragma once

#include "report/engine/EditionRequest.h"
#include "report/layouts/LayoutData.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::report {

QString ArchiveExtension(); // "Fae"
constexpr int ArchiveLayoutVersion = 7;

// A row of Param as archived.
struct ArchivedParam {
    QString type;
    int number = 0;
    QString name;
    bool modifiable = true;
    QByteArray data;
    int version = ArchiveLayoutVersion;
};

struct ArchiveEntry {
    int number = 0;
    QString place; // menu groups then the report type, joined by "@"
    QString title;
    int paramNumber = 0;
    PrinterTriple printer;
    QDateTime date;
};

class EditionArchiveLibrary {
public:
    enum Use { Archiving, Restoring };
    // Opens the library (archiving creates a missing one); nothing with the message to show
    // when it cannot be used for that direction.
    static std::unique_ptr<EditionArchiveLibrary> open(
        const QString& path, Use use, const QString& program, QString* error);
    ~EditionArchiveLibrary();

    // Adds the parameter copy and the archive in one transaction; the new archive's number,
    // 0 with error set when nothing was written.
    int archive(const QString& title, const QString& place, const ArchivedParam& param,
        const PrinterTriple& printer, const QByteArray& pageStore, const QDateTime& when, QString* error);
    // In the order of the menu place, then the date.
    std::vector<ArchiveEntry> entries();
    bool hasParams();
    // The archive's page store, layout and printer.
    bool restore(
        int number, QByteArray* pageStore, EditionLayout* layout, PrinterTriple* printer, QString* error);
    // Removes the archive with its parameter copy, in one transaction.
    bool remove(int number, QString* error);

    dao::Database& database() { return *m_db; }

private:
    explicit EditionArchiveLibrary(std::shared_ptr<dao::Database> db)
        : m_db(std::move(db))
    {
    }
    std::shared_ptr<dao::Database> m_db;
};

// "Groups@...@Title" of a report type in the catalogue's menu, cut to 50 characters.
QString MenuPlaceOf(const QStringList& menuLines, const QString& code, const QString& title);

// Creates every missing folder of a path ("\\server\share" parts are never created).
bool CreateFolderPath(const QString& path);

// The windows and questions of archiving and restoring.
class ArchiveDialogs {
public:
    virtual ~ArchiveDialogs() = default;
    // The archive's name; false when cancelled.
    virtual bool askArchiveName(QString* name) = 0;
    struct Choice {
        QString library;
        int archive = 0;
        QString output = QStringLiteral("E");
        int copies = 1;
        int firstPage = 1;
    };
    // frmEdtRest: true when validated.
    virtual bool chooseArchive(Choice* choice) = 0;
};

struct ArchiveServices {
    ArchiveDialogs* dialogs = nullptr;
    // The program's identifying name, upper-cased in the library.
    QString program = QStringLiteral("FONDRAL");
    // Company profile reads and writes ("SvgEdition ") and the company folder.
    QString companyFolder;
};
ArchiveServices& archiveServices();

// The library used for archiving: "CheminSvgDefaut", or "SauveEdt.Fae" in the company folder.
QString DefaultArchiveLibrary();

// Archives the report of the request ("V") or restores an archive ("O"); the run of the
// request is made with output "V" in between.
void ArchiveRestoreEditions(EditionRequest& request);

} // namespace fo::report
