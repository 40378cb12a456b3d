// Drawing of layout elements in the designer: one layout unit is one pixel whatever the screen
// (15 twips per pixel), fonts sized in pixels so a text measures the same everywhere.
#pragma once

#include "report/layouts/LayoutData.h"

#include <QFont>
#include <QString>

class QPainter;

namespace fo::reportdesign {

class DesignerPainter {
public:
    // Point sizes at 96 layout units per inch.
    static QFont fontOf(const report::LayoutElement& e);
    static int textWidth(const report::LayoutElement& e, const QString& text);
    // text: what the element shows (a type field's name from the catalogue, a formula's text).
    static void DrawElement(QPainter& p, const report::LayoutElement& e, const QString& text);
    static void DrawHandles(QPainter& p, const report::LayoutElement& e);
    // The colour of a stored value (BGR as the original), -1 none.
    static QColor colour(qint32 value);
};

} // namespace fo::reportdesign
