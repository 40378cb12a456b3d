// Remittance notes as properties of the company database.
#include "remittance/RemittanceNotes.h"

#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/PrivateProfile.h"

#include <functional>
#include <vector>

namespace fo::remittance {

namespace {

const QString prefix = QStringLiteral("NoteRemise/");

QString nameOf(const QString& section, const QString& key)
{
    return prefix + section + QLatin1Char('/') + key;
}

std::shared_ptr<dao::Database> noteDatabase()
{
    return business::recordServices().Database();
}

// Every write in a station transaction, nested in the remittance's or the cancellation's when one
// is open: alone, a write between another station's reads and its commit would refuse that one.
void underLock(const std::function<void()>& write)
{
    business::RecordServices& services = business::recordServices();
    business::RecordTransaction transaction(services.Transactions());
    if (services.Transactions() && !transaction.begun())
        throw vb::RuntimeError(3260, QStringLiteral("Les données sont verrouillées par un autre poste."));
    write();
    if (transaction.begun() && !transaction.commit())
        throw vb::RuntimeError(3260, QStringLiteral("Les données sont verrouillées par un autre poste."));
}

void write(dao::Database& db, const QString& name, const QString& value)
{
    const auto owner = dao::PropertyOwner::database();
    if (db.findProperty(owner, name))
        db.setProperty(owner, name, vb::Variant(value));
    else
        // A memo: a waiting file's note holds its card and paths, beyond a text's 255 characters.
        db.appendProperty(owner, dao::Property { name, dao::dbMemo, vb::Variant(value) });
}

} // namespace

QString ReadRemittanceNote(const QString& section, const QString& key)
{
    const auto db = noteDatabase();
    if (!db)
        return {};
    const auto p = db->findProperty(dao::PropertyOwner::database(), nameOf(section, key));
    return p ? p->Value.toString() : QString();
}

void WriteRemittanceNote(const QString& section, const QString& key, const QString& value)
{
    if (const auto db = noteDatabase())
        underLock([&] { write(*db, nameOf(section, key), value); });
}

void DeleteRemittanceNote(const QString& section, const QString& key)
{
    const auto db = noteDatabase();
    if (db && db->findProperty(dao::PropertyOwner::database(), nameOf(section, key)))
        underLock([&] { db->deleteProperty(dao::PropertyOwner::database(), nameOf(section, key)); });
}

QStringList RemittanceNoteKeys(const QString& section)
{
    QStringList keys;
    const auto db = noteDatabase();
    if (!db)
        return keys;
    const QString start = prefix + section + QLatin1Char('/');
    for (const dao::Property& p : db->properties(dao::PropertyOwner::database()))
        if (p.Name.startsWith(start, Qt::CaseInsensitive))
            keys << p.Name.mid(start.size());
    return keys;
}

void MoveProfileNotes(dao::Database& database)
{
    const QString profile = core::programState().companyProfile;
    if (profile.isEmpty())
        return;
    win::PrivateProfile ini(profile);
    std::vector<std::pair<QString, QString>> moved;
    for (const QString& section : { QStringLiteral("DossiersRemise"), QStringLiteral("RemisesNonTransmises") })
        for (const QString& key : ini.keys(section))
            moved.emplace_back(section, key);
    if (moved.empty())
        return;
    underLock([&] {
        for (const auto& [section, key] : moved) {
            const QString name = nameOf(section, key.trimmed());
            QString value = core::ReadCompanyIni(section, key.trimmed());
            // An older version noted no length nor digest of a file being written: one such
            // note brought in by a profile is believed no more than theirs.
            if (key.trimmed().startsWith(QLatin1String("EnCours-"), Qt::CaseInsensitive))
                value = value.section(QLatin1Char('|'), 0, 2);
            // Nor of a remittance's file: its place only.
            if (section == QLatin1String("DossiersRemise") && key.trimmed().startsWith(QLatin1String("Remise-"), Qt::CaseInsensitive))
                value = value.section(QLatin1Char('|'), 0, 0);
            if (!database.findProperty(dao::PropertyOwner::database(), name))
                write(database, name, value);
        }
    });
    // Out of the profile once in the database only.
    for (const auto& [section, key] : moved)
        core::DeleteIniKey(profile, section, key);
}

} // namespace fo::remittance
