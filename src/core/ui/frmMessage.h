// The message window: one text with its icon and a row of buttons, answered by one of them.
#pragma once

#include "core/errors/MessageText.h"
#include "platform/forms/ModalAnswers.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace fo::forms {
class StdBout;
}

namespace fo::core {

class frmMessage : public QWidget, public fo::forms::AnswerButtons {
    Q_OBJECT
public:
    explicit frmMessage(QWidget* owner = nullptr);

    // Fills the window; the key guard counts from here.
    void setup(const MessageText& text, const MessageButtons& buttons, const QString& title, int helpTopic);
    // 0-based index of the button that answered (the escape button's until one is pressed);
    // -1 when nothing answers.
    int answerIndex() const { return m_answer; }

    QLabel* label() const { return m_label; }
    MessageIcon icon() const { return m_icon; }
    int helpTopic() const { return m_helpTopic; }
    const QList<fo::forms::StdBout*>& buttons() const { return m_cmd; }
    QList<QAbstractButton*> answerButtons() const override;

    // Escape as the window understands it: the "esc" button is clicked (posted, as a person would).
    void pressEscape();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void buttonPressed(int index);
    void layoutWindow();
    void keepFocusLineInSight();
    fo::forms::StdBout* taggedButton(const QString& word) const;

    QLabel* m_iconLabel;
    QLabel* m_label;
    QList<fo::forms::StdBout*> m_cmd;
    QList<bool> m_isHelp;
    MessageIcon m_icon = MessageIcon::None;
    int m_helpTopic = 0;
    int m_answer = -1;
    qint64 m_loadedAt = 0;
    bool m_activated = false;
};

} // namespace fo::core
