// The throw-away list report: list variable, default layout, narrowing to 700 and hidden columns.
#include "lists/ListReportLayout.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>

using namespace fo::lists;

namespace {

// Collects pointers to the layout's elements of one kind, in their order in `l.elements`. The
// pointers stay valid only while `l` lives and its element vector is not changed.
std::vector<const ListReportElement*> ofKind(const ListReportLayout& l, int kind)
{
    std::vector<const ListReportElement*> out;
    for (const ListReportElement& e : l.elements)
        if (e.kind == kind)
            out.push_back(&e);
    return out;
}

// Each table name gives a short list variable. The second input mixes cases and contains a space,
// yet still yields a short name.
TEST(ListReportLayout, ListVariableFromTheTable)
{
    EXPECT_EQ(QStringLiteral("Ech"), ListVariableName("Echeance"));
    EXPECT_EQ(QStringLiteral("RegCli"), ListVariableName("reglement CLIENT"));
}

TEST(ListReportLayout, DefaultLayoutWithAHiddenColumn)
{
    // The members are width, title, value format, alignment, field and caption. A width of 0 hides
    // the column ("Caché"), so it gets neither a value field nor a separator.
    const std::vector<ListReportColumn> columns = { { 100, "Tiers", "", 0, "Tiers", "Tiers" },
        { 0, "Caché", "", 0, "Secret", "Secret" }, { 80, "Montant", "#,##0.00", 2, "Montant", "Montant" } };
    // Receives the generator's diagnostics; it must stay empty when the default layout is used
    // without trouble.
    QString message;
    const ListReportLayout l = GenerateListLayout("Standard", "Echeance", columns, std::nullopt, &message);
    EXPECT_EQ(QString(), message);
    // The default script defines the page from the page head to the page foot, points the list
    // variable at the current list and prints the detail section once per element.
    EXPECT_EQ(QStringLiteral("PageDef \"HautPage...BasPage\"\r\nEch = Liste Courante\r\nPour Chaque Ech\r\n  Imprimer "
                             "Détail\r\nBoucler"),
        l.script);
    // The default layout has the page head, detail and page foot sections, the foot ending at 140.
    ASSERT_EQ(3u, l.sections.size());
    EXPECT_EQ(140, l.sections[2].bottom);
    const auto fields = ofKind(l, ReportField);
    ASSERT_EQ(2u, fields.size()); // the hidden column has no value
    // The first field starts at the left margin 15 and spans the column width 100, ending at 115.
    EXPECT_EQ(15, fields[0]->left);
    EXPECT_EQ(115, fields[0]->right);
    EXPECT_EQ(QStringLiteral("Ech"), fields[0]->listVariable);
    // Next column: past the gap, the separator and the margin.
    EXPECT_EQ(115 + 5 + 4 + 5, fields[1]->left);
    // The column's value format is carried into the field's zone.
    EXPECT_EQ(QStringLiteral("#,##0.00"), fields[1]->zone);
    // Two printed columns give exactly one separator line.
    EXPECT_EQ(1u, ofKind(l, ReportLine).size()); // no separator after the last column
    const auto titles = ofKind(l, ReportText);
    ASSERT_EQ(3u, titles.size()); // view name and two titles
    EXPECT_EQ(QStringLiteral("Montant"), titles[2]->text);
    // The amount column's alignment 2 is combined with the flag 4 in its title, giving 6.
    EXPECT_EQ(2 | 4, titles[2]->alignment);
    // The frame's right edge is the left offset 10 plus, per printed column, its width plus 14
    // (gap 5, separator 4, margin 5): 10 + 114 + 94 = 218.
    for (const auto* frame : ofKind(l, ReportFrame))
        EXPECT_EQ(10 + (100 + 14) + (80 + 14), frame->right);
}

TEST(ListReportLayout, WideViewsAreNarrowedTo700)
{
    // Five columns of 286 need 5 × (286 + 14) = 1500 units, more than the 700 allowed.
    std::vector<ListReportColumn> columns(5, { 286, "T", "", 0, "F", "F" });
    const ListReportLayout l = GenerateListLayout("Large", "Echeance", columns, std::nullopt, nullptr);
    // Whatever the nominal total, the frame ends at 10 + 700.
    for (const auto* frame : ofKind(l, ReportFrame))
        EXPECT_EQ(10 + 700, frame->right);
    const auto fields = ofKind(l, ReportField);
    ASSERT_EQ(5u, fields.size());
    // Each width is scaled by 700 / 1500: 286 × 700 / 1500 = 133.47, kept as 133.
    EXPECT_EQ(133, fields[0]->right - fields[0]->left); // 286 * 700 / 1500 rounded
}

// Printed widths: each column as wide as its title and its longest value in their zones' fonts
// (here 0.8 unit a character a point); a table too wide for the upright page turns it, then
// takes a smaller font for every column alike, then narrows its columns, cutting with "…".
TEST(ListReportLayout, PrintedColumnsHoldTheirLongestTextsInOneFontSize)
{
    // The measure counts 0.8 unit per character per point. For example, 12 characters at 10 points
    // measure 96 units.
    const ListTextMeasure measure = [](const ListReportElement& font, const QString& text) {
        return 0.8 * font.fontSize * text.size();
    };
    // Each case gives the number of visible columns, the length of their longest value, and the
    // expected outcome. The outcome covers page orientation, the shared font size, whether columns
    // end up narrower than their texts, and how many columns are printed.
    struct Case {
        const char* what;
        int columns;
        int longest; // characters of the longest value
        bool landscape;
        int valueSize;
        bool narrowed;
        int printed; // the others named as left out
    };
    const Case cases[] = { { "a few columns", 3, 12, false, 10, false, 3 }, { "a wider table", 7, 14, true, 10, false, 7 },
        { "a table too wide turned", 10, 14, true, 8, false, 10 }, { "far too many columns", 30, 20, true, 6, true, 15 } };
    for (const Case& c : cases) {
        std::vector<ListReportColumn> columns;
        for (int i = 0; i < c.columns; ++i) {
            // Every column asks for only 40 units. Its title "Titre i" and its longest value
            // `texts[1]`, a run of W, decide the printed width.
            ListReportColumn column { 40, QStringLiteral("Titre %1").arg(i), "", 0, "F", "F" };
            column.texts = { "x", QString(c.longest, QLatin1Char('W')), "" };
            columns.push_back(column);
        }
        // A hidden column is slipped in at index 1 with a 300-character value. It must neither
        // widen anything nor be printed, so field i maps to column i for i 0 and to i + 1 beyond.
        columns.insert(columns.begin() + 1, { 0, "Caché", "", 0, "S", "S" }); // hidden, no width
        columns[1].texts = { QString(300, QLatin1Char('W')) };
        const ListReportLayout l = GenerateListLayout("Vue", "Echeance", columns, std::nullopt, nullptr, measure);
        EXPECT_EQ(l.landscape, c.landscape) << c.what;
        const auto fields = ofKind(l, ReportField);
        // Only as many fields as the case expects to print are produced; the rest are left out
        // from the right.
        ASSERT_EQ(fields.size(), size_t(c.printed)) << c.what;
        std::vector<const ListReportElement*> titles;
        QString note;
        for (const ListReportElement* t : ofKind(l, ReportText)) {
            // Column titles and the note listing left-out columns are told apart by their leading
            // text.
            if (t->text.startsWith("Titre"))
                titles.push_back(t);
            if (t->text.startsWith("Colonnes non imprimées"))
                note = t->text;
        }
        ASSERT_EQ(titles.size(), size_t(c.printed)) << c.what;
        // Column i must be named in the note exactly when i is at or past the printed count.
        // Matching " Titre i " or " Titre i." keeps "Titre 1" from matching inside "Titre 10".
        for (int i = 0; i < c.columns; ++i)
            EXPECT_EQ(note.contains(QStringLiteral(" Titre %1 ").arg(i)) || note.contains(QStringLiteral(" Titre %1.").arg(i)), i >= c.printed)
                << c.what << ": " << note.toStdString();
        for (size_t i = 0; i < fields.size(); ++i) {
            // Titles and values share one font size in every printed column, and both may be cut
            // with an ellipsis.
            EXPECT_EQ(fields[i]->fontSize, c.valueSize) << c.what;
            EXPECT_EQ(titles[i]->fontSize, c.valueSize) << c.what;
            EXPECT_TRUE(fields[i]->ellipsis && titles[i]->ellipsis) << c.what;
            const int width = fields[i]->right - fields[i]->left;
            EXPECT_EQ(titles[i]->right - titles[i]->left, width) << c.what;
            // The required width is the larger of the longest value and the title. Narrowed cases
            // must fall short of it; the others must reach it.
            const double need = std::max(measure(*fields[i], columns[i == 0 ? 0 : i + 1].texts[1]),
                measure(*titles[i], titles[i]->text));
            if (c.narrowed) {
                EXPECT_LT(width, need) << c.what;
            } else {
                EXPECT_GE(width, need) << c.what;
            }
            if (i > 0) {
                // Printed columns never overlap: each field starts strictly right of the previous
                // one's end.
                EXPECT_GT(fields[i]->left, fields[i - 1]->right) << c.what;
            }
        }
        // The frame must fit the printable width of the chosen orientation and still cover the
        // last field.
        const int pageWidth = c.landscape ? LandscapePrintableWidth : PortraitPrintableWidth;
        for (const auto* frame : ofKind(l, ReportFrame)) {
            EXPECT_LE(frame->right, pageWidth) << c.what;
            EXPECT_GE(frame->right, fields.back()->right) << c.what;
        }
    }
}

// A note far longer than the page does not cut every column: the amounts, dates and codes stay
// whole, the note alone ends with "…".
TEST(ListReportLayout, ALongNoteIsCutAloneAndTheAmountsStayWhole)
{
    const ListTextMeasure measure = [](const ListReportElement& font, const QString& text) {
        return 0.8 * font.fontSize * text.size();
    };
    std::vector<ListReportColumn> columns;
    for (int i = 0; i < 8; ++i) {
        // Eight amount columns, each with a 14-character longest value, sit alongside one note
        // column.
        ListReportColumn amount { 60, QStringLiteral("Montant %1").arg(i), "#,##0.00", 2, "M", "M" };
        amount.texts = { "-98 765 432,10", "0,00" };
        columns.push_back(amount);
    }
    ListReportColumn note { 60, "Note", "", 0, "N", "N" };
    note.texts = { QString(400, QLatin1Char('W')), "court" };
    // The note goes in at index 3 with 400 W. At 8 points that needs 0.8 × 8 × 400 = 2560 units,
    // far beyond a turned page.
    columns.insert(columns.begin() + 3, note);
    const ListReportLayout l = GenerateListLayout("Vue", "Journaux", columns, std::nullopt, nullptr, measure);
    EXPECT_TRUE(l.landscape);
    const auto fields = ofKind(l, ReportField);
    // Nothing is left out here: every column, the note included, gets a field.
    ASSERT_EQ(fields.size(), columns.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const int width = fields[i]->right - fields[i]->left;
        const double need = measure(*fields[i], columns[i].texts[0]);
        // Only the note at index 3 is cut. Every amount is at least as wide as its longest text,
        // at whatever font size was chosen.
        if (i == 3)
            EXPECT_LT(width, need);
        else
            EXPECT_GE(width, need) << "column " << i << " at " << fields[i]->fontSize << " points";
    }
    for (const auto* frame : ofKind(l, ReportFrame))
        EXPECT_LE(frame->right, LandscapePrintableWidth);
}

TEST(ListReportLayout, ModelWithoutValueZoneFallsBackToTheDefault)
{
    // The model has a column frame but no value zone.
    ListReportLayout model;
    model.elements.push_back({});
    model.elements.back().zone = "SYS_CADRECOL";
    model.elements.back().kind = ReportFrame;
    QString message;
    const ListReportLayout l
        = GenerateListLayout("Vue", "Echeance", { { 50, "A", "", 0, "A", "A" } }, model, &message);
    // The message names the missing value zone, and the generator falls back to its default
    // layout: three sections and a page-definition script.
    EXPECT_EQ(QStringLiteral("!#La zone \"Valeur de la colonne\" n'est pas définie dans le modèle !"), message);
    EXPECT_EQ(3u, l.sections.size());
    EXPECT_TRUE(l.script.startsWith("PageDef"));
}


// Views of the payment table's first 20, 25 and 45 fields: every printed amount, date and code is
// as wide as its longest text, every title whole; only long labels are cut with "…"; what the
// turned page cannot hold is left out from the right and named at the foot of the page.
TEST(ListReportLayout, WideViewsKeepAmountsDatesCodesAndTitlesWhole)
{
    const ListTextMeasure measure = [](const ListReportElement& font, const QString& text) {
        return 0.8 * font.fontSize * text.size();
    };
    // There are six kinds of columns, cycled by index. Only the label kind may be cut (`mayCut`);
    // amounts, dates, codes and references must stay whole.
    const struct {
        const char* title;
        const char* longest;
        int alignment;
        bool label;
    } kinds[] = {
        { "Montant en devise", "-98 765 432,10", 2, false },
        { "Date de règlement", "31/12/2099", 0, false },
        { "Code", "411MAR", 0, false },
        { "Type de règlement", "SCIJAR", 0, false },
        { "Référence", "0ÉTABLISSEMENTSWAGNE", 0, false },
        { "Libellé", "Établissements Wagner-Müller Maçonnerie Générale et Façades", 0, true },
    };
    for (const int count : { 20, 25, 45 }) {
        SCOPED_TRACE(count);
        std::vector<ListReportColumn> columns;
        for (int i = 0; i < count; ++i) {
            const auto& k = kinds[i % 6];
            // Each title carries its index, so every one of the 20, 25 or 45 titles is distinct
            // and can be looked up.
            ListReportColumn c { 60, QString::fromUtf8(k.title) + QStringLiteral(" %1").arg(i), "", k.alignment, "F", "F" };
            c.texts = { QString::fromUtf8(k.longest), "0" };
            c.mayCut = k.label;
            columns.push_back(c);
        }
        const ListReportLayout l = GenerateListLayout("Règlements", "Reglement", columns, std::nullopt, nullptr, measure);
        EXPECT_TRUE(l.landscape);
        QString note;
        // Printed texts are keyed by their content. The view name lands here too, but it never
        // matches a column title.
        std::map<QString, const ListReportElement*> titles;
        for (const ListReportElement* t : ofKind(l, ReportText)) {
            if (t->text.startsWith("Colonnes non imprimées"))
                note = t->text;
            else
                titles[t->text] = t;
        }
        const auto fields = ofKind(l, ReportField);
        size_t f = 0;
        for (int i = 0; i < count; ++i) {
            const ListReportColumn& c = columns[size_t(i)];
            const auto title = titles.find(c.title);
            // A column whose title is not printed must appear in the note of columns left out.
            if (title == titles.end()) {
                EXPECT_TRUE(note.contains(c.title)) << c.title.toStdString() << " neither printed nor named";
                continue;
            }
            // A printed title must not also be named in the note. The trailing space keeps "Code
            // 2" from matching inside "Code 20".
            EXPECT_FALSE(note.contains(c.title + QLatin1Char(' '))) << c.title.toStdString();
            ASSERT_LT(f, fields.size());
            // Fields are consumed in column order, which checks that printed columns keep their
            // order.
            const ListReportElement& field = *fields[f++];
            const int width = field.right - field.left;
            EXPECT_EQ(title->second->right - title->second->left, width);
            // Every printed title is whole. Only label values may be narrower than their longest
            // text.
            EXPECT_GE(width, measure(*title->second, c.title)) << c.title.toStdString() << " cut";
            if (!kinds[i % 6].label) {
                EXPECT_GE(width, measure(field, c.texts[0])) << c.title.toStdString() << " cut";
            }
            EXPECT_LE(field.right, LandscapePrintableWidth);
        }
        // Every field was matched to a printed column, with no stray fields.
        EXPECT_EQ(f, fields.size());
        // At 45 columns the turned page cannot hold them all, so the note must exist.
        if (count == 45) {
            EXPECT_FALSE(note.isEmpty());
        }
        for (const auto* frame : ofKind(l, ReportFrame))
            EXPECT_LE(frame->right, LandscapePrintableWidth);
    }
}

// Long notes in any order: the shorter ones narrowed only as far as the room asks, whatever comes
// first; a model's frame further right turns the page sooner.
TEST(ListReportLayout, NotesAreNarrowedInTheirOrderOfWidthAndTheFrameOffsetCounts)
{
    const ListTextMeasure measure = [](const ListReportElement& font, const QString& text) {
        return 0.8 * font.fontSize * text.size();
    };
    std::vector<ListReportColumn> columns;
    // The three notes are 400, 60 and 20 W long. At 6 points they need 1920, 288 and 96 units;
    // each amount needs 0.8 × 6 × 14 = 67.2.
    for (const int length : { 400, 60, 20 }) {
        ListReportColumn note { 60, QStringLiteral("Note"), "", 0, "N", "N" };
        note.texts = { QString(length, QLatin1Char('W')) };
        columns.push_back(note);
    }
    for (int i = 0; i < 3; ++i) {
        ListReportColumn amount { 60, QStringLiteral("M%1").arg(i), "#,##0.00", 2, "M", "M" };
        amount.texts = { "-98 765 432,10" };
        columns.push_back(amount);
    }
    const ListReportLayout l = GenerateListLayout("Vue", "Journaux", columns, std::nullopt, nullptr, measure);
    const auto fields = ofKind(l, ReportField);
    ASSERT_EQ(fields.size(), columns.size());
    // The table is set at 6 points. Only the longest note is cut; the 60 and 20 W notes, though
    // listed after it, keep their full width.
    EXPECT_EQ(fields[0]->fontSize, 6);
    EXPECT_LT(fields[0]->right - fields[0]->left, measure(*fields[0], columns[0].texts[0]));
    for (size_t i = 1; i < fields.size(); ++i)
        EXPECT_GE(fields[i]->right - fields[i]->left, measure(*fields[i], columns[i].texts[0])) << i;

    std::vector<ListReportColumn> four;
    for (int i = 0; i < 4; ++i) {
        ListReportColumn c { 60, QStringLiteral("T%1").arg(i), "", 0, "F", "F" };
        c.texts = { QString(20, QLatin1Char('W')) };
        four.push_back(c);
    }
    // Four 20 W columns fit on the upright default page.
    EXPECT_FALSE(GenerateListLayout("Vue", "Echeance", four, std::nullopt, nullptr, measure).landscape);
    ListReportLayout model;
    // Appends a model element of the given kind and zone name with its rectangle.
    const auto zone = [&](int kind, const char* name, int left, int top, int right, int bottom) {
        ListReportElement e;
        e.kind = kind;
        e.zone = QString::fromLatin1(name);
        e.left = left, e.top = top, e.right = right, e.bottom = bottom;
        model.elements.push_back(e);
    };
    model.sections = { { "HautPage", "HP", 70 }, { "Détail", "D", 90 }, { "BasPage", "BP", 140 } };
    // The model's column frame starts at 200 instead of the default 10. That offset pushes the
    // same four columns past the upright width, so the page turns.
    zone(ReportFrame, "SYS_CADRECOL", 200, 50, 220, 100);
    zone(ReportText, "SYS_TITRECOL", 205, 52, 210, 68);
    zone(ReportField, "SYS_VALEURCOL", 205, 72, 210, 89);
    zone(ReportLine, "SYS_SEPARCOL", 215, 48, 215, 102);
    const ListReportLayout moved = GenerateListLayout("Vue", "Echeance", four, model, nullptr, measure);
    EXPECT_TRUE(moved.landscape);
    for (const auto* frame : ofKind(moved, ReportFrame))
        EXPECT_LE(frame->right, LandscapePrintableWidth);
}

} // namespace

namespace {

// The lines a text takes when broken at its spaces to a width.
int wrappedLines(const ListTextMeasure& measure, const ListReportElement& e, const QString& text)
{
    // Greedy wrapping: words are added to the current line until the measure of the longer line
    // exceeds the element's width, then a new line starts with that word.
    const double width = e.right - e.left;
    int lines = 1;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A first word on an empty line is kept even if it alone is too wide, so a long word never
        // produces an empty line. Empty text still counts as one line.
        if (!line.isEmpty() && measure(e, longer) > width) {
            ++lines;
            line = word;
        } else {
            line = longer;
        }
    }
    return lines;
}

} // namespace

// However many columns a view leaves out, the note naming them has the room for all its lines, on
// the standard page and under a model with a short page foot.
TEST(ListReportLayout, TheNoteOfColumnsLeftOutHasRoomForEveryName)
{
    const ListTextMeasure measure = [](const ListReportElement& font, const QString& text) {
        // A narrower measure of 0.55 unit per character per point.
        return 0.55 * font.fontSize * text.size();
    };
    ListReportLayout model;
    // The model's page foot ends at 100, much shorter than the default 140, leaving less room for
    // the note.
    model.sections = { { "HautPage", "HP", 70 }, { "Détail", "D", 90 }, { "BasPage", "BP", 100 } };
    ListReportElement titles;
    titles.kind = ReportText;
    titles.zone = "SYS_TITRECOL";
    titles.left = 15, titles.top = 52, titles.bottom = 68;
    ListReportElement value;
    value.kind = ReportField;
    value.zone = "SYS_VALEURCOL";
    value.left = 15, value.top = 72, value.bottom = 89;
    model.elements = { titles, value };
    // Each count of 45, 80 and 150 columns is tried on the default page and under the model.
    for (const bool withModel : { false, true })
        for (const int count : { 45, 80, 150 }) {
            SCOPED_TRACE(std::to_string(count) + (withModel ? " model" : ""));
            std::vector<ListReportColumn> columns;
            for (int i = 0; i < count; ++i) {
                ListReportColumn c { 60, QStringLiteral("Référence de la pièce %1").arg(i), "", 0, "F", "F" };
                c.texts = { QStringLiteral("0ÉTABLISSEMENTSWAGNE") };
                c.mayCut = false;
                columns.push_back(c);
            }
            QString message;
            const ListReportLayout l = GenerateListLayout("Vue", "Reglement", columns,
                withModel ? std::optional<ListReportLayout>(model) : std::nullopt, &message, measure);
            const ListReportElement* note = nullptr;
            for (const ListReportElement* t : ofKind(l, ReportText))
                if (t->text.startsWith("Colonnes non imprimées"))
                    note = t;
            ASSERT_TRUE(note);
            // Printed columns are counted by their titles. Columns are left out from the right, so
            // every column from index `printed` on must be named.
            int printed = 0;
            for (const ListReportElement* t : ofKind(l, ReportText))
                printed += t->text.startsWith("Référence") ? 1 : 0;
            for (int i = printed; i < count; ++i)
                EXPECT_TRUE(note->text.contains(columns[size_t(i)].title + QLatin1Char(' '))
                    || note->text.contains(columns[size_t(i)].title + QLatin1Char('.')))
                    << i;
            // A line takes at least one and a half units of height per point of the font.
            const int lines = wrappedLines(measure, *note, note->text);
            // For example, 4 lines at 8 points need 4 × 8 × 3 / 2 = 48 units. The multiplication
            // comes first, so integer division does not drop the half.
            EXPECT_GE(note->bottom - note->top, lines * note->fontSize * 3 / 2) << lines << " lines";
            int sectionsBottom = 0;
            for (const ListReportSection& s : l.sections)
                sectionsBottom = std::max(sectionsBottom, s.bottom);
            // The note must end inside the lowest section rather than spill below the page.
            EXPECT_LE(note->bottom, sectionsBottom);
        }
}

// A column left out without a title of its own is named by its field's caption, else its field.
TEST(ListReportLayout, AColumnLeftOutWithoutTitleIsNamedByItsField)
{
    const ListTextMeasure measure = [](const ListReportElement& font, const QString& text) {
        return 0.55 * font.fontSize * text.size();
    };
    std::vector<ListReportColumn> columns;
    for (int i = 0; i < 60; ++i) {
        // Only the first three columns have titles. Odd-numbered columns carry a field caption;
        // even ones have only a field name.
        ListReportColumn c { 60, i < 3 ? QStringLiteral("Titre %1").arg(i) : QString(), "", 0,
            QStringLiteral("Champ%1").arg(i), i % 2 ? QStringLiteral("Libellé du champ %1").arg(i) : QString() };
        c.texts = { QStringLiteral("0ÉTABLISSEMENTSWAGNE0ÉTABLISSEMENTS") };
        c.mayCut = false;
        columns.push_back(c);
    }
    const ListReportLayout l = GenerateListLayout("Vue", "Reglement", columns, std::nullopt, nullptr, measure);
    QString note;
    for (const ListReportElement* t : ofKind(l, ReportText))
        if (t->text.startsWith("Colonnes non imprimées"))
            note = t->text;
    ASSERT_FALSE(note.isEmpty());
    // No left-out column is named by an empty string between two separators.
    EXPECT_FALSE(note.contains(" ;  ;")) << note.toStdString();
    // Column 58 has neither title nor caption, so it is named by its field.
    EXPECT_TRUE(note.contains("Champ58 ;")) << note.toStdString();
    // Column 59 is named by its caption, and as the last name it closes the note with a full stop.
    EXPECT_TRUE(note.contains("Libellé du champ 59.")) << note.toStdString();
}
