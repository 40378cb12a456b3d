// The designer's parameter set and its script synchronisation.
#include "reportdesign/DesignerDocument.h"

#include "app/company/CompanySession.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/script/ScriptInterpreter.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace fo::reportdesign {

using report::LayoutBlock;
using report::LayoutElement;

namespace {

// Block, list and table names are compared trimmed and upper-cased throughout.
QString upperName(const QString& name)
{
    return name.trimmed().toUpper();
}

// These strings serve as both the display name and the reference name of their tree nodes.
// buildTree finds the general node through the reference.
const QString CalculatedFields = QStringLiteral("Champs calcules");
const QString GeneralInformation = QStringLiteral("Informations generales");

// Gives an empty string when the property is absent or null.
QString propertyText(const std::vector<dao::Property>& properties, const QString& name)
{
    const dao::Property* p = dao::findProperty(properties, name);
    return p && !p->Value.isNull() ? p->Value.toString().trimmed() : QString();
}

// The script analysis of the report engine: blocks in the order the script prints them and the
// lists open when each is printed.
bool engineAnalysis(const QString& type, const QString& table, int number, const QString& script,
    std::vector<DesignerDocument::AnalysedBlock>& blocks)
{
    report::ReportEngine& engine = report::reportEngine();
    report::ScriptInterpreter& interpreter = report::scriptInterpreter();
    // The interpreter gets the current table and the set being analysed only when it is the script
    // engine the report services use.
    if (report::reportServices().script == &interpreter) {
        interpreter.SetCurrentTable(table);
        interpreter.SetEditionScript(type, number);
    }
    // The analysis learns the blocks from an empty layout, in the order they are printed.
    engine.layout() = report::EditionLayout();
    engine.AnalyseEditionScript(type, script);
    // Each run starts its messages afresh: any message means the analysis did not succeed.
    if (engine.stopped() || !engine.messages().empty())
        return false;
    if (report::reportServices().script == &interpreter && interpreter.lastError())
        return false;
    QHash<QString, QStringList> lists;
    for (const report::ReportEngine::AnalysedBlock& a : engine.analysedBlocks())
        lists[upperName(a.block)] = a.lists.split(QLatin1Char(','), Qt::SkipEmptyParts);
    blocks.clear();
    for (const LayoutBlock& b : engine.layout().blocks) {
        QStringList l = lists.value(upperName(b.name));
        l.removeDuplicates();
        blocks.push_back({ b.name, l });
    }
    return true;
}

// The fields of the lists the script opened, grouped by source table, and its other global
// variables.
std::vector<DataTreeNode> interpreterFields(
    const std::vector<DesignerDocument::AnalysedBlock>& blocks, const std::shared_ptr<dao::Database>& company)
{
    std::vector<DataTreeNode> tree;
    report::ScriptInterpreter& interpreter = report::scriptInterpreter();
    // Without the services' interpreter the tree is left empty, general node included. buildTree
    // then adds that node itself.
    if (report::reportServices().script != &interpreter)
        return tree;
    // Finds the node for a source table, ignoring case, or appends a new one with the given
    // display name.
    auto tableNode = [&](const QString& table, const QString& display) -> DataTreeNode& {
        for (DataTreeNode& n : tree)
            if (n.referenceName.compare(table, Qt::CaseInsensitive) == 0)
                return n;
        tree.push_back({ display, table, {} });
        return tree.back();
    };
    QSet<QString> seen;
    QStringList lists;
    // Lists opened by several blocks are enumerated once, under their first spelling.
    for (const auto& b : blocks)
        for (const QString& l : b.lists)
            if (!lists.contains(l, Qt::CaseInsensitive))
                lists << l;
    for (const QString& list : lists) {
        report::ScriptValue value;
        // Only variables that are lists backed by an open recordset contribute fields.
        if (!interpreter.GetVariableValue(list, value) || !value.list || !value.list->rs)
            continue;
        for (const dao::Field& f : value.list->rs->Fields()) {
            const dao::TableDef* source = nullptr;
            if (company && !f.SourceTable.isEmpty() && company->tableExists(f.SourceTable))
                source = &company->tableDef(f.SourceTable);
            const dao::Field* sourceField
                = source ? source->field(f.SourceField.isEmpty() ? f.Name : f.SourceField) : nullptr;
            // The display name is the source field's NomClair, else the field's own NomClair, else
            // its name.
            QString display
                = sourceField ? propertyText(sourceField->Properties, QStringLiteral("NomClair")) : QString();
            if (display.isEmpty())
                display = propertyText(f.Properties, QStringLiteral("NomClair"));
            if (display.isEmpty())
                display = f.Name;
            // Fields without a source table are grouped under the calculated-fields node.
            const QString table = f.SourceTable.isEmpty() ? CalculatedFields : f.SourceTable;
            const QString key = table.toUpper() + QLatin1Char('.') + f.Name.toUpper();
            // A field reached through two lists appears once, tied to the first list that exposed
            // it.
            if (seen.contains(key))
                continue;
            seen.insert(key);
            QString tableDisplay
                = source ? propertyText(source->Properties, QStringLiteral("NomClair")) : QString();
            DataTreeNode& node = tableNode(table, tableDisplay.isEmpty() ? table : tableDisplay);
            DesignField field;
            field.displayName = display;
            field.kind = report::KindDatabaseField;
            field.fieldName = f.Name;
            field.reference = f.Name;
            field.tableVariable = list;
            if (!f.SourceTable.isEmpty())
                field.sourceField = sourceField ? sourceField->Name
                    : f.SourceField.isEmpty()   ? f.Name
                                                : f.SourceField;
            const bool text = f.Type == dao::dbText || f.Type == dao::dbMemo;
            // Text and memo fields are "A", dates "D", and everything else "N". Text widths come
            // from the field size (at least 1), and every other type gets 10.
            field.typeLetter = text     ? QLatin1Char('A')
                : f.Type == dao::dbDate ? QLatin1Char('D')
                                        : QLatin1Char('N');
            field.width = text ? std::max(1, f.effectiveSize()) : 10;
            field.format = propertyText(f.Properties, QStringLiteral("QelFormat"));
            node.fields.push_back(field);
        }
    }
    DataTreeNode general { GeneralInformation, GeneralInformation, {} };
    report::ScriptValue value;
    QString name;
    // Enumeration runs until the interpreter returns a negative value. List variables are skipped
    // because their fields were already listed above.
    for (int i = 0; interpreter.EnumGlobalVariable(i, name, value) >= 0; ++i) {
        if (value.isList())
            continue;
        DesignField field;
        field.displayName = QLatin1Char('[') + name + QLatin1Char(']');
        field.kind = report::KindFormula;
        field.fieldName = name;
        field.reference = name;
        general.fields.push_back(field);
    }
    tree.push_back(general);
    return tree;
}

} // namespace

DesignerDocument::DesignerDocument(DesignerModel& model)
    : m_model(model)
{
    // Each callback below is a default that callers may replace. The parameter database of the
    // report services wins over the company session's.
    paramDatabase = [] {
        std::shared_ptr<dao::Database> db = report::reportServices().paramDatabase;
        return db ? db : app::companySession().paramDatabase();
    };
    companyDatabase = [] { return app::companySession().companyDatabase(); };
    catalogueFile = [] {
        // The rubric catalogue is read from the services' standard folder, or from the program
        // data folder when that is empty.
        const QString folder = report::reportServices().standardFolder.isEmpty()
            ? core::programState().dataFolder
            : report::reportServices().standardFolder;
        return QDir(folder).filePath(report::RubricCatalogue::fileName());
    };
    ask = [](const QString& text, const QString& title, const QString& buttons) {
        return core::errorServices().ShowMessage(text, title, buttons);
    };
    // By default no name is ever given, so SaveParamSet stops until a real prompt is installed.
    askName = [](const QString&, const QString&, QString&) { return false; };
    printerPageWidth = [](bool) { return report::DeviceMetrics().printableWidth; };
    standardClause = [](const QString&) { return QString(); };
    analyseScript = [this](const QString& script, std::vector<AnalysedBlock>& blocks) {
        // The type code and set number are read when the analysis runs, not when this callback is
        // built.
        return engineAnalysis(m_typeCode, reportType().table, m_number, script, blocks);
    };
    listFields = [this](const std::vector<AnalysedBlock>& blocks) {
        return interpreterFields(blocks, companyDatabase ? companyDatabase() : nullptr);
    };
}

std::shared_ptr<dao::Database> DesignerDocument::params() const
{
    return paramDatabase ? paramDatabase() : nullptr;
}

bool DesignerDocument::LoadReportType(const QString& code)
{
    const auto type = report::RubricCatalogue::readType(catalogueFile(), code);
    if (!type)
        return false;
    report::ReportTypeEntry entry = *type;
    // SYS_MODELE gets a fixed three-block script and no test script, whatever the catalogue holds.
    if (code.trimmed().compare(QLatin1String("SYS_MODELE"), Qt::CaseInsensitive) == 0) {
        entry.defaultScript = QStringLiteral("Imprimer HautPage\r\nImprimer Détail\r\nImprimer BasPage\r\n");
        entry.testScript.clear();
    }
    // The catalogue's code is preferred, so later comparisons and stores use its spelling.
    m_typeCode = entry.code.isEmpty() ? code.trimmed() : entry.code;
    m_model.setReportType(entry);
    m_model.setPageWidth(labelMode() ? m_model.layout().labelWidth : printerPageWidth(entry.landscape != 0));
    return true;
}

void DesignerDocument::NewParamSet()
{
    report::EditionLayout layout;
    layout.script = reportType().defaultScript;
    layout.labelMode = reportType().labels;
    layout.landscape = reportType().landscape;
    const int width = printerPageWidth(reportType().landscape != 0);
    layout.pageWidth = qint16(width);
    if (labelMode()) {
        // 100 by 50 mm, no gaps, one across.
        layout.labelWidth = qint16(100 * 96 / 25.4 + 0.5);
        layout.labelHeight = qint16(50 * 96 / 25.4 + 0.5);
        layout.labelsAcross = 1;
    }
    m_model.setLayout(layout);
    m_model.setPageWidth(labelMode() ? layout.labelWidth : width);
    m_name.clear();
    m_number = 0;
    m_modifiable = true;
    m_scriptModified = false;
    m_widthWarning.clear();
    // Blocks come from analysing the default script, and are then restacked with NewSetBlockHeight
    // each.
    InitBlocsChampsRubr();
    int bottom = 0;
    for (LayoutBlock& b : m_model.blocks()) {
        b.top = qint16(bottom);
        bottom += NewSetBlockHeight;
        b.bottom = qint16(bottom);
        b.atFoot = b.breakBefore = b.breakAfter = b.notPrinted = 0;
    }
    // The first block is the label: the blocks after it keep their 30 pixels below it.
    if (labelMode() && !m_model.blocks().empty()) {
        // The first block is stretched to the label height, and every later block moves down by
        // the same growth, keeping its height.
        const int growth = layout.labelHeight - m_model.blocks().front().bottom;
        for (size_t i = 0; i < m_model.blocks().size(); ++i) {
            LayoutBlock& b = m_model.blocks()[i];
            if (i > 0)
                b.top = qint16(b.top + growth);
            b.bottom = qint16(b.bottom + growth);
        }
    }
    m_model.setDirty(false);
}

bool DesignerDocument::LoadParamSet(int number)
{
    std::shared_ptr<dao::Database> db = params();
    m_widthWarning.clear();
    if (!db)
        return false;
    // Sought by its own number: a set deleted meanwhile never brings its neighbour.
    report::EditionParamStore store(*db);
    report::EditionLayout layout;
    QString name;
    QByteArray stamp;
    const QString error = store.read(m_typeCode, number, layout, &name, &stamp);
    // afterRead runs whether or not the read succeeded.
    if (afterRead)
        afterRead();
    if (!error.isEmpty()) {
        // A missing set fails silently; any other read error is shown.
        if (error != QLatin1String("!#Paramétrage inexistant"))
            ask(error, QStringLiteral("Erreur"), QString());
        return false;
    }
    bool modifiable = true;
    {
        auto rs = db->OpenRecordset(QStringLiteral("Param"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("TypNum"));
        // The modifiable flag is sought on the upper-case type code and number. A missing row
        // leaves the set modifiable.
        rs->Seek(QStringLiteral("="), { vb::Variant(m_typeCode.toUpper()), vb::Variant(qint16(number)) });
        if (!rs->NoMatch())
            modifiable = rs->value(QStringLiteral("Modifiable")).toBool();
    }
    // SYS_MODELE always shows its fixed script instead of the stored one.
    if (m_typeCode.compare(QLatin1String("SYS_MODELE"), Qt::CaseInsensitive) == 0)
        layout.script = reportType().defaultScript;
    m_number = number;
    m_name = name;
    m_modifiable = modifiable;
    // The stamp of the row read, not of the row as it is now: a save made meanwhile is not taken
    // for the one shown.
    m_stamp = stamp;
    m_scriptModified = false;
    const int printer = printerPageWidth(reportType().landscape != 0 || layout.landscape != 0);
    // The stored reference is kept unless the printer really differs, so an unchanged set is
    // saved as it was read.
    if (!layout.labelMode && std::abs(printer - layout.pageWidth) > PageWidthTolerance) {
        m_widthWarning
            = QStringLiteral("i#Les paramètres actuels de l'imprimante ne correspondent pas@"
                             "au format défini pour ce paramétrage (marges, mode...).@"
                             "Si vous sauvegardez votre paramétrage, celui-ci sera retaillé@"
                             "fonction des paramamètres de votre imprimante.@@"
                             "Configurez auparavant votre imprimante par défaut si vous désirez@"
                             "positionner un mode particulier d'édition (portrait/paysage par exemple).");
        layout.pageWidth = qint16(printer);
    }
    m_model.setLayout(layout);
    m_model.setPageWidth(layout.labelMode ? layout.labelWidth : layout.pageWidth);
    // The stored blocks are kept as read. Only the block-to-table map and the field tree are
    // rebuilt.
    InitBlocsChampsRubr(std::nullopt, true);
    m_model.setDirty(false);
    return true;
}

QString DesignerDocument::caption() const
{
    const QString title = reportType().title.trimmed();
    if (!typeLoaded())
        return QStringLiteral("Paramétrage");
    return QStringLiteral("Paramétrage ") + title + QStringLiteral(" : ")
        + (m_name.trimmed().isEmpty() ? QStringLiteral("<Sans Nom>") : m_name);
}

bool DesignerDocument::scriptEditable() const
{
    return m_modifiable && reportType().scriptLock == 0;
}

void DesignerDocument::refreshSaveAsEnabled()
{
    std::shared_ptr<dao::Database> db = params();
    if (!db || !typeLoaded()) {
        // With no database or no type loaded, "save as" stays enabled. Otherwise the type's set
        // count must be under its maximum.
        m_saveAsEnabled = true;
        return;
    }
    report::EditionParamStore store(*db);
    m_saveAsEnabled = store.CountOfType(m_typeCode) < reportType().maximumSets();
}

bool DesignerDocument::SaveParamSet(std::optional<bool> saveAsFlag)
{
    std::shared_ptr<dao::Database> db = params();
    if (!db || !typeLoaded())
        return false;
    // Without an explicit choice, an unnamed or unnumbered set is saved as new.
    const bool saveAs = saveAsFlag.value_or(m_name.trimmed().isEmpty() || m_number <= 0);
    const QString title = saveAs ? QStringLiteral("Enregistrer sous...") : QStringLiteral("Enregistrer");
    QString name = m_name;
    if (!askName(QStringLiteral("Nom du paramétrage"), title, name))
        return false;
    name = name.left(50);
    // The new-set name is reserved and refused.
    if (name.trimmed() == newSetName()) {
        ask(QStringLiteral("!#Impossible d'utiliser ce nom..."), QStringLiteral("Erreur"), QString());
        return false;
    }
    report::EditionLayout layout = m_model.layout();
    layout.labelMode = reportType().labels;
    layout.landscape = reportType().landscape;
    // What lies wholly outside the page (its width by the last block's bottom) is not stored.
    const QList<int> outside = ElementsOutsidePage();
    // The indices run from lowest to highest, so they are erased from the end. Erasing this way
    // keeps the remaining indices valid.
    for (qsizetype k = outside.size() - 1; k >= 0; --k)
        layout.elements.erase(layout.elements.begin() + outside[k]);
    report::EditionParamStore store(*db);
    // A new set passes a negative number and no stamp. A plain save passes its number and the
    // stamp it was read with, so the store can compare them.
    const int number = saveAs ? -reportType().maximumSets() : m_number;
    const report::SavedEditionParam saved
        = store.SaveEditionParam(m_typeCode, number, name, layout, saveAs ? true : m_modifiable,
            saveAs ? std::nullopt : m_stamp);
    if (!saved.ok()) {
        ask(saved.error, title, QString());
        return false;
    }
    // The outside elements leave the model only after the store succeeded. A failed save keeps
    // them on screen.
    if (!outside.isEmpty()) {
        for (int index : outside)
            m_model.elements()[size_t(index)].kind = KindFree;
        m_model.CompactElements();
        m_model.selectionChanged();
    }
    m_number = saved.number;
    m_name = name;
    m_modifiable = saved.modifiable;
    m_stamp = saved.stamp;
    m_widthWarning.clear();
    m_model.setDirty(false);
    refreshSaveAsEnabled();
    return true;
}

QList<int> DesignerDocument::ElementsOutsidePage() const
{
    QList<int> outside;
    const int right = m_model.pageWidth();
    const int bottom = m_model.blocks().empty() ? 0 : m_model.blocks().back().bottom;
    // The indices come out in ascending order. An element is outside unless its rectangle overlaps
    // the page strictly, so one starting exactly at the page width counts as outside. With no
    // blocks the bottom is 0, and every element is then outside.
    for (int i = 0; i <= m_model.lastElement(); ++i) {
        const QRect r = DesignerModel::rectOf(m_model.elements()[size_t(i)]);
        const bool meets = r.left() < right && r.right() > 0 && r.top() < bottom && r.bottom() > 0;
        if (!meets)
            outside << i;
    }
    return outside;
}

bool DesignerDocument::AskSaveChanges()
{
    if (!m_model.dirty())
        return true;
    const int answer = ask(QStringLiteral("?#Enregistrer d'abord les modifications ?"),
        QStringLiteral("Attention !"), QStringLiteral("+&Oui;&Non;-&Annuler"));
    // Button 1 ("Oui") saves and returns the save's result. Button 2 ("Non") discards. Anything
    // else cancels.
    if (answer == 1)
        return SaveParamSet();
    return answer == 2;
}

QString DesignerDocument::MarkScriptModified(const QString& script)
{
    // Lines with their own ends, so the script keeps its line breaks.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    qsizetype from = 0;
    // Using <= lets a final line after the last break be tested. The loop ends once no further
    // break is found.
    while (from <= script.size()) {
        const QRegularExpressionMatch m = lineEnd.match(script, from);
        const qsizetype end = m.hasMatch() ? m.capturedStart() : script.size();
        const QString line = script.mid(from, end - from);
        // Before the first line carrying an origin tag, a "'Script modifié" line is inserted, and
        // the tagged line gets a leading quote. For example, "x\nT\n" with T tagged becomes
        // "x\n'Script modifié\n'T\n". A script without a tag comes back unchanged.
        if (!report::ScriptInterpreter::ScriptOriginTag(line.trimmed(), false).isEmpty()) {
            const QRegularExpressionMatch first = lineEnd.match(script);
            // The inserted line ends like the tagged line. When that is the last line, it takes
            // the script's first line break, or CRLF when there is none.
            const QString separator = m.hasMatch() ? m.captured()
                : first.hasMatch()                 ? first.captured()
                                                   : QStringLiteral("\r\n");
            return script.left(from) + QStringLiteral("'Script modifié") + separator + QLatin1Char('\'')
                + script.mid(from);
        }
        if (!m.hasMatch())
            break;
        from = m.capturedEnd();
    }
    return script;
}

QString DesignerDocument::RemovedBlocksQuestion(const QStringList& removed)
{
    // Several removed blocks are listed in one plural message; a single block gets the singular
    // wording.
    const QString head = removed.size() > 1
        ? QStringLiteral("!#Attention, les blocs ") + removed.join(QStringLiteral(", "))
            + QStringLiteral(" vont etre supprimes !")
        : QStringLiteral("!#Attention, le bloc ") + removed.value(0) + QStringLiteral(" va etre supprime !");
    return head + QStringLiteral("@Confirmez les modifications du script.");
}

bool DesignerDocument::SyncBlocks(DesignerModel& model, const QStringList& names,
    const std::function<bool(const QStringList& removed)>& confirm)
{
    // A block the script never prints but that is marked "not printed" (a filler that gives the
    // page its height) stays where it was.
    QStringList merged = names;
    QSet<QString> named;
    for (const QString& n : names)
        named.insert(upperName(n));
    QString previous;
    for (const LayoutBlock& b : model.blocks()) {
        if (b.notPrinted && !named.contains(upperName(b.name))) {
            // Each such block is inserted just after the last merged name equal to the block
            // before it in the model, or first when none matches. For example, model A, F (not
            // printed), B with names A, B gives A, F, B.
            int at = 0;
            for (int k = 0; k < merged.size(); ++k)
                if (upperName(merged[k]) == previous)
                    at = k + 1;
            merged.insert(at, b.name.trimmed());
        }
        previous = upperName(b.name);
    }
    QSet<QString> wanted;
    for (const QString& n : merged)
        wanted.insert(upperName(n));
    QStringList removed;
    for (const LayoutBlock& b : model.blocks())
        if (!wanted.contains(upperName(b.name)))
            removed << b.name.trimmed();
    // The question is asked only when something would be removed. A refusal returns false before
    // anything changes.
    if (!removed.isEmpty() && !confirm(removed))
        return false;

    // Removed blocks go with their elements and their height, from the last one up.
    std::vector<LayoutBlock>& blocks = model.blocks();
    // Working from the last block up keeps the indices and tops of the blocks still to be visited
    // unchanged.
    for (int i = int(blocks.size()) - 1; i >= 0; --i) {
        if (wanted.contains(upperName(blocks[size_t(i)].name)))
            continue;
        const int top = model.blockTop(i);
        const int bottom = blocks[size_t(i)].bottom;
        const int height = bottom - top;
        model.DeselectAll();
        for (LayoutElement& e : model.elements()) {
            const bool topInside = e.top >= top && e.top < bottom;
            const bool bottomInside = e.bottom > top && e.bottom <= bottom;
            // An element with its top or bottom inside the removed block is freed. It then goes
            // away through CompactElements.
            if (topInside || bottomInside)
                e.kind = KindFree;
        }
        model.CompactElements();
        // Everything below the block moves up by its height, and the following blocks lose the
        // same amount.
        model.ShiftBelow(bottom, -height);
        blocks.erase(blocks.begin() + i);
        for (size_t k = size_t(i); k < blocks.size(); ++k)
            blocks[k].bottom = qint16(blocks[k].bottom - height);
    }

    // The new list: namesakes keep their place and flags, new blocks get 20 pixels.
    std::vector<LayoutBlock> result;
    int growth = 0;
    for (const QString& n : merged) {
        LayoutBlock b;
        b.name = n.trimmed();
        b.code = DesignerModel::BlockShortCode(b.name);
        const int previous = result.empty() ? 0 : result.back().bottom;
        const LayoutBlock* old = nullptr;
        // When names repeat, the last namesake's bottom and flags are used.
        for (const LayoutBlock& o : blocks)
            if (upperName(o.name) == upperName(n))
                old = &o;
        if (old) {
            // A kept block moves down by the height of the new blocks inserted above it, and stays
            // at least MinBlockHeight tall. For example, A 0–40, new N, then B 40–100 give A 0–40,
            // N 40–(40+NewBlockHeight), and B ending at 100+NewBlockHeight.
            b.bottom = qint16(std::max(old->bottom + growth, previous + DesignerModel::MinBlockHeight));
            b.atFoot = old->atFoot;
            b.breakBefore = old->breakBefore;
            b.breakAfter = old->breakAfter;
            b.notPrinted = old->notPrinted;
        } else {
            // A new block opens a gap of NewBlockHeight at its top, pushing the content below it
            // down.
            model.ShiftBelow(previous, DesignerModel::NewBlockHeight);
            growth += DesignerModel::NewBlockHeight;
            b.bottom = qint16(previous + DesignerModel::NewBlockHeight);
        }
        b.top = qint16(previous);
        result.push_back(b);
    }
    blocks = result;
    return true;
}

bool DesignerDocument::InitBlocsChampsRubr(const std::optional<QString>& oldScript, bool keepBlocks)
{
    std::vector<AnalysedBlock> analysed;
    // A failed analysis returns before any block, map or tree changes.
    if (!analyseScript(script(), analysed))
        return false;
    QStringList names;
    for (const AnalysedBlock& a : analysed)
        names << a.name;

    bool replaced = true;
    // keepBlocks leaves the blocks as they are. With no old script, blocks are rebuilt from
    // scratch. Otherwise the script changed, and SyncBlocks reconciles the blocks after the user
    // confirms.
    if (keepBlocks) {
        replaced = false;
    } else if (!oldScript) {
        std::vector<LayoutBlock> blocks;
        int bottom = 0;
        for (const QString& n : names) {
            LayoutBlock b;
            b.name = n.trimmed();
            b.code = DesignerModel::BlockShortCode(b.name);
            b.top = qint16(bottom);
            bottom += DesignerModel::NewBlockHeight;
            b.bottom = qint16(bottom);
            blocks.push_back(b);
        }
        m_model.blocks() = blocks;
    } else {
        if (m_scriptModified && !debug)
            m_model.layout().script = MarkScriptModified(script());
        replaced = SyncBlocks(m_model, names, [this](const QStringList& removed) {
            return ask(RemovedBlocksQuestion(removed), QStringLiteral("Modification du Script"),
                       QStringLiteral("&Oui;-+&Non"))
                == 1;
        });
    }
    // True only when an edited script's block changes were refused.
    m_syncRefused = !replaced && oldScript.has_value();

    // Block-to-table map, by block number in the designer's list.
    QHash<QString, QList<int>> map;
    for (const AnalysedBlock& a : analysed) {
        int number = -1;
        // Lists are mapped to the designer's block indices. Analysed blocks missing from the
        // designer are skipped, and each block is listed once per list.
        for (int i = 0; i <= m_model.lastBlock(); ++i)
            if (upperName(m_model.blocks()[size_t(i)].name) == upperName(a.name))
                number = i;
        if (number < 0)
            continue;
        for (const QString& list : a.lists)
            if (!map[list].contains(number))
                map[list] << number;
    }
    m_model.setBlockTables(map);
    buildTree(analysed);
    return true;
}

void DesignerDocument::buildTree(const std::vector<AnalysedBlock>& blocks)
{
    // Must run after the blocks and the analysis, since the list fields come from the lists the
    // analysis found.
    m_tree = listFields ? listFields(blocks) : std::vector<DataTreeNode>();
    // Type fields go under a table the script reads when their table reference names it;
    // the others under "Informations generales".
    auto nodeOf = [this](const QString& table) -> DataTreeNode* {
        for (DataTreeNode& n : m_tree)
            if (n.referenceName.compare(table, Qt::CaseInsensitive) == 0)
                return &n;
        return nullptr;
    };
    DataTreeNode* general = nullptr;
    for (DataTreeNode& n : m_tree)
        if (n.referenceName == GeneralInformation)
            general = &n;
    std::vector<DesignField> generalFields;
    std::vector<std::pair<QString, DesignField>> placed;
    for (const report::Rubric& r : reportType().rubrics) {
        DesignField f;
        f.displayName = r.name.trimmed();
        f.kind = report::KindRubric;
        f.rubric = r.number;
        f.fieldName = r.name.trimmed();
        f.reference = r.reference.trimmed();
        f.typeLetter = r.typeLetter;
        f.width = report::ParseRubricRef(r.size);
        // The decimals of the rubric's size, as the run gives a field without format.
        f.format = report::SubstituteRubricOccurrence(r.format, r.size);
        // Only the first ";"-separated part of the table reference is used. When no node exists
        // for it, the rubric goes to the general node.
        const QString table = r.tableReference.section(QLatin1Char(';'), 0, 0).trimmed();
        if (!table.isEmpty() && nodeOf(table))
            placed.push_back({ table, f });
        else
            generalFields.push_back(f);
    }
    for (auto& [table, f] : placed)
        nodeOf(table)->fields.push_back(f);
    if (!general) {
        // Created when listFields produced none, for example without the services' interpreter.
        m_tree.push_back({ GeneralInformation, GeneralInformation, {} });
        general = &m_tree.back();
    }
    // Unplaced rubrics come first in the general node, in catalogue order, ahead of the script's
    // global variables.
    general->fields.insert(general->fields.begin(), generalFields.begin(), generalFields.end());
}

bool DesignerDocument::ApplyScriptEdit(const QString& text)
{
    const QString previous = script();
    // An unchanged text returns at once, with no undo step and no dirty flag.
    if (text == previous)
        return true;
    // The analysis runs before anything changes: a script that fails leaves the set as it was.
    std::vector<AnalysedBlock> probe;
    if (!analyseScript(text, probe))
        return false;
    const bool wasDirty = m_model.dirty();
    const bool wasModified = m_scriptModified;
    // The undo snapshot is taken before the script changes, and it remains even if the block
    // changes are later refused.
    m_model.SaveUndo();
    m_model.layout().script = text;
    m_model.setDirty(true);
    const QString clause = standardClause ? standardClause(text) : QString();
    // The script counts as modified only when a standard clause exists and differs from the text.
    m_scriptModified = !clause.isEmpty() && clause != text;
    if (!InitBlocsChampsRubr(previous))
        return false;
    // "Non" keeps the layout, and the script that goes with it: a script kept without its blocks
    // would be saved out of step with the layout.
    if (m_syncRefused) {
        // The old script, flags and dirty state are restored, and the map and tree are rebuilt for
        // it. That rebuild clears m_syncRefused, so the flag is set again for the caller.
        m_model.layout().script = previous;
        m_scriptModified = wasModified;
        m_model.setDirty(wasDirty);
        InitBlocsChampsRubr(std::nullopt, true);
        m_syncRefused = true;
    }
    return true;
}

report::EditionRequest DesignerDocument::TestPrintRequest(report::ReportHost* host) const
{
    report::EditionRequest request;
    request.TypParam = m_typeCode;
    request.NumParam = qint16(m_number);
    request.TypeSortie = QStringLiteral("E");
    request.Titre = QStringLiteral("Titre de l'édition");
    request.FParent = host;
    request.MiseEnPageChargee = true;
    // A test script from the type replaces the set's script unless it is blank.
    request.Script = reportType().testScript.trimmed().isEmpty() ? script() : reportType().testScript;
    return request;
}

report::EditionLayout DesignerDocument::TestPrintLayout() const
{
    report::EditionLayout layout = m_model.layout();
    layout.labelMode = reportType().labels;
    layout.landscape = reportType().landscape;
    // The on-screen width goes into the label width in label mode and into the page width
    // otherwise. This differs from SaveParamSet, which stores the layout's widths as they stand.
    if (layout.labelMode)
        layout.labelWidth = qint16(m_model.pageWidth());
    else
        layout.pageWidth = qint16(m_model.pageWidth());
    return layout;
}

} // namespace fo::reportdesign
