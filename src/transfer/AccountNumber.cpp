// Retention and other accounts widened from a root.
#include "AccountNumber.h"

namespace fo::transfer {

QString ConvertAccountNumber(const QString& root, const QString& code, const QString& prefix)
{
    constexpr int Width = 9;
    if (code.trimmed().isEmpty() || prefix.isEmpty())
        return {};
    // The prefix is skipped by its length only; its characters are never compared with the code's.
    QString rest = code.mid(prefix.size());
    int zeros = 0;
    while (zeros < rest.size() && rest.at(zeros) == QLatin1Char('0'))
        ++zeros;
    rest = rest.mid(zeros);
    if (rest.size() >= 6)
        rest = rest.left(5);
    // Example: root "4110", code "411000123", prefix "411" give rest "123" and length 7, so two
    // zeros go between them: "411000123".
    const int length = root.size() + rest.size();
    if (length == Width)
        return root + rest;
    if (length < Width)
        return root + QString(Width - length, QLatin1Char('0')) + rest;
    return (root.left(Width) + QStringLiteral("000000000")).left(Width);
}

} // namespace fo::transfer
