// A small evaluator of the four operations with parentheses, used by the data export.
#pragma once

#include <QString>

namespace fo::app {

// 2+3*4 gives 14, (2+3)*4 gives 20, 8-3-2 gives 3; a division by 0 leaves the left operand;
// unreadable operands count as 0. Never fails.
double EvaluateArithmetic(const QString& expression);

} // namespace fo::app
