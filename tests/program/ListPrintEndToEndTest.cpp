// Every list window of the menus printed by "Imprimer la liste" to PDF, on the demo and on the
// same company with long codes, labels and amounts: each text the list shows is printed whole
// inside its column, every column in one font size.
#include "MenuLists.h"
#include "RunningProgram.h"

#include "lists/ListFormat.h"
#include "lists/ViewStore.h"
#include "platform/dao/TableDef.h"
#include "lists/ui/frmPopupMenu.h"
#include "lists/ui/frmQELListe.h"
#include "report/engine/ReportServices.h"
#include "report/outputs/OutputDevice.h"
#include "report/ui/PainterDevice.h"
#include "report/ui/QtReportDevices.h"
#include "core/ui/WindowHost.h"
#include "app/company/CompanySession.h"
#include "platform/dao/Workspace.h"
#include "report/layouts/EditionParam.h"

#include <QDir>
#include <QTest>
#include <map>
#include <set>
#ifdef FO_HAVE_QT_PDF
#include <QPdfDocument>
#include <QPdfSelection>
#endif

namespace {

using namespace fo::report;

// One text the PDF device was asked to draw, with its point size and the clip rectangle of the
// element it was drawn into; the tests key elements by that clip and match texts by their exact
// string.
struct PrintedText {
    QString text;
    int size = 0;
    QRect clip;
    // Decided in NotingDevice::drawText with a 1.5 unit allowance on the right. For a clip at left
    // 100 of width 50, right() is 149, so a text at x 100 of width 50.4 ends at 150.4 and still
    // counts as whole.
    bool whole = false; // drawn inside its element, nothing clipped away
    bool onPaper = false; // inside the page's printable area
};

// The PDF device, noting each text it draws: its size and whether it lies whole in its element.
class NotingDevice : public OutputDevice {
public:
    // The vector is held by reference, so it must outlive the device. NotingPdfDevices owns it and
    // lives for the whole test.
    NotingDevice(std::unique_ptr<OutputDevice> pdf, std::vector<PrintedText>& texts)
        : m_pdf(std::move(pdf))
        , m_texts(texts)
    {
    }
    DeviceMetrics metrics() const override { return m_pdf->metrics(); }
    bool beginDocument(const QString& name) override { return m_pdf->beginDocument(name); }
    bool beginPage() override
    {
        // The counter rises before the callback, so the first page reports 1. The callback runs
        // before the PDF page begins, so its database writes land before anything of that page is
        // drawn.
        if (m_pageStarts)
            m_pageStarts(++m_pages);
        return m_pdf->beginPage();
    }
    std::function<void(int)> m_pageStarts; // told as each page starts, from 1
    int m_pages = 0;
    bool endPage() override { return m_pdf->endPage(); }
    bool endDocument(bool aborted) override { return m_pdf->endDocument(aborted); }
    double textWidth(const DeviceFont& font, const QString& text) const override { return m_pdf->textWidth(font, text); }
    double textHeight(const DeviceFont& font) const override { return m_pdf->textHeight(font); }
    void drawFrame(const QRect& rect, int fill, int ink, int width, bool rounded, const QRect& clip) override
    {
        m_pdf->drawFrame(rect, fill, ink, width, rounded, clip);
    }
    void drawLine(const QPoint& from, const QPoint& to, int ink, int width, const QRect& clip) override
    {
        m_pdf->drawLine(from, to, ink, width, clip);
    }
    void fillRect(const QRect& rect, int colour) override { m_pdf->fillRect(rect, colour); }
    // Each call is recorded before it is forwarded, so the record follows drawing order. The third
    // test relies on that to know what the first page held when page two starts.
    void drawText(int x, int top, const QString& text, const DeviceFont& font, int ink, const QRect& clip) override
    {
        const double width = textWidth(font, text);
        const DeviceMetrics page = metrics();
        // The text must start at or after 0 on both axes and end within the printable size, with
        // the same 1.5 allowance as the element check. Its height is the font's text height, not
        // the clip's.
        const bool onPaper = x >= 0 && x + width <= page.printableWidth + 1.5 && top >= 0
            && top + textHeight(font) <= page.printableHeight + 1.5;
        m_texts.push_back({ text, font.pointSize, clip, x >= clip.left() && x + width <= clip.right() + 1.5, onPaper });
        m_pdf->drawText(x, top, text, font, ink, clip);
    }
    void drawImage(const QRect& rect, const QString& file) override { m_pdf->drawImage(rect, file); }
    void setExtraMargins(int left, int top) override { m_pdf->setExtraMargins(left, top); }
    QString outputFile() const override { return m_pdf->outputFile(); }

private:
    std::unique_ptr<OutputDevice> m_pdf;
    std::vector<PrintedText>& m_texts;
};

// Hands the report engine a NotingDevice over a PdfDevice. Every device it makes appends to the
// one texts vector, so a test clears texts and file before each print.
class NotingPdfDevices : public OutputDeviceFactory {
public:
    std::unique_ptr<OutputDevice> create(const QString&, const PrinterTriple&, bool landscape) override
    {
        // The file is named after name, set by the test before each print. It stays empty until a
        // print actually creates a device, which is how the tests detect that nothing was printed.
        file = QDir(folder).filePath(name + ".pdf");
        turned = landscape;
        auto device = std::make_unique<NotingDevice>(std::make_unique<PdfDevice>(file, landscape), texts);
        // The callback is copied when the device is created, so pageStarts must be set before the
        // print starts; changing it later does not reach a device already made.
        device->m_pageStarts = pageStarts;
        return device;
    }
    std::function<void(int)> pageStarts;
    QString folder;
    QString name;
    QString file;
    bool turned = false;
    std::vector<PrintedText> texts;
};

// Offers only the PDF printer, as both the list and the default, so printing needs no choice of a
// real printer.
class OnePrinter : public PrinterList {
public:
    std::vector<PrinterTriple> printers() const override { return { defaultPrinter() }; }
    PrinterTriple defaultPrinter() const override { return QtPrinterList::pdfPrinter(); }
};

class ListPrintEndToEndTest : public fotest::RunningProgram { };

// Every text the list shows: its shown columns' titles and each row's values, blanks left out.
QStringList shownTexts(fo::lists::frmQELListe& list)
{
    // Mirrors which columns the list shows: a column counts only when its right edge lies past its
    // left. A blank title is skipped since nothing visible can be found printed for it.
    QStringList texts;
    const auto& columns = list.columns();
    for (const auto& c : columns)
        if (c.right > c.left && !c.title.trimmed().isEmpty())
            texts << c.title;
    // The list's own query is reopened as a snapshot, and each value is formatted with its
    // column's type and format. That gives the strings the print is expected to draw.
    auto rows = list.GetDb()->OpenRecordset(list.GetRequete(), fo::dao::dbOpenSnapshot);
    for (; !rows->isEOF(); rows->MoveNext())
        for (const auto& c : columns)
            if (c.right > c.left)
                if (const QString text = fo::lists::FormatListValue(rows->value(c.field), c.type, c.format);
                    !text.trimmed().isEmpty())
                    texts << text;
    return texts;
}

// Long codes, labels and references, as wide as their fields, and amounts of ten figures, on a
// few rows of each listed table.
void lengthen(fo::dao::Database& db)
{
    const QString words = QStringLiteral("Établissements Wagner-Müller Maçonnerie Générale et Façades ");
    const struct {
        const char* table;
        const char* key;
        std::vector<const char*> texts;
        std::vector<const char*> amounts;
    } tables[] = {
        { "Reglement", "NumRgl", { "Code", "Compte", "Libelle", "RefDoc" }, { "MontantDev", "MontantPointe" } },
        { "Echeance", "NumEch", { "Code", "Compte", "Libelle", "RefDoc" },
            { "MontantDev", "MontantRglDev", "MontantInteret" } },
        { "BqUsuelle", "Code", { "Code", "Nom" }, {} },
        { "Journaux", "Code", { "Code", "Nom", "Cmpt" }, {} },
    };
    for (const auto& t : tables) {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.table, t.key), fo::dao::dbOpenDynaset);
        // Only the first six rows in key order are changed, so each table keeps most of its
        // ordinary data.
        for (int row = 0; row < 6 && !rs->isEOF(); ++row, rs->MoveNext()) {
            rs->Edit();
            for (const char* name : t.texts)
                for (const fo::dao::Field& f : rs->Fields())
                    if (f.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                        // A field with no size, 0 or less, takes 50 characters.
                        const int size = f.Size > 0 ? f.Size : 50;
                        // Capitals are the widest letters: a code is in capitals.
                        QString text = QString::number(row) + words.repeated(4);
                        // The names are compared exactly here, although fields were matched
                        // without regard to case above.
                        if (f.Name != QLatin1String("Libelle") && f.Name != QLatin1String("Nom"))
                            text = text.toUpper().remove(QLatin1Char(' '));
                        rs->setValue(f.Name, fo::vb::Variant(text.left(size)));
                    }
            for (const char* name : t.amounts)
                rs->setValue(QString::fromLatin1(name),
                    fo::vb::Variant(fo::vb::Currency::parse(row % 2 ? QStringLiteral("-98765432,10") : QStringLiteral("99999999,99")).value()));
            rs->Update();
        }
    }
    // A view's name as long as its field: printed above the table.
    auto views = db.OpenRecordset(QStringLiteral("SELECT * FROM SysVues"), fo::dao::dbOpenDynaset);
    for (int n = 0; !views->isEOF(); views->MoveNext(), ++n) {
        views->Edit();
        views->setValue(QStringLiteral("Nom"), fo::vb::Variant((QString::number(n) + words.repeated(2)).left(50)));
        // Every view is marked as default, so whichever view a list opens on carries a long name.
        views->setValue(QStringLiteral("Défaut"), fo::vb::Variant(true));
        views->Update();
    }
}

// The user's model of the list prints, drawn as the standard sets are: its page a whole upright
// page, a hidden block filling what its blocks leave.
void storeModel(fo::dao::Database& params)
{
    // Blocks and elements share one vertical scale. The frame (50 to 100) spans the title in
    // HautPage (0 to 70) and the value in Détail (70 to 90), and the separator at x 25 runs from
    // 48 to 102.
    EditionLayout model;
    const struct {
        const char* name;
        int top, bottom;
        bool hidden;
    } blocks[] = { { "HautPage", 0, 70, false }, { "Détail", 70, 90, false }, { "BasPage", 90, 140, false },
        { "Fin", 140, 1062, true } };
    for (const auto& b : blocks) {
        LayoutBlock block;
        block.name = QString::fromUtf8(b.name);
        block.top = qint16(b.top);
        block.bottom = qint16(b.bottom);
        // A hidden block is stored with notPrinted -1, a shown one with 0.
        block.notPrinted = b.hidden ? -1 : 0;
        model.blocks.push_back(block);
    }
    const auto element = [&](quint8 kind, const char* zone, int left, int top, int right, int bottom) {
        LayoutElement e;
        e.kind = kind;
        e.format = QString::fromLatin1(zone);
        e.left = left, e.top = top, e.right = right, e.bottom = bottom;
        model.elements.push_back(e);
    };
    element(KindFrame, "SYS_CADRECOL", 10, 50, 20, 100);
    element(KindText, "SYS_TITRECOL", 15, 52, 20, 68);
    element(KindDatabaseField, "SYS_VALEURCOL", 15, 72, 20, 89);
    element(KindLine, "SYS_SEPARCOL", 25, 48, 25, 102);
    // The model is saved in the parameter database, not the company's, so only list prints made
    // after this call can read it.
    ASSERT_TRUE(EditionParamStore(params).SaveEditionParam(QStringLiteral("SYS_MODELE"), 1, "Modèle", model).ok());
}

TEST_F(ListPrintEndToEndTest, EveryListOfTheMenusIsPrintedWithEveryTextItShows)
{
    NotingPdfDevices devices;
    OnePrinter printers;
    QTemporaryDir out;
    // FO_LIST_PRINTS names a folder that keeps the documents, to look at their pages.
    const QString keep = qEnvironmentVariable("FO_LIST_PRINTS");
    devices.folder = keep.isEmpty() ? out.path() : keep;
    // The report services are replaced inside run and restored after it, so later tests in the
    // process print through the normal devices again.
    const ReportServices saved = reportServices();
    int printed = 0;
    run([&](fo::app::frmMenu& menu) {
        reportServices().devices = &devices;
        reportServices().printers = &printers;
        // The three passes run on one company database in order. The data lengthened for "long"
        // stays in place, so the "model" pass prints long values through the stored model.
        for (const char* company : { "demo", "long", "model" }) {
            if (QLatin1String(company) == QLatin1String("long"))
                lengthen(*this->company());
            if (QLatin1String(company) == QLatin1String("model"))
                storeModel(*fo::app::companySession().paramDatabase());
            for (const fotest::MenuList& l : fotest::MenuLists) {
                const std::string where = std::string(company) + " " + l.name;
                fo::lists::frmQELListe* list = fotest::OpenMenuList(menu, l);
                ASSERT_TRUE(list) << where;
                const QStringList expected = shownTexts(*list);
                ASSERT_FALSE(expected.isEmpty()) << where;
                // Texts and file are reset so this print's checks see only its own drawing. An
                // empty file afterwards means no device was created.
                devices.texts.clear();
                devices.file.clear();
                devices.name = QString::fromLatin1(company) + "-" + l.name;
                // "Imprimer la liste" of the list's options menu.
                list->optionCommand(fo::lists::frmPopupMenu::OptPrint, -1);
                ASSERT_FALSE(devices.file.isEmpty()) << where << " printed nothing: " << shown.join("\n").toStdString();
                ++printed;
                // Printed whole: drawn in full inside its element.
                std::multiset<QString> whole;
                // Texts are grouped by their element's clip left, width and height. Each group
                // must use a single point size, so an element does not shrink some of its texts.
                std::map<std::tuple<int, int, int>, std::set<int>> sizes;
                for (const PrintedText& p : devices.texts) {
                    if (p.whole)
                        whole.insert(p.text);
                    sizes[{ p.clip.left(), p.clip.width(), p.clip.height() }].insert(p.size);
                }
                // Nothing is cut by its element: a text too long for its place ends with "…".
                int clipped = 0;
                for (const PrintedText& p : devices.texts)
                    if ((!p.whole || !p.onPaper) && ++clipped <= 10)
                        ADD_FAILURE() << where << ": '" << p.text.toStdString() << "' is cut by "
                                      << (p.whole ? "the paper's edge" : "its element");
                int missing = 0;
                // Each expected text uses up one whole printed copy. Three rows showing "0,00"
                // need three whole prints of "0,00", not one.
                for (const QString& text : expected) {
                    const auto found = whole.find(text);
                    if (found != whole.end()) {
                        whole.erase(found);
                        continue;
                    }
                    if (++missing <= 10)
                        ADD_FAILURE() << where << ": '" << text.toStdString() << "' is not printed whole";
                }
                EXPECT_EQ(missing, 0) << where << " of " << expected.size() << " texts";
                for (const auto& [element, each] : sizes)
                    EXPECT_EQ(each.size(), 1u) << where << ": the element at " << std::get<0>(element) << " of width "
                                               << std::get<1>(element) << " is printed in " << each.size() << " sizes";
#ifdef FO_HAVE_QT_PDF
                // The document itself holds the texts.
                QPdfDocument document;
                ASSERT_EQ(document.load(devices.file), QPdfDocument::Error::None) << where;
                QString pdfText;
                for (int page = 0; page < document.pageCount(); ++page)
                    pdfText += document.getAllText(page).text() + QLatin1Char('\n');
                // No-break and narrow no-break spaces become plain spaces on both sides, and line
                // ends become spaces. A formatted number therefore matches the text extracted from
                // the PDF whichever space it used.
                pdfText.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
                pdfText.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' '));
                int absent = 0;
                for (const QString& text : expected) {
                    QString plain = text;
                    plain.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
                    if (!pdfText.contains(plain) && ++absent <= 10)
                        ADD_FAILURE() << where << ": '" << text.toStdString() << "' is not in the PDF";
                }
                EXPECT_EQ(absent, 0) << where;
#endif
                // The list is closed and events are processed so its window is gone before the
                // next list opens from the menu.
                list->close();
                QApplication::processEvents();
            }
        }
    });
    reportServices() = saved;
    EXPECT_EQ(printed, 18);
}


// Views of the customer payments over the payment table's first 20, 25 and 45 fields, on long
// codes and amounts: every amount, date and code printed is whole, every title printed is whole,
// and a column the turned page cannot hold is named in the print.
TEST_F(ListPrintEndToEndTest, WideViewsPrintEveryAmountDateCodeAndTitleWholeOrNameWhatTheyLeaveOut)
{
    NotingPdfDevices devices;
    OnePrinter printers;
    QTemporaryDir out;
    const QString keep = qEnvironmentVariable("FO_LIST_PRINTS");
    devices.folder = keep.isEmpty() ? out.path() : keep;
    const ReportServices saved = reportServices();
    run([&](fo::app::frmMenu& menu) {
        reportServices().devices = &devices;
        reportServices().printers = &printers;
        lengthen(*this->company());
        auto& db = *this->company();
        QStringList fields;
        // Every field of the payment table, qualified by table, so the first 20, 25 or 45 of them
        // can form the view's SELECT list.
        for (const fo::dao::Field& f : db.tableDef(QStringLiteral("Reglement")).Fields)
            fields << QStringLiteral("[Reglement].[%1]").arg(f.Name);
        // The widest view needs 45 fields.
        ASSERT_GE(fields.size(), 45);
        const fotest::MenuList& payments = fotest::MenuLists[2];
        QString type;
        std::vector<int> made;
        for (const int count : { 20, 25, 45 }) {
            const std::string where = std::to_string(count) + " columns";
            fo::lists::frmQELListe* list = fotest::OpenMenuList(menu, payments);
            ASSERT_TRUE(list) << where;
            fo::lists::ViewStore views(db, list->GetType());
            const fo::lists::ViewWrite written = views.writeView(-1, QStringLiteral("Large %1").arg(count),
                QStringLiteral("SELECT %1 FROM Reglement WHERE TypeTiers = 'C' ORDER BY NumRgl").arg(fields.mid(0, count).join(", ")),
                QStringLiteral("Reglement"));
            ASSERT_TRUE(written.ok) << where << " " << written.message.toStdString();
            type = list->GetType();
            made.push_back(written.id);
            ASSERT_TRUE(views.setInitial(written.id, true).ok) << where;
            list->close();
            QApplication::processEvents();
            list = fotest::OpenMenuList(menu, payments);
            ASSERT_TRUE(list) << where;
            ASSERT_EQ(list->IdVue(), written.id) << where;
            devices.texts.clear();
            devices.file.clear();
            devices.name = QStringLiteral("large-%1").arg(count);
            list->optionCommand(fo::lists::frmPopupMenu::OptPrint, -1);
            ASSERT_FALSE(devices.file.isEmpty()) << where;
            std::multiset<QString> whole;
            for (const PrintedText& p : devices.texts)
                if (p.whole && p.onPaper)
                    whole.insert(p.text);
            QString note;
            for (const PrintedText& p : devices.texts)
                if (p.text.startsWith(QStringLiteral("Colonnes non imprimées")) || !note.isEmpty())
                    note += p.text + QLatin1Char(' ');
            // Each column: its title printed whole, or named among those left out.
            std::vector<const fo::lists::ListColumn*> printed;
            int titlesCut = 0, valuesCut = 0;
            for (const auto& c : list->columns()) {
                if (c.right <= c.left)
                    continue;
                // A title drawn whole and on the paper marks its column as printed. Only those
                // columns' values are checked below.
                if (whole.count(c.title) > 0) {
                    printed.push_back(&c);
                    continue;
                }
                // Both sides are simplified so spacing or line breaks in the note do not hide a
                // named column.
                if (!note.simplified().contains(c.title.simplified()) && ++titlesCut <= 10)
                    ADD_FAILURE() << where << ": the title '" << c.title.toStdString() << "' is neither printed whole nor named";
            }
            EXPECT_GE(printed.size(), 10u) << where;
            // Every amount, date and code of a printed column is printed whole.
            auto rows = db.OpenRecordset(list->GetRequete(), fo::dao::dbOpenSnapshot);
            for (; !rows->isEOF(); rows->MoveNext())
                for (const fo::lists::ListColumn* c : printed) {
                    const fo::dao::Field& f = rows->Fields()[size_t(c->field)];
                    // Labels, meaning text fields longer than 20 characters and memos, are
                    // skipped. Such values may be shortened with "…" and cannot be expected whole.
                    const bool label = (c->type == fo::dao::dbText && f.Size > 20) || c->type == fo::dao::dbMemo;
                    const QString text = fo::lists::FormatListValue(rows->value(c->field), c->type, c->format);
                    if (label || text.trimmed().isEmpty())
                        continue;
                    const auto found = whole.find(text);
                    if (found != whole.end())
                        whole.erase(found);
                    else if (++valuesCut <= 10)
                        ADD_FAILURE() << where << ": '" << text.toStdString() << "' of '" << c->title.toStdString() << "' is not printed whole";
                }
            EXPECT_EQ(titlesCut, 0) << where;
            EXPECT_EQ(valuesCut, 0) << where;
#ifdef FO_HAVE_QT_PDF
            QPdfDocument document;
            ASSERT_EQ(document.load(devices.file), QPdfDocument::Error::None) << where;
            QString pdfText;
            for (int page = 0; page < document.pageCount(); ++page)
                pdfText += document.getAllText(page).text() + QLatin1Char('\n');
            pdfText.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            for (const fo::lists::ListColumn* c : printed)
                EXPECT_TRUE(pdfText.contains(c->title)) << where << ": '" << c->title.toStdString() << "' not in the PDF";
            // Only when some shown columns were not printed must the PDF carry the note naming
            // them.
            if (printed.size() < size_t(count)) {
                EXPECT_TRUE(pdfText.contains(QStringLiteral("Colonnes non imprimées"))) << where;
            }
#endif
            list->close();
            QApplication::processEvents();
        }
        // The list opens on its standard view again for the tests that follow in this process.
        fo::lists::ViewStore views(db, type);
        // The views made here are deleted, so the payments list opens on its standard view again.
        for (const int id : made)
            EXPECT_TRUE(views.deleteView(id).ok);
    });
    reportServices() = saved;
}

// "Imprimer la liste" of the customer payments past the list's first batch, another station
// changing, deleting and entering payments sorted on the first page as the second page starts:
// each payment the list held when the print started is printed once.
TEST_F(ListPrintEndToEndTest, AListPrintedPageByPageShowsEachRowOnceWhileAnotherStationWrites)
{
    NotingPdfDevices devices;
    OnePrinter printers;
    QTemporaryDir out;
    devices.folder = out.path();
    devices.name = QStringLiteral("payments");
    const ReportServices saved = reportServices();
    int pages = 0;
    run([&](fo::app::frmMenu& menu) {
        reportServices().devices = &devices;
        reportServices().printers = &printers;
        fo::dao::Database& db = *this->company();
        {
            // The first customer payment supplies the values for 150 copies. Auto-increment fields
            // are left out, so each copy gets its own NumRgl.
            auto source = db.OpenRecordset(QStringLiteral("SELECT * FROM Reglement WHERE TypeTiers = 'C' ORDER BY NumRgl"), fo::dao::dbOpenSnapshot);
            ASSERT_FALSE(source->isEOF());
            std::vector<std::pair<QString, fo::vb::Variant>> values;
            for (const fo::dao::Field& f : source->Fields())
                if (!(f.Attributes & fo::dao::dbAutoIncrField))
                    values.emplace_back(f.Name, source->value(f.Name));
            // The highest NumRgl before the copies, so "NumRgl > before" selects exactly the 150
            // new rows.
            const long before = scalar(db, "SELECT Max(NumRgl) FROM Reglement").toLong();
            auto add = db.OpenRecordset(QStringLiteral("Reglement"), fo::dao::dbOpenTable);
            for (int i = 0; i < 150; ++i) {
                add->AddNew();
                for (const auto& [name, value] : values)
                    add->setValue(name, value);
                // Each copy gets its own reference, R0000 to R0149, which is 5 characters long.
                // This is how the print's texts are told apart from other values.
                add->setValue(QStringLiteral("RefDoc"), fo::vb::Variant(QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'))));
                add->Update();
            }
            // Listed first, from the first page on.
            db.Execute(QStringLiteral("UPDATE Reglement SET DateR = #01/02/2000# WHERE NumRgl > %1").arg(before));
        }
        // A second workspace opened on the same file acts as another station writing while the
        // list prints.
        fo::dao::Workspace otherStation;
        auto other = otherStation.OpenDatabase(db.Name());
        devices.pageStarts = [&](int page) {
            pages = page;
            if (page != 2)
                return;
            // Rows the first page printed: one changed, one deleted, one moved after the rest and one
            // before the first.
            QStringList first;
            // References already drawn belong to page one. The four rows changed are chosen at
            // indexes 1, 3, 5 and 7, so at least ten are required.
            for (const PrintedText& p : devices.texts)
                if (p.text.size() == 5 && p.text.startsWith(QLatin1Char('R')))
                    first << p.text;
            ASSERT_GE(first.size(), 10);
            other->Execute(QStringLiteral("UPDATE Reglement SET MontantDev = MontantDev + 1 WHERE RefDoc = '%1'").arg(first[1]));
            other->Execute(QStringLiteral("DELETE FROM Reglement WHERE RefDoc = '%1'").arg(first[3]));
            // The new references have 6 characters, so they are not counted as five-character
            // references. If their rows were printed again after renaming, they would not inflate
            // the counts.
            other->Execute(QStringLiteral("UPDATE Reglement SET RefDoc = 'R9999Z' WHERE RefDoc = '%1'").arg(first[5]));
            other->Execute(QStringLiteral("UPDATE Reglement SET RefDoc = 'R0000A' WHERE RefDoc = '%1'").arg(first[7]));
        };
        fo::lists::frmQELListe* list = fotest::OpenMenuList(menu, fotest::MenuLists[2]);
        ASSERT_TRUE(list);
        list->optionCommand(fo::lists::frmPopupMenu::OptPrint, -1);
        // The callback captures locals of this lambda, including the other station, so it is
        // cleared before they go out of scope.
        devices.pageStarts = nullptr;
        ASSERT_FALSE(devices.file.isEmpty());
        std::map<QString, int> printed;
        for (const PrintedText& p : devices.texts)
            if (p.text.size() == 5 && p.text.startsWith(QLatin1Char('R')))
                ++printed[p.text];
        // Each reference must appear once. The deleted and renamed rows were already printed on
        // page one, so a missing or second copy means the print reread rows after it started.
        for (int i = 0; i < 150; ++i) {
            const QString ref = QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'));
            EXPECT_EQ(printed[ref], 1) << ref.toStdString();
        }
        list->close();
        QApplication::processEvents();
    });
    reportServices() = saved;
    // If the print never reached a second page, the other station's writes never ran. The check on
    // pages ensures the test exercised them.
    EXPECT_GE(pages, 2);
}

} // namespace
