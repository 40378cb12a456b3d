// Drawing one block of a layout with given values: shared by the run and by the replay of
// stored pages, so that a page drawn again is the page printed.
#pragma once

#include "report/layouts/LayoutData.h"
#include "report/outputs/OutputDevice.h"

#include <QHash>
#include <QRect>
#include <QStringList>
#include <functional>

namespace fo::report {

DeviceFont FontOfElement(const LayoutElement& e);

// Draws the block's elements at (x, y); valueOf gives each text element's value. Texts that go
// on below clipBottom are put in remainders (true is returned). drawn, when given, receives one
// entry per element as it was drawn on this page.
bool DrawLayoutBlock(OutputDevice& dev, const EditionLayout& layout, int pageWidth, int b, int x, int y,
    int clipBottom, const std::function<QString(int)>& valueOf, const std::function<bool()>& stopped,
    QHash<int, QString>* remainders, QRect* bbox, QStringList* drawn);

// The remainder that did not fit; drawnPart receives the part drawn when there is one.
QString DrawElementText(OutputDevice& dev, const LayoutElement& e, const QRect& rect, const QString& value,
    int clipBottom, QString* drawnPart = nullptr);

// The vertical strokes of the frames and lines crossing a foot block, over the empty band above it.
void FillFootBand(
    OutputDevice& dev, const EditionLayout& layout, int pageWidth, int block, int fromY, int toY);

} // namespace fo::report
