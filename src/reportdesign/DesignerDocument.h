// The designer's parameter set: its report type, opening, starting, saving, the script and the
// blocks and data tree kept in step with it.
#pragma once

#include "report/engine/EditionRequest.h"
#include "reportdesign/DesignerModel.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::report {
class ReportHost;
}

namespace fo::reportdesign {

// A node of the data tree: a table (or "Champs calcules", "Informations generales") and its
// leaves.
struct DataTreeNode {
    QString displayName;
    QString referenceName;
    std::vector<DesignField> fields;
};

class DesignerDocument {
public:
    static QString newSetName() { return QStringLiteral("\"Nouveau Paramétrage\""); }
    static constexpr int NewSetBlockHeight = 30;
    static constexpr int PageWidthTolerance = 100;

    explicit DesignerDocument(DesignerModel& model);

    // Outside services. Defaults: the program's (company databases, standard folder, messages).
    std::function<std::shared_ptr<dao::Database>()> paramDatabase;
    std::function<std::shared_ptr<dao::Database>()> companyDatabase;
    std::function<QString()> catalogueFile;
    // ShowMessage: the 1-based button chosen.
    std::function<int(const QString& text, const QString& title, const QString& buttons)> ask;
    // The name asked by the input box; false when cancelled.
    std::function<bool(const QString& prompt, const QString& title, QString& name)> askName;
    // The printer's page width reference, in layout units.
    std::function<int(bool landscape)> printerPageWidth;
    // The standard wording of a script's clause ("" when none).
    std::function<QString(const QString& script)> standardClause;
    // Blocks in script order with the table variables each reads; false when the analysis failed.
    struct AnalysedBlock {
        QString name;
        QStringList lists;
    };
    std::function<bool(const QString& script, std::vector<AnalysedBlock>& blocks)> analyseScript;
    // Called once a set has been read on opening (tests put another station's save there).
    std::function<void()> afterRead;
    // Fields of the data tree, from the lists the script opened.
    std::function<std::vector<DataTreeNode>(const std::vector<AnalysedBlock>& blocks)> listFields;
    bool debug = false;

    // Report type.
    bool LoadReportType(const QString& code);
    const QString& typeCode() const { return m_typeCode; }
    const report::ReportTypeEntry& reportType() const { return m_model.reportType(); }
    bool labelMode() const { return reportType().labels != 0; }
    bool typeLoaded() const { return !m_typeCode.isEmpty(); }

    // The set.
    void NewParamSet();
    // false when the row is missing (the designer is left empty) or unreadable.
    bool LoadParamSet(int number);
    // saveAs: nothing means "as" when the set has no name. false when cancelled or refused.
    bool SaveParamSet(std::optional<bool> saveAs = std::nullopt);
    // true to go on (saved or not wanted); false when the user cancelled.
    bool AskSaveChanges();
    // Elements not meeting the page (its width by the last block's bottom): dropped on saving.
    QList<int> ElementsOutsidePage() const;
    bool saveAsEnabled() const { return m_saveAsEnabled; }
    void refreshSaveAsEnabled();
    const QString& name() const { return m_name; }
    int number() const { return m_number; }
    bool modifiable() const { return m_modifiable; }
    bool scriptEditable() const;
    bool scriptModified() const { return m_scriptModified; }
    QString caption() const;
    // The message when the printer's width differs from the stored one ("" otherwise).
    const QString& widthWarning() const { return m_widthWarning; }

    // Script.
    const QString& script() const { return m_model.layout().script; }
    // A validated edit: undo snapshot, script replaced and blocks kept in step. false when the
    // analysis failed (the editor opens again) and nothing was changed.
    bool ApplyScriptEdit(const QString& text);
    bool InitBlocsChampsRubr(const std::optional<QString>& oldScript = std::nullopt, bool keepBlocks = false);
    static QString MarkScriptModified(const QString& script);
    // The last synchronisation was refused by "&Non" (blocks and elements untouched).
    bool syncRefused() const { return m_syncRefused; }
    // Steps of the synchronisation on the blocks only: names in script order.
    // confirm: the question about removed blocks, true for "&Oui".
    static bool SyncBlocks(DesignerModel& model, const QStringList& names,
        const std::function<bool(const QStringList& removed)>& confirm);
    static QString RemovedBlocksQuestion(const QStringList& removed);

    // Data tree.
    const std::vector<DataTreeNode>& dataTree() const { return m_tree; }
    const QHash<QString, QList<int>>& blockTables() const { return m_model.blockTables(); }

    // The test print's request and layout: the designer's layout, the test script when the type
    // has one.
    report::EditionRequest TestPrintRequest(report::ReportHost* host) const;
    report::EditionLayout TestPrintLayout() const;

private:
    std::shared_ptr<dao::Database> params() const;
    void buildTree(const std::vector<AnalysedBlock>& blocks);

    DesignerModel& m_model;
    QString m_typeCode;
    QString m_name;
    int m_number = 0;
    // The set's row as read or last saved: a save over a row another station changed since is refused.
    std::optional<QByteArray> m_stamp;
    bool m_modifiable = true;
    bool m_scriptModified = false;
    bool m_saveAsEnabled = true;
    bool m_syncRefused = false;
    QString m_widthWarning;
    std::vector<DataTreeNode> m_tree;
};

} // namespace fo::reportdesign
