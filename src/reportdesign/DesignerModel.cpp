// The report designer's editing model.
#include "reportdesign/DesignerModel.h"

#include "platform/vb/DateTime.h"
#include "platform/vb/Variant.h"
#include "report/script/FormatValue.h"

#include <QSet>
#include <algorithm>

namespace fo::reportdesign {

using report::LayoutBlock;
using report::LayoutElement;

namespace {

// A line is drawn 2 pixels inside its rectangle: these are its true ends.
int lineStartX(const LayoutElement& e)
{
    return e.left + 2;
}
int lineStartY(const LayoutElement& e)
{
    return e.top + 2;
}
int lineEndX(const LayoutElement& e)
{
    return e.right - 2;
}
int lineEndY(const LayoutElement& e)
{
    return e.bottom - 2;
}

bool inside(int v, int low, int high)
{
    return v >= low && v <= high;
}

} // namespace

DesignerModel::DesignerModel()
{
    showMessage = [](const QString&, const QString&) {};
    measureText = [](const LayoutElement&, const QString& text) { return int(text.size()) * 7; };
    removeWorkFile = [](const QString&) {};
    selectionChanged = [] {};
}

// Replaces the whole layout and rebuilds the selection list from each element's selected mark, so
// a layout loaded with marks keeps them selected. It drops the current element, select-all, the
// undo snapshot and any drag or partial-move state, but leaves m_dirty as it was.
void DesignerModel::setLayout(const report::EditionLayout& layout)
{
    m_layout = layout;
    rebuildSelectionFromMarks();
    m_current = -1;
    m_selectAll = false;
    m_hasUndo = false;
    m_drag = DragNone;
    m_handle = 0;
    m_partial = PartialOff;
}

void DesignerModel::clear()
{
    // The empty layout keeps the designer's current page width, so the page outline does not
    // change size; clear() alone resets the dirty flag.
    report::EditionLayout empty;
    empty.pageWidth = qint16(m_pageWidth);
    setLayout(empty);
    m_dirty = false;
}

int DesignerModel::pageHeight() const
{
    // The drawing height is the last block's bottom plus 2. With no blocks it is 2; with a last
    // bottom of 500 it is 502.
    return (m_layout.blocks.empty() ? 0 : m_layout.blocks.back().bottom) + 2;
}

int DesignerModel::AddElement(quint8 kind)
{
    // Once the last index reaches LastSlot, nothing is appended. The error goes out through
    // showMessage and -1 tells CreateElement and CreateFieldElement to stop.
    if (lastElement() >= LastSlot) {
        showMessage(QStringLiteral("!#Vous ne pouvez plus ajouter d'éléments..."), QStringLiteral("Erreur"));
        return -1;
    }
    // Fields are reset first, then set by kind. Kinds from KindText upward get a transparent fill
    // (-1) and the designer's default font. Frames get a transparent fill and a 1-wide pen. Lines
    // get a 1-wide pen.
    LayoutElement e;
    e.kind = kind;
    e.fontName.clear();
    e.size = 0;
    e.inkColour = 0;
    e.fillColour = 0;
    e.lineWidth = 0;
    if (kind >= report::KindText) {
        e.fillColour = -1;
        e.fontName = defaultFontName;
        e.size = quint8(defaultFontSize);
        e.bold = defaultBold ? 1 : 0;
        e.italic = defaultItalic ? 1 : 0;
    } else if (kind == report::KindFrame) {
        e.fillColour = -1;
        e.lineWidth = 1;
    } else if (kind == report::KindLine) {
        e.lineWidth = 1;
    }
    // Appending puts the new element last in drawing order, which HitTest treats as topmost. The
    // returned index is that last slot.
    m_layout.elements.push_back(e);
    m_dirty = true;
    return lastElement();
}

QString DesignerModel::StatisticPrefix(int statistic)
{
    switch (statistic) {
    case report::StatSum:
        return QStringLiteral("Som(");
    case report::StatRunningSum:
        return QStringLiteral("Cum(");
    case report::StatCount:
        return QStringLiteral("Nbr(");
    case report::StatMean:
        return QStringLiteral("Moy(");
    case report::StatMin:
        return QStringLiteral("Min(");
    case report::StatMax:
        return QStringLiteral("Max(");
    default:
        return {};
    }
}

// Wraps a field name in its statistic's prefix. "Total" with StatSum gives "Som(Total)". An
// unknown or absent statistic has no prefix and returns the name unchanged.
QString DesignerModel::TexteStat(const QString& name, int statistic)
{
    const QString prefix = StatisticPrefix(statistic);
    return prefix.isEmpty() ? name : prefix + name + QLatin1Char(')');
}

QString DesignerModel::SampleText(QChar typeLetter, int width, const QString& format)
{
    // Builds the text used to size a dropped field; a negative width counts as 0.
    width = std::max(width, 0);
    const QChar t = typeLetter.toUpper();
    // Numbers use the rightmost width digits of eleven nines, so width 4 gives "9999" and any
    // width above 11 still gives eleven digits. Width 0 gives "" and the value 0. A format, when
    // present, is applied to that value.
    if (t == QLatin1Char('N')) {
        const QString nines = QStringLiteral("99999999999");
        const QString digits = nines.right(std::min<int>(width, nines.size()));
        vb::Variant v(digits.isEmpty() ? 0.0 : digits.toDouble());
        return format.isEmpty() ? digits : report::FormatValueText(format, v);
    }
    // Dates always show the same fixed day, formatted with the field's format or "dd/mm/yy". Every
    // other type letter falls through to width copies of 'a'.
    if (t == QLatin1Char('D')) {
        vb::Variant v(vb::DateSerial(1994, 9, 30));
        return report::FormatValueText(format.isEmpty() ? QStringLiteral("dd/mm/yy") : format, v);
    }
    if (t == QLatin1Char('I'))
        return QStringLiteral("< IMAGE >");
    return QString(width, QLatin1Char('a'));
}

int DesignerModel::CreateElement(int tool, int x, int y)
{
    // The tool number is used directly as the element kind.
    const quint8 kind = quint8(tool);
    const int index = AddElement(kind);
    if (index < 0)
        return -1;
    DeselectAll();
    LayoutElement& e = m_layout.elements[size_t(index)];
    switch (tool) {
    case ToolText:
    case ToolFormula:
        // Text and formula boxes are 100 wide, cut at the page width, 15 high and raised 10 above
        // the click. A click at (50,40) gives left 50, top 30, right 150 and bottom 45.
        y -= 10;
        e.left = x;
        e.top = y;
        e.right = std::min(x + 100, m_pageWidth);
        e.bottom = y + 15;
        e.textFlags = report::WordBreak | report::NoPrefix;
        break;
    case ToolLine:
        // A line starts as a 4x4 box centred on the click. With the 2-unit inset, its start and
        // end both fall on the clicked point.
        e.left = x - 2;
        e.top = y - 2;
        e.right = x + 2;
        e.bottom = y + 2;
        break;
    default: // image, frame: an empty rectangle at the point
        e.left = e.right = x;
        e.top = e.bottom = y;
        break;
    }
    m_current = index;
    SelectElement(index);
    return index;
}

int DesignerModel::CreateFieldElement(const DesignField& field, int x, int y)
{
    // The field's kind becomes the element kind. The formula slot carries the table variable,
    // which FieldBlocks later reads to find the blocks allowed for it.
    const int index = AddElement(quint8(field.kind));
    if (index < 0)
        return -1;
    DeselectAll();
    LayoutElement& e = m_layout.elements[size_t(index)];
    e.text = TexteStat(field.displayName, m_statistic);
    e.options = qint16(m_statistic);
    e.rubric = quint8(field.rubric);
    e.databaseField = field.fieldName;
    e.formula = field.tableVariable;
    QChar type = field.typeLetter;
    int width = field.width;
    if (field.kind == report::KindFormula) {
        // A global variable is dropped as a formula on its name.
        e.formula = field.fieldName;
        type = QLatin1Char('A');
        width = 10;
    } else {
        e.format = field.format;
    }
    // The width comes from measuring the sample text plus 5. A numeric field of width 6 with no
    // format, under the default measurer, gives "999999", which is 42 + 5 = 47 wide.
    const QString sample = SampleText(type, width, e.format);
    const QChar t = type.toUpper();
    if (t == QLatin1Char('N'))
        e.textFlags = report::AlignRight | report::WordBreak | report::NoPrefix;
    else if (t == QLatin1Char('I'))
        e.textFlags = report::AlignCentre;
    else
        e.textFlags = report::WordBreak | report::NoPrefix;
    e.left = x;
    e.top = y;
    e.right = x + measureText(e, sample) + 5;
    e.bottom = y + 15;
    m_current = index;
    SelectElement(index);
    return index;
}

void DesignerModel::DeleteSelection()
{
    // An empty selection returns before any snapshot is taken, so the previous undo is kept.
    if (m_selection.empty())
        return;
    SaveUndo();
    for (int index : m_selection) {
        LayoutElement& e = m_layout.elements[size_t(index)];
        // The picture itself stays in the snapshot, so undo brings it back.
        if (e.kind == report::KindImage && !e.imageFile.isEmpty())
            removeWorkFile(e.imageFile);
        // Elements are only marked free inside the loop, so the indices in m_selection stay valid
        // until CompactElements removes them all in one pass.
        e.kind = KindFree;
    }
    m_selection.clear();
    m_selectAll = false;
    CompactElements();
    m_current = -1;
    m_dirty = true;
    selectionChanged();
}

void DesignerModel::DeleteElement(int index)
{
    // An out-of-range index is ignored. Otherwise the element replaces the whole current selection
    // and goes through DeleteSelection, so it can be undone.
    if (index < 0 || index > lastElement())
        return;
    DeselectAll();
    SelectElement(index);
    DeleteSelection();
}

void DesignerModel::CompactElements()
{
    // Removing free slots shifts later indices. The selection is therefore rebuilt from the
    // elements' own selected marks rather than kept as a list of numbers.
    auto& list = m_layout.elements;
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const LayoutElement& e) { return e.kind == KindFree; }),
        list.end());
    rebuildSelectionFromMarks();
    if (m_current > lastElement())
        m_current = -1;
}

bool DesignerModel::isSelected(int index) const
{
    // A linear search of the selection list.
    return std::find(m_selection.begin(), m_selection.end(), index) != m_selection.end();
}

void DesignerModel::DeselectAll()
{
    // Stale indices beyond the element list are skipped when the marks are cleared.
    for (int index : m_selection)
        if (index >= 0 && index <= lastElement())
            m_layout.elements[size_t(index)].selected = 0;
    m_selection.clear();
    m_selectAll = false;
    selectionChanged();
}

void DesignerModel::SelectElement(int index)
{
    // Out-of-range indices and elements already selected are ignored, so the list holds no
    // duplicates and stays in step with the selected marks.
    if (index < 0 || index > lastElement() || isSelected(index))
        return;
    m_selection.push_back(index);
    m_layout.elements[size_t(index)].selected = 1;
    selectionChanged();
}

void DesignerModel::DeselectElement(int index)
{
    auto it = std::find(m_selection.begin(), m_selection.end(), index);
    if (it == m_selection.end())
        return;
    m_selection.erase(it);
    m_layout.elements[size_t(index)].selected = 0;
    m_selectAll = false;
    selectionChanged();
}

void DesignerModel::SelectAll()
{
    // selectionChanged fires once for each element not already selected; select-all is flagged
    // only after the loop ends.
    for (int i = 0; i <= lastElement(); ++i)
        SelectElement(i);
    m_selectAll = true;
}

QRect DesignerModel::rectOf(const LayoutElement& e)
{
    // Orders crossed coordinates, so left 50 with right 10 spans x from 10 to 50.
    return QRect(QPoint(std::min(e.left, e.right), std::min(e.top, e.bottom)),
        QPoint(std::max(e.left, e.right), std::max(e.top, e.bottom)));
}

void DesignerModel::SelectInBand(const QRect& band)
{
    // Corners taken as given: QRect::normalized() would move them by a pixel.
    const int left = std::min(band.left(), band.right()), right = std::max(band.left(), band.right());
    const int top = std::min(band.top(), band.bottom()), bottom = std::max(band.top(), band.bottom());
    // Only elements lying wholly inside the band are added. The existing selection is kept, not
    // cleared.
    for (int i = 0; i <= lastElement(); ++i) {
        const QRect r = rectOf(m_layout.elements[size_t(i)]);
        if (r.left() >= left && r.right() <= right && r.top() >= top && r.bottom() <= bottom)
            SelectElement(i);
    }
}

QRect DesignerModel::selectionBounds() const
{
    QRect bounds;
    for (int index : m_selection) {
        const QRect r = rectOf(m_layout.elements[size_t(index)]);
        // The first rectangle replaces the null start value; later ones widen it. An empty
        // selection returns a null QRect.
        bounds = bounds.isNull()
            ? r
            : QRect(QPoint(std::min(bounds.left(), r.left()), std::min(bounds.top(), r.top())),
                QPoint(std::max(bounds.right(), r.right()), std::max(bounds.bottom(), r.bottom())));
    }
    return bounds;
}

int DesignerModel::HitTest(int x, int y, bool selectedOnly) const
{
    // Scans from the last element down, so the topmost one in drawing order wins.
    for (int i = lastElement(); i >= 0; --i) {
        const LayoutElement& e = m_layout.elements[size_t(i)];
        if (selectedOnly && !e.selected)
            continue;
        const QRect r = rectOf(e);
        if (!inside(x, r.left(), r.right()) || !inside(y, r.top(), r.bottom()))
            continue;
        // A click inside a frame reaches what lies beneath.
        if (e.kind == report::KindFrame && x >= r.left() + 5 && x <= r.right() - 5 && y >= r.top() + 5
            && y <= r.bottom() - 5)
            continue;
        return i;
    }
    return -1;
}

int DesignerModel::HandleOf(const LayoutElement& e, int x, int y)
{
    // Line handles are 3-unit boxes at the raw start corner (9) and end corner (10), not at the
    // ordered rectangle.
    if (e.kind == report::KindLine) {
        if (inside(x, e.left, e.left + 3) && inside(y, e.top, e.top + 3))
            return 9;
        if (inside(x, e.right - 3, e.right) && inside(y, e.bottom - 3, e.bottom))
            return 10;
        return 0;
    }
    const QRect r = rectOf(e);
    if (!inside(x, r.left(), r.right()) || !inside(y, r.top(), r.bottom()))
        return 0;
    // Handles are numbered clockwise from the top middle: 1 is top and 2 is top right, up to 8 at
    // top left. The edge strips are 4 units deep, and middles allow 2 units either side. The right
    // side is tested before the left, so on a box 8 units wide or less the right handles win. For
    // a box 0..100 by 0..20, (98,1) gives 2, (50,19) gives 5 and (50,10) gives 0.
    const bool top = y <= r.top() + 4;
    const bool bottom = y >= r.bottom() - 4;
    const int middleY = (r.top() + r.bottom()) / 2;
    const int middleX = (r.left() + r.right()) / 2;
    const bool middle = std::abs(y - middleY) <= 2;
    if (x >= r.right() - 4) {
        if (top)
            return 2;
        if (bottom)
            return 4;
        if (middle)
            return 3;
    }
    if (x <= r.left() + 4) {
        if (top)
            return 8;
        if (bottom)
            return 6;
        if (middle)
            return 7;
    }
    if (std::abs(x - middleX) <= 2) {
        if (top)
            return 1;
        if (bottom)
            return 5;
    }
    return 0;
}

int DesignerModel::HandleAt(int x, int y) const
{
    // A locked designer offers no handles.
    if (m_locked)
        return 0;
    // The selected elements under the pointer, top of the drawing order first.
    for (int i = lastElement(); i >= 0; --i) {
        const LayoutElement& e = m_layout.elements[size_t(i)];
        if (!e.selected)
            continue;
        const int h = HandleOf(e, x, y);
        if (h)
            return h;
    }
    return 0;
}

int DesignerModel::CyclePartialMove()
{
    // Steps through the four modes 0 to 3 and wraps back to 0. MoveElement reads the value as the
    // PartialHorizontal and PartialVertical bits.
    m_partial = (m_partial + 1) % 4;
    return m_partial;
}

QRect DesignerModel::CalcRectMax(QPoint press) const
{
    // Partial moves and empty selections are bounded only by the page.
    const QRect page(0, 0, m_pageWidth, pageHeight());
    if (m_partial != PartialOff || m_selection.empty())
        return page;
    // Otherwise the press point's range keeps the selection's bounds on the page. With a press at
    // (200,100), bounds of 150..300 by 80..120, width 600 and height 502, x may run from 50 to 500
    // and y from 20 to 482.
    const QRect u = selectionBounds();
    return QRect(QPoint(press.x() - u.left(), press.y() - u.top()),
        QPoint(press.x() + (m_pageWidth - u.right()), press.y() + (pageHeight() - u.bottom())));
}

QList<int> DesignerModel::MoveSelection(int dx, int dy)
{
    QList<int> refused;
    // The whole move shares one undo snapshot. Refused elements stay put while the others move,
    // and the layout is marked dirty even when every element was refused.
    SaveUndo();
    m_dirty = true;
    for (int index : m_selection)
        if (!MoveElement(index, dx, dy))
            refused << index;
    return refused;
}

bool DesignerModel::MoveElement(int index, int dx, int dy)
{
    if (index < 0 || index > lastElement())
        return false;
    LayoutElement& e = m_layout.elements[size_t(index)];
    const LayoutElement before = e;
    // A plain move shifts the whole element. In partial mode, only edges at or beyond the press
    // point move along the chosen axes, which stretches elements that straddle it. Lines compare
    // their true ends, 2 inside the rectangle.
    if (m_partial == PartialOff) {
        e.left += dx;
        e.right += dx;
        e.top += dy;
        e.bottom += dy;
    } else {
        const bool line = e.kind == report::KindLine;
        const int margin = line ? 2 : 0;
        if (m_partial & PartialHorizontal) {
            const int left = e.left + margin, right = e.right - margin;
            if (left >= m_press.x())
                e.left += dx;
            if (right >= m_press.x())
                e.right += dx;
        }
        if (m_partial & PartialVertical) {
            const int top = e.top + margin, bottom = e.bottom - margin;
            if (top >= m_press.y())
                e.top += dy;
            if (bottom >= m_press.y())
                e.bottom += dy;
        }
    }
    // A move into a block the element may not occupy is rolled back whole.
    if (!ElementPlacementAllowed(e)) {
        e = before;
        return false;
    }
    return true;
}

bool DesignerModel::ElementPlacementAllowed(const LayoutElement& e) const
{
    // Only rubric and database-field elements without a statistic are checked, and only when
    // blocks exist. The block tested is the one holding the element's top.
    const bool constrained
        = (e.kind == report::KindRubric || e.kind == report::KindDatabaseField) && !e.statistic();
    if (!constrained || m_layout.blocks.empty())
        return true;
    return FieldAllowedInBlock(BlockAt(e.top), FieldBlocks(e));
}

QRect DesignerModel::DraggedRect(const LayoutElement& e, int handle, int dx, int dy)
{
    // A line's handle moves its true end, which is then widened again by 2. A start at (12,12)
    // dragged by (5,0) gives left 15.
    if (e.kind == report::KindLine) {
        int sx = lineStartX(e), sy = lineStartY(e), ex = lineEndX(e), ey = lineEndY(e);
        if (handle == 9) {
            sx += dx;
            sy += dy;
        } else if (handle == 10) {
            ex += dx;
            ey += dy;
        }
        return QRect(QPoint(sx - 2, sy - 2), QPoint(ex + 2, ey + 2));
    }
    // The handle chooses which edges follow the drag. The result is not ordered, so edges may
    // cross.
    int l = e.left, t = e.top, r = e.right, b = e.bottom;
    switch (handle) {
    case 1:
        t += dy;
        break;
    case 2:
        t += dy;
        r += dx;
        break;
    case 3:
        r += dx;
        break;
    case 4:
        r += dx;
        b += dy;
        break;
    case 5:
        b += dy;
        break;
    case 6:
        l += dx;
        b += dy;
        break;
    case 7:
        l += dx;
        break;
    case 8:
        l += dx;
        t += dy;
        break;
    default:
        break;
    }
    return QRect(QPoint(l, t), QPoint(r, b));
}

QRect DesignerModel::NormalisedRect(const QRect& r)
{
    // Crossed edges are swapped and both sides are held to at least MinElementSize.
    // (50,10)-(20,12) becomes left 20, right 50, with the bottom at least 10 + MinElementSize.
    int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    if (l > rr)
        std::swap(l, rr);
    if (t > b)
        std::swap(t, b);
    rr = std::max(rr, l + MinElementSize);
    b = std::max(b, t + MinElementSize);
    return QRect(QPoint(l, t), QPoint(rr, b));
}

void DesignerModel::ResizeElement(int index, int handle, int dx, int dy, bool snapshot)
{
    if (index < 0 || index > lastElement() || handle == 0)
        return;
    // With snapshot false, no undo point is taken, so a caller can resize over several steps
    // against one earlier snapshot.
    if (snapshot)
        SaveUndo();
    LayoutElement& e = m_layout.elements[size_t(index)];
    const QRect dragged = DraggedRect(e, handle, dx, dy);
    // QRect keeps the corners as given: left() is the first point's x even when crossed.
    if (e.kind == report::KindLine) {
        e.left = dragged.left();
        e.top = dragged.top();
        e.right = dragged.right();
        e.bottom = dragged.bottom();
    } else {
        const QRect n = NormalisedRect(dragged);
        e.left = n.left();
        e.top = n.top();
        e.right = n.right();
        e.bottom = n.bottom();
    }
    m_dirty = true;
}

void DesignerModel::BringToFront()
{
    moveSelectionToEnd(true);
}

void DesignerModel::SendToBack()
{
    moveSelectionToEnd(false);
}

void DesignerModel::moveSelectionToEnd(bool front)
{
    if (m_selection.empty())
        return;
    // Copies keep their selected marks and selection order. After the originals are removed, they
    // go to the end (drawn last, on top) or to the start. The rebuild then finds them at their new
    // indices.
    std::vector<LayoutElement> moved;
    for (int index : m_selection)
        moved.push_back(m_layout.elements[size_t(index)]);
    for (int index : m_selection)
        m_layout.elements[size_t(index)].kind = KindFree;
    auto& list = m_layout.elements;
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const LayoutElement& e) { return e.kind == KindFree; }),
        list.end());
    list.insert(front ? list.end() : list.begin(), moved.begin(), moved.end());
    rebuildSelectionFromMarks();
    m_current = -1;
    m_dirty = true;
}

int DesignerModel::BlockAt(int y) const
{
    // Returns the first block whose bottom is at or below y; any y past the last bottom falls in
    // the last block. With bottoms 100 and 250, y=100 gives 0, y=101 gives 1 and y=900 gives 1.
    for (int i = 0; i <= lastBlock(); ++i)
        if (m_layout.blocks[size_t(i)].bottom >= y)
            return i;
    return lastBlock();
}

int DesignerModel::blockTop(int block) const
{
    // The first block starts at 0; each later block starts at the previous block's bottom.
    return block <= 0 ? 0 : m_layout.blocks[size_t(block - 1)].bottom;
}

int DesignerModel::BlockBoundaryMinimum(int block) const
{
    // An invalid block gives 0. Otherwise the bottom may not rise above top + MinBlockHeight, nor
    // above the lowest element end inside the block, with lines measured at their true end.
    if (block < 0 || block > lastBlock())
        return 0;
    const int top = blockTop(block);
    const int bottom = m_layout.blocks[size_t(block)].bottom;
    int minimum = top + MinBlockHeight;
    for (const LayoutElement& e : m_layout.elements) {
        int end = std::max(e.top, e.bottom);
        if (e.kind == report::KindLine)
            end -= 2;
        if (end > top && end <= bottom)
            minimum = std::max(minimum, end);
    }
    return minimum;
}

bool DesignerModel::ResizeBlock(int block, int newBottom)
{
    if (block < 0 || block > lastBlock())
        return false;
    // The new bottom is first raised to the block's minimum. When that leaves it unchanged, false
    // returns and no undo snapshot is taken.
    newBottom = std::max(newBottom, BlockBoundaryMinimum(block));
    const int oldBottom = m_layout.blocks[size_t(block)].bottom;
    const int distance = newBottom - oldBottom;
    if (distance == 0)
        return false;
    SaveUndo();
    // Moving block 1's bottom from 250 to 280 shifts everything at or below 250 down by 30. It
    // adds 30 to the bottoms of block 1 and every later block, then recomputes all the tops.
    ShiftBelow(oldBottom, distance);
    for (int i = block; i <= lastBlock(); ++i)
        m_layout.blocks[size_t(i)].bottom = qint16(m_layout.blocks[size_t(i)].bottom + distance);
    syncBlockTops();
    m_dirty = true;
    return true;
}

void DesignerModel::ShiftBelow(int boundary, int distance)
{
    for (LayoutElement& e : m_layout.elements) {
        // Each end of a line moves separately, judged by its true y, so a line crossing the
        // boundary stretches.
        if (e.kind == report::KindLine) {
            if (lineStartY(e) >= boundary)
                e.top += distance;
            if (lineEndY(e) >= boundary)
                e.bottom += distance;
            continue;
        }
        const int top = std::min(e.top, e.bottom);
        const int bottom = std::max(e.top, e.bottom);
        // Elements starting at or below the boundary move whole. A frame straddling it stretches
        // its lower edge, while other straddling kinds stay put.
        if (top >= boundary) {
            e.top += distance;
            e.bottom += distance;
        } else if (e.kind == report::KindFrame && bottom > boundary) {
            (e.bottom >= e.top ? e.bottom : e.top) += distance;
        }
    }
}

QString DesignerModel::FieldBlocks(const LayoutElement& e) const
{
    // For kinds 205 and 207 the formula slot holds the table variable.
    if (!e.formula.isEmpty() && (e.kind == report::KindRubric || e.kind == report::KindDatabaseField)) {
        QStringList numbers;
        const QString key = e.formula.toUpper();
        for (auto it = m_blockTables.begin(); it != m_blockTables.end(); ++it)
            if (it.key().toUpper() == key)
                for (int b : it.value())
                    numbers << QString::number(b);
        return numbers.join(QLatin1Char(','));
    }
    // A plain rubric uses its type's allowed-block list. Other kinds, and unknown rubrics, give
    // "", which places no limit.
    if (e.kind != report::KindRubric)
        return {};
    const int index = m_type.FindRubricByNumber(e.rubric);
    return index < 0 ? QString() : m_type.rubrics[size_t(index)].allowedBlocks;
}

bool DesignerModel::FieldAllowedInBlock(int block, const QString& list)
{
    // An empty list allows every block. A leading '-' inverts the list, so "-0,3" allows every
    // block except 0 and 3. Items that are not numbers are ignored.
    QString text = list.trimmed();
    if (text.isEmpty())
        return true;
    const bool except = text.startsWith(QLatin1Char('-'));
    if (except)
        text = text.mid(1);
    bool listed = false;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (ok && n == block)
            listed = true;
    }
    return except ? !listed : listed;
}

QString DesignerModel::BlockShortCode(const QString& name)
{
    // Keeps only ASCII capitals and digits, so "En-tête Page 1" gives "EP1". When none are found,
    // the first character is upper-cased instead, so "détail" gives "D".
    QString code;
    for (QChar c : name)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            code += c;
    if (code.isEmpty() && !name.isEmpty())
        code = name.left(1).toUpper();
    return code;
}

void DesignerModel::toggleBlockFlag(int block, int flag)
{
    if (block < 0 || block > lastBlock())
        return;
    LayoutBlock& b = m_layout.blocks[size_t(block)];
    // Flag 0 is notPrinted, 1 is breakBefore, 2 is breakAfter and any other value is atFoot. The
    // flag is stored as 0 or -1, and no undo snapshot is taken.
    qint16* target = flag == 0 ? &b.notPrinted
        : flag == 1            ? &b.breakBefore
        : flag == 2            ? &b.breakAfter
                               : &b.atFoot;
    *target = *target ? 0 : -1;
    m_dirty = true;
}

void DesignerModel::SaveUndo()
{
    // Undo has a single level: each call overwrites the previous snapshot.
    m_undo.script = m_layout.script;
    m_undo.blocks = m_layout.blocks;
    m_undo.elements = m_layout.elements;
    m_undo.selection = m_selection;
    m_hasUndo = true;
}

void DesignerModel::Undo()
{
    // After one Undo the snapshot is spent, so a second call does nothing.
    if (!m_hasUndo)
        return;
    m_layout.script = m_undo.script;
    m_layout.blocks = m_undo.blocks;
    m_layout.elements = m_undo.elements;
    m_selection = m_undo.selection;
    for (LayoutElement& e : m_layout.elements) {
        e.selected = 0;
        // The work file went with the deletion; the picture is drawn again from its bytes.
        if (e.kind == report::KindImage)
            e.imageFile.clear();
    }
    // Marks are cleared on every element, then set again from the saved selection, skipping
    // indices out of range.
    for (int index : m_selection)
        if (index >= 0 && index <= lastElement())
            m_layout.elements[size_t(index)].selected = 1;
    m_current = -1;
    m_hasUndo = false;
    m_dirty = true;
    selectionChanged();
}

void DesignerModel::rebuildSelectionFromMarks()
{
    m_selection.clear();
    // The selection is rebuilt in index order.
    for (int i = 0; i <= lastElement(); ++i)
        if (m_layout.elements[size_t(i)].selected)
            m_selection.push_back(i);
}

void DesignerModel::syncBlockTops()
{
    // Each block's top is the previous block's bottom; the first block starts at 0.
    int top = 0;
    for (LayoutBlock& b : m_layout.blocks) {
        b.top = qint16(top);
        top = b.bottom;
    }
}

} // namespace fo::reportdesign
