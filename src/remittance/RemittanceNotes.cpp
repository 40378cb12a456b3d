// Remittance notes as properties of the company database.
#include "remittance/RemittanceNotes.h"

#include "business/RecordServices.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"
#include "platform/win/PrivateProfile.h"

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
        write(*db, nameOf(section, key), value);
}

void DeleteRemittanceNote(const QString& section, const QString& key)
{
    const auto db = noteDatabase();
    if (db && db->findProperty(dao::PropertyOwner::database(), nameOf(section, key)))
        db->deleteProperty(dao::PropertyOwner::database(), nameOf(section, key));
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
    for (const QString& section : { QStringLiteral("DossiersRemise"), QStringLiteral("RemisesNonTransmises") }) {
        const QStringList keys = ini.keys(section);
        for (const QString& key : keys) {
            const QString name = nameOf(section, key.trimmed());
            if (!database.findProperty(dao::PropertyOwner::database(), name))
                write(database, name, core::ReadCompanyIni(section, key.trimmed()));
            core::DeleteIniKey(profile, section, key);
        }
    }
}

} // namespace fo::remittance
