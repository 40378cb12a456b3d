// The maker's input field: type code and entry format decide what it takes, shows and refuses.
#include "StdSais.h"

#include "ButtonKey.h"
#include "platform/vb/DateTime.h"

#include <QAction>
#include <QDate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QTimer>
#include <utility>

namespace fo::forms {

namespace {
// Every field shares this setting. It is the arrow-key handling set through setGestFleches, and it
// stays off until the program turns it on.
bool g_gestFleches = false;
// All fields share one date picker. While it is empty, F4 on a date field without lookup is
// ignored and so passes on to the window.
std::function<void(StdSais*)> g_datePicker;
// Each call of ValideSaisie writes this, on whichever field. lastEntryError therefore reports the
// field checked last, not the one that holds the focus.
bool g_lastEntryError = false;
// The arrow at the end of a choice field, drawn in the field's text colour.
QIcon dropDownArrow(const QColor& ink)
{
    // A 12 by 12 transparent picture with a downward triangle filled in the given colour, taken
    // from the field's text colour when the arrow is made.
    QPixmap picture(12, 12);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({ QPointF(2, 4), QPointF(10, 4), QPointF(6, 9) }));
    p.end();
    return QIcon(picture);
}
} // namespace

// Calling reconfigure here gives a new field a parsed entry format, a length limit and an
// alignment before any type code or format is set.
StdSais::StdSais(QWidget* parent)
    : QLineEdit(parent)
{
    reconfigure();
}

void StdSais::setTypeChamp(int typeChamp)
{
    m_typeChamp = typeChamp;
    reconfigure();
}

void StdSais::setFormat(const QString& format)
{
    m_format = format;
    reconfigure();
}

void StdSais::setParam(const QString& param)
{
    m_param = param;
    reconfigure();
}

void StdSais::reconfigure()
{
    // Each of the three setters lands here, so the format is parsed again from all three settings
    // together.
    m_entry = EntryFormat::parse(m_typeChamp, m_format, m_param);
    const int max = m_entry.maxLength();
    // A length of zero or less from the format means no limit, and 32767 is QLineEdit's own
    // default.
    setMaxLength(max > 0 ? max : 32767);
    setEchoMode(m_entry.masked ? QLineEdit::Password : QLineEdit::Normal);
    // An explicit right alignment wins. With no alignment given, numbers go right and everything
    // else goes left.
    Qt::Alignment align = Qt::AlignLeft;
    if (m_entry.alignment == Alignment::Right
        || (m_entry.alignment == Alignment::Default && m_entry.type == EntryType::Number))
        align = Qt::AlignRight;
    setAlignment(align | Qt::AlignVCenter);
    const bool choices = m_entry.type == EntryType::Choice && !m_entry.choices.isEmpty();
    // The arrow action is created only on the first configuration that has choices. Later
    // reconfigurations only show or hide it, so its connection is made once.
    if (choices && !m_dropDown) {
        m_dropDown = addAction(dropDownArrow(palette().color(QPalette::Text)), QLineEdit::TrailingPosition);
        m_dropDown->setToolTip(QStringLiteral("Liste (F4)"));
        // The focus is asked for first so that the field being left runs its checks. hasFocus then
        // tells whether that field let the focus go.
        connect(m_dropDown, &QAction::triggered, this, [this] {
            setFocus(Qt::MouseFocusReason);
            // The field left may refuse to be left: a choice is never made in a field that does
            // not hold the focus, its own checks on leaving would not run.
            if (hasFocus())
                dropDownChoices();
        });
    }
    if (m_dropDown)
        m_dropDown->setVisible(choices);
}

void StdSais::dropDownChoices()
{
    // Nothing drops down for a field without choices, or for one that cannot be edited, whichever
    // way the list was asked for.
    if (m_entry.type != EntryType::Choice || m_entry.choices.isEmpty() || isReadOnly() || !isEnabled())
        return;
    auto* list = new QMenu(this);
    list->setObjectName(QStringLiteral("foChoices"));
    // The menu deletes itself when closed, so each drop-down builds a fresh list from the current
    // choices.
    list->setAttribute(Qt::WA_DeleteOnClose);
    const int current = m_entry.findChoice(text());
    for (int i = 0; i < m_entry.choices.size(); ++i) {
        // A caption without its access mark answers to its first letter, as typed in the field.
        QString shown = m_entry.choices[i].caption;
        // Example: "Oui" is shown as "&Oui" and " Non" as " &Non". A caption that already carries
        // an access mark is shown unchanged.
        if (accessLetter(shown).isNull()) {
            qsizetype first = 0;
            while (first < shown.size() && shown[first].isSpace())
                ++first;
            shown.insert(first, QLatin1Char('&'));
        }
        QAction* choice = list->addAction(shown);
        choice->setCheckable(true);
        choice->setChecked(i == current);
        // The text put in the field is the caption without its access marks, the same text that
        // Space and typed letters put there.
        const QString caption = stripAccessMarks(m_entry.choices[i].caption);
        connect(choice, &QAction::triggered, this, [this, caption] { setText(caption); });
    }
    // The list is at least as wide as the field and opens under its bottom-left corner. The
    // current choice is both ticked and highlighted.
    list->setMinimumWidth(width());
    if (current >= 0)
        list->setActiveAction(list->actions().value(current));
    list->popup(mapToGlobal(QPoint(0, height())));
}

EntryCheck StdSais::checked() const
{
    EntryCheck c = m_entry.check(text());
    // A date shown and not retyped keeps its century: its text carries only two digits of it.
    if (c.ok && c.value.isDate() && m_shownYear != 0 && text() == m_shownText) {
        // Example: a date in 1905 shown with a two-digit year may read back in another century.
        // While the text equals m_shownText, its month and day are kept with the shown year. A day
        // that does not exist in that year leaves the reading as checked.
        const QDate d = fo::vb::toQDate(c.value.dateValue());
        const QDate kept(m_shownYear, d.month(), d.day());
        if (kept.isValid())
            c.value = fo::vb::Variant(fo::vb::fromQDate(kept));
    }
    return c;
}

fo::vb::Variant StdSais::value() const
{
    const EntryCheck c = checked();
    return c.ok ? c.value : fo::vb::Variant::null();
}

void StdSais::setValue(const fo::vb::Variant& value)
{
    // The year is remembered only for a date field given a date that displays as non-empty text.
    // Any other value clears it, so checked() then reads the text as typed.
    const QString shown = m_entry.display(value);
    setText(shown);
    m_shownText = shown;
    m_shownYear = 0;
    if (m_entry.type == EntryType::Date && value.isDate() && !shown.isEmpty())
        m_shownYear = fo::vb::Year(value.dateValue());
    // Showing a value forgets an earlier refusal, while m_error keeps its text until the next
    // check.
    m_hasError = false;
}

bool StdSais::dateParts(int& day, int& month, int& year) const
{
    const EntryCheck c = checked();
    if (!c.ok || !c.value.isDate())
        return false;
    const QDate d = fo::vb::toQDate(c.value.dateValue());
    day = d.day();
    month = d.month();
    year = d.year();
    return true;
}

bool StdSais::ValideSaisie()
{
    // The raw text is checked directly. The century kept by checked() changes the value, never
    // whether the text is accepted.
    const EntryCheck c = m_entry.check(text());
    m_hasError = !c.ok;
    m_error = c.ok ? QString() : c.error;
    g_lastEntryError = m_hasError;
    return c.ok;
}

bool StdSais::lastEntryError()
{
    return g_lastEntryError;
}

void StdSais::GardeFocus()
{
    // When the field already has the focus, nothing changes. Otherwise the flag is set before
    // setFocus, so focusInEvent keeps the ValeurGotFocus from before the message.
    if (hasFocus())
        return;
    m_keepFocus = true;
    setFocus(Qt::OtherFocusReason);
}

void StdSais::privateMessage(int message)
{
    if (message == msg::StartEditing)
        m_valueOnFocus = text();
    if (message == msg::StartEditing || message == msg::StopEditing)
        m_hasError = false;
}

void StdSais::setDatePicker(std::function<void(StdSais*)> picker)
{
    g_datePicker = std::move(picker);
}

void StdSais::setGestFleches(bool on)
{
    g_gestFleches = on;
}

bool StdSais::gestFleches()
{
    return g_gestFleches;
}

void StdSais::typeCharacter(QChar typed)
{
    // In a choice field a typed character selects its matching choice whole. A character that
    // matches none is dropped, so the text never holds partial input.
    if (m_entry.type == EntryType::Choice) {
        const int i = m_entry.findChoice(QString(typed));
        if (i >= 0)
            setText(stripAccessMarks(m_entry.choices[i].caption));
        return;
    }
    QString current = text();
    int position = cursorPosition();
    // The selection is taken out of a copy first, so acceptChar judges the text as it will be once
    // the typed character replaces it. insert then replaces the real selection.
    if (hasSelectedText()) {
        position = selectionStart();
        current.remove(position, selectedText().size());
    }
    const QChar accepted = m_entry.acceptChar(typed, current, position);
    // A null answer refuses the key. Otherwise the character acceptChar returns is the one
    // inserted.
    if (accepted.isNull())
        return;
    insert(QString(accepted));
}

void StdSais::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped so that keys from the keypad compare equal to the plain modifier
    // sets below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // F4 or Alt+Down drop a choice field's list down, as the platform's combo boxes do.
    const bool dropKey = (event->key() == Qt::Key_F4 && mods == Qt::NoModifier)
        || (event->key() == Qt::Key_Down && mods == Qt::AltModifier);
    // Lookup fields keep F4 for their search, so only a choice field without lookup drops its list
    // here.
    if (dropKey && m_entry.type == EntryType::Choice && !m_entry.choices.isEmpty() && !m_entry.lookup
        && !isReadOnly()) {
        event->accept();
        dropDownChoices();
        return;
    }
    switch (event->key()) {
    case Qt::Key_F4:
        // The picker takes F4 only with no modifier, no lookup and a dateParts other than "HM".
        // Otherwise F4 goes on to the lookup test, and then to the window.
        if (!m_entry.lookup && m_entry.type == EntryType::Date && g_datePicker && mods == Qt::NoModifier
            && m_entry.dateParts.compare(QLatin1String("HM"), Qt::CaseInsensitive) != 0) {
            event->accept();
            g_datePicker(this);
            return;
        }
        if (m_entry.lookup && mods == Qt::NoModifier) {
            event->accept();
            // The signal is raised first. Then, when the window implements EntrySearchHost, it is
            // called by name too. Both happen for one press.
            emit recherche();
            if (auto* host = dynamic_cast<EntrySearchHost*>(window()))
                host->Recherche(this);
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (g_gestFleches && mods == Qt::NoModifier) {
            const bool down = event->key() == Qt::Key_Down;
            // The movement code is raised in every case. With m_arrowsMoveFocus off, the listening
            // grid does the moving.
            emit deplacement(down ? move::LineDown : move::LineUp);
            if (m_arrowsMoveFocus)
                focusNextPrevChild(down);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Space:
        if (m_entry.type == EntryType::Choice && !m_entry.choices.isEmpty() && mods == Qt::NoModifier) {
            // Space steps through the choices, for a person who does not know the letters.
            const int i = m_entry.findChoice(text());
            // Example with three choices: from the second choice, the third is set. From the last,
            // or from text matching none (findChoice gives -1), the first is set.
            setText(stripAccessMarks(m_entry.choices[(i + 1) % m_entry.choices.size()].caption));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    const QString typed = event->text();
    // Each printable character typed without Ctrl or Alt goes through typeCharacter, so QLineEdit
    // never inserts a key the format has not accepted. Shift is allowed.
    if (typed.size() == 1 && typed[0].isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        typeCharacter(typed[0]);
        event->accept();
        return;
    }
    // Enter, Escape and the function keys belong to the window's own key handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape
        || (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F12)) {
        event->ignore();
        return;
    }
    // Editing and cursor keys such as Backspace, Delete, Home and Ctrl+C keep QLineEdit's own
    // handling.
    QLineEdit::keyPressEvent(event);
}

void StdSais::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The hold flag is cleared on every focus-in, the early return below included, so it covers
    // exactly one return of the focus.
    const bool held = std::exchange(m_keepFocus, false);
    // Window activation, or the closing of a popup such as the choice list, gives the focus back
    // without counting as entering the field. There is no new value to put back, no selection and
    // no gotFocus.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Back after a message about its entry: the value to put back stays the one from before.
    if (!held)
        m_valueOnFocus = text();
    if (m_entry.selectAll)
        QTimer::singleShot(0, this, [this] { selectAll(); });
    emit gotFocus();
}

void StdSais::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window taking the activation is no leaving of the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Only accepted text is rewritten in display form. Refused text stays as typed, with the error
    // kept for GetMessageErreur, and lostFocus is raised either way.
    if (ValideSaisie()) {
        const EntryCheck c = checked();
        // Shown with two digits of its year: the date keeps the century typed or shown.
        if (m_entry.type == EntryType::Date && c.value.isDate())
            setValue(c.value);
        else if (m_entry.type != EntryType::Text && !c.value.isNull())
            setText(m_entry.display(c.value));
        else if (m_entry.type == EntryType::Text)
            setText(m_entry.applyCase(text()));
    }
    emit lostFocus();
}

} // namespace fo::forms
