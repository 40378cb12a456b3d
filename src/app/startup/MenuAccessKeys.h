// The access keys of menu captions: the letter after "&", and the captions of one menu that share one.
#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace fo::app {

class MenuAccessKeys {
public:
    // The access key in capitals; none without one ("&&" shows an ampersand, it is no key).
    static QChar of(const QString& caption);
    // The first caption whose access key is key (any case), -1 when none.
    static int captionFor(const QStringList& captions, QChar key);
    // The keys that two or more captions of one menu share, in capitals, in the order their second
    // caption comes.
    static QList<QChar> shared(const QStringList& captions);
};

} // namespace fo::app
