// The conversion of a report type description into "ParamRub.Dat".
#pragma once

#include "report/layouts/RubricCatalogue.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace fo::report {

class ConvRubr {
public:
    struct Description {
        QStringList menuLines;
        std::vector<ReportTypeEntry> types;
        QString error; // "" when read
        bool ok() const { return error.isEmpty(); }
    };

    // Columns 1 to 7 hold the keyword, the value starts at column 8; "'" starts a comment.
    static Description parse(const QString& text);
    // The description file as the designer's tool wrote it: OEM code page.
    static QString readOemFile(const QString& path, QString* error);
    // Description text to catalogue file; "" when written, else the French reason.
    static QString convertText(const QString& text, const QString& resultPath);
    static QString convertFile(const QString& descriptionPath, const QString& resultPath);

    // One rubric line: number:name:type:size:blocks:table reference:format.
    static bool parseRubric(const QString& value, Rubric& rubric, QString* error);
};

} // namespace fo::report
