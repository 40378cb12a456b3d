// The program-wide list of speed indexes.
#include "SpeedIndexes.h"

#include <mutex>

namespace fo::dao {

namespace {

// Holds the list together with the mutex that guards it, so every reader and writer below takes
// the same lock.
struct Declared {
    std::mutex lock;
    std::vector<SpeedIndex> indexes;
};

// A function-local static, built on the first call, so a declaration made during another file's
// static initialisation still finds the list constructed.
Declared& declared()
{
    static Declared d;
    return d;
}

} // namespace

QString SpeedIndex::sqlName() const
{
    return QStringLiteral("__fo_sx_") + table + QLatin1Char('_') + name;
}

void DeclareSpeedIndex(const SpeedIndex& index)
{
    Declared& d = declared();
    std::lock_guard guard(d.lock);
    // Table and name match without regard to case: "Stock"/"ix" replaces "stock"/"IX" and keeps
    // its place in the list.
    for (SpeedIndex& x : d.indexes)
        if (x.table.compare(index.table, Qt::CaseInsensitive) == 0
            && x.name.compare(index.name, Qt::CaseInsensitive) == 0) {
            x = index;
            return;
        }
    d.indexes.push_back(index);
}

std::vector<SpeedIndex> DeclaredSpeedIndexes(const QString& table)
{
    Declared& d = declared();
    std::lock_guard guard(d.lock);
    std::vector<SpeedIndex> out;
    // Returns copies taken under the lock, so the caller may use them while others declare more.
    for (const SpeedIndex& x : d.indexes)
        if (table.isEmpty() || x.table.compare(table, Qt::CaseInsensitive) == 0)
            out.push_back(x);
    return out;
}

} // namespace fo::dao
