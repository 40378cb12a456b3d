// Sorting the lines by one column: handed to the host for a recordset, done in memory otherwise.
#include "core/errors/ErrorServices.h"
#include "core/data/ValueHelpers.h"
#include "grid/Scroll.h"
#include "grid/ScrollHost.h"
#include "grid/ScrollInput.h"
#include "grid/ScrollView.h"
#include "platform/vb/Date.h"

#include <algorithm>
#include <cmath>

using fo::vb::Variant;

namespace fo::grid {

namespace {

// One line's key. Every length of text and every date is compared whole: keys are never cut.
struct SortKey {
    int line = 0;
    bool numeric = false;
    double number = 0;
    QString text;
};

SortKey makeKey(int line, int type, const Variant& value)
{
    SortKey k;
    k.line = line;
    switch (type) {
    case entrytype::Number:
        k.numeric = true;
        k.number = fo::core::NumericValue(value);
        break;
    case entrytype::Date: {
        // The same century rule as the one used when the date was entered.
        const Variant date = fo::core::FixDateCentury(value);
        k.numeric = true;
        k.number = date.isNull() ? -1e18 : std::floor(date.toDouble());
        break;
    }
    case entrytype::Text:
        k.text = value.toString();
        break;
    default:
        if (value.isNumeric()) {
            k.numeric = true;
            k.number = fo::core::NumericValue(value);
        } else {
            k.text = value.toString();
        }
        break;
    }
    return k;
}

int compareKeys(const SortKey& a, const SortKey& b)
{
    if (a.numeric != b.numeric)
        return a.numeric ? -1 : 1; // numbers before texts in a column of mixed values
    if (a.numeric)
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    return a.text.compare(b.text, Qt::CaseInsensitive);
}

} // namespace

bool Scroll::isBlankLine(int ligne)
{
    for (int i = 1; i <= NbCol(); ++i) {
        const Colonne* c = Col(i);
        if (c->Largeur == 0)
            continue;
        if (!fo::core::IsBlank(DonneeL(ligne, c->Identifiant)))
            return false;
    }
    return true;
}

void Scroll::TriScroll(std::optional<int> colTri, int ordre)
{
    const int position = colTri.value_or(NumColSurvol);
    if (m_curMaxLigne <= 1 || position < 1 || position > NbCol() || !m_dataPresent)
        return;
    Colonne* c = Col(position);
    const bool ascending = ordre != 1;
    fo::core::StatusTextKeeper keepStatus;
    fo::core::errorServices().ShowStatusMessage(QStringLiteral("Tri en cours ..."));

    if (recordsetMode()) {
        if (m_host)
            m_host->TriScroll(m_nomScroll, c->Identifiant, c->Champ, ascending);
        if (m_input && m_input->isUsable() && m_editing)
            m_input->takeFocus();
        return;
    }

    // A value still in the field is stored first: it moves with its line.
    if (m_editing && m_inputOnCell && m_input && Col(m_curcol) && !Col(m_curcol)->isPicture()) {
        QString error;
        if (m_input->validate(error))
            storeInput();
    }

    // One stable sort of the whole table: equal keys keep their order, blank lines keep theirs
    // and always come last, and no line is lost or repeated whatever the number of lines.
    std::vector<SortKey> filled;
    std::vector<int> blank;
    for (int ligne = 1; ligne <= m_curMaxLigne; ++ligne) {
        if (isBlankLine(ligne))
            blank.push_back(ligne);
        else
            filled.push_back(makeKey(ligne, c->TypeSaisie(), DonneeL(ligne, c->Identifiant)));
    }
    std::stable_sort(filled.begin(), filled.end(), [ascending](const SortKey& a, const SortKey& b) {
        const int cmp = compareKeys(a, b);
        return ascending ? cmp < 0 : cmp > 0;
    });
    const QVector<QVector<Variant>> before = m_lines;
    const int count = m_curMaxLigne;
    QVector<QVector<Variant>> after;
    after.reserve(count);
    const auto take = [&before, &after](int ligne) {
        after.append(ligne <= before.size() ? before[ligne - 1] : QVector<Variant>());
    };
    for (const SortKey& k : filled)
        take(k.line);
    for (int ligne : blank)
        take(ligne);
    m_lines = after;
    m_curMaxLigne = count;
    m_dataPresent = true;
    if (m_view && MajEcran)
        m_view->redrawAll();
    if (m_editing && m_inputOnCell)
        placeInput();
    if (m_host)
        m_host->AvertirTriScroll(m_nomScroll, c->Identifiant);
}

} // namespace fo::grid
