// The properties the designer's panels change, per element kind, and the values the panels
// show for a selection.
#pragma once

#include "report/layouts/LayoutData.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace fo::reportdesign {

using report::EditionLayout;
using report::LayoutElement;
// Property numbers of SetSelectionProperty.
enum SelectionProperty {
    PropText = 4,
    PropFontName = 5,
    PropSize = 6,
    PropBold = 7,
    PropItalic = 8,
    PropUnderline = 9,
    PropBackColour = 10,
    PropInkColour = 11,
    PropLineWidth = 12,
    PropFormat = 13,
    PropTextFlags = 14,
    PropRounded = 17,
    PropOverflow = 18,
    PropOverflowToBottom = 19,
    PropBarCode = 20,
    PropEuroFranc = 21,
};

bool IsTextKind(quint8 kind);
// Whether an element of that kind takes the property.
bool KindTakesProperty(quint8 kind, int property);
// Stores the value in the element when its kind takes the property; true when it did.
bool ApplyProperty(LayoutElement& element, int property, const QVariant& value);
// Stores the value in every selected element that takes it; the indices changed.
std::vector<int> ApplySelectionProperty(std::vector<LayoutElement>& elements,
    const std::vector<int>& selection, int property, const QVariant& value);

// The size field's bounds.
int LimitFontSize(int size);

// A panel value over the selection: none when no selected element carries it, differing when
// two of them disagree.
template <typename T> struct CommonValue {
    bool present = false;
    bool differs = false;
    T value {};

    void take(const T& v)
    {
        if (!present) {
            present = true;
            value = v;
        } else if (!(value == v)) {
            differs = true;
        }
    }
    bool same() const { return present && !differs; }
    // On/off values count as off when they differ.
    bool on() const { return same() && bool(value); }
};

struct BarCodeDescription {
    int type = -1; // -1: none ("Aucun")
    int orientation = 0; // 0 Normal, 1 Gauche, 2 Droite, 3 Inversé
    bool includeText = false;

    static BarCodeDescription parse(const QString& text);
    // "" for none, else "type;orientation;0|1".
    QString text() const;
};

struct PanelValues {
    CommonValue<qint32> ink;
    CommonValue<qint32> back;
    CommonValue<QString> fontName;
    CommonValue<int> size;
    CommonValue<bool> bold;
    CommonValue<bool> italic;
    CommonValue<bool> underline;
    CommonValue<int> alignment; // 0 left, 1 centred, 2 right
    CommonValue<QString> format;
    CommonValue<bool> euroFranc;
    bool euroEnabled = false; // every selected element is a type field or a database field
    CommonValue<int> lineWidth; // frames and lines
    CommonValue<bool> rounded; // frames
    CommonValue<bool> overflow; // type, formula and database fields
    CommonValue<bool> overflowToBottom;
    CommonValue<QString> barCode;

    // Every selected element has the option (rounded corners, overflow, overflow to the bottom).
    bool allRounded = false;
    bool allOverflow = false;
    bool allOverflowToBottom = false;

    // The "&Options" entries.
    bool doubleLineShown() const { return lineWidth.present; }
    bool doubleLineTicked() const { return lineWidth.same() && lineWidth.value == 2; }
    bool roundedShown() const { return rounded.present; }
    bool roundedTicked() const { return allRounded; }
    bool overflowShown() const { return overflow.present; }
    bool overflowTicked() const { return allOverflow; }
    bool overflowToBottomTicked() const { return allOverflowToBottom; }
    // The bar code to show: none when differing.
    BarCodeDescription barCodeShown() const;
};

// The values the panels show for the selection, visited in selection order.
PanelValues CommonPanelValues(const std::vector<LayoutElement>& elements, const std::vector<int>& selection);

// The 16-colour palette of the swatches (0 black ... 15 white), as the layout stores colours
// (0x00BBGGRR); the background's 17th swatch is transparent (-1).
qint32 SwatchColour(int index);
// The swatch of a colour: 0 to 15, 16 for transparent on the background, -1 for none.
int SwatchOf(qint32 colour, bool background);

} // namespace fo::reportdesign
