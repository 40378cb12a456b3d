// A list window's first drawing made ready while the program waits for the user: the widgets' and the
// style's drawing run once, and the memory of its page and window image.
#pragma once

#include <QSize>
#include <cstddef>

namespace fo::lists {

// Bytes of a window image covering the screen (its pixels at its device pixel ratio, 32 bits each).
std::size_t ScreenImageBytes(const QSize& screenSize, double devicePixelRatio);

// Leaves two blocks of imageBytes, their pages already touched, at the heap's disposal: a list's page
// and its window's image then take them without faulting fresh pages in.
void PrepareListDrawingMemory(std::size_t imageBytes);

// Draws a bare list window (no statement, never shown) into an image of the given size: the first
// list then finds the code of its widgets' and style's drawing already in memory and their caches
// filled, the ink of the usual characters included.
void RenderBareListOnce(const QSize& size);

} // namespace fo::lists
