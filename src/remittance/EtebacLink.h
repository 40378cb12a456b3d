// The bank communication link: a bank file handed to an outside communication program through a
// parameter file, the program started and waited for, its verdict and the bank's codes read back.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace fo::win {
class Launcher;
}

namespace fo::remittance {

inline constexpr int EtebacCardLength = 80;
inline constexpr int EtebacJournalCardLength = 72;
inline constexpr int EtebacSubscriberLength = 20;
// Every remittance sends its journal card behind this root.
inline const QString EtebacRemittanceRoot = QStringLiteral("A   0160");
inline const QString EtebacSection = QStringLiteral("ETEBAC");

struct EtebacExchange {
    QString action; // "R" statements, "L" CFONB bills, "V" every other file
    QString subscriber; // blank-filled to 20 characters on the way out
    QString card; // the whole 80-character card: root and journal card
    QString file; // full path of the file to send
    QString title; // shown by the program; empty for none
};

struct EtebacSettings {
    QString program; // full path of the communication program; empty: not configured
    // This station's own file for the exchange, named after "/B:".
    QString parameterFile;
    // Locked for the time of an exchange: a second one on the station is refused.
    QString lockFile;
    win::Launcher* launcher = nullptr;
    // Longest wait for the program; -1 for ever.
    int timeoutMs = -1;
};

struct EtebacResult {
    bool sent = false;
    // A refusal before anything was started ("i#...", title "Communication").
    QString refusal;
    // Why a started exchange does not count as sent (program missing, killed, exit status).
    QString failure;
    QString detail1, detail2;
};

class EtebacLink {
public:
    explicit EtebacLink(EtebacSettings settings) : m_settings(std::move(settings)) { }

    // Sent only when the program ended by itself with exit status 0 and wrote a "Retour" other
    // than 0 after this exchange began.
    EtebacResult EtebacTransfer(const EtebacExchange& exchange);
    // The texts of the codes the program left in the parameter file.
    QString EtebacReturnText(const QString& action) const;

    const EtebacSettings& settings() const { return m_settings; }

private:
    EtebacSettings m_settings;
};

// The program's arguments: "/B:" + parameter file, then "/N:" + the title when there is one; a
// title holding a blank gets "~" appended.
QStringList EtebacArguments(const QString& parameterFile, const QString& title);

// The French text of one bank code ("9999": nothing was returned, empty text).
QString EtebacCodeText(const QString& code, const QString& action);
// The texts of both codes, the second after the first.
QString EtebacReturnText(const QString& action, const QString& detail1, const QString& detail2);

// The cards of the bank journals are 72 characters; a shorter one is blank-filled, a longer one
// or one holding a character a card cannot carry is refused (nullopt).
std::optional<QString> NormalisedJournalCard(const QString& card);

// The subscriber number in capitals; nullopt when longer than the link carries, since a number
// cut short would name another subscriber.
std::optional<QString> NormalisedSubscriber(const QString& subscriber);

// Texts of the link.
QString etebacInvalidCardText();
QString etebacInvalidActionText();
QString etebacNoProgramText();
QString etebacInUseText();
QString etebacSendFailedText(); // followed by the return texts

} // namespace fo::remittance
