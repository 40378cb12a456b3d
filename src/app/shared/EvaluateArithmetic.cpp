// Operator-precedence evaluation over a stack of (value, operator weight, parenthesis depth).
#include "app/shared/EvaluateArithmetic.h"

#include "platform/vb/Conversions.h"

#include <vector>

namespace fo::app {

namespace {

// The position in this text is an operator's weight; "þ" only keeps the two groups apart.
const QString operators = QStringLiteral("+-þ*/");

struct Entry {
    double value = 0;
    int weight = 0;
    int depth = 0;
};

double apply(int weight, double left, double right)
{
    switch (weight) {
    case 1:
        return left + right;
    case 2:
        return left - right;
    case 4:
        return left * right;
    case 5:
        return right != 0 ? left / right : left;
    default:
        return left;
    }
}

// The stack grows without the original's limit of 19 waiting operands, so long expressions
// still come out right.
void reduce(std::vector<Entry>& stack, int depth)
{
    while (stack.size() >= 2) {
        Entry& top = stack[stack.size() - 1];
        Entry& lower = stack[stack.size() - 2];
        if (top.depth > lower.depth || (top.depth == lower.depth && top.weight - lower.weight > 1))
            return;
        lower.value = apply(lower.weight, lower.value, top.value);
        lower.depth = depth;
        lower.weight = top.weight;
        stack.pop_back();
    }
}

} // namespace

double EvaluateArithmetic(const QString& expression)
{
    std::vector<Entry> stack;
    QString operand;
    int depth = 1;
    for (QChar c : expression) {
        if (c == QLatin1Char('(')) {
            ++depth;
            continue;
        }
        if (c == QLatin1Char(')')) {
            --depth;
            continue;
        }
        const int weight = static_cast<int>(operators.indexOf(c)) + 1;
        if (weight > 0 && !operand.isEmpty()) {
            stack.push_back({vb::Val(operand), weight, depth});
            operand.clear();
            reduce(stack, depth);
            continue;
        }
        operand += c;
    }
    stack.push_back({vb::Val(operand), 0, 0});
    reduce(stack, depth);
    return stack.back().value;
}

} // namespace fo::app
