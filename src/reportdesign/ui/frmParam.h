// The report designer "Paramétrage": the page of one parameter set, its blocks and elements
// edited with the mouse, its script, and its opening and saving.
#pragma once

#include "core/ui/WindowServices.h"
#include "report/engine/ReportHost.h"
#include "reportdesign/DesignerDocument.h"
#include "reportdesign/DesignerModel.h"
#include "reportdesign/ui/DesignerCanvas.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fo::reportdesign {

class DesignerPanels;
class frmParamPanelHost;

class frmParam : public QWidget,
                 public DesignerCanvasHost,
                 public report::ReportHost,
                 public core::HelpTopicWindow {
    Q_OBJECT
public:
    explicit frmParam(QWidget* parent = nullptr);
    ~frmParam() override;

    DesignerModel& model() { return m_model; }
    DesignerDocument& document() { return m_doc; }

    // The other designer windows, by name. Defaults: none (the operation does nothing).
    // The list window: mode (0 open, 3 delete), caption, button; answers "type;number;name".
    std::function<QString(int mode, const QString& caption, const QString& button)> chooseParamSet;
    // The script editor: caption, text (replaced when validated), origin button enabled.
    std::function<bool(const QString& caption, QString& text, bool origin)> editText;
    // The parameter library: 0 import, 1 export.
    std::function<void(int mode)> importExportHook;
    // The panels of the selection (floating panels, when built).
    std::function<void()> refreshPanels;

    // Public members of the window.
    void setBarreIcone(QWidget* bar);
    void ImportExport(int mode);
    bool InitBlocsChampsRubr(const std::optional<QString>& oldScript = std::nullopt);
    static QString TexteStat(const QString& name, int statistic)
    {
        return DesignerModel::TexteStat(name, statistic);
    }
    void ReaffTout();
    QRect CalcRectMax() const { return m_model.CalcRectMax(m_pressPoint); }
    vb::Variant FROMQELIMPR(qint16, std::vector<vb::Variant>&) override { return {}; }
    void UpdateEditMenu();
    void InitPolices();
    void InitCodesBarres();
    DesignerPanels* panels() const { return m_panels; }
    int helpTopic() const override { return 1; }

    // File operations.
    void Ouvrir();
    // Opens a set of a type as the list window's answer would ("type;number;name").
    void OpenAnswer(const QString& answer);
    bool SaveParamSet(std::optional<bool> saveAs = std::nullopt);
    bool AskSaveChanges();
    void Supprimer();
    void EditScript();
    void TestPrint();
    void EditTextZone(int index);
    void EditFormula(int index);
    void commitTextEdit();

    // Menus and buttons by their indexes.
    QAction* fileItem(int index) const { return m_file.value(index); }
    QAction* editItem(int index) const { return m_edit.value(index); }
    QAction* optionItem(int index) const { return m_options.value(index); }
    QAction* blockItem(int index) const { return m_blockMenu.value(index); }
    QAction* statItem(int index) const { return m_stat.value(index); }
    QToolButton* Bouton(int index) const { return m_buttons.value(index); }
    void Bouton_Click(int index);
    void mnuEdit_Click(int index);
    void mnuOpt_Click(int index);
    void mnuBloc_Click(int index);
    void mnuStat_Click(int index);
    void setTool(int tool);

    DesignerPage* page() const { return m_page; }
    QTreeWidget* dataTree() const { return m_tree; }
    QPlainTextEdit* textEditor() const { return m_txtLabel; }
    QLabel* coordinates() const { return m_lblCoord; }
    QWidget* titles() const { return m_titles; }
    QWidget* ruler() const { return m_ruler; }
    // Takes a leaf of the data tree: the field follows the pointer until a click places it.
    void TakeField(const DesignField& field);

    // DesignerCanvasHost.
    const DesignerModel& designModel() const override { return m_model; }
    QString displayText(int index) const override;
    void pagePress(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) override;
    void pageMove(QPoint pos, Qt::MouseButtons buttons) override;
    void pageRelease(QPoint pos, Qt::MouseButton button) override;
    void titlePress(QPoint pos, Qt::MouseButton button) override;
    void titleMove(QPoint pos) override;
    void titleRelease(QPoint pos) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The ruler's origin stays above the page's left edge, scrolled or centred.
    void syncRuler();
    friend class frmParamPanelHost;
    // An element made elsewhere (an image of the panel) follows the pointer until placed.
    void placeWithPointer(int index);
    void buildMenus(QMenuBar* bar);
    void buildTools(QWidget* panel);
    void fillTree();
    void afterOpening();
    void refreshCaption();
    void selectionChanged();
    void setStatus(const QString& text);
    void setPartialStatus();
    void setProperty(int property, const QVariant& value);
    void hint(QPoint pos);
    void updateCursor(QPoint pos);
    void updateGuides(QPoint pos);
    void showCoordinates(QPoint pos);
    void resetTool();
    bool cancelWithEscape();
    int boundaryAt(int y) const;
    void endBlockDrag(int y);

    DesignerModel m_model;
    DesignerDocument m_doc { m_model };

    QMenuBar* m_menuBar = nullptr;
    QList<QAction*> m_file, m_edit, m_options, m_debord, m_blockMenu, m_stat;
    QMenu* m_mnuBloc = nullptr;
    QMenu* m_mnuStat = nullptr;
    QAction* m_labelMenu = nullptr;
    QList<QToolButton*> m_buttons;
    QToolButton* m_btnStat = nullptr;
    QWidget* m_panRubriques = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_btnData = nullptr;
    bool m_treeReferences = false;
    QLabel* m_lblCoord = nullptr;
    QLabel* m_lblSpace = nullptr;
    QScrollArea* m_scroll = nullptr;
    DesignerPage* m_page = nullptr;
    DesignerRuler* m_ruler = nullptr;
    BlockTitleStrip* m_titles = nullptr;
    QPlainTextEdit* m_txtLabel = nullptr;
    QPointer<QWidget> m_iconBar;
    bool m_iconBarWasVisible = false;
    QString m_keptStatus;

    Qt::MouseButton m_buttonDown = Qt::NoButton;
    QPoint m_pressPoint;
    QPoint m_lastPoint;
    QRect m_confine;
    bool m_placing = false; // a field taken from the data tree follows the pointer
    bool m_creating = false; // a frame or line being drawn
    int m_textEdit = -1;
    int m_blockDrag = -1;
    bool m_guides = false;
    bool m_rulerShown = true;
    bool m_activated = false;
    std::unique_ptr<frmParamPanelHost> m_panelHost;
    DesignerPanels* m_panels = nullptr; // owned by the page
};

} // namespace fo::reportdesign
