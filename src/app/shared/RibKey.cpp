// French bank details (RIB): the key check and the zero-filling of the four parts.
#include "app/shared/RibKey.h"

#include "app/shared/SharedUtilityServices.h"
#include "app/shared/TextUtilities.h"
#include "core/errors/ErrorServices.h"

namespace fo::app {

namespace {

constexpr int ribLength = 23;

bool keyCheckOff()
{
    return sharedUtilityServices().GetPref(QStringLiteral("CONTRIB")) == QLatin1String("N");
}

void showRibMessage(bool show, const QString& text)
{
    if (show)
        core::errorServices().ShowMessage(text, QStringLiteral("Attention"));
}

// The remainder taken from the left, nine characters at a time, as the bank rule computes it
// without big numbers.
int remainder97(const QString& digits)
{
    QString rest = digits;
    for (;;) {
        const qint64 piece = rest.left(9).toLongLong();
        const QString remainder = QString::number(piece % 97);
        if (rest.size() <= 9)
            return remainder.toInt();
        rest = remainder + rest.mid(9);
    }
}

} // namespace

QString RibDigits(const QString& details)
{
    QString digits = details.toUpper();
    for (QChar& c : digits) {
        const ushort u = c.unicode();
        if (u >= 'A' && u <= 'I')
            c = QChar('1' + (u - 'A'));
        else if (u >= 'J' && u <= 'R')
            c = QChar('1' + (u - 'J'));
        else if (u >= 'S' && u <= 'Z')
            c = QChar('2' + (u - 'S'));
    }
    return digits;
}

bool CheckRibKey(const QString& details, bool showMessage)
{
    if (keyCheckOff())
        return true;
    const QString text = details.trimmed();
    if (text.isEmpty()) {
        showRibMessage(showMessage,
            QStringLiteral("!#@ Le RIB n'est pas renseigné.@")
                + QStringLiteral(" (Code Banque, Guichet, N° de Compte;Clef RIB) @"));
        return false;
    }
    if (text == QString(ribLength, QLatin1Char('9')))
        return true;
    const QString digits = RibDigits(text);
    // A short or long text, or one holding other signs, cannot be a RIB whatever its remainder.
    bool wellFormed = digits.size() == ribLength;
    for (QChar c : digits)
        wellFormed = wellFormed && c.unicode() >= '0' && c.unicode() <= '9';
    if (wellFormed && remainder97(digits) == 0)
        return true;
    showRibMessage(showMessage,
        QStringLiteral("!#@ La clé RIB ne Correspond pas aux Références du Compte Bancaire @")
            + QStringLiteral(" (Code Banque, Guichet, N° de Compte) @"));
    return false;
}

void PadRibFields(QString& bank, QString& branch, QString& account, QString& key)
{
    if (keyCheckOff())
        return;
    bank = ZeroPad(bank, 5, true);
    branch = ZeroPad(branch, 5, true);
    account = ZeroPad(account, 11, true);
    key = ZeroPad(key, 2, true);
    if (bank + branch + account == QString(21, QLatin1Char('0'))) {
        bank.clear();
        branch.clear();
        account.clear();
        key.clear();
    }
}

} // namespace fo::app
