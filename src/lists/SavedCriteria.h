// Named criteria of a criteria window, kept in SysEditions of the company database by report type
// and name: the texts of the boxes and the tags of the field boxes.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace fo::dao {
class Database;
}

namespace fo::lists {

struct CriteriaSnapshot {
    std::map<int, QString> texts; // box number -> text
    std::map<int, QString> tags;  // field box number -> "[T].[F]"
};

// "i=text|" entries, and "Tag i=tag|" entries as the report criteria keep them; "|" and "\" in
// a text are escaped so that a typed value never shifts the entries after it.
QString EncodeCriteriaTexts(const CriteriaSnapshot& snapshot);
QString EncodeCriteriaTags(const CriteriaSnapshot& snapshot);
CriteriaSnapshot DecodeCriteria(const QString& texts, const QString& tags);

class SavedCriteriaStore {
public:
    explicit SavedCriteriaStore(dao::Database& database);
    // Replaces a row of the same type and name; false when the table cannot be written.
    bool save(const QString& type, const QString& name, const CriteriaSnapshot& snapshot, bool isDefault = false);
    std::optional<CriteriaSnapshot> load(const QString& type, const QString& name);
    QStringList names(const QString& type);
    // The name of the default criteria of the type, empty when none.
    QString defaultName(const QString& type);

private:
    void ensureTable();
    dao::Database& m_db;
};

} // namespace fo::lists
