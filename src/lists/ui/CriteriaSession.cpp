/*
 * Holds the single maker of criteria sessions in a function-local static. MakeCriteriaSession
 * calls it, or returns null until setCriteriaSessionMaker has supplied one.
 */
#include "lists/ui/CriteriaSession.h"

namespace fo::lists {

namespace {
CriteriaSessionMaker& sessionMaker()
{
    static CriteriaSessionMaker maker;
    return maker;
}
} // namespace

void setCriteriaSessionMaker(CriteriaSessionMaker maker)
{
    sessionMaker() = std::move(maker);
}

std::unique_ptr<CriteriaSession> MakeCriteriaSession(const CriteriaSessionSetup& setup)
{
    return sessionMaker() ? sessionMaker()(setup) : nullptr;
}

} // namespace fo::lists
