// The throw-away report of a list's current view: sections, elements and script generated from
// the view's columns, on the layout of the model set when it has the column zones.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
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
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int fillColour = -1;
    int textColour = 0;
    QString zone; // zone name, or a field's format
    QString field;
    QString listVariable;
    int alignment = 0;
    // A text that does not fit is cut with "…", never shrunk nor cut silently.
    bool ellipsis = false;
};

struct ListReportSection {
    QString name;
    QString shortName;
    int bottom = 0;
};

struct ListReportLayout {
    QString script;
    bool landscape = false;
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
    QStringList texts {}; // the values as the list shows them
    // Whether its texts may be cut with "…" in a table too wide: a label, a name or a note may,
    // an amount, a date or a code never. Unset: a wide left-aligned text may.
    std::optional<bool> mayCut {};
};

// The printable width of an A4 page in layout units, upright and turned.
constexpr int PortraitPrintableWidth = 733;
constexpr int LandscapePrintableWidth = 1062;
// The smallest font a table too wide for a turned page is printed in.
constexpr int SmallestPrintedSize = 6;

// The width of a text printed in an element's font, in layout units.
using ListTextMeasure = std::function<double(const ListReportElement& font, const QString& text)>;

// "Echeance" gives "Ech": the first three letters of each word, capitalised, joined.
QString ListVariableName(const QString& table);

// The layout for the view. With a model that has no "SYS_VALEURCOL" zone, message gets the
// error to show and the default layout is built.
// Without a measure each column is as wide as on the screen, the table narrowed to 700. With
// one, each column is as wide as its title and its longest value printed in their zones' fonts;
// a table too wide for the page turns it, then is printed in a smaller font, the same for
// every column; past the smallest font only the long free texts are narrowed (to one width, never
// below their title) and cut with "…", amounts, dates, codes and titles staying whole; the
// columns that still do not fit are left out from the right and named at the foot of the page.
ListReportLayout GenerateListLayout(const QString& viewName, const QString& table,
    const std::vector<ListReportColumn>& columns, const std::optional<ListReportLayout>& model, QString* message,
    const ListTextMeasure& measure = {});

} // namespace fo::lists
