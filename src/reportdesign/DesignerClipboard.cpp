// Copy and paste of the designer's own clipboard.
#include "reportdesign/DesignerClipboard.h"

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

// Rubrics and database fields are the only kinds that paste checks against the target set's field
// rules before it places them.
bool isGuardedField(const LayoutElement& e)
{
    return e.kind == KindRubric || e.kind == KindDatabaseField;
}

} // namespace

// Indices outside the element list are ignored, so an index that no longer exists cannot count as
// an image.
bool DesignerClipboard::selectionHasImage(const EditionLayout& layout, const std::vector<int>& selection)
{
    for (int index : selection)
        if (index >= 0 && index < int(layout.elements.size()) && layout.elements[index].kind == KindImage)
            return true;
    return false;
}

bool DesignerClipboard::copy(const EditionLayout& layout, const std::vector<int>& selection,
    const std::function<bool()>& goOnWithoutImages)
{
    // The question is asked only when an image is selected and a callback is given. A refusal
    // returns before m_elements is cleared, so the previous clipboard content stays intact.
    if (selectionHasImage(layout, selection) && goOnWithoutImages && !goOnWithoutImages())
        return false;
    m_elements.clear();
    for (int index : selection) {
        // Indices outside the element list are skipped. Once Slots elements are held, the rest of
        // the selection is passed over.
        if (index < 0 || index >= int(layout.elements.size()) || int(m_elements.size()) >= Slots)
            continue;
        LayoutElement e = layout.elements[index];
        // BlockAt gives -1 when the layout has no blocks. The clamp maps that case to block 0,
        // whose top is 0, so the place is then kept as it is.
        const int topBlock = std::max(0, BlockAt(layout, e.top));
        const int bottomBlock = std::max(0, BlockAt(layout, e.bottom));
        // Places become relative to their blocks. For example, a top at 130 in a block that starts
        // at 100 is stored as 30, and the bottom uses its own block's top.
        e.top -= BlockTop(layout, topBlock);
        e.bottom -= BlockTop(layout, bottomBlock);
        // The two block numbers travel as the first two characters of the text. paste reads them
        // back with at(0) and at(1) and strips them with mid(2).
        e.text = QString(QChar(ushort(topBlock))) + QChar(ushort(bottomBlock)) + e.text;
        e.selected = 0;
        if (e.kind == KindImage) {
            // Images lose their picture data and file here, which is why copy warns before copying
            // them.
            e.image.clear();
            e.imageFile.clear();
        }
        m_elements.push_back(std::move(e));
    }
    return true;
}

namespace {

// The name of a type field: its stored field name, else its text without a statistic wrapper.
QString fieldName(const LayoutElement& e, const QString& text)
{
    // A stored database field name wins over the text. Otherwise, when the element is a statistic,
    // the text between the first "(" and a final ")" is used. For example, "X(Total)" gives
    // "Total"; the "(" must not be the first character.
    if (!e.databaseField.isEmpty())
        return e.databaseField;
    const int open = text.indexOf(QLatin1Char('('));
    if (e.statistic() && open > 0 && text.endsWith(QLatin1Char(')')))
        return text.mid(open + 1, text.size() - open - 2);
    return text;
}

} // namespace

PasteResult DesignerClipboard::paste(EditionLayout& layout, const PasteContext& context) const
{
    PasteResult result;
    const int blockCount = int(layout.blocks.size());
    if (m_elements.empty() || blockCount == 0)
        return result;
    // The number of elements the layout can still take. Clipboard elements beyond it are dropped
    // and the result is marked limited.
    const int freeSlots = std::max(0, EditionLayout::MaxElements - int(layout.elements.size()));
    int minLeft = m_elements.front().left;
    for (const LayoutElement& e : m_elements)
        minLeft = std::min(minLeft, e.left);
    // The whole group moves together so that its leftmost element lands at the visible left edge.
    // For example, minLeft 40 and visibleLeft 300 give a shift of 260.
    const int shift = context.visibleLeft - minLeft;

    // Each element matched to this set first, so that a block grows only for what lands in it.
    struct Placed {
        LayoutElement element;
        int topBlock = 0;
        int bottomBlock = 0;
    };
    std::vector<Placed> placed;
    for (const LayoutElement& source : m_elements) {
        if (int(placed.size()) >= freeSlots) {
            result.limited = true;
            break;
        }
        Placed p;
        p.element = source;
        p.topBlock = source.text.size() > 0 ? source.text.at(0).unicode() : 0;
        // A text without a second character means the element ends in the block it starts in.
        p.bottomBlock = source.text.size() > 1 ? source.text.at(1).unicode() : p.topBlock;
        LayoutElement& e = p.element;
        const QString text = source.text.mid(2);
        e.text = text;
        bool matched = true;
        if (e.kind == KindRubric) {
            const std::optional<int> rubric
                = context.rubricOf ? context.rubricOf(fieldName(e, text).toUpper()) : std::nullopt;
            matched = rubric.has_value();
            if (matched)
                e.rubric = quint8(*rubric);
            // A rubric that carries a table variable in its formula also needs that variable in
            // the script.
            if (matched && !e.formula.isEmpty())
                matched = context.variableExists && context.variableExists(e.formula);
        } else if (e.kind == KindDatabaseField) {
            // A database field needs both its table variable and its field in that recordset. A
            // missing callback counts as no match.
            matched = context.recordsetHas && context.recordsetHas(e.formula, e.databaseField);
        }
        if (!matched) {
            ++result.skipped;
            continue;
        }
        // A line drawn upwards ends in a block above the one it starts in: kept so, or it
        // would come back flattened.
        const bool rising = p.bottomBlock < p.topBlock;
        // Block numbers beyond the target set are clamped to its last block. For example, block 5
        // in a three-block set becomes block 2.
        p.topBlock = std::min(p.topBlock, blockCount - 1);
        p.bottomBlock = std::min(p.bottomBlock, blockCount - 1);
        if (!rising)
            p.bottomBlock = std::max(p.topBlock, p.bottomBlock);
        // A field not allowed in its block moves to the first block that allows it, keeping its
        // block span. For example, blocks 0 to 1 moved to block 2 give 2 to 3, clamped to the last
        // block. If no block allows it, it stays where it was.
        if (isGuardedField(e) && context.fieldAllowed && !context.fieldAllowed(e, p.topBlock)) {
            for (int b = 0; b < blockCount; ++b)
                if (context.fieldAllowed(e, b)) {
                    p.bottomBlock = std::max(b, p.bottomBlock - p.topBlock + b);
                    p.bottomBlock = std::min(p.bottomBlock, blockCount - 1);
                    p.topBlock = b;
                    break;
                }
        }
        placed.push_back(std::move(p));
    }

    // Blocks grow to hold the lowest bottom pasted into them.
    for (int b = 0; b < blockCount; ++b) {
        // The lowest relative point landing in this block. That is the bottom of elements ending
        // here, or the top of rising lines starting here.
        int lowest = -1;
        for (const Placed& p : placed) {
            if (p.bottomBlock == b)
                lowest = std::max(lowest, int(p.element.bottom));
            if (p.topBlock == b && p.bottomBlock < p.topBlock)
                lowest = std::max(lowest, int(p.element.top));
        }
        if (lowest < 0)
            continue;
        const int oldBottom = layout.blocks[b].bottom;
        // For example, a block running from 100 to 150 that must hold a relative bottom of 80
        // needs 100 + 80 - 150 = 30 more pixels. Everything below 150 moves down 30, and this
        // block's bottom and all later bottoms grow by 30. Later passes of the loop therefore see
        // the updated tops.
        const int excess = BlockTop(layout, b) + lowest - oldBottom;
        if (excess <= 0)
            continue;
        if (context.shiftBelow)
            context.shiftBelow(layout, oldBottom, excess);
        else
            ShiftLayoutBelow(layout, oldBottom, excess);
        for (int k = b; k < blockCount; ++k)
            layout.blocks[k].bottom = qint16(layout.blocks[k].bottom + excess);
    }

    // Tops are rebuilt from the grown bottoms, so each block starts where the one before ends.
    int top = 0;
    for (report::LayoutBlock& b : layout.blocks) {
        b.top = qint16(top);
        top = b.bottom;
    }

    const int pageBottom = layout.blocks.back().bottom;
    for (Placed& p : placed) {
        LayoutElement& e = p.element;
        e.top += BlockTop(layout, p.topBlock);
        e.bottom += BlockTop(layout, p.bottomBlock);
        // An element still reaching below the last block is lifted by its overrun. For example,
        // with a bottom of 620 on a page ending at 600, both edges rise by 20.
        if (std::max(e.top, e.bottom) > pageBottom) {
            const int excess = std::max(e.top, e.bottom) - pageBottom;
            e.top -= excess;
            e.bottom -= excess;
        }
        e.left += shift;
        e.right += shift;
        // Pasted elements are marked selected. Selection flags already on the layout are not
        // touched here.
        e.selected = 1;
        layout.elements.push_back(e);
        result.added.push_back(int(layout.elements.size()) - 1);
    }
    return result;
}

} // namespace fo::reportdesign
