// Scrambles the rights texts of SysUtil with the installation's key, keeping the text's length.
#pragma once

#include <QString>
#include <optional>

namespace fo::core {
class MessageSink;
}

namespace fo::app {

class TextScrambler {
public:
    // Stored data of an installation keeps its key, so the default never changes; an
    // installation may set its own in the application profile.
    static constexpr const char* DefaultKey = "FO.VRDln";
    static constexpr const char* KeySection = "Droits";
    static constexpr const char* KeyName = "CleBrouillage";

    explicit TextScrambler(const QString& key = QString::fromLatin1(DefaultKey));

    // Eight characters of codes 33 to 126.
    static bool isValidKey(const QString& key);
    // The key of the application profile; missing or malformed: the default.
    static QString configuredKey();

    // Nothing when a character lies outside the codes 32 to 254 of the Windows code page.
    std::optional<QString> scramble(const QString& clear) const;
    std::optional<QString> unscramble(const QString& scrambled) const;

    const QString& key() const { return m_key; }

private:
    std::optional<QString> shift(const QString& text, int direction) const;
    QString m_key;
};

// The program's names, with the configured key; a failure is reported with its tag and gives "".
QString ScrambleText(const QString& clear, core::MessageSink& messages);
QString UnscrambleText(const QString& scrambled, core::MessageSink& messages);

} // namespace fo::app
