// The preview's moves and its stored zoom.
#include "report/archive/PreviewState.h"

#include "core/data/Profiles.h"

#include <algorithm>
#include <cmath>

namespace fo::report {

namespace {

double round3(double value)
{
    return std::round(value * 1000) / 1000;
}

} // namespace

std::vector<double> PreviewState::ZoomSteps(QSize visible, QSize page, bool realHeight, bool wide)
{
    std::vector<double> steps { 1 };
    if (page.width() <= 0 || page.height() <= 0)
        return steps;
    // Six units come off each side of the visible area and the result is kept at least 1, so the
    // ratios below stay positive. Example: visible 606x806 and page 2000x900 give w 600 and h 800.
    const double w = qMax(1, visible.width() - 6);
    const double h = qMax(1, visible.height() - 6);
    auto add = [&](double factor) {
        // Each factor is clamped to 0.3..1 and rounded before the duplicate test, so two ratios
        // that round alike add only one step. In the example, h/900 gives 0.889 and w/2000 (0.3)
        // stays 0.3, so steps are {1, 0.889, 0.3}.
        factor = round3(qBound(0.3, factor, 1.0));
        if (std::find(steps.begin(), steps.end(), factor) == steps.end())
            steps.push_back(factor);
    };
    if (realHeight)
        add(wide ? w / page.width() : h / page.height());
    if (page.height() > h)
        add(h / page.height());
    if (page.width() > w)
        add(w / page.width());
    std::sort(steps.begin(), steps.end());
    // Steps between the whole page and the real size, so that neither is one click from the
    // other: a page wider than the window comes down in readable stages.
    const double smallest = steps.front();
    // A stage is added only if it lies more than 0.05 above the smallest step and at least 0.05
    // away from every step. In the example the smallest is 0.3, so both 0.5 and 0.75 are added.
    for (double between : { 0.5, 0.75 })
        if (between > smallest + 0.05 && std::none_of(steps.begin(), steps.end(),
                [between](double s) { return std::abs(s - between) < 0.05; }))
            steps.push_back(between);
    // The stages were appended after the first sort, so the list is sorted again. The example ends
    // as {0.3, 0.5, 0.75, 0.889, 1}.
    std::sort(steps.begin(), steps.end());
    return steps;
}

double PreviewState::zoomOut() const
{
    // Both sides are rounded, so a zoom stored with three decimals still matches its step. Steps
    // ascend, so the last step below the zoom is the nearest one; with zoom 0.75 the result is
    // 0.5.
    const double z = round3(zoom);
    double best = 0;
    for (double s : steps)
        if (round3(s) < z)
            best = s;
    return best;
}

double PreviewState::zoomIn() const
{
    // The first step above the rounded zoom is the nearest, because steps ascend. With zoom 0.889
    // the result is 1, and with zoom 1 it is 0.
    const double z = round3(zoom);
    for (double s : steps)
        if (round3(s) > z)
            return s;
    return 0;
}

double ReadPreviewZoom(const QString& reportType)
{
    bool ok = false;
    // A comma is accepted as the decimal separator, so "0,75" reads as 0.75.
    const double zoom = core::ReadIni(QStringLiteral("EditVisu"), reportType)
                            .trimmed()
                            .replace(QLatin1Char(','), QLatin1Char('.'))
                            .toDouble(&ok);
    return ok && zoom >= 0.3 && zoom <= 1 ? zoom : 1;
}

void WritePreviewZoom(const QString& reportType, double zoom)
{
    // Nothing is written for an empty report type. The zoom is stored rounded to three decimals,
    // the same form the step comparisons use.
    if (!reportType.isEmpty())
        core::WriteIni(QStringLiteral("EditVisu"), reportType, QString::number(round3(zoom)));
}

} // namespace fo::report
