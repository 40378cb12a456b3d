// The message window: one text with its icon and a row of buttons, answered by one of them.
#include "frmMessage.h"
#include "WindowHost.h"
#include "WindowManager.h"
#include "core/windows/WindowGeometry.h"

#include "MessageEnvironment.h"
#include "platform/forms/ButtonKey.h"
#include "platform/forms/MouseClick.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>

namespace fo::core {

namespace {
// The original measures in twips; at 96 dots per inch 15 twips make a pixel.
constexpr int labelMaxWidth = 6000 / 15;
constexpr int textBottomMargin = 400 / 15;
constexpr int buttonsBottomMargin = 600 / 15;
constexpr int keyGuardMs = 400;
constexpr int margin = 16;
// The title bar shows the whole title: its text in a bold face, beside the frame's icon and
// buttons, within a width a screen holds.
int titleWidth(const QString& title)
{
    constexpr int frameControls = 120;
    constexpr int widest = 2 * labelMaxWidth;
    QFont bold = QApplication::font();
    bold.setBold(true);
    return std::min(QFontMetrics(bold).horizontalAdvance(title) + frameControls, widest);
}
} // namespace

frmMessage::frmMessage(QWidget* owner)
    : QWidget(owner, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmMessage"));
    useDialogFrame(this);
    setWindowTitle(QStringLiteral("Message"));
    setWindowModality(Qt::ApplicationModal);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("Icone"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lbl"));
    // Plain text and no buddy: an "&" shows as itself and marks no access key.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
}

void frmMessage::setup(
    const MessageText& text, const MessageButtons& list, const QString& title, int helpTopic)
{
    m_loadedAt = messageEnvironment().clockMs();
    setWindowTitle(title);
    m_helpTopic = helpTopic;
    m_icon = text.icon;
    m_label->setText(text.text);

    QStyle::StandardPixmap pix {};
    switch (text.icon) {
    case MessageIcon::Warning:
        pix = QStyle::SP_MessageBoxWarning;
        break;
    case MessageIcon::Information:
        pix = QStyle::SP_MessageBoxInformation;
        break;
    case MessageIcon::Question:
        pix = QStyle::SP_MessageBoxQuestion;
        break;
    case MessageIcon::None:
        break;
    }
    if (text.icon != MessageIcon::None) {
        m_iconLabel->setPixmap(style()->standardIcon(pix).pixmap(32, 32));
        m_iconLabel->show();
    } else {
        m_iconLabel->hide();
    }

    m_answer = list.escapeIndex;
    for (int i = 0; i < list.buttons.size(); ++i) {
        const MessageButton& b = list.buttons[i];
        auto* cmd = new fo::forms::StdBout(b.caption, this);
        cmd->setObjectName(QStringLiteral("cmd%1").arg(i));
        QString tag;
        if (b.focus)
            tag += QStringLiteral(" focus");
        if (b.escape)
            tag += QStringLiteral(" esc");
        cmd->setTag(tag);
        cmd->installEventFilter(this);
        connect(cmd, &QPushButton::clicked, this, [this, i] { buttonPressed(i); });
        m_cmd << cmd;
        m_isHelp << b.help;
    }
    layoutWindow();
}

void frmMessage::layoutWindow()
{
    const int iconWidth = m_iconLabel->isHidden() ? 0 : 32 + margin;
    m_label->setFixedWidth(labelMaxWidth);
    const QFontMetrics fm(m_label->font());
    // The label takes the width of its longest line, capped, and wraps within it.
    int textWidth = 0;
    for (const QString& line : m_label->text().split(QLatin1Char('\n')))
        textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    textWidth = std::min(textWidth + 2, labelMaxWidth);
    m_label->setFixedWidth(textWidth);
    const int textHeight = m_label->heightForWidth(textWidth);
    m_label->setFixedHeight(std::max(textHeight, fm.height()));
    m_iconLabel->setGeometry(margin, margin, 32, 32);
    m_label->move(margin + iconWidth, margin);

    const QFontMetrics bfm(font());
    int buttonWidth = 0;
    for (auto* cmd : m_cmd)
        buttonWidth
            = std::max(buttonWidth, bfm.horizontalAdvance(fo::forms::stripAccessMarks(cmd->text())) + 33);
    const int buttonHeight = bfm.height() + 20;
    const int gap = 10;
    const int rowWidth
        = static_cast<int>(m_cmd.size()) * buttonWidth + (static_cast<int>(m_cmd.size()) - 1) * gap;

    const int contentWidth = std::max({ iconWidth + textWidth, rowWidth, titleWidth(windowTitle()) - 2 * margin });
    const int windowWidth = contentWidth + 2 * margin;
    const int buttonsTop
        = margin + std::max(m_label->height(), m_iconLabel->isHidden() ? 0 : 32) + textBottomMargin;
    int x = (windowWidth - rowWidth) / 2;
    for (auto* cmd : m_cmd) {
        cmd->setGeometry(x, buttonsTop, buttonWidth, buttonHeight);
        x += buttonWidth + gap;
    }
    setFixedSize(windowWidth, buttonsTop + buttonHeight + buttonsBottomMargin);

    const QRect area = messageEnvironment().owner
        ? messageEnvironment().owner->frameGeometry()
        : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    move(area.center() - rect().center());
    keepFocusLineInSight();
}

void frmMessage::keepFocusLineInSight()
{
    // Centred, the box would hide the very value it is about (the field just left, the grid line
    // being spread): it stands below or above that line instead.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() == this || !focus->isVisible())
        return;
    QRect field(focus->mapToGlobal(QPoint(0, 0)), focus->size());
    // A grid or a list answers with its current line: the box stays clear of that line only,
    // where no place clears the whole grid.
    const QRect line = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (line.isValid() && focus->height() > 3 * focus->fontMetrics().height()
        && focus->rect().intersects(line))
        field = QRect(focus->mapToGlobal(line.topLeft()), line.intersected(focus->rect()).size());
    const QMargins frame = ExpectedFrameMargins(this);
    // A window's place is that of its frame; its size is that of its inside.
    const QRect outer(pos(), size().grownBy(frame));
    QScreen* shown = focus->screen() ? focus->screen() : screen();
    const QRect room = shown ? shown->availableGeometry() : QRect(0, 0, 800, 600);
    const QRect placed = WindowGeometry::clearOfBand(outer, field.top() - 4, field.bottom() + 4, room);
    move(placed.topLeft());
}

QList<QAbstractButton*> frmMessage::answerButtons() const
{
    QList<QAbstractButton*> out;
    for (auto* cmd : m_cmd)
        out << cmd;
    return out;
}

fo::forms::StdBout* frmMessage::taggedButton(const QString& word) const
{
    for (auto* cmd : m_cmd)
        if (cmd->tag().contains(word, Qt::CaseInsensitive))
            return cmd;
    return nullptr;
}

void frmMessage::buttonPressed(int index)
{
    if (m_isHelp.value(index)) {
        if (messageEnvironment().showHelp)
            messageEnvironment().showHelp(this, m_helpTopic);
        return;
    }
    m_answer = index;
    hide();
}

void frmMessage::pressEscape()
{
    if (auto* esc = taggedButton(QStringLiteral("esc")))
        fo::forms::postMouseClick(esc);
}

void frmMessage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        if (auto* focus = taggedButton(QStringLiteral("FOCUS")))
            focus->setFocus();
    }
}

bool frmMessage::handleKey(QKeyEvent* event)
{
    const qint64 now = messageEnvironment().clockMs();
    // A key held down from the previous window must not answer this question.
    if (now - m_loadedAt < keyGuardMs)
        return true;
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (plain) {
        switch (event->key()) {
        case Qt::Key_Escape:
            pressEscape();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto* focused = qobject_cast<fo::forms::StdBout*>(focusWidget());
                focused && m_cmd.contains(focused))
                focused->click();
            return true;
        case Qt::Key_F1:
            if (messageEnvironment().showHelp)
                messageEnvironment().showHelp(this, m_helpTopic);
            return true;
        case Qt::Key_F10:
            return true;
        default:
            break;
        }
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QString typed = event->text();
    if (typed.size() != 1 || !typed[0].isPrint())
        return false;
    const QChar letter = typed[0].toUpper();
    bool pressed = false;
    for (auto* cmd : m_cmd) {
        if (cmd->accessLetter() == letter) {
            cmd->click();
            pressed = true;
        }
    }
    return pressed;
}

void frmMessage::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

bool frmMessage::eventFilter(QObject* watched, QEvent* event)
{
    // The window sees every key before its buttons do.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void frmMessage::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar answers as Escape; the window itself stays until a button answers.
    if (isVisible()) {
        event->ignore();
        pressEscape();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace fo::core
