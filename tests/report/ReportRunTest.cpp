// The run's cycle and its host: messages, copies, refusals, rubric values, conversions.
#include "ReportTestSupport.h"

#include "core/data/Profiles.h"
#include "platform/vb/RuntimeError.h"
#include "report/outputs/PrinterChoice.h"
#include "report/outputs/TextMode.h"

#include <gtest/gtest.h>

using namespace fo::report;
using namespace fo::report::testing;
using fo::vb::Variant;

namespace {

class ReportRunTest : public ::testing::Test {
protected:
    // Builds the two-block layout most tests share: a "Detail" block and a "Fin" block, each given
    // with its number as makeLayout expects.
    EditionLayout layout()
    {
        return makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Fin"), 280 } });
    }
    // Stores the body in the fixture's script and points the run's services at it, so RunEdition
    // calls this body during the run; the body's bool goes back to the run, and every body here
    // returns false.
    void script(std::function<bool(ReportEngine&)> body)
    {
        fx.script.body = std::move(body);
        reportServices().script = &fx.script;
    }
    // Prints the "Detail" block once, which gives each run one recorded text per copy to check.
    static bool printDetail(ReportEngine& e)
    {
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    }
    ReportFixture fx;
};

// A copy count of 0 and a first page of 0 are clamped: the run still prints one copy, numbered
// from page 1.
TEST_F(ReportRunTest, CopiesAndClampedRequestValues)
{
    EditionRequest request = fx.save(layout());
    request.NbrExempl = 0;
    request.PremierePage = 0;
    std::vector<int> pages;
    std::vector<int> copies;
    script([&](ReportEngine& e) {
        pages.push_back(e.pageNumber());
        copies.push_back(e.copyNumber());
        return printDetail(e);
    });
    RunEdition(request);
    EXPECT_EQ(pages, std::vector<int> { 1 });
    // The host's message codes for one copy; the pattern repeats once per copy, and 5 always comes
    // last.
    EXPECT_EQ(fx.host.codes, (std::vector<int> { 0, 1, 6, 4, 5 }));

    fx.host.codes.clear();
    request.NbrExempl = 2;
    RunEdition(request);
    EXPECT_EQ(fx.host.codes, (std::vector<int> { 0, 1, 6, 4, 1, 6, 4, 5 }));
    // The vectors are not cleared between the runs: the first run adds copy 1, then the two-copy
    // run adds 1 and 2, giving {1, 1, 2}.
    EXPECT_EQ(copies, (std::vector<int> { 1, 1, 2 }));
}

// Aborting during the second of three copies lets that copy finish its script but stops a third
// from starting.
TEST_F(ReportRunTest, InterruptionStopsBeforeTheNextCopyAndStillEndsTheDocument)
{
    EditionRequest request = fx.save(layout());
    request.NbrExempl = 3;
    int copies = 0;
    script([&](ReportEngine& e) {
        if (++copies == 2)
            e.AbortPrinting();
        return printDetail(e);
    });
    RunEdition(request);
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(PrintCancelled());
    // The second copy's sequence lacks the 6 that the first copy has, no third copy appears, and 5
    // still closes the document.
    EXPECT_EQ(fx.host.codes, (std::vector<int> { 0, 1, 6, 4, 1, 4, 5 }));
    EXPECT_FALSE(reportEngine().printing());
}

TEST_F(ReportRunTest, SecondRunFromACallbackIsRefusedAndTheFirstGoesOn)
{
    EditionRequest request = fx.save(layout());
    bool nested = false;
    // On the first copy-start message the host starts a second run with the same request; the flag
    // keeps this to one nested attempt.
    fx.host.onMessage = [&](qint16 msg, std::vector<Variant>&) {
        if (msg == MsgCopyStart && !nested) {
            nested = true;
            EditionRequest second = request;
            RunEdition(second);
        }
        return Variant();
    };
    script(printDetail);
    RunEdition(request);
    // The nested run is refused with one message, while the outer run prints its single Detail and
    // sends the same codes as a lone run.
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_EQ(fx.shown[0], QStringLiteral("!#Une impression est déjà en cours..."));
    EXPECT_EQ(fx.devices.texts(), QStringList { QStringLiteral("1:Detail@0") });
    EXPECT_EQ(fx.host.codes, (std::vector<int> { 0, 1, 6, 4, 5 }));
}

TEST_F(ReportRunTest, OutputThatCannotOpenIsAFailure)
{
    // With the output device refusing to open, the run shows the failure, prints nothing and sends
    // only the final code 5.
    fx.devices.openJob = false;
    EditionRequest request = fx.save(layout());
    script(printDetail);
    RunEdition(request);
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_TRUE(fx.shown[0].startsWith(QStringLiteral("!#Initialisation de l'impression impossible@")));
    EXPECT_TRUE(fx.devices.texts().isEmpty());
    EXPECT_EQ(fx.host.codes, std::vector<int> { 5 });
    EXPECT_TRUE(EditionIsEmpty());
}

// A text whose bracketed names get no value is left out, and so is the phrase that carries each
// missing name.
TEST_F(ReportRunTest, ATextOfValuesSaysNothingWhenNoneWasGiven)
{
    EditionLayout l = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Fin"), 400 } });
    l.elements[0].text = QStringLiteral("Echéances du [Date] au [Tiers]");
    EditionRequest request = fx.save(l);
    script(printDetail);
    // Each case gives the host's answers for the two names and the texts expected from the device.
    const struct {
        Variant date, tiers;
        QStringList expected;
    } cases[] = {
        { Variant(), Variant(), { QStringLiteral("1:@0") } },
        { Variant(QString()), Variant(QStringLiteral(" ")), { QStringLiteral("1:@0") } },
        { Variant(fo::vb::Date(46023.0)), Variant(), { QStringLiteral("1:Echéances du 01/01/26@0") } },
        { Variant(), Variant(QStringLiteral("31/01/26")), { QStringLiteral("1:Echéances au 31/01/26@0") } },
    };
    // A null string and a single blank both count as no value, so both name-less cases print an
    // empty text.
    for (const auto& c : cases) {
        // The host tells the names apart by rubric number: 21 gets the date, any other number the
        // third party. The lambda holds c by reference and is replaced on every pass.
        fx.host.onMessage = [&](qint16 msg, std::vector<Variant>& ARG) -> Variant {
            if (msg != MsgRubricValue)
                return {};
            return ARG.at(0).toInt() == 21 ? c.date : c.tiers;
        };
        // Clears the device log so each case is checked only against its own run.
        fx.devices.reset();
        RunEdition(request);
        EXPECT_EQ(fx.devices.texts(), c.expected);
    }
}

// ProgressCaption picks the wording from the output code: "I" and "R" print, "T" names a fax, and
// "V" saves with the document name unquoted. An empty document name drops the name, and an empty
// port drops the parentheses.
TEST(ProgressCaptionTest, TheDocumentAndWhereItGoes)
{
    const PrinterTriple laser { QStringLiteral("Laser"), QStringLiteral("cups"), QStringLiteral("LPT1") };
    EXPECT_EQ(ProgressCaption(QStringLiteral("I"), QStringLiteral("Echéancier"), laser),
              QStringLiteral("Impression du document \"Echéancier\" sur l'imprimante \"Laser (LPT1)\""));
    EXPECT_EQ(ProgressCaption(QStringLiteral("R"), QString(), laser),
              QStringLiteral("Impression du document sur l'imprimante \"Laser (LPT1)\""));
    EXPECT_EQ(ProgressCaption(QStringLiteral("T"), QStringLiteral("Relance"), laser),
              QStringLiteral("Impression du document \"Relance\" sur fax \"Laser (LPT1)\""));
    EXPECT_EQ(ProgressCaption(QStringLiteral("V"), QStringLiteral("Echéancier"), laser),
              QStringLiteral("Sauvegarde du document Echéancier sur l'imprimante \"Laser (LPT1)\""));
    EXPECT_EQ(ProgressCaption(QStringLiteral("I"), QStringLiteral("Echéancier"), { QStringLiteral("PDF"), QStringLiteral("pdf"), QString() }),
              QStringLiteral("Impression du document \"Echéancier\" sur l'imprimante \"PDF\""));
}

// An output code that is not known falls back to "E" with no message, and the run still goes from
// code 0 to code 5.
TEST_F(ReportRunTest, UnknownOutputIsTheScreen)
{
    fx.shown.clear();
    EditionRequest request = fx.save(layout(), QStringLiteral("Z"));
    script(printDetail);
    RunEdition(request);
    EXPECT_TRUE(fx.shown.empty()) << (fx.shown.empty() ? std::string() : fx.shown[0].toStdString());
    EXPECT_EQ(fx.devices.lastOutput, QStringLiteral("E"));
    EXPECT_FALSE(EditionIsEmpty());
    EXPECT_EQ(fx.host.codes.front(), 0);
    EXPECT_EQ(fx.host.codes.back(), 5);
}

// Covers three refusals before printing: no saved layout for the number, a layout with no element,
// and a list sorted differently from the layout.
TEST_F(ReportRunTest, MissingOrEmptyLayoutAndSortOrderMismatch)
{
    EditionRequest request = fx.save(layout());
    // No layout was saved under number 2, so the run stops with "Paramétrage inexistant".
    request.NumParam = 2;
    RunEdition(request);
    EXPECT_EQ(fx.shown, std::vector<QString> { QStringLiteral("!#Paramétrage inexistant") });

    EditionLayout noElement = layout();
    noElement.elements.clear();
    fx.shown.clear();
    request = fx.save(noElement);
    RunEdition(request);
    EXPECT_EQ(fx.shown, std::vector<QString> { QStringLiteral("!#Paramétrage vide") });

    // The list window records every printing flag it is given and reports the sort order the test
    // sets.
    struct List : ReportListWindow {
        void setEditionEnCours(bool p) override { flags.push_back(p); }
        QString OrderBy() const override { return order; }
        QString order;
        std::vector<bool> flags;
    } list;
    EditionLayout sorted = layout();
    sorted.sortOrder = QStringLiteral("Code");
    request = fx.save(sorted);
    request.ListeCourante = &list;
    // A list order of "Client.Code, Date" is accepted for a layout ordered by "Code": no message
    // is shown, and the list is flagged true at the start and false at the end.
    list.order = QStringLiteral("Client.Code, Date");
    fx.shown.clear();
    script(printDetail);
    RunEdition(request);
    EXPECT_TRUE(fx.shown.empty());
    EXPECT_EQ(list.flags, (std::vector<bool> { true, false }));

    // With the layout wanting "Code,Date" and the list sorted only by "Code", the run refuses and
    // quotes the layout's order.
    sorted.sortOrder = QStringLiteral("Code,Date");
    request = fx.save(sorted);
    request.ListeCourante = &list;
    list.order = QStringLiteral("Code");
    RunEdition(request);
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_TRUE(fx.shown[0].contains(QStringLiteral("classée par \"Code,Date\"")));
}

// Three rubric-20 fields, each 150 wide, are stored in the order of left edges 400, 0, 200, so
// position and vector order differ. euroFranc is copied onto each field.
EditionLayout rubricLayout(quint8 euroFranc = 0)
{
    EditionLayout l = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Fin"), 280 } });
    l.elements.clear();
    for (int left : { 400, 0, 200 }) {
        LayoutElement e = textElement(left, 0, left + 150, 15, QStringLiteral("Montant"));
        e.kind = KindRubric;
        e.rubric = 20;
        e.euroFranc = euroFranc;
        l.elements.push_back(e);
    }
    return l;
}

// A field's occurrence is its rank by left edge, not its place in the vector: the fields at 400, 0
// and 200 ask with occurrences 2, 0 and 1.
TEST_F(ReportRunTest, RubricFieldsAskTheHostWithTheirOccurrence)
{
    EditionRequest request = fx.save(rubricLayout());
    std::vector<int> occurrences;
    fx.host.onMessage = [&](qint16 msg, std::vector<Variant>& arg) {
        if (msg != MsgRubricValue)
            return Variant();
        EXPECT_EQ(arg.at(0).toInt(), 20);
        occurrences.push_back(reportEngine().occurrenceCourante());
        // Occurrence 1 gets an Empty answer, so the third printed text, the field at left 200, is
        // empty.
        if (reportEngine().occurrenceCourante() == 1)
            return Variant();
        return Variant(fo::vb::Currency::fromUnits(1234));
    };
    script(printDetail);
    RunEdition(request);
    EXPECT_EQ(occurrences, (std::vector<int> { 2, 0, 1 }));
    // The rubric's format of the catalogue; an Empty answer prints empty.
    EXPECT_EQ(fx.devices.texts(), (QStringList { QStringLiteral("1:1 234,00@0"), QStringLiteral("1:1 234,00@0"),
                                                 QStringLiteral("1:@0") }));

    // Without a host, fields of the report type print empty.
    fx.devices.reset();
    // With no parent window there is no host to ask, so all three fields print empty.
    request.FParent = nullptr;
    RunEdition(request);
    EXPECT_EQ(fx.devices.texts(), (QStringList { QStringLiteral("1:@0"), QStringLiteral("1:@0"), QStringLiteral("1:@0") }));
}

TEST_F(ReportRunTest, TextZoneNamesAreReplacedByRubricValues)
{
    EditionLayout l = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Fin"), 280 } });
    // The unclosed "[Date" stays literal. The host answers only rubric 1, which fills "[Tiers]"
    // with "DUPONT".
    l.elements[0].text = QStringLiteral("Client [Tiers] du [Date");
    EditionRequest request = fx.save(l);
    fx.host.onMessage = [](qint16 msg, std::vector<Variant>& arg) {
        return msg == MsgRubricValue && arg.at(0).toInt() == 1 ? Variant(QStringLiteral("DUPONT")) : Variant();
    };
    script(printDetail);
    RunEdition(request);
    EXPECT_EQ(fx.devices.texts(), QStringList { QStringLiteral("1:Client DUPONT du [Date@0") });
}

// The fields are flagged with euroFranc 1, and the host answers 100 for every rubric.
TEST_F(ReportRunTest, FlaggedAmountsAreConvertedByTheRunOrByTheHost)
{
    EditionRequest request = fx.save(rubricLayout(1));
    fx.host.onMessage = [](qint16 msg, std::vector<Variant>& arg) {
        if (msg == MsgRubricValue)
            return Variant(fo::vb::Currency::fromUnits(100));
        if (msg == MsgConvertRubric)
            return arg.at(1).toCurrency() == fo::vb::Currency::fromUnits(100) ? Variant(QString()) : Variant();
        return Variant();
    };
    script(printDetail);
    // A Euro company multiplies by the parity, a Franc company divides.
    RunEdition(request);
    EXPECT_EQ(fx.devices.texts().value(0), QStringLiteral("1:655,96@0"));
    fx.devices.reset();
    // The services' settings are changed in place, so each later run in this test inherits them.
    reportServices().companyCurrency = QStringLiteral("F");
    RunEdition(request);
    EXPECT_EQ(fx.devices.texts().value(0), QStringLiteral("1:15,24@0"));

    // Several currencies: the host converts; its empty text keeps the amount.
    fx.devices.reset();
    reportServices().multiCurrency = true;
    RunEdition(request);
    EXPECT_EQ(fx.devices.texts().value(0), QStringLiteral("1:100,00@0"));
    // The conversion message must have been sent at least once during the multi-currency run.
    EXPECT_NE(std::find(fx.host.codes.begin(), fx.host.codes.end(), int(MsgConvertRubric)), fx.host.codes.end());

    // No parity known: the run stops rather than guessing the direction.
    fx.devices.reset();
    reportServices().multiCurrency = false;
    // A rate of 0 gives no direction to convert, so no text is printed and one message names the
    // missing rate.
    reportServices().francEuroRate = 0;
    RunEdition(request);
    EXPECT_TRUE(fx.devices.texts().isEmpty());
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_TRUE(fx.shown[0].contains(QStringLiteral("cours de conversion")));
}

// A test print from the designer shows the sample amount from the field's format instead of asking
// the host.
TEST_F(ReportRunTest, DesignerTestPrintShowsSamples)
{
    EditionRequest request = fx.save(rubricLayout());
    reportEngine().LoadLayoutFromDesigner(rubricLayout());
    request.MiseEnPageChargee = true;
    script(printDetail);
    RunEdition(request);
    EXPECT_EQ(fx.devices.texts().value(0), QStringLiteral("1:99 999 999,99@0"));
    // A second test print starts again from the designer's layout.
    fx.devices.reset();
    RunEdition(request);
    EXPECT_EQ(fx.devices.texts().value(0), QStringLiteral("1:99 999 999,99@0"));
    // After two test prints the engine's layout still has its three elements.
    EXPECT_EQ(reportEngine().layout().elements.size(), 3u);
}

// Right-aligned, centred and left-aligned texts are placed at 8 units a character.
TEST_F(ReportRunTest, TextRoutineColonTabAndAlignment)
{
    EditionLayout l = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Fin"), 280 } });
    l.elements[0] = textElement(0, 0, 200, 15, QStringLiteral("Total :"));
    // "Total :" is 7 characters, so 56 units. Centred in 300..500 it starts at 400 - 28 = 372 and
    // is not split.
    l.elements.push_back(textElement(300, 0, 500, 15, QStringLiteral("Total :"), AlignCentre));
    l.elements.push_back(textElement(0, 0, 600, 15, QStringLiteral("a\tb"), AlignRight));
    EditionRequest request = fx.save(l);
    script(printDetail);
    RunEdition(request);
    QStringList placed;
    for (const Drawn& d : fx.devices.log)
        placed << QStringLiteral("%1|%2").arg(d.text).arg(d.rect.left());
    // 8 units a character: the colon against the right edge; centred text unchanged; a TAB is
    // twelve blanks (14 characters right-aligned in 600).
    EXPECT_EQ(placed, (QStringList { QStringLiteral("Total |0"), QStringLiteral(":|192"), QStringLiteral("Total :|372"),
                                     QStringLiteral("a            b|488") }));
}

// An emptied block still takes its place: the tops 0, 20 and 40 show every print moving down 20,
// and ModifyBlock empties only the print that follows it.
TEST_F(ReportRunTest, ColumnCorrectionAndEmptiedBlock)
{
    EditionLayout l = rubricLayout();
    l.elements.resize(1);
    l.elements[0].left = 0;
    l.elements[0].right = 200;
    l.elements[0].textFlags = AlignRight;
    // One decimal printed where the column has two: the right edge moves left by one "0".
    l.elements[0].format = QStringLiteral("0.0 1");
    EditionRequest request = fx.save(l);
    fx.host.onMessage = [](qint16 msg, std::vector<Variant>&) {
        return msg == MsgRubricValue ? Variant(2.5) : Variant();
    };
    script([](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        // Only the next print is emptied: it draws an empty text at the field's right edge 200,
        // and the third print shows "2,5" again.
        e.ModifyBlock(QStringLiteral("Detail"), QStringLiteral("TEMP V"));
        e.PrintBlock(QStringLiteral("Detail"));
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    });
    RunEdition(request);
    QStringList placed;
    for (const Drawn& d : fx.devices.log)
        placed << QStringLiteral("%1|%2|%3").arg(d.text).arg(d.rect.left()).arg(d.rect.top());
    // "2,5" is 24 units wide; the right edge 200 less 8 for the "0".
    EXPECT_EQ(placed, (QStringList { QStringLiteral("2,5|168|0"), QStringLiteral("|200|20"),
                                     QStringLiteral("2,5|168|40") }));
}

// The host's runtime error is reported as the block printing's code and text, and the document is
// still ended.
TEST_F(ReportRunTest, HostFailureStopsTheRunAndEndsTheDocument)
{
    EditionRequest request = fx.save(rubricLayout());
    fx.host.onMessage = [](qint16 msg, std::vector<Variant>&) -> Variant {
        // Error 13 with its text is thrown on every rubric request, so the first field already
        // stops the run.
        if (msg == MsgRubricValue)
            throw fo::vb::RuntimeError(13, QStringLiteral("Type incompatible"));
        return {};
    };
    script(printDetail);
    RunEdition(request);
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_EQ(fx.shown[0], QStringLiteral("!#ImprBlocDirect : 13 (Type incompatible)"));
    EXPECT_EQ(fx.host.codes.back(), 5);
    EXPECT_FALSE(reportEngine().printing());
}

TEST_F(ReportRunTest, PrinterModesAndPrinterByName)
{
    PrinterTriple chosen;
    // The name is matched regardless of case, "laser" finds "Laser Bureau", and a blank after the
    // comma before the port is accepted.
    EXPECT_TRUE(Selectionne(QStringLiteral("laser"), &chosen));
    EXPECT_EQ(chosen.name, QStringLiteral("Laser Bureau"));
    EXPECT_TRUE(Selectionne(QStringLiteral("Laser, LPT2"), &chosen));
    EXPECT_EQ(chosen.name, QStringLiteral("Laser Compta"));
    // When no printer has that name on that port, the result is false and a message quotes both.
    EXPECT_FALSE(Selectionne(QStringLiteral("Laser,LPT3"), &chosen));
    EXPECT_EQ(fx.shown.back(), QStringLiteral("!#Imprimante \"Laser\" sur le port \"LPT3\" non trouvée."));

    EditionRequest request;
    request.TypeSortie = QStringLiteral("I");
    // With no mode stored for this printer, "Auto" is written and the printed output "I" is kept.
    PrinterModeSetting(request, chosen);
    EXPECT_EQ(fo::core::ReadIni(QStringLiteral("Modes Imprimantes"), QStringLiteral("Laser Compta")), QStringLiteral("Auto"));
    EXPECT_EQ(request.TypeSortie, QStringLiteral("I"));
    fo::core::WriteIni(QStringLiteral("Modes Imprimantes"), QStringLiteral("Laser Compta"), QStringLiteral("R"));
    // A stored "R" replaces the printed output. Output "E" is left alone even with the stored
    // mode.
    PrinterModeSetting(request, chosen);
    EXPECT_EQ(request.TypeSortie, QStringLiteral("R"));
    request.TypeSortie = QStringLiteral("E");
    PrinterModeSetting(request, chosen);
    EXPECT_EQ(request.TypeSortie, QStringLiteral("E"));

    // A run on that printer is a fast text one: without its sequences nothing is printed.
    reportEngine().setPrinter(chosen);
    fx.shown.clear();
    EditionRequest run = fx.save(layout());
    script(printDetail);
    RunEdition(run);
    ASSERT_EQ(fx.shown.size(), 1u);
    // The run is refused with the missing-sequences message, prints nothing and leaves the engine
    // not printing.
    EXPECT_EQ(fx.shown[0], MissingSequencesMessage());
    EXPECT_TRUE(fx.devices.texts().isEmpty());
    EXPECT_FALSE(reportEngine().printing());
}

// By default pages print upright; a layout whose landscape is -1 turns the output to landscape.
TEST_F(ReportRunTest, LandscapeOfTheTypeOrOfTheLayout)
{
    EditionRequest request = fx.save(layout());
    script(printDetail);
    RunEdition(request);
    EXPECT_FALSE(fx.devices.lastLandscape);
    EditionLayout turned = layout();
    turned.landscape = -1;
    request = fx.save(turned);
    RunEdition(request);
    EXPECT_TRUE(fx.devices.lastLandscape);
}

} // namespace
