// Labels of the prepared lines.
#include "EntryLabels.h"

#include "platform/vb/DateTime.h"

namespace fo::transfer {

QString ShortDateText(vb::Date date)
{
    // The year keeps only its last two digits, and each part is padded with zeros to two digits.
    return QStringLiteral("%1/%2/%3")
        .arg(vb::Day(date), 2, 10, QLatin1Char('0'))
        .arg(vb::Month(date), 2, 10, QLatin1Char('0'))
        .arg(vb::Year(date) % 100, 2, 10, QLatin1Char('0'));
}

QString ModeText(const QString& modeP, const QString& cheque)
{
    // Only the comparison is made in upper case: a mode not listed comes back as given, in its own
    // case and with no separator.
    const QString m = modeP.toUpper();
    if (m == QLatin1String("B"))
        return QStringLiteral("C.B., ");
    if (m == QLatin1String("C"))
        return QStringLiteral("Chèque")
            + (cheque.trimmed().isEmpty() ? QStringLiteral(", ") : QStringLiteral(" N° ") + cheque.trimmed() + QLatin1Char(','));
    if (m == QLatin1String("E"))
        return QStringLiteral("Espèces, ");
    if (m == QLatin1String("L"))
        return QStringLiteral("L.C.R., ");
    if (m == QLatin1String("R"))
        return QStringLiteral("L.C.R. papier, ");
    if (m == QLatin1String("P"))
        return QStringLiteral("Prélèv., ");
    if (m == QLatin1String("T"))
        return QStringLiteral("Traite, ");
    if (m == QLatin1String("V"))
        return QStringLiteral("Vir., ");
    return modeP;
}

QString TransferEntryLabel(const LabelInput& in)
{
    const QString mode = ModeText(in.modeP, in.cheque);
    const QString date = ShortDateText(in.date);
    // A remittance label ignores translib; for payment and total labels, translib gives just the
    // third party's name.
    if (in.kind == LabelKind::Remittance)
        return (QStringLiteral("Remise ") + mode + QStringLiteral(" N°") + QString::number(in.numRemise)
                   + QStringLiteral(" du ") + date)
            .left(60);
    if (in.translib)
        return in.thirdPartyName;
    if (in.kind == LabelKind::Total)
        return (QStringLiteral("Total Règlement ") + mode + QStringLiteral(" du ") + date).left(60);
    // The payment's own label contributes at most its first 20 characters, trimmed.
    QString label = QStringLiteral("Règl. ") + mode + in.libelle.left(20).trimmed()
        + (in.refdoc.isEmpty() ? QString() : QStringLiteral(", Ref : ") + in.refdoc) + QStringLiteral(", du ") + date;
    // The label is cut to 52 characters so that adding the 8 characters of ", Impayé" still keeps
    // it within 60.
    label = label.left(52);
    if (in.unpaid)
        label += QStringLiteral(", Impayé");
    return label;
}

} // namespace fo::transfer
