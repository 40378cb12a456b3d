// The user backup methods of the shared application profile: sections "Méthode 0" to "Méthode 98",
// kept contiguous from section 0, read, checked, saved and deleted.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace fo::admin {

struct BackupMethod {
    QString name;
    bool standard = true;
    bool compressed = false;
    QString folder;          // standard: the target folder
    QString backupCommands;  // advanced: one command per line ("\n")
    QString restoreCommands;
};

// A refused method: the message (without its "!#") and the field to give the focus to.
struct MethodRefusal {
    enum class Field { Name, Folder, BackupCommands, RestoreCommands };
    QString text;
    Field field = Field::Name;
};

class BackupMethodStore {
public:
    using Reader = std::function<QString(const QString& section, const QString& key)>;
    using Writer = std::function<void(const QString& section, const QString& key, const QString& value)>;

    static constexpr int Sections = 99;
    static constexpr int NameLength = 30;

    // One change of the methods: its reads and writes go through the reader and writer it gets;
    // true to have its writes kept.
    using Change = std::function<bool(const Reader& read, const Writer& write)>;
    // Runs a change as one edit of the stored methods, under their lock; the failure's text, or
    // "" when done. Without one, the change runs on the store's own reader and writer.
    using Edit = std::function<QString(const Change& change)>;

    BackupMethodStore(Reader read, Writer write, Edit edit = {})
        : m_read(std::move(read)), m_write(std::move(write)), m_edit(std::move(edit))
    {
    }
    // The methods of a profile file (its path asked at each use): each save and deletion is one
    // edit of the file under its writers' lock, decided from the methods stored then.
    static BackupMethodStore onProfile(std::function<QString()> file);

    static QString sectionName(int n) { return QStringLiteral("Méthode ") + QString::number(n); }
    // The name as it is stored: trimmed, cut to 30 characters, trimmed again.
    static QString storedName(const QString& name);

    std::optional<BackupMethod> load(int section) const;
    // The section of the method of that name (compared as stored), -1 when none.
    int find(const QString& name) const;
    QStringList names() const;

    // Checks before saving, in their order; dataRoot with or without its final separator.
    static std::optional<MethodRefusal> check(const BackupMethod& method, const QString& dataRoot);

    enum class SaveOutcome { Written, Kept, Full, Failed };
    // Writes the method over its namesake (only when modified and overwrite() says yes) or into
    // the first free section. The method must have passed check(). overwrite() is asked outside
    // the lock; the namesake and the free section are those stored when the method is written.
    SaveOutcome save(const BackupMethod& method, bool modified, const std::function<bool()>& overwrite,
                     int* section = nullptr);
    // Empties the method's section and moves every later one down; the section removed, or -1
    // (none of that name, or the profile could not be written: lastError()).
    int remove(const QString& name);
    // The text of the last failed save or deletion, "" after a success.
    QString lastError() const { return m_error; }

    // Texts as stored: line ends as "<>".
    static QString toStored(const QString& commands);
    static QString fromStored(const QString& stored);
    // The list position of the default method (0 "Méthode standard", n section n - 1) after the
    // deletion of a section: the same method, or the standard one when it was the one deleted.
    static int defaultAfterRemoval(int defaultPosition, int removedSection);

private:
    static int find(const Reader& read, const QString& name);
    QString run(const Change& change);

    Reader m_read;
    Writer m_write;
    Edit m_edit;
    QString m_error;
};

} // namespace fo::admin
