// The maker's button: a caption "text;key" whose key part names the keyboard key that presses it.
#include "StdBout.h"

#include "ButtonKey.h"

namespace fo::forms {

StdBout::StdBout(QWidget* parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
}

StdBout::StdBout(const QString& caption, QWidget* parent)
    : StdBout(parent)
{
    setCaption(caption);
}

void StdBout::setCaption(const QString& caption)
{
    m_caption = caption;
    const ButtonCaption parts = splitButtonCaption(caption);
    m_key = parts.key;
    setText(parts.text);
}

QChar StdBout::accessLetter() const
{
    return fo::forms::accessLetter(text());
}

bool StdBout::answersKey(const QString& keyName) const
{
    return isEnabled() && !isHidden() && keyPartMatches(m_key, keyName);
}

void StdBout::setForeColor(const QColor& color)
{
    m_foreColor = color;
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, color);
    setPalette(pal);
    update();
}

} // namespace fo::forms
