// The list window that shows the problems found before a remittance; the window belongs to the
// dunning windows, which install it here.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace fo::remittance {

// Shows the lines under the caption and returns when the user has left the list.
using AnomalyListWindow = std::function<void(QWidget* owner, const QString& caption, const QStringList& lines)>;
void setAnomalyListWindow(AnomalyListWindow window);

// Through the installed window; without one, the lines in a message.
void ShowAnomalies(QWidget* owner, const QString& caption, const QStringList& lines);

} // namespace fo::remittance
