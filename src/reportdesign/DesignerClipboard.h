// The designer's own clipboard: elements copied with their places relative to their blocks,
// pasted into any set of any report type.
#pragma once

#include "reportdesign/DesignerAlignment.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace fo::reportdesign {

// The designer's own clipboard.
struct PasteContext {
    // The left edge of the visible part of the page.
    int visibleLeft = 0;
    // The rubric number of the current report type's field of that name (upper case compared);
    // none when the type has no such field.
    std::function<std::optional<int>(const QString& name)> rubricOf;
    // Whether the script has that table variable, and that field in its recordset.
    std::function<bool(const QString& tableVariable)> variableExists;
    std::function<bool(const QString& tableVariable, const QString& field)> recordsetHas;
    std::function<bool(const LayoutElement&, int block)> fieldAllowed;
    // Moves what lies below the boundary down by the distance (none: a plain shift of the
    // elements, frames across it stretched).
    std::function<void(EditionLayout&, int boundary, int distance)> shiftBelow;
};

struct PasteResult {
    std::vector<int> added; // indices of the pasted elements, now selected
    int skipped = 0;
    bool limited = false; // cut to the free element slots

    static QString skippedText()
    {
        return QStringLiteral(
            "!#Attention : certains éléments ne peuvent être récupérés dans ce paramétrage");
    }
};

class DesignerClipboard {
public:
    static constexpr int Slots = EditionLayout::MaxElements;

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<LayoutElement>& elements() const { return m_elements; }
    void clear() { m_elements.clear(); }

    static bool selectionHasImage(const EditionLayout& layout, const std::vector<int>& selection);
    static QString imageWarningText()
    {
        return QStringLiteral("!#Les images ne pourront pas être@récupérées par le presse-papier.");
    }
    static QString imageWarningButtons() { return QStringLiteral("-+&Annuler;&Continuer"); }

    // Copies the selection with block-relative places; with an image selected, goOn is asked
    // first and a refusal leaves the clipboard as it was. False when the copy was stopped.
    bool copy(const EditionLayout& layout, const std::vector<int>& selection,
        const std::function<bool()>& goOnWithoutImages = {});
    PasteResult paste(EditionLayout& layout, const PasteContext& context) const;

private:
    std::vector<LayoutElement> m_elements;
};

} // namespace fo::reportdesign
