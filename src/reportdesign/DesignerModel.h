// The report designer's editing model: the elements and blocks of one layout, the selection,
// the tools' geometry (hit test, handles, moves, resizes), block heights and the undo snapshot.
#pragma once

#include "report/layouts/LayoutData.h"
#include "report/layouts/RubricCatalogue.h"

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace fo::reportdesign {

// Tools of the designer: the element kinds, plus the selection and a field of the data tree.
enum DesignTool : int {
    ToolSelect = -1,
    ToolImage = 0,
    ToolFrame = 1,
    ToolLine = 2,
    ToolText = 204,
    ToolFormula = 206,
    ToolField = 200,
};

enum DragMode : int { DragNone = 0, DragMove = 1, DragBand = 2, DragResize = 3 };

// Bits of the partial-move mode.
enum PartialMove : int { PartialOff = 0, PartialHorizontal = 1, PartialVertical = 2, PartialBoth = 3 };

// Slot kind of a freed element, compacted away.
constexpr quint8 KindFree = 255;

// A leaf of the data tree: what a field dragged onto the page is made of.
struct DesignField {
    QString displayName;
    int kind = report::KindRubric; // 205, 206 or 207
    int rubric = 0;
    QString fieldName;
    QString reference;
    QChar typeLetter = QLatin1Char('A');
    int width = 10;
    QString format;
    QString tableVariable;
    // Database field: the field of its source table ("" for a calculated field).
    QString sourceField;
};

class DesignerModel {
public:
    static constexpr int LastSlot = report::EditionLayout::MaxElements - 1; // 700
    static constexpr int NewBlockHeight = 20;
    static constexpr int MinBlockHeight = 5;
    static constexpr int MinElementSize = 4;

    DesignerModel();

    // Outside services; each has a harmless default so the model runs without a window.
    std::function<void(const QString& text, const QString& title)> showMessage;
    // Width in pixels of a sample text in an element's font.
    std::function<int(const report::LayoutElement& element, const QString& text)> measureText;
    // Removes an image element's work file, when it has one.
    std::function<void(const QString& file)> removeWorkFile;
    // Called whenever the selection changes (the window refreshes its panels).
    std::function<void()> selectionChanged;

    // The layout being edited.
    report::EditionLayout& layout() { return m_layout; }
    const report::EditionLayout& layout() const { return m_layout; }
    std::vector<report::LayoutElement>& elements() { return m_layout.elements; }
    const std::vector<report::LayoutElement>& elements() const { return m_layout.elements; }
    std::vector<report::LayoutBlock>& blocks() { return m_layout.blocks; }
    const std::vector<report::LayoutBlock>& blocks() const { return m_layout.blocks; }
    int lastElement() const { return int(m_layout.elements.size()) - 1; }
    int lastBlock() const { return int(m_layout.blocks.size()) - 1; }
    // Replaces the whole layout (a set opened or started); selection rebuilt from the marks.
    void setLayout(const report::EditionLayout& layout);
    void clear();

    // Report type, for the fields' allowed blocks, and the blocks reading each table variable.
    void setReportType(const report::ReportTypeEntry& type) { m_type = type; }
    const report::ReportTypeEntry& reportType() const { return m_type; }
    void setBlockTables(const QHash<QString, QList<int>>& map) { m_blockTables = map; }
    const QHash<QString, QList<int>>& blockTables() const { return m_blockTables; }

    // Page.
    int pageWidth() const { return m_pageWidth; }
    void setPageWidth(int width) { m_pageWidth = width; }
    // The last block's bottom plus 2 (2 with no block).
    int pageHeight() const;

    // Elements.
    int AddElement(quint8 kind);
    // With a tool at a point; the element becomes current and the only selection. -1 refused.
    int CreateElement(int tool, int x, int y);
    // A field of the data tree at a point, with the armed statistic.
    int CreateFieldElement(const DesignField& field, int x, int y);
    // Sample text measured for a new field of that type letter, width and format.
    static QString SampleText(QChar typeLetter, int width, const QString& format);
    static QString TexteStat(const QString& name, int statistic);
    static QString StatisticPrefix(int statistic);
    void DeleteSelection();
    void DeleteElement(int index);
    void CompactElements();

    // Selection.
    const std::vector<int>& selection() const { return m_selection; }
    int selectionCount() const { return int(m_selection.size()); }
    bool isSelected(int index) const;
    void DeselectAll();
    void SelectElement(int index);
    void DeselectElement(int index);
    void SelectAll();
    bool selectAllFlag() const { return m_selectAll; }
    // Selects the elements lying wholly inside the band (any corner order).
    void SelectInBand(const QRect& band);
    int currentElement() const { return m_current; }
    void setCurrentElement(int index) { m_current = index; }
    // Bounding box of the selection (null when nothing is selected).
    QRect selectionBounds() const;
    static QRect rectOf(const report::LayoutElement& e);

    // Hit test and handles.
    int HitTest(int x, int y, bool selectedOnly = false) const;
    int HandleAt(int x, int y) const;
    // Handle of one element at a point (0 none).
    static int HandleOf(const report::LayoutElement& e, int x, int y);

    // Moves.
    void setPressPoint(QPoint p) { m_press = p; }
    QPoint pressPoint() const { return m_press; }
    int partialMove() const { return m_partial; }
    void setPartialMove(int mode) { m_partial = mode & PartialBoth; }
    // Off, horizontal, vertical, both, off.
    int CyclePartialMove();
    // The rectangle the pointer may move in while the selection is dragged from the press point.
    QRect CalcRectMax(QPoint press) const;
    // Returns the elements put back because their block does not allow them.
    QList<int> MoveSelection(int dx, int dy);
    // False when the element was refused and put back.
    bool MoveElement(int index, int dx, int dy);

    // Resizing by a handle: the rectangle being dragged (not normalised), then the result.
    static QRect DraggedRect(const report::LayoutElement& e, int handle, int dx, int dy);
    // snapshot: false for a frame or line being created (creating takes no undo snapshot).
    void ResizeElement(int index, int handle, int dx, int dy, bool snapshot = true);
    // Crossed edges swapped, at least 4 by 4 pixels.
    static QRect NormalisedRect(const QRect& r);

    // Z-order.
    void BringToFront();
    void SendToBack();

    // Blocks.
    int BlockAt(int y) const;
    int blockTop(int block) const;
    // The lowest and highest bottom a block's boundary may be dragged to (no upper limit: -1).
    int BlockBoundaryMinimum(int block) const;
    // Undo snapshot, elements below shifted and following bottoms moved. False when refused.
    bool ResizeBlock(int block, int newBottom);
    void ShiftBelow(int boundary, int distance);
    // Blocks the field may lie in, as a list ("" all, "1,3", "-0,2").
    QString FieldBlocks(const report::LayoutElement& e) const;
    static bool FieldAllowedInBlock(int block, const QString& list);
    // Whether the element may lie where its top is.
    bool ElementPlacementAllowed(const report::LayoutElement& e) const;
    static QString BlockShortCode(const QString& name);
    void toggleBlockFlag(int block, int flag);

    // Undo: one level.
    void SaveUndo();
    bool canUndo() const { return m_hasUndo; }
    void Undo();

    // State.
    int tool() const { return m_tool; }
    void setTool(int tool) { m_tool = tool; }
    int dragMode() const { return m_drag; }
    void setDragMode(int mode) { m_drag = mode; }
    int handle() const { return m_handle; }
    void setHandle(int h) { m_handle = h; }
    bool locked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    int armedStatistic() const { return m_statistic; }
    void setArmedStatistic(int statistic) { m_statistic = statistic; }
    QString defaultFontName = QStringLiteral("Arial");
    int defaultFontSize = 10;
    bool defaultBold = false;
    bool defaultItalic = false;

private:
    void rebuildSelectionFromMarks();
    // The selected elements drawn last (front) or first, in their order.
    void moveSelectionToEnd(bool front);
    void syncBlockTops();

    report::EditionLayout m_layout;
    report::ReportTypeEntry m_type;
    QHash<QString, QList<int>> m_blockTables;
    std::vector<int> m_selection;
    int m_current = -1;
    bool m_selectAll = false;
    int m_pageWidth = 720;
    int m_tool = ToolSelect;
    int m_drag = DragNone;
    int m_handle = 0;
    int m_partial = PartialOff;
    QPoint m_press;
    bool m_locked = false;
    bool m_dirty = false;
    int m_statistic = 0;

    struct Snapshot {
        QString script;
        std::vector<report::LayoutBlock> blocks;
        std::vector<report::LayoutElement> elements;
        std::vector<int> selection;
    };
    Snapshot m_undo;
    bool m_hasUndo = false;
};

} // namespace fo::reportdesign
