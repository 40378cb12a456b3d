// The designer's thirteen alignment operations over the selected elements' rectangles.
#pragma once

#include "report/layouts/LayoutData.h"

#include <QRect>
#include <QString>
#include <functional>
#include <vector>

namespace fo::reportdesign {

using report::EditionLayout;
using report::LayoutElement;

// The block holding a vertical position: the first whose bottom is at or below it, the last
// for a position below them all; -1 without blocks.
int BlockAt(const EditionLayout& layout, int y);
// The top of a block: the bottom of the one before, or 0.
int BlockTop(const EditionLayout& layout, int block);

// Alignment.
struct AlignContext {
    int pageWidth = 0;
    int pageHeight = 0;
    int gapDown = 0; // txtAlign(0)
    int gapRight = 0; // txtAlign(1)
    bool selectedAll = false; // the selection comes from "&Tout sélectionner"
    // A text's font ascent, for the base lines (none: 80% of the size in pixels).
    std::function<int(const LayoutElement&)> ascent;
    // Whether a type or database field may lie in that block (none: everywhere).
    std::function<bool(const LayoutElement&, int block)> fieldAllowed;
};

struct AlignResult {
    QString refusal; // the message, under "Alignement"; nothing changed
    std::vector<int> changed;
    std::vector<QRect> oldPlaces; // of the changed elements, to redraw
};

AlignResult AlignElements(
    int index, EditionLayout& layout, const std::vector<int>& selection, const AlignContext& context);
// The reference element of an alignment; -1 for an empty selection.
int AlignReference(const EditionLayout& layout, const std::vector<int>& selection, bool selectedAll);

// The plain shift of a layout below a boundary, used when the designer gives none.
void ShiftLayoutBelow(EditionLayout& layout, int boundary, int distance);

} // namespace fo::reportdesign
