// The throw-away report of a list's current view: sections, elements and script generated from
// the view's columns, on the layout of the model set when it has the column zones.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace fo::lists {

// Element kinds as the report layouts number them.
enum ListReportKind { ReportFrame = 1, ReportLine = 2, ReportText = 204, ReportField = 207 };

struct ListReportElement {
    int kind = ReportText;
    int left = 0, top = 0, right = 0, bottom = 0;
    QString text;
    QString fontName = QStringLiteral("Arial");
    int fontSize = 10;
    int fillColour = -1;
    int textColour = 0;
    QString zone; // zone name, or a field's format
    QString field;
    QString listVariable;
    int alignment = 0;
};

struct ListReportSection {
    QString name;
    QString shortName;
    int bottom = 0;
};

struct ListReportLayout {
    QString script;
    std::vector<ListReportSection> sections;
    std::vector<ListReportElement> elements;
};

struct ListReportColumn {
    double width = 0; // pixels; 0 hidden
    QString title;
    QString format;
    int alignment = 0;
    QString field;
    QString caption; // the field's "NomClair", else its name
};

// "Echeance" gives "Ech": the first three letters of each word, capitalised, joined.
QString ListVariableName(const QString& table);

// The layout for the view. With a model that has no "SYS_VALEURCOL" zone, message gets the
// error to show and the default layout is built.
ListReportLayout GenerateListLayout(const QString& viewName, const QString& table,
    const std::vector<ListReportColumn>& columns, const std::optional<ListReportLayout>& model, QString* message);

} // namespace fo::lists
