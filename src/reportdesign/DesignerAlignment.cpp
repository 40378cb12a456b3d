// Alignment operations of the designer.
#include "reportdesign/DesignerAlignment.h"

#include <algorithm>

namespace fo::reportdesign {

using report::KindDatabaseField;
using report::KindFormula;
using report::KindFrame;
using report::KindImage;
using report::KindLine;
using report::KindRubric;
using report::KindText;

namespace {

// A rectangle by its edges, as the layout stores them.
struct Box {
    // Width and height are derived from the edges; moveTo moves the box while keeping its size.
    int l = 0, t = 0, r = 0, b = 0;
    int w() const { return r - l; }
    int h() const { return b - t; }
    void moveTo(int left, int top)
    {
        const int width = w(), height = h();
        l = left, t = top, r = left + width, b = top + height;
    }
};

bool isLine(const LayoutElement& e)
{
    return e.kind == KindLine;
}

// A line is aligned by its true ends, two pixels inside its rectangle.
Box boxOf(const LayoutElement& e)
{
    // Example: a line stored from (10,20) to (110,24) is aligned as the box (12,22)-(108,22).
    Box box { e.left, e.top, e.right, e.bottom };
    if (isLine(e))
        box = { box.l + 2, box.t + 2, box.r - 2, box.b - 2 };
    return box;
}

void store(LayoutElement& e, const Box& box)
{
    // The inverse of boxOf: lines get their two-pixel margin back on every edge.
    const int m = isLine(e) ? 2 : 0;
    e.left = box.l - m;
    e.top = box.t - m;
    e.right = box.r + m;
    e.bottom = box.b + m;
}

QRect placeOf(const LayoutElement& e)
{
    return QRect(QPoint(e.left, e.top), QPoint(e.right, e.bottom));
}

bool guardedField(const LayoutElement& e)
{
    return e.kind == KindRubric || e.kind == KindDatabaseField;
}

} // namespace

// Returns the first block whose bottom reaches y. A y below every block gives the last block, and
// a layout without blocks gives -1.
int BlockAt(const EditionLayout& layout, int y)
{
    const int count = int(layout.blocks.size());
    for (int i = 0; i < count; ++i)
        if (layout.blocks[i].bottom >= y)
            return i;
    return count - 1;
}

int BlockTop(const EditionLayout& layout, int block)
{
    // A block starts at the bottom of the one before it; block 0, or an out-of-range index, starts
    // at 0.
    return block > 0 && block <= int(layout.blocks.size()) ? layout.blocks[block - 1].bottom : 0;
}

// Without selectedAll, the first selected element is the reference. With it, the element with the
// smallest left plus top is chosen, and ties keep the earlier one. Example: (10,50) sums to 60 and
// (40,5) to 45, so the second wins.
int AlignReference(const EditionLayout& layout, const std::vector<int>& selection, bool selectedAll)
{
    if (selection.empty())
        return -1;
    if (!selectedAll)
        return selection.front();
    int best = selection.front();
    for (int index : selection) {
        const LayoutElement& e = layout.elements[index];
        const LayoutElement& b = layout.elements[best];
        if (e.left + e.top < b.left + b.top)
            best = index;
    }
    return best;
}

AlignResult AlignElements(
    int index, EditionLayout& layout, const std::vector<int>& selection, const AlignContext& context)
{
    AlignResult result;
    if (selection.empty()) {
        result.refusal = QStringLiteral("!#Sélectionnez d'abord les éléments à aligner.");
        return result;
    }
    // Operations 0 to 9 move others onto a reference and need two elements; 10 to 12 centre each
    // element alone.
    if (index < 10 && selection.size() < 2) {
        result.refusal = QStringLiteral("!#Sélectionnez au moins 2 éléments.");
        return result;
    }
    // An unknown operation returns an empty result with no refusal.
    if (index < 0 || index > 12)
        return result;
    auto& elements = layout.elements;
    const int refIndex = AlignReference(layout, selection, context.selectedAll);
    const Box ref = boxOf(elements[refIndex]);
    const auto ascent = [&context](const LayoutElement& e) {
        // Fallback ascent from the size. Example: size 12 gives 12*4/3 = 16, then 16*4/5 = 12 in
        // integer arithmetic.
        return context.ascent ? context.ascent(e) : (int(e.size) * 4 / 3) * 4 / 5;
    };

    std::vector<int> targets;
    // The reference moves too when centring; for every other operation it is left out.
    for (int i : selection)
        if (index >= 10 || i != refIndex)
            targets.push_back(i);
    // Stacking visits the others in the order of their tops (or left edges).
    if (index == 5 || index == 6)
        std::stable_sort(targets.begin(), targets.end(), [&](int a, int b) {
            return index == 5 ? elements[a].top < elements[b].top : elements[a].left < elements[b].left;
        });

    // Starting from the reference puts the first stacked element just below it, or just to its
    // right.
    Box previous = ref;
    for (int i : targets) {
        LayoutElement& e = elements[i];
        const Box old = boxOf(e);
        Box box = old;
        switch (index) {
        case 0:
            box.moveTo(ref.l, box.t);
            if (box.r > context.pageWidth)
                box.moveTo(std::max(0, context.pageWidth - box.w()), box.t);
            break;
        case 1:
            box.moveTo(std::max(0, ref.r - box.w()), box.t);
            break;
        case 2:
            box.moveTo(box.l, ref.t);
            if (box.b > context.pageHeight)
                box.moveTo(box.l, std::max(0, context.pageHeight - box.h()));
            break;
        case 3:
            box.moveTo(box.l, std::max(0, ref.b - box.h()));
            break;
        case 4:
            box.moveTo(box.l, ref.t + ascent(elements[refIndex]) - ascent(e));
            break;
        case 5: {
            Box placed = box;
            // An element that would pass the page's foot stays where it is, and previous is
            // unchanged, so the next element tries the same spot.
            placed.moveTo(ref.l, previous.b + context.gapDown);
            if (placed.b <= context.pageHeight) {
                box = placed;
                previous = box;
            }
            break;
        }
        case 6: {
            Box placed = box;
            placed.moveTo(previous.r + context.gapRight, ref.t);
            if (placed.r <= context.pageWidth) {
                box = placed;
                previous = box;
            }
            break;
        }
        case 7:
        case 8:
        case 9: {
            // A line stored 4 high has a box of height 0, so it is horizontal. Operation 7 sets
            // height and width, 8 height only and 9 width only. Horizontal lines keep their
            // height; other lines keep their width.
            const bool horizontalLine = isLine(e) && e.bottom - e.top == 4;
            if (index != 9 && !horizontalLine)
                box.b = std::min(box.t + ref.h(), context.pageHeight);
            if (index != 8 && !(isLine(e) && !horizontalLine))
                box.r = std::min(box.l + ref.w(), context.pageWidth);
            break;
        }
        case 10:
        case 11:
        case 12: {
            int left = box.l, top = box.t;
            if (index != 11)
                left = (context.pageWidth - box.w()) / 2;
            if (index != 12) {
                const int block = BlockAt(layout, e.top);
                const int blockTop = BlockTop(layout, block);
                // Without blocks (block -1), the page height bounds the centring.
                const int blockBottom = block >= 0 ? layout.blocks[block].bottom : context.pageHeight;
                top = blockTop + (blockBottom - blockTop - box.h()) / 2;
            }
            box.moveTo(left, top);
            break;
        }
        default:
            break;
        }
        // An element that does not move is left out of the result.
        if (box.l == old.l && box.t == old.t && box.r == old.r && box.b == old.b)
            continue;
        // Rubrics and database fields move only if fieldAllowed accepts the block at their new
        // stored top, the box top minus any line margin.
        if (guardedField(e) && context.fieldAllowed) {
            const int m = isLine(e) ? 2 : 0;
            if (!context.fieldAllowed(e, BlockAt(layout, box.t - m)))
                continue;
        }
        // The old place is recorded before store changes it, keeping oldPlaces parallel to
        // changed.
        result.oldPlaces.push_back(placeOf(e));
        store(e, box);
        result.changed.push_back(i);
    }
    return result;
}

// Elements wholly below the boundary move down, and those that straddle it stretch. Example: with
// a boundary of 500 and a distance of 40, an element from 520 to 560 moves to 560-600, and one
// from 480 to 520 becomes 480-560.
void ShiftLayoutBelow(EditionLayout& layout, int boundary, int distance)
{
    for (LayoutElement& e : layout.elements) {
        const int m = isLine(e) ? 2 : 0;
        if (e.top - m >= boundary) {
            e.top += distance;
            e.bottom += distance;
        } else if (e.bottom - m >= boundary) {
            e.bottom += distance;
        }
    }
}

} // namespace fo::reportdesign
