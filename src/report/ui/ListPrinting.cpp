// The throw-away print of a list's current view.
#include "report/ui/ListPrinting.h"

#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "business/LookupLists.h"
#include "core/ui/frmListe.h"
#include "lists/ViewStore.h"
#include "platform/vb/Conversions.h"
#include "core/ui/ShowMessage.h"
#include "lists/ListFormat.h"
#include "lists/ListReportLayout.h"
#include "lists/ui/ListOutput.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"
#include "report/layouts/EditionParam.h"
#include "report/layouts/LayoutData.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"
#include "report/engine/ReportServices.h"
#include "report/script/ScriptInterpreter.h"
#include "report/engine/BlockDrawing.h"
#include "report/ui/PainterDevice.h"
#include "report/ui/frmEdtParam.h"
#include "core/state/ProgramState.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace fo::report {

namespace {

// Set number 1 of this type is read as the model for generated layouts. This type is also the
// fallback type for generated sets.
const QString ModelType = QStringLiteral("SYS_MODELE");
// The printable height of a portrait page in layout units, the standard sets' page, and of the
// page turned.
constexpr int PortraitPageHeight = 1062;
constexpr int LandscapePageHeight = 733;

} // namespace

// Makes the last block reach the page foot. Portrait example: a last block of 900–1000 gets a
// "Bas" block of 1000–1062 with notPrinted -1. Landscape example: a last block of 700–1000 is cut
// to 733, but only when no element starting in it runs past 733.
void ExtendToWholePage(EditionLayout& layout)
{
    const int height = layout.landscape ? LandscapePageHeight : PortraitPageHeight;
    // A layout with no blocks is left unchanged.
    if (layout.blocks.empty())
        return;
    LayoutBlock& last = layout.blocks.back();
    if (last.bottom > height && last.top < height) {
        // A model drawn on an upright page, the page turned: its last block, empty below the
        // turned page's foot, ends there, or the rows would run off the paper.
        const bool emptyBelow = std::none_of(layout.elements.begin(), layout.elements.end(),
            [&](const LayoutElement& e) { return e.top >= last.top && e.bottom > height; });
        if (emptyBelow)
            last.bottom = qint16(height);
        return;
    }
    // A last block that already reaches the foot, including one lying wholly below it, gets no
    // extra block.
    if (last.bottom >= height)
        return;
    LayoutBlock rest;
    rest.name = QStringLiteral("Bas");
    rest.top = layout.blocks.back().bottom;
    rest.bottom = qint16(height);
    rest.notPrinted = -1;
    layout.blocks.push_back(rest);
}

namespace {

// The rows the list's export would write: the marked ones when rows are marked, else all; all
// when the marked rows cannot be named in the list's statement.
std::unique_ptr<dao::Recordset> openListedRows(lists::frmQELListe& list)
{
    const QString listed = list.ListedRowsSql();
    // A statement different from the list's own means rows are marked. If opening the marked rows
    // raises a runtime error, the full statement is opened instead, and an error on that one
    // reaches the caller.
    if (listed != list.GetRequete())
        try {
            return list.GetDb()->OpenRecordset(listed, dao::dbOpenSnapshot);
        } catch (const vb::RuntimeError&) {
        }
    return list.GetDb()->OpenRecordset(list.GetRequete(), dao::dbOpenSnapshot);
}

// The list as the run sees it: its rows, its order and its table; the callback sets the script's
// "Classement" and "Filtre" at the start of each copy.
class PrintedList : public QObject, public ReportListWindow, public CurrentListProvider, public ReportHost {
public:
    explicit PrintedList(lists::frmQELListe& list)
        : m_list(list)
    {
    }
    // The one of a list window, living as long as the window: its preview prints it again.
    static PrintedList& of(lists::frmQELListe& list)
    {
        // Reuses the PrintedList already parented to the window, or creates one. As a Qt child, it
        // is deleted with the window.
        for (QObject* child : list.children())
            if (auto* printed = dynamic_cast<PrintedList*>(child))
                return *printed;
        auto* printed = new PrintedList(list);
        printed->setParent(&list);
        return *printed;
    }
    void setEditionEnCours(bool printing) override
    {
        // Each run reads the list's rows as they are then.
        if (printing)
            m_rows.reset();
        m_list.setEditionEnCours(printing);
    }
    QString OrderBy() const override { return m_list.OrderBy(); }
    QString NomTable() const override { return m_list.GetTable(); }
    std::shared_ptr<dao::Recordset> GetRcs() override
    {
        // Rows are opened on first request and shared until the next run starts. The unique_ptr is
        // converted so that callers can keep a shared hold on the same rows.
        if (!m_rows)
            m_rows = std::shared_ptr<dao::Recordset>(openListedRows(m_list).release());
        return m_rows;
    }
    vb::Variant FROMQELIMPR(qint16 msg, std::vector<vb::Variant>& args) override
    {
        // At the start of each copy, the script's Classement and Filtre get the list's current
        // order and where clause. This happens only when the running script is a
        // ScriptInterpreter.
        if (msg == MsgCopyStart)
            if (auto* script = dynamic_cast<ScriptInterpreter*>(reportServices().script)) {
                ScriptValue order, filter;
                order.value = vb::Variant(m_list.OrderBy());
                filter.value = vb::Variant(m_list.GetWhere());
                script->SetVariable(QStringLiteral("Classement"), order);
                script->SetVariable(QStringLiteral("Filtre"), filter);
            }
        // The list's owner answers the rest, when it runs reports itself.
        if (auto* owner = dynamic_cast<ReportHost*>(m_list.GetFeuille()))
            return owner->FROMQELIMPR(msg, args);
        // When the list's owner is not a ReportHost, every message gets an empty Variant.
        return {};
    }

private:
    lists::frmQELListe& m_list;
    std::shared_ptr<dao::Recordset> m_rows;
};

// Each block keeps only its name, code and bottom. Its top is rebuilt later by toEditionLayout
// from the previous block's bottom.
lists::ListReportLayout toListLayout(const EditionLayout& layout)
{
    lists::ListReportLayout out;
    out.script = layout.script;
    out.landscape = layout.landscape != 0;
    for (const LayoutBlock& b : layout.blocks)
        out.sections.push_back({ b.name, b.code, b.bottom });
    for (const LayoutElement& e : layout.elements) {
        lists::ListReportElement l;
        l.kind = e.kind;
        l.left = e.left, l.top = e.top, l.right = e.right, l.bottom = e.bottom;
        l.text = e.text;
        l.fontName = e.fontName;
        l.fontSize = e.size;
        l.bold = e.bold != 0;
        l.italic = e.italic != 0;
        l.underline = e.underline != 0;
        l.fillColour = e.fillColour;
        l.textColour = e.inkColour;
        l.zone = e.format;
        l.field = e.databaseField;
        l.listVariable = e.formula;
        l.alignment = e.textFlags;
        out.elements.push_back(l);
    }
    return out;
}

// Sections are laid end to end from 0, so bottoms 100 and 250 give blocks 0–100 and 100–250.
// Element i starts from model element i, matched by position.
EditionLayout toEditionLayout(const lists::ListReportLayout& in, const EditionLayout* model)
{
    // Starting from the model keeps its other settings; blocks and elements are then replaced.
    EditionLayout out = model ? *model : EditionLayout();
    out.script = in.script;
    out.landscape = in.landscape ? 1 : 0;
    out.blocks.clear();
    int top = 0;
    for (const lists::ListReportSection& s : in.sections) {
        LayoutBlock b;
        b.name = s.name;
        b.code = s.shortName;
        b.top = qint16(top);
        b.bottom = qint16(s.bottom);
        top = s.bottom;
        out.blocks.push_back(b);
    }
    std::vector<LayoutElement> elements;
    for (size_t i = 0; i < in.elements.size(); ++i) {
        const lists::ListReportElement& l = in.elements[i];
        // Model elements keep what the list layout does not know (pictures, options).
        LayoutElement e = model && i < model->elements.size() ? model->elements[i] : LayoutElement();
        // Every field the list layout carries then overwrites the copy. The ellipsis option is
        // only ever added to the model's options here, never cleared.
        e.kind = quint8(l.kind);
        e.left = l.left, e.top = l.top, e.right = l.right, e.bottom = l.bottom;
        e.text = l.text;
        e.fontName = l.fontName;
        e.size = quint8(l.fontSize);
        e.bold = l.bold ? 1 : 0;
        e.italic = l.italic ? 1 : 0;
        e.underline = l.underline ? 1 : 0;
        if (l.ellipsis)
            e.options |= OptionEllipsis;
        e.fillColour = l.fillColour;
        e.inkColour = l.textColour;
        e.format = l.zone;
        e.databaseField = l.field;
        e.formula = l.listVariable;
        e.textFlags = qint16(l.alignment);
        elements.push_back(e);
    }
    out.elements = std::move(elements);
    return out;
}

} // namespace

double PrintedTextWidth(const lists::ListReportElement& element, const QString& text)
{
    LayoutElement e;
    e.fontName = element.fontName;
    // The size is clamped to fit the byte field, so 300 is measured as 255 and 0 as 1. The font is
    // then built the same way the report draws an element.
    e.size = quint8(std::clamp(element.fontSize, 1, 255));
    e.bold = element.bold ? 1 : 0;
    e.italic = element.italic ? 1 : 0;
    e.underline = element.underline ? 1 : 0;
    return LayoutTextMetrics::width(FontOfElement(e), text);
}

namespace {

// Each shown column's values as the list shows them, every row the print reads.
void fillShownTexts(lists::frmQELListe& list, std::vector<lists::ListReportColumn>& columns)
{
    if (!list.GetDb() || list.GetRequete().isEmpty())
        return;
    // Each column collects its distinct formatted values in the order first seen.
    std::vector<QSet<QString>> seen(columns.size());
    const std::vector<lists::ListColumn>& shown = list.columns();
    std::unique_ptr<dao::Recordset> rs = openListedRows(list);
    // Column c is paired with the list's shown column c, and columns past either count are not
    // filled. Hidden columns (width 0) and columns with no field are skipped.
    for (; !rs->isEOF(); rs->MoveNext())
        for (size_t c = 0; c < columns.size() && c < shown.size(); ++c) {
            if (columns[c].width == 0 || shown[c].field < 0)
                continue;
            const QString text = lists::FormatListValue(rs->value(shown[c].field), shown[c].type, shown[c].format);
            if (!seen[c].contains(text)) {
                seen[c].insert(text);
                columns[c].texts << text;
            }
        }
}

void writeViewParamType(dao::Database& db, int viewId, const QString& type)
{
    try {
        // Records the report type on the view's row. A missing row is left alone, and a database
        // error is shown rather than thrown.
        std::unique_ptr<dao::Recordset> rs = db.OpenRecordset(
            QStringLiteral("SELECT * FROM SysVues WHERE ID = ") + QString::number(viewId), dao::dbOpenDynaset);
        if (rs->isEOF())
            return;
        rs->Edit();
        rs->setValue(QStringLiteral("ParamType"), vb::Variant(type));
        rs->Update();
    } catch (const vb::RuntimeError& e) {
        core::ShowMessage(QStringLiteral("!#") + e.description(), QStringLiteral("Impression"));
    }
}

} // namespace

// Builds a layout from the list's columns, saves it as a set, prints it once and then deletes the
// set. A number of 0 means nothing was saved, which skips both the print and the delete.
void PrintListWithGeneratedReport(lists::frmQELListe& list)
{
    std::shared_ptr<dao::Database> params = reportServices().paramDatabase;
    if (!params)
        params = app::companySession().paramDatabase();
    // Returns before display sync is switched off, so there is nothing to undo.
    if (!params || list.IdVue() < 0)
        return;
    // Display sync stays off for the whole run and is switched back on at the end, after a caught
    // runtime error too.
    list.SynchroAff(false);
    int number = 0;
    QString generatedType = ModelType;
    try {
        std::vector<lists::ListReportColumn> columns;
        dao::Recordset* rs = list.GetRcs();
        for (const lists::ListColumn& c : list.columns()) {
            lists::ListReportColumn column;
            // A width of 0 marks a hidden column, which fillShownTexts skips.
            column.width = c.right - c.left;
            column.title = c.title;
            // The format the list draws the column with, its type's when it has none of its own.
            column.format = lists::ShownColumnFormat(c.format, c.type);
            column.alignment = lists::IsRightAligned(c.type) ? AlignRight : 0;
            // A column whose field index is outside the recordset keeps its default field and
            // caption.
            if (rs && c.field >= 0 && c.field < int(rs->Fields().size())) {
                const dao::Field& f = rs->Fields()[size_t(c.field)];
                column.field = f.Name;
                const dao::Property* caption = dao::findProperty(f.Properties, QStringLiteral("NomClair"));
                column.caption = caption ? caption->Value.toString() : f.Name;
                // A code (a short text, 20 characters at most) is printed whole like an amount
                // or a date; a label, a name, a note or a calculated text may be cut.
                column.mayCut = f.Type == dao::dbMemo || (f.Type == dao::dbText && (f.Size <= 0 || f.Size > 20));
            }
            columns.push_back(column);
        }
        fillShownTexts(list, columns);
        EditionParamStore store(*params);
        EditionLayout model;
        // read returns an error text, so an empty one means model set 1 was found.
        const bool hasModel = store.read(ModelType, 1, model).isEmpty();
        QString message;
        const lists::ListReportLayout generated = lists::GenerateListLayout(list.viewName(), list.GetTable(), columns,
            hasModel ? std::optional<lists::ListReportLayout>(toListLayout(model)) : std::nullopt, &message,
            PrintedTextWidth);
        if (!message.isEmpty())
            core::ShowMessage(message, QStringLiteral("Erreur"));
        // The model's extra settings are kept only when generation reported no message.
        EditionLayout layout = toEditionLayout(generated, hasModel && message.isEmpty() ? &model : nullptr);
        ExtendToWholePage(layout);
        // The set goes under the view's report type, which the view keeps from then on.
        lists::ViewRecord view;
        const bool viewFound = list.GetDb() && lists::ViewStore(*list.GetDb(), list.GetType()).find(list.IdVue(), view);
        if (viewFound)
            generatedType = view.paramType.isEmpty() ? list.paramType() : view.paramType;
        if (generatedType.isEmpty())
            generatedType = ModelType;
        const SavedEditionParam saved = store.SaveEditionParam(generatedType, -99, list.viewName(), layout);
        // A failed save shows its error and leaves number at 0, so no print and no delete follow.
        number = saved.ok() ? saved.number : 0;
        if (!saved.ok())
            core::ShowMessage(saved.error, QStringLiteral("Impression"));
        // The type is written back only when the view exists and held a different one, so later
        // prints use it.
        if (number > 0 && viewFound && view.paramType != generatedType)
            writeViewParamType(*list.GetDb(), view.id, generatedType);
        if (number > 0) {
            // Unlike PrintedList::of, this object lives on the stack and lasts only until this
            // block ends.
            PrintedList printed(list);
            EditionRequest request;
            request.TypParam = generatedType;
            request.NumParam = qint16(number);
            // Output letter I, one copy.
            request.TypeSortie = QStringLiteral("I");
            request.FParent = &printed;
            request.ListeCourante = &printed;
            request.NbrExempl = 1;
            request.Titre = list.windowTitle();
            RunEdition(request);
        }
    } catch (const vb::RuntimeError& e) {
        core::ShowMessage(QStringLiteral("!#") + e.description(), QStringLiteral("Impression"));
    }
    // Neither the printing flag nor the generated set outlives the print, however it ended.
    list.setEditionEnCours(false);
    if (number > 0) {
        try {
            // Errors from the delete are ignored.
            params->Execute(QStringLiteral("DELETE FROM Param WHERE TypParam = ") + jet::JetQuote::text(generatedType)
                + QStringLiteral(" AND NumParam = ") + QString::number(number));
        } catch (const vb::RuntimeError&) {
        }
    }
    list.SynchroAff(true);
}

// Prints through a set chosen in the launch window. It returns false without touching display sync
// when the right is missing, the list is empty, the view is not found or no report type applies.
bool PrintListWithChosenSet(lists::frmQELListe& list)
{
    if (!app::CheckListPrint(list.GetType()))
        return false;
    if (list.NbrTotal() == 0) {
        core::ShowMessage(QStringLiteral("!#Impression impossible : la liste est vide."), QStringLiteral("Impression"));
        return false;
    }
    lists::ViewRecord view;
    if (!list.GetDb() || !lists::ViewStore(*list.GetDb(), list.GetType()).find(list.IdVue(), view))
        return false;
    const QString type = view.paramType.isEmpty() ? list.paramType() : view.paramType;
    if (type.isEmpty())
        return false;
    list.SynchroAff(false);
    // The window may be closed while its preview is produced.
    const QPointer<lists::frmQELListe> alive(&list);
    bool printed = false;
    try {
        // The launch window reads the view's chosen set and writes a new default into it.
        std::unique_ptr<dao::Recordset> rcsVue = list.GetDb()->OpenRecordset(
            QStringLiteral("SELECT * FROM SysVues WHERE ID = ") + QString::number(view.id), dao::dbOpenDynaset);
        frmEdtParam launch(&list);
        launch.setRcsVue(rcsVue.get());
        QString output = core::programState().defaultOutput;
        if (output.isEmpty())
            output = QStringLiteral("I");
        // The view's set number is offered when it is above 0, otherwise -1. The print runs only
        // when the launch window is validated with a number above 0.
        if (launch.Saisie(&list, type, view.paramNum > 0 ? view.paramNum : -1, output, 1) && launch.Numero() > 0) {
            // The PrintedList is kept as a child of the window, so a later print from the preview
            // still reaches the list.
            PrintedList& printedList = PrintedList::of(list);
            EditionRequest request;
            request.TypParam = type;
            request.NumParam = qint16(launch.Numero());
            // An empty mode falls back to the default output, which is itself "I" when unset. At
            // least one copy is printed.
            request.TypeSortie = launch.Mode().isEmpty() ? output : launch.Mode();
            request.NbrExempl = qint16(std::max(1, launch.Exemplaires()));
            request.FParent = &printedList;
            request.ListeCourante = &printedList;
            request.Titre = list.windowTitle();
            RunEdition(request);
            printed = true;
        }
    } catch (const vb::RuntimeError& e) {
        core::ShowMessage(QStringLiteral("!#") + e.description(), QStringLiteral("Impression"));
    }
    // If the window has been destroyed, it is not touched again.
    if (!alive)
        return printed;
    list.setEditionEnCours(false);
    list.SynchroAff(true);
    return printed;
}

void InstallListPrinting()
{
    // The list window's own print uses a generated layout, while the lookup lists' print asks for
    // a set. A lookup window that is not a frmQELListe prints nothing.
    lists::setListPrinter([](lists::frmQELListe& list) { PrintListWithGeneratedReport(list); });
    business::lookupListServices().printList = [](core::ListWindow& window) {
        if (auto* list = dynamic_cast<lists::frmQELListe*>(&window))
            PrintListWithChosenSet(*list);
    };
}

} // namespace fo::report
