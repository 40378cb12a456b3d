// The program's own icon, drawn: its initials on the colour of its title bar, so that no window
// shows the toolkit's logo.
#include "app/startup/ui/ProgramIcon.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <array>
#include <optional>

namespace fo::app {

namespace {

constexpr std::array<int, 5> programIconSides { 16, 24, 32, 48, 64 };

} // namespace

QIcon drawnProgramIcon()
{
    QIcon icon;
    for (const int side : programIconSides) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1F, 0x4E, 0x79));
        painter.drawRoundedRect(QRectF(0, 0, side, side), side / 6.0, side / 6.0);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(side * 9 / 16);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QStringLiteral("FO"));
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

namespace {

// Hands every request to the drawn icon, drawn at the first one that needs a picture.
class LateProgramIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // As the toolkit's own engine of added pictures paints: its picture for the device's pixels.
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }
    // The drawn icon's choice among its sizes, known without drawing: the smallest picture that
    // covers the size asked, or the largest, brought inside that size.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (m_added) // its pictures come out of the drawn icon at their actual size
            return drawn().pixmap(size, 1.0, mode, state).size();
        const qint64 asked = qint64(size.width()) * size.height();
        int side = programIconSides.back();
        for (const int s : programIconSides)
            if (qint64(s) * s >= asked) {
                side = s;
                break;
            }
        QSize actual(side, side);
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().pixmap(size, 1.0, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        if (m_added)
            return drawn().availableSizes(mode, state);
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) // the pictures were added as such
            for (const int s : programIconSides)
                sizes << QSize(s, s);
        return sizes;
    }
    // Pictures added to a copy join the drawn ones, as they would in the icon drawn at once.
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        drawn().addPixmap(pixmap, mode, state);
        m_added = true;
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        drawn().addFile(fileName, size, mode, state);
        m_added = true;
    }
    // Streamed as the drawn icon, under its engine's key: it reads back as an icon of pictures.
    QString key() const override { return QStringLiteral("QPixmapIconEngine"); }
    bool write(QDataStream& out) const override
    {
        QByteArray bytes;
        QDataStream drawnOut(&bytes, QIODevice::WriteOnly);
        drawnOut.setVersion(out.version());
        drawnOut.setByteOrder(out.byteOrder());
        drawnOut.setFloatingPointPrecision(out.floatingPointPrecision());
        drawnOut << (m_drawn ? *m_drawn : drawnProgramIcon());
        QDataStream drawnIn(bytes);
        drawnIn.setVersion(out.version());
        drawnIn.setByteOrder(out.byteOrder());
        QString drawnKey; // already written by the caller, as this engine's key
        drawnIn >> drawnKey;
        const qint64 from = drawnIn.device()->pos();
        return out.writeRawData(bytes.constData() + from, int(bytes.size() - from)) == bytes.size() - from;
    }
    QIconEngine* clone() const override { return new LateProgramIconEngine(*this); }
    bool isNull() override { return false; }

private:
    QIcon& drawn()
    {
        if (!m_drawn)
            m_drawn = drawnProgramIcon();
        return *m_drawn;
    }

    std::optional<QIcon> m_drawn;
    bool m_added = false; // pictures were added to the drawn ones
};

} // namespace

QIcon programIcon() { return QIcon(new LateProgramIconEngine); }

} // namespace fo::app
