// Reads the report type description and writes the catalogue.
#include "report/layouts/ConvRubr.h"

#include "platform/win/CodePage.h"

#include <QFile>

namespace fo::report {

namespace {

// Turns the text of a report type description into menu lines and report types with their rubrics,
// then passes them to RubricCatalogue::write. parse() walks the text line by line, holding one
// current section and one open type. A keyword line stores any script text being gathered and
// resets the section, while a line whose keyword columns are blank continues the section last
// opened. A type is pushed only when the next TYPE line or the end of the text closes it. The
// first bad line stops the parse, leaving its reason in error and the types already closed in
// types.
QStringList splitFields(const QString& value)
{
    QStringList fields;
    QString current;
    bool quoted = false;
    for (const QChar c : value) {
        // Quotes only toggle the quoted state and are dropped, so "a:b" in quotes gives the one
        // field a:b.
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (c == QLatin1Char(':') && !quoted) {
            fields << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last field is always added, so an empty value gives one empty field and "1:" gives "1"
    // and "".
    fields << current;
    return fields;
}

QString rightTrimmed(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

bool ConvRubr::parseRubric(const QString& value, Rubric& rubric, QString* error)
{
    const QStringList f = splitFields(value.trimmed());
    bool number = false;
    rubric = Rubric();
    rubric.number = qint16(f.value(0).trimmed().toInt(&number));
    // A missing or non-numeric number and a written zero both get this same refusal.
    if (!number || rubric.number == 0) {
        if (error)
            *error = QStringLiteral("Pas de numéro de rubrique nul !");
        return false;
    }
    rubric.name = f.value(1).trimmed();
    const QString letter = f.value(2).trimmed();
    // Only the first character of the type field counts, upper-cased; an empty field becomes a
    // blank.
    rubric.typeLetter = letter.isEmpty() ? QLatin1Char(' ') : letter.at(0).toUpper();
    rubric.size = f.value(3).trimmed();
    rubric.allowedBlocks = f.value(4).trimmed();
    rubric.tableReference = f.value(5).trimmed();
    // The format comes last: its own ":" (conditional formats) need no quotes.
    rubric.format = f.mid(6).join(QLatin1Char(':')).trimmed();
    return true;
}

ConvRubr::Description ConvRubr::parse(const QString& text)
{
    Description d;
    enum class Section { None, Menu, Script, TestScript, Rubrics };
    Section section = Section::None;
    ReportTypeEntry current;
    bool open = false;
    QStringList textLines;
    // Runs before every keyword and at the end, so that text gathered under SCRIPT or APERCU goes
    // to the type still current, joined with CR LF.
    auto closeText = [&] {
        if (section == Section::Script)
            current.defaultScript = textLines.join(QStringLiteral("\r\n"));
        else if (section == Section::TestScript)
            current.testScript = textLines.join(QStringLiteral("\r\n"));
        textLines.clear();
    };
    // The end of the text closes the last type as well; a description without any TYPE line gives
    // no types.
    auto closeType = [&] {
        if (open)
            d.types.push_back(current);
        current = ReportTypeEntry();
        open = false;
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().startsWith(QLatin1Char('\'')))
            continue;
        // For a line shorter than 7 characters, left() takes the whole line and rest is empty:
        // "TYPE" alone gives the keyword TYPE with an empty value.
        const QString keyword = line.left(7).trimmed().toUpper();
        const QString rest = line.mid(7);
        const QString value = rest.trimmed();
        auto fail = [&](const QString& why) {
            d.error = QStringLiteral("Buf :") + line + QLatin1Char(' ') + why;
        };
        if (keyword.isEmpty()) {
            switch (section) {
            case Section::Menu:
                if (!rest.trimmed().isEmpty())
                    d.menuLines << rightTrimmed(rest);
                break;
            case Section::Script:
            case Section::TestScript:
                // Script lines keep their indentation after column 7, and blank ones are kept too;
                // only trailing spaces go, whereas menu lines drop blank lines.
                textLines << rightTrimmed(rest);
                break;
            case Section::Rubrics:
                if (!value.isEmpty()) {
                    Rubric rubric;
                    QString why;
                    if (!parseRubric(value, rubric, &why)) {
                        d.error = why;
                        return d;
                    }
                    current.rubrics.push_back(rubric);
                }
                break;
            // Text under a keyword that opens no section (TYPE, NOM, LIMIT and so on) is an error;
            // blank lines are ignored.
            case Section::None:
                if (!value.isEmpty()) {
                    fail(QStringLiteral("Ligne sans mot-clé."));
                    return d;
                }
            }
            continue;
        }
        // Each keyword ends the section before it, so a NOM line after SCRIPT stops the script
        // text.
        closeText();
        section = Section::None;
        if (keyword == QLatin1String("MENU")) {
            section = Section::Menu;
            if (!value.isEmpty())
                d.menuLines << rightTrimmed(rest);
        } else if (keyword == QLatin1String("TYPE")) {
            closeType();
            current.code = value;
            open = true;
        } else if (!open && keyword != QLatin1String("MENU")) {
            fail(QStringLiteral("Mot-clé hors d'un type d'édition."));
            return d;
        } else if (keyword == QLatin1String("NOM")) {
            current.title = value;
        } else if (keyword == QLatin1String("EXEC")) {
            // These flags are -1 for yes and 0 for no, decided by the first letter only: ETIQ Oui
            // gives -1, while ETIQ Non or an empty value gives 0.
            current.scriptLock = value.startsWith(QLatin1Char('M'), Qt::CaseInsensitive) ? -1 : 0;
        } else if (keyword == QLatin1String("ECRAN")) {
            current.pageView = value.startsWith(QLatin1Char('V'), Qt::CaseInsensitive) ? -1 : 0;
        } else if (keyword == QLatin1String("ETIQ")) {
            current.labels = value.startsWith(QLatin1Char('O'), Qt::CaseInsensitive) ? -1 : 0;
        } else if (keyword == QLatin1String("PAYSAG")) {
            current.landscape = value.startsWith(QLatin1Char('O'), Qt::CaseInsensitive) ? -1 : 0;
        } else if (keyword == QLatin1String("LIMIT")) {
            bool number = false;
            const int limit = value.toInt(&number);
            // The limit must fit a qint16, so 40000, -1 and 12a are all refused.
            if (!number || limit < 0 || limit > 32767) {
                fail(QStringLiteral("Limite incorrecte."));
                return d;
            }
            current.maxSets = qint16(limit);
        } else if (keyword == QLatin1String("SCRIPT") || keyword == QLatin1String("APERCU")) {
            section = keyword == QLatin1String("SCRIPT") ? Section::Script : Section::TestScript;
            if (!value.isEmpty())
                textLines << rightTrimmed(rest);
        } else if (keyword == QLatin1String("TABLE")) {
            current.table = value;
        } else if (keyword == QLatin1String("RUBRIQ")) {
            section = Section::Rubrics;
            if (!value.isEmpty()) {
                Rubric rubric;
                QString why;
                if (!parseRubric(value, rubric, &why)) {
                    d.error = why;
                    return d;
                }
                current.rubrics.push_back(rubric);
            }
        } else {
            fail(QStringLiteral("Mot-clé inconnu."));
            return d;
        }
    }
    closeText();
    closeType();
    return d;
}

QString ConvRubr::readOemFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Fichier ") + path + QStringLiteral(" introuvable.");
        // Failing to open the file is the only error reported here; an empty file gives an empty
        // text and no error.
        return {};
    }
    return win::fromCp850(file.readAll());
}

QString ConvRubr::convertText(const QString& text, const QString& resultPath)
{
    const Description d = parse(text);
    // A parse error stops the conversion before anything is written.
    if (!d.ok())
        return d.error;
    return RubricCatalogue::write(resultPath, d.menuLines, d.types);
}

QString ConvRubr::convertFile(const QString& descriptionPath, const QString& resultPath)
{
    QString error;
    const QString text = readOemFile(descriptionPath, &error);
    if (!error.isEmpty())
        return error;
    return convertText(text, resultPath);
}

} // namespace fo::report
