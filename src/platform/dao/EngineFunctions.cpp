// Registers the collation and SQL functions every connection of the engine needs.
#include "EngineFunctions.h"

#include "platform/dao/jet/JetSqlFunctions.h"

#include <QString>
#include <cstring>
#include <sqlite3.h>

namespace fo::dao {

namespace {

// Text compared without regard to case (accented letters folded to their upper case, é = É).
int jetTextCompare(void*, int n1, const void* p1, int n2, const void* p2)
{
    auto* a = static_cast<const unsigned char*>(p1);
    auto* b = static_cast<const unsigned char*>(p2);
    int n = n1 < n2 ? n1 : n2;
    for (int i = 0; i < n; ++i) {
        unsigned char ca = a[i], cb = b[i];
        if ((ca | cb) & 0x80) {
            QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a) + i, n1 - i);
            QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b) + i, n2 - i);
            int r = sa.compare(sb, Qt::CaseInsensitive);
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        if (ca >= 'a' && ca <= 'z')
            ca -= 32;
        if (cb >= 'a' && cb <= 'z')
            cb -= 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

} // namespace

void registerEngineFunctions(sqlite3* db)
{
    sqlite3_create_collation_v2(db, "JETTEXT", SQLITE_UTF8, nullptr, jetTextCompare, nullptr);
    // The dialect's own collation and functions replace the above where they overlap.
    jet::JetSqlFunctions::registerAll(db);
}

} // namespace fo::dao
