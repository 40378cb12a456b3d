// Every shipped parameter set printed with a contractor's amounts (999 999 999,99 and
// -99 999 999,99) in each of its figures: the fast text refuses nothing, prints every value whole
// and apart from its neighbours, and prints the same values as the PDF of the same run.
#include "ReportTestSupport.h"

#include "platform/vb/Currency.h"
#include "platform/vb/DateTime.h"
#include "platform/win/CodePage.h"
#include "platform/win/PrivateProfile.h"
#include "report/layouts/RubricCatalogue.h"
#include "report/layouts/StandardParamSource.h"
#include "report/outputs/TextMode.h"
#include "report/script/AmountInWords.h"
#include "report/ui/PainterDevice.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#ifdef FO_HAVE_QT_PDF
#include <QPdfDocument>
#endif
#include <gtest/gtest.h>

using namespace fo::report;
using namespace fo::report::testing;
using fo::vb::Variant;

// Named: the test files of a folder are compiled in batches.
namespace shipped_layouts {

// Prints every standard parameter set with a script and host that answer each field, formula and
// rubric with the widest value of its kind. The script holds the current pass, which the host sets
// while printing every block twice. Pass 0 carries the largest amount and pass 1 the largest
// credit note. The fast-text file is stripped of escape sequences and decoded from CP850. Its
// values are then checked against a stricter pattern, the amount in words and the PDF of the same
// run.
const QString LayoutSources = QStringLiteral(FO_SOURCE_DIR "/data/reports");

enum class Value { Amount, Date, Code, Wording };

// What an element's format asks for.
Value valueFor(const QString& format, QChar typeLetter = QLatin1Char('A'))
{
    // Order matters: a format holding both 0.00 and dd counts as an amount, as does one asking for
    // words (LETTRES); the type letter only decides dates.
    if (format.contains(QLatin1String("0.00")) || format.contains(QLatin1String("LETTRES"), Qt::CaseInsensitive))
        return Value::Amount;
    if (format.contains(QLatin1String("dd")) || typeLetter == QLatin1Char('D'))
        return Value::Date;
    if (format.startsWith(QLatin1Char('{')))
        return Value::Code;
    return Value::Wording;
}

// Each pass prints the whole layout once: first with the largest amount, then with the largest
// credit note.
Variant widest(Value kind, int pass)
{
    switch (kind) {
    case Value::Amount:
        // Currency keeps four decimal places in its raw integer, so 9999999999900 is 999 999
        // 999,99 and -999999999900 is -99 999 999,99; any pass but 0 gives the credit note.
        return Variant(fo::vb::Currency::fromRaw(pass == 0 ? 9999999999900LL : -999999999900LL));
    case Value::Date:
        return Variant(fo::vb::Date(46053.0));
    case Value::Code:
        return Variant(QStringLiteral("C"));
    case Value::Wording:
        return Variant(QStringLiteral("Durand"));
    }
    return {};
}

// The fields and formulas of the layout, answered by what their elements print.
class LayoutValuesScript : public ReportScript {
public:
    explicit LayoutValuesScript(const EditionLayout& layout)
    {
        // Only database-field elements are recorded, keyed lowercased so lookups ignore case; a
        // field printed twice keeps the kind of its last format.
        for (const LayoutElement& e : layout.elements)
            if (e.kind == KindDatabaseField)
                fields.insert((e.formula + QLatin1Char('.') + e.databaseField).toLower(), valueFor(e.format));
    }
    bool run(ReportEngine&, const QString&) override { return false; }
    std::optional<Variant> listFieldValue(const QString& list, const QString& field) override
    {
        const auto it = fields.find((list + QLatin1Char('.') + field).toLower());
        // A field no element prints is answered with wording.
        return widest(it == fields.end() ? Value::Wording : *it, pass);
    }
    Variant evaluateFormula(const QString&, bool* error) override
    {
        *error = false;
        // Every formula is taken as an amount and never reports an error.
        return widest(Value::Amount, pass);
    }
    std::optional<QByteArray> listRowBookmark(const QString&) override { return QByteArray::number(pass); }

    QHash<QString, Value> fields;
    // Set by EveryBlockHost before each print pass and read by every answer above.
    int pass = 0;
};

// The host prints every block of the layout, twice; its rubrics answer as the catalogue types them.
class EveryBlockHost : public ReportHost {
public:
    EveryBlockHost(const EditionLayout& layout, const ReportTypeEntry& type, LayoutValuesScript& script)
        : m_layout(layout)
        , m_type(type)
        , m_script(script)
    {
    }
    Variant FROMQELIMPR(qint16 Msg, std::vector<Variant>& ARG) override
    {
        // At the copy's start the host prints all blocks itself, once per pass, setting the pass
        // first so fields, formulas and rubrics of one pass agree.
        if (Msg == MsgCopyStart) {
            for (m_script.pass = 0; m_script.pass < 2; ++m_script.pass)
                for (const LayoutBlock& b : m_layout.blocks)
                    reportEngine().PrintBlock(b.name);
            return {};
        }
        if (Msg != MsgRubricValue)
            return {};
        const int number = ARG.at(0).toInt();
        QString format;
        // The last layout element printing this rubric with a format wins; the catalogue's format
        // is only the fallback.
        for (const LayoutElement& e : m_layout.elements)
            if (e.kind == KindRubric && e.rubric == number && !e.format.isEmpty())
                format = e.format;
        const int index = m_type.FindRubricByNumber(number);
        const Rubric* rubric = index >= 0 ? &m_type.rubrics[size_t(index)] : nullptr;
        if (format.isEmpty() && rubric)
            format = rubric->format;
        // A numeric rubric without an amount format gets a small integer rather than a date or
        // wording.
        if (rubric && rubric->typeLetter == QLatin1Char('N') && valueFor(format) != Value::Amount)
            return Variant(int16_t(7));
        return widest(valueFor(format, rubric ? rubric->typeLetter : QLatin1Char('A')), m_script.pass);
    }

private:
    const EditionLayout& m_layout;
    const ReportTypeEntry& m_type;
    LayoutValuesScript& m_script;
};

class PdfFactory : public OutputDeviceFactory {
public:
    // Whatever the printer or name, each device is a PDF written to the path set before the run.
    std::unique_ptr<OutputDevice> create(const QString&, const PrinterTriple&, bool landscape) override
    {
        return std::make_unique<PdfDevice>(pdf, landscape, 300);
    }
    QString pdf;
};

// Amounts, dates and page numbers, as the reports print them.
const QRegularExpression Values(QStringLiteral(
    "(?<![\\d,])(-?\\d{1,3}(?: \\d{3})*,\\d\\d|\\d\\d/\\d\\d/\\d\\d(?:\\d\\d)?|Page \\d+)(?![\\d,])"));
// The same, standing apart: a blank, a frame or the line's edge on each side.
const QRegularExpression ApartValues(QStringLiteral(
    "(?<![^\\s\\x{2500}-\\x{257F}])(-?\\d{1,3}(?: \\d{3})*,\\d\\d|\\d\\d/\\d\\d/\\d\\d(?:\\d\\d)?|Page \\d+)"
    "(?![^\\s\\x{2500}-\\x{257F}])"));

QStringList valuesOf(QString text, const QRegularExpression& pattern = Values)
{
    // Non-breaking and narrow no-break spaces become blanks so grouped thousands such as 999 999
    // 999,99 match whichever space the output used.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QChar(0x202F), QLatin1Char(' '));
    QStringList out;
    // Sorting makes the lists independent of print order, so text and PDF may lay values out
    // differently.
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    out.sort();
    return out;
}

// The printed text: control sequences taken out, the code page read back.
QString plainText(const QByteArray& raw)
{
    QByteArray plain;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // An escape drops itself and the byte after it; other bytes below 32 vanish except
        // newlines, so ESC E 12,50 CR LF reads back as 12,50 and a newline.
        if (raw.at(i) == '\x1b')
            ++i; // the sequence's letter
        else if (quint8(raw.at(i)) >= 32 || raw.at(i) == '\n')
            plain += raw.at(i);
    }
    return fo::win::fromCp850(plain);
}

TEST(ShippedLayoutsFastTextTest, EveryStandardSetPrintsTheWidestAmountsWholeAndApart)
{
    ReportFixture fx;
    // Sets, rubric catalogue and text sequence file are installed into the fixture's database and
    // folder before any run.
    const auto sets = StandardParamSource::readFolder(LayoutSources + QStringLiteral("/standard"));
    ASSERT_TRUE(sets.ok()) << sets.error.toStdString();
    ASSERT_EQ(StandardParamSource::install(*fx.db, sets.sets), QString());
    QFile description(LayoutSources + QStringLiteral("/catalogue.txt"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    const QString catalogue = fx.dir.filePath(RubricCatalogue::fileName());
    ASSERT_EQ(ConvRubr::convertText(QString::fromUtf8(description.readAll()), catalogue), QString());
    QFile sequences(LayoutSources + QStringLiteral("/SeqTexte.ini"));
    ASSERT_TRUE(sequences.copy(fx.dir.filePath(TextSequenceFileName())));
    const PrinterTriple printer { QStringLiteral("Epson LQ-570"), QStringLiteral("raw"), QStringLiteral("LPT1") };
    fx.printers.list.push_back(printer);
    reportEngine().setPrinter(printer);
    PdfFactory devices;
    reportServices().devices = &devices;
    QString textFile;
    // The sink captures textFile by reference, so each set's raw output lands in the .prn named
    // just before its runs.
    reportServices().rawSink = [&](const PrinterTriple&) -> std::unique_ptr<RawByteSink> {
        return std::make_unique<FileByteSink>(textFile);
    };

    int withAmounts = 0;
    int withWords = 0;
    for (const StandardParamSet& set : sets.sets) {
        const QString name = set.type + QString::number(set.number);
        SCOPED_TRACE(name.toStdString());
        const auto type = RubricCatalogue::readType(catalogue, set.type);
        ASSERT_TRUE(type);
        LayoutValuesScript script(set.layout);
        EveryBlockHost host(set.layout, *type, script);
        reportServices().script = &script;
        EditionRequest request;
        request.TypParam = set.type;
        request.NumParam = set.number;
        request.FParent = &host;
        request.SansScript = true;

        // Cleared per set so the check below only sees this set's two runs.
        fx.shown.clear();
        textFile = fx.dir.filePath(name + QStringLiteral(".prn"));
        devices.pdf = fx.dir.filePath(name + QStringLiteral("-mesure.pdf"));
        request.TypeSortie = QStringLiteral("R");
        RunEdition(request);
        devices.pdf = fx.dir.filePath(name + QStringLiteral(".pdf"));
        request.TypeSortie = QStringLiteral("I");
        RunEdition(request);
        // Each output names its file, and nothing else is said.
        for (const QString& shown : fx.shown)
            EXPECT_TRUE(shown.startsWith(QStringLiteral("iLe document a été enregistré"))) << shown.toStdString();

        QFile raw(textFile);
        if (!raw.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no fast text";
            continue;
        }
        const QString text = plainText(raw.readAll());
        const QStringList values = valuesOf(text);
        // Values matches figures glued to letters and ApartValues does not, so Total12,50 shows up
        // only in the first list and the lists differ.
        EXPECT_EQ(valuesOf(text, ApartValues), values) << text.toStdString();
        // A formula element always yields an amount through the script, so it counts like an
        // amount format.
        const bool amounts = std::any_of(set.layout.elements.begin(), set.layout.elements.end(), [&](const LayoutElement& e) {
            return e.kind == KindFormula || valueFor(e.format) == Value::Amount;
        });
        // Pass 0's amount must appear whole; a figure cut or rounded to fit its zone fails here.
        if (amounts) {
            ++withAmounts;
            EXPECT_TRUE(values.contains(QStringLiteral("999 999 999,99"))) << text.toStdString();
        }
        // An amount in words runs over the rows of its zone, never cut.
        const bool inWords = std::any_of(set.layout.elements.begin(), set.layout.elements.end(), [&](const LayoutElement& e) {
            if (e.kind != KindRubric)
                return false;
            const int index = type->FindRubricByNumber(e.rubric);
            return (e.format + (index >= 0 ? type->rubrics[size_t(index)].format : QString()))
                .contains(QLatin1String("LETTRES"), Qt::CaseInsensitive);
        });
        if (inWords) {
            ++withWords;
            // Blanks and frame characters are removed from both sides so words wrapped across
            // rows, with borders between them, still match as one run.
            const auto squashed = [](QString t) {
                t.remove(QRegularExpression(QStringLiteral("[\\s\\x{2500}-\\x{257F}]")));
                return t;
            };
            const QString words = AmountInWords(widest(Value::Amount, 0), true);
            EXPECT_TRUE(squashed(text).contains(squashed(words))) << words.toStdString() << "\n" << text.toStdString();
        }
#ifdef FO_HAVE_QT_PDF
        QPdfDocument document;
        EXPECT_EQ(document.load(devices.pdf), QPdfDocument::Error::None);
        QString pdfText;
        for (int page = 0; page < document.pageCount(); ++page)
            pdfText += document.getAllText(page).text() + QLatin1Char('\n');
        // The PDF's values from all pages must equal the fast text's, joined so a mismatch prints
        // both lists whole.
        EXPECT_EQ(valuesOf(pdfText).join(QStringLiteral(" | ")).toStdString(), values.join(QStringLiteral(" | ")).toStdString())
            << text.toStdString();
#endif
    }
    // Floors on how many sets exercise amounts and words, so the checks above cannot pass by being
    // skipped.
    EXPECT_GT(withAmounts, 40);
    EXPECT_GE(withWords, 2);
}

} // namespace shipped_layouts
