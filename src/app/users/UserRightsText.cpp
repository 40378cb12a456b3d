// Reading and writing the forbidden rights text of SysUtil.
#include "app/users/UserRightsText.h"

namespace fo::app {

// The slashes on both sides keep one number from matching inside another, so "/12/" forbids
// neither 1 nor 2.
bool UserRightsText::Forbids(const QString& rightsText, int right)
{
    return rightsText.contains(QLatin1Char('/') + QString::number(right) + QLatin1Char('/'));
}

std::set<int> UserRightsText::ForbiddenRights(const QString& rightsText)
{
    std::set<int> forbidden;
    // Only rights FirstRight to LastRight are looked at, so any other number in the text is
    // dropped.
    for (int n = FirstRight; n <= LastRight; ++n) {
        if (Forbids(rightsText, n))
            forbidden.insert(n);
    }
    return forbidden;
}

QString UserRightsText::Build(const std::set<int>& forbidden)
{
    if (forbidden.empty())
        return {};
    QString text = QStringLiteral("/");
    // std::set iterates in ascending order, so {3, 1} gives "/1/3/".
    for (int n : forbidden)
        text += QString::number(n) + QLatin1Char('/');
    return text;
}

} // namespace fo::app
