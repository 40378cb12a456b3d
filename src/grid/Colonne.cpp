// One column of the data-entry grid.
#include "grid/Colonne.h"

#include "core/errors/ErrorServices.h"

namespace fo::grid {

// Only an upper bound is checked, so Highest itself (6) is accepted. On success Cadrage is
// rewritten as well, so any alignment set earlier is replaced by the one the type implies.
void Colonne::setTypeSaisie(int type)
{
    if (type > entrytype::Highest) {
        fo::core::errorServices().SystemMessage(QStringLiteral("Type Saisie incorrect"));
        return;
    }
    m_typeSaisie = type;
    Cadrage = type == entrytype::Number ? alignment::Right : alignment::Left;
}

void Colonne::AddRessource(const QString& valeur, int nRessource)
{
    // Pairs with the same valeur are not merged: each call uses up one of the MaxResources places.
    if (m_resources.size() >= MaxResources) {
        fo::core::errorServices().SystemMessage(QStringLiteral("Nombre de ressource définissable dépassé !"));
        return;
    }
    m_resources.append({ valeur, nRessource });
}

int Colonne::Ressource(const QString& valeur) const
{
    // Walks from the end, so when a valeur was added twice the later pair's number is returned.
    for (auto it = m_resources.crbegin(); it != m_resources.crend(); ++it) {
        if (it->first == valeur)
            return it->second;
    }
    return 0;
}

QString Colonne::displayFormat() const
{
    if (!FormatAff.isEmpty())
        return FormatAff;
    // Example for Number: Format "9.2" has digits "2" after the dot, giving "#,##0.00". Format
    // "12", with no dot, gives "#,##0". Format "5.x" has no digits after the dot, so toInt fails
    // and the pattern stays "#,##0".
    switch (m_typeSaisie) {
    case entrytype::Number: {
        QString pattern = QStringLiteral("#,##0");
        const int dot = Format.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            int end = dot + 1;
            while (end < Format.size() && Format.at(end).isDigit())
                ++end;
            bool ok = false;
            const int decimals = Format.mid(dot + 1, end - dot - 1).toInt(&ok);
            if (ok && decimals > 0)
                pattern += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
        }
        return pattern;
    }
    case entrytype::Date:
        return QStringLiteral("dd/mm/yy");
    case entrytype::Choice:
        // The leading apostrophe is what Scroll::defaultFormatValue takes as the mark of a list of
        // labelled keys.
        return QLatin1Char('\'') + Format;
    default:
        return {};
    }
}

QString Colonne::description() const
{
    // Example: titles "Amount" and "Amt", type 1, width 40, Format "9.2" and Style 2 give
    // "Amount//Amt//1//40//9.2//2".
    return QStringList { TitreLong, TitreCourt, QString::number(m_typeSaisie),
        QString::number(LargeurDansCompl), Format, QString::number(Style) }
        .join(QStringLiteral("//"));
}

// Numero is the entry's place in the table, 1 for specs[0]. The type goes through setTypeSaisie,
// so Cadrage follows it and an out-of-range type keeps c's previous type. Identifiant is not set
// here.
const ColumnSpec* DescribeColumn(const ColumnSpec* specs, int count, const QString& identifiant, Colonne& c)
{
    for (int i = 0; i < count; ++i) {
        const ColumnSpec& d = specs[i];
        if (identifiant != QString::fromUtf8(d.id))
            continue;
        c.Numero = i + 1;
        c.TitreLong = QString::fromUtf8(d.titreLong);
        c.TitreCourt = QString::fromUtf8(d.titreCourt);
        c.Largeur = d.largeur;
        c.setTypeSaisie(d.type);
        c.Format = QString::fromUtf8(d.format);
        return &d;
    }
    return nullptr;
}

} // namespace fo::grid
