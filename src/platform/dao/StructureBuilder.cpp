// Creates a database, or the missing tables of one, from a reference structure.
#include "StructureBuilder.h"

#include "Database.h"
#include "TransactionScope.h"
#include "Workspace.h"

namespace fo::dao {

std::shared_ptr<Database> StructureBuilder::create(Workspace& workspace, const QString& path, const Structure& structure)
{
    auto db = workspace.CreateDatabase(path);
    complete(*db, structure);
    return db;
}

void StructureBuilder::complete(Database& db, const Structure& s)
{
    // One transaction: a station killed or a change refused half way leaves the database as it was,
    // never a table whose primary key was set aside for one that could not be made.
    TransactionScope transaction(db.workspace());
    for (const Property& p : s.properties)
        if (!db.findProperty(PropertyOwner::database(), p.Name))
            db.appendProperty(PropertyOwner::database(), p);
    for (const TableDef& t : s.tables) {
        if (!db.tableExists(t.Name)) {
            db.appendTableDef(t);
            continue;
        }
        const TableDef existing = db.tableDef(t.Name);
        for (const Field& f : t.Fields) {
            if (!existing.field(f.Name)) {
                db.appendField(t.Name, f);
                continue;
            }
            for (const Property& p : f.Properties)
                if (!db.findProperty(PropertyOwner::ofField(t.Name, f.Name), p.Name))
                    db.appendProperty(PropertyOwner::ofField(t.Name, f.Name), p);
        }
        for (const Index& x : t.Indexes) {
            if (existing.index(x.Name))
                continue;
            // A table has one primary index: the one it has becomes an ordinary index of itself.
            if (x.Primary)
                for (const Index& old : db.tableDef(t.Name).Indexes)
                    if (old.Primary) {
                        Index copy = old;
                        copy.Primary = false;
                        db.deleteIndex(t.Name, old.Name);
                        db.appendIndex(t.Name, copy);
                        break;
                    }
            db.appendIndex(t.Name, x);
        }
        for (const Property& p : t.Properties)
            if (!db.findProperty(PropertyOwner::ofTable(t.Name), p.Name))
                db.appendProperty(PropertyOwner::ofTable(t.Name), p);
    }
    const std::vector<Relation> existing = db.relations();
    for (const Relation& r : s.relations) {
        bool found = false;
        for (const Relation& e : existing)
            found = found || e.Name.compare(r.Name, Qt::CaseInsensitive) == 0;
        if (!found)
            db.appendRelation(r);
    }
    transaction.commit();
}

} // namespace fo::dao
