// The memory a list window's first drawing takes, made ready while the program waits for the user.
#pragma once

#include <QSize>
#include <cstddef>

namespace fo::lists {

// Bytes of a window image covering the screen (its pixels at its device pixel ratio, 32 bits each).
std::size_t ScreenImageBytes(const QSize& screenSize, double devicePixelRatio);

// Leaves two blocks of imageBytes, their pages already touched, at the heap's disposal: a list's page
// and its window's image then take them without faulting fresh pages in.
void PrepareListDrawingMemory(std::size_t imageBytes);

} // namespace fo::lists
