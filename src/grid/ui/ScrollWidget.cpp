// The grid's window part: drawing of header and lines, forwarding of focus, keys, mouse, scroll bar.
#include "grid/ui/ScrollWidget.h"

#include "core/ReportError.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace fo::grid {

namespace {

QColor rgb(long colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

} // namespace

ScrollWidget::ScrollWidget(QWidget* parent)
    : QWidget(parent)
    , m_field(new fo::forms::StdSais(this))
    , m_bar(new QScrollBar(Qt::Vertical, this))
    , m_input(m_field)
{
    setFocusPolicy(Qt::ClickFocus);
    m_field->setArrowsMoveFocus(false);
    m_field->installEventFilter(this);
    m_bar->setMinimum(1);
    m_bar->setMaximum(1);
    m_scroll.setInput(&m_input);
    m_scroll.setView(this);
    m_scroll.setHasScrollBar(true);
    connect(
        m_field, &fo::forms::StdSais::deplacement, this, [this](int code) { m_scroll.Deplacement(code); });
    connect(m_field, &fo::forms::StdSais::gotFocus, this, &ScrollWidget::onInputGotFocus);
    connect(m_field, &fo::forms::StdSais::lostFocus, this, &ScrollWidget::onInputLostFocus);
    connect(m_bar, &QScrollBar::valueChanged, this, &ScrollWidget::onScrollBarChanged);
}

ScrollWidget::~ScrollWidget()
{
    // The field dies after this part of the widget: it must not call back into it.
    m_field->removeEventFilter(this);
    m_field->disconnect(this);
    m_bar->disconnect(this);
    m_scroll.setView(nullptr);
    m_scroll.setInput(nullptr);
}

void ScrollWidget::redrawCell(int, int)
{
    update();
}
void ScrollWidget::redrawLine(int)
{
    update();
}
void ScrollWidget::redrawAll()
{
    update();
}

void ScrollWidget::showHighlight(bool shown)
{
    m_highlight = shown;
    update();
}

void ScrollWidget::updateScrollBar(int maximum, int value)
{
    m_barReacts = false;
    m_bar->setMaximum(maximum);
    m_bar->setValue(value);
    m_bar->setPageStep(std::max(m_scroll.NbLigne(), 1));
    m_barReacts = true;
}

void ScrollWidget::beep()
{
    QApplication::beep();
}

void ScrollWidget::resizeEvent(QResizeEvent*)
{
    m_bar->setGeometry(
        width() - 16, m_scroll.HauteurTitre() + 2, 16, std::max(height() - m_scroll.HauteurTitre() - 2, 0));
    m_scroll.setPictureSize(width(), height());
}

void ScrollWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    if (!m_scroll.MajEcran || !m_scroll.finParamDone())
        return;
    const QColor grey(128, 128, 128);
    const int lastVisible = m_scroll.firstVisible() + std::max(m_scroll.NbLigne(), 1) - 1;
    for (int pos = 1; pos <= m_scroll.NbCol(); ++pos) {
        const Colonne* c = m_scroll.Col(pos);
        const QRect header = m_scroll.headerRect(pos);
        if (header.isNull())
            continue;
        p.fillRect(header, QColor(192, 192, 192));
        p.setPen(grey);
        p.drawLine(header.right(), 0, header.right(), height());
        p.setPen(Qt::black);
        const int align
            = Qt::AlignVCenter | (c->Cadrage == alignment::Right ? Qt::AlignRight : Qt::AlignLeft);
        const QString title
            = p.fontMetrics().horizontalAdvance(c->TitreLong) > header.width() ? c->TitreCourt : c->TitreLong;
        p.drawText(header.adjusted(3, 0, -3, 0), align, title);
        for (int line = m_scroll.firstVisible(); line <= lastVisible; ++line) {
            const QRect cell = m_scroll.cellTextRect(line - m_scroll.firstVisible() + 1, pos);
            if (c->CouleurInv != 0)
                p.fillRect(cell, rgb(c->CouleurInv));
            p.drawText(cell, align, m_scroll.TexteCellule(line, pos));
        }
    }
    if (m_highlight && !m_scroll.isEditing() && m_scroll.Curlig() >= m_scroll.firstVisible()
        && m_scroll.Curlig() <= lastVisible) {
        const QRect box = m_scroll.inputBox(m_scroll.Curlig() - m_scroll.firstVisible() + 1, 1);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(QRect(0, box.top(), width() - 16, box.height()), rgb(m_scroll.CouleurInverse()));
    }
}

void ScrollWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int line = m_scroll.lineAt(at.y());
    const int pos = m_scroll.columnAt(at.x());
    if (event->button() != Qt::LeftButton) {
        if (m_scroll.isEditing())
            m_field->setFocus(Qt::MouseFocusReason);
        return;
    }
    if (line < 1 || line > m_scroll.CurMaxLigne())
        return;
    try {
        m_scroll.setCause(cause::Mouse);
        m_scroll.Deplacement(0, line, m_scroll.GetIdentifiant(pos));
        if (m_scroll.isEditing())
            m_field->setFocus(Qt::MouseFocusReason);
        else if (!m_scroll.DansScroll())
            m_scroll.GotFocus();
    } catch (const fo::vb::RuntimeError& e) {
        fo::core::ReportError(e, QStringLiteral("Scroll"));
    }
}

bool ScrollWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::FocusIn) {
        // The field's own signal skips window activation, which is how the grid is first entered.
        const auto* focus = static_cast<QFocusEvent*>(event);
        if (focus->reason() == Qt::ActiveWindowFocusReason && !m_scroll.DansScroll())
            QMetaObject::invokeMethod(this, &ScrollWidget::onInputGotFocus, Qt::QueuedConnection);
        return false;
    }
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    int code = 0;
    switch (key->key()) {
    case Qt::Key_Tab:
        code = movement::NextCell;
        break;
    case Qt::Key_Backtab:
        code = movement::PreviousCell;
        break;
    case Qt::Key_PageUp:
        code = movement::PageUp;
        break;
    case Qt::Key_PageDown:
        code = movement::PageDown;
        break;
    case Qt::Key_Home:
        if (key->modifiers() & Qt::ControlModifier)
            code = movement::FirstLine;
        break;
    case Qt::Key_End:
        if (key->modifiers() & Qt::ControlModifier)
            code = movement::LastLine;
        break;
    default:
        break;
    }
    if (code == 0)
        return false;
    try {
        m_scroll.Deplacement(code);
    } catch (const fo::vb::RuntimeError& e) {
        fo::core::ReportError(e, QStringLiteral("Scroll"));
    }
    return true;
}

void ScrollWidget::onInputGotFocus()
{
    try {
        m_scroll.GotFocus();
    } catch (const fo::vb::RuntimeError& e) {
        fo::core::ReportError(e, QStringLiteral("Scroll"));
    }
}

void ScrollWidget::onInputLostFocus()
{
    // Focus gone to another window (a lookup, a message): the grid keeps its state.
    QWidget* now = QApplication::focusWidget();
    if (!now || now->window() != window())
        return;
    const bool left = now != this && now != m_field && now != m_bar;
    try {
        m_scroll.SaisieLostFocus(left);
    } catch (const fo::vb::RuntimeError& e) {
        fo::core::ReportError(e, QStringLiteral("Scroll"));
    }
}

void ScrollWidget::onScrollBarChanged(int value)
{
    if (!m_barReacts)
        return;
    try {
        m_scroll.setCause(cause::ScrollBar);
        m_scroll.Deplacement(0, value);
    } catch (const fo::vb::RuntimeError& e) {
        fo::core::ReportError(e, QStringLiteral("Scroll"));
    }
}

} // namespace fo::grid
