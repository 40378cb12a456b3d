// Outside the door, the program removes, renames, copies, links or opens for writing only files
// whose path it built itself. The source tree is read at test time: every such call is counted per
// file and kind, and the counts must equal the list below, where each entry says why the path is
// the program's own. A new call fails here until it goes through the door or is listed with its
// reason; a listed call that is gone fails too, so the list never keeps a stale entry.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <gtest/gtest.h>

namespace {

// Kinds of call counted.
constexpr const char* kRemove = "remove"; // one file removed
// removeTree is its own kind: removeRecursively and filesystem::remove_all are counted here, never
// under remove.
constexpr const char* kRemoveTree = "removeTree"; // a folder and all it holds
constexpr const char* kRename = "rename";
constexpr const char* kCopy = "copy";
// Covers QFile::link on a name or temporary object, the system calls symlink, link, symlinkat and
// linkat, and the filesystem symlink and hard-link makers.
constexpr const char* kLink = "link";
// Counted once per open or creation with a write flag (Qt, POSIX, stdio or fstream), and once per
// resize or truncate done by a file's name.
constexpr const char* kWrite = "write"; // a file opened for writing
// Counted at each construction of a QLockFile, whether a named object, new, make_unique or a
// temporary; kAllowed has no row of this kind, so any such construction in the tree fails the
// listing test.
constexpr const char* kLock = "lock"; // a lock file made

// One row of the allow-list. Rows with the same file and kind add up in allowedCounts:
// Connection.cpp's two remove rows, 1 and 5, make a count of 6.
struct Allowed {
    // Path relative to the source root, with forward slashes as QDir::relativeFilePath gives them,
    // so it compares equal to the keys callsInTree builds.
    const char* file; // under src/
    // One of the kind values above, spelled letter for letter, since it is compared as a string
    // with callsIn's keys.
    const char* kind;
    // The tree's count for this file and kind must equal the rows' sum: more is unlisted, fewer is
    // stale.
    int count;
    // Must be longer than ten characters once trimmed, or the listing test fails for this row.
    const char* reason;
};

// Each call of a kind in a file, with why its path is the program's own.
const Allowed kAllowed[] = {
    // The restore, the company opening and the remittance.
    // Paths the program builds itself.
    {"admin/installation/DemoData.cpp", "remove", 1, "the engine's lock file of the demo's master base, a fixed name in the folder the demo set-up made"},
    {"admin/installation/DemoData.cpp", "write", 1, "Vestrel.ini, a fixed name in the data folder being installed"},
    {"admin/installation/InstallationData.cpp", "copy", 1, "SeqTexte.ini from the installation's sources to a fixed name in the data folder being installed"},
    {"admin/installation/InstallationData.cpp", "remove", 2, "reference bases and SeqTexte.ini under fixed names in the data folder being installed"},
    {"admin/installation/InstallationData.cpp", "write", 1, "installation files under fixed names in the data folder being installed (QSaveFile)"},
    {"app/company/CompanyVersions.cpp", "remove", 1, "its own temporary file, named with this process's tag beside the file it replaces"},
    {"app/company/CompanyVersions.cpp", "rename", 1, "its own temporary file, named with this process's tag, onto the company's version file"},
    {"app/company/CompanyVersions.cpp", "write", 1, "its own temporary file, created new (NewOnly) under this process's tag"},
    {"app/preferences/PreferenceCatalogue.cpp", "write", 1, "the preference catalogue under its fixed name in the data folder (QSaveFile)"},
    {"app/preferences/PreferenceStore.cpp", "write", 1, "the preference file under its fixed name in the company or data folder (QSaveFile)"},
    {"app/startup/ui/frmMenuMenus.cpp", "copy", 1, "the station's background picture ImgF<station>.DAT, a fixed name in the data folder, copied from the file the user picks"},
    {"app/startup/ui/frmMenuMenus.cpp", "remove", 3, "the station's background picture ImgF<station>.DAT, a fixed name in the data folder"},
    {"automation/AutomationService.cpp", "write", 1, "the automation service file under its fixed name in the user's D-Bus services folder (QSaveFile)"},
    {"automation/ClsZodUzu.cpp", "copy", 3, "master bases copied under fixed names into a folder just made under a dotted unique name for a checked company code"},
    {"automation/ClsZodUzu.cpp", "rename", 3, "company folders of the data folder named by checked company codes (no separator, no dot) and the dotted unique names made here"},
    {"business/CompanyCalendar.cpp", "copy", 2, "Date.mdb of the data folder copied under its fixed name into a company folder where it is missing"},
    {"core/state/ApplicationInit.cpp", "copy", 1, "SeqTexte.ini of the program folder to its fixed name in the data folder, only when missing"},
    {"core/state/ApplicationInit.cpp", "remove", 1, "the lock test's temporary file, made by PathResolver::createTempFile"},
    {"core/errors/Journal.cpp", "write", 1, "the error journal cut back by its fixed name in the data folder"},
    {"core/stations/ComputerIdentifier.cpp", "write", 1, "the station's identifier file, a fixed name in the folder it makes (QSaveFile)"},
    {"core/stations/LogUtilFile.cpp", "remove", 1, "the stations' log file, a fixed name in the data folder"},
    {"core/stations/LogUtilFile.cpp", "write", 1, "the stations' log file, a fixed name in the data folder"},
    {"dunning/FaxArchive.cpp", "remove", 2, "the archive file Archive/Arch<n>.Arc this call created new (NewOnly)"},
    {"dunning/FaxArchive.cpp", "write", 1, "Archive/Arch<n>.Arc in the data folder, created new (NewOnly), never an existing file"},
    {"platform/dao/Connection.cpp", "remove", 1, "the engine's dead workspace files and super-journals, named with the program's prefix and a dead process of this machine, none naming them; unlink removes a link itself, never its target"},
    {"platform/dao/Connection.cpp", "remove", 5, "the workspace's own scratch files, named with this process id and created exclusively"},
    {"platform/dao/Connection.cpp", "write", 1, "the workspace's scratch file, named with this process id, created exclusively (O_EXCL)"},
    {"platform/dao/DatabaseMaintenance.cpp", "remove", 3, "the compaction's copy ~<base>.compact beside the base, a name the compaction makes"},
    {"platform/dao/DatabaseMaintenance.cpp", "rename", 1, "the compaction's checked copy onto its base, held exclusively"},
    {"platform/dao/OpenLock.cpp", "write", 1, "the engine's lock file <base>.ldb beside a base the program opens, opened without emptying for byte locks only, never written"},
    {"platform/win/ByteLockFile.cpp", "write", 1, "the byte-lock primitive: opened without emptying, to lock byte ranges; its callers pass fixed names (task file, error journal, profile and preference locks), and the bank link's lock file in the company folder, checked at its door before it is opened"},
    {"platform/win/PrivateProfile.cpp", "remove", 1, "its own temporary file, named with this process's tag, created exclusively"},
    {"platform/win/PrivateProfile.cpp", "rename", 1, "its own temporary file onto the profile the program keeps"},
    {"platform/win/PrivateProfile.cpp", "write", 1, "its own temporary file, named with this process's tag, created exclusively (O_EXCL)"},
    {"remittance/ui/EtebacBankLink.cpp", "link", 1, "a bank link object named EtebacLink, not a file link"},
    {"report/archive/ArchiveReplay.cpp", "remove", 1, "image files of the replay, made by QTemporaryFile"},
    {"report/archive/PageStore.cpp", "remove", 1, "the page store's own file, made by QTemporaryFile"},
    {"report/archive/PageStore.cpp", "write", 1, "the page store's own file, made by QTemporaryFile"},
    {"report/archive/StoredDocument.cpp", "remove", 1, "image files of the stored document, made by QTemporaryFile"},
    {"report/engine/ReportEngine.cpp", "remove", 2, "image files of the run, made by QTemporaryFile"},
    {"report/layouts/RubricCatalogue.cpp", "write", 1, "the rubric catalogue under its fixed name in the data folder (QSaveFile)"},
    {"report/outputs/BackgroundDevice.cpp", "copy", 1, "an image copied into the device's own QTemporaryDir under a number"},
    {"report/outputs/BackgroundDevice.cpp", "remove", 1, "the numbered copy in the device's own QTemporaryDir"},
    {"report/outputs/FaxPages.cpp", "remove", 2, "the page file this call just created new in the fax folder"},
    {"reportdesign/ui/DesignerPanels.cpp", "copy", 1, "the chosen image copied to the element's work file, made by QTemporaryFile"},
    {"reportdesign/ui/DesignerPanels.cpp", "remove", 2, "the element's work file, made by QTemporaryFile"},
    {"reportdesign/ui/frmParam.cpp", "remove", 2, "the elements' work files, made by QTemporaryFile (run time only, never read from a layout)"},
    {"lists/ListExport.cpp", "remove", 2, "the workbook's own temporary file, a dotted name with a fresh unique id beside the target"},
    {"platform/win/StaleFiles.cpp", "remove", 1, "temporary names carrying this machine's tag and a dead process id, made only by the program's own writes; unlink removes a link itself, never its target"},
    {"report/ui/PainterDevice.cpp", "write", 1, "QSaveFile's own fresh temporary file, opened only after the name passed FileDoor::check, which is checked again before the rename"},
};

// The text with comments and the contents of literals blanked, keeping line breaks and the strings
// that read as an open mode ("wb", "a+").
QString codeOnly(const QString& text)
{
    // Built character by character. Comment text and literal bodies are dropped, so a call written
    // inside a comment or a string is never counted; the newlines of comments are kept.
    QString out;
    out.reserve(text.size());
    // Code is plain source, Line and Block are comments, and String, Char and Raw are literal
    // bodies.
    enum { Code, Line, Block, String, Char, Raw } state = Code;
    // For a raw string, the closing sequence: for R"x(, it is )x" so the literal ends only at its
    // own delimiter.
    QString rawEnd;
    // Position in out where the current string's opening quote was written, so the whole literal
    // can be replaced once it closes.
    qsizetype stringStart = 0;
    // An open mode is one to four characters among r w a b x t e +, quotes included, as "wb" or
    // "a+"; such strings are kept so the fopen pattern in callsIn can see them.
    static const QRegularExpression mode(QStringLiteral(R"(^"[rwabxte+]{1,4}"$)"));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A null QChar past the end, so a last character of '/' or '*' never reads beyond the
        // text.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == '/' && next == '/') {
                state = Line;
                // Skips the second slash; everything up to the newline is then dropped.
                ++i;
            } else if (c == '/' && next == '*') {
                state = Block;
                ++i;
            } else if (c == 'R' && next == '"' && (i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == '_'))) {
                // The delimiter runs from after the quote up to the first opening parenthesis; for
                // R"(x)" it is empty and rawEnd is )".
                const qsizetype open = text.indexOf('(', i + 2);
                rawEnd = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
                state = Raw;
                // The raw literal becomes an empty pair of quotes, so a raw string never keeps an
                // open mode.
                out += QStringLiteral("\"\"");
                // i lands on the parenthesis; the loop's increment moves into the body.
                i = open;
            } else if (c == '"') {
                state = String;
                // Taken before the quote is appended, so out.mid(stringStart) is the literal with
                // its quotes.
                stringStart = out.size();
                out += c;
            } else if (c == '\'' && !(i > 0 && text[i - 1].isDigit())) {
                state = Char;
                // Only the opening quote is written; the body is dropped up to the closing quote.
                out += c;
            } else {
                out += c;
            }
            break;
        case Line:
            if (c == '\n') {
                state = Code;
                out += c;
            }
            break;
        case Block:
            // The block comment becomes one space, so the tokens on its two sides never join into
            // one.
            if (c == '*' && next == '/') {
                state = Code;
                ++i;
                out += ' ';
            } else if (c == '\n') {
                out += c;
            }
            break;
        case String:
            // An escape is copied with the character after it, so an escaped quote never ends the
            // literal.
            if (c == '\\') {
                out += c;
                out += next;
                ++i;
            } else {
                out += c;
                // A newline ends the literal too, so an unclosed quote cannot swallow the rest of
                // the file.
                if (c == '"' || c == '\n') {
                    state = Code;
                    // A string that is not an open mode collapses to "", plus the newline when one
                    // ended it; "wb" stays as written.
                    if (!mode.match(out.mid(stringStart)).hasMatch())
                        out = out.left(stringStart) + QStringLiteral("\"\"") + (c == '\n' ? QStringLiteral("\n") : QString());
                }
            }
            break;
        case Char:
            // Skips the escaped character, so an escaped quote in a character literal does not
            // close it.
            if (c == '\\')
                ++i;
            else if (c == '\'' || c == '\n') {
                state = Code;
                out += c;
            }
            break;
        case Raw:
            // Compares the text at i with the closing sequence; nothing of the body is written to
            // out.
            if (text.mid(i, rawEnd.size()) == rawEnd) {
                // Moves to the sequence's last character; the loop's increment steps past it.
                i += rawEnd.size() - 1;
                state = Code;
            }
            break;
        }
    }
    return out;
}

// Number of non-overlapping matches of pattern in code.
int countOf(const QString& code, const QString& pattern)
{
    // Each pattern is compiled once and kept by its text, since callsIn runs the same patterns
    // over every file of the tree.
    static QHash<QString, QRegularExpression> compiled;
    auto found = compiled.find(pattern);
    if (found == compiled.end())
        found = compiled.insert(pattern, QRegularExpression(pattern));
    const QRegularExpression& re = *found;
    int n = 0;
    // next() is called only to advance; each match adds one.
    for (auto it = re.globalMatch(code); it.hasNext(); it.next())
        ++n;
    return n;
}

// The names declared in the code with one of the types, as objects, pointers or references.
QStringList namesOfType(const QString& code, const QString& types)
{
    // Names in the order first found, each kept once.
    QStringList names;
    // The type, an optional * or &, an optional const, then the name followed by ( { = ; , ) or [.
    // "QFile f(path);" gives f, and a parameter "const QFile& in)" gives in.
    const QRegularExpression decl(QStringLiteral(
        R"(\b(?:%1)\b\s*(?:[*&]\s*)?(?:const\s+)?(\w+)\s*(?:[({=;,)]|\[))").arg(types));
    // Held by a smart pointer, or declared "auto" from one of the types or a pointer made to one.
    const QRegularExpression held(QStringLiteral(
        R"(\b(?:unique_ptr|shared_ptr|QScopedPointer|QSharedPointer)\s*<\s*(?:%1)\s*>\s*(?:[*&]\s*)?(?:const\s+)?(\w+)\s*(?:[({=;,)]|\[))")
                                         .arg(types));
    // "auto dir = QDir(folder)" and "auto f = std::make_unique<QFile>(p)" both count: the type
    // must follow the = directly or after new or make_unique/make_shared, and be followed by > (
    // or {.
    const QRegularExpression deduced(QStringLiteral(
        R"(\bauto\s*(?:[*&]\s*)?(?:const\s+)?(\w+)\s*=\s*(?:new\s+|(?:std\s*::\s*)?make_(?:unique|shared)\s*<\s*)?(?:%1)\b\s*[>({])")
                                         .arg(types));
    // All three patterns run over the same text; a name caught by more than one is still kept
    // once.
    for (const QRegularExpression* re : {&decl, &held, &deduced})
        for (auto it = re->globalMatch(code); it.hasNext();) {
            const QString name = it.next().captured(1);
            // A capture of the word const is dropped, so it never becomes an alternative in the
            // call patterns.
            if (name != QLatin1String("const") && !names.contains(name))
                names << name;
        }
    return names;
}

// Joining no names would leave an empty alternative that matches everywhere. (?!x)x can never
// match, so with no QFile declared, s.remove(0, 2) is not counted.
QString alternatives(const QStringList& names) { return names.isEmpty() ? QStringLiteral("(?!x)x") : names.join('|'); }

// Counts of each kind of file call in one source file.
// Names are known from the file and from its header (members), calls counted in the file only.
QMap<QString, int> callsIn(const QString& text, const QString& header = {})
{
    // Calls are counted in the file's own code only, after comments and literals are blanked.
    const QString code = codeOnly(text);
    // Declarations are sought in header and source together, so a member m_file declared in the
    // class matches a call in the .cpp.
    const QString declared = codeOnly(header) + QLatin1Char('\n') + code;
    QMap<QString, int> counts;
    // Names whose remove is counted: QFile and QSaveFile objects here, QDir objects below. A
    // QTemporaryFile's remove is not counted.
    const QString files = alternatives(namesOfType(declared, QStringLiteral("QFile|QSaveFile")));
    const QString dirs = alternatives(namesOfType(declared, QStringLiteral("QDir")));
    // A temporary file renamed or copied lands under a name of the caller's.
    const QString moved = alternatives(namesOfType(declared, QStringLiteral("QFile|QSaveFile|QTemporaryFile")));
    // An object made in place: QFile(p), QDir{folder}.
    const QString made = QStringLiteral(R"((?:\((?:[^();]|\([^();]*\))*\)|\{[^{};]*\}))");
    // Objects opened for writing: a QFile or QSaveFile, or a device not known to be a buffer, a
    // temporary file of its own, a socket or a process.
    const QStringList notFiles = namesOfType(declared, QStringLiteral("QBuffer|QTemporaryFile|QProcess|QLocalSocket|QTcpSocket|QUdpSocket"));
    // Any of these flags among the open call's arguments makes it a write; ReadOnly alone, or no
    // argument, is not counted.
    const QString writeFlags = QStringLiteral(R"((?:WriteOnly|ReadWrite|Append|Truncate|NewOnly))");
    // An opening parenthesis and what follows up to the flag, with one level of nested parentheses
    // and never past a semicolon, so a flag in a later statement is not taken.
    const QString args = QStringLiteral(R"(\((?:[^();]|\([^();]*\))*)");

    // A kind with no call never gets a map entry, so a file without calls adds nothing to the
    // tree's map.
    auto add = [&](const char* kind, int n) {
        if (n > 0)
            counts[QString::fromLatin1(kind)] += n;
    };

    // Removal of one file.
    add(kRemove, countOf(code, QStringLiteral(R"(\bQFile::remove\s*\()")));
    // Member remove on a known name, by . or ->. A QString called s.remove is left out because s
    // is not in the list.
    add(kRemove, countOf(code, QStringLiteral(R"(\b(?:%1)\s*(?:\.|->)\s*remove\s*\()").arg(files + '|' + dirs)));
    // Temporary objects, as QDir(folder).remove(name) and QDir{folder}.remove(name).
    add(kRemove, countOf(code, QStringLiteral(R"(\b(?:QDir|QFile)\s*%1\s*\.\s*remove\s*\()").arg(made)));
    // QFileInfo(p).dir().remove(name), whatever object dir() is called on.
    add(kRemove, countOf(code, QStringLiteral(R"(\.\s*dir\s*\(\s*\)\s*\.\s*remove\s*\()")));
    add(kRemove, countOf(code, QStringLiteral(R"(\bQFile::moveToTrash\s*\()")));
    add(kRemove, countOf(code, QStringLiteral(R"(\b(?:%1)\s*(?:\.|->)\s*moveToTrash\s*\()").arg(files)));
    add(kRemove, countOf(code, QStringLiteral(R"(\bQFile\s*%1\s*\.\s*moveToTrash\s*\()").arg(made)));
    // std::remove or ::remove only; a bare or member remove is not matched. A begin( later in the
    // same statement marks the algorithm, as in items.erase(std::remove(items.begin(), ...)),
    // which is not counted.
    add(kRemove, countOf(code, QStringLiteral(R"((?:\bstd\s*::\s*|(?<![\w.>:])::\s*)remove\s*\((?![^;]*\bbegin\s*\())")));
    // unlink and unlinkat are matched even bare, as long as no identifier character, dot, > or
    // colon comes right before.
    add(kRemove, countOf(code, QStringLiteral(R"((?:\bstd\s*::\s*|(?<![\w.>:])::\s*|(?<![\w.>:]))(?:unlink|unlinkat)\s*\()")));
    add(kRemove, countOf(code, QStringLiteral(R"(\b(?:std::)?filesystem::remove\s*\(|\bfs::remove\s*\()")));
    // Removal of a tree.
    add(kRemoveTree, countOf(code, QStringLiteral(R"(\bremoveRecursively\s*\()")));
    add(kRemoveTree, countOf(code, QStringLiteral(R"(\bfilesystem::remove_all\s*\(|\bfs::remove_all\s*\()")));
    // Renames.
    add(kRename, countOf(code, QStringLiteral(R"(\bQFile::rename\s*\()")));
    // Rename is counted on QTemporaryFile names too, since a temporary file renamed lands under a
    // name the caller gives.
    add(kRename, countOf(code, QStringLiteral(R"(\b(?:%1)\s*(?:\.|->)\s*rename\s*\()").arg(moved + '|' + dirs)));
    add(kRename, countOf(code, QStringLiteral(R"(\b(?:QDir|QFile)\s*%1\s*\.\s*rename\s*\()").arg(made)));
    add(kRename, countOf(code, QStringLiteral(R"(\.\s*dir\s*\(\s*\)\s*\.\s*rename\s*\()")));
    // std or global rename, renameat and renameat2. A bare rename( is not matched, so a
    // declaration void rename(const QString& to) is not counted.
    add(kRename, countOf(code, QStringLiteral(R"((?:\bstd\s*::\s*|(?<![\w.>:])::\s*)(?:rename|renameat|renameat2)\s*\()")));
    add(kRename, countOf(code, QStringLiteral(R"(\bfilesystem::rename\s*\(|\bfs::rename\s*\()")));
    // Copies.
    add(kCopy, countOf(code, QStringLiteral(R"(\bQFile::copy\s*\()")));
    // Copy on a declared file name, temporary files included, for the same reason as rename.
    add(kCopy, countOf(code, QStringLiteral(R"(\b(?:%1)\s*(?:\.|->)\s*copy\s*\()").arg(moved)));
    add(kCopy, countOf(code, QStringLiteral(R"(\bQFile\s*%1\s*\.\s*copy\s*\()").arg(made)));
    add(kCopy, countOf(code, QStringLiteral(R"(\bfilesystem::copy(?:_file)?\s*\(|\bfs::copy(?:_file)?\s*\()")));
    // Links.
    add(kLink, countOf(code, QStringLiteral(R"(\bQFile::link\s*\()")));
    add(kLink, countOf(code, QStringLiteral(R"(\b(?:%1)\s*(?:\.|->)\s*link\s*\()").arg(moved)));
    add(kLink, countOf(code, QStringLiteral(R"(\bQFile\s*%1\s*\.\s*link\s*\()").arg(made)));
    // A dot, arrow, colon or identifier character right before the name excludes member calls and
    // longer names.
    add(kLink, countOf(code, QStringLiteral(R"((?:(?<![\w.>:])::\s*|(?<![\w.>:]))(?:symlink|link|symlinkat|linkat)\s*\()")));
    add(kLink, countOf(code, QStringLiteral(R"(\bfilesystem::create_(?:hard_|directory_)?symlink\s*\(|\bfilesystem::create_hard_link\s*\()")));
    // Opened for writing.
    const QStringList opened = [&] {
        QStringList names;
        const QRegularExpression open(QStringLiteral(R"(\b(\w+)\s*(?:\.|->)\s*open\s*%1%2)").arg(args, writeFlags));
        for (auto it = open.globalMatch(code); it.hasNext();)
            names << it.next().captured(1);
        return names;
    }();
    // Names known to be a buffer, temporary file, process or socket are skipped. An undeclared
    // name, as m_file with no header, is counted, since its type is unknown.
    for (const QString& name : opened)
        if (!notFiles.contains(name))
            add(kWrite, 1);
    // Open on a temporary QFile or QSaveFile, as QFile(p).open(QIODevice::ReadWrite).
    add(kWrite, countOf(code, QStringLiteral(R"(\bQ(?:File|SaveFile)\s*%1\)\s*\.\s*open\s*%1%2)").arg(args, writeFlags)));
    // POSIX open, openat or creat with a write, create, truncate or append flag among its
    // arguments; O_RDONLY alone is not counted.
    add(kWrite, countOf(code, QStringLiteral(R"((?<![\w.>])(?:::\s*)?(?:open|openat|creat)\s*%1\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND))").arg(args)));
    // fopen or freopen whose last argument is a mode string holding w, a or +; this is why
    // codeOnly keeps mode strings.
    add(kWrite, countOf(code, QStringLiteral(R"(\bf(?:re)?open\s*%1"[^"]*[wa+][^"]*"\s*\))").arg(args)));
    // Each mention of std::ofstream or std::fstream counts once, declaration or not.
    add(kWrite, countOf(code, QStringLiteral(R"(\bstd::o?fstream\b)")));
    // Cut by its name (a link would be followed).
    add(kWrite, countOf(code, QStringLiteral(R"(\bfilesystem::resize_file\s*\(|\bfs::resize_file\s*\()")));
    // QFile::resize by name, and truncate or truncate64 unless called as a member, so
    // file.resize(0) on an open object is not counted.
    add(kWrite, countOf(code, QStringLiteral(R"(\bQFile::resize\s*\(|(?:(?<![\w.>:])::\s*|(?<![\w.>:]))truncate(?:64)?\s*\()")));
    // Lock files.
    add(kLock, countOf(code, QStringLiteral(R"(\bQLockFile\s+\w+\s*[({]|\bnew\s+QLockFile\b|\bmake_unique\s*<\s*QLockFile\s*>|\bQLockFile\s*\()")));
    return counts;
}

// FO_SOURCE_DIR is pasted into the literal at build time; the scan reads the source tree itself.
QString sourceRoot() { return QStringLiteral(FO_SOURCE_DIR "/src"); }

// (file, kind) -> count over the whole source tree, the door itself left out.
QMap<QPair<QString, QString>, int> callsInTree(const QString& root)
{
    // Keys are the path relative to src/ and the kind.
    QMap<QPair<QString, QString>, int> found;
    // .cpp and .h files are each scanned on their own; a header's calls count under the header's
    // name.
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // FileDoor.cpp and FileDoor.h are the door itself and are never counted.
        if (relative.startsWith(QLatin1String("platform/win/FileDoor.")))
            continue;
        QFile file(path);
        // A file that cannot be opened adds nothing.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString header;
        // For Foo.cpp, Foo.h beside it lends its member declarations; a header elsewhere is not
        // read.
        if (path.endsWith(QLatin1String(".cpp")))
            if (QFile h(path.chopped(4) + QStringLiteral(".h")); h.open(QIODevice::ReadOnly))
                header = QString::fromUtf8(h.readAll());
        const QMap<QString, int> counts = callsIn(QString::fromUtf8(file.readAll()), header);
        for (auto c = counts.begin(); c != counts.end(); ++c)
            found[{relative, c.key()}] = c.value();
    }
    return found;
}

// Sums rows per file and kind, so several rows for one pair, each with its own reason, act as one
// count.
QMap<QPair<QString, QString>, int> allowedCounts()
{
    QMap<QPair<QString, QString>, int> allowed;
    for (const Allowed& a : kAllowed)
        allowed[{QString::fromLatin1(a.file), QString::fromLatin1(a.kind)}] += a.count;
    return allowed;
}

// The scanner itself, over a table of calls it must see and of look-alikes it must not.
TEST(FileDoorCallersTest, TheScannerCountsEachKindOfFileCall)
{
    // Each snippet is scanned alone, with no header, and only the one kind named is checked.
    const struct {
        const char* code;
        const char* kind;
        int count;
    } cases[] = {
        {"QFile::remove(path);", kRemove, 1},
        {"QFile f(path); f.remove();", kRemove, 1},
        {"QDir dir(folder); dir.remove(name);", kRemove, 1},
        {"QDir(folder).remove(name);", kRemove, 1},
        {"QFileInfo(p).dir().remove(name);", kRemove, 1},
        {"std::remove(p.c_str());", kRemove, 1},
        {"::unlink(name);", kRemove, 1},
        {"unlink(name);", kRemove, 1},
        {"std::filesystem::remove(p);", kRemove, 1},
        {"QDir(folder).removeRecursively();", kRemoveTree, 1},
        {"std::filesystem::remove_all(p);", kRemoveTree, 1},
        {"QFile::rename(a, b);", kRename, 1},
        {"QDir d; d.rename(a, b);", kRename, 1},
        {"std::rename(a, b);", kRename, 1},
        {"::rename(a, b);", kRename, 1},
        {"QFile::copy(a, b);", kCopy, 1},
        {"std::filesystem::copy_file(a, b);", kCopy, 1},
        {"QFile::link(a, b);", kLink, 1},
        {"::symlink(a, b);", kLink, 1},
        {"QFile f(p); f.open(QIODevice::WriteOnly | QIODevice::Truncate);", kWrite, 1},
        {"QSaveFile s(p); s.open(QIODevice::WriteOnly);", kWrite, 1},
        {"m_file->open(QIODevice::Append);", kWrite, 1},
        {"QFile(p).open(QIODevice::ReadWrite);", kWrite, 1},
        {"int fd = ::open(name, O_WRONLY | O_CREAT, 0644);", kWrite, 1},
        {"FILE* f = fopen(name, \"wb\");", kWrite, 1},
        {"FILE* f = std::fopen(name, \"a\");", kWrite, 1},
        {"std::ofstream out(p);", kWrite, 1},
        {"QFile::resize(path, 10);", kWrite, 1},
        {"::truncate(name, 0);", kWrite, 1},
        {"file.resize(0); door.cut(path, 0);", kWrite, 0},
        {"QLockFile lock(p);", kLock, 1},
        {"auto l = std::make_unique<QLockFile>(p);", kLock, 1},
        // Look-alikes: no file touched, or only read.
        {"QString s; s.remove(0, 2); list.remove(3); map.remove(key);", kRemove, 0},
        {"items.erase(std::remove(items.begin(), items.end(), x), items.end());", kRemove, 0},
        {"bool remove(int id); void rename(const QString& to);", kRemove, 0},
        {"// QFile::remove(path);\n/* ::unlink(p); */", kRemove, 0},
        {"const char* t = \"QFile::rename(a, b)\";", kRename, 0},
        {"QFile f(p); f.open(QIODevice::ReadOnly);", kWrite, 0},
        {"QBuffer b; b.open(QIODevice::WriteOnly);", kWrite, 0},
        {"QTemporaryFile t; t.open();", kWrite, 0},
        {"int fd = ::open(name, O_RDONLY);", kWrite, 0},
        {"FILE* f = fopen(name, \"rb\");", kWrite, 0},
        // Other spellings of the same calls.
        {"auto dir = QDir(folder); dir.remove(name);", kRemove, 1},
        {"const auto d = QDir(folder); d.rename(a, b);", kRename, 1},
        {"QDir{folder}.remove(name);", kRemove, 1},
        {"QFile::moveToTrash(path);", kRemove, 1},
        {"QFile f(p); f.moveToTrash();", kRemove, 1},
        {"std::unique_ptr<QFile> m_file; m_file->remove();", kRemove, 1},
        {"auto f = std::make_unique<QFile>(p); f->rename(b);", kRename, 1},
        {"QFile(a).copy(b);", kCopy, 1},
        {"QTemporaryFile t; t.rename(target);", kRename, 1},
        {"QFileInfo(p).dir().rename(a, b);", kRename, 1},
        {"std::filesystem::resize_file(p, 0);", kWrite, 1},
        {"auto n = QString(a); n.remove(0, 1); auto l = list; l.remove(2);", kRemove, 0},
    };
    // value() gives 0 for a kind with no entry, so a zero-count case passes when nothing was
    // found.
    for (const auto& c : cases)
        EXPECT_EQ(callsIn(QString::fromLatin1(c.code)).value(QString::fromLatin1(c.kind)), c.count) << c.code;
}

// A member declared in the class's header is known in its source file.
TEST(FileDoorCallersTest, TheScannerKnowsMembersDeclaredInTheHeader)
{
    // As above, but the header's declarations give the source's member names their types.
    const struct {
        const char* header;
        const char* code;
        const char* kind;
        int count;
    } cases[] = {
        {"class A { QFile m_file; };", "void A::f() { m_file.remove(); }", kRemove, 1},
        {"class A { std::unique_ptr<QSaveFile> m_out; };", "void A::f() { m_out->rename(b); }", kRename, 1},
        {"class A { QTemporaryFile m_file; };", "void A::f() { m_file.rename(target); }", kRename, 1},
        {"class A { QDir m_folder; };", "void A::f() { m_folder.remove(name); }", kRemove, 1},
        {"class A { QBuffer m_bytes; };", "void A::f() { m_bytes.open(QIODevice::WriteOnly); }", kWrite, 0},
        {"class A { QString m_name; };", "void A::f() { m_name.remove(0, 1); }", kRemove, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callsIn(QString::fromLatin1(c.code), QString::fromLatin1(c.header)).value(QString::fromLatin1(c.kind)), c.count)
            << c.header << " " << c.code;
}

// Every call outside the door is on the list with its reason, and every listed call still exists.
TEST(FileDoorCallersTest, OutsideTheDoorOnlyListedCallsTouchFiles)
{
    // Stops at once if the tree is absent, since an empty scan would make every listed row look
    // stale.
    ASSERT_TRUE(QDir(sourceRoot()).exists()) << sourceRoot().toStdString();
    const auto found = callsInTree(sourceRoot());
    // Guards against a scan that found nothing reporting only stale rows.
    ASSERT_FALSE(found.isEmpty()) << "the scanner found no file call at all";
    const auto allowed = allowedCounts();
    for (const Allowed& a : kAllowed)
        EXPECT_GT(QString::fromLatin1(a.reason).trimmed().size(), 10) << a.file << " " << a.kind << ": no reason given";

    QStringList unlisted, stale;
    for (auto it = found.begin(); it != found.end(); ++it) {
        // value() is 0 for a pair not listed.
        const int listed = allowed.value(it.key());
        // Only the excess is reported, as a row ready to paste with an empty reason: found 3 and
        // listed 1 gives a row of count 2.
        if (it.value() > listed)
            unlisted << QStringLiteral("    {\"%1\", \"%2\", %3, \"\"}, // found %4, listed %5")
                            .arg(it.key().first, it.key().second)
                            .arg(it.value() - listed)
                            .arg(it.value())
                            .arg(listed);
    }
    // A count listed higher than found is stale, so a row left too high fails just as a missing
    // one does.
    for (auto it = allowed.begin(); it != allowed.end(); ++it) {
        const int present = found.value(it.key());
        if (it.value() > present)
            stale << QStringLiteral("%1 %2: listed %3, found %4").arg(it.key().first, it.key().second).arg(it.value()).arg(present);
    }
    // Both checks are EXPECTs, so one run shows every unlisted and every stale call.
    EXPECT_TRUE(unlisted.isEmpty()) << "calls that remove, rename, copy, link or write a file outside the door, not listed "
                                       "(move them onto the door, or list them with why the path is the program's own):\n"
                                    << unlisted.join('\n').toStdString();
    EXPECT_TRUE(stale.isEmpty()) << "listed calls no longer in the code (take them off the list):\n"
                                 << stale.join('\n').toStdString();
}

} // namespace
