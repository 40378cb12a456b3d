// The French settings the program runs under, and the process-wide instance.
#include "Regional.h"

#include <mutex>

namespace fo::vb {

// Starts from the member defaults (comma decimal, space thousands, euro) and adds only the names.
// The day lists are Sunday first, so with Sunday as 1 weekday n is index n - 1: weekday 2 is
// "lundi".
Regional Regional::french()
{
    Regional r;
    r.dayNames = {QStringLiteral("dimanche"), QStringLiteral("lundi"), QStringLiteral("mardi"),
                  QStringLiteral("mercredi"), QStringLiteral("jeudi"), QStringLiteral("vendredi"),
                  QStringLiteral("samedi")};
    r.dayAbbreviations = {QStringLiteral("dim."), QStringLiteral("lun."), QStringLiteral("mar."),
                          QStringLiteral("mer."), QStringLiteral("jeu."), QStringLiteral("ven."),
                          QStringLiteral("sam.")};
    r.monthNames = {QStringLiteral("janvier"), QStringLiteral("février"), QStringLiteral("mars"),
                    QStringLiteral("avril"), QStringLiteral("mai"), QStringLiteral("juin"),
                    QStringLiteral("juillet"), QStringLiteral("août"), QStringLiteral("septembre"),
                    QStringLiteral("octobre"), QStringLiteral("novembre"), QStringLiteral("décembre")};
    // Short month names keep the full word where it is already short (mars, mai, juin, août), so
    // not every abbreviation ends with a dot.
    r.monthAbbreviations = {QStringLiteral("janv."), QStringLiteral("févr."), QStringLiteral("mars"),
                            QStringLiteral("avr."), QStringLiteral("mai"), QStringLiteral("juin"),
                            QStringLiteral("juil."), QStringLiteral("août"), QStringLiteral("sept."),
                            QStringLiteral("oct."), QStringLiteral("nov."), QStringLiteral("déc.")};
    return r;
}

namespace {
// The function-local static is built once, on first use, and C++ makes that first construction
// thread-safe; current() and setCurrent() share this one object.
Regional& instance()
{
    static Regional settings = Regional::french();
    return settings;
}
} // namespace

const Regional& Regional::current()
{
    return instance();
}

// Assigns over the shared object, so references already returned by current() see the new
// settings.
void Regional::setCurrent(const Regional& settings)
{
    instance() = settings;
}

} // namespace fo::vb
