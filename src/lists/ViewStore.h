// The saved views of the lists (SysVues): their stored lists of entries and the writes the view
// manager and the list window make.
#pragma once

#include "ColourRules.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
class Recordset;
}

namespace fo::lists {

// Each entry followed by a TAB. A TAB, CR or LF inside an entry is stored escaped, so that a
// title or a value holding one never shifts the entries after it.
QString JoinViewEntries(const QStringList& entries);
// Text after the last TAB is no entry; at most limit entries.
QStringList SplitViewEntries(const QString& stored, int limit = 200);
QString EscapeViewText(const QString& text);
QString UnescapeViewText(const QString& text);
// "field LF relation LF value LF colour TAB" per rule.
QString SerialiseColourRules(const std::vector<ColourRule>& rules);

// Without the user's right to change list views (read when the company opens), views are
// read-only: no presentation saved, no column or presentation menu, the view manager only switches.
void SetListRestriction(bool restricted);
// The user's right as it stands now (another station's rights editor may have changed it since the
// opening), installed by the list windows; none: only the value of the opening counts.
void SetListRightCheck(std::function<bool()> granted);
// Every write of the views below is refused while this holds, whichever window asked for it.
bool ListRestriction();

struct ViewRecord {
    int id = -1;
    QString type;
    QString table;
    QString name; // empty: the built-in view
    bool modifiable = true;
    bool initial = false;
    QString sql;
    QString widths, titles, formats, colours, totalisable;
    int fixedColumns = 0;
    QString paramType;
    int paramNum = 0;
    int linesPerRecord = 1;
    QString displayName() const { return name.isEmpty() ? QStringLiteral("Standard") : name; }
};

// The presentation a list saves into its view.
struct ViewPresentation {
    QStringList widths, titles, formats, totalisable;
    std::vector<ColourRule> colours;
    int fixedColumns = 0;
    int linesPerRecord = 1;
    QString paramType;
    bool saveSql = false; // the columns changed: the statement goes with them
    QString sql;
    // The view's statement as the list read it: the entries belong to its columns, so they are
    // written only while the row still holds it.
    std::optional<QString> sqlRead;
};

// Outcome of a write; message is what the user is shown, with its title.
struct ViewWrite {
    bool ok = false;
    int id = -1;
    QString message;
    QString title;
};

class ViewStore {
public:
    ViewStore(dao::Database& database, QString type);

    // The views of the list type by name, the built-in one first.
    std::vector<ViewRecord> views() const;
    bool find(int id, ViewRecord& out) const;

    // One initial view per list type, switched in one transaction.
    ViewWrite setInitial(int id, bool initial);
    // A new view (id -1) or the edited one; the statement must run as one read-only SELECT. A
    // name "Standard" is the built-in one's. The column entries follow the columns that stay.
    // sqlRead, when given, is the statement the edit started from: another station's statement
    // stored meanwhile is not replaced.
    ViewWrite writeView(int id, const QString& name, const QString& sql, const QString& table,
        const std::optional<QString>& sqlRead = std::nullopt);
    // Every property copied; named "<name> (Copie)" when that fits.
    ViewWrite copyView(int id);
    ViewWrite deleteView(int id);
    // The list's presentation into its view; a view that may not be modified is left as it is.
    ViewWrite savePresentation(int id, const ViewPresentation& presentation);

    // Empty when the statement runs as one statement that reads and writes nothing; else the
    // message of the refusal.
    static QString CheckViewSql(dao::Database& database, const QString& sql, int* errorNumber = nullptr);

private:
    dao::Database& m_db;
    QString m_type;
};

// The view on the recordset's current row of SysVues, and the look it stores.
ViewRecord ReadViewRecord(dao::Recordset& row);
ViewPresentation LookOfView(const ViewRecord& view);

// The same widths, titles, formats, totals, colours, fixed columns and lines per record.
bool SameLook(const ViewPresentation& a, const ViewPresentation& b);
// The look stored into a view another station stored while the list showed its own: each part the
// user left as the first page showed it stays theirs, each part the user changed is the user's.
ViewPresentation KeepTheirUntouchedLook(ViewPresentation now, const ViewPresentation& first, const ViewPresentation& theirs);

// Entries of the old columns moved to the columns of the new SELECT list that hold the same
// item; a new column gets an empty entry.
QString RealignViewEntries(const QString& stored, const QString& oldSql, const QString& newSql);

} // namespace fo::lists
