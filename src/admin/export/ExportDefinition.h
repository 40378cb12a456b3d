// Export definitions: the table "Export" of the company database, the field entries of the
// selection lists, and the checks of a definition before it is saved or run.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
struct Field;
}

namespace fo::admin {

struct ExportDefinition {
    QString nom;
    QString table;
    QString typeExport; // "A", "D", "F", "P", "E"
    QString fichierExporte;
    bool enEntete = false;
    QString separateur;
    bool suppression = false;
    QString nomAccess;
    QStringList champs; // the selection entries, in output order
    QString filtre;
    QString tris;

    bool operator==(const ExportDefinition&) const = default;
};

// One entry of the available and selection lists: caption, tab, "(" length ")", tab, "[" format "]".
class FieldEntry {
public:
    static QString make(const QString& caption, const QString& length, const QString& format);
    // The entry of a field of the table, with its default length and format.
    static QString forField(const QString& caption, const dao::Field& field);
    static QString caption(const QString& entry);
    static QString lengthText(const QString& entry);
    static int length(const QString& entry); // 0 when unreadable
    static QString format(const QString& entry);
    static QString withLength(const QString& entry, const QString& length);
    // The new format; a format longer than the length raises the length to its size.
    static QString withFormat(const QString& entry, const QString& format);
    // Why a typed format cannot be kept (empty when it can): the stored list joins its entries
    // with "}{", so a format holding it would come back as other entries.
    static QString formatRefusal(const QString& format);
    static QString joined(const QStringList& entries) { return entries.join(QStringLiteral("}{")); }
    static QStringList split(const QString& stored);
};

// A refusal or a question of a check: the message (with its "!#" or "?#") and the field to give
// the focus to (the window's Saisie index, -1 the available list).
struct ExportMessage {
    QString text;
    int field = -1;
    bool question = false;
};

class ExportStore {
public:
    static QString tableName() { return QStringLiteral("Export"); }

    // Creates the table when missing; a table of the older layout (with "NomUtilise") is made
    // anew with its rows carried over, field by field of the same name.
    static void EnsureExportTable(dao::Database& company);

    static std::optional<ExportDefinition> load(dao::Database& company, const QString& nom);
    static QStringList names(dao::Database& company);
    // read: the definition as the form loaded it (nullopt: a new one). The save is refused
    // (false, nothing written) when the stored record of the name is no longer that one: another
    // station saved it, or made it, since.
    static bool save(dao::Database& company, const ExportDefinition& definition,
                     const std::optional<std::optional<ExportDefinition>>& read = std::nullopt);
    static bool remove(dao::Database& company, const QString& nom);

private:
    static bool write(dao::Database& company, const ExportDefinition& definition);
};

class ExportChecks {
public:
    // The real name of a table of the database (compared upper-cased), empty when none.
    static QString tableOf(dao::Database& company, const QString& name);
    // The tables the chooser lists: not system, with a display name, not "SYS...", upper-cased.
    static QStringList choosableTables(dao::Database& company);

    // The field name of the table for a caption (field name or display name); empty when none.
    static QString fieldOfCaption(dao::Database& company, const QString& table, const QString& caption);

    // Table then target name; createFolder is asked the folder question ("Oui" true) and then
    // creates it. nullopt: the definition may be saved.
    static std::optional<ExportMessage> checkDefinition(dao::Database& company, const ExportDefinition& definition,
                                                        const std::function<bool(const QString&)>& askCreateFolder,
                                                        const QString& baseFolder = {});
    static std::optional<ExportMessage> checkTargetName(const ExportDefinition& definition, const QString& baseFolder,
                                                        const std::function<bool(const QString&)>& askCreateFolder);
    // Creates every missing folder of the path, level by level.
    static bool CreeRepertoire(const QString& path);
};

} // namespace fo::admin
