// The answer hook: tests and unattended runs answer modal windows without anybody waiting on them.
#include "ModalAnswers.h"

#include "ButtonKey.h"
#include "StdBout.h"

#include <QAbstractButton>
#include <QDebug>
#include <QQueue>
#include <QLabel>
#include <QWidget>

namespace fo::forms {

namespace {

// State that the static ModalAnswers methods share. The queue is consulted before the handler.
// 'unanswered' counts windows closed for lack of an answer, and 'misses' counts queued answers
// that named no button.
struct HookState {
    QQueue<ModalAnswer> queue;
    ModalAnswers::Handler handler;
    bool required = false;
    int unanswered = 0;
    int misses = 0;
};

// A function-local static, built on first use and shared by the whole process.
HookState& state()
{
    static HookState s;
    return s;
}

// Windows implementing AnswerButtons give their own order. Other windows list their buttons in
// findChildren order with hidden ones skipped, so a position counts only visible buttons.
QList<QAbstractButton*> buttonsOf(QWidget* window)
{
    if (auto* ordered = dynamic_cast<AnswerButtons*>(window))
        return ordered->answerButtons();
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (!b->isHidden())
            out << b;
    return out;
}

QString shownCaption(QAbstractButton* b)
{
    if (auto* sb = qobject_cast<StdBout*>(b))
        return splitButtonCaption(sb->caption()).text;
    return b->text();
}

// Both sides lose the key part and access marks, are trimmed and are compared ignoring case, so a
// queued "&Oui" matches a button showing "oui".
bool sameCaption(const QString& a, const QString& b)
{
    return QString::compare(stripAccessMarks(splitButtonCaption(a).text).trimmed(),
               stripAccessMarks(splitButtonCaption(b).text).trimmed(), Qt::CaseInsensitive)
        == 0;
}

} // namespace

ModalAnswer ModalAnswer::position(int oneBased)
{
    ModalAnswer a;
    a.m_position = oneBased;
    return a;
}

ModalAnswer ModalAnswer::caption(const QString& caption)
{
    ModalAnswer a;
    a.m_caption = caption;
    return a;
}

ModalAnswer ModalAnswer::action(std::function<void(QWidget*)> act)
{
    ModalAnswer a;
    a.m_action = std::move(act);
    return a;
}

// An action always counts as answered. Otherwise the button is chosen by position or by caption
// and clicked at once through QAbstractButton::click.
bool ModalAnswer::apply(QWidget* window) const
{
    if (m_action) {
        m_action(window);
        return true;
    }
    const QList<QAbstractButton*> buttons = buttonsOf(window);
    QAbstractButton* chosen = nullptr;
    // Position 0 means a caption answer. A position past the end, e.g. 3 with two buttons, chooses
    // nothing and the answer misses.
    if (m_position > 0) {
        if (m_position <= buttons.size())
            chosen = buttons[m_position - 1];
    } else {
        // The first button whose caption matches wins.
        for (QAbstractButton* b : buttons)
            if (sameCaption(shownCaption(b), m_caption)) {
                chosen = b;
                break;
            }
    }
    if (!chosen)
        return false;
    chosen->click();
    return true;
}

QString ModalAnswer::describe() const
{
    if (m_action)
        return QStringLiteral("action");
    if (m_position > 0)
        return QStringLiteral("button %1").arg(m_position);
    return QStringLiteral("button \"%1\"").arg(m_caption);
}

void ModalAnswers::push(const ModalAnswer& answer)
{
    state().queue.enqueue(answer);
}

void ModalAnswers::setHandler(Handler handler)
{
    state().handler = std::move(handler);
}

void ModalAnswers::setAnswersRequired(bool required)
{
    state().required = required;
}

bool ModalAnswers::answersRequired()
{
    return state().required;
}

int ModalAnswers::pending()
{
    return static_cast<int>(state().queue.size());
}

int ModalAnswers::unanswered()
{
    return state().unanswered;
}

int ModalAnswers::misses()
{
    return state().misses;
}

void ModalAnswers::clear()
{
    HookState& s = state();
    s.queue.clear();
    s.handler = nullptr;
    s.unanswered = 0;
    s.misses = 0;
}

// A queued answer is dequeued even when it misses. In that case the handler is not asked, and the
// window falls through to the required check.
ModalAnswers::Outcome ModalAnswers::answer(QWidget* window, const std::function<void()>& dismiss)
{
    HookState& s = state();
    if (!s.queue.isEmpty()) {
        const ModalAnswer a = s.queue.dequeue();
        if (a.apply(window))
            return Outcome::Answered;
        ++s.misses;
        qWarning() << "Modal answer" << a.describe() << "names no button of" << window->windowTitle();
    } else if (s.handler) {
        // Copied: the handler may replace itself while it runs.
        const Handler handler = s.handler;
        if (handler(window))
            return Outcome::Answered;
    }
    // Without required answers the window is left for a person to answer.
    if (!s.required)
        return Outcome::None;
    ++s.unanswered;
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>())
        texts << label->text();
    // The texts say which question went unanswered when a test fails on it.
    qWarning() << "Modal window without an answer:" << window->windowTitle() << texts;
    // The window's own Escape behaviour is preferred; hiding it ends the wait in
    // ModalWait::whileVisible.
    if (dismiss)
        dismiss();
    else
        window->hide();
    return Outcome::Dismissed;
}

// The current switch is read before clear(), which leaves the switch alone, so the destructor can
// restore it.
ScopedModalAnswers::ScopedModalAnswers(bool required)
    : m_previousRequired(ModalAnswers::answersRequired())
{
    ModalAnswers::clear();
    ModalAnswers::setAnswersRequired(required);
}

// The queue and handler are dropped and the counters are reset, so one test's leftovers never
// reach the next.
ScopedModalAnswers::~ScopedModalAnswers()
{
    ModalAnswers::clear();
    ModalAnswers::setAnswersRequired(m_previousRequired);
}

} // namespace fo::forms
