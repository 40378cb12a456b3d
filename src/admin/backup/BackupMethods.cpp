// The user backup methods of the application profile.
#include "admin/backup/BackupMethods.h"

#include "platform/win/CodePage.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/ProfileText.h"

#include <QDir>

namespace fo::admin {

namespace {

// The four keys of a method's section, cleared and shifted together when a method is removed.
const char* const keys[] = {"Nom", "Standard", "Sauvegarde", "Restauration"};

// Surrounding blanks and trailing "/" or "\" are dropped, but a lone separator stays: "D:\Sauv\"
// becomes "D:\Sauv", and "/" stays "/".
QString withoutFinalSeparator(QString folder)
{
    folder = folder.trimmed();
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}

// A folder this machine can name: an absolute path, or a drive letter as the older profiles
// wrote them.
bool validUnit(const QString& folder)
{
    if (folder.startsWith(QLatin1Char('/')))
        return true;
    return folder.size() >= 2 && folder[0].isLetter() && folder[1] == QLatin1Char(':');
}

} // namespace

// Names are trimmed, cut to NameLength, then trimmed again, so a cut that ends on a blank still
// matches; saving and finding both use this form.
QString BackupMethodStore::storedName(const QString& name)
{
    return name.trimmed().left(NameLength).trimmed();
}

QString BackupMethodStore::toStored(const QString& commands)
{
    QString t = commands;
    // "\r\n" must be replaced first, or a Windows line end would become two "<>" and read back as
    // an empty line: "a\r\nb" gives "a<>b".
    t.replace(QLatin1String("\r\n"), QLatin1String("<>"));
    t.replace(QLatin1Char('\n'), QLatin1String("<>"));
    t.replace(QLatin1Char('\r'), QLatin1String("<>"));
    return t;
}

QString BackupMethodStore::fromStored(const QString& stored)
{
    QString t = stored;
    // Only "\n" comes back, so a stored "\r\n" is read again as "\n".
    return t.replace(QLatin1String("<>"), QLatin1String("\n"));
}

std::optional<BackupMethod> BackupMethodStore::load(int section) const
{
    // A section out of range, no reader, or a section with an empty name gives no method.
    if (section < 0 || section >= Sections || !m_read)
        return std::nullopt;
    const QString s = sectionName(section);
    BackupMethod m;
    m.name = m_read(s, QStringLiteral("Nom"));
    if (m.name.isEmpty())
        return std::nullopt;
    const QString standard = m_read(s, QStringLiteral("Standard"));
    // Any "1" in the value makes the method standard, and a "+" makes it compressed ("1 (+)" as
    // writeSection writes it). Only "Sauvegarde" is read as the folder, and a standard method's
    // commands stay empty.
    m.standard = standard.contains(QLatin1Char('1'));
    if (m.standard) {
        m.compressed = standard.contains(QLatin1Char('+'));
        m.folder = m_read(s, QStringLiteral("Sauvegarde"));
    } else {
        m.backupCommands = fromStored(m_read(s, QStringLiteral("Sauvegarde")));
        m.restoreCommands = fromStored(m_read(s, QStringLiteral("Restauration")));
    }
    return m;
}

int BackupMethodStore::find(const QString& name) const
{
    return m_read ? find(m_read, name) : -1;
}

int BackupMethodStore::find(const Reader& read, const QString& name)
{
    // The first section whose name matches in stored form wins; an empty name matches nothing.
    const QString wanted = storedName(name);
    if (wanted.isEmpty())
        return -1;
    for (int n = 0; n < Sections; ++n) {
        const QString stored = read(sectionName(n), QStringLiteral("Nom"));
        if (!stored.isEmpty() && storedName(stored) == wanted)
            return n;
    }
    return -1;
}

QStringList BackupMethodStore::names() const
{
    QStringList out;
    // Section order is kept and empty sections are skipped; the names come back as stored, not cut
    // again.
    for (int n = 0; m_read && n < Sections; ++n) {
        const QString name = m_read(sectionName(n), QStringLiteral("Nom"));
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

std::optional<MethodRefusal> BackupMethodStore::check(const BackupMethod& method, const QString& dataRoot)
{
    using F = MethodRefusal::Field;
    if (storedName(method.name).isEmpty())
        return MethodRefusal {QStringLiteral("Le nom doit être renseigné"), F::Name};
    // The profile is Windows-1252: a character it lacks would come back as "?", another name
    // or folder than the one saved.
    const std::pair<QString, F> texts[] = {{method.name, F::Name}, {method.folder, F::Folder},
        {method.backupCommands, F::BackupCommands}, {method.restoreCommands, F::RestoreCommands}};
    // The name is always checked; the folder only for a standard method, the commands only for the
    // other kind. For a standard method, the command fields meet "standard == true" and are
    // skipped.
    for (const auto& [text, field] : texts) {
        if (field != F::Name && method.standard == (field == F::BackupCommands || field == F::RestoreCommands))
            continue;
        if (const win::Cp1252Bytes bytes = win::encodeCp1252(text); !bytes.ok())
            return MethodRefusal {bytes.refusal, field};
        // A line end would be stored as a blank: another name or folder than the one saved.
        if ((field == F::Folder || field == F::Name) && (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))))
            return MethodRefusal {field == F::Name ? QStringLiteral("Le nom ne peut pas contenir de fin de ligne")
                                                   : QStringLiteral("Le chemin ne peut pas contenir de fin de ligne"),
                field};
    }
    if (method.standard) {
        const QString folder = method.folder.trimmed();
        if (folder.isEmpty())
            return MethodRefusal {QStringLiteral("Le chemin doit être renseigné"), F::Folder};
        // A folder starting with a digit, or neither absolute nor a drive letter, is refused; the
        // message shows its first two characters.
        if (folder[0].isDigit() || !validUnit(folder))
            return MethodRefusal {QStringLiteral("L'unité saisie n'est pas valide : ") + folder.left(2) + QStringLiteral(" ."), F::Folder};
        // Only the data root itself is refused, compared without final separators, cleaned and
        // ignoring case: "/data/" and "/DATA" are equal. A sub-folder of it passes.
        const QString root = withoutFinalSeparator(dataRoot);
        if (!root.isEmpty()
            && QDir::cleanPath(withoutFinalSeparator(folder)).compare(QDir::cleanPath(root), Qt::CaseInsensitive) == 0)
            return MethodRefusal {QStringLiteral("Vous ne pouvez pas sauvegarder dans le repertoire de l'application ."), F::Folder};
        return std::nullopt;
    }
    if (method.backupCommands.trimmed().isEmpty())
        return MethodRefusal {QStringLiteral("Les commandes de sauvegarde doivent être renseignées"), F::BackupCommands};
    if (method.restoreCommands.trimmed().isEmpty())
        return MethodRefusal {QStringLiteral("Les commandes de restauration doivent être renseignées"), F::RestoreCommands};
    return std::nullopt;
}

// The profile path is asked again at each call. With an empty path, reads give empty values,
// writes are dropped, and edits report that the file is not defined.
BackupMethodStore BackupMethodStore::onProfile(std::function<QString()> file)
{
    auto read = [file](const QString& s, const QString& k) {
        const QString path = file();
        return path.isEmpty() ? QString() : win::PrivateProfile(path).read(s, k);
    };
    auto write = [file](const QString& s, const QString& k, const QString& v) {
        const QString path = file();
        if (!path.isEmpty())
            win::PrivateProfile(path).write(s, k, v);
    };
    auto edit = [file](const Change& change) {
        const QString path = file();
        if (path.isEmpty())
            return QStringLiteral("Le fichier de paramètres de l'application n'est pas défini.");
        // The change reads and writes the parsed text inside the profile's edit, and values are
        // unquoted as they are read.
        const win::IoStatus st = win::PrivateProfile(path).edit([&](win::ProfileText& text) {
            const Reader read = [&](const QString& s, const QString& k) {
                QString value;
                return text.lookup(s, k, value) ? win::ProfileText::unquote(value) : QString();
            };
            const Writer write = [&](const QString& s, const QString& k, const QString& v) { text.setValue(s, k, v); };
            return change(read, write);
        });
        // Empty on success; otherwise the status's message, or "Écriture de" and the path when the
        // status has none.
        return st.ok() ? QString() : st.message.isEmpty() ? QStringLiteral("Écriture de ") + path : st.message;
    };
    return BackupMethodStore(read, write, edit);
}

// Without an edit function the change goes straight through the reader and writer, its boolean
// result is ignored, and no error is ever returned.
QString BackupMethodStore::run(const Change& change)
{
    if (m_edit)
        return m_edit(change);
    change(m_read, m_write);
    return {};
}

namespace {

// A standard method writes the same folder under both "Sauvegarde" and "Restauration"; the other
// kind stores its commands with line ends as "<>".
void writeSection(const BackupMethodStore::Writer& write, int section, const BackupMethod& method)
{
    const QString s = BackupMethodStore::sectionName(section);
    write(s, QStringLiteral("Nom"), BackupMethodStore::storedName(method.name));
    if (method.standard) {
        const QString folder = withoutFinalSeparator(method.folder);
        write(s, QStringLiteral("Standard"), method.compressed ? QStringLiteral("1 (+)") : QStringLiteral("1"));
        write(s, QStringLiteral("Sauvegarde"), folder);
        write(s, QStringLiteral("Restauration"), folder);
    } else {
        write(s, QStringLiteral("Standard"), QStringLiteral("0"));
        write(s, QStringLiteral("Sauvegarde"), BackupMethodStore::toStored(method.backupCommands));
        write(s, QStringLiteral("Restauration"), BackupMethodStore::toStored(method.restoreCommands));
    }
}

void clearSection(const BackupMethodStore::Writer& write, int section)
{
    for (const char* key : keys)
        write(BackupMethodStore::sectionName(section), QLatin1String(key), QString());
}

} // namespace

BackupMethodStore::SaveOutcome BackupMethodStore::save(const BackupMethod& method, bool modified,
                                                       const std::function<bool()>& overwrite, int* section)
{
    m_error.clear();
    // The question is asked with the lock free; a namesake another station saved meanwhile
    // brings it back before anything is written.
    bool confirmed = false;
    // The first pass writes nothing over a namesake; it sets ask instead. overwrite() is then
    // called outside the edit, and the next pass finds the section again. If the namesake is gone
    // by then, the method takes the first empty section instead.
    for (;;) {
        SaveOutcome outcome = SaveOutcome::Kept;
        bool ask = false;
        int at = -1;
        const QString error = run([&](const Reader& read, const Writer& write) {
            at = find(read, method.name);
            if (at >= 0) {
                // An unmodified method whose name already exists is kept as it is.
                if (!modified)
                    return false;
                if (!confirmed) {
                    ask = true;
                    return false;
                }
                writeSection(write, at, method);
                outcome = SaveOutcome::Written;
                return true;
            }
            // Sections fill from the first empty one; with none free, the outcome is Full and
            // nothing is written.
            for (int n = 0; n < Sections; ++n) {
                if (read(sectionName(n), QStringLiteral("Nom")).isEmpty()) {
                    at = n;
                    writeSection(write, n, method);
                    outcome = SaveOutcome::Written;
                    return true;
                }
            }
            outcome = SaveOutcome::Full;
            return false;
        });
        // section gets the found or written index even when the outcome is Kept, and -1 when the
        // sections are full.
        if (section)
            *section = at;
        if (!error.isEmpty()) {
            m_error = error;
            return SaveOutcome::Failed;
        }
        if (!ask)
            return outcome;
        // With no callback, or with the overwrite declined, the saved method stays untouched.
        if (!overwrite || !overwrite())
            return SaveOutcome::Kept;
        confirmed = true;
    }
}

int BackupMethodStore::remove(const QString& name)
{
    m_error.clear();
    int section = -1;
    const QString error = run([&](const Reader& read, const Writer& write) {
        section = find(read, name);
        if (section < 0)
            return false;
        clearSection(write, section);
        // Each later named section moves one down, keeping the list without gaps: with sections 0
        // to 2 named, removing 0 copies 1 to 0 and 2 to 1, then clears 2.
        for (int n = section + 1; n < Sections; ++n) {
            if (read(sectionName(n), QStringLiteral("Nom")).isEmpty())
                continue;
            for (const char* key : keys)
                write(sectionName(n - 1), QLatin1String(key), read(sectionName(n), QLatin1String(key)));
            clearSection(write, n);
        }
        return true;
    });
    if (!error.isEmpty()) {
        m_error = error;
        return -1;
    }
    return section;
}

// Positions are 1-based (section + 1). With the default at 3, removing section 1 (position 2)
// gives 2. The default at 2 gives 0, and the default at 1 stays 1.
int BackupMethodStore::defaultAfterRemoval(int defaultPosition, int removedSection)
{
    const int removedPosition = removedSection + 1;
    if (removedSection < 0 || defaultPosition < removedPosition)
        return defaultPosition;
    if (defaultPosition == removedPosition)
        return 0;
    return defaultPosition - 1;
}

} // namespace fo::admin
