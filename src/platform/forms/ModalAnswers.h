// The answer hook: tests and unattended runs answer modal windows without anybody waiting on them.
#pragma once

#include <QList>
#include <QString>
#include <functional>

class QAbstractButton;
class QWidget;

namespace fo::forms {

// A modal window that knows the order of its answer buttons (the message window's button row).
// Windows without it are answered through their buttons in creation order.
class AnswerButtons {
public:
    virtual ~AnswerButtons() = default;
    virtual QList<QAbstractButton*> answerButtons() const = 0;
};

// One prepared answer: press the button at a 1-based position, press the button whose caption
// (access marks and key part ignored, case ignored) is the given text, or run a function on the
// window (type into it, press keys, close it).
class ModalAnswer {
public:
    static ModalAnswer position(int oneBased);
    static ModalAnswer caption(const QString& caption);
    static ModalAnswer action(std::function<void(QWidget*)> act);

    // Applies the answer to the window; false when it names no button of that window.
    bool apply(QWidget* window) const;
    QString describe() const;

private:
    int m_position = 0;
    QString m_caption;
    std::function<void(QWidget*)> m_action;
};

// Process-wide. Every modal window calls answer() when it starts its wait: a queued answer is
// taken first, then the handler; with neither, the window waits for a person, unless answers are
// required (tests, unattended runs): the window is then closed as its Escape button would and
// the miss is counted and logged.
class ModalAnswers {
public:
    using Handler = std::function<bool(QWidget* window)>; // true when it answered

    static void push(const ModalAnswer& answer);
    static void pushPosition(int oneBased) { push(ModalAnswer::position(oneBased)); }
    static void pushCaption(const QString& caption) { push(ModalAnswer::caption(caption)); }
    static void setHandler(Handler handler);
    static void setAnswersRequired(bool required);
    static bool answersRequired();

    // Answers left in the queue, windows found without an answer, answers that named no button.
    static int pending();
    static int unanswered();
    static int misses();
    // Empties the queue, drops the handler and resets the counters (not the required switch).
    static void clear();

    enum class Outcome { Answered, Dismissed, None };
    // Called by a modal window at the start of its wait. None: the window waits for a person.
    // With answers required and nothing to give, 'dismiss' (the window's Escape, else hiding it)
    // runs and the outcome is Dismissed.
    static Outcome answer(QWidget* window, const std::function<void()>& dismiss = {});
};

// Keeps the queue and the handler for one scope (a test) and restores an empty hook after it.
class ScopedModalAnswers {
public:
    explicit ScopedModalAnswers(bool required = true);
    ~ScopedModalAnswers();
    ScopedModalAnswers(const ScopedModalAnswers&) = delete;
    ScopedModalAnswers& operator=(const ScopedModalAnswers&) = delete;

private:
    bool m_previousRequired;
};

} // namespace fo::forms
