// The user backup methods of the application profile.
#include "admin/backup/BackupMethods.h"

#include <QDir>

namespace fo::admin {

namespace {

const char* const keys[] = {"Nom", "Standard", "Sauvegarde", "Restauration"};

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

QString BackupMethodStore::storedName(const QString& name)
{
    return name.trimmed().left(NameLength).trimmed();
}

QString BackupMethodStore::toStored(const QString& commands)
{
    QString t = commands;
    t.replace(QLatin1String("\r\n"), QLatin1String("<>"));
    t.replace(QLatin1Char('\n'), QLatin1String("<>"));
    t.replace(QLatin1Char('\r'), QLatin1String("<>"));
    return t;
}

QString BackupMethodStore::fromStored(const QString& stored)
{
    QString t = stored;
    return t.replace(QLatin1String("<>"), QLatin1String("\n"));
}

std::optional<BackupMethod> BackupMethodStore::load(int section) const
{
    if (section < 0 || section >= Sections || !m_read)
        return std::nullopt;
    const QString s = sectionName(section);
    BackupMethod m;
    m.name = m_read(s, QStringLiteral("Nom"));
    if (m.name.isEmpty())
        return std::nullopt;
    const QString standard = m_read(s, QStringLiteral("Standard"));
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
    const QString wanted = storedName(name);
    if (wanted.isEmpty() || !m_read)
        return -1;
    for (int n = 0; n < Sections; ++n) {
        const QString stored = m_read(sectionName(n), QStringLiteral("Nom"));
        if (!stored.isEmpty() && storedName(stored) == wanted)
            return n;
    }
    return -1;
}

QStringList BackupMethodStore::names() const
{
    QStringList out;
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
    if (method.standard) {
        const QString folder = method.folder.trimmed();
        if (folder.isEmpty())
            return MethodRefusal {QStringLiteral("Le chemin doit être renseigné"), F::Folder};
        if (folder[0].isDigit() || !validUnit(folder))
            return MethodRefusal {QStringLiteral("L'unité saisie n'est pas valide : ") + folder.left(2) + QStringLiteral(" ."), F::Folder};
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

void BackupMethodStore::writeSection(int section, const BackupMethod& method)
{
    const QString s = sectionName(section);
    m_write(s, QStringLiteral("Nom"), storedName(method.name));
    if (method.standard) {
        const QString folder = withoutFinalSeparator(method.folder);
        m_write(s, QStringLiteral("Standard"), method.compressed ? QStringLiteral("1 (+)") : QStringLiteral("1"));
        m_write(s, QStringLiteral("Sauvegarde"), folder);
        m_write(s, QStringLiteral("Restauration"), folder);
    } else {
        m_write(s, QStringLiteral("Standard"), QStringLiteral("0"));
        m_write(s, QStringLiteral("Sauvegarde"), toStored(method.backupCommands));
        m_write(s, QStringLiteral("Restauration"), toStored(method.restoreCommands));
    }
}

BackupMethodStore::SaveOutcome BackupMethodStore::save(const BackupMethod& method, bool modified,
                                                       const std::function<bool()>& overwrite, int* section)
{
    const int same = find(method.name);
    if (same >= 0) {
        if (section)
            *section = same;
        if (!modified || !overwrite || !overwrite())
            return SaveOutcome::Kept;
        writeSection(same, method);
        return SaveOutcome::Written;
    }
    for (int n = 0; n < Sections; ++n) {
        if (m_read(sectionName(n), QStringLiteral("Nom")).isEmpty()) {
            writeSection(n, method);
            if (section)
                *section = n;
            return SaveOutcome::Written;
        }
    }
    return SaveOutcome::Full;
}

void BackupMethodStore::copySection(int from, int to)
{
    for (const char* key : keys)
        m_write(sectionName(to), QLatin1String(key), m_read(sectionName(from), QLatin1String(key)));
}

void BackupMethodStore::clearSection(int section)
{
    for (const char* key : keys)
        m_write(sectionName(section), QLatin1String(key), QString());
}

int BackupMethodStore::remove(const QString& name)
{
    const int section = find(name);
    if (section < 0)
        return -1;
    clearSection(section);
    for (int n = section + 1; n < Sections; ++n) {
        if (m_read(sectionName(n), QStringLiteral("Nom")).isEmpty())
            continue;
        copySection(n, n - 1);
        clearSection(n);
    }
    return section;
}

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
