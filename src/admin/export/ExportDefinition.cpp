// Export definitions: their table, their field entries and their checks.
#include "admin/export/ExportDefinition.h"

#include "platform/win/CodePage.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"

#include <QDir>
#include <QFileInfo>

namespace fo::admin {

namespace {

// Separates the caption, the "(length)" and the "[format]" inside one field entry.
const QChar tabChar(u'\t');

// Required, but an empty text is allowed and is also the default, so a row added without this
// value still saves. The default is written as a quoted expression.
dao::Field exportTextField(const QString& name, int type, int size = 0)
{
    dao::Field f(name, type, size);
    f.Required = true;
    f.AllowZeroLength = true;
    f.DefaultValue = QStringLiteral("\"\"");
    return f;
}

// The layout of the definitions table. Each field and the table get a "NomClair" property; the
// table's is not empty, so choosableTables lists this table too. The unique primary index "Nom" is
// what load, write and remove seek on.
dao::TableDef exportTable()
{
    dao::TableDef t;
    t.Name = ExportStore::tableName();
    dao::Field nom(QStringLiteral("Nom"), dao::dbText, 30);
    // "Nom" is required with an empty default but without AllowZeroLength, unlike the other text
    // fields.
    nom.Required = true;
    nom.DefaultValue = QStringLiteral("\"\"");
    t.Fields.push_back(nom);
    t.Fields.push_back(exportTextField(QStringLiteral("Table"), dao::dbText, 40));
    t.Fields.push_back(exportTextField(QStringLiteral("TypeExport"), dao::dbText, 1));
    t.Fields.push_back(exportTextField(QStringLiteral("FichierExporte"), dao::dbText, 50));
    dao::Field entete(QStringLiteral("EnEntete"), dao::dbBoolean);
    entete.Required = true;
    t.Fields.push_back(entete);
    t.Fields.push_back(exportTextField(QStringLiteral("Separateur"), dao::dbText, 6));
    dao::Field suppression(QStringLiteral("Suppression"), dao::dbBoolean);
    suppression.Required = true;
    t.Fields.push_back(suppression);
    t.Fields.push_back(exportTextField(QStringLiteral("NomAccess"), dao::dbText, 40));
    t.Fields.push_back(exportTextField(QStringLiteral("ListeChamps"), dao::dbMemo));
    t.Fields.push_back(exportTextField(QStringLiteral("Filtre"), dao::dbMemo));
    t.Fields.push_back(exportTextField(QStringLiteral("Tris"), dao::dbMemo));
    for (dao::Field& f : t.Fields)
        f.Properties.push_back({QStringLiteral("NomClair"), dao::dbText, vb::Variant(f.Name)});
    t.Properties.push_back({QStringLiteral("NomClair"), dao::dbText, vb::Variant(QStringLiteral("Export"))});
    dao::Index primary;
    primary.Name = QStringLiteral("Nom");
    primary.Fields = {{QStringLiteral("Nom"), false}};
    primary.Primary = true;
    primary.Unique = true;
    t.Indexes.push_back(primary);
    return t;
}

// The "NomClair" property of the field, trimmed, or the field's own name when that property is
// missing or blank.
QString displayName(const dao::Field& f)
{
    const dao::Property* p = dao::findProperty(f.Properties, QStringLiteral("NomClair"));
    const QString name = p ? p->Value.toString().trimmed() : QString();
    return name.isEmpty() ? f.Name : name;
}

} // namespace

// make("Date", "6", "JJMMAA") gives "Date<TAB>(6)<TAB>[JJMMAA]". With no format the entry ends
// with the tab: "Nom<TAB>(30)<TAB>".
QString FieldEntry::make(const QString& caption, const QString& length, const QString& format)
{
    QString e = caption + tabChar + QLatin1Char('(') + length + QLatin1Char(')') + tabChar;
    if (!format.isEmpty())
        e += QLatin1Char('[') + format + QLatin1Char(']');
    return e;
}

// The default width of each field type. Text uses the field's effective size, memo is capped at
// 255, and a type not listed gets an empty "()" length.
QString FieldEntry::forField(const QString& caption, const dao::Field& field)
{
    switch (field.Type) {
    case dao::dbBoolean:
        return make(caption, QStringLiteral("2"), {});
    case dao::dbByte:
    case dao::dbInteger:
        return make(caption, QStringLiteral("6"), {});
    case dao::dbLong:
        return make(caption, QStringLiteral("8"), {});
    case dao::dbCurrency:
    case dao::dbSingle:
    case dao::dbDouble:
        return make(caption, QStringLiteral("15"), {});
    case dao::dbDate:
        return make(caption, QStringLiteral("6"), QStringLiteral("JJMMAA"));
    case dao::dbText:
    case 11:
        return make(caption, QString::number(field.effectiveSize()), {});
    case dao::dbMemo:
        return make(caption, QStringLiteral("255"), {});
    default:
        return make(caption, {}, {});
    }
}

// Everything before the first tab, trimmed; an entry without a tab is its own caption.
QString FieldEntry::caption(const QString& entry)
{
    const int t = entry.indexOf(tabChar);
    return (t < 0 ? entry : entry.left(t)).trimmed();
}

// The "(" is looked for only after the first tab, so a caption holding a parenthesis is not read
// as the length; a missing tab, "(" or ")" gives an empty text.
QString FieldEntry::lengthText(const QString& entry)
{
    const int t = entry.indexOf(tabChar);
    const int open = t < 0 ? -1 : entry.indexOf(QLatin1Char('('), t);
    const int close = open < 0 ? -1 : entry.indexOf(QLatin1Char(')'), open);
    return close < 0 ? QString() : entry.mid(open + 1, close - open - 1).trimmed();
}

// An unreadable, zero or negative length gives 0.
int FieldEntry::length(const QString& entry)
{
    bool ok = false;
    const int n = lengthText(entry).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

namespace {

// Where the "[" of the format is: just after the tab that follows the length, so that a caption
// holding a bracket is not taken for it; -1 when the entry has no format.
int formatOpening(const QString& entry)
{
    const int first = entry.indexOf(tabChar);
    const int second = first < 0 ? -1 : entry.indexOf(tabChar, first + 1);
    // With both tabs present, the "[" must come right after the second one: in
    // "Nom<TAB>(30)<TAB>[X]" the tabs are at 3 and 8, so the format opens at 9.
    if (second >= 0)
        return entry.indexOf(QLatin1Char('['), second) == second + 1 ? second + 1 : -1;
    // An entry without the tab after its length: the "[" just after the ")".
    const int open = first < 0 ? -1 : entry.indexOf(QLatin1Char('('), first);
    const int close = open < 0 ? -1 : entry.indexOf(QLatin1Char(')'), open);
    if (close < 0)
        return -1;
    return entry.indexOf(QLatin1Char('['), close) == close + 1 ? close + 1 : -1;
}

} // namespace

QString FieldEntry::format(const QString& entry)
{
    const int open = formatOpening(entry);
    if (open < 0)
        return {};
    // Up to the last "]": the format itself may hold one.
    const int close = entry.lastIndexOf(QLatin1Char(']'));
    // When no "]" comes after the "[", the rest of the entry is taken as the format.
    return (close <= open ? entry.mid(open + 1) : entry.mid(open + 1, close - open - 1)).trimmed();
}

QString FieldEntry::formatRefusal(const QString& format)
{
    // "}{" separates the entries inside the stored "ListeChamps" (see split), so an entry holding
    // it would read back as two.
    if (format.contains(QStringLiteral("}{")))
        return QStringLiteral("!#Le format ne peut pas contenir les caractères }{,@qui séparent les zones de la sélection.");
    return {};
}

QString FieldEntry::withLength(const QString& entry, const QString& length)
{
    const int t = entry.indexOf(tabChar);
    const int open = t < 0 ? -1 : entry.indexOf(QLatin1Char('('), t);
    const int close = open < 0 ? -1 : entry.indexOf(QLatin1Char(')'), open);
    if (close < 0)
        return entry;
    // Only the text between the parentheses changes, and the caption is trimmed:
    // withLength("Nom<TAB>(30)<TAB>", "40") gives "Nom<TAB>(40)<TAB>". An entry with no "(...)"
    // after its tab is returned as it is.
    return entry.left(t).trimmed() + entry.mid(t, open + 1 - t) + length.trimmed() + entry.mid(close);
}

QString FieldEntry::withFormat(const QString& entry, const QString& format)
{
    const int open = formatOpening(entry);
    // The old format is cut off at its "[" and the tab before it is kept; an empty format leaves
    // the entry without one.
    QString e = open < 0 ? entry : entry.left(open);
    const QString f = format.trimmed();
    if (!f.isEmpty())
        e += QLatin1Char('[') + f + QLatin1Char(']');
    // The length grows to fit the format: withFormat("Date<TAB>(4)<TAB>", "JJMMAA") gives
    // "Date<TAB>(6)<TAB>[JJMMAA]". A longer length is kept as it is.
    if (f.size() > length(e))
        e = withLength(e, QString::number(f.size()));
    return e;
}

QStringList FieldEntry::split(const QString& stored)
{
    // A blank stored text gives no entries rather than one empty entry.
    if (stored.trimmed().isEmpty())
        return {};
    return stored.split(QStringLiteral("}{"));
}

void ExportStore::EnsureExportTable(dao::Database& company)
{
    // A missing table is created with the current layout. An existing one is only rebuilt when it
    // still has "NomUtilise"; otherwise it is left alone.
    if (!company.tableExists(tableName())) {
        company.appendTableDef(exportTable());
        return;
    }
    if (!company.tableDef(tableName()).field(QStringLiteral("NomUtilise")))
        return;
    // The older layout: its definitions are carried into the new table, in one transaction, so a
    // failure leaves the old table as it was.
    struct Row {
        std::vector<std::pair<QString, vb::Variant>> values;
    };
    std::vector<Row> rows;
    const dao::TableDef fresh = exportTable();
    {
        // The old rows are first copied into memory, keeping only the non-null fields whose names
        // the new layout shares. The snapshot is destroyed at the end of this block, before its
        // table is deleted.
        auto rs = company.OpenRecordset(tableName(), dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            Row row;
            for (const dao::Field& f : fresh.Fields)
                if (rs->fieldIndex(f.Name) >= 0 && !rs->value(f.Name).isNull())
                    row.values.emplace_back(f.Name, rs->value(f.Name));
            rows.push_back(std::move(row));
        }
    }
    dao::Workspace& ws = company.workspace();
    ws.BeginTrans();
    try {
        company.deleteTableDef(tableName());
        company.appendTableDef(fresh);
        auto rs = company.OpenRecordset(tableName(), dao::dbOpenTable);
        for (const Row& row : rows) {
            rs->AddNew();
            for (const auto& [name, value] : row.values) {
                const dao::Field* f = fresh.field(name);
                // Texts are cut to the new column size, so an old value longer than its new column
                // is shortened rather than refused.
                rs->setValue(name, f->Type == dao::dbText ? vb::Variant(value.toString().left(f->Size)) : value);
            }
            rs->Update();
        }
        rs->Close();
        ws.CommitTrans();
    } catch (...) {
        // The rollback restores the old table and its rows; the error is then thrown on to the
        // caller.
        ws.Rollback();
        company.refresh();
        throw;
    }
}

std::optional<ExportDefinition> ExportStore::load(dao::Database& company, const QString& nom)
{
    auto rs = company.OpenRecordset(tableName(), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("Nom"));
    // The name is trimmed before the seek, as write trims it when storing, so " Clients " finds
    // "Clients".
    rs->Seek(QStringLiteral("="), nom.trimmed());
    if (rs->NoMatch())
        return std::nullopt;
    auto text = [&](const char* field) {
        const vb::Variant v = rs->value(QLatin1String(field));
        // A Null field reads as an empty text.
        return v.isNull() ? QString() : v.toString();
    };
    ExportDefinition d;
    d.nom = text("Nom");
    d.table = text("Table");
    d.typeExport = text("TypeExport");
    d.fichierExporte = text("FichierExporte");
    d.enEntete = rs->value(QStringLiteral("EnEntete")).toBool();
    d.separateur = text("Separateur");
    d.suppression = rs->value(QStringLiteral("Suppression")).toBool();
    d.nomAccess = text("NomAccess");
    d.champs = FieldEntry::split(text("ListeChamps"));
    d.filtre = text("Filtre");
    d.tris = text("Tris");
    return d;
}

QStringList ExportStore::names(dao::Database& company)
{
    QStringList out;
    // From the first name on: choosing the index leaves the cursor where the table had it.
    auto rs = company.OpenRecordset(QStringLiteral("SELECT Nom FROM [Export] ORDER BY Nom"), dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        out << rs->value(QStringLiteral("Nom")).toString();
    return out;
}

// With no read given, the definition is written without any check. Otherwise read holds the
// definition as the form loaded it, or an empty optional for a new one. The save goes through only
// if the stored record still equals that.
bool ExportStore::save(dao::Database& company, const ExportDefinition& d,
                       const std::optional<std::optional<ExportDefinition>>& read)
{
    if (!read)
        return write(company, d);
    // The form loaded under another name: a copy, whose name must still be free.
    std::optional<ExportDefinition> expected = *read;
    // Loaded as "A" and saved as "B": expected is emptied, so the save fails when "B" already
    // exists. A change of case alone still counts as the same definition.
    if (expected && expected->nom.trimmed().compare(d.nom.trimmed(), Qt::CaseInsensitive) != 0)
        expected.reset();
    // Read and written in one transaction: no other station's save comes in between.
    dao::Workspace& ws = company.workspace();
    ws.BeginTrans();
    try {
        // Any difference, a record another station changed, created or deleted, rolls back and
        // returns false with nothing written.
        if (load(company, d.nom) != expected) {
            ws.Rollback();
            return false;
        }
        write(company, d);
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        throw;
    }
    return true;
}

bool ExportStore::write(dao::Database& company, const ExportDefinition& d)
{
    auto rs = company.OpenRecordset(tableName(), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("Nom"));
    // A new record gets its name trimmed and cut to 30 characters; an existing one is edited in
    // place and its stored name is kept.
    rs->Seek(QStringLiteral("="), d.nom.trimmed());
    if (rs->NoMatch()) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Nom"), vb::Variant(d.nom.trimmed().left(30)));
    } else {
        rs->Edit();
    }
    // Each text is cut to its column size: Table 40, TypeExport 1, FichierExporte 50, Separateur
    // 6, NomAccess 40. The memo texts are stored whole.
    rs->setValue(QStringLiteral("Table"), vb::Variant(d.table.left(40)));
    rs->setValue(QStringLiteral("TypeExport"), vb::Variant(d.typeExport.left(1)));
    rs->setValue(QStringLiteral("FichierExporte"), vb::Variant(d.fichierExporte.left(50)));
    rs->setValue(QStringLiteral("EnEntete"), vb::Variant(d.enEntete));
    rs->setValue(QStringLiteral("Separateur"), vb::Variant(d.separateur.left(6)));
    rs->setValue(QStringLiteral("Suppression"), vb::Variant(d.suppression));
    rs->setValue(QStringLiteral("NomAccess"), vb::Variant(d.nomAccess.left(40)));
    rs->setValue(QStringLiteral("ListeChamps"), vb::Variant(FieldEntry::joined(d.champs)));
    rs->setValue(QStringLiteral("Filtre"), vb::Variant(d.filtre));
    rs->setValue(QStringLiteral("Tris"), vb::Variant(d.tris));
    rs->Update();
    return true;
}

bool ExportStore::remove(dao::Database& company, const QString& nom)
{
    auto rs = company.OpenRecordset(tableName(), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("Nom"));
    // false when no definition has that name.
    rs->Seek(QStringLiteral("="), nom.trimmed());
    if (rs->NoMatch())
        return false;
    rs->Delete();
    return true;
}

QString ExportChecks::tableOf(dao::Database& company, const QString& name)
{
    // Compared upper-cased, so the match ignores case; the database's own spelling of the first
    // matching table is returned. A blank name gives an empty text.
    const QString wanted = name.trimmed().toUpper();
    if (wanted.isEmpty())
        return {};
    for (const QString& t : company.tableNames())
        if (t.toUpper() == wanted)
            return t;
    return {};
}

QStringList ExportChecks::choosableTables(dao::Database& company)
{
    QStringList out;
    for (const QString& t : company.tableNames()) {
        // Names beginning with SYS or MSYS are passed over, as are tables without a non-blank
        // "NomClair". The names kept are returned upper-cased.
        if (t.startsWith(QLatin1String("SYS"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("MSYS"), Qt::CaseInsensitive))
            continue;
        const dao::TableDef& def = company.tableDef(t);
        const dao::Property* p = dao::findProperty(def.Properties, QStringLiteral("NomClair"));
        if (p && !p->Value.toString().trimmed().isEmpty())
            out << t.toUpper();
    }
    return out;
}

QString ExportChecks::fieldOfCaption(dao::Database& company, const QString& table, const QString& caption)
{
    const QString wanted = caption.trimmed();
    const QString real = tableOf(company, table);
    if (wanted.isEmpty() || real.isEmpty())
        return {};
    for (const dao::Field& f : company.tableDef(real).Fields)
        if (f.Name.compare(wanted, Qt::CaseInsensitive) == 0 || displayName(f) == wanted)
            return f.Name;
    return {};
}

std::optional<ExportMessage> ExportChecks::checkDefinition(dao::Database& company, const ExportDefinition& d,
                                                           const std::function<bool(const QString&)>& askCreateFolder,
                                                           const QString& baseFolder)
{
    // The checks run in order and stop at the first fault: the table is named, then it exists,
    // then each entry reads back, then the texts can be encoded, and last the target name.
    if (d.table.trimmed().isEmpty())
        return ExportMessage {QStringLiteral("!#Vous devez saisir le nom de la table à exporter."), 1};
    if (tableOf(company, d.table).isEmpty())
        return ExportMessage {QStringLiteral("!#Le nom de la table n'est pas valide."), 1};
    // Whatever path filled the selection: an entry that would not read back is not stored.
    for (const QString& entry : d.champs) {
        if (const QString caption = FieldEntry::caption(entry); caption.contains(QStringLiteral("}{")))
            return ExportMessage {QStringLiteral("!#Le libellé de la zone ") + caption
                + QStringLiteral(" contient les caractères }{,@qui séparent les zones de la sélection :@cette zone ne peut être exportée.")};
        if (const QString refusal = FieldEntry::formatRefusal(entry); !refusal.isEmpty())
            return ExportMessage {refusal, 9};
    }
    // A text file is Windows-1252: a separator or a format it cannot carry would write "?".
    if (d.typeExport == QLatin1String("P") || d.typeExport == QLatin1String("D") || d.typeExport == QLatin1String("F")) {
        // Only a "D" export writes its separator, so the separator is encoded only for that type;
        // each entry's format is encoded for "P", "D" and "F".
        if (d.typeExport == QLatin1String("D"))
            if (const win::Cp1252Bytes bytes = win::encodeCp1252(d.separateur); !bytes.ok())
                return ExportMessage {QStringLiteral("!#Le séparateur ne peut pas être écrit dans le fichier :@") + bytes.refusal, 5};
        for (const QString& entry : d.champs)
            if (const win::Cp1252Bytes bytes = win::encodeCp1252(FieldEntry::format(entry)); !bytes.ok())
                return ExportMessage {QStringLiteral("!#Le format de la zone ") + FieldEntry::caption(entry)
                        + QStringLiteral(" ne peut pas être écrit dans le fichier :@") + bytes.refusal,
                    9};
    }
    return checkTargetName(d, baseFolder, askCreateFolder);
}

std::optional<ExportMessage> ExportChecks::checkTargetName(const ExportDefinition& d, const QString& baseFolder,
                                                           const std::function<bool(const QString&)>& askCreateFolder)
{
    const bool access = d.typeExport == QLatin1String("A");
    const QString x = access ? QStringLiteral("de la table") : QStringLiteral("du fichier");
    const QString name = d.fichierExporte.trimmed();
    if (name.isEmpty())
        return ExportMessage {QStringLiteral("!#Vous devez renseigner le nom ") + x + QStringLiteral(" à exporter ."), 3};
    if (access) {
        // For "A" the name is a table name, so a dot, a colon or either slash refuses it.
        for (const char* c : {".", ":", "\\", "/"})
            if (name.contains(QLatin1String(c)))
                return ExportMessage {QStringLiteral("!#Le nom ") + x + QStringLiteral(" ne peut pas contenir le caractère '")
                        + QLatin1String(c) + QStringLiteral("' "), 3};
        return std::nullopt;
    }
    // Before any folder is made: a refused name (a ".." among its folders) leaves nothing behind.
    if (name.count(QLatin1Char('.')) > 1)
        return ExportMessage {QStringLiteral("!#Un nom de fichier ne peut pas contenir plusieurs points ."), 3};
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut >= 0) {
        QString folder = path.left(cut + 1);
        // A relative folder is taken under baseFolder: "Export/clients.txt" asks for baseFolder's
        // "Export/" when that folder is missing. A folder of three characters or fewer, such as
        // "C:/", is neither tested nor made.
        if (QDir::isRelativePath(folder) && !baseFolder.isEmpty())
            folder = QDir(baseFolder).filePath(folder);
        if (folder.size() > 3 && !QFileInfo(folder).isDir()) {
            // A declined or missing prompt gives a message with an empty text.
            if (!askCreateFolder || !askCreateFolder(folder))
                return ExportMessage {QString(), 3};
            if (!CreeRepertoire(folder))
                return ExportMessage {QStringLiteral("!#Le nom ") + x + QStringLiteral(" n'est pas valide."), 3};
        }
    }
    return std::nullopt;
}

bool ExportChecks::CreeRepertoire(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes become slashes and every missing level is created; mkpath also returns true for
    // a folder that already exists. An empty path gives false.
    return !p.isEmpty() && QDir().mkpath(p);
}

} // namespace fo::admin
