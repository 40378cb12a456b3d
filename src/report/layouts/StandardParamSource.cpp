// Standard parameter sets from their readable source.
#include "report/layouts/StandardParamSource.h"

#include "report/layouts/EditionParam.h"
#include "platform/dao/Database.h"

#include <QDir>
#include <QFile>

namespace fo::report {

namespace {

// Tokens split on whitespace outside quotes, and the quotes themselves are dropped: `text 0 0 40 5
// "Total général"` gives six tokens, and `""` gives one empty token, because `any` records that a
// token was opened.
QStringList tokens(const QString& line, bool* ok)
{
    QStringList out;
    QString current;
    bool quoted = false;
    bool any = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
            continue;
        }
        // Whitespace inside quotes is kept, and quoted and unquoted parts join: a"b c" gives the
        // single token "ab c".
        if (c.isSpace() && !quoted) {
            if (any)
                out << current;
            current.clear();
            any = false;
            continue;
        }
        current += c;
        any = true;
    }
    if (any)
        out << current;
    *ok = !quoted;
    return out;
}

bool toInt(const QString& text, int* value)
{
    // A "0x" prefix in either case means hexadecimal, so "0xFF" gives 255; any other text is read
    // as decimal, and a failure returns false.
    bool ok = false;
    *value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok);
    return ok;
}

// Colours are written as RGB (0xRRGGBB) and stored as the layout's 0x00BBGGRR.
int storedColour(int rgb)
{
    // The red and blue bytes are swapped: 0x112233 gives 0x332211.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

} // namespace

StandardParamSource::Result StandardParamSource::parse(const QString& text)
{
    Result result;
    StandardParamSet* set = nullptr;
    int blockTop = 0;
    bool inScript = false;
    QStringList script;
    int lineNumber = 0;
    // The error carries the line number, and the returned result still holds the sets parsed
    // before the bad line.
    auto fail = [&](const QString& why) {
        result.error = QStringLiteral("Ligne %1 : %2").arg(lineNumber).arg(why);
        return result;
    };
    for (QString line : text.split(QLatin1Char('\n'))) {
        ++lineNumber;
        // Dropping a trailing carriage return makes CRLF and LF sources parse alike.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Inside a script every line is kept as written, including blank lines and lines starting
        // with '#', until a line that reads "end" once trimmed.
        if (inScript) {
            if (trimmed == QLatin1String("end")) {
                // Script lines keep their indentation beyond that of the first line.
                qsizetype indent = -1;
                for (const QString& l : script) {
                    if (l.trimmed().isEmpty())
                        continue;
                    qsizetype lead = 0;
                    while (lead < l.size() && l.at(lead).isSpace())
                        ++lead;
                    indent = indent < 0 ? lead : qMin(indent, lead);
                }
                QStringList lines;
                for (const QString& l : script) {
                    QString kept = l.trimmed().isEmpty() ? QString() : l.mid(qMax<qsizetype>(0, indent));
                    while (!kept.isEmpty() && kept.back().isSpace())
                        kept.chop(1);
                    lines << kept;
                }
                // Blank lines become empty, trailing blanks are dropped, and the lines are joined
                // with CRLF.
                set->layout.script = lines.join(QStringLiteral("\r\n"));
                inScript = false;
                continue;
            }
            script << line;
            continue;
        }
        // Only whole lines whose first non-blank character is '#' are comments, and only outside a
        // script.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        bool closed = true;
        const QStringList t = tokens(trimmed, &closed);
        if (!closed)
            return fail(QStringLiteral("guillemet non fermé."));
        const QString word = t.value(0);
        if (word == QLatin1String("set")) {
            int number = 0;
            // The form is set <type> <number> "<name>", with the number from 1 to 99 and the type
            // upper-cased; further tokens are ignored.
            if (t.size() < 4 || !toInt(t[2], &number) || number < 1 || number > 99)
                return fail(QStringLiteral("attendu : set <type> <numéro> \"<nom>\"."));
            result.sets.push_back({ t[1].toUpper(), number, t[3], EditionLayout() });
            // The pointer is re-taken after each push_back, since growing the vector can move the
            // earlier sets.
            set = &result.sets.back();
            set->layout.labelsAcross = 1;
            blockTop = 0;
            continue;
        }
        // Any other word before the first set is refused.
        if (!set)
            return fail(QStringLiteral("« set » attendu."));
        int v[5] = {};
        // A width line with the wrong token count or a non-number matches no branch and is
        // reported as an unknown word.
        if (word == QLatin1String("width") && t.size() == 2 && toInt(t[1], v)) {
            set->layout.pageWidth = qint16(v[0]);
        } else if (word == QLatin1String("landscape")) {
            // landscape takes no argument, and any extra tokens are ignored; -1 stands for true,
            // as in the other switches here.
            set->layout.landscape = -1;
        } else if (word == QLatin1String("order") && t.size() == 2) {
            set->layout.sortOrder = t[1];
        } else if (word == QLatin1String("labels") && t.size() == 6 && toInt(t[1], v) && toInt(t[2], v + 1)
                   && toInt(t[3], v + 2) && toInt(t[4], v + 3) && toInt(t[5], v + 4)) {
            // The five numbers are the labels across, the label width and height, then the
            // horizontal and vertical gaps.
            set->layout.labelMode = -1;
            set->layout.labelsAcross = qint16(v[0]);
            set->layout.labelWidth = qint16(v[1]);
            set->layout.labelHeight = qint16(v[2]);
            set->layout.horizontalGap = qint16(v[3]);
            set->layout.verticalGap = qint16(v[4]);
        } else if (word == QLatin1String("script")) {
            inScript = true;
            script.clear();
        } else if (word == QLatin1String("block")) {
            // Blocks are stacked in order: heights 30 then 50 give blocks spanning 0–30 and 30–80.
            // A height of zero or less is refused.
            if (t.size() < 3 || !toInt(t[2], v) || v[0] <= 0)
                return fail(QStringLiteral("attendu : block <nom> <hauteur>."));
            LayoutBlock b;
            b.name = t[1];
            b.top = qint16(blockTop);
            b.bottom = qint16(blockTop + v[0]);
            for (int i = 3; i < t.size(); ++i) {
                if (t[i] == QLatin1String("foot"))
                    b.atFoot = -1;
                else if (t[i] == QLatin1String("before"))
                    b.breakBefore = -1;
                else if (t[i] == QLatin1String("after"))
                    b.breakAfter = -1;
                else if (t[i] == QLatin1String("hidden"))
                    b.notPrinted = -1;
                else
                    return fail(QStringLiteral("option de bloc inconnue : ") + t[i]);
            }
            blockTop = b.bottom;
            set->layout.blocks.push_back(b);
        } else if (QStringList { QStringLiteral("text"), QStringLiteral("rubric"), QStringLiteral("field"),
                                 QStringLiteral("formula"), QStringLiteral("frame"), QStringLiteral("line") }
                       .contains(word)) {
            // Elements belong to the last block declared, and their vertical coordinates are
            // relative to it.
            if (set->layout.blocks.empty())
                return fail(QStringLiteral("élément hors d'un bloc."));
            LayoutElement e;
            // at points to the first coordinate token: it follows the word itself, the rubric
            // number, the two names of a field, or the formula.
            int at = 1;
            if (word == QLatin1String("text")) {
                e.kind = KindText;
            } else if (word == QLatin1String("rubric")) {
                e.kind = KindRubric;
                int number = 0;
                // Rubric numbers must be from 1 to 255 to fit the element's one-byte rubric.
                if (!toInt(t.value(1), &number) || number <= 0 || number > 255)
                    return fail(QStringLiteral("numéro de rubrique incorrect."));
                e.rubric = quint8(number);
                at = 2;
            } else if (word == QLatin1String("field")) {
                e.kind = KindDatabaseField;
                e.formula = t.value(1);
                e.databaseField = t.value(2);
                // For example, `field Client Nom ...` gives formula "Client", databaseField "Nom"
                // and text "Client.Nom".
                e.text = e.formula + QLatin1Char('.') + e.databaseField;
                at = 3;
            } else if (word == QLatin1String("formula")) {
                e.kind = KindFormula;
                e.formula = t.value(1);
                e.text = e.formula;
                at = 2;
            } else if (word == QLatin1String("frame")) {
                e.kind = KindFrame;
            } else {
                e.kind = KindLine;
            }
            for (int i = 0; i < 4; ++i)
                if (!toInt(t.value(at + i), v + i))
                    return fail(QStringLiteral("coordonnées attendues."));
            at += 4;
            // With a block top of 30, the coordinates 5 2 60 12 give left 5, top 32, right 60 and
            // bottom 42; horizontal values are kept as written.
            const int top = set->layout.blocks.back().top;
            e.left = v[0];
            e.top = top + v[1];
            e.right = v[2];
            e.bottom = top + v[3];
            // Elements from the sources default to Arial, size 9 and black ink, unlike
            // LayoutElement's default size of 10.
            e.fontName = QStringLiteral("Arial");
            e.size = 9;
            e.inkColour = 0;
            for (; at < t.size(); ++at) {
                const QString option = t[at];
                const QString key = option.section(QLatin1Char('='), 0, 0);
                const QString value = option.section(QLatin1Char('='), 1);
                int number = 0;
                // For text elements only the token at index 5, the first after the coordinates,
                // can be the text, and only if it has no '=' and is not a style word. A bare word
                // elsewhere is an unknown option.
                if (word == QLatin1String("text") && at == 5 && !option.contains(QLatin1Char('=')) && e.text.isEmpty()
                    && !QStringList { QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("underline"),
                                      QStringLiteral("centre"), QStringLiteral("right"), QStringLiteral("wrap") }
                            .contains(option))
                    e.text = option;
                else if (key == QLatin1String("font"))
                    e.fontName = value;
                else if (key == QLatin1String("size") && toInt(value, &number))
                    e.size = quint8(number);
                else if (option == QLatin1String("bold"))
                    e.bold = 1;
                else if (option == QLatin1String("italic"))
                    e.italic = 1;
                else if (option == QLatin1String("underline"))
                    e.underline = 1;
                else if (option == QLatin1String("centre"))
                    e.textFlags |= AlignCentre;
                else if (option == QLatin1String("right"))
                    e.textFlags |= AlignRight;
                else if (option == QLatin1String("wrap"))
                    e.textFlags |= WordBreak;
                else if (key == QLatin1String("fill") && toInt(value, &number))
                    e.fillColour = storedColour(number);
                else if (key == QLatin1String("ink") && toInt(value, &number))
                    e.inkColour = storedColour(number);
                else if (key == QLatin1String("width") && toInt(value, &number))
                    e.lineWidth = quint8(number);
                else if (key == QLatin1String("format"))
                    e.format = value;
                else if (option == QLatin1String("rounded"))
                    e.options |= OptionRounded;
                else if (option == QLatin1String("overflow"))
                    e.options |= OptionOverflow;
                else if (option == QLatin1String("bottom"))
                    e.options |= OptionOverflowToBottom;
                else if (option == QLatin1String("euro"))
                    e.euroFranc = 1;
                else if (key == QLatin1String("list") && word == QLatin1String("rubric") && !value.isEmpty())
                    e.formula = value; // the list whose rows a statistic of the rubric counts
                else if (key == QLatin1String("stat")) {
                    // The index shifts StatSum: "Moy" is index 3, so 0x4 << 3 = 0x20, which is
                    // StatMean.
                    static const QStringList names { QStringLiteral("Som"), QStringLiteral("Cum"), QStringLiteral("Nbr"),
                                                     QStringLiteral("Moy"), QStringLiteral("Min"), QStringLiteral("Max") };
                    const int index = int(names.indexOf(value));
                    if (index < 0)
                        return fail(QStringLiteral("statistique inconnue : ") + value);
                    e.options |= qint16(StatSum << index);
                    // The text is wrapped around its current value: a rubric with no text yet
                    // gives "Moy()".
                    e.text = value + QLatin1Char('(') + e.text + QLatin1Char(')');
                } else
                    return fail(QStringLiteral("option inconnue : ") + option);
            }
            // As the reader leaves them, so a re-saved set gives the same bytes.
            e.textFlags |= ReaderFlag;
            // The count is checked before adding, so the 702nd element is refused, matching
            // MaxElements and the reader's limit.
            if (set->layout.elements.size() >= size_t(EditionLayout::MaxElements))
                return fail(QStringLiteral("plus de 701 éléments."));
            set->layout.elements.push_back(e);
        } else {
            return fail(QStringLiteral("mot inconnu : ") + word);
        }
    }
    // A script still open at the end of the text is an error.
    if (inScript)
        return fail(QStringLiteral("« end » manquant après le script."));
    return result;
}

StandardParamSource::Result StandardParamSource::readFolder(const QString& folder)
{
    Result all;
    const QDir dir(folder);
    // Only *.txt files are read, in name order and as UTF-8; the first unreadable or faulty file
    // stops the run and is named, and the sets of earlier files stay in the result.
    for (const QString& name : dir.entryList({ QStringLiteral("*.txt") }, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            all.error = name + QStringLiteral(" : illisible.");
            return all;
        }
        Result one = parse(QString::fromUtf8(file.readAll()));
        if (!one.ok()) {
            all.error = name + QStringLiteral(" : ") + one.error;
            return all;
        }
        for (StandardParamSet& s : one.sets)
            all.sets.push_back(std::move(s));
    }
    return all;
}

QString StandardParamSource::install(dao::Database& database, const std::vector<StandardParamSet>& sets)
{
    EditionParamStore store(database);
    // A name past its field would be stored cut: the sources are refused instead.
    const dao::Field* nameField = database.tableDef(QStringLiteral("Param")).field(QStringLiteral("NomParam"));
    const int nameSize = nameField ? nameField->effectiveSize() : 50;
    for (const StandardParamSet& s : sets)
        if (s.name.size() > nameSize)
            return s.type + QStringLiteral(" %1 : texte plus long que son champ, Param.NomParam (%2) : ").arg(s.number).arg(nameSize)
                + s.name;
    // Sets are saved in order, and the run stops at the first refusal, after the earlier sets have
    // gone through SaveEditionParam().
    for (const StandardParamSet& s : sets) {
        const SavedEditionParam saved = store.SaveEditionParam(s.type, s.number, s.name, s.layout, true);
        if (!saved.ok())
            return s.type + QStringLiteral(" %1 : ").arg(s.number) + saved.error;
        // At this point the set has been written, yet an element outside the page still fails the
        // installation.
        if (!saved.outsidePage.isEmpty())
            return s.type + QStringLiteral(" %1 : un élément est hors de la page.").arg(s.number);
    }
    return {};
}

} // namespace fo::report
