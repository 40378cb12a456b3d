// Creation of "FAX.MDB", the fax settings and the codes of a transmission.
#include "dunning/FaxDatabase.h"

#include "core/data/Profiles.h"
#include "platform/win/CodePage.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/DateTime.h"

#include <QFileInfo>
#include <QHash>

namespace fo::dunning {

namespace {

// Zero-length text is allowed so that empty values, such as trimmed empty archive fields, can be
// stored.
dao::Field text(const QString& name, int size)
{
    dao::Field f(name, dao::dbText, size);
    f.AllowZeroLength = true;
    return f;
}

// A Long with the auto-increment attribute; the database assigns its value when the record is
// added.
dao::Field counter(const QString& name)
{
    dao::Field f(name, dao::dbLong);
    f.Attributes = dao::dbAutoIncrField;
    return f;
}

// A primary index is also unique; every other index is neither.
dao::Index index(const QString& name, const QString& field, bool primary = false)
{
    dao::Index i;
    i.Name = name;
    i.Fields = dao::Index::parseFields(field);
    i.Primary = primary;
    i.Unique = primary;
    return i;
}

// Shared by Journal and Archive, so the field order ArchiveJournal writes matches the order
// LoadArchive reads by position.
std::vector<dao::Field> journalFields()
{
    return { counter("IdFax"), text("NumFax", 30), dao::Field("DateHeureCreat", dao::dbDate),
        dao::Field("DateHeureEnv", dao::dbDate), text("Concepteur", 30), dao::Field("Debit", dao::dbInteger),
        text("Resultat", 50), dao::Field("Page", dao::dbInteger), dao::Field("Tentative", dao::dbInteger),
        dao::Field("Duree", dao::dbInteger), text("IdTiers", 8), text("NomTiers", 30), text("TitreFax", 50) };
}

dao::TableDef table(const QString& name, std::vector<dao::Field> fields, std::vector<dao::Index> indexes)
{
    dao::TableDef t;
    t.Name = name;
    t.Fields = std::move(fields);
    t.Indexes = std::move(indexes);
    return t;
}

} // namespace

std::vector<dao::TableDef> FaxTables()
{
    // A lambda, so each of the two tables gets its own copy of the index list.
    const auto journalIndexes = [] {
        return std::vector<dao::Index> { index("DateHeureCreat", "DateHeureCreat"),
            index("DateHeureEnv", "DateHeureEnv"), index("IdFax", "IdFax", true) };
    };
    return {
        table("Annuaire", { text("Code", 8), text("Nom", 30), text("NumFax", 30) },
            { index("Code", "Code", true) }),
        table("ListeFax",
            { counter("IdFax"), text("NumFax", 30), dao::Field("DateHeureCreat", dao::dbDate),
                dao::Field("DateHeureEnv", dao::dbDate), text("Concepteur", 30), text("FichierPCX", 50),
                text("EnCours", 1), text("IdTiers", 8), text("NomTiers", 30), text("TitreFax", 50),
                dao::Field("Mailing", dao::dbBoolean) },
            { index("Date", "DateHeureEnv"), index("IdFax", "IdFax", true) }),
        table("Journal", journalFields(), journalIndexes()),
        table("Archive", journalFields(), journalIndexes()),
        table("Erreur",
            { counter("IdFax"), text("NumFax", 30), dao::Field("DateHeureCreat", dao::dbDate),
                dao::Field("DateHeureEnv", dao::dbDate), text("Concepteur", 30), text("FichierPCX", 50),
                text("EnCours", 1), text("IdTiers", 8), text("NomTiers", 30), text("TitreFax", 50),
                text("Resultat", 50), dao::Field("Tentative", dao::dbInteger) },
            { index("Date", "DateHeureEnv"), index("IdFax", "IdFax", true) }),
        table("ResultatMailing",
            { text("IdTiers", 8), text("Utilisateur", 20), text("NomTiers", 30), text("TitreFax", 50),
                text("Resultat", 50) },
            { index("Utilisateur", "Utilisateur") }),
        // Who sends a queued fax and since when: a claim left by a stopped station is recovered.
        table("EnvoiFax",
            { dao::Field("IdFax", dao::dbLong), text("Poste", 30), dao::Field("Depuis", dao::dbDate) },
            { index("IdFax", "IdFax", true) }),
    };
}

// Only tables missing from the file are appended, with names compared case-insensitively. Existing
// tables are left as they are, so calling it again on the same file adds nothing.
std::shared_ptr<dao::Database> OpenOrCreateFaxDatabase(dao::Workspace& workspace, const QString& path)
{
    std::shared_ptr<dao::Database> db
        = QFileInfo::exists(path) ? workspace.OpenDatabase(path) : workspace.CreateDatabase(path);
    QStringList existing = db->tableNames();
    for (const dao::TableDef& t : FaxTables()) {
        if (!existing.contains(t.Name, Qt::CaseInsensitive))
            db->appendTableDef(t);
    }
    return db;
}

// Unlisted codes give "Erreur inconnue". 32004 and 32005 both give kFaxCancelled, the text
// PurgeJournal's "ANNUL" style deletes by.
QString FaxErrorText(int code)
{
    static const QHash<int, QString> texts = {
        { 0, kFaxSent },
        { 32000, QStringLiteral("Le numéro ne correspond pas à celui d'un fax") },
        { 32001, QStringLiteral("Aucune réponse du modem") },
        { 32002, QStringLiteral("Numéro de fax manquant") },
        { 32003, QStringLiteral("Le fichier n'est pas valide pour l'émission du fax") },
        { 32008, QStringLiteral("Le fichier n'est pas valide pour l'émission du fax") },
        { 32004, kFaxCancelled },
        { 32005, kFaxCancelled },
        { 32006, QStringLiteral("Trop de numéro pour le fax") },
        { 32007, QStringLiteral("Erreur lors de la connexion au modem") },
        { 32009, QStringLiteral("Le numéro de fax est occupé") },
        { 32012, QStringLiteral("Impossible d'émettre le fax") },
        { 32013, QStringLiteral("Mauvaise référence de fax") },
        { 32014, QStringLiteral("Manque de mémoire") },
        { 32015, QStringLiteral("Fichier introuvable") },
        { 32017, QStringLiteral("Erreur lors de la connexion au port") },
        { 32018, QStringLiteral("Fichier dejà existant") },
        { 32020, QStringLiteral("Nom de fichier invalide") },
        { 32021, QStringLiteral("Port COM invalide") },
        { 32022, QStringLiteral("Impossible accéder au fichier") },
        { 32023, QStringLiteral("Impossible de créer le fichier : Disque plein") },
        { 32024, QStringLiteral("Paramètre invalide") },
        { 32025, QStringLiteral("Impossible d'accéder le port COM") },
        { 32026, QStringLiteral("Port COM hors service") },
        { 32030, QStringLiteral("Dépassement de capacité") },
        { 32031, QStringLiteral("Impossible de créer l'entête de page") },
    };
    return texts.value(code, QStringLiteral("Erreur inconnue"));
}

QString FaxText(const vb::Variant& value)
{
    // Null and Empty both become an empty string instead of a conversion of the variant.
    return value.isNull() || value.isEmpty() ? QString() : value.toString();
}

// Only ASCII digits are kept, so "+33 1 23-45" gives "3312345", without the plus sign.
QString FaxDigits(const QString& number)
{
    QString digits;
    for (QChar c : number)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

int FaxSpeedBits(int speedCode)
{
    // Codes 0 to 5 give 2400 to 14400 in steps of 2400 (code 3 gives 9600); any other code gives
    // 0.
    return speedCode >= 0 && speedCode <= 5 ? 2400 * (speedCode + 1) : 0;
}

QString FaxDateText(vb::Date date)
{
    return vb::toQDateTime(date).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// ENTETE counts as on only for "O", trimmed and in any case. An unreadable TENTATIVE gives 1, and
// a number is clamped to 0..9, so "12" gives 9. An empty UTIL allows only this station, written in
// the /name/ form that allows() matches.
FaxSettings FaxSettings::Read(const QString& profile, const QString& station)
{
    const QString section = QStringLiteral("QELFAX");
    FaxSettings s;
    s.port = core::ReadProfile(profile, section, QStringLiteral("PORT")).trimmed();
    s.pageHeaders = core::ReadProfile(profile, section, QStringLiteral("ENTETE")).trimmed().toUpper() == u"O";
    bool ok = false;
    const int attempts
        = core::ReadProfile(profile, section, QStringLiteral("TENTATIVE")).trimmed().toInt(&ok);
    s.attempts = ok ? std::clamp(attempts, 0, 9) : 1;
    s.prefix = core::ReadProfile(profile, section, QStringLiteral("PREFIXE"));
    s.allowed = core::ReadProfile(profile, section, QStringLiteral("UTIL"));
    if (s.allowed.trimmed().isEmpty())
        s.allowed = u'/' + station + u'/';
    return s;
}

// Returns an empty string on success, otherwise the message of the first refusal or failed write.
QString FaxSettings::Write(const QString& profile) const
{
    const QString section = QStringLiteral("QELFAX");
    const std::pair<QString, QString> values[] = {{QStringLiteral("PORT"), port},
        {QStringLiteral("ENTETE"), pageHeaders ? QStringLiteral("O") : QStringLiteral("N")},
        {QStringLiteral("TENTATIVE"), QString::number(attempts)}, {QStringLiteral("PREFIXE"), prefix},
        {QStringLiteral("UTIL"), allowed}};
    // Every value checked before the first is written: the settings are never saved by halves.
    for (const auto& [key, value] : values)
        if (const win::Cp1252Bytes bytes = win::encodeCp1252(value); !bytes.ok())
            return QStringLiteral("!#Les paramètres du fax n'ont pas été enregistrés.@") + bytes.refusal;
    for (const auto& [key, value] : values)
        if (const win::IoStatus status = core::WriteProfile(profile, section, key, value); !status.ok())
            return QStringLiteral("!#Les paramètres du fax n'ont pas été enregistrés.@") + status.message;
    return {};
}

bool FaxSettings::allows(const QString& station) const
{
    // The station is matched with its slashes, so "P1" does not match "/P10/". The match ignores
    // case, and an empty station is never allowed.
    return !station.isEmpty() && allowed.contains(u'/' + station + u'/', Qt::CaseInsensitive);
}

FaxDestination MakeFaxDestination(const QString& number, const QString& date, const QString& time,
    const QString& name, const QString& title, const QString& thirdParty)
{
    FaxDestination d;
    d.number = FaxDigits(number);
    // A date that parses is rewritten as dd/MM/yyyy, otherwise it is kept as typed. The time is
    // added only after a date, so a time with no date leaves `when` empty.
    if (!date.trimmed().isEmpty()) {
        const auto parsed = vb::parseDate(date.trimmed());
        d.when = parsed ? vb::toQDate(*parsed).toString(QStringLiteral("dd/MM/yyyy")) : date.trimmed();
        if (!time.trimmed().isEmpty())
            d.when += u' ' + time.trimmed();
    }
    d.name = name;
    d.title = title;
    d.thirdParty = thirdParty;
    return d;
}

long QueueFax(dao::Database& db, const NewQueuedFax& fax)
{
    vb::Date planned = fax.created;
    // Days are compared without the time, so a planned hour earlier on the creation day is kept. A
    // planned day before the creation day falls back to the creation time.
    if (fax.planned && fax.planned->datePart() >= fax.created.datePart())
        planned = *fax.planned;
    auto rs = db.OpenRecordset(QStringLiteral("ListeFax"));
    rs->AddNew();
    rs->setValue("NumFax", fax.number);
    rs->setValue("DateHeureCreat", fax.created);
    rs->setValue("DateHeureEnv", planned);
    rs->setValue("Concepteur", fax.station);
    rs->setValue("FichierPCX", fax.pageFile);
    rs->setValue("EnCours", QStringLiteral("N"));
    rs->setValue("IdTiers", fax.thirdParty);
    rs->setValue("NomTiers", fax.name);
    rs->setValue("TitreFax", fax.title);
    rs->setValue("Mailing", fax.mailing);
    rs->Update();
    // Moving to the record just added reads back the IdFax the database assigned.
    rs->setBookmark(rs->LastModified());
    return rs->value("IdFax").toLong();
}

} // namespace fo::dunning
