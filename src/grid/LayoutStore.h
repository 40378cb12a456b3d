// The saved grid layouts of a company: table SysScroll, one standard row and named rows per type.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::grid {

struct LayoutRow {
    long id = 0;
    QString typeVue;
    QString nom;
    bool defaut = false;
    bool modifiable = false;
    QString champsScroll;
    QString champsCompl;
    QString environnement;

    // The standard row of a type is named by the single character of code 0.
    static QString standardName() { return QString(QChar(0)); }
    bool isStandard() const { return nom == standardName(); }
};

class LayoutStore {
public:
    explicit LayoutStore(std::shared_ptr<fo::dao::Database> database);

    static const QString TableName;
    // Creates the table when it is missing; false when it cannot be had.
    bool ensureTable();
    std::optional<LayoutRow> row(long id);
    // The rows of a type in the order of its name index: the standard row first, then by name.
    std::vector<LayoutRow> rowsOfType(const QString& type);
    // The rows of a type as the header menu lists them: the default ones first.
    std::vector<LayoutRow> menuRows(const QString& type);
    std::optional<LayoutRow> defaultRow(const QString& type);
    // Adds the row; its new identifier, 0 when it was not stored.
    long addRow(const LayoutRow& row);
    bool updateRow(const LayoutRow& row);
    // Changes the row as stored at the write, under its lock; false when it is gone, when change
    // declines or when the write fails.
    bool updateRowWith(long id, const std::function<bool(LayoutRow&)>& change);
    bool deleteRow(long id);
    // The row becomes the type's one default: every other row loses its mark, in one write.
    void clearOtherDefaults(const QString& type, long keepId);

private:
    std::vector<LayoutRow> query(const QString& where);

    std::shared_ptr<fo::dao::Database> m_database;
};

} // namespace fo::grid
