// Helpers on controls every window uses.
#include "ControlHelpers.h"

#include "WindowHost.h"
#include "WindowManager.h"
#include "WindowServices.h"
#include "core/state/AppState.h"
#include "platform/forms/MouseClick.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolTip>
#include <algorithm>

namespace fo::core {

void SimulateMouseClick(QWidget* control)
{
    fo::forms::postMouseClick(control);
}

void SetControlFocus(QWidget* control)
{
    if (!control)
        return;
    if (auto* field = qobject_cast<fo::forms::StdSais*>(control))
        field->GardeFocus();
    control->setFocus(Qt::OtherFocusReason);
}

void ShowStatusMessage(const QString& text)
{
    if (appState().automationServer)
        return;
    MainWindowServices* main = WindowManager::instance().mainWindowServices();
    QLabel* bar = main ? main->messageBar() : nullptr;
    // Nothing is done without a main window or a message bar, or when the bar already shows this
    // exact text, which spares a repaint for a repeated message.
    if (!bar || bar->text() == text)
        return;
    // Other messages may have coloured or emboldened the bar: the plain look comes back.
    QPalette palette = bar->palette();
    // The plain look is a grey background (0xC0 per channel) with black text. The palette is
    // replaced only when either colour differs, and auto-fill is turned on so the background
    // colour is actually painted.
    const QColor grey(0xC0, 0xC0, 0xC0);
    if (palette.color(QPalette::Window) != grey || palette.color(QPalette::WindowText) != Qt::black) {
        palette.setColor(QPalette::Window, grey);
        palette.setColor(QPalette::WindowText, Qt::black);
        bar->setPalette(palette);
        bar->setAutoFillBackground(true);
    }
    if (bar->font().bold()) {
        QFont font = bar->font();
        font.setBold(false);
        bar->setFont(font);
    }
    bar->setText(text);
    // repaint() paints at once instead of waiting for the event loop, so the text appears before
    // control returns to it.
    bar->repaint();
}

void ClearFormInputs(QWidget* window)
{
    if (!window)
        return;
    // findChildren searches recursively, so controls inside nested containers are cleared too.
    // StdSais and StdCoche are tested first, so their own branches win over the plain Qt editor
    // branches.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* field = qobject_cast<fo::forms::StdSais*>(w)) {
            // The entry format decides, whichever way it was given (type code or "N13.2").
            if (field->entryFormat().type == fo::forms::EntryType::Number)
                field->setText(QStringLiteral("0"));
            else
                field->setText(QString());
        } else if (auto* box = qobject_cast<fo::forms::StdCoche*>(w)) {
            box->setValue(0);
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            // The line edit of an editable combo box is its child; it is left alone so the box
            // keeps its text.
            if (!qobject_cast<QComboBox*>(line->parentWidget()))
                line->clear();
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
            text->clear();
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            rich->clear();
        }
    }
}

namespace {

// The text that decides the enabling. Any control other than a line edit, a plain text box or a
// combo box gives "", which counts as empty, so such a source disables the controls after it.
QString controlText(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(w))
        return text->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    return {};
}

bool takesPart(QWidget* w)
{
    // Input fields, check boxes, text boxes, drawn boxes, list boxes and combo boxes.
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QPlainTextEdit*>(w)
        || qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QComboBox*>(w)
        || w->objectName().startsWith(QLatin1String("pic"), Qt::CaseInsensitive);
}

// The window's controls in tab order (the focus chain).
QList<QWidget*> tabOrder(QWidget* window)
{
    // The chain is walked from the window until it returns to it, ends or repeats a widget.
    // Widgets outside the window are left out but walked through.
    QList<QWidget*> order;
    QWidget* w = window->nextInFocusChain();
    while (w && w != window && !order.contains(w)) {
        if (window->isAncestorOf(w))
            order << w;
        w = w->nextInFocusChain();
    }
    return order;
}

} // namespace

void EnableFollowingControls(QWidget* window, QWidget* source, QWidget* reference)
{
    if (!window || !source)
        return;
    const bool wanted = !controlText(source).isEmpty();
    // When the reference already has the wanted state, the pass is skipped. For example, typing a
    // second character into a filled source whose reference is already enabled changes nothing.
    if (reference && reference->isEnabled() == wanted)
        return;
    const QList<QWidget*> order = tabOrder(window);
    const int from = order.indexOf(source);
    // A source that is not in the window's focus chain changes nothing.
    if (from < 0)
        return;
    // Every taking-part control after the source, up to the end of the chain, gets the same state.
    for (int i = from + 1; i < order.size(); ++i) {
        QWidget* w = order.at(i);
        // A combo box's own line edit follows its box.
        if (qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        if (takesPart(w))
            w->setEnabled(wanted);
    }
}

QString ValidateInput(const fo::forms::StdSais* control)
{
    if (!control)
        return {};
    using fo::forms::EntryType;
    // Only number, date and account fields get an error text. It carries the same "!#" prefix that
    // InputError puts before a field's own message.
    switch (control->entryFormat().type) {
    case EntryType::Number:
    case EntryType::Date:
    case EntryType::Account:
        return QStringLiteral("!#") + control->entryFormat().errorText();
    default:
        return {};
    }
}

namespace {

// Installed on the whole application while the queued events are processed. It swallows mouse and
// keyboard input so none reaches a control, and only notes whether a cancel was asked for.
class PendingInputFilter : public QObject {
public:
    PendingInputFilter(int key, QWidget* window) : m_key(key), m_window(window) {}
    // Set by a left-button release inside the window or by a press of the watched key; it is not
    // cleared once set.
    bool requested = false;

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        switch (event->type()) {
        // The release is what counts; the matching press is swallowed below along with moves and
        // double clicks.
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* widget = qobject_cast<QWidget*>(target);
            if (mouse->button() == Qt::LeftButton && m_window && widget
                && (widget == m_window || m_window->isAncestorOf(widget)))
                requested = true;
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyRelease:
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == m_key)
                requested = true;
            return true;
        // Every other event, paint and timer events included, is delivered normally.
        default:
            return false;
        }
    }

private:
    int m_key;
    // A QPointer, so a window destroyed while the events are processed reads as null instead of
    // dangling.
    QPointer<QWidget> m_window;
};

} // namespace

bool IsCancelRequested(int key, QWidget* window)
{
    // The filter lives on the stack and is removed before returning, so the application keeps no
    // pointer to it afterwards.
    PendingInputFilter filter(key, window);
    qApp->installEventFilter(&filter);
    // Only what is already queued is delivered; the filter swallows the input events among it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&filter);
    return filter.requested;
}

void RepaintRect(QWidget* picture, const QRect& rect)
{
    if (picture)
        picture->repaint(rect);
}

void ScrollRect(QWidget* picture, int dx, int dy, const QRect& rect)
{
    if (picture)
        picture->scroll(dx, dy, rect);
}

namespace {

// Rows no wider than the list's viewport: the style then elides their text.
class FitWidthDelegate final : public QStyledItemDelegate {
public:
    explicit FitWidthDelegate(QListView* list) : QStyledItemDelegate(list), m_list(list) { }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The width hint is capped at the viewport width less the spacing on both sides, and not
        // below 0. For example, a 200-pixel viewport with spacing 2 caps rows at 196, so a
        // 300-pixel hint becomes 196 and the style elides the text.
        size.setWidth(std::min(size.width(), std::max(0, m_list->viewport()->width() - 2 * m_list->spacing())));
        return size;
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        // The tooltip shows only when the text is wider than the row less 8 pixels. For example, a
        // 190-pixel text in a 196-pixel row exceeds 188, so it shows; otherwise any open tooltip
        // is hidden.
        if (option.fontMetrics.horizontalAdvance(text) > option.rect.width() - 8)
            QToolTip::showText(event->globalPos(), text, view);
        else
            QToolTip::hideText();
        // The tooltip event counts as handled either way, so the view adds no tooltip of its own.
        return true;
    }

private:
    QListView* m_list;
};

} // namespace

void FitItemsToWidth(QListView* list)
{
    if (!list)
        return;
    // The delegate is parented to the list, which then owns and deletes it.
    list->setItemDelegate(new FitWidthDelegate(list));
    list->setTextElideMode(Qt::ElideRight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Laid out again at each change of width, so that the rows follow it.
    list->setResizeMode(QListView::Adjust);
}

void PlaceFormNear(QWidget* window, QWidget* reference)
{
    if (!window || !reference)
        return;
    QWidget* outer = outerWindow(reference);
    // The reference is the outer window's top-left corner in global coordinates, with that
    // window's size.
    const QRect ref(outer->mapToGlobal(QPoint(0, 0)), outer->size());
    window->adjustSize();
    // The size is taken after adjustSize; expandedTo keeps the larger of the frame size and the
    // client size in each direction.
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    // The window is centred horizontally and placed 30 pixels below the reference's top. For
    // example, an 800-wide reference at x 100 and a 300-wide window give 499 - 150 = 349, since
    // QRect's centre rounds down.
    QPoint at(ref.center().x() - size.width() / 2, ref.top() + 30);
    QScreen* screen = outer->screen() ? outer->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        // The right and bottom edges are clamped first, then the left and top edges, so a window
        // larger than the screen ends up against the left and top edges.
        at.setX(std::min(at.x(), room.right() + 1 - size.width()));
        at.setY(std::min(at.y(), room.bottom() + 1 - size.height()));
        at.setX(std::max(at.x(), room.left()));
        at.setY(std::max(at.y(), room.top()));
    }
    window->move(at);
}

} // namespace fo::core
