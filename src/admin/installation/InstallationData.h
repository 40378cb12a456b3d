// Writes the data folder shipped with the program from the project's readable sources: the
// reference databases, the version, preference and tips files and the application profile.
#pragma once

#include <QString>
#include <QStringList>

namespace fo::admin {

class InstallationData {
public:
    // sourceRoot is the folder holding "data/" (structures, preference catalogue, tips).
    explicit InstallationData(QString sourceRoot);

    // The reference databases of the data folder: file name and the structure files it is built
    // from (the whole file, then its fragments in name order).
    struct ReferenceDatabase {
        QString fileName;
        QStringList structureFiles;
    };
    QList<ReferenceDatabase> referenceDatabases() const;

    // The linked applications' databases the program reads in place (accounting, building trade,
    // contracts), from "data/linked/": source letter, file name and structure file.
    struct LinkedDatabase {
        QString letter;
        QString fileName;
        QString structureFile;
    };
    QList<LinkedDatabase> linkedDatabases() const;
    // Creates the empty database of a linked application at path (replacing a file there).
    // "" when done, else the French reason.
    QString writeLinkedDatabase(const QString& letter, const QString& path) const;

    // Writes every file into the folder (created when missing); files already there are
    // replaced. "" when done, else the French reason.
    QString write(const QString& dataFolder) const;

    // "Vestrel.dat": the product name and the versions this program expects.
    static QStringList versionFileLines();
    // "Vestrel.ini" as shipped: "ISAM" defaults and an empty "Réseau".
    static QString applicationProfileText();
    // The tips source (UTF-8, "#" comments) as the lines of "Astuces.dat".
    static QStringList tipLines(const QString& sourceText);

    // The report type catalogue "ParamRub.Dat" from data/reports/catalogue.txt, and the standard
    // parameter sets of data/reports/standard/ into the reference "PrmEdt.mdb" already written.
    QString writeReportData(const QString& dataFolder) const;

    // The calendar, postal codes, usual banks and periods of data/business/ into the data folder
    // already written: rest days in the "Date.mdb" template, the holidays in the "Calend.ini"
    // template, the pairs of "Cedex.MDB", the usual banks and periods of the reference company
    // database. "" when done, else the French reason.
    QString writeBusinessData(const QString& dataFolder) const;

    // Every text of the database at path longer than its field, as "table.field : text"; a text
    // cut to its field would no longer say what it said. Empty when all fit.
    static QStringList overlongTexts(const QString& databasePath);

private:
    QString writeDatabase(const ReferenceDatabase& database, const QString& dataFolder) const;

    QString m_root;
};

} // namespace fo::admin
