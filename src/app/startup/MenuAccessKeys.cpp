// The access keys of menu captions.
#include "app/startup/MenuAccessKeys.h"

namespace fo::app {

QChar MenuAccessKeys::of(const QString& caption)
{
    // The loop stops one character short of the end, so a trailing "&" gives no key. "&&" is
    // skipped as a pair, so in "A&&&B" the key is "B".
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return {};
}

int MenuAccessKeys::captionFor(const QStringList& captions, QChar key)
{
    const QChar wanted = key.toUpper();
    // A null key matches nothing, not even captions without a key, which also give a null QChar.
    for (qsizetype i = 0; i < captions.size(); ++i)
        if (!wanted.isNull() && of(captions.at(i)) == wanted)
            return int(i);
    return -1;
}

QList<QChar> MenuAccessKeys::shared(const QStringList& captions)
{
    QList<QChar> seen, twice;
    for (const QString& caption : captions) {
        const QChar key = of(caption);
        if (key.isNull())
            continue;
        // A key is recorded when its second caption is met; a third caption adds nothing more.
        if (seen.contains(key) && !twice.contains(key))
            twice << key;
        seen << key;
    }
    return twice;
}

} // namespace fo::app
