// Window positions in table `SysPositFiches` of the company database (index "PosteFiche").
#pragma once

#include "WindowPositionStore.h"

#include <memory>

namespace fo::dao {
class Database;
}

namespace fo::core {

class DaoWindowPositionStore final : public WindowPositionStore {
public:
    explicit DaoWindowPositionStore(std::shared_ptr<fo::dao::Database> database);

    std::optional<QRect> load(const QString& station, const QString& windowName) override;
    bool save(const QString& station, const QString& windowName, const QRect& twips) override;

    // Creates the table with its index when the database lacks it (the program's own settings
    // tables are created when missing). False when that failed.
    static bool ensureTable(fo::dao::Database& database);

private:
    std::shared_ptr<fo::dao::Database> m_database;
};

} // namespace fo::core
