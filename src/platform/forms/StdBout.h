// The maker's button: a caption "text;key" whose key part names the keyboard key that presses it.
#pragma once

#include <QColor>
#include <QPushButton>

namespace fo::forms {

class StdBout : public QPushButton {
    Q_OBJECT
public:
    explicit StdBout(QWidget* parent = nullptr);
    explicit StdBout(const QString& caption, QWidget* parent = nullptr);

    // The whole caption as the program sets it ("&Valider;F2"); the button shows the part before ";".
    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }
    // The key part after ";", trimmed and in upper case ("F2", "ECH"); empty when none.
    QString keyPart() const { return m_key; }
    // The access letter of the shown text, upper case; null when none.
    QChar accessLetter() const;
    // True when this button's key part matches the key's name text (see keyNameText) and the
    // button can be pressed (enabled and not hidden).
    bool answersKey(const QString& keyName) const;

    // Text colour: the window manager greys the buttons of a window that has an open child.
    void setForeColor(const QColor& color);
    QColor foreColor() const { return m_foreColor; }

    // Free text the windows keep on the button (the message window marks "focus" and "esc").
    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

private:
    QString m_caption;
    QString m_key;
    QString m_tag;
    QColor m_foreColor { Qt::black };
};

} // namespace fo::forms
