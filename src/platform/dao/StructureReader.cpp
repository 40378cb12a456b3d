// Reads the text form of a reference structure.
#include "StructureReader.h"

#include <QFile>
#include <QRegularExpression>

namespace fo::dao {

// Linear, case-insensitive search that returns the first match or null; the parser relies on it to
// refuse a second table whose name differs only by case.
const TableDef* Structure::table(const QString& name) const
{
    for (const TableDef& t : tables)
        if (t.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

namespace {

// Raised by the parsing helpers, caught in parseInto to prefix the line number, and caught again
// by the read functions to become the error text.
struct ParseError {
    QString message;
};

// Splits at blanks outside double quotes; quotes kept.
QStringList words(const QString& line)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    // A doubled quote inside quotes is kept as two quotes and does not close the quote: "a ""b""
    // c" x gives the two words "a ""b"" c" and x.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cur += QStringLiteral("\"\"");
                ++i;
                continue;
            }
            quoted = !quoted;
            cur += c;
        } else if (c.isSpace() && !quoted) {
            if (!cur.isEmpty())
                out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (quoted)
        throw ParseError{QStringLiteral("guillemet non fermé")};
    if (!cur.isEmpty())
        out << cur;
    return out;
}

QString unquote(const QString& v)
{
    // Only a word that both starts and ends with a quote is stripped, and its doubled quotes
    // become single: "a""b" gives a"b, while a lone quote is returned unchanged.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        return v.mid(1, v.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return v;
}

Property parseProperty(const QStringList& w, const QString& line)
{
    // The expected form is prop, name, type, value, so four words are needed for a value to exist.
    if (w.size() < 4)
        throw ParseError{QStringLiteral("propriété incomplète")};
    Property p;
    p.Name = w[1];
    p.Type = typeFromName(w[2]);
    if (p.Type == 0)
        throw ParseError{QStringLiteral("type de propriété inconnu : ") + w[2]};
    // The value is the rest of the line after the type.
    const qsizetype at = line.indexOf(w[2], line.indexOf(w[1]) + w[1].size()) + w[2].size();
    // The value is cut from the line rather than taken from the words, so blanks inside an
    // unquoted value survive: prop Title Text Hello world gives Hello world.
    const QString raw = line.mid(at).trimmed();
    const QString text = unquote(raw);
    bool ok = true;
    switch (p.Type) {
    case dbText:
    case dbMemo: p.Value = vb::Variant(text); break;
    case dbBoolean: {
        // Booleans are read from the raw text, so a quoted "true" is refused.
        const QString t = raw.toLower();
        if (t == QLatin1String("true") || t == QLatin1String("-1") || t == QLatin1String("yes"))
            p.Value = vb::Variant(true);
        else if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
            p.Value = vb::Variant(false);
        else
            ok = false;
        break;
    }
    case dbByte:
    // A byte is read as a 16-bit number too; a value out of that range, such as 40000, makes
    // toShort fail and the property is refused.
    case dbInteger: p.Value = vb::Variant(int16_t(text.toShort(&ok))); break;
    case dbLong: p.Value = vb::Variant(int32_t(text.toInt(&ok))); break;
    case dbSingle:
    case dbDouble: p.Value = vb::Variant(text.toDouble(&ok)); break;
    case dbCurrency: {
        auto c = vb::Currency::parse(text);
        ok = c.has_value();
        if (ok)
            p.Value = vb::Variant(*c);
        break;
    }
    // A date is written as a number and passed as such to vb::Date.
    case dbDate: p.Value = vb::Variant(vb::Date(text.toDouble(&ok))); break;
    default: ok = false;
    }
    if (!ok)
        throw ParseError{QStringLiteral("valeur de propriété incorrecte : ") + raw};
    return p;
}

Field parseField(const QStringList& w)
{
    // The expected form is field, name, type with an optional size in parentheses, then options.
    if (w.size() < 3)
        throw ParseError{QStringLiteral("champ incomplet")};
    static const QRegularExpression typeRe(QStringLiteral("^(\\w+)(?:\\((\\d+)\\))?$"));
    auto m = typeRe.match(w[2]);
    const int type = m.hasMatch() ? typeFromName(m.captured(1)) : 0;
    if (type == 0)
        throw ParseError{QStringLiteral("type de champ inconnu : ") + w[2]};
    // A text field without a size gets 50, any other type 0: Text(20) gives 20, Text gives 50,
    // Long gives 0.
    Field f(w[1], type, m.captured(2).isEmpty() ? (type == dbText ? 50 : 0) : m.captured(2).toInt());
    for (int i = 3; i < w.size(); ++i) {
        const QString opt = w[i];
        if (opt.compare(QLatin1String("counter"), Qt::CaseInsensitive) == 0)
            f.Attributes |= dbAutoIncrField;
        else if (opt.compare(QLatin1String("required"), Qt::CaseInsensitive) == 0)
            f.Required = true;
        else if (opt.compare(QLatin1String("zerolength"), Qt::CaseInsensitive) == 0)
            f.AllowZeroLength = true;
        else if (opt.startsWith(QLatin1String("default="), Qt::CaseInsensitive))
            f.DefaultValue = opt.mid(8);
        else
            throw ParseError{QStringLiteral("option de champ inconnue : ") + opt};
    }
    return f;
}

Index parseIndex(const QString& line)
{
    // The expected form is index, name, options, then after a colon the fields separated by
    // commas, each optionally followed by asc or desc.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        throw ParseError{QStringLiteral("index sans champs")};
    const QStringList head = line.left(colon).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (head.size() < 2)
        throw ParseError{QStringLiteral("index sans nom")};
    Index x;
    x.Name = head[1];
    for (int i = 2; i < head.size(); ++i) {
        const QString opt = head[i].toLower();
        if (opt == QLatin1String("primary"))
            x.Primary = true;
        else if (opt == QLatin1String("unique"))
            x.Unique = true;
        else if (opt == QLatin1String("ignorenulls"))
            x.IgnoreNulls = true;
        else if (opt == QLatin1String("required"))
            x.Required = true;
        else
            throw ParseError{QStringLiteral("option d'index inconnue : ") + head[i]};
    }
    for (const QString& part : line.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList p = part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (p.isEmpty())
            continue;
        IndexField f{p[0], p.size() > 1 && p[1].compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0};
        // A second word must be asc or desc and a third is refused: "Code desc" is descending,
        // "Code up" and "Code desc x" are errors.
        if (p.size() > 2 || (p.size() == 2 && !f.Descending && p[1].compare(QLatin1String("asc"), Qt::CaseInsensitive) != 0))
            throw ParseError{QStringLiteral("champ d'index incorrect : ") + part.trimmed()};
        x.Fields.push_back(f);
    }
    if (x.Fields.empty())
        throw ParseError{QStringLiteral("index sans champs")};
    return x;
}

Relation parseRelation(const QString& line)
{
    // The expected form is relation name : T.a, T.b -> U.x, U.y followed by options.
    static const QRegularExpression re(QStringLiteral("^relation\\s+(\\S+)\\s*:\\s*(.+?)\\s*->\\s*(.+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    auto m = re.match(line.trimmed());
    if (!m.hasMatch())
        throw ParseError{QStringLiteral("relation incorrecte")};
    Relation r;
    r.Name = m.captured(1);
    const QStringList left = m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList right = m.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Options follow the last field of the right side.
    QStringList lastWords = right.last().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The options are the words after the first one, so the last field itself cannot contain
    // blanks.
    right.last() = lastWords.takeFirst();
    for (const QString& opt : lastWords) {
        const QString o = opt.toLower();
        if (o == QLatin1String("cascade-update"))
            r.Attributes |= dbRelationUpdateCascade;
        else if (o == QLatin1String("cascade-delete"))
            r.Attributes |= dbRelationDeleteCascade;
        else if (o == QLatin1String("dont-enforce"))
            r.Attributes |= dbRelationDontEnforce;
        else if (o == QLatin1String("unique"))
            r.Attributes |= dbRelationUnique;
        else
            throw ParseError{QStringLiteral("option de relation inconnue : ") + opt};
    }
    // Fields pair up by position, so both sides need the same count.
    if (left.size() != right.size())
        throw ParseError{QStringLiteral("relation : nombres de champs différents")};
    for (qsizetype i = 0; i < left.size(); ++i) {
        const QString l = left[i].trimmed(), rr = right[i].trimmed();
        if (!l.contains(QLatin1Char('.')) || !rr.contains(QLatin1Char('.')))
            throw ParseError{QStringLiteral("relation : champ sans table")};
        // Each pair overwrites Table and ForeignTable, so the tables named in the last pair are
        // the ones kept.
        r.Table = l.section(QLatin1Char('.'), 0, 0);
        r.ForeignTable = rr.section(QLatin1Char('.'), 0, 0);
        r.Fields.push_back({l.section(QLatin1Char('.'), 1), rr.section(QLatin1Char('.'), 1)});
    }
    return r;
}

void parseInto(Structure& s, const QString& text)
{
    enum class Scope { Database, Table, Field, Index };
    Scope scope = Scope::Database;
    // The indentation of the last field or index line; a prop indented deeper than it belongs to
    // that element.
    int elementIndent = -1;
    TableDef* table = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        // Indentation is the count of leading blank characters, a tab counting as one: four spaces
        // before field give 4.
        const int indent = int(line.size() - QString(line).remove(QRegularExpression(QStringLiteral("^\\s+"))).size());
        try {
            const QStringList w = words(trimmed);
            // The first word always exists: the trimmed line is not empty, and an unclosed quote
            // has already raised.
            const QString kw = w[0].toLower();
            if (kw == QLatin1String("database")) {
                if (w.size() != 2)
                    throw ParseError{QStringLiteral("nom de base attendu")};
                s.name = w[1];
                scope = Scope::Database;
                table = nullptr;
            } else if (kw == QLatin1String("table")) {
                if (w.size() != 2)
                    throw ParseError{QStringLiteral("nom de table attendu")};
                if (s.table(w[1]))
                    throw ParseError{QStringLiteral("table en double : ") + w[1]};
                s.tables.push_back(TableDef{});
                // The pointer into tables is taken again after each push_back, so a reallocation
                // caused by a later table never leaves it dangling.
                table = &s.tables.back();
                table->Name = w[1];
                scope = Scope::Table;
            } else if (kw == QLatin1String("field")) {
                // A field needs an open table and some indentation; a database or relation line
                // closes the table, so fields after one need a new table line.
                if (!table || indent == 0)
                    throw ParseError{QStringLiteral("champ hors d'une table")};
                Field f = parseField(w);
                if (table->field(f.Name))
                    throw ParseError{QStringLiteral("champ en double : ") + f.Name};
                // Positions follow the order in the file, starting at 0.
                f.OrdinalPosition = int(table->Fields.size());
                table->Fields.push_back(f);
                scope = Scope::Field;
                elementIndent = indent;
            } else if (kw == QLatin1String("index")) {
                if (!table || indent == 0)
                    throw ParseError{QStringLiteral("index hors d'une table")};
                Index x = parseIndex(trimmed);
                // An index may name only fields declared above it in the same table.
                for (const IndexField& f : x.Fields)
                    if (!table->field(f.Name))
                        throw ParseError{QStringLiteral("champ d'index inconnu : ") + f.Name};
                table->Indexes.push_back(x);
                scope = Scope::Index;
                elementIndent = indent;
            } else if (kw == QLatin1String("relation")) {
                s.relations.push_back(parseRelation(trimmed));
                scope = Scope::Database;
                table = nullptr;
            } else if (kw == QLatin1String("prop")) {
                Property p = parseProperty(w, trimmed);
                std::vector<Property>* target = &s.properties;
                // A prop at the left margin, or with no table open, goes to the database.
                // Otherwise, with a field at indent 2, a prop at 4 goes to that field and one at 2
                // goes to the table.
                if (indent > 0 && table) {
                    if ((scope == Scope::Field || scope == Scope::Index) && indent > elementIndent)
                        target = scope == Scope::Field ? &table->Fields.back().Properties : &table->Indexes.back().Properties;
                    else
                        target = &table->Properties;
                }
                if (findProperty(*target, p.Name))
                    throw ParseError{QStringLiteral("propriété en double : ") + p.Name};
                target->push_back(p);
            } else {
                throw ParseError{QStringLiteral("mot inconnu : ") + w[0]};
            }
        } catch (const ParseError& e) {
            // Line numbers start at 1 and count blank and comment lines too.
            throw ParseError{QStringLiteral("ligne %1 : %2").arg(n + 1).arg(e.message)};
        }
    }
}

// Run after all the text is parsed, so a relation may name tables declared below it or, with
// several files, in another file.
void checkRelations(const Structure& s)
{
    for (const Relation& r : s.relations) {
        const TableDef* p = s.table(r.Table);
        const TableDef* f = s.table(r.ForeignTable);
        if (!p || !f)
            throw ParseError{QStringLiteral("relation %1 : table inconnue").arg(r.Name)};
        for (const RelationField& x : r.Fields)
            if (!p->field(x.Name) || !f->field(x.ForeignName))
                throw ParseError{QStringLiteral("relation %1 : champ inconnu").arg(r.Name)};
    }
}

} // namespace

std::optional<Structure> StructureReader::read(const QString& text, QString* error)
{
    Structure s;
    try {
        // The relations are checked only when the whole text parsed.
        parseInto(s, text);
        checkRelations(s);
    } catch (const ParseError& e) {
        if (error)
            *error = e.message;
        return std::nullopt;
    }
    return s;
}

std::optional<Structure> StructureReader::readFile(const QString& path, QString* error)
{
    return readFiles({path}, error);
}

// All files fill one structure in the given order, so a table declared in two files is refused as
// a duplicate; each file starts again outside any table, since the scope lives in parseInto.
std::optional<Structure> StructureReader::readFiles(const QStringList& paths, QString* error)
{
    Structure s;
    for (const QString& path : paths) {
        QFile f(path);
        // The first file that cannot be opened or parsed stops the reading, with the path at the
        // start of the message.
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("%1 : fichier illisible").arg(path);
            return std::nullopt;
        }
        try {
            parseInto(s, QString::fromUtf8(f.readAll()));
        } catch (const ParseError& e) {
            if (error)
                *error = path + QStringLiteral(", ") + e.message;
            return std::nullopt;
        }
    }
    try {
        // A relation error is reported without a path, as it may involve tables from several
        // files.
        checkRelations(s);
    } catch (const ParseError& e) {
        if (error)
            *error = e.message;
        return std::nullopt;
    }
    return s;
}

} // namespace fo::dao
