// The preview's page and zoom moves, kept apart from the window so they can be checked alone.
#pragma once

#include <QSize>
#include <QString>
#include <vector>

namespace fo::report {

struct PreviewState {
    int pages = 0; // complete pages
    int shown = 1;
    bool complete = false;
    double zoom = 1;
    std::vector<double> steps { 1 };

    // Ascending, rounded to three decimals, between 0.3 and 1: 1; the whole page (real-height
    // types); the page height; the page width. visible: the picture's area less 6 units.
    static std::vector<double> ZoomSteps(QSize visible, QSize page, bool realHeight, bool wide);

    bool canFirst() const { return shown >= 2; }
    bool canPrevious() const { return shown >= 2; }
    bool canNext() const { return shown < pages; }
    bool canLast() const { return complete && shown < pages; }
    bool canZoomOut() const { return zoomOut() > 0; }
    bool canZoomIn() const { return zoomIn() > 0; }
    // The step below or above the current zoom; 0 when none.
    double zoomOut() const;
    double zoomIn() const;
    double smallest() const { return steps.empty() ? 1 : steps.front(); }
};

// "EditVisu" of the application profile: the last zoom of a report type, 1 when out of range.
double ReadPreviewZoom(const QString& reportType);
void WritePreviewZoom(const QString& reportType, double zoom);

} // namespace fo::report
