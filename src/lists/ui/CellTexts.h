// The list's cell texts, each laid out once: a text met again (a code, a date, a title) is drawn
// from its kept layout where the painter would lay it out again at every page.
#pragma once

#include <QFont>
#include <QHash>
#include <QSet>
#include <QSize>
#include <QString>
#include <memory>

class QPainter;
class QRect;
class QTextLayout;

namespace fo::lists {

class CellTexts {
public:
    CellTexts();
    ~CellTexts();
    // As QPainter::drawText(rect, flags, text) draws it, pixel for pixel.
    void draw(QPainter& painter, const QRect& rect, int flags, const QString& text);
    int kept() const { return int(m_laid.size()); }

private:
    struct Laid {
        std::shared_ptr<QTextLayout> layout;
        double width = 0, height = 0, advance = 0;
    };
    QFont m_font;
    QSize m_dpi;
    QHash<QString, Laid> m_laid;
    QSet<QString> m_seen;
};

} // namespace fo::lists
