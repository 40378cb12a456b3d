// The structure check of a company database against its reference.
#include "admin/reorganisation/StructureAlignment.h"

#include "platform/dao/Connection.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace fo::admin {

using dao::Database;
using dao::Field;
using dao::Index;
using dao::Property;
using dao::PropertyOwner;
using dao::TableDef;

namespace {

// Names of tables, fields, indexes and counters are compared case-insensitively throughout.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool textual(const Field& f) { return f.Type == dao::dbText || f.Type == dao::dbMemo; }

// Size counts only for Text fields, and AllowZeroLength only for Text and Memo. The default value
// must match exactly as text. Callers compare fields position by position, so a moved field fails
// the match.
bool sameCharacteristics(const Field& a, const Field& b)
{
    return sameName(a.Name, b.Name) && a.Type == b.Type && (a.Type != dao::dbText || a.effectiveSize() == b.effectiveSize())
        && a.Attributes == b.Attributes && a.Required == b.Required && a.DefaultValue == b.DefaultValue
        && (!textual(a) || a.AllowZeroLength == b.AllowZeroLength);
}

QString indexKey(const Index& x)
{
    // The index name is not part of the key, and a primary index always gets "|U". For example, a
    // primary index on Code gives "CODE|P|U" whether or not its Unique flag is set.
    return x.fieldsText().toUpper() + (x.Primary ? QStringLiteral("|P") : QString()) + ((x.Unique || x.Primary) ? QStringLiteral("|U") : QString());
}

// The value the rows of a required field get where they hold none, as SQLite text.
QString fillLiteral(const Field& f)
{
    const QString d = f.DefaultValue.trimmed();
    // A default wrapped in matching quotes, double or single, becomes a quoted text without them.
    // For example, "N" becomes the quoted text N; a default like "N' is not matched here.
    if (d.size() >= 2 && (d.startsWith(QLatin1Char('"')) || d.startsWith(QLatin1Char('\''))) && d.endsWith(d.front()))
        return dao::quoteText(d.mid(1, d.size() - 2));
    // Boolean defaults give -1 for True or Yes and 0 for False or No, in any case.
    if (d.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || d.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("-1");
    if (d.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || d.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("0");
    // A numeric default is kept as written even for a Text field, so a default of 12 stays an
    // unquoted 12.
    bool number = false;
    d.toDouble(&number);
    if (number)
        return d;
    // Any other non-empty default is quoted for Text and Memo fields. A non-numeric default on any
    // other type falls through to 0.
    if (!d.isEmpty() && textual(f))
        return dao::quoteText(d);
    // An empty default gives '' for text fields and 0 otherwise.
    return textual(f) ? QStringLiteral("''") : QStringLiteral("0");
}

const Property* prop(const std::vector<Property>& list, const char* name) { return dao::findProperty(list, QLatin1String(name)); }

void setOrAppend(Database& db, const PropertyOwner& owner, const Property& p)
{
    // Sets the property when it exists and appends it otherwise. Any std::exception is swallowed,
    // so the property is simply compared again at the next check.
    try {
        if (db.findProperty(owner, p.Name))
            db.setProperty(owner, p.Name, p.Value);
        else
            db.appendProperty(owner, p);
    } catch (const std::exception&) {
        // Left for the next check.
    }
}

} // namespace

StructureAlignment::StructureAlignment(StructureCheckHooks hooks) : m_hooks(std::move(hooks)) {}

int StructureAlignment::ask(const QString& text, const QString& title, const QString& buttons) const
{
    // With no ask hook every answer is 0, so convertNow puts the conversion off.
    return m_hooks.ask ? m_hooks.ask(text, title, buttons) : 0;
}

void StructureAlignment::step() const
{
    if (m_hooks.step)
        m_hooks.step();
}

// The file name is kept and the folder moves one level up; for example, /d/c/Vestrel.mdb gives
// /d/Vestrel.mdb.
QString StructureAlignment::referencePath(const QString& targetPath)
{
    const QFileInfo info(targetPath);
    return QFileInfo(info.absolutePath()).absolutePath() + QLatin1Char('/') + info.fileName();
}

// Attached tables are left out, so a linked table is never created or rebuilt in the target.
// Relations and database-level properties go with the tables.
dao::Structure StructureAlignment::readStructure(Database& reference)
{
    dao::Structure s;
    s.name = QFileInfo(reference.Name()).completeBaseName();
    reference.refresh();
    for (const QString& name : reference.tableNames()) {
        const TableDef& t = reference.tableDef(name);
        if (!t.isAttached())
            s.tables.push_back(t);
    }
    s.relations = reference.relations();
    s.properties = reference.properties(PropertyOwner::database());
    return s;
}

// Counts every table's fields and indexes, attached tables included; structureCheck uses the
// result as the progress maximum.
int StructureAlignment::CountStructure(Database& database)
{
    int count = 0;
    for (const QString& name : database.tableNames()) {
        const TableDef& t = database.tableDef(name);
        count += int(t.Fields.size() + t.Indexes.size());
    }
    return count;
}

void StructureAlignment::AssignFieldPriorities(Database& db, const QString& table, const QString& field, const std::vector<int>& levels,
                                               const std::function<void(const QString&)>& report)
{
    // Levels 0 to 2 become bits 1, 2 and 4, and other levels are ignored. For example, {0, 2}
    // gives 5 and {3} gives 0, while an empty list gives 7. The mask is stored as a 16-bit
    // "Priorite".
    int mask = 0;
    for (int level : levels)
        if (level >= 0 && level <= 2)
            mask |= 1 << level;
    if (levels.empty())
        mask = 7;
    try {
        setOrAppend(db, PropertyOwner::ofField(table, field), Property {QStringLiteral("Priorite"), dao::dbInteger, vb::Variant(int16_t(mask))});
    } catch (const vb::RuntimeError& error) {
        if (report)
            report(QStringLiteral("!#") + error.description());
    }
}

void StructureAlignment::EffaceTablesTemporaires(Database& company, const dao::Structure& reference)
{
    for (const QString& name : company.tableNames()) {
        // Only tables whose names start with TMP, in any case, and that the reference does not
        // define are dropped.
        if (!name.startsWith(QLatin1String("TMP"), Qt::CaseInsensitive) || reference.table(name))
            continue;
        try {
            company.deleteTableDef(name);
        } catch (const std::exception&) {
            // Another station's work table in use: dropped by a later reorganisation.
        }
    }
}

void StructureAlignment::CopyRelations(const dao::Structure& reference, Database& target)
{
    // All the target's relations are dropped and then every reference relation is added again.
    // Each failure is ignored, so a relation that cannot be re-added stays absent until a later
    // check.
    for (const dao::Relation& r : target.relations()) {
        try {
            target.deleteRelation(r.Name);
        } catch (const std::exception&) {
        }
    }
    for (const dao::Relation& r : reference.relations) {
        try {
            target.appendRelation(r);
        } catch (const std::exception&) {
        }
    }
}

bool StructureAlignment::convertNow()
{
    // Asked at most once per StructureAlignment object, and structureCheck makes one per file.
    // Only answer 1 (Maintenant) converts, and that answer then holds for every later type change
    // in the file.
    if (!m_asked) {
        m_asked = true;
        ask(QStringLiteral("!#Les caractéristiques de certaines données ont été") + QStringLiteral("@modifiées depuis la dernière version du logiciel.")
                + QStringLiteral("@@Une conversion des données est conseillée."),
            QStringLiteral("Contrôle étendu"), QStringLiteral("&Suite"));
        m_convert = ask(QStringLiteral("?#Attention : selon l'importance des informations déjà") + QStringLiteral("@saisies, ce traitement peut durer plusieurs minutes")
                            + QStringLiteral("@voire plusieurs heures !") + QStringLiteral("@@Vous pouvez choisir de différer ce traitement et")
                            + QStringLiteral("@continuer à travailler normalement ou lancer la") + QStringLiteral("@procédure immédiatement pour toutes les données."),
                        QStringLiteral("Conversion des données"), QStringLiteral("&Maintenant;+-&Différer"))
            == 1;
    }
    return m_convert;
}

void StructureAlignment::CheckStructure(Database& target, const dao::Structure& reference)
{
    target.refresh();
    // Tables go in reference order. A table whose check throws is skipped after a refresh, and the
    // others still run.
    for (const TableDef& t : reference.tables) {
        if (m_hooks.processEvents)
            m_hooks.processEvents();
        try {
            checkTable(target, t);
        } catch (const std::exception&) {
            target.refresh();
        }
    }
    CopyRelations(reference, target);
}

void StructureAlignment::checkTable(Database& target, const TableDef& ref)
{
    // A missing table is created from the reference with Connect cleared, so it is a local table.
    // Its steps are counted at once, and it returns before the metadata and index alignment.
    if (!target.tableExists(ref.Name)) {
        TableDef created = ref;
        created.Connect.clear();
        target.appendTableDef(created);
        for (size_t i = 0; i < ref.Fields.size() + ref.Indexes.size(); ++i)
            step();
        return;
    }
    const TableDef current = target.tableDef(ref.Name);
    // The fields wanted: the reference's in its order (a changed type kept while the conversion
    // is put off), then the table's own extra fields.
    std::vector<Field> wanted;
    for (const Field& f : ref.Fields) {
        const Field* existing = current.field(f.Name);
        Field w = f;
        if (existing) {
            // The existing field's properties are carried over, so alignMetadata compares what the
            // file holds; a new field starts with none and gets the reference's.
            w.Properties = existing->Properties;
            // When a type differs and the conversion is put off, the existing field is kept whole,
            // with its size and flags as well as its type.
            if (existing->Type != f.Type && !convertNow())
                w = *existing;
        } else {
            w.Properties.clear();
        }
        wanted.push_back(w);
    }
    for (const Field& f : current.Fields)
        if (!ref.field(f.Name))
            wanted.push_back(f);

    // Any difference in count or position, a reordering included, moves on to the append or
    // rebuild choice.
    bool same = wanted.size() == current.Fields.size();
    for (size_t i = 0; same && i < wanted.size(); ++i)
        same = sameCharacteristics(wanted[i], current.Fields[i]);
    if (!same) {
        // New fields at the end, without a required field lacking a default, go in place;
        // anything else (a position, a size, a flag, a type) through a rebuild of the table.
        bool appendOnly = wanted.size() > current.Fields.size();
        for (size_t i = 0; appendOnly && i < current.Fields.size(); ++i)
            appendOnly = sameCharacteristics(wanted[i], current.Fields[i]);
        for (size_t i = current.Fields.size(); appendOnly && i < wanted.size(); ++i)
            appendOnly = !wanted[i].Required || !wanted[i].DefaultValue.trimmed().isEmpty();
        if (appendOnly) {
            try {
                for (size_t i = current.Fields.size(); i < wanted.size(); ++i)
                    target.appendField(ref.Name, wanted[i]);
            } catch (const std::exception&) {
                // Fields already appended before the failure are found again by name in rebuild
                // and kept.
                target.refresh();
                rebuild(target, ref, wanted);
            }
        } else {
            rebuild(target, ref, wanted);
        }
    }
    // Only the field steps are counted here; alignIndexes counts one step per reference index.
    for (size_t i = 0; i < ref.Fields.size(); ++i)
        step();
    alignMetadata(target, ref);
    alignIndexes(target, ref);
}

bool StructureAlignment::rebuild(Database& target, const TableDef& ref, const std::vector<Field>& asked)
{
    const TableDef old = target.tableDef(ref.Name);
    // A field another station added since the fields wanted were chosen stays, after them.
    std::vector<Field> wanted = asked;
    for (const Field& f : old.Fields)
        if (std::none_of(wanted.begin(), wanted.end(), [&](const Field& w) { return sameName(w.Name, f.Name); }))
            wanted.push_back(f);
    const QString work = QStringLiteral("Temp_") + ref.Name;
    QString failedField;
    // The first position where wanted and old differ is used only in the failure message.
    for (size_t i = 0; i < wanted.size(); ++i)
        if (i >= old.Fields.size() || !sameCharacteristics(wanted[i], old.Fields[i])) {
            failedField = wanted[i].Name;
            break;
        }
    dao::Workspace& ws = target.workspace();
    dao::Connection& c = target.connection();
    // Rows go by field name; a field new to the table takes its default, or the fill value
    // when it is required.
    auto copyRows = [&](const QString& from, const QString& to) {
        QStringList columns, values;
        const TableDef& source = target.tableDef(from);
        for (const Field& f : wanted) {
            const Field* s = source.field(f.Name);
            // A new optional field takes the table's own default. A required one gets the fill
            // literal, and an existing required one gets COALESCE, so a NULL row gets it too.
            if (!s && !f.Required)
                continue;
            columns << dao::quoteName(f.Name);
            const QString column = s ? dao::quoteName(s->Name) : QString();
            values << (s ? (f.Required ? QStringLiteral("COALESCE(%1, %2)").arg(column, fillLiteral(f)) : column) : fillLiteral(f));
        }
        c.exec(QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM %4")
                   .arg(target.sqlTable(to).qualified(), columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')),
                        target.sqlTable(from).qualified()));
    };
    // A counter never gives a number twice: its next value is read from the old table with a
    // row added and taken away, and given to the new table the same way.
    auto probeRow = [&](const QString& table, const Field* counter, qint64 value) -> qint64 {
        QStringList columns, values;
        // The probe row fills every required non-counter field with its fill literal. It sets the
        // counter explicitly only when one is given; otherwise the engine assigns it.
        for (const Field& f : target.tableDef(table).Fields) {
            if (f.isCounter() && counter && sameName(f.Name, counter->Name)) {
                columns << dao::quoteName(f.Name);
                values << QString::number(value);
            } else if (f.Required && !f.isCounter()) {
                columns << dao::quoteName(f.Name);
                values << fillLiteral(f);
            }
        }
        const QString qualified = target.sqlTable(table).qualified();
        try {
            // When no column needs a value, DEFAULT VALUES is used. A failed insert returns -1,
            // which makes the caller skip the counter.
            c.exec(columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(qualified)
                                     : QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(qualified, columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
        } catch (const std::exception&) {
            return -1;
        }
        qint64 given = -1;
        // The first counter field, or the named one, is read from the probe row; given stays -1
        // when no row is returned.
        for (const Field& f : target.tableDef(table).Fields)
            if (f.isCounter() && given < 0 && (!counter || sameName(f.Name, counter->Name))) {
                dao::Stmt s = c.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = last_insert_rowid()").arg(dao::quoteName(f.Name), qualified));
                if (s.step())
                    given = s.columnInt(0);
            }
        // The probe row is deleted at once, so no data row is added.
        c.exec(QStringLiteral("DELETE FROM %1 WHERE rowid = last_insert_rowid()").arg(qualified));
        return given;
    };
    // Only counter fields present in both old and wanted are gathered. A probe runs only when
    // there is exactly one, and only a next value above 0 is given to the remade table.
    std::vector<std::pair<Field, qint64>> counters;
    try {
        ws.BeginTrans();
        try {
            // The table is copied as the file holds it, read under the write lock: one another
            // station changed since this one read it is left whole, for the next check.
            c.exec(QStringLiteral("UPDATE %1.__fo_counters SET high = high WHERE rowid = -1").arg(target.schema()));
            target.refresh();
            const TableDef& stored = target.tableDef(ref.Name);
            // If the stored fields no longer match the ones the choice was based on, position by
            // position, the raise rolls everything back and shows the failure message.
            if (!std::equal(stored.Fields.begin(), stored.Fields.end(), old.Fields.begin(), old.Fields.end(), sameCharacteristics))
                dao::raise(dao::err::ItemNotFound);
            for (const Field& f : old.Fields)
                for (const Field& w : wanted)
                    if (f.isCounter() && w.isCounter() && sameName(f.Name, w.Name))
                        counters.emplace_back(w, -1);
            if (counters.size() == 1)
                counters[0].second = probeRow(old.Name, nullptr, 0);
            // A Temp_ table left by an earlier attempt is dropped first.
            if (target.tableExists(work))
                target.deleteTableDef(work);
            TableDef temp;
            temp.Name = work;
            temp.Fields = wanted;
            // The old table's properties go to the work table and then to the remade one.
            temp.Properties = old.Properties;
            target.appendTableDef(temp);
            // Drop, recreate and copy back all run inside one transaction, so a failure at any
            // step leaves the original table and its rows in place.
            copyRows(old.Name, work);
            // The engine renames no table: the table is made again and the rows copied back.
            target.deleteTableDef(old.Name);
            TableDef remade = temp;
            remade.Name = ref.Name;
            target.appendTableDef(remade);
            copyRows(work, ref.Name);
            for (const auto& [counter, next] : counters)
                if (next > 0)
                    probeRow(ref.Name, &counter, next);
            target.deleteTableDef(work);
            ws.CommitTrans();
        } catch (...) {
            // Rolls back, then rethrows to the outer catch, which refreshes and shows the table
            // and field.
            ws.Rollback();
            throw;
        }
        target.refresh();
        return true;
    } catch (const std::exception&) {
        target.refresh();
        ask(QStringLiteral("i#Caractéristiques incorrectes :") + QStringLiteral("@@Table   : '") + ref.Name + QStringLiteral("'")
                + QStringLiteral("@Champ : '") + failedField + QStringLiteral("'"),
            QStringLiteral("Information"));
        // checkTable ignores this result; the table simply differs again at the next check.
        return false;
    }
}

void StructureAlignment::alignMetadata(Database& target, const TableDef& ref)
{
    // The snapshot is taken before any write, so incomplete reflects the field as it was on entry.
    const TableDef current = target.tableDef(ref.Name);
    for (const Field& f : ref.Fields) {
        const Field* a = current.field(f.Name);
        if (!a)
            continue;
        const PropertyOwner owner = PropertyOwner::ofField(current.Name, a->Name);
        for (const char* name : {"NomClair", "QelFormat"}) {
            const Property* wanted = prop(f.Properties, name);
            const Property* have = prop(a->Properties, name);
            // NomClair and QelFormat are written as text only when the reference has them and the
            // target lacks them or holds another value.
            if (wanted && (!have || !have->Value.sameAs(wanted->Value)))
                setOrAppend(target, owner, Property {QLatin1String(name), dao::dbText, wanted->Value});
        }
        const Property* wantedPriority = prop(f.Properties, "Priorite");
        const Property* havePriority = prop(a->Properties, "Priorite");
        const bool incomplete = !prop(a->Properties, "NomClair") || !prop(a->Properties, "QelFormat") || !havePriority;
        // If the field lacked any of the three properties, AssignFieldPriorities runs unless
        // Priorite already holds 7. Otherwise it runs only when Priorite differs from the
        // reference's.
        if (wantedPriority && (incomplete ? !havePriority || havePriority->Value.toLong() != 7 : !havePriority->Value.sameAs(wantedPriority->Value)))
            AssignFieldPriorities(target, current.Name, a->Name);
    }
    const Property* name = prop(ref.Properties, "NomClair");
    const Property* have = prop(current.Properties, "NomClair");
    // The table-level NomClair follows the same rule as the fields' ones.
    if (name && (!have || !have->Value.sameAs(name->Value)))
        setOrAppend(target, PropertyOwner::ofTable(current.Name), Property {QStringLiteral("NomClair"), dao::dbText, name->Value});
}

void StructureAlignment::alignIndexes(Database& target, const TableDef& ref)
{
    dao::Workspace& ws = target.workspace();
    // Each index gets its own transaction. A failure is refreshed and skipped, and the step is
    // counted either way.
    for (const Index& x : ref.Indexes) {
        try {
            // An index dropped to be made again comes back if the new one cannot be made.
            ws.BeginTrans();
            try {
                alignIndex(target, ref, x);
                ws.CommitTrans();
            } catch (...) {
                ws.Rollback();
                throw;
            }
        } catch (const std::exception&) {
            target.refresh();
        }
        step();
    }
}

void StructureAlignment::alignIndex(Database& target, const TableDef& ref, const Index& x)
{
    const TableDef current = target.tableDef(ref.Name);
    const Index* have = current.index(x.Name);
    // Indexes are matched by name; one with the same key is left alone, and target indexes absent
    // from the reference are never touched.
    if (have && indexKey(*have) == indexKey(x))
        return;
    if (have)
        target.deleteIndex(ref.Name, have->Name);
    if (x.Primary)
        for (const Index& other : current.Indexes)
            if (other.Primary && !sameName(other.Name, x.Name)) {
                // One primary key per table: the old one stays as a plain index.
                Index plain = other;
                // The demoted index keeps its Unique flag and fields and loses only Primary.
                plain.Primary = false;
                target.deleteIndex(ref.Name, other.Name);
                target.appendIndex(ref.Name, plain);
            }
    target.appendIndex(ref.Name, x);
}

} // namespace fo::admin
