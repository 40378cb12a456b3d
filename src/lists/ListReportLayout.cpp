// The throw-away report of a list's current view.
#include "lists/ListReportLayout.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace fo::lists {

// Splits the name on spaces, dropping empty pieces, and joins the first three letters of each
// word, lowercased with the first letter raised: "Lignes de commande" gives "Lig" + "De" + "Com" =
// "LigDeCom". A word shorter than three letters is kept whole, and an empty or all-space name
// gives an empty string.
QString ListVariableName(const QString& table)
{
    QString out;
    for (const QString& word : table.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString part = word.left(3).toLower();
        out += part.left(1).toUpper() + part.mid(1);
    }
    return out;
}

namespace {

// Builds the report script: the page definition, the list variable bound to the current list, and
// a loop that prints the detail section once per row. The lines are always joined with CRLF; with
// a model the print line is tab-indented and the script ends with CRLF, without one it is indented
// by two spaces and has no final line break.
QString scriptOf(const QString& list, bool model)
{
    QStringList lines = { QStringLiteral("PageDef \"HautPage...BasPage\""), list + QStringLiteral(" = Liste Courante"),
        QStringLiteral("Pour Chaque ") + list,
        (model ? QStringLiteral("\t") : QStringLiteral("  ")) + QStringLiteral("Imprimer Détail"),
        QStringLiteral("Boucler") };
    if (model)
        return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return lines.join(QStringLiteral("\r\n"));
}

// Stands in when there is no usable model. The section bottoms 70, 90 and 140 stack, each section
// ending where the next begins, which addOmittedNote relies on. Besides the title, it holds one
// element per column zone for GenerateListLayout to find by name and copy once per column.
ListReportLayout defaultLayout(const QString& viewName)
{
    ListReportLayout l;
    l.sections = { { QStringLiteral("HautPage"), QStringLiteral("HP"), 70 }, { QStringLiteral("Détail"), QStringLiteral("D"), 90 },
        { QStringLiteral("BasPage"), QStringLiteral("BP"), 140 } };
    ListReportElement title;
    title.kind = ReportText;
    title.left = 10, title.top = 10, title.right = 310, title.bottom = 29;
    title.text = viewName;
    title.fontSize = 14;
    // A view's name longer than its place ends with "…", never cut mid-letter.
    title.ellipsis = true;
    ListReportElement frame;
    frame.kind = ReportFrame;
    frame.zone = QStringLiteral("SYS_CADRECOL");
    frame.left = 10, frame.top = 50, frame.bottom = 100;
    // The band is a copy of the frame, so it keeps the SYS_CADRECOL zone and the frame kind, and
    // GenerateListLayout widens it along with the frame.
    ListReportElement band = frame;
    band.bottom = 68;
    band.fillColour = 0xC0C0C0;
    ListReportElement titles;
    titles.kind = ReportText;
    titles.zone = QStringLiteral("SYS_TITRECOL");
    titles.left = 15, titles.top = 52, titles.bottom = 68;
    ListReportElement value;
    value.kind = ReportField;
    value.zone = QStringLiteral("SYS_VALEURCOL");
    value.left = 15, value.top = 72, value.bottom = 89;
    // Its left and right stay 0 here; each column's separator gets its own position later.
    ListReportElement separator;
    separator.kind = ReportLine;
    separator.zone = QStringLiteral("SYS_SEPARCOL");
    separator.top = 48, separator.bottom = 102;
    l.elements = { title, frame, band, titles, value, separator };
    return l;
}

// Returns the index of the first element whose uppercased zone equals zone and, when kind is 0 or
// more, whose kind matches; -1 when there is none. Only the element's side is uppercased, so
// callers pass zone in capitals: a model zone "sys_valeurcol" matches "SYS_VALEURCOL".
int findZone(const std::vector<ListReportElement>& elements, const QString& zone, int kind = -1)
{
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].zone.toUpper() == zone && (kind < 0 || elements[i].kind == kind))
            return int(i);
    return -1;
}


// The printed table: each column's width, the margin and gap around it, the fonts' sizes, the
// page's orientation and the frame's width.
struct PrintedFit {
    // One width per column, 0 for a hidden column or one left out.
    std::vector<int> widths;
    int margin = 0;
    int gap = 0;
    int valueSize = 10;
    int titleSize = 10;
    bool landscape = false;
    // The frame's width: for each shown column, its width, margin, the 4 units of its separator
    // and gap.
    int total = 0;
    // Columns left out for want of room, named in the print.
    std::vector<bool> omitted;
};

// The narrowest a long free text is cut to.
constexpr int ShortestCutWidth = 60;

// Measures each shown column once, then tries fonts. At the value zone's own size, the result is
// kept upright when the page is not already turned and frameLeft plus the total fits the portrait
// width. Otherwise the page turns and sizes go down one at a time to SmallestPrintedSize (only the
// base size when it is already smaller), keeping the first that fits. If none fits, the last and
// smallest attempt is narrowed, then trimmed from the right.
PrintedFit fitPrintedColumns(const std::vector<ListReportColumn>& columns, const ListTextMeasure& measure,
    const ListReportElement* title, const ListReportElement* value, int margin, int gap, int frameLeft, bool landscape)
{
    // What each column needs in the zones' own fonts; widths grow with the size of the font.
    std::vector<double> valueNeed(columns.size(), 0), titleNeed(columns.size(), 0);
    for (size_t i = 0; i < columns.size(); ++i) {
        const ListReportColumn& c = columns[i];
        if (c.width == 0)
            continue;
        if (value) {
            // Repeated values are measured only once; the widest is the same either way.
            QSet<QString> measured;
            for (const QString& text : c.texts)
                if (!measured.contains(text)) {
                    measured.insert(text);
                    valueNeed[i] = std::max(valueNeed[i], measure(*value, text));
                }
        }
        if (title)
            titleNeed[i] = measure(*title, c.title);
    }
    // At least 1, so the scales below never divide by zero; a missing zone counts as size 10.
    const int valueBase = std::max(1, value ? value->fontSize : 10);
    const int titleBase = std::max(1, title ? title->fontSize : 10);
    // A glyph's ink may pass its advance by a unit or two.
    constexpr int Slack = 3;
    // Scales fonts, margin and gap together from the value size. Example with value base 10, title
    // base 12, size 8: scale 0.8, title size round(9.6) = 10, margin and gap 5 become 4; a value
    // need of 50.2 becomes 40.16 and a title need of 36 becomes 30, so the width is ceil(40.16) +
    // 3 = 44 and the total grows by 44 + 4 + 4 + 4 = 56.
    const auto attempt = [&](int size) {
        PrintedFit fit;
        const double scale = double(size) / valueBase;
        fit.valueSize = size;
        fit.titleSize = std::max(1, int(std::lround(titleBase * scale)));
        fit.margin = int(std::lround(margin * scale));
        fit.gap = int(std::lround(gap * scale));
        fit.widths.assign(columns.size(), 0);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].width == 0)
                continue;
            const double need
                = std::max(valueNeed[i] * size / valueBase, titleNeed[i] * fit.titleSize / titleBase);
            fit.widths[i] = int(std::ceil(need)) + Slack;
            // The 4 matches the separator's width, placed as position to position + 4 in
            // GenerateListLayout.
            fit.total += fit.widths[i] + fit.margin + 4 + fit.gap;
        }
        return fit;
    };
    PrintedFit fit = attempt(valueBase);
    if (!landscape && frameLeft + fit.total <= PortraitPrintableWidth)
        return fit;
    const int available = LandscapePrintableWidth - frameLeft;
    for (int size = valueBase; size >= std::min(valueBase, SmallestPrintedSize); --size) {
        fit = attempt(size);
        fit.landscape = true;
        if (fit.total <= available)
            return fit;
    }
    // Too wide even so: only long free texts (notes, labels) are narrowed, to one width and no
    // narrower than their title, their texts cut with "…"; amounts, dates, codes and every title
    // stay whole. What still does not fit is left out from the right, and the print says so.
    const double titleScale = double(fit.titleSize) / titleBase;
    std::vector<int> least(columns.size(), 0);
    int fixed = 0;
    std::vector<int> cuttable;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].width == 0)
            continue;
        fixed += fit.margin + 4 + fit.gap;
        const int titleWidth = int(std::ceil(titleNeed[i] * titleScale)) + Slack;
        // A column is cut only if it may be and is wider than ShortestCutWidth. When mayCut is
        // unset, that means the alignment lacks the 0x2 bit. Its floor is the wider of its scaled
        // title and ShortestCutWidth.
        const bool freeText = columns[i].mayCut.value_or(!(columns[i].alignment & 0x2)) && fit.widths[i] > ShortestCutWidth;
        least[i] = freeText ? std::max(titleWidth, ShortestCutWidth) : fit.widths[i];
        // A free text whose floor is already its full width cannot shrink, so it counts as fixed.
        if (least[i] < fit.widths[i])
            cuttable.push_back(fit.widths[i]);
        else
            fixed += fit.widths[i];
    }
    // Shares the room left after fixed columns evenly. Narrow columns keep their whole width, and
    // the rest share one cap. Example with room 300 and widths 80, 150 and 200: 80 × 3 = 240 fits,
    // leaving 220; 150 × 2 = 300 does not, so the cap is 110. If every width fits, the cap is the
    // largest and nothing narrows.
    std::sort(cuttable.begin(), cuttable.end());
    int room = std::max(0, available - fixed);
    int cap = cuttable.empty() ? 0 : cuttable.back();
    for (size_t k = 0; k < cuttable.size(); ++k) {
        const int left = int(cuttable.size() - k);
        if (cuttable[k] * left > room) {
            cap = room / left;
            break;
        }
        room -= cuttable[k];
    }
    fit.total = 0;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].width != 0) {
            // The floor wins over the cap, so the total can still pass the room available;
            // omission below handles what is left over.
            fit.widths[i] = std::max(least[i], std::min(fit.widths[i], cap));
            fit.total += fit.widths[i] + fit.margin + 4 + fit.gap;
        }
    fit.omitted.assign(columns.size(), false);
    // Goes from the rightmost column and stops as soon as the total fits; hidden columns are
    // skipped.
    for (size_t i = columns.size(); i-- > 0 && fit.total > available;) {
        if (columns[i].width == 0)
            continue;
        // The first column stays, whatever its width: a print of nothing tells nothing.
        bool before = false;
        for (size_t j = 0; j < i; ++j)
            before = before || columns[j].width != 0;
        if (!before)
            break;
        fit.omitted[i] = true;
        fit.total -= fit.widths[i] + fit.margin + 4 + fit.gap;
        fit.widths[i] = 0;
    }
    return fit;
}

// The lines a text takes when broken at its spaces to an element's width.
int wrappedLines(const ListTextMeasure& measure, const ListReportElement& e, const QString& text)
{
    // Breaks greedily: a word joins the line while the measured line stays within the width (at
    // least 1). A single word wider than that still takes one line, and an empty text counts as
    // one line.
    const double width = std::max(1, e.right - e.left);
    int lines = 1;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && measure(e, longer) > width) {
            ++lines;
            line = word;
        } else {
            line = longer;
        }
    }
    return lines;
}

// The columns a table too wide leaves out, named at the foot of each page, on as many lines as
// they take: the page foot (else the first section) grows below what it holds to give them room.
void addOmittedNote(ListReportLayout& layout, const QStringList& titles, int frameLeft, const ListTextMeasure& measure)
{
    // Stays 0, the first section, when no section is named BasPage.
    size_t section = 0;
    for (size_t k = 0; k < layout.sections.size(); ++k)
        if (layout.sections[k].name.compare(QStringLiteral("BasPage"), Qt::CaseInsensitive) == 0) {
            section = k;
            break;
        }
    // Sections stack, so this section begins at the previous one's bottom, or at 0 for the first.
    // With no sections, both edges are 0.
    const int top = section > 0 ? layout.sections[section - 1].bottom : 0;
    const int bottom = layout.sections.empty() ? 0 : layout.sections[section].bottom;
    ListReportElement note;
    note.kind = ReportText;
    note.left = frameLeft;
    note.right = (layout.landscape ? LandscapePrintableWidth : PortraitPrintableWidth) - 10;
    note.fontSize = 8;
    note.alignment = 0x10; // word break
    note.ellipsis = true;
    note.text = QStringLiteral("Colonnes non imprimées, faute de place : ") + titles.join(QStringLiteral(" ; ")) + QLatin1Char('.');
    // A printed line takes less than two units a point of its font.
    const int height = wrappedLines(measure, note, note.text) * note.fontSize * 2;
    // In the section's free room when nothing of the section lies there, else below what it holds.
    bool free = bottom - top >= height + 4;
    // Any element in any section that overlaps the band from top to top + height + 4 sends the
    // note below the section's content.
    for (const ListReportElement& e : layout.elements)
        free = free && !(e.top < top + height + 4 && e.bottom > top);
    note.top = free ? top + 2 : bottom + 2;
    note.bottom = note.top + height;
    // How far the note's bottom plus 2 passes the section's bottom. Example: not free, bottom 140,
    // height 16: the note spans 142 to 158, so this section and those after it grow by 20, and so
    // do the elements starting at or below 140.
    const int grow = std::max(0, note.bottom + 2 - bottom);
    if (grow > 0) {
        for (size_t k = section; k < layout.sections.size(); ++k)
            layout.sections[k].bottom += grow;
        // With no sections at all, a page foot is made exactly as tall as the note needs.
        if (layout.sections.empty())
            layout.sections.push_back({ QStringLiteral("BasPage"), QStringLiteral("BP"), grow });
        // The note is not yet in the list, so it is not moved.
        for (ListReportElement& e : layout.elements)
            if (e.top >= bottom)
                e.top += grow, e.bottom += grow;
    }
    layout.elements.push_back(note);
}

} // namespace

// A model is used only when it has a value zone. In that case the margin is the value zone's left
// minus the frame's left, and the gap is the separator's left minus the value zone's right.
// Otherwise the default layout is used with 5 and 5 and a frame left of 10. Widths are then
// fitted, the frame is sized, omitted columns are noted, and the columns are laid out left to
// right.
ListReportLayout GenerateListLayout(const QString& viewName, const QString& table,
    const std::vector<ListReportColumn>& columns, const std::optional<ListReportLayout>& model, QString* message,
    const ListTextMeasure& measure)
{
    const QString list = ListVariableName(table);
    ListReportLayout layout;
    int margin = 5, gap = 5;
    int modelFrameLeft = 10;
    bool useModel = false;
    if (model) {
        const int frame = findZone(model->elements, QStringLiteral("SYS_CADRECOL"), ReportFrame);
        const int value = findZone(model->elements, QStringLiteral("SYS_VALEURCOL"));
        const int separator = findZone(model->elements, QStringLiteral("SYS_SEPARCOL"), ReportLine);
        if (value < 0) {
            if (message)
                *message = QStringLiteral("!#La zone \"Valeur de la colonne\" n'est pas définie dans le modèle !");
        } else {
            useModel = true;
            layout = *model;
            // A model with no frame zone counts its frame left as 0, so the margin becomes the
            // value zone's own left.
            modelFrameLeft = frame >= 0 ? model->elements[size_t(frame)].left : 0;
            margin = model->elements[size_t(value)].left - modelFrameLeft;
            gap = separator >= 0 ? model->elements[size_t(separator)].left - model->elements[size_t(value)].right : 5;
            // A missing separator, or one left of the value zone's right edge, falls back to 5.
            if (gap < 0)
                gap = 5;
        }
    }
    if (!useModel) {
        layout = defaultLayout(viewName);
        margin = gap = 5;
        modelFrameLeft = 10;
    }
    layout.script = scriptOf(list, useModel);

    std::vector<ListReportElement>& e = layout.elements;
    const int titleZone = findZone(e, QStringLiteral("SYS_TITRECOL"));
    const int valueZone = findZone(e, QStringLiteral("SYS_VALEURCOL"));
    const int separatorZone = findZone(e, QStringLiteral("SYS_SEPARCOL"));
    // Copies are taken before the zone elements are rewritten by the first column. Later columns
    // start from these copies rather than from the first column's results.
    ListReportElement titleTemplate = titleZone >= 0 ? e[size_t(titleZone)] : ListReportElement();
    ListReportElement valueTemplate = valueZone >= 0 ? e[size_t(valueZone)] : ListReportElement();
    const ListReportElement separatorTemplate = separatorZone >= 0 ? e[size_t(separatorZone)] : ListReportElement();

    std::vector<int> widths(columns.size(), 0);
    std::vector<bool> omitted(columns.size(), false);
    int frameWidth = 0;
    if (measure) {
        const PrintedFit fit = fitPrintedColumns(columns, measure, titleZone >= 0 ? &titleTemplate : nullptr,
            valueZone >= 0 ? &valueTemplate : nullptr, margin, gap, modelFrameLeft, layout.landscape);
        widths = fit.widths;
        // omitted is sized only when fitting reached the narrowing stage; otherwise no column is
        // left out.
        if (fit.omitted.size() == columns.size())
            omitted = fit.omitted;
        margin = fit.margin;
        gap = fit.gap;
        frameWidth = fit.total;
        layout.landscape = fit.landscape;
        // One size for every title and every value, so that a column never mixes two.
        for (const auto& [zone, size] : { std::pair(titleZone, fit.titleSize), std::pair(valueZone, fit.valueSize) })
            if (zone >= 0) {
                e[size_t(zone)].fontSize = size;
                e[size_t(zone)].ellipsis = true;
            }
        // Refreshed so that copies for later columns carry the new size and ellipsis.
        titleTemplate = titleZone >= 0 ? e[size_t(titleZone)] : titleTemplate;
        valueTemplate = valueZone >= 0 ? e[size_t(valueZone)] : valueTemplate;
    } else {
        // Each column adds its screen width, margin, 4 and gap. A table over 700 is scaled down to
        // 700: a total of 1400 gives scale 0.5, a margin of 5 becomes lround(2.5) = 3, and a width
        // of 200 becomes 100.
        double total = 0;
        for (const ListReportColumn& c : columns)
            if (c.width != 0)
                total += c.width + margin + 4 + gap;
        const double scale = total > 700 ? 700.0 / total : 1.0;
        margin = int(std::lround(margin * scale));
        gap = int(std::lround(gap * scale));
        frameWidth = int(std::lround(total * scale));
        for (size_t i = 0; i < columns.size(); ++i)
            widths[i] = int(std::lround(columns[i].width * scale));
    }

    // Frame-zone frames are widened from their own left to the table's width. SYS_DROITECADRECOL
    // elements are anchored at the frame's right edge, measured from the frame left: frames and
    // lines stretch, while other kinds keep their width and move.
    for (ListReportElement& el : e) {
        const QString zone = el.zone.toUpper();
        if (zone == QLatin1String("SYS_CADRECOL") && el.kind == ReportFrame)
            el.right = el.left + frameWidth;
        else if (zone == QLatin1String("SYS_DROITECADRECOL")) {
            const int width = el.right - el.left;
            el.right = modelFrameLeft + frameWidth;
            if (el.kind != ReportFrame && el.kind != ReportLine)
                el.left = el.right - width;
        }
    }

    // The last printed column gets no separator after it.
    int lastShown = -1;
    QStringList left;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].width != 0 && !omitted[i])
            lastShown = int(i);
        if (columns[i].width != 0 && omitted[i]) {
            // Named by its title, else its field's caption, else its field.
            const ListReportColumn& c = columns[i];
            QString name = c.title.simplified();
            if (name.isEmpty())
                name = c.caption.simplified();
            if (name.isEmpty())
                name = c.field.simplified();
            left << name;
        }
    }
    // left can fill only when a measure was given, because omitted stays all false without one, so
    // wrappedLines is never handed an empty measure.
    if (!left.isEmpty())
        addOmittedNote(layout, left, modelFrameLeft, measure);
    // The running left edge. It is unset until the first column fixes it: the first title's left,
    // else the first value's own left, else 0.
    std::optional<int> position;
    bool first = true;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ListReportColumn& c = columns[i];
        if (c.width == 0 || omitted[i])
            continue;
        const int width = widths[i];
        if (titleZone >= 0) {
            // The first column rewrites the zone element in place; every later column appends a
            // copy of the template.
            ListReportElement t = first ? e[size_t(titleZone)] : titleTemplate;
            if (first)
                position = t.left;
            t.kind = ReportText;
            t.zone.clear();
            t.left = *position;
            t.right = *position + width;
            t.text = c.title;
            t.alignment = c.alignment | 4;
            if (first)
                e[size_t(titleZone)] = t;
            else
                e.push_back(t);
        }
        if (valueZone >= 0) {
            // The value takes the title's left, and its right becomes the next position, so title
            // and value always share one width.
            ListReportElement v = first ? e[size_t(valueZone)] : valueTemplate;
            if (position)
                v.left = *position;
            v.kind = ReportField;
            v.right = v.left + width;
            position = v.right;
            v.text = c.caption.isEmpty() ? c.field : c.caption;
            // A field's zone holds the column's format.
            v.zone = c.format;
            v.alignment = c.alignment;
            v.field = c.field;
            v.listVariable = list;
            if (first)
                e[size_t(valueZone)] = v;
            else
                e.push_back(v);
        }
        if (!position)
            position = 0;
        // Example with the value's right at 100, a gap of 5 and a margin of 5: the separator spans
        // 105 to 109 and the next column starts at 114. Without a separator, or after the last
        // column, the gap is skipped and only 4 + margin is added.
        if (separatorZone >= 0 && int(i) != lastShown) {
            ListReportElement s = first ? e[size_t(separatorZone)] : separatorTemplate;
            *position += gap;
            s.left = *position;
            s.right = *position + 4;
            s.zone.clear();
            if (first)
                e[size_t(separatorZone)] = s;
            else
                e.push_back(s);
        }
        *position += 4 + margin;
        first = false;
    }
    return layout;
}

} // namespace fo::lists
