// What an element prints: rubric values asked of the host, fields and variables of the script,
// text zones with their bracketed names, conversions and formats.
#include "report/engine/ReportEngine.h"

#include "platform/dao/Recordset.h"
#include "platform/vb/DateTime.h"
#include "report/script/FormatValue.h"
#include "report/engine/ReportHost.h"
#include "report/engine/ReportServices.h"

namespace fo::report {

namespace {

// Null and Empty both print as an empty string. Every other value prints through toString.
QString textOf(const vb::Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return {};
    return value.toString();
}

} // namespace

// With no host every message answers an empty Variant. The arguments are taken by value because
// FROMQELIMPR receives them as a modifiable reference.
vb::Variant ReportEngine::NotifyHost(qint16 code, std::vector<vb::Variant> args)
{
    if (!m_request.FParent)
        return {};
    return m_request.FParent->FROMQELIMPR(code, args);
}

void ReportEngine::AskHostValue(int element, vb::Variant& value)
{
    const LayoutElement& e = m_layout.elements[element];
    // Only elements marked euroFranc are converted. All others keep their value untouched.
    if (!e.euroFranc)
        return;
    // When the engine holds a non-zero rate it converts by itself and never asks the host. Text,
    // null and empty values stay as they are.
    if (m_convert && m_rate != 0) {
        if (value.isNull() || value.isEmpty() || value.isString())
            return;
        // A Currency value stays Currency and any other number becomes a double: a Franc company
        // with rate 2 turns 100 into 50, while the other company turns it into 200.
        if (value.type() == vb::VarType::Currency)
            value = vb::Variant(m_francCompany ? value.currencyValue() / m_rate : value.currencyValue() * m_rate);
        else
            value = vb::Variant(m_francCompany ? value.toDouble() / m_rate : value.toDouble() * m_rate);
        return;
    }
    vb::Variant answer;
    if (e.kind == KindRubric) {
        // The rubric number is sent as a byte, so a number above 255 wraps.
        answer = NotifyHost(MsgConvertRubric, { vb::Variant(quint8(e.rubric)), value });
    } else {
        // The row being printed reaches the host with its list's recordset.
        ReportScript* script = reportServices().script;
        // The element's formula names the list that its field comes from.
        const std::shared_ptr<dao::Recordset> rs = script ? script->listRecordset(e.formula) : nullptr;
        // For a statistic the value is added as a third argument. The simple free-report window
        // answers that form with empty text.
        std::vector<vb::Variant> args { vb::Variant(rs ? rs->Name() : QString()), vb::Variant(e.databaseField) };
        if (e.statistic())
            args.push_back(value);
        // withHostCallList lends the recordset for the length of the call. ConvertCurrentRowAmount
        // reads it back through hostCallList(0) and converts that row.
        answer = script && rs ? script->withHostCallList(rs, [&] { return NotifyHost(MsgConvertField, args); })
                              : NotifyHost(MsgConvertField, args);
    }
    // An empty answer, or an empty text, keeps the value as it was.
    if (!(answer.isString() && answer.stringValue().isEmpty()) && !answer.isEmpty())
        value = answer;
}

vb::Variant ReportEngine::rubricValue(int number, int element)
{
    const int index = m_type.FindRubricByNumber(number);
    const Rubric* rubric = index >= 0 ? &m_type.rubrics[index] : nullptr;
    // While a layout is being designed, or a script is being analysed, the host is not asked.
    // Sample values are made from the rubric's type letter instead. An unknown rubric counts as
    // letter 'A'.
    if (m_request.MiseEnPageChargee || analysis) {
        const QChar letter = rubric ? rubric->typeLetter.toUpper() : QLatin1Char('A');
        // Without an element, or during analysis, a number rubric gives 0 and every other rubric
        // gives empty text.
        if (element < 0 || analysis)
            return letter == QLatin1Char('N') ? vb::Variant(int16_t(0)) : vb::Variant(QString());
        if (letter == QLatin1Char('I'))
            return vb::Variant(QStringLiteral("< IMAGE >"));
        if (letter == QLatin1Char('D'))
            return vb::Variant(vb::Today());
        const QString size = rubric ? rubric->size : QString();
        if (letter == QLatin1Char('N')) {
            const qsizetype point = size.indexOf(QLatin1Char('.'));
            const int whole = qMax(1, (point < 0 ? size : size.left(point)).toInt());
            const int decimals = RubricDecimals(size);
            QString nines(whole, QLatin1Char('9'));
            if (decimals > 0)
                nines += QLatin1Char(',') + QString(decimals, QLatin1Char('9'));
            return vb::Variant(nines.replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
        }
        // Other letters give as many X as ParseRubricRef(size) returns, and at least one.
        return vb::Variant(QString(qMax(1, ParseRubricRef(size)), QLatin1Char('X')));
    }
    if (!m_request.FParent)
        return {};
    // The host receives the rubric number first. The key values the script currently stands on in
    // the rubric's first table, the part of tableReference before ';', follow it.
    std::vector<vb::Variant> args { vb::Variant(int16_t(number)) };
    if (rubric && !rubric->tableReference.isEmpty())
        if (ReportScript* script = reportServices().script) {
            const QString table = rubric->tableReference.section(QLatin1Char(';'), 0, 0).trimmed();
            for (const vb::Variant& key : script->primaryKeyValues(table))
                args.push_back(key);
        }
    // The occurrence is set only when an element is given. Without one, m_occurrence keeps the
    // value of the previous call.
    if (element >= 0)
        m_occurrence = m_layout.elements[element].sequence;
    return m_request.FParent->FROMQELIMPR(MsgRubricValue, args);
}

QString ReportEngine::printedFormat(const LayoutElement& e, const QString& givenFormat)
{
    QString format = givenFormat;
    // "{AUTO}" leaves the format to the host. A list field is sent as its list and field, and a
    // rubric as an empty text and its number. With no host the format is simply cleared.
    if (format.trimmed().compare(QLatin1String("{AUTO}"), Qt::CaseInsensitive) == 0) {
        if (m_request.FParent) {
            const vb::Variant answer = e.kind == KindRubric
                ? NotifyHost(MsgAutoFormat, { vb::Variant(QString()), vb::Variant(int16_t(e.rubric)) })
                : NotifyHost(MsgAutoFormat, { vb::Variant(e.formula), vb::Variant(e.databaseField) });
            format = textOf(answer);
        } else {
            format.clear();
        }
    }
    // A rubric still without a format takes the format stored with the rubric, through
    // SubstituteRubricOccurrence with the rubric's size.
    if (e.kind == KindRubric && format.isEmpty()) {
        const int index = m_type.FindRubricByNumber(e.rubric);
        if (index >= 0)
            format = SubstituteRubricOccurrence(m_type.rubrics[index].format, m_type.rubrics[index].size);
    }
    return format;
}

QString ReportEngine::formatForElement(const LayoutElement& e, vb::Variant& value, const QString& givenFormat)
{
    QString format = printedFormat(e, givenFormat);
    // No value at all prints nothing, whatever the format.
    if (value.isEmpty())
        return {};
    // The " IMGF " prefix makes DrawLayoutBlock draw the named file as an image instead of
    // printing text.
    if (format.trimmed().compare(QLatin1String("{FICHIER IMAGE}"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" IMGF ") + textOf(value);
    // "format n": printed with fewer decimals, the column kept by a right edge moved left.
    QString marker;
    // A trailing number from 1 to 99 after the last blank is taken off the format and carried as
    // one character after " CORR ". With "#,##0.00 2" the value is formatted with "#,##0.00".
    // DrawLayoutBlock then narrows the text rectangle by the width of "00". A blank at position 0
    // is not treated this way.
    const qsizetype blank = format.lastIndexOf(QLatin1Char(' '));
    if (blank > 0) {
        bool number = false;
        const int n = format.mid(blank + 1).toInt(&number);
        if (number && n > 0 && n < 100) {
            marker = QStringLiteral(" CORR ") + QChar(n);
            format = format.left(blank);
        }
    }
    // FormatValue rewrites the value in place, and its text is what prints.
    FormatValue(format, value);
    const QString text = textOf(value);
    return marker.isEmpty() ? text : marker + text;
}

// Where a value is looked for: a rubric element asks the host, and a database field element reads
// its list's field. A plain name is tried as a script variable, then as "Page", then as a rubric.
// A "list.field" name is tried as a list field, then as a rubric under the whole name.
vb::Variant ReportEngine::ResolveElementValue(const QString& name, int element, const QString* format)
{
    const LayoutElement* e = element >= 0 ? &m_layout.elements[element] : nullptr;
    ReportScript* script = reportServices().script;
    QString list;
    QString field = name;
    // The name is split at its first dot: "[Lst].[Champ]" gives list "Lst" and field "Champ".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        list = name.left(dot);
        field = name.mid(dot + 1);
    }
    auto unbracket = [](QString s) {
        s = s.trimmed();
        if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']')))
            s = s.mid(1, s.size() - 2);
        return s;
    };
    list = unbracket(list);
    field = unbracket(field);
    vb::Variant value;
    bool rubric = false;
    int number = -1;
    if (e && e->kind == KindRubric) {
        rubric = true;
        number = e->rubric;
    } else if (e && e->kind == KindDatabaseField) {
        std::optional<vb::Variant> v = script ? script->listFieldValue(e->formula, e->databaseField) : std::nullopt;
        // A missing field of a database field element gives an empty Variant, with no fallback to
        // a rubric.
        value = v.value_or(vb::Variant());
    } else if (list.isEmpty()) {
        std::optional<vb::Variant> v = script ? script->variable(field) : std::nullopt;
        if (v)
            value = *v;
        else if (field.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
            value = vb::Variant(int32_t(m_page)); // the run keeps "Page" itself
        else {
            rubric = true;
            number = m_type.RubricNumberByName(field);
        }
    } else {
        std::optional<vb::Variant> v = script ? script->listFieldValue(list, field) : std::nullopt;
        if (v)
            value = *v;
        else {
            rubric = true;
            // This lookup uses the whole dotted name, unlike the plain-name case, which uses the
            // field alone.
            number = m_type.RubricNumberByName(name);
        }
    }
    if (rubric) {
        // A name that is neither a field nor a rubric is reported through message and answers
        // empty text.
        if (number < 0) {
            message(QStringLiteral("!#La  valeur \"") + field + QStringLiteral("\" ne correspond  ni à un champ,@"
                                                                               "ni à une rubrique de la table \"")
                        + list + QLatin1Char('"'),
                    QStringLiteral("Analyse d'une valeur d'un élément"));
            return vb::Variant(QString());
        }
        value = rubricValue(number, element);
    }
    // Counted values stay unconverted: the statistic's result is converted once, when printed.
    if (e && !m_counting)
        AskHostValue(element, value);
    // Text is returned only when a format and an element are both given. FillTextValues calls
    // without them and so gets the raw, unconverted value.
    if (format && e)
        return vb::Variant(formatForElement(*e, value, *format));
    return value;
}

void ReportEngine::ResetAggregate(int element)
{
    Aggregate& a = m_aggregates[element];
    a.sum = vb::Variant(int16_t(0));
    a.count = 0;
    // A minimum starts from a large value. countAggregates does not rely on it, since its first
    // counted row replaces the result.
    a.result = m_layout.elements[element].statistic() == StatMin ? vb::Variant(10000000000.0) : vb::Variant(int16_t(0));
}

// Clearing lastRow lets the next row read from the list count again, even when its bookmark equals
// the one last counted.
void ReportEngine::ReleaseAggregateLists(const QString& list)
{
    for (auto it = m_aggregates.begin(); it != m_aggregates.end(); ++it)
        if (size_t(it.key()) < m_layout.elements.size()
            && m_layout.elements[it.key()].formula.compare(list, Qt::CaseInsensitive) == 0)
            it->lastRow.clear();
}

// printBlockNumber calls this before each block it prints directly. An aggregate counts a row only
// when its list's bookmark has changed. Several blocks printed on the same row therefore count
// that row once.
void ReportEngine::countAggregates()
{
    ReportScript* script = reportServices().script;
    if (!script || m_aggregates.isEmpty() || analysis)
        return;
    for (auto it = m_aggregates.begin(); it != m_aggregates.end(); ++it) {
        const LayoutElement& e = m_layout.elements[it.key()];
        const std::optional<QByteArray> row = script->listRowBookmark(e.formula);
        // A list without a current row gives no bookmark and counts nothing.
        if (!row || *row == it->lastRow)
            continue;
        it->lastRow = *row;
        // Only a statistic alone counts: any other option bit (an emptied block) counts nothing.
        if (e.options != StatSum && e.options != StatRunningSum && e.options != StatCount && e.options != StatMean
            && e.options != StatMin && e.options != StatMax)
            continue;
        // With m_counting set, ResolveElementValue skips the conversion. A sum converts each row
        // itself below, and every other statistic is converted once, when printed.
        m_counting = true;
        vb::Variant own = ResolveElementValue(e.databaseField, it.key());
        m_counting = false;
        const bool sum = e.options == StatSum || e.options == StatRunningSum;
        if (sum && own.isNumeric() && !own.isEmpty()) {
            // A total is the sum of its column as printed: each row converted, then rounded
            // to the format, so no hidden decimals or late conversion makes it differ.
            AskHostValue(it.key(), own);
            own = RoundAsPrinted(printedFormat(e, e.format), own);
        }
        // Dates count as their serial number. Any other non-numeric value counts as 0, and it
        // still adds one to a count or a mean.
        const vb::Variant value = own.isNumeric() && !own.isEmpty() ? own
            : own.isDate()                                      ? vb::Variant(own.toDouble())
                                                                : vb::Variant(int16_t(0));
        Aggregate& a = it.value();
        switch (e.options) {
        case StatSum:
        case StatRunningSum:
            a.result = a.result + value;
            break;
        case StatCount:
            a.result = a.result + vb::Variant(int16_t(1));
            break;
        case StatMean:
            a.sum = a.sum + value;
            a.count += 1;
            // Rows 10 and 20 give a sum of 30 over a count of 2, so the mean is 15.
            a.result = vb::Variant(a.sum.toDouble() / a.count);
            break;
        // The first row counted sets the extreme: a maximum of negative amounts is not 0, a
        // minimum of large ones not the start value.
        case StatMin:
            // Rows -5, -8 and -3 give -8 for the minimum and -3 for the maximum.
            if (a.count == 0 || vb::compare(value, a.result) < 0)
                a.result = value;
            a.count += 1;
            break;
        case StatMax:
            if (a.count == 0 || vb::compare(value, a.result) > 0)
                a.result = value;
            a.count += 1;
            break;
        }
    }
}

QString ReportEngine::ElementDisplayValue(int index)
{
    const LayoutElement& e = m_layout.elements[index];
    // On a continuation page a text prints only what did not fit on the previous page.
    if (m_continuing)
        return m_remainders.value(index);
    if (e.isField() && (e.options & OptionEmptied))
        return {};
    if (auto it = m_aggregates.find(index); it != m_aggregates.end()) {
        // An aggregate prints its result instead of the element's own value.
        vb::Variant value = it->result;
        // Sums were converted row by row; the other statistics are converted once.
        if (e.statistic() != StatSum && e.statistic() != StatRunningSum)
            AskHostValue(index, value);
        // A running sum keeps adding across its prints. Every other statistic starts again after
        // each print.
        if (e.statistic() != StatRunningSum)
            ResetAggregate(index);
        return formatForElement(e, value, e.format);
    }
    switch (e.kind) {
    case KindRubric:
    case KindDatabaseField:
        // A rubric element is resolved by its text, which holds its name. A database field element
        // is resolved by its field, and both are formatted.
        return textOf(ResolveElementValue(e.kind == KindRubric ? e.text : e.databaseField, index, &e.format));
    case KindText: {
        // A text made to show values says nothing of those not given ("Echéances du  au").
        const QString text = FillTextValues(e.text, [&](const QString& name) { return textOf(ResolveElementValue(name)); });
        if (text.isEmpty() && e.text.contains(QLatin1Char('[')))
            return {};
        vb::Variant v(text);
        return formatForElement(e, v, e.format);
    }
    case KindFormula: {
        bool error = false;
        vb::Variant v;
        if (ReportScript* script = reportServices().script)
            v = script->evaluateFormula(e.formula, &error);
        if (error) {
            fail(QStringLiteral("!#Une erreur est survenue lors de l'exécution d'une formule.@"
                                "Vérifiez le nom des opérandes utilisées..."));
            // m_interrupted is set, and the element prints nothing.
            m_interrupted = true;
            return {};
        }
        AskHostValue(index, v);
        return formatForElement(e, v, e.format);
    }
    default:
        return {};
    }
}

} // namespace fo::report
