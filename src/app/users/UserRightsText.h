// The forbidden rights of a user as one text: "/" then each forbidden number followed by "/".
#pragma once

#include <QString>
#include <set>

namespace fo::app {

class UserRightsText {
public:
    static constexpr int FirstRight = 1;
    static constexpr int LastRight = 71;

    // Right n is forbidden when the text holds "/" + n + "/"; the empty text forbids nothing.
    static bool Forbids(const QString& rightsText, int right);
    // The forbidden rights 1 to 71 of a text, read as LoadUserRights reads it.
    static std::set<int> ForbiddenRights(const QString& rightsText);
    // "/" then each number in ascending order followed by "/"; "" when nothing is forbidden.
    static QString Build(const std::set<int>& forbidden);
};

} // namespace fo::app
