// The bank communication link.
#include "remittance/EtebacLink.h"

#include "platform/win/ByteLockFile.h"
#include "platform/win/FileDoor.h"
#include "platform/win/CodePage.h"
#include "platform/win/Launcher.h"
#include "platform/win/PrivateProfile.h"

#include <QDir>
#include <QFileInfo>

namespace fo::remittance {

namespace {

// The code both details are preset to before each exchange. EtebacCodeText gives it an empty text,
// so a detail the program never overwrote adds nothing to the return text.
const QString NothingReturned = QStringLiteral("9999");

// One entry of the bank code table: the code as it is read from Detail1 or Detail2, and its French
// text, with "@" used as in the link's other texts.
struct CodeText {
    const char* code;
    const char* text;
};

// Searched in order by EtebacCodeText. "0000" and "2200" share one text. "9999" and "0004" are
// absent because they are answered before the search.
const CodeText codeTexts[] = {
    { "0000", "Le client est inconnu de la banque." },
    { "2200", "Le client est inconnu de la banque." },
    { "0002", "Le type du fichier demandé n'est pas reconnu." },
    { "2100", "La longueur de la carte paramètre n'est pas de 80 caractères." },
    { "2102", "Le sens du transfert n'est ni 'A' ni 'R'." },
    { "2104", "L'identifiant client n'est pas renseigné@ou ne répond pas à d'éventuelle@règles de structuration." },
    { "2106", "Le mot de passe n'est pas renseigné@ou ne répond pas à d'éventuelle@règles de structuration." },
    { "2108", "Le type de fichier ou d'application est absent@ou n'existe pas dans l'absolu." },
    { "2110", "La longueur d'enregistrement n'est pas renseignée@ou ne correspond pas au type de fichier "
              "(d'application) annoncé." },
    { "2112", "La date de fichier est anormale ou non renseignée." },
    { "2114", "La version de fichier demandée est anormale ou non renseignée." },
    { "2116", "Le sens de transfert annoncé ('A' ou 'R')@ne correspond pas au type d'information transféré." },
    { "2118", "Le premier enregistrement reçu n'a pas été@identifié comme étant une carte paramètre." },
    { "2120", "Le code banque spécifié dans la carte paramètre@ne correspond pas au serveur appelé." },
    { "2122", "La banque a détecté une erreur non référencée@sur la carte paramètre." },
    { "2199", "Il s'est produit une anomalie@sur un paramètre." },
    { "2202", "Le mot de passe reçu est inexact@pour la combinaison client/service." },
    { "2204", "Le serveur n'accepte pas la communication@en TAD pour ce client." },
    { "2206", "Le client n'est pas abonné au service demandé." },
    { "2208", "Le n° TRANSPAC appelant n'est pas de ceux@enregistrés pour ce client." },
    { "2210", "Le serveur appelé ne supporte pas@les transferts banque => client." },
    { "2212", "Le serveur appelé ne supporte pas@les transferts client => banque." },
    { "2214", "L'accès du client à son service est@temporairement ou définitivement@fermé suite à des "
              "tentatives d'intrusion." },
    { "2300", "Demande formulé hors tranche horaire autorisée." },
    { "2302", "Pas de transferts Banque => Client pour l'instand." },
    { "2304", "Pas de transferts Client => Banque pour l'instand." },
    { "2306", "L'application n'est pas encore en service.@Veuillez rappeller plus tard." },
    { "2308", "Le service demandé par le client@n'est plus assuré par la banque." },
    { "2310", "Le service demandé par le client@n'est pas encore ouvert au public." },
    { "2400", "Le fichier demandé n'est pas disponible." },
    { "2402", "Le fichier a été déjà transféré." },
    { "2404", "L'application a tourné mais n'a pas@produit de fichier(s) pour ce client." },
    { "2406", "La demande du client porte sur des informations@dont la durée de conservation est dépassée." },
    { "2420", "Un fichier à identification identique@a déjà été reçu." },
    { "3100", "Horaire dépassé.@Traitement lors de la prochaine vacation." },
    { "3102", "N° de compostage / transfert." },
    { "3104", "Il reste pour ce client des fichiers de@ce type non encore demandés." },
    { "3106", "Il reste pour ce client des fichiers non encore demandés." },
    { "3108", "Le transfert qui vient de s'achever@sera tarifé en heures creuses." },
    { "3110", "Le transfert qui vient de s'achever@sera tarifé en heures pleines." },
};

// The comparison is case-sensitive, so "r" or an empty action is refused before the parameter file
// is touched.
bool isAction(const QString& action)
{
    return action == QLatin1String("R") || action == QLatin1String("L") || action == QLatin1String("V");
}

// A text that is not a whole number counts as 0.
qint64 numberOf(const QString& text)
{
    // A whole number is tried first, then a decimal, which is truncated toward zero: " 1 " gives
    // 1, "2.7" gives 2, and "abc" or an empty value gives 0. So a blank "Retour" counts as not
    // sent.
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (ok)
        return n;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? qint64(d) : 0;
}

} // namespace

QString etebacInvalidCardText()
{
    return QStringLiteral("i#La carte paramètre n'est pas valide.@Veuillez vérifier vos données.");
}

QString etebacInvalidActionText()
{
    return QStringLiteral("i#Vous n'avez pas spécifier une action valide");
}

QString etebacNoProgramText()
{
    return QStringLiteral("i#Veuillez définir la localisation du fichier@permettant la communication.");
}

QString etebacInUseText()
{
    return QStringLiteral("i#Module de communication en cours d'utilisation !");
}

QString etebacSendFailedText()
{
    // It ends with the "@" separator, so the return texts the caller appends stand apart from it.
    return QStringLiteral("i#Un problème est survenu lors de l'envoi du fichier.@Votre envoi a été annulé.@");
}

// For example, parameter file "C:/x/p.ini" and title "Envoi LCR" give "/B:C:\x\p.ini" (native
// separators on Windows) and "/N:Envoi LCR~". Title "Envoi" gives "/N:Envoi", and an empty title
// gives only the "/B:" argument. Neither argument is quoted.
QStringList EtebacArguments(const QString& parameterFile, const QString& title)
{
    QStringList arguments { QStringLiteral("/B:") + QDir::toNativeSeparators(parameterFile) };
    if (!title.isEmpty())
        arguments << QStringLiteral("/N:") + title + (title.contains(QLatin1Char(' ')) ? QStringLiteral("~") : QString());
    return arguments;
}

// "9999" returns empty before anything else. "0004" is worded by action: "L" or "V" get one text,
// and any other action gets the other. A code found nowhere, an empty one included, gets the
// fallback text: "2402" gives its table text, while "1234" or "" give "Autre retour non géré.".
QString EtebacCodeText(const QString& code, const QString& action)
{
    if (code == NothingReturned)
        return {};
    if (code == QLatin1String("0004"))
        return action == QLatin1String("L") || action == QLatin1String("V")
            ? QStringLiteral("Le fichier a déjà été reçu par votre banque.")
            : QStringLiteral("Le relevé n'est plus disponible.");
    for (const CodeText& entry : codeTexts)
        if (code == QLatin1String(entry.code))
            return QString::fromUtf8(entry.text);
    return QStringLiteral("Autre retour non géré.");
}

// The texts are joined with no separator. Details "2400" and "9999" give only the first text, and
// two "9999" give an empty result.
QString EtebacReturnText(const QString& action, const QString& detail1, const QString& detail2)
{
    return EtebacCodeText(detail1, action) + EtebacCodeText(detail2, action);
}

namespace {

// The bytes a card sends: nullopt for a character Windows-1252 lacks or a line end, which the
// bank would get as "?" or a blank in another column.
std::optional<QByteArray> cardBytes(const QString& card)
{
    // Line ends are refused first, before the encoder is asked about the card.
    if (card.contains(QLatin1Char('\r')) || card.contains(QLatin1Char('\n')))
        return std::nullopt;
    // From here the byte count, not the character count, is what the length checks compare.
    win::Cp1252Bytes bytes = win::encodeCp1252(card);
    if (!bytes.ok())
        return std::nullopt;
    return bytes.bytes;
}

} // namespace

// A 70-byte card gets two blanks, up to 72. A 72-byte card is returned unchanged, and a 73-byte
// card gives nullopt.
std::optional<QString> NormalisedJournalCard(const QString& card)
{
    // Lengths count the bytes the card is sent as.
    const std::optional<QByteArray> bytes = cardBytes(card);
    if (!bytes || bytes->size() > EtebacJournalCardLength)
        return std::nullopt;
    // An empty card stays empty rather than becoming 72 blanks.
    if (card.isEmpty())
        return card;
    return card + QString(EtebacJournalCardLength - bytes->size(), QLatin1Char(' '));
}

// Only trailing blanks are dropped; leading ones are kept and count toward the 20. For example,
// "ab12   " gives "AB12", while 21 characters left after the trim give nullopt. The character set
// is checked through cardBytes, which also refuses line ends.
std::optional<QString> NormalisedSubscriber(const QString& subscriber)
{
    // Blanks after the number are the link's own filling.
    QString number = subscriber;
    while (number.endsWith(QLatin1Char(' ')))
        number.chop(1);
    if (number.size() > EtebacSubscriberLength || !cardBytes(number))
        return std::nullopt;
    return number.toUpper();
}

// Reads both details from this station's parameter file. They are trimmed so that blanks around a
// code still match the table.
QString EtebacLink::EtebacReturnText(const QString& action) const
{
    win::PrivateProfile profile(m_settings.parameterFile);
    return remittance::EtebacReturnText(action, profile.read(EtebacSection, QStringLiteral("Detail1")).trimmed(),
        profile.read(EtebacSection, QStringLiteral("Detail2")).trimmed());
}

// The order is: card, action and program checks; the file-place check; the lock; validation of
// every value; the writes; the launch and wait; and the read-back. A return before the writes sets
// refusal. A write failure, a missing launcher or a failed launch sets failure. Only the end of
// the function sets sent.
EtebacResult EtebacLink::EtebacTransfer(const EtebacExchange& exchange)
{
    EtebacResult result;
    // The card must be exactly 80 bytes in Windows-1252, for example the 8-character root followed
    // by a 72-character journal card.
    if (const std::optional<QByteArray> card = cardBytes(exchange.card); !card || card->size() != EtebacCardLength) {
        result.refusal = etebacInvalidCardText();
        return result;
    }
    if (!isAction(exchange.action)) {
        result.refusal = etebacInvalidActionText();
        return result;
    }
    if (m_settings.program.trimmed().isEmpty()) {
        result.refusal = etebacNoProgramText();
        return result;
    }
    // Both files lie in the company folder under the station's names: a link put there under
    // one of them would lead the writes into another file.
    for (const QString& path : { m_settings.lockFile, m_settings.parameterFile }) {
        // An empty path, or one whose folder does not exist yet, is skipped here. The folders are
        // created further down, after this check.
        if (path.isEmpty() || !QFileInfo(path).absoluteDir().exists())
            continue;
        const win::FileDoor door(QFileInfo(path).absolutePath());
        if (const win::IoStatus admitted = door.check(path); !admitted.ok()) {
            // This refusal carries the door's own message behind "!#", unlike the "i#" refusals
            // above.
            result.refusal = QStringLiteral("!#") + admitted.message;
            return result;
        }
    }
    // The lock is the station's "in use" mark; the system drops it if the program dies with us.
    win::ByteLockFile lock;
    // With no lock file configured, the exchange goes ahead without the in-use mark.
    if (!m_settings.lockFile.isEmpty()) {
        QDir().mkpath(QFileInfo(m_settings.lockFile).absolutePath());
        // A file that cannot be opened and a lock already taken give the same "in use" text.
        if (!lock.open(m_settings.lockFile).ok() || !lock.lock(1, 1).done()) {
            result.refusal = etebacInUseText();
            return result;
        }
    }

    // The folder is created before the first write, since the door check above skipped a folder
    // that did not exist yet.
    QDir().mkpath(QFileInfo(m_settings.parameterFile).absolutePath());
    win::PrivateProfile profile(m_settings.parameterFile);
    // The subscriber is blank-filled and, through leftJustified's truncate argument, cut to 20:
    // "AB12" is followed by 16 blanks. Detail1 and Detail2 are reset so that stale codes cannot be
    // read back as this exchange's.
    const std::pair<const char*, QString> values[] = {
        { "TypeAction", exchange.action },
        { "CarteParametre", exchange.card },
        { "NumeroAbonne", exchange.subscriber.leftJustified(EtebacSubscriberLength, QLatin1Char(' '), true) },
        { "FichierAssocie", QDir::toNativeSeparators(exchange.file) },
        { "Detail1", NothingReturned },
        { "Detail2", NothingReturned },
        // A verdict left over from an earlier exchange must never count for this one.
        { "Retour", QStringLiteral("0") },
    };
    // Every value checked before the first is written: the bank's program must never find this
    // exchange's action beside the last one's file.
    for (const auto& [key, value] : values) {
        // Every value is checked, the file path and subscriber included. A path with a character
        // outside Windows-1252 stops the exchange before any key is written.
        const win::Cp1252Bytes bytes = win::encodeCp1252(value);
        if (!bytes.ok() || value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'))) {
            // The message names the key and the file. It then gives the encoder's refusal, or,
            // when encoding succeeded, the line end.
            result.refusal = QStringLiteral("!#La valeur ") + QLatin1String(key) + QStringLiteral(" ne peut être écrite dans le fichier de paramètres ")
                + QDir::toNativeSeparators(m_settings.parameterFile) + QStringLiteral(" :@")
                + (bytes.ok() ? QStringLiteral("elle contient une fin de ligne.") : bytes.refusal);
            return result;
        }
    }
    // A failed write is reported as a failure rather than a refusal, because the keys written
    // before it stay in the file.
    for (const auto& [key, value] : values) {
        if (!profile.write(EtebacSection, QLatin1String(key), value).ok()) {
            result.failure = QStringLiteral("Le fichier de paramètres ") + QDir::toNativeSeparators(m_settings.parameterFile)
                + QStringLiteral(" ne peut être écrit.");
            return result;
        }
    }
    // Checked only after the writes, so a missing launcher leaves this exchange's values in the
    // parameter file.
    if (!m_settings.launcher) {
        result.failure = QStringLiteral("Le programme de communication ne peut être lancé.");
        return result;
    }

    // The program runs in the parameter file's folder and is waited for up to timeoutMs, where -1
    // means no limit.
    win::LaunchRequest request;
    request.program = m_settings.program;
    request.arguments = EtebacArguments(m_settings.parameterFile, exchange.title);
    request.workingFolder = QFileInfo(m_settings.parameterFile).absolutePath();
    request.wait = true;
    request.timeoutMs = m_settings.timeoutMs;
    request.keepEventsFlowing = true;
    const win::LaunchResult launched = m_settings.launcher->launch(request);

    // The details and "Retour" are read back whether or not the launch succeeded, so a failed
    // result still carries the bank's codes.
    result.detail1 = profile.read(EtebacSection, QStringLiteral("Detail1")).trimmed();
    result.detail2 = profile.read(EtebacSection, QStringLiteral("Detail2")).trimmed();
    const qint64 verdict = numberOf(profile.read(EtebacSection, QStringLiteral("Retour")));
    if (!launched.succeeded()) {
        if (!launched.error.isEmpty())
            result.failure = launched.error;
        else
            result.failure = QStringLiteral("Le programme de communication s'est terminé en erreur (code %1).")
                                 .arg(launched.exitCode);
        return result;
    }
    // Reached only after a successful launch. Because "Retour" was reset to "0" beforehand, a
    // program that never writes it leaves sent false. For example, "1" gives sent, while "0", ""
    // or "abc" do not.
    result.sent = verdict != 0;
    return result;
}

} // namespace fo::remittance
