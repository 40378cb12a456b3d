// Reads the text form of a reference structure ("*.struct"): database, tables, fields, indexes,
// relations and properties at each level, by indentation.
#pragma once

#include "Structure.h"

#include <QString>
#include <optional>

namespace fo::dao {

class StructureReader {
public:
    // The structure, or nullopt with the first error ("line n: ...") in error.
    static std::optional<Structure> read(const QString& text, QString* error = nullptr);
    static std::optional<Structure> readFile(const QString& path, QString* error = nullptr);
    // Several files read as one (a structure continued by fragments).
    static std::optional<Structure> readFiles(const QStringList& paths, QString* error = nullptr);
};

} // namespace fo::dao
