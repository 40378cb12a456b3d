// Reading and writing preference values, shared safely between workstations.
#include "app/preferences/PreferenceStore.h"

#include "app/preferences/PreferenceCondition.h"
#include "app/preferences/PreferenceValues.h"
#include "platform/win/ByteLockFile.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileBytes.h"
#include "platform/win/LockWaiter.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>

namespace fo::app {

namespace {

// A file that cannot be opened gives no values, so under modify the first write creates the file
// with just that entry.
PreferenceValues loadValues(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return PreferenceValues::fromBytes(file.readAll());
}

// The values' file as text, its lines looked through where they are: a value is read at every
// preference asked, and the file looked at each time (another station may have written it).
class ValuesText {
public:
    // The decoded text is kept per thread with the path and bytes it came from; the file is still
    // read each time, and only unchanged bytes of the same path skip the decoding.
    explicit ValuesText(const QString& path)
    {
        struct Decoded {
            QString path;
            QByteArray bytes;
            QString text;
        };
        thread_local Decoded last;
        const QByteArray bytes = fo::win::CurrentFileBytes(path);
        if (last.path != path || !fo::win::SameBytes(last.bytes, bytes))
            last = Decoded { path, bytes, fo::win::fromCp1252(bytes) };
        m_text = last.text;
    }
    // As PreferenceValues::find on the same file.
    std::optional<QString> find(const QString& key) const
    {
        // A line matches by its start alone: the first line beginning with key gives the rest of
        // that line; empty lines are skipped.
        for (QStringView line : QStringView(m_text).tokenize(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (!line.isEmpty() && line.startsWith(key))
                return line.mid(key.size()).toString();
        }
        return std::nullopt;
    }

private:
    QString m_text;
};

fo::win::IoStatus saveValues(const QString& path, const PreferenceValues& values)
{
    // The whole file is replaced by a rename: a reader sees the old or the new content, never
    // a missing or partly written file.
    QSaveFile file(path);
    // Nothing replaces the file unless commit succeeds; an uncommitted QSaveFile discards its
    // temporary file, so a short write leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly))
        return fo::win::IoStatus::failure(EIO, QStringLiteral("Écriture de ") + path);
    const QByteArray bytes = values.toBytes();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fo::win::IoStatus::failure(EIO, QStringLiteral("Écriture de ") + path);
    return fo::win::IoStatus::done();
}

} // namespace

PreferenceStore::PreferenceStore(QString companyFolder, QString dataFolder, QString stationNumber)
    : m_companyFolder(std::move(companyFolder))
    , m_dataFolder(std::move(dataFolder))
    , m_station(std::move(stationNumber))
{
}

QString PreferenceStore::valuesPath() const
{
    if (m_companyFolder.isEmpty())
        return {}; // no company open: never the current folder
    return resolveInFolder(m_companyFolder, valuesFileName());
}

QString PreferenceStore::definitionsPath() const
{
    if (m_dataFolder.isEmpty())
        return {};
    return resolveInFolder(m_dataFolder, PreferenceDefinitionFile::fileName());
}

bool PreferenceStore::isStorableId(const QString& id)
{
    // An empty ID is refused after the loop, having no character to reject.
    for (QChar c : id) {
        if (c == u'[' || c == u']' || c == u';' || c == u'\r' || c == u'\n')
            return false;
    }
    return !id.isEmpty();
}

QString PreferenceStore::entryKey(const QString& id, bool perStation) const
{
    return perStation ? PreferenceValues::stationKey(id, m_station) : PreferenceValues::companyKey(id);
}

template <typename Values>
PreferenceStore::Found PreferenceStore::find(
    const Values& values, const QString& id, std::optional<bool> perStation) const
{
    // With perStation given only that kind is searched; otherwise the company entry is tried
    // first, so when both exist the company value wins and perStation reports false.
    if (perStation)
        return { values.find(entryKey(id, *perStation)), *perStation };
    if (auto v = values.find(entryKey(id, false)))
        return { v, false };
    if (auto v = values.find(entryKey(id, true)))
        return { v, true };
    return { std::nullopt, false };
}

// change returns the result and whether to write. With no company, a lock file that will not open
// or a lock not taken in time, change still runs (on empty values, or on the file read without the
// lock) so a result comes back, but nothing is written and lastStatus keeps the failure.
template <typename Change> QString PreferenceStore::modify(Change change)
{
    if (m_companyFolder.isEmpty()) {
        m_status = fo::win::IoStatus::failure(ENOENT, QStringLiteral("Aucune société ouverte"));
        PreferenceValues none;
        return change(none).first;
    }
    const QString lockPath
        = QDir(m_companyFolder).filePath(u'.' + valuesFileName() + QStringLiteral(".lock"));
    fo::win::ByteLockFile lock;
    m_status = lock.open(lockPath);
    PreferenceValues values;
    if (!m_status.ok())
        return change(values).first;
    const auto taken = fo::win::LockWaiter().lock(lock, 1, 1, m_lockTimeoutMs);
    if (!taken.done()) {
        m_status = fo::win::IoStatus::failure(
            taken.error ? taken.error : EBUSY, QStringLiteral("Verrouillage de ") + valuesPath());
        PreferenceValues current = loadValues(valuesPath());
        return change(current).first;
    }
    // The path is resolved and the file re-read under the lock, so a value written by another
    // workstation since the caller's own read is not lost.
    const QString path = valuesPath();
    values = loadValues(path);
    const auto [result, write] = change(values);
    if (write)
        m_status = saveValues(path, values);
    // Unlocked only after the save, so the next writer reads the replaced file.
    lock.unlock(1, 1);
    return result;
}

QString PreferenceStore::readValue(
    const QString& id, std::optional<bool> perStation, const std::optional<QString>& defaultValue)
{
    if (!isStorableId(id))
        return {};
    // An empty stored value counts as none and falls through to the default.
    const Found found = find(ValuesText(valuesPath()), id, perStation);
    if (found.value && !found.value->isEmpty())
        return *found.value;

    // flag is the kind a default would be stored under: the found entry's kind, else the one
    // asked, else (no default given) the definition's parPoste, else company. Example: no entry,
    // no kind asked, parPoste 1 gives a workstation entry.
    bool flag = found.value ? found.perStation : perStation.value_or(false);
    QString def;
    if (defaultValue) {
        def = *defaultValue;
    } else if (auto d = definition(id)) {
        def = d->defaut;
        if (!found.value && !perStation)
            flag = d->perStation();
    }
    // A found value is empty here, so this means the default is empty too: nothing to store.
    if (found.value && *found.value == def)
        return def;
    if (m_companyFolder.isEmpty())
        return def;

    // Another workstation may have stored a value since the read above: decide again under
    // the lock.
    return modify([&](PreferenceValues& values) -> std::pair<QString, bool> {
        // Same decision on the file read under the lock; an entry stored meanwhile is returned
        // without a write.
        const Found now = find(values, id, perStation);
        if (now.value && !now.value->isEmpty())
            return { *now.value, false };
        const bool kind = now.value ? now.perStation : flag;
        if (now.value && *now.value == def)
            return { def, false };
        // removeAll before append keeps a single entry for the key.
        values.removeAll(entryKey(id, kind));
        values.append(entryKey(id, kind), def);
        return { def, true };
    });
}

// The value is encoded only to learn whether Windows-1252 can carry it; the refusal keeps EILSEQ
// and its message names the ID with the encoder's reason.
fo::win::IoStatus PreferenceStore::checkValue(const QString& id, const QString& value) const
{
    const fo::win::Cp1252Bytes bytes = fo::win::encodeCp1252(value);
    if (bytes.ok())
        return {};
    fo::win::IoStatus status = fo::win::IoStatus::failure(EILSEQ, QStringLiteral("Écriture de ") + valuesPath());
    status.message = QStringLiteral("La préférence ") + id + QStringLiteral(" n'a pas été enregistrée : ") + bytes.refusal;
    return status;
}

QString PreferenceStore::writeValue(const QString& id, const QString& value, std::optional<bool> perStation)
{
    if (!isStorableId(id))
        return {};
    // Line ends become spaces, since the file is read line by line and a value must stay on its
    // line.
    QString v = value;
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    // The values file is Windows-1252: a value it cannot carry is refused, and the stored one
    // given back, rather than say stored a text that would read back with "?".
    if (const fo::win::IoStatus refused = checkValue(id, v); !refused.ok()) {
        m_status = refused;
        // Nothing is written: the value now stored, or "" when none, is given back.
        const Found found = find(ValuesText(valuesPath()), id, perStation);
        return found.value.value_or(QString());
    }
    return modify([&](PreferenceValues& values) -> std::pair<QString, bool> {
        // Entry kind: the one asked; else the kind of an existing entry (company first); else the
        // definition's parPoste; else a company entry.
        bool flag = false;
        if (perStation) {
            flag = *perStation;
        } else {
            const Found found = find(values, id, std::nullopt);
            if (found.value) {
                flag = found.perStation;
            } else if (auto d = definition(id)) {
                flag = d->perStation();
            }
        }
        values.removeAll(entryKey(id, flag));
        values.append(entryKey(id, flag), v);
        return { v, true };
    });
}

// May store the definition's default when no value is stored yet.
QString PreferenceStore::GetPref(const QString& id)
{
    return readValue(id);
}

QString PreferenceStore::PutPref(const QString& id, const QString& value)
{
    return writeValue(id, value);
}

QString PreferenceStore::PutPref(const QString& id, qint64 value)
{
    return writeValue(id, QString::number(value));
}

bool PreferenceStore::conditionHolds(const QString& condition, const QString& pendingValues)
{
    // Stored values come through GetPref, so testing a condition can store the default of a key it
    // names.
    return preferenceConditionHolds(
        condition, pendingValues, [this](const QString& key) { return GetPref(key); });
}

std::vector<PreferenceDefinition> PreferenceStore::definitions() const
{
    return PreferenceDefinitionFile::readAll(definitionsPath());
}

std::optional<PreferenceDefinition> PreferenceStore::definition(const QString& id) const
{
    return PreferenceDefinitionFile::findFirst(definitionsPath(), id);
}

void PreferenceStore::FicPref_GetSecNiv(
    bool& dejaOuvert, QString& id, QString& section, int& niv, QString& nom)
{
    // A false dejaOuvert starts a new reader, so the sequence restarts on the records as they are
    // then; later calls go on through that same snapshot.
    if (!dejaOuvert || !m_reader)
        m_reader = std::make_unique<PreferenceDefinitionReader>(definitionsPath());
    m_reader->FicPref_GetSecNiv(dejaOuvert, id, section, niv, nom);
}

} // namespace fo::app
