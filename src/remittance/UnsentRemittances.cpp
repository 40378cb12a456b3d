// Remittance files left for a later sending.
#include "remittance/UnsentRemittances.h"

#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "remittance/RemittanceNotes.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/RemittanceFiles.h"
#include "platform/vb/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <optional>

namespace fo::remittance {

namespace {

// Every waiting file's note lives in this one section of the remittance notes, under the key keyOf
// builds.
const QString section = QStringLiteral("RemisesNonTransmises");

// For example, 42 gives "Remise-42". UnsentRemittances reads the number back from keys of this
// shape.
QString keyOf(qint32 number)
{
    return QStringLiteral("Remise-%1").arg(number);
}

// Each field percent-encoded: the card's blanks and a "|" in a path survive the profile.
QString encoded(const BankFileDelivery& d, bool interrupted)
{
    // The fields go in a fixed order: stored path, action, subscriber, card, title. decoded reads
    // them back by position, so both sides must keep that order.
    QStringList fields;
    for (const QString& field : { StoredCompanyPath(d.path), d.action, d.subscriber, d.card, d.title })
        fields << QString::fromLatin1(QUrl::toPercentEncoding(field));
    // An optional sixth field "I" marks a sending that was started and never settled.
    if (interrupted)
        fields << QStringLiteral("I");
    return fields.join(QLatin1Char('|'));
}

std::optional<BankFileDelivery> decoded(const QString& value, bool* interrupted = nullptr)
{
    const QStringList fields = value.split(QLatin1Char('|'));
    // Any other field count means a note this code did not write. The caller drops such a note as
    // unreadable.
    if (fields.size() != 5 && fields.size() != 6)
        return std::nullopt;
    // interrupted is true only when there are six fields and the sixth is exactly "I".
    if (interrupted)
        *interrupted = fields.size() == 6 && fields[5] == QLatin1String("I");
    auto field = [&](int i) { return QUrl::fromPercentEncoding(fields[i].toLatin1()); };
    BankFileDelivery d;
    // The path is stored relative to the company by StoredCompanyPath and made absolute again
    // here.
    d.path = ResolvedCompanyPath(field(0));
    d.action = field(1);
    d.subscriber = field(2);
    d.card = field(3);
    d.title = field(4);
    return d;
}

QString sendQuestion(const UnsentRemittance& u)
{
    // An interrupted sending asks the user to check with the bank first, because the bank may
    // already hold the file.
    if (u.interrupted)
        return QStringLiteral("?#L'envoi du fichier %1 de la remise N° %2 a été interrompu.@Vérifiez auprès de votre "
                              "banque qu'il n'a pas été reçu.@Voulez-vous l'envoyer ?")
            .arg(QDir::toNativeSeparators(u.delivery.path))
            .arg(u.number);
    return QStringLiteral("?#La remise N° %1 n'a pas été transmise à votre banque.@Voulez-vous envoyer son fichier %2 ?")
        .arg(u.number)
        .arg(QDir::toNativeSeparators(u.delivery.path));
}

} // namespace

UnsentFileSending::UnsentFileSending(qint32 number)
{
    // With no company profile or a number below 1, no lock is taken and m_busy stays false, so the
    // sending goes on unguarded.
    const QString profile = core::programState().companyProfile;
    if (profile.isEmpty() || number <= 0)
        return;
    // Beside the company profile that notes the waiting files, so every station takes the same one.
    if (!m_lock.open(QFileInfo(profile).absoluteDir().filePath(QStringLiteral("RemisesEnvoi.lck"))).ok())
        return;
    // The locked byte range is the remittance number itself, so two remittances never block each
    // other. Only HeldByOther counts as busy, and the lock lasts as long as this object.
    m_busy = m_lock.lock(number, number).outcome == win::LockOutcome::HeldByOther;
}

QString sendingElsewhereText(qint32 number)
{
    return QStringLiteral("!#Le fichier de la remise N° %1 est en cours d'envoi par un autre poste.").arg(number);
}

void RememberUnsentFile(qint32 number, const BankFileDelivery& delivery, bool interrupted)
{
    WriteRemittanceNote(section, keyOf(number), encoded(delivery, interrupted));
}

void ForgetUnsentFile(qint32 number)
{
    DeleteRemittanceNote(section, keyOf(number));
}

QStringList UnsentNoteKeys()
{
    return RemittanceNoteKeys(section);
}

QString UnsentFileNote(qint32 number)
{
    return ReadRemittanceNote(section, keyOf(number));
}

void ForgetUnsentFile(qint32 number, const QString& note)
{
    // The note is forgotten only while it still equals the text the caller read earlier. An empty
    // note is never forgotten.
    if (!note.isEmpty() && UnsentFileNote(number) == note)
        ForgetUnsentFile(number);
}

std::vector<UnsentRemittance> UnsentRemittances(dao::Database& database)
{
    std::vector<UnsentRemittance> unsent;
    static const QRegularExpression pattern(QStringLiteral("^Remise-(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& key : RemittanceNoteKeys(section)) {
        // Keys are trimmed and matched case-insensitively. The note is then read again under the
        // key rebuilt from the parsed number.
        const QRegularExpressionMatch match = pattern.match(key.trimmed());
        if (!match.hasMatch())
            continue;
        const qint32 number = match.captured(1).toInt();
        bool interrupted = false;
        const std::optional<BankFileDelivery> delivery = decoded(ReadRemittanceNote(section, keyOf(number)), &interrupted);
        // A note that does not decode, or whose number is gone from Remise, is removed. A
        // vb::RuntimeError from that removal is swallowed so the listing goes on.
        if (!delivery || !RemittanceNumberExists(database, number)) {
            // Another station holding the lock: the note stays for a later reading, which never
            // stops the opening nor the resend.
            try {
                ForgetUnsentFile(number);
            } catch (const vb::RuntimeError&) {
            }
            continue;
        }
        unsent.push_back({ number, *delivery, interrupted });
    }
    // The result is sorted by number, whatever order the profile returned the keys in.
    std::sort(unsent.begin(), unsent.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    return unsent;
}

QString UnsentAtOpeningText(const std::vector<UnsentRemittance>& unsent)
{
    if (unsent.empty())
        return {};
    // Each remittance adds one sentence ending in "@". The closing hint follows after one more
    // "@".
    QString text = QStringLiteral("i#");
    for (const UnsentRemittance& u : unsent)
        text += (u.interrupted ? QStringLiteral("La remise N° %1 est enregistrée, mais l'envoi de son fichier %2 a été "
                                                "interrompu : vérifiez auprès de votre banque s'il a été reçu avant de "
                                                "l'envoyer à nouveau.@")
                               : QStringLiteral("La remise N° %1 est enregistrée, mais son fichier %2 n'a pas été "
                                                "transmis à votre banque.@"))
                    .arg(u.number)
                    .arg(QDir::toNativeSeparators(u.delivery.path));
    return text + QStringLiteral("@Vous pouvez l'envoyer par Remises en Banque, Renvoi des fichiers non transmis.");
}

void ResendUnsentFiles(dao::Database& database, BankFileHandOver& link,
    const std::function<int(const QString& text, const QString& buttons)>& ask,
    const std::function<void(const QString& text)>& show)
{
    // Each remittance is offered in turn. An accepted one goes through SendWaitingFile, and its
    // outcome is shown. SentElsewhere and Cancelled show nothing.
    const std::vector<UnsentRemittance> unsent = UnsentRemittances(database);
    if (unsent.empty()) {
        show(QStringLiteral("i#Aucune remise n'attend l'envoi de son fichier."));
        return;
    }
    for (const UnsentRemittance& u : unsent) {
        // Any answer other than 1 skips only this remittance, and the loop goes on to the next
        // one.
        if (ask(sendQuestion(u), QStringLiteral("+&Oui;-&Non")) != 1)
            continue;
        // error is declared fresh for each remittance, so a refusal text never carries over to the
        // next one.
        QString error;
        switch (SendWaitingFile(database, u, link, error)) {
        case WaitingFileSending::Sent:
            show(QStringLiteral("i#Le fichier %1 de la remise N° %2 a été transmis à votre banque.")
                     .arg(QDir::toNativeSeparators(u.delivery.path))
                     .arg(u.number));
            break;
        case WaitingFileSending::Busy:
            show(sendingElsewhereText(u.number));
            break;
        case WaitingFileSending::Missing:
            show(missingWaitingFileText(u));
            break;
        case WaitingFileSending::Refused:
            show(handOverFailureText(error));
            break;
        case WaitingFileSending::Foreign:
            show(foreignWaitingFileText(u));
            break;
        case WaitingFileSending::SentElsewhere:
        case WaitingFileSending::Cancelled:
            break;
        }
    }
}

QString missingWaitingFileText(const UnsentRemittance& u)
{
    return QStringLiteral("!#Le fichier %1 de la remise N° %2 est introuvable.@Vous pouvez annuler la remise "
                          "pour libérer ses règlements.")
        .arg(QDir::toNativeSeparators(u.delivery.path))
        .arg(u.number);
}

QString foreignWaitingFileText(const UnsentRemittance& u)
{
    return QStringLiteral("!#Le fichier %1 noté pour la remise N° %2 n'est pas celui que le programme a écrit pour "
                          "elle.@Il n'a pas été envoyé à votre banque.")
        .arg(QDir::toNativeSeparators(u.delivery.path))
        .arg(u.number);
}

WaitingFileSending SendWaitingFile(
    dao::Database& database, const UnsentRemittance& u, BankFileHandOver& link, QString& linkError, bool noted)
{
    // The lock is held until the function returns. It covers every check below and the hand-over
    // itself.
    const UnsentFileSending sending(u.number);
    if (sending.busyElsewhere())
        return WaitingFileSending::Busy;
    // Another station may have sent or cancelled it while the question waited.
    if (!RemittanceNumberExists(database, u.number))
        return WaitingFileSending::Cancelled;
    // With noted false, a missing note is not taken to mean another station sent the file.
    if (noted && ReadRemittanceNote(section, keyOf(u.number)).isEmpty())
        return WaitingFileSending::SentElsewhere;
    // The note may come from a profile or an archive: only the remittance's own file goes to the bank.
    if (!IsRemittanceLinkFile(u.number, u.delivery.path)) {
        // mid(2) drops the two-character "!#" prefix, so linkError holds only the message.
        linkError = foreignWaitingFileText(u).mid(2);
        return WaitingFileSending::Foreign;
    }
    // A station killed between its commit and the naming of its file left it under its
    // temporary name: the remittance stands, so the file takes its own name now.
    if (!QFileInfo::exists(u.delivery.path))
        PlaceCommittedUnfinishedFile(u.number, u.delivery.path);
    // This check comes after PlaceCommittedUnfinishedFile, which may just have given the file its
    // own name.
    if (!QFileInfo::exists(u.delivery.path))
        return WaitingFileSending::Missing;
    // Confirmed again as it now stands, just before the link is handed its path.
    if (!IsRemittanceLinkFile(u.number, u.delivery.path)) {
        linkError = foreignWaitingFileText(u).mid(2);
        return WaitingFileSending::Foreign;
    }
    // Killed while the link has it, this station leaves it said as interrupted: the bank may
    // have it.
    RememberUnsentFile(u.number, u.delivery, true);
    if (!link.handOver(u.delivery, linkError)) {
        RememberUnsentFile(u.number, u.delivery, u.interrupted);
        return WaitingFileSending::Refused;
    }
    // The note is dropped only after the link has accepted the file.
    ForgetUnsentFile(u.number);
    return WaitingFileSending::Sent;
}

LaterSending LeaveFileForLater(dao::Database& database, const RemittanceInfo& made, const std::vector<qint32>& stamped)
{
    // This takes the same lock as SendWaitingFile. The outcome is checked in order: busy, then
    // whether the remittance is still the one made with these stamped rows, then whether its note
    // is still there.
    const UnsentFileSending sending(made.number);
    if (sending.busyElsewhere())
        return LaterSending::Busy;
    if (!IsSameRemittance(database, made, stamped))
        return LaterSending::Cancelled;
    // An empty note here means another station sent the file and forgot its note. Nothing is
    // written in any case.
    if (UnsentFileNote(made.number).isEmpty())
        return LaterSending::SentElsewhere;
    return LaterSending::Noted;
}

// Noted and SentElsewhere both name the file. Busy reuses the sending-elsewhere text, and a value
// outside the enum gives the empty text.
QString laterSendingText(LaterSending outcome, qint32 number, const QString& path)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (outcome) {
    case LaterSending::Noted:
        return QStringLiteral("i#La remise N° %1 est enregistrée; son fichier ").arg(number) + file
            + QStringLiteral(" n'a pas été transmis à votre banque.@Vous pourrez l'envoyer par Remises en Banque, "
                             "Renvoi des fichiers non transmis.");
    case LaterSending::SentElsewhere:
        return QStringLiteral("i#La remise N° %1 est enregistrée.@Son fichier ").arg(number) + file
            + QStringLiteral(" a été transmis à votre banque par un autre poste.");
    case LaterSending::Cancelled:
        return QStringLiteral("!#La remise N° %1 a été annulée par un autre poste.").arg(number);
    case LaterSending::Busy:
        return sendingElsewhereText(number);
    }
    return {};
}

} // namespace fo::remittance
