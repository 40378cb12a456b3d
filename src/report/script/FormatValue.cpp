// FormatValue and the default formats of fields.
#include "report/script/FormatValue.h"

#include "platform/dao/TableDef.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Format.h"
#include "report/script/AmountInWords.h"

#include <QStringList>

namespace fo::report {

// There is a single process-wide instance, created on the first call. Callers set its hook and
// amount formats in place.
NamedFormats& namedFormats()
{
    static NamedFormats formats;
    return formats;
}

QString NamedFormats::OptionListTexts(const QString& name) const
{
    // The hook receives the upper-cased name. A non-empty answer from it overrides every built-in
    // list below, including {MONTANT}.
    const QString key = name.toUpper();
    if (optionListText) {
        const QString own = optionListText(key);
        if (!own.isEmpty())
            return own;
    }
    // This payment-mode list is shared: {MODEP} adds a "T&out" choice, while {MODEPC} and {MODEPF}
    // use it as is.
    static const QString modes = QStringLiteral("&Chèque;Carte &Bancaire;&Espèces;&Prélèvement;&Virement;"
                                                "&L.C.R.;L.C.&R. papier;&Traite");
    // A leading apostrophe marks a conditional format for applyConditional. An "&" marks the
    // letter that the stored value holds.
    if (key == QLatin1String("{TIERS}"))
        return QStringLiteral("'&Client;&Fournisseur");
    if (key == QLatin1String("{TYPEPIECE}"))
        return QStringLiteral("'&Facture;&Ecriture;&Relevé;&Bl/Réception;&Commande;&Devis");
    if (key == QLatin1String("{TYPEP}"))
        return QStringLiteral("'&Comptant;&Net;Net &Le;Fin de &Décade;&Fin de Mois;Fin de &Mois Le");
    if (key == QLatin1String("{MODEP}"))
        return QLatin1Char('\'') + modes + QStringLiteral(";T&out");
    if (key == QLatin1String("{MODEPC}") || key == QLatin1String("{MODEPF}"))
        return QLatin1Char('\'') + modes;
    if (key == QLatin1String("{TYPEE}"))
        return QStringLiteral("'&Pertes et profits;&Escompte;Ecart &Conversion;&Trop perçu;&Autre");
    if (key == QLatin1String("{TYPEJOU}"))
        return QStringLiteral("'&Achat;&Vente;&Trésorerie;Opérations &Diverses");
    // 1 or D gives "Débit". Anything else gives "Crédit", because an empty list before ":" matches
    // every non-null value.
    if (key == QLatin1String("{SENS}"))
        return QStringLiteral("'1,D:Débit;:Crédit");
    if (key == QLatin1String("{SIGNE}"))
        return QStringLiteral("'1,+:+;:-");
    if (key == QLatin1String("{MONTANT}"))
        return amountFormat;
    if (key == QLatin1String("{MONTANT0}"))
        return amountFormatNoDecimals;
    if (key == QLatin1String("{%}"))
        return QStringLiteral("#,0.00;;#");
    if (key == QLatin1String("{%0}"))
        return QStringLiteral("#,0.00");
    // An unknown name comes back as given. FormatValue then passes it to vb::Format as a picture,
    // while FormatDecimals answers -1 for it.
    return name;
}

namespace {

// The text is trimmed and commas become points, so "1,5" reads as 1.5. "1,234.5" becomes "1.234.5"
// and fails.
bool isNumberText(const QString& text, double* number)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *number = t.toDouble(&ok);
    return ok;
}

// A listed value equals the value: as numbers only when both are numbers, else as texts.
bool listedValueMatches(const QString& listed, const vb::Variant& value)
{
    // A null value matches no listed value.
    if (value.isNull())
        return false;
    // A numeric value matches only listed items that read as numbers. "1" matches 1 and 1.0, while
    // "D" never matches a number.
    if (value.isNumeric() && !value.isEmpty()) {
        double number = 0;
        return isNumberText(listed, &number) && number == value.toDouble();
    }
    return listed.trimmed().compare(value.toString().trimmed(), Qt::CaseInsensitive) == 0;
}

// The items are split on ";" and tried in order. The first match rewrites the value and returns
// true. When nothing matches, the value is left unchanged and the result is false.
bool applyConditional(const QString& items, vb::Variant& value)
{
    const QString valueText = value.isNull() ? QString() : value.toString();
    for (const QString& item : items.split(QLatin1Char(';'))) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            const QString list = item.left(colon);
            const QString text = item.mid(colon + 1);
            // An empty list is a catch-all. Items after it are never reached, so it belongs last.
            if (list.isEmpty()) {
                value = vb::Variant(text);
                return true;
            }
            for (const QString& listed : list.split(QLatin1Char(',')))
                if (listedValueMatches(listed, value)) {
                    value = vb::Variant(text);
                    return true;
                }
            continue;
        }
        // The letter after "&" must equal the whole value text, ignoring case. A value "f" with
        // the item "&Facture" becomes "Facture".
        const qsizetype amp = item.indexOf(QLatin1Char('&'));
        if (amp >= 0) {
            const QString letter = item.mid(amp + 1, 1);
            if (!letter.isEmpty() && letter.compare(valueText, Qt::CaseInsensitive) == 0) {
                value = vb::Variant(QString(item).remove(amp, 1));
                return true;
            }
            continue;
        }
        // A plain item matches when the value text is exactly its first character, compared with
        // case. The item itself becomes the value.
        if (!item.isEmpty() && !valueText.isEmpty() && item.left(1) == valueText) {
            value = vb::Variant(item);
            return true;
        }
    }
    return false;
}

} // namespace

void FormatValue(const QString& format, vb::Variant& value)
{
    if (format.isEmpty())
        return;
    QString f = format;
    // Names in braces are compared upper-cased, so "{oui/non}" also works.
    if (f.startsWith(QLatin1Char('{'))) {
        const QString name = f.toUpper();
        // A value of 0 or "N" gives "Non". Anything else reaching the catch-all gives "Oui".
        if (name == QLatin1String("{OUI/NON}"))
            f = QStringLiteral("'0,N:Non;:Oui");
        else if (name == QLatin1String("{VRAI/FAUX}"))
            f = QStringLiteral("'0,N:Faux;:Vrai");
        else if (name == QLatin1String("{COCHE}"))
            f = QStringLiteral("'0,N: ;:×");
        else if (name == QLatin1String("{LETTRES}") || name == QLatin1String("{LETTRESEURO}")) {
            // A text that is no amount (words already written) is not turned into "zéro".
            if (value.isString() && !value.stringValue().trimmed().isEmpty()
                && !vb::Currency::parse(value.stringValue()))
                return;
            // The euro wording is chosen only by the {LETTRESEURO} name.
            value = vb::Variant(AmountInWords(value, name == QLatin1String("{LETTRESEURO}")));
            return;
        } else if (name == QLatin1String("{FICHIER IMAGE}"))
            return;
        else
            f = namedFormats().OptionListTexts(name);
        // An empty text from the named formats, such as an amount format set to empty, leaves the
        // value unformatted.
        if (f.isEmpty())
            return;
    }
    if (f.startsWith(QLatin1Char('\''))) {
        applyConditional(f.mid(1), value);
        return;
    }
    // A text that reads as a number is formatted as one, as the original's Format did.
    vb::Variant shown = value;
    double number = 0;
    if (value.isString() && isNumberText(value.stringValue(), &number))
        shown = vb::Variant(number);
    value = vb::Variant(vb::Format(shown, f));
}

QString FormatValueText(const QString& format, const vb::Variant& value)
{
    vb::Variant v = value;
    FormatValue(format, v);
    // A null or empty result gives an empty QString.
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

QString DefaultFieldFormat(const dao::Field& field)
{
    // A non-empty, trimmed QelFormat property wins over the type's default.
    if (const dao::Property* own = dao::findProperty(field.Properties, QStringLiteral("QelFormat"))) {
        const QString text = own->Value.isNull() ? QString() : own->Value.toString().trimmed();
        if (!text.isEmpty())
            return text;
    }
    switch (field.Type) {
    case dao::dbCurrency:
    case dao::dbSingle:
    case dao::dbDouble:
        return QStringLiteral("#,0.00");
    case dao::dbBoolean:
        return QStringLiteral("{OUI/NON}");
    case dao::dbDate:
        return QStringLiteral("dd/mm/yy");
    // Text and the other types get no format, which FormatValue leaves unchanged.
    default:
        return {};
    }
}

int FormatDecimals(const QString& format)
{
    QString f = format.trimmed();
    // Named formats are resolved first. "{MONTANT}" with "#,##0.00" gives 2, while lists start
    // with "'" and give -1.
    if (f.startsWith(QLatin1Char('{')))
        f = namedFormats().OptionListTexts(f);
    if (f.isEmpty() || f.startsWith(QLatin1Char('\'')) || f.startsWith(QLatin1Char('{')))
        return -1;
    const QString named = f.toLower();
    // These named pictures are compared ignoring case and count as two decimals.
    if (named == QLatin1String("currency") || named == QLatin1String("fixed") || named == QLatin1String("standard")
        || named == QLatin1String("euro"))
        return 2;
    // The positive section, without its quoted or escaped literal text ("#,##0.00 \"F\"").
    QString first;
    bool quoted = false;
    // Only the section before the first ";" is read.
    const QString section = f.section(QLatin1Char(';'), 0, 0);
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char('\\'))
            ++i;
        else if (!quoted)
            first += c;
    }
    // Percentages, scientific pictures and pictures with no 0 or # (such as "dd/mm/yy") give -1.
    if (first.contains(QLatin1Char('%')) || first.contains(QLatin1String("E+"), Qt::CaseInsensitive)
        || first.contains(QLatin1String("E-"), Qt::CaseInsensitive)
        || !(first.contains(QLatin1Char('0')) || first.contains(QLatin1Char('#'))))
        return -1;
    const qsizetype point = first.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    int decimals = 0;
    // Only consecutive 0 and # right after the first point are counted. "#,##0.0#" gives 2, and
    // "0." gives 0.
    for (qsizetype i = point + 1; i < first.size() && (first.at(i) == QLatin1Char('0') || first.at(i) == QLatin1Char('#')); ++i)
        ++decimals;
    return decimals;
}

vb::Variant RoundAsPrinted(const QString& format, const vb::Variant& value)
{
    const int decimals = FormatDecimals(format);
    // Only 0 to 4 decimals are rounded, and non-numeric, empty or null values come back unchanged.
    if (decimals < 0 || decimals > 4 || !value.isNumeric() || value.isEmpty() || value.isNull())
        return value;
    const vb::Currency amount
        = value.type() == vb::VarType::Currency ? value.currencyValue() : vb::Currency::fromDouble(value.toDouble());
    // The step is 10^(4 − decimals) in raw units: 2 decimals gives a step of 100 and half of 50.
    // Raw 12345 becomes 12300, and raw −12350 becomes −12400, rounding half away from zero.
    int64_t step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    const int64_t raw = amount.raw();
    const int64_t half = step / 2;
    const int64_t rounded = raw >= 0 ? (raw + half) / step * step : -((-raw + half) / step * step);
    // The result is always a Currency, even when the input was a double.
    return vb::Variant(vb::Currency::fromRaw(rounded));
}

QString FillTextValues(const QString& text, const std::function<QString(const QString& name)>& valueOf)
{
    QString out;
    qsizetype from = 0;
    int values = 0;
    int given = 0;
    bool dropped = false;
    while (true) {
        // Pairs are scanned from left to right. A "[" with no later "]" ends the scan, and the
        // rest is copied literally.
        const qsizetype open = text.indexOf(QLatin1Char('['), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        out += text.mid(from, open - from);
        const QString value = valueOf(text.mid(open + 1, close - open - 1));
        ++values;
        if (value.trimmed().isEmpty()) {
            // "du", "au", "le": the word that only introduces the missing bound.
            qsizetype end = out.size();
            while (end > 0 && out.at(end - 1).isSpace())
                --end;
            qsizetype start = end;
            while (start > 0 && out.at(start - 1).isLetter())
                --start;
            if (end - start >= 1 && end - start <= 3 && (start == 0 || out.at(start - 1).isSpace())) {
                while (start > 0 && out.at(start - 1).isSpace())
                    --start;
                out.truncate(start);
                dropped = true;
            } else if (close + 1 < text.size() && text.at(close + 1).isSpace()) {
                // No doubled blank where the value would have stood.
                while (!out.isEmpty() && out.back().isSpace())
                    out.chop(1);
            }
        } else {
            ++given;
            out += value;
        }
        from = close + 1;
    }
    out += text.mid(from);
    // A text with brackets but no given value prints nothing. A text without brackets comes back
    // unchanged.
    if (values > 0 && given == 0)
        return {};
    // Trimming is done only after a drop. "du [A] au [B]" leaves " au B", which becomes "au B".
    return dropped ? out.trimmed() : out;
}

} // namespace fo::report
