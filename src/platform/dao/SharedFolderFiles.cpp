// Stations sharing a folder clean up each other's finished commits: rolling back a hot journal
// ends with SQLite reading the super-journal it names and deleting it once no journal names it
// any more, and the rollback of the other file of the same commit, or a station's start-up
// cleanup, may remove that super-journal (or a child journal it lists) between SQLite's check
// that it exists and its reading. Plain SQLite then refuses the opening ("unable to open
// database file"). A file that is gone is the answer the reading was after: its owner finished
// (committed, or rolled back by whoever removed it), so it is read as empty and its deletion
// counts as done.
// The journals of such a commit name the super-journal, and the super-journal the journals, by
// the full path of the station that wrote them; a station reaching the shared folder by another
// path (its own mount of the share) would find none of them, take the hot journals for finished
// commits and keep half of one. Those names are found again under this process's own path to the
// same folder. Every other file goes straight to the layer underneath.
#include "SharedFolderFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fo::dao {

namespace {

sqlite3_vfs* underlying = nullptr;
sqlite3_vfs layer;

// --- A file that is gone, read as an empty one.

int goneClose(sqlite3_file*) { return SQLITE_OK; }
int goneRead(sqlite3_file*, void* buffer, int amount, sqlite3_int64)
{
    if (amount <= 0)
        return SQLITE_OK;
    std::memset(buffer, 0, size_t(amount));
    return SQLITE_IOERR_SHORT_READ;
}
int goneWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_IOERR_WRITE; }
int goneTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_IOERR_TRUNCATE; }
int goneSync(sqlite3_file*, int) { return SQLITE_OK; }
int goneSize(sqlite3_file*, sqlite3_int64* size)
{
    *size = 0;
    return SQLITE_OK;
}
int goneLock(sqlite3_file*, int) { return SQLITE_OK; }
int goneCheckReserved(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}
int goneControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int goneSector(sqlite3_file*) { return 4096; }
int goneCharacteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods goneMethods = {1, goneClose, goneRead, goneWrite, goneTruncate, goneSync, goneSize,
                                        goneLock, goneLock, goneCheckReserved, goneControl, goneSector,
                                        goneCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

bool gone(const char* path)
{
    struct stat st;
    return ::stat(path, &st) != 0 && errno == ENOENT;
}

void syncFolderOf(const char* path)
{
    QByteArray folder(path);
    const qsizetype slash = folder.lastIndexOf('/');
    folder = slash > 0 ? folder.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int fd = ::open(folder.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// --- Another station's paths, found again under ours.

std::mutex pathsMutex;
std::vector<std::string> ownFolders; // the folders of the databases opened here, as the engine names them
std::vector<std::pair<std::string, std::string>> otherRoots; // another station's path to a folder -> ours
std::set<std::string> keptNames; // the engine keeps the name it opens a file by

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The number of trailing folder names two folders share ("/a/x/DEMO" and "/b/DEMO": 1), and the
// roots left before them ("/a/x" and "/b").
int sharedTail(const std::string& a, const std::string& b, std::string* aRoot, std::string* bRoot)
{
    size_t i = a.size(), j = b.size();
    int shared = 0;
    for (;;) {
        const size_t ai = i > 0 ? a.rfind('/', i - 1) : std::string::npos;
        const size_t bj = j > 0 ? b.rfind('/', j - 1) : std::string::npos;
        if (ai == std::string::npos || bj == std::string::npos || ai == 0 || bj == 0
            || a.compare(ai, i - ai, b, bj, j - bj) != 0)
            break;
        ++shared;
        i = ai;
        j = bj;
    }
    *aRoot = a.substr(0, i);
    *bRoot = b.substr(0, j);
    return shared;
}

void rememberOwnFolder(const std::string& folder)
{
    if (std::find(ownFolders.begin(), ownFolders.end(), folder) == ownFolders.end())
        ownFolders.push_back(folder);
}

// The file `name` of the other station's `folder` in a folder beside one of ours (or beside one
// of their parents): the longest tail of its folder's names first. Called with pathsMutex held.
std::string besideOwnFolders(const std::string& folder, const std::string& name, std::string* theirRoot, std::string* ourRoot)
{
    constexpr int deepest = 3;
    for (int k = deepest; k >= 1; --k) {
        size_t cut = folder.size();
        for (int i = 0; i < k && cut != std::string::npos && cut > 0; ++i)
            cut = folder.rfind('/', cut - 1);
        if (cut == std::string::npos || cut == 0)
            continue;
        const std::string tail = folder.substr(cut); // "/DEMO2"
        for (const std::string& own : ownFolders) {
            std::string parent = own;
            for (int up = 1; up <= deepest; ++up) {
                const size_t slash = parent.rfind('/');
                if (slash == std::string::npos || slash == 0)
                    break;
                parent.resize(slash);
                const std::string candidate = parent + tail + '/' + name;
                if (exists(candidate)) {
                    *theirRoot = folder.substr(0, cut);
                    *ourRoot = parent;
                    return candidate;
                }
            }
        }
    }
    return {};
}

// A journal or a super-journal: the files another station may have named by its own path.
bool mayNameAnotherStationsFile(const char* path)
{
    const size_t n = std::strlen(path);
    return (n > 8 && std::memcmp(path + n - 8, "-journal", 8) == 0) || isSuperJournalName(path);
}

// Called with pathsMutex held.
std::string localPath(const std::string& path)
{
    if (!mayNameAnotherStationsFile(path.c_str()))
        return {};
    // A folder of ours may have been renamed since: only one that is still there names our files.
    const std::string folder = folderOf(path);
    if ((std::find(ownFolders.begin(), ownFolders.end(), folder) != ownFolders.end() && exists(folder)) || exists(path))
        return {};
    for (const auto& [theirs, ours] : otherRoots) {
        if (path.size() > theirs.size() && path.compare(0, theirs.size(), theirs) == 0 && path[theirs.size()] == '/') {
            std::string candidate = ours + path.substr(theirs.size());
            if (exists(candidate))
                return candidate;
        }
    }
    // A super-journal's name is unique: the folder it was found in need not have the same name.
    const bool unique = isSuperJournalName(path.c_str());
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string found, theirRoot, ourRoot;
    int best = unique ? -1 : 0;
    for (const std::string& own : ownFolders) {
        std::string theirs, ours;
        const int shared = sharedTail(folder, own, &theirs, &ours);
        const std::string candidate = own + '/' + name;
        if (shared > best && exists(candidate)) {
            best = shared;
            found = candidate;
            theirRoot = theirs;
            ourRoot = ours;
        }
    }
    // The companies and the master application they share lie side by side: a file of the
    // commit lies in a folder beside one of ours, named as it is in the other station's path.
    if (found.empty())
        found = besideOwnFolders(folder, name, &theirRoot, &ourRoot);
    // The other files of the same commit lie under the same root.
    const std::pair<std::string, std::string> roots(theirRoot, ourRoot);
    if (!found.empty() && theirRoot != ourRoot && !theirRoot.empty()
        && std::find(otherRoots.begin(), otherRoots.end(), roots) == otherRoots.end())
        otherRoots.push_back(roots);
    return found;
}

// The engine's name when it is ours, else the other station's file as we reach it.
const char* nameToUse(const char* name)
{
    if (!name || !*name)
        return name;
    std::lock_guard<std::mutex> hold(pathsMutex);
    const std::string local = localPath(name);
    return local.empty() ? name : keptNames.insert(local).first->c_str();
}

// --- The folder of each main file open here, held from its opening to its closing.
// Before every read the engine asks whether a journal (or a log) lies beside the file. Looked up
// in the folder the file was opened in, wherever that folder went since, the answer that none
// does takes one question to the file system, where the journal's path took one and the
// folder's own path a second (to know that the folder had not been renamed). Any other answer
// takes the paths as before.

struct OpenMainFile {
    const sqlite3_file* file;
    std::string path; // the engine's name of the main file
    size_t nameAt; // where its own name starts after its folder
    int folder; // O_PATH
};
std::shared_mutex openMainFilesMutex;
std::vector<OpenMainFile> openMainFiles;

// The main files' methods as the layer underneath gives them, but for their closing.
struct ClosingMethods {
    const sqlite3_io_methods* original;
    sqlite3_io_methods methods;
};
std::mutex closingMethodsMutex;
std::vector<std::unique_ptr<ClosingMethods>> closingMethods;

// The main file this thread locked last: the engine asks for a file's journal right after
// locking it, and one name may stand for two files opened here (its folder replaced between).
thread_local const sqlite3_file* lockedLast = nullptr;

int lockMainFile(sqlite3_file* file, int level)
{
    lockedLast = file;
    const auto* c = reinterpret_cast<const ClosingMethods*>(
        reinterpret_cast<const char*>(file->pMethods) - offsetof(ClosingMethods, methods));
    return c->original->xLock(file, level);
}

int closeMainFile(sqlite3_file* file)
{
    const sqlite3_io_methods* original = nullptr;
    {
        std::lock_guard<std::mutex> hold(closingMethodsMutex);
        for (const auto& c : closingMethods)
            if (&c->methods == file->pMethods)
                original = c->original;
    }
    int folder = -1;
    {
        std::unique_lock<std::shared_mutex> hold(openMainFilesMutex);
        const auto it = std::find_if(openMainFiles.begin(), openMainFiles.end(), [&](const OpenMainFile& m) { return m.file == file; });
        if (it != openMainFiles.end()) {
            folder = it->folder;
            openMainFiles.erase(it);
        }
    }
    if (folder >= 0)
        ::close(folder);
    file->pMethods = original;
    return original->xClose(file);
}

void holdFolderOf(sqlite3_file* file, const char* name)
{
    const char* slash = std::strrchr(name, '/');
    if (!slash || !file->pMethods)
        return;
    const std::string folderPath = slash == name ? std::string("/") : std::string(name, size_t(slash - name));
    const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    const sqlite3_io_methods* closing = nullptr;
    {
        std::lock_guard<std::mutex> hold(closingMethodsMutex);
        for (const auto& c : closingMethods)
            if (c->original == file->pMethods)
                closing = &c->methods;
        if (!closing) {
            auto c = std::make_unique<ClosingMethods>(ClosingMethods{file->pMethods, *file->pMethods});
            c->methods.xClose = closeMainFile;
            c->methods.xLock = lockMainFile;
            closing = &c->methods;
            closingMethods.push_back(std::move(c));
        }
    }
    {
        std::unique_lock<std::shared_mutex> hold(openMainFilesMutex);
        openMainFiles.push_back({file, std::string(name), size_t(slash - name) + 1, folder});
    }
    file->pMethods = closing;
}

// A main file's journal or log: the length of the main file's name before its ending.
size_t mainNameLength(const char* name)
{
    const size_t n = std::strlen(name);
    if (n > 8 && std::memcmp(name + n - 8, "-journal", 8) == 0)
        return n - 8;
    if (n > 4 && std::memcmp(name + n - 4, "-wal", 4) == 0)
        return n - 4;
    return 0;
}

// The opening of the main file whose journal or log `name` is; called with openMainFilesMutex held.
const OpenMainFile* openingOf(const char* name)
{
    const size_t main = mainNameLength(name);
    if (main == 0)
        return nullptr;
    // The same name opened twice: the file just locked on this thread, else the latest opening,
    // whose folder is the path's.
    const OpenMainFile* latest = nullptr;
    for (auto m = openMainFiles.rbegin(); m != openMainFiles.rend(); ++m)
        if (m->path.size() == main && std::memcmp(m->path.data(), name, main) == 0) {
            if (m->file == lockedLast)
                return &*m;
            if (!latest)
                latest = &*m;
        }
    return latest;
}

// True when `name` is a main file's journal or log and its folder shows that it is not there.
bool absentBesideOpenFile(const char* name)
{
    std::shared_lock<std::shared_mutex> hold(openMainFilesMutex);
    const OpenMainFile* m = openingOf(name);
    struct stat st;
    return m && ::fstatat(m->folder, name + m->nameAt, &st, 0) != 0 && errno == ENOENT;
}

// A main file's journal or log as this process reaches the folder it opened the main file in,
// when that folder no longer lies at its path (renamed, or another put in its place): a commit
// killed beside the file is rolled back from there, where the path would show none or another
// file's. Else `name` itself.
const char* besideOpenFile(const char* name)
{
    if (!name)
        return name;
    std::string moved;
    {
        std::shared_lock<std::shared_mutex> hold(openMainFilesMutex);
        const OpenMainFile* m = openingOf(name);
        if (!m)
            return name;
        const std::string folderPath = m->nameAt > 1 ? m->path.substr(0, m->nameAt - 1) : std::string("/");
        struct stat held, atPath;
        if (::fstat(m->folder, &held) != 0
            || (::stat(folderPath.c_str(), &atPath) == 0 && atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino))
            return name;
        moved = "/proc/self/fd/" + std::to_string(m->folder) + '/' + std::string(name + m->nameAt);
    }
    std::lock_guard<std::mutex> hold(pathsMutex);
    return keptNames.insert(moved).first->c_str();
}

int sharedAccess(sqlite3_vfs*, const char* engineName, int flags, int* result)
{
    if (flags == SQLITE_ACCESS_EXISTS && engineName && absentBesideOpenFile(engineName)) {
        *result = 0;
        return SQLITE_OK;
    }
    const char* name = besideOpenFile(engineName);
    const int rc = underlying->xAccess(underlying, name, flags, result);
    if (rc != SQLITE_OK || *result || !mayNameAnotherStationsFile(name))
        return rc;
    const char* local = nameToUse(name);
    return local == name ? rc : underlying->xAccess(underlying, local, flags, result);
}

int sharedOpen(sqlite3_vfs*, sqlite3_filename engineName, sqlite3_file* file, int flags, int* outFlags)
{
    // The commit's files named by another station are only ever opened to roll it back.
    const char* name = (flags & SQLITE_OPEN_SUPER_JOURNAL) ? nameToUse(engineName)
        : (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) ? besideOpenFile(engineName)
                                                                 : engineName;
    const int rc = underlying->xOpen(underlying, name, file, flags, outFlags);
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && name && *name) {
        {
            std::lock_guard<std::mutex> hold(pathsMutex);
            rememberOwnFolder(folderOf(name));
        }
        holdFolderOf(file, name);
    }
    // SQLite opens a super-journal, and the journals it lists, read-only with this flag only to
    // decide whether the super-journal can go.
    const bool cleanupRead = (flags & SQLITE_OPEN_SUPER_JOURNAL) && (flags & SQLITE_OPEN_READONLY);
    if (rc == SQLITE_OK || !cleanupRead || !name || !gone(name))
        return rc;
    file->pMethods = &goneMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

int sharedDelete(sqlite3_vfs*, const char* engineName, int syncFolder)
{
    const char* name = isSuperJournalName(engineName) ? nameToUse(engineName) : besideOpenFile(engineName);
    const int rc = underlying->xDelete(underlying, name, syncFolder);
    if (rc != SQLITE_IOERR_DELETE_NOENT || !isSuperJournalName(name))
        return rc;
    // Removed by another station: make its removal as durable as ours would have been.
    if (syncFolder & 1)
        syncFolderOf(name);
    return SQLITE_OK;
}

} // namespace

bool isSuperJournalName(const char* path)
{
    if (!path)
        return false;
    const size_t n = std::strlen(path);
    constexpr size_t tail = 12; // "-mj" + 6 hex digits + '9' + 2 hex digits
    if (n < tail || std::strncmp(path + n - tail, "-mj", 3) != 0 || path[n - 3] != '9')
        return false;
    for (size_t i = n - 9; i < n; ++i) {
        const char c = path[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

QString localPathOf(const QString& path)
{
    std::lock_guard<std::mutex> hold(pathsMutex);
    return QFile::decodeName(QByteArray::fromStdString(localPath(QFile::encodeName(path).toStdString())));
}

void rememberFolder(const QString& folder)
{
    std::lock_guard<std::mutex> hold(pathsMutex);
    rememberOwnFolder(QFile::encodeName(QDir::cleanPath(folder)).toStdString());
}

const char* sharedFolderFiles()
{
    static const char* const name = [] {
        underlying = sqlite3_vfs_find(nullptr);
        layer = *underlying;
        layer.pNext = nullptr;
        layer.zName = "fo_shared_folder";
        layer.xOpen = sharedOpen;
        layer.xDelete = sharedDelete;
        layer.xAccess = sharedAccess;
        sqlite3_vfs_register(&layer, 0);
        return layer.zName;
    }();
    return name;
}

} // namespace fo::dao
