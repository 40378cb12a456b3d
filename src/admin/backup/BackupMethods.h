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

    BackupMethodStore(Reader read, Writer write) : m_read(std::move(read)), m_write(std::move(write)) {}

    static QString sectionName(int n) { return QStringLiteral("Méthode ") + QString::number(n); }
    // The name as it is stored: trimmed, cut to 30 characters, trimmed again.
    static QString storedName(const QString& name);

    std::optional<BackupMethod> load(int section) const;
    // The section of the method of that name (compared as stored), -1 when none.
    int find(const QString& name) const;
    QStringList names() const;

    // Checks before saving, in their order; dataRoot with or without its final separator.
    static std::optional<MethodRefusal> check(const BackupMethod& method, const QString& dataRoot);

    enum class SaveOutcome { Written, Kept, Full };
    // Writes the method over its namesake (only when modified and overwrite() says yes) or into
    // the first free section. The method must have passed check().
    SaveOutcome save(const BackupMethod& method, bool modified, const std::function<bool()>& overwrite,
                     int* section = nullptr);
    // Empties the method's section and moves every later one down; the section removed, or -1.
    int remove(const QString& name);

    // Texts as stored: line ends as "<>".
    static QString toStored(const QString& commands);
    static QString fromStored(const QString& stored);
    // The list position of the default method (0 "Méthode standard", n section n - 1) after the
    // deletion of a section: the same method, or the standard one when it was the one deleted.
    static int defaultAfterRemoval(int defaultPosition, int removedSection);

private:
    void writeSection(int section, const BackupMethod& method);
    void copySection(int from, int to);
    void clearSection(int section);

    Reader m_read;
    Writer m_write;
};

} // namespace fo::admin
