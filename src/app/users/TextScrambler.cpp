// Scrambling of the rights texts.
#include "app/users/TextScrambler.h"

#include "core/errors/MessageSink.h"
#include "core/data/Profiles.h"
#include "platform/win/CodePage.h"

namespace fo::app {

namespace {
// The alphabet is the code page 1252 codes 32 to 254, so byte 255 falls outside it.
constexpr int FirstCode = 32;
constexpr int CodeCount = 223; // 32 to 254
constexpr int Offset = 17;
constexpr int CharacterError = 5;

// Returns -1 for a character with no single-byte code page 1252 form, or one that does not convert
// back to itself. shift then rejects it.
int codeOf(QChar c)
{
    const QByteArray bytes = win::toCp1252(QString(c));
    if (bytes.size() != 1 || win::fromCp1252(bytes) != QString(c))
        return -1;
    return static_cast<unsigned char>(bytes.at(0));
}
} // namespace

// An invalid key falls back to DefaultKey without any report.
TextScrambler::TextScrambler(const QString& key) : m_key(isValidKey(key) ? key : QString::fromLatin1(DefaultKey)) {}

bool TextScrambler::isValidKey(const QString& key)
{
    // The key must be exactly eight characters, each printable ASCII from 33 to 126, so a space is
    // excluded.
    if (key.size() != 8)
        return false;
    for (QChar c : key)
        if (c.unicode() < 33 || c.unicode() > 126)
            return false;
    return true;
}

QString TextScrambler::configuredKey()
{
    const QString key = core::ReadIni(QString::fromLatin1(KeySection), QString::fromLatin1(KeyName));
    return isValidKey(key) ? key : QString::fromLatin1(DefaultKey);
}

std::optional<QString> TextScrambler::scramble(const QString& clear) const
{
    return shift(clear, 1);
}

std::optional<QString> TextScrambler::unscramble(const QString& scrambled) const
{
    return shift(scrambled, -1);
}

std::optional<QString> TextScrambler::shift(const QString& text, int direction) const
{
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const int code = codeOf(text.at(i));
        if (code < FirstCode || code >= FirstCode + CodeCount)
            return std::nullopt;
        // Each position moves by 17 plus the key character at that position modulo 8. For example,
        // a key character 'A' (65) gives a step of 82, so a space (code 32, offset 0) becomes code
        // 114, 'r', and unscrambling brings it back to 32.
        const int step = Offset + m_key.at(i % 8).unicode();
        int shifted = (code - FirstCode + direction * step) % CodeCount;
        // C++ % keeps the sign of the left operand, so unscrambling can give a negative remainder.
        // Adding CodeCount brings it back into 0 to 222.
        if (shifted < 0)
            shifted += CodeCount;
        out.append(static_cast<char>(FirstCode + shifted));
    }
    // The shifted bytes are decoded as code page 1252 to form the result.
    return win::fromCp1252(out);
}

QString ScrambleText(const QString& clear, core::MessageSink& messages)
{
    // The key is read from the profile again on every call.
    if (auto done = TextScrambler(TextScrambler::configuredKey()).scramble(clear))
        return *done;
    // One character outside the alphabet fails the whole text: the error is reported and "" is
    // returned.
    messages.reportError(CharacterError, QStringLiteral("Caractère non autorisé"), QStringLiteral(" - Droits (CD)"));
    return {};
}

QString UnscrambleText(const QString& scrambled, core::MessageSink& messages)
{
    if (auto done = TextScrambler(TextScrambler::configuredKey()).unscramble(scrambled))
        return *done;
    messages.reportError(CharacterError, QStringLiteral("Caractère non autorisé"), QStringLiteral(" - Droits (DD)"));
    return {};
}

} // namespace fo::app
