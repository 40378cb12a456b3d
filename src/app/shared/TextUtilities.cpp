// Small text helpers shared by the record classes and entry windows.
#include "app/shared/TextUtilities.h"

#include "app/shared/SharedUtilityServices.h"
#include "core/data/Profiles.h"
#include "platform/vb/Conversions.h"

#include <QStringList>

namespace fo::app {

// ZeroPad(" 42 ", 5, true) gives "00042"; ZeroPad("1234567", 5, true) gives "34567"; ZeroPad("42",
// 5, false) gives "42000". A length of zero or less gives "" on the left and the trimmed text on
// the right.
QString ZeroPad(const QString& text, int n, bool left)
{
    const QString trimmed = text.trimmed();
    if (n <= 0)
        return left ? QString() : trimmed;
    if (left)
        return (QString(n, QLatin1Char('0')) + trimmed).right(n);
    if (trimmed.size() >= n)
        return trimmed;
    return trimmed + QString(n - trimmed.size(), QLatin1Char('0'));
}

QString ClipText(int n, const vb::Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return {};
    // A negative n is taken as 0, which gives "".
    return vb::CStr(value).left(qMax(0, n));
}

QString StripAccents(const QString& text)
{
    // The two tables pair by position, so the accented capital at index i becomes plain[i].
    // Upper-casing first lets lower-case letters such as "é" map too.
    static const QString accented = QStringLiteral("ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝ");
    static const QString plain = QStringLiteral("AAAAAACEEEEIIIINOOOOOUUUUY");
    QString result = text.toUpper();
    for (QChar& c : result) {
        const qsizetype at = accented.indexOf(c);
        if (at >= 0)
            c = plain.at(at);
    }
    return result;
}

int DecimalsFromText(const vb::Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return 0;
    const QString text = vb::CStr(value);
    if (text.compare(QLatin1String("X"), Qt::CaseInsensitive) == 0)
        return sharedUtilityServices().CompanyDecimals();
    // Other text goes through vb::Val, and the cast truncates a fractional result toward zero.
    return static_cast<int>(vb::Val(text));
}

std::vector<int> TabStopsFromText(const QString& text)
{
    std::vector<int> stops;
    // "10; 20;;x;30" gives 10, 20, 30: entries that are not whole numbers are dropped silently.
    for (const QString& part : text.split(QLatin1Char(';'))) {
        bool ok = false;
        const int stop = part.trimmed().toInt(&ok);
        if (ok)
            stops.push_back(stop);
    }
    return stops;
}

std::vector<int> TabStops(int first, const std::vector<int>& further)
{
    std::vector<int> stops { first };
    stops.insert(stops.end(), further.begin(), further.end());
    return stops;
}

QString ReadProfileString(const QString& file, const QString& section, const QString& key)
{
    return core::ReadProfile(file, section, key);
}

void NoLookupAction(const vb::Variant&, const vb::Variant&, const vb::Variant&) { }

} // namespace fo::app
