// Text rules of the original engine: the collation and the LIKE wildcards.
#include "JetSqlFunctions.h"

#include <array>

#include <cmath>

namespace fo::jet {

namespace {

// Upper case, then the base letter for ordering (É -> E), cached for Latin letters.
struct Fold {
    char16_t upper;
    char16_t base;
};

Fold foldOf(char16_t c)
{
    static const std::array<Fold, 0x250> table = [] {
        std::array<Fold, 0x250> t {};
        for (int i = 0; i < 0x250; ++i) {
            QChar u = QChar(char16_t(i)).toUpper();
            QChar b = u;
            if (u.decompositionTag() == QChar::Canonical) {
                QString d = u.decomposition();
                if (!d.isEmpty())
                    b = d.at(0);
            }
            t[i] = { u.unicode(), b.unicode() };
        }
        t[0xC6] = { 0xC6, u'A' }; // Æ sorts with A
        t[0xE6] = { 0xC6, u'A' };
        t[0x152] = { 0x152, u'O' }; // Œ sorts with O
        t[0x153] = { 0x152, u'O' };
        return t;
    }();
    if (c < 0x250)
        return table[c];
    char16_t u = QChar(c).toUpper().unicode();
    return { u, u };
}

} // namespace

int JetSqlFunctions::compareText(QStringView a, QStringView b)
{
    // Ordered by base letters first and by the upper-cased letters next, so that "é" = "É",
    // "e" < "é" < "f", and the order is a total one.
    const qsizetype n = std::min(a.size(), b.size());
    int secondary = 0;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if (ca == cb)
            continue;
        Fold fa = foldOf(ca), fb = foldOf(cb);
        if (fa.base != fb.base)
            return fa.base < fb.base ? -1 : 1;
        if (fa.upper != fb.upper && secondary == 0)
            secondary = fa.upper < fb.upper ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return secondary;
}

bool JetSqlFunctions::like(QStringView pattern, QStringView value)
{
    auto same = [](QChar x, QChar y) { return x == y || foldOf(x.unicode()).upper == foldOf(y.unicode()).upper; };
    // Iterative matcher with one backtrack point for the last '*'.
    qsizetype p = 0, v = 0, starP = -1, starV = 0;
    while (v < value.size()) {
        bool matched = false;
        qsizetype nextP = p;
        if (p < pattern.size()) {
            QChar pc = pattern[p];
            if (pc == u'*') {
                starP = ++p;
                starV = v;
                continue;
            }
            if (pc == u'?') {
                matched = true;
                nextP = p + 1;
            } else if (pc == u'#') {
                matched = value[v].isDigit();
                nextP = p + 1;
            } else if (pc == u'[') {
                qsizetype close = pattern.indexOf(u']', p + 1);
                if (close < 0) { // an unclosed bracket matches itself
                    matched = same(pc, value[v]);
                    nextP = p + 1;
                } else {
                    QStringView set = pattern.mid(p + 1, close - p - 1);
                    bool negate = set.startsWith(u'!');
                    if (negate)
                        set = set.mid(1);
                    bool in = false;
                    for (qsizetype i = 0; i < set.size(); ++i) {
                        if (i + 2 < set.size() && set[i + 1] == u'-') {
                            // Ranges follow the collation, so [a-m] holds "É" as users expect.
                            QStringView c = value.mid(v, 1);
                            if (JetSqlFunctions::compareText(set.mid(i, 1), c) <= 0 && JetSqlFunctions::compareText(c, set.mid(i + 2, 1)) <= 0)
                                in = true;
                            i += 2;
                        } else if (same(set[i], value[v])) {
                            in = true;
                        }
                    }
                    matched = set.isEmpty() ? false : (in != negate);
                    nextP = close + 1;
                }
            } else {
                matched = same(pc, value[v]);
                nextP = p + 1;
            }
        }
        if (matched) {
            p = nextP;
            ++v;
        } else if (starP >= 0) {
            p = starP;
            v = ++starV;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace fo::jet
