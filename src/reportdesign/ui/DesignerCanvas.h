// The designer's drawing surfaces: the page `Param`, the ruler `Règle` above it and the block
// titles `TitresBlocs` beside it. They draw the model and hand the mouse to their host.
#pragma once

#include "reportdesign/DesignerModel.h"

#include <QWidget>

namespace fo::reportdesign {

// What the surfaces need from the designer window.
class DesignerCanvasHost {
public:
    virtual ~DesignerCanvasHost() = default;
    virtual const DesignerModel& designModel() const = 0;
    // What an element shows (a type field's name, a formula's text).
    virtual QString displayText(int index) const = 0;
    virtual void pagePress(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) = 0;
    virtual void pageMove(QPoint pos, Qt::MouseButtons buttons) = 0;
    virtual void pageRelease(QPoint pos, Qt::MouseButton button) = 0;
    virtual void titlePress(QPoint pos, Qt::MouseButton button) = 0;
    virtual void titleMove(QPoint pos) = 0;
    virtual void titleRelease(QPoint pos) = 0;
};

// Drag outlines and guides, drawn over the page and never into it.
struct DesignerOverlay {
    std::vector<QRect> outlines;
    std::vector<QLine> lines;
    QRect band;
    int boundary = -1; // a block boundary being dragged
    QPoint guide { -1, -1 };
    bool guides = false;
};

class DesignerPage : public QWidget {
    Q_OBJECT
public:
    DesignerPage(DesignerCanvasHost& host, QWidget* parent = nullptr);
    DesignerOverlay& overlay() { return m_overlay; }
    // Sized to the page: width by the last block's bottom plus 2.
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DesignerCanvasHost& m_host;
    DesignerOverlay m_overlay;
};

class DesignerRuler : public QWidget {
    Q_OBJECT
public:
    explicit DesignerRuler(DesignerCanvasHost& host, QWidget* parent = nullptr);
    void setOffset(int x);
    int offset() const { return m_offset; }
    void setMarker(int x);
    // Tick lengths along the ruler: 10 at each centimetre, 6 at each half, 4 otherwise.
    static int tickLength(int index) { return index % 4 == 0 ? 10 : index % 2 == 0 ? 6 : 4; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesignerCanvasHost& m_host;
    int m_offset = 0;
    int m_marker = -1;
};

class BlockTitleStrip : public QWidget {
    Q_OBJECT
public:
    explicit BlockTitleStrip(DesignerCanvasHost& host, QWidget* parent = nullptr);
    void setOffset(int y);
    int offset() const { return m_offset; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DesignerCanvasHost& m_host;
    int m_offset = 0;
};

} // namespace fo::reportdesign
