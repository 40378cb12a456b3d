// "ParamRub.Dat": the catalogue of report types shared by every company (menu, directory,
// one block per type with its switches, scripts and rubrics), its writer and its readers.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QIODevice;

namespace fo::report {

// A numbered field of a report type.
struct Rubric {
    QString name;
    qint16 kind = 205;
    qint16 number = 0;
    QString reference;
    QChar typeLetter = QLatin1Char('A'); // "N" number, "D" date, "I" image, other: text
    QString size; // "n" or "n.d", d a number of decimals or "X"
    QString format;
    QString allowedBlocks;
    QString tableReference; // "table;index"
};

struct ReportTypeEntry {
    QString code;
    QString title;
    qint16 pageView = 0; // -1: real page height
    qint16 maxSets = 99;
    qint16 labels = 0;
    qint16 landscape = 0;
    qint16 scriptLock = 0;
    QString defaultScript;
    QString testScript;
    QString table;
    std::vector<Rubric> rubrics;

    // The catalogue's 0 means the default maximum.
    int maximumSets() const { return maxSets == 0 ? 99 : maxSets; }
    int FindRubricByNumber(int number) const; // index, -1 when absent
    int RubricNumberByName(const QString& name) const; // -1 when absent
};

struct ReportDirectoryEntry {
    QString code;
    QString title;
    qint32 position = 0; // 1-based byte position of the type's block
};

class RubricCatalogue {
public:
    static constexpr int MenuBytes = 3000;
    static constexpr int DirectoryEntryBytes = 44;
    static constexpr int MaxTypes = 227;
    static constexpr int HeadBytes = 13000; // blocks start at byte 13001
    static constexpr int CodeWidth = 10;
    static constexpr int TitleWidth = 30;
    static constexpr int TableWidth = 50;

    static QString fileName() { return QStringLiteral("ParamRub.Dat"); }

    // The whole file for a menu (its lines, each followed by a TAB) and the types in order.
    // A menu over 3000 bytes or a 228th type is refused: empty result and the French reason.
    static QByteArray build(const QStringList& menuLines, const std::vector<ReportTypeEntry>& types, QString* error);
    // Written beside and renamed, so a reader never sees half a catalogue.
    static QString write(const QString& path, const QStringList& menuLines, const std::vector<ReportTypeEntry>& types);

    // Scans the directory; the 1-based position of the block, 0 when the code is not there.
    static qint32 FindReportTypeEntry(QIODevice& file, const QString& code, QString* title = nullptr);
    // The whole entry of a type; nothing for a missing type or file.
    static std::optional<ReportTypeEntry> readType(const QString& path, const QString& code);
    static std::optional<ReportTypeEntry> readType(QIODevice& file, const QString& code);
    // The menu items (TAB-separated, leading blanks kept) and the directory.
    static QStringList readMenu(QIODevice& file);
    static std::vector<ReportDirectoryEntry> readDirectory(QIODevice& file);

    // The block of one type as written after the head.
    // refusal gets why a text cannot be stored ("" when every one can).
    static QByteArray typeBlock(const ReportTypeEntry& type, QString* refusal = nullptr);
};

// Width of a rubric size: n, or n + 1 + d for "n.d" ("X": the company currency's decimals).
int ParseRubricRef(const QString& size, int companyDecimals = 2);
// The decimals of every item of a ";"-separated list of sizes replaced by those of size.
QString SubstituteRubricOccurrence(const QString& list, const QString& size, int companyDecimals = 2);
// The decimals part of a size (0 without a point; "X": companyDecimals).
int RubricDecimals(const QString& size, int companyDecimals = 2);

} // namespace fo::report
