// A reference database structure held as data: its tables, relations and properties.
#pragma once

#include "TableDef.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace fo::dao {

struct Structure {
    QString name;
    std::vector<Property> properties;
    std::vector<TableDef> tables;
    std::vector<Relation> relations;

    const TableDef* table(const QString& name) const;
};

} // namespace fo::dao
