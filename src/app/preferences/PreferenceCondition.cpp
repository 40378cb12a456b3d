// Evaluation of preference conditions.
#include "app/preferences/PreferenceCondition.h"

namespace fo::app {

// "key=" must stand at the start or right after a ";", so key "KEY" does not match inside
// "XKEY=1". The value runs to the next ";" or to the end of the text. For example, "A=1;B=2" with
// key "B" gives "2". Matching is case-sensitive.
std::optional<QString> pendingValueOf(const QString& pendingValues, const QString& key)
{
    const QString needle = key + u'=';
    qsizetype from = 0;
    while (true) {
        const qsizetype at = pendingValues.indexOf(needle, from);
        if (at < 0)
            return std::nullopt;
        if (at == 0 || pendingValues.at(at - 1) == u';') {
            const qsizetype start = at + needle.size();
            const qsizetype end = pendingValues.indexOf(u';', start);
            return pendingValues.mid(start, end < 0 ? -1 : end - start);
        }
        from = at + 1;
    }
}

// The condition is a list of "key=value" items separated by ";", and all of them must hold. Each
// value is taken from the pending values when present, otherwise from storedValue. Parsing stops
// with true at the first item without "=". For example, "A=1;B=2" with pending "A=1" and a stored
// B of "3" gives false.
bool preferenceConditionHolds(const QString& condition, const QString& pendingValues,
    const std::function<QString(const QString&)>& storedValue)
{
    if (condition.isEmpty())
        return true;
    QString text = condition;
    if (!text.endsWith(u';'))
        text += u';';
    qsizetype pos = 0;
    while (true) {
        // pos points at the ";" before the next item after the first pass, so the search starts
        // one character after it. The ";" left at the start of the key is removed just below.
        const qsizetype eq = text.indexOf(u'=', pos + 1);
        if (eq < 0)
            return true;
        QString key = text.mid(pos, eq - pos);
        if (key.startsWith(u';'))
            key.remove(0, 1);
        if (key.isEmpty())
            return true;
        const qsizetype semi = text.indexOf(u';', eq + 1); // always found: the text ends with ";"
        const QString expected = text.mid(eq + 1, semi - eq - 1);
        const auto pending = pendingValueOf(pendingValues, key);
        const QString actual = pending ? *pending : storedValue(key);
        if (actual != expected)
            return false;
        pos = semi;
    }
}

} // namespace fo::app
