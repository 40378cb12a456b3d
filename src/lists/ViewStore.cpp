/*
 * Keeps the list window's named views in SysVues: each holds a SELECT statement and its
 * presentation (widths, titles, formats, totals, colour rules, fixed columns, lines per record).
 * The list parts are stored as tab-terminated escaped entries. A ViewStore is bound to one view
 * type; rows are read through readRecord, which tolerates absent columns. Every write first asks
 * ListRestriction, a process-wide flag plus an optional right check, then positions on the row
 * through the Primaire index. It turns any RuntimeError into a ViewWrite with a message and a
 * title. The free helpers encode entries, realign them when the column list changes, and merge
 * presentations.
 */
#include "ViewStore.h"

#include "ColumnEdit.h"
#include "ListQueryServices.h"
#include "SqlText.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/RuntimeError.h"

namespace fo::lists {

using dao::Recordset;
using vb::Variant;

namespace {

// Starts an escape pair in stored view text. The character after it picks tab, line feed, carriage
// return, or the marker itself ("1").
constexpr QChar Escape = QChar(0x01);
const QString UpdateTitle = QStringLiteral("Mise à jour");

QString textOf(Recordset& rs, const QString& field)
{
    // When the recordset lists its fields, a column absent from the list reads as empty rather
    // than being looked up, so tables without the newer columns still load. Null also reads as
    // empty.
    if (!rs.Fields().empty()) {
        bool present = false;
        for (const dao::Field& f : rs.Fields())
            present = present || f.Name.compare(field, Qt::CaseInsensitive) == 0;
        if (!present)
            return {};
    }
    const Variant v = rs.value(field);
    return v.isNull() ? QString() : v.toString();
}

int intOf(Recordset& rs, const QString& field, int fallback)
{
    const QString t = textOf(rs, field);
    // Missing or empty text gives the fallback; any other text goes through vb::Val.
    return t.isEmpty() ? fallback : int(vb::Val(t));
}

bool boolOf(Recordset& rs, const QString& field)
{
    const Variant v = rs.value(field);
    // Null counts as false.
    return !v.isNull() && vb::CBool(v);
}

ViewRecord readRecord(Recordset& rs)
{
    ViewRecord r;
    // ID is read without the presence check, so every row source must carry it.
    r.id = int(rs.value(QStringLiteral("ID")).toLong());
    r.type = textOf(rs, QStringLiteral("TypeVue"));
    r.table = textOf(rs, QStringLiteral("Table"));
    r.name = textOf(rs, QStringLiteral("Nom"));
    r.modifiable = boolOf(rs, QStringLiteral("Modifiable"));
    r.initial = boolOf(rs, QStringLiteral("Défaut"));
    r.sql = textOf(rs, QStringLiteral("Sql"));
    r.widths = textOf(rs, QStringLiteral("Largeurs"));
    r.titles = textOf(rs, QStringLiteral("Titres"));
    r.formats = textOf(rs, QStringLiteral("Formats"));
    r.colours = textOf(rs, QStringLiteral("Couleurs"));
    r.totalisable = textOf(rs, QStringLiteral("TotalisableCol"));
    r.fixedColumns = intOf(rs, QStringLiteral("ColFixe"), 0);
    r.paramType = textOf(rs, QStringLiteral("ParamType"));
    r.paramNum = intOf(rs, QStringLiteral("ParamNum"), 0);
    r.linesPerRecord = intOf(rs, QStringLiteral("nLigParEnreg"), 1);
    // Values outside 1 to 20, including a stored 0, fall back to 1. savePresentation clamps to the
    // same range when writing.
    if (r.linesPerRecord < 1 || r.linesPerRecord > 20)
        r.linesPerRecord = 1;
    return r;
}

bool hasField(Recordset& rs, const QString& name)
{
    for (const dao::Field& f : rs.Fields())
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ViewLockMessage supplies the text for the error numbers it knows; for any other error the
// description is shown behind "!#".
ViewWrite failure(const vb::RuntimeError& e)
{
    ViewWrite w;
    w.title = UpdateTitle;
    w.message = ViewLockMessage(e.number());
    if (w.message.isEmpty())
        w.message = QStringLiteral("!#") + e.description();
    return w;
}

// The rights' own refusal, as every option shows it.
const QString ForbiddenText = QStringLiteral("!#L'accès à cette option ne@vous est pas autorisé.");
const QString RightTitle = QStringLiteral("Droit d'accès");

ViewWrite refused(const QString& message, const QString& title = UpdateTitle)
{
    ViewWrite w;
    w.message = message;
    w.title = title;
    return w;
}

} // namespace

namespace {
// These function-local statics are shared by every ViewStore in the process. The flag starts false
// and the check starts empty.
bool& restriction()
{
    static bool restricted = false;
    return restricted;
}

std::function<bool()>& rightCheck()
{
    static std::function<bool()> check;
    return check;
}
} // namespace

void SetListRestriction(bool restricted)
{
    restriction() = restricted;
}

void SetListRightCheck(std::function<bool()> granted)
{
    rightCheck() = std::move(granted);
}

bool ListRestriction()
{
    // Restricted when the flag is set, or when an installed check returns false. With no check
    // installed, only the flag counts.
    return restriction() || (rightCheck() && !rightCheck()());
}

QString EscapeViewText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The marker itself is escaped first so that decoding can tell it apart. Tab and line
        // breaks are escaped so they never clash with the tab that ends each entry or the line
        // feeds that split a colour rule.
        if (c == Escape)
            out += QString(Escape) + QLatin1Char('1');
        else if (c == QLatin1Char('\t'))
            out += QString(Escape) + QLatin1Char('t');
        else if (c == QLatin1Char('\n'))
            out += QString(Escape) + QLatin1Char('n');
        else if (c == QLatin1Char('\r'))
            out += QString(Escape) + QLatin1Char('r');
        else
            out += c;
    }
    return out;
}

QString UnescapeViewText(const QString& text)
{
    // Text without the marker is returned as it is.
    if (!text.contains(Escape))
        return text;
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // A marker at the very end has no code after it and is copied unchanged.
        if (text[i] != Escape || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const QChar code = text[++i];
        // Any code other than t, n or r decodes to the marker, which covers the "1" written by
        // EscapeViewText.
        out += code == QLatin1Char('t') ? QChar('\t')
            : code == QLatin1Char('n')  ? QChar('\n')
            : code == QLatin1Char('r')  ? QChar('\r')
                                        : Escape;
    }
    return out;
}

// Every entry, even the last, is followed by a tab: ["a", ""] gives "a\t\t" and an empty list
// gives "".
QString JoinViewEntries(const QStringList& entries)
{
    QString out;
    for (const QString& e : entries)
        out += EscapeViewText(e) + QLatin1Char('\t');
    return out;
}

QStringList SplitViewEntries(const QString& stored, int limit)
{
    QStringList entries = stored.split(QLatin1Char('\t'));
    // The piece after the last tab is discarded because each entry ends with one. "a\tb\t" gives
    // ["a", "b"], and "" gives no entries.
    entries.removeLast();
    // At most limit entries are kept.
    if (entries.size() > limit)
        entries = entries.mid(0, limit);
    for (QString& e : entries)
        e = UnescapeViewText(e);
    return entries;
}

QString SerialiseColourRules(const std::vector<ColourRule>& rules)
{
    QString out;
    for (const ColourRule& r : rules) {
        // Rules with a blank field are skipped. Each kept rule is field, relation and value
        // separated by line feeds, then the colour number and a tab. The parts are escaped, so a
        // line feed typed in a value cannot cut the rule.
        if (r.field.trimmed().isEmpty())
            continue;
        out += EscapeViewText(r.field) + QLatin1Char('\n') + EscapeViewText(r.relation) + QLatin1Char('\n')
            + EscapeViewText(r.value) + QLatin1Char('\n') + QString::number(r.colour) + QLatin1Char('\t');
    }
    return out;
}

ViewRecord ReadViewRecord(dao::Recordset& row)
{
    return readRecord(row);
}

ViewPresentation LookOfView(const ViewRecord& view)
{
    ViewPresentation look;
    look.widths = SplitViewEntries(view.widths);
    look.titles = SplitViewEntries(view.titles);
    look.formats = SplitViewEntries(view.formats);
    look.totalisable = SplitViewEntries(view.totalisable);
    look.colours = ParseColourRules(view.colours);
    look.fixedColumns = view.fixedColumns;
    look.linesPerRecord = view.linesPerRecord;
    return look;
}

bool SameLook(const ViewPresentation& a, const ViewPresentation& b)
{
    // Colour rules are compared by their serialised text, so blank-field rules are ignored and
    // rule order matters.
    return a.widths == b.widths && a.titles == b.titles && a.formats == b.formats && a.totalisable == b.totalisable
        && SerialiseColourRules(a.colours) == SerialiseColourRules(b.colours) && a.fixedColumns == b.fixedColumns
        && a.linesPerRecord == b.linesPerRecord;
}

// Each part is merged three ways. A part still equal to first (as it was first read) was untouched
// here and takes theirs; a part changed here keeps the new value. If only the widths changed, the
// widths stay and every other part comes from theirs.
ViewPresentation KeepTheirUntouchedLook(ViewPresentation now, const ViewPresentation& first, const ViewPresentation& theirs)
{
    if (now.widths == first.widths)
        now.widths = theirs.widths;
    if (now.titles == first.titles)
        now.titles = theirs.titles;
    if (now.formats == first.formats)
        now.formats = theirs.formats;
    if (now.totalisable == first.totalisable)
        now.totalisable = theirs.totalisable;
    if (SerialiseColourRules(now.colours) == SerialiseColourRules(first.colours))
        now.colours = theirs.colours;
    if (now.fixedColumns == first.fixedColumns)
        now.fixedColumns = theirs.fixedColumns;
    if (now.linesPerRecord == first.linesPerRecord)
        now.linesPerRecord = theirs.linesPerRecord;
    return now;
}

// Each new column item takes the entry of the first unused old item with the same text, ignoring
// case; a column with no match gets an empty entry. Old "a, b" with titles ["A", "B"] and new "b,
// c" gives ["B", ""].
QString RealignViewEntries(const QString& stored, const QString& oldSql, const QString& newSql)
{
    const QStringList entries = SplitViewEntries(stored);
    const QStringList before = ColumnItems(oldSql);
    const QStringList after = ColumnItems(newSql);
    QStringList out;
    // Stops two identical new items from both taking the same old entry.
    std::vector<bool> used(size_t(before.size()), false);
    for (const QString& item : after) {
        QString entry;
        for (int i = 0; i < before.size(); ++i)
            if (!used[size_t(i)] && before[i].compare(item, Qt::CaseInsensitive) == 0) {
                used[size_t(i)] = true;
                entry = i < entries.size() ? entries[i] : QString();
                break;
            }
        out << entry;
    }
    return JoinViewEntries(out);
}

ViewStore::ViewStore(dao::Database& database, QString type)
    : m_db(database)
    , m_type(std::move(type))
{
}

std::vector<ViewRecord> ViewStore::views() const
{
    std::vector<ViewRecord> out;
    // The type is quoted by JetQuote; rows come back ordered by name, then ID.
    auto rs = m_db.OpenRecordset(QStringLiteral("SELECT * FROM SysVues WHERE TypeVue = ")
            + jet::JetQuote::text(m_type) + QStringLiteral(" ORDER BY Nom, ID"),
        dao::dbOpenSnapshot);
    while (!rs->isEOF()) {
        out.push_back(readRecord(*rs));
        rs->MoveNext();
    }
    return out;
}

bool ViewStore::find(int id, ViewRecord& out) const
{
    auto rs = m_db.OpenRecordset(QStringLiteral("SysVues"), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("Primaire"));
    rs->Seek(QStringLiteral("="), id);
    if (rs->NoMatch())
        return false;
    out = readRecord(*rs);
    // A row found by ID but of another type gives false, although out has already been filled.
    return out.type.compare(m_type, Qt::CaseInsensitive) == 0;
}

// Returns empty text when the SQL passes. Otherwise it returns a message holding the error number
// and description, and stores the number in errorNumber when one is given. The statement must
// split into a SELECT with a FROM, and the connection must see the translated text as a single
// read-only statement.
QString ViewStore::CheckViewSql(dao::Database& database, const QString& sql, int* errorNumber)
{
    try {
        const SqlClauses parts = SplitSqlClauses(NormaliseListSql(sql));
        if (!parts.hasSelect || parts.from.isEmpty())
            throw vb::RuntimeError(
                3129, QStringLiteral("Une vue n'est faite que d'une requête de sélection."));
        // Parameters are declared, not known: they are tried as Null.
        std::vector<QueryParameter> parameters = ParseParameterDeclarations(parts.parameters);
        // Only the substitution uses the declarations. The text that is translated and prepared
        // starts from the original SQL, not the normalised one used for splitting.
        const QString text = parameters.empty() ? sql : SubstituteQueryParameters(sql, parameters);
        const QString translated = database.prepareDialect(text);
        if (!database.connection().isSingleReadOnly(translated))
            throw vb::RuntimeError(
                3129, QStringLiteral("Une vue n'est faite que d'une requête de sélection."));
        database.connection().prepare(translated);
        return {};
    } catch (const vb::RuntimeError& e) {
        if (errorNumber)
            *errorNumber = e.number();
        return QStringLiteral("!#Erreur dans la formulation de la requête.\r\rRéférence ")
            + QString::number(e.number()) + QLatin1Char('\r') + e.description();
    }
}

// Setting true clears Défaut on every other view of the type in the same transaction, so one view
// per type is left flagged. Setting false changes only this row.
ViewWrite ViewStore::setInitial(int id, bool initial)
{
    if (ListRestriction())
        return refused(ForbiddenText, RightTitle);
    dao::Workspace& ws = m_db.workspace();
    ws.BeginTrans();
    try {
        auto rs = m_db.OpenRecordset(QStringLiteral("SysVues"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Primaire"));
        rs->Seek(QStringLiteral("="), id);
        if (rs->NoMatch())
            throw vb::RuntimeError(3167, QStringLiteral("Enregistrement supprimé."));
        if (initial) {
            m_db.Execute(QStringLiteral("UPDATE SysVues SET [Défaut] = False WHERE TypeVue = ")
                + jet::JetQuote::text(m_type) + QStringLiteral(" AND ID <> ") + QString::number(id));
        }
        rs->Seek(QStringLiteral("="), id);
        rs->Edit();
        rs->setValue(QStringLiteral("Défaut"), Variant(initial));
        rs->Update();
        ws.CommitTrans();
        ViewWrite w;
        w.ok = true;
        w.id = id;
        return w;
    } catch (const vb::RuntimeError& e) {
        // A failing rollback is swallowed so the error that caused it is the one reported.
        try {
            ws.Rollback();
        } catch (const vb::RuntimeError&) {
        }
        return failure(e);
    }
}

// A negative id adds a view; otherwise that row is edited. sqlRead, when given, is the SQL read
// earlier; if the row now holds different SQL, the edit is refused as changed by another user.
ViewWrite ViewStore::writeView(
    int id, const QString& name, const QString& sql, const QString& table, const std::optional<QString>& sqlRead)
{
    if (ListRestriction())
        return refused(ForbiddenText, RightTitle);
    int number = 0;
    const QString error = CheckViewSql(m_db, sql, &number);
    if (!error.isEmpty())
        return refused(error, QStringLiteral("Formulation incorrecte"));
    const bool reserved = name.trimmed().compare(QStringLiteral("Standard"), Qt::CaseInsensitive) == 0;
    // "Standard" in any case is stored as an empty name, which is how the built-in view is kept.
    const QString stored = reserved ? QString() : name.trimmed().left(50);
    // An empty name is the built-in view's: another view taking it would make a second one.
    const QString reservedName
        = QStringLiteral("!# 'Standard' est un nom de vue réservé !@Vous devez en choisir un différent.");
    try {
        auto rs = m_db.OpenRecordset(QStringLiteral("SysVues"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Primaire"));
        if (id >= 0) {
            rs->Seek(QStringLiteral("="), id);
            if (rs->NoMatch())
                throw vb::RuntimeError(3167, QStringLiteral("Enregistrement supprimé."));
            const ViewRecord old = readRecord(*rs);
            if (!old.modifiable)
                return refused(QStringLiteral("!#Cette vue ne peut pas être modifiée."));
            if (sqlRead && old.sql != *sqlRead)
                throw vb::RuntimeError(3197, QStringLiteral("Données modifiées par un autre utilisateur."));
            // A named view cannot be renamed to Standard, but the built-in view, whose stored name
            // is already empty, can be saved again.
            if (stored.isEmpty() && !old.name.isEmpty())
                return refused(reservedName, QString());
            rs->Edit();
            // Titles, formats and widths follow the columns only when the column items changed;
            // otherwise they are left as stored.
            if (ColumnItems(old.sql) != ColumnItems(sql)) {
                rs->setValue(QStringLiteral("Titres"), Variant(RealignViewEntries(old.titles, old.sql, sql)));
                rs->setValue(
                    QStringLiteral("Formats"), Variant(RealignViewEntries(old.formats, old.sql, sql)));
                rs->setValue(
                    QStringLiteral("Largeurs"), Variant(RealignViewEntries(old.widths, old.sql, sql)));
                if (hasField(*rs, QStringLiteral("TotalisableCol")))
                    rs->setValue(QStringLiteral("TotalisableCol"),
                        Variant(RealignViewEntries(old.totalisable, old.sql, sql)));
            }
        } else {
            if (stored.isEmpty())
                return refused(reservedName, QString());
            rs->AddNew();
            rs->setValue(QStringLiteral("Défaut"), Variant(false));
        }
        // Table is cut to 30 characters, and every saved view becomes modifiable.
        rs->setValue(QStringLiteral("Table"), Variant(table.left(30)));
        rs->setValue(QStringLiteral("TypeVue"), Variant(m_type));
        rs->setValue(QStringLiteral("Nom"), Variant(stored));
        rs->setValue(QStringLiteral("Modifiable"), Variant(true));
        rs->setValue(QStringLiteral("Sql"), Variant(sql));
        rs->Update();
        ViewWrite w;
        w.ok = true;
        // Moves to the row just written to read its ID, which a new row only gets from the
        // database.
        rs->setBookmark(rs->LastModified());
        w.id = int(rs->value(QStringLiteral("ID")).toLong());
        return w;
    } catch (const vb::RuntimeError& e) {
        return failure(e);
    }
}

ViewWrite ViewStore::copyView(int id)
{
    if (ListRestriction())
        return refused(ForbiddenText, RightTitle);
    try {
        ViewRecord v;
        if (!find(id, v))
            throw vb::RuntimeError(3167, QStringLiteral("Enregistrement supprimé."));
        // The copy is modifiable and never the initial view. If the name plus " (Copie)" exceeds
        // 50 characters, the stored name is reused; a 45-character name gives 53, so it keeps the
        // original.
        const QString copied = v.displayName() + QStringLiteral(" (Copie)");
        auto rs = m_db.OpenRecordset(QStringLiteral("SysVues"), dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("TypeVue"), Variant(m_type));
        rs->setValue(QStringLiteral("Table"), Variant(v.table));
        rs->setValue(QStringLiteral("Nom"), Variant(copied.size() <= 50 ? copied : v.name));
        rs->setValue(QStringLiteral("Modifiable"), Variant(true));
        rs->setValue(QStringLiteral("Défaut"), Variant(false));
        rs->setValue(QStringLiteral("Sql"), Variant(v.sql));
        rs->setValue(QStringLiteral("Largeurs"), Variant(v.widths));
        rs->setValue(QStringLiteral("Titres"), Variant(v.titles));
        rs->setValue(QStringLiteral("Formats"), Variant(v.formats));
        rs->setValue(QStringLiteral("Couleurs"), Variant(v.colours));
        rs->setValue(QStringLiteral("ColFixe"), Variant(int32_t(v.fixedColumns)));
        rs->setValue(QStringLiteral("ParamType"), Variant(v.paramType));
        rs->setValue(QStringLiteral("ParamNum"), Variant(int32_t(v.paramNum)));
        if (hasField(*rs, QStringLiteral("TotalisableCol")))
            rs->setValue(QStringLiteral("TotalisableCol"), Variant(v.totalisable));
        if (hasField(*rs, QStringLiteral("nLigParEnreg")))
            rs->setValue(QStringLiteral("nLigParEnreg"), Variant(int32_t(v.linesPerRecord)));
        rs->Update();
        rs->setBookmark(rs->LastModified());
        ViewWrite w;
        w.ok = true;
        w.id = int(rs->value(QStringLiteral("ID")).toLong());
        return w;
    } catch (const vb::RuntimeError& e) {
        return failure(e);
    }
}

ViewWrite ViewStore::deleteView(int id)
{
    if (ListRestriction())
        return refused(ForbiddenText, RightTitle);
    try {
        auto rs = m_db.OpenRecordset(QStringLiteral("SysVues"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Primaire"));
        rs->Seek(QStringLiteral("="), id);
        if (rs->NoMatch())
            throw vb::RuntimeError(3167, QStringLiteral("Enregistrement supprimé."));
        // Views marked not modifiable cannot be deleted.
        if (!readRecord(*rs).modifiable)
            return refused(QStringLiteral("!#Cette vue ne peut pas être supprimée."));
        rs->Delete();
        ViewWrite w;
        w.ok = true;
        w.id = id;
        return w;
    } catch (const vb::RuntimeError& e) {
        return failure(e);
    }
}

ViewWrite ViewStore::savePresentation(int id, const ViewPresentation& p)
{
    if (ListRestriction())
        return refused(ForbiddenText, RightTitle);
    try {
        auto rs = m_db.OpenRecordset(QStringLiteral("SysVues"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Primaire"));
        rs->Seek(QStringLiteral("="), id);
        // A missing or unmodifiable row gives a refusal with an empty message and the update
        // title, not an error.
        if (rs->NoMatch())
            return refused({});
        const ViewRecord stored = readRecord(*rs);
        if (!stored.modifiable)
            return refused({});
        if (p.sqlRead && stored.sql != *p.sqlRead)
            throw vb::RuntimeError(3197, QStringLiteral("Données modifiées par un autre utilisateur."));
        rs->Edit();
        if (p.saveSql)
            rs->setValue(QStringLiteral("Sql"), Variant(p.sql));
        rs->setValue(QStringLiteral("Largeurs"), Variant(JoinViewEntries(p.widths)));
        rs->setValue(QStringLiteral("Titres"), Variant(JoinViewEntries(p.titles)));
        rs->setValue(QStringLiteral("Formats"), Variant(JoinViewEntries(p.formats)));
        if (hasField(*rs, QStringLiteral("TotalisableCol")))
            rs->setValue(QStringLiteral("TotalisableCol"), Variant(JoinViewEntries(p.totalisable)));
        // Fixed columns are clamped to 0 to 255, lines per record to 1 to 20, and ParamType is cut
        // to 10 characters. The SQL is rewritten only when saveSql is set.
        rs->setValue(QStringLiteral("ColFixe"), Variant(int32_t(std::clamp(p.fixedColumns, 0, 255))));
        rs->setValue(QStringLiteral("Couleurs"), Variant(SerialiseColourRules(p.colours)));
        if (hasField(*rs, QStringLiteral("nLigParEnreg")))
            rs->setValue(
                QStringLiteral("nLigParEnreg"), Variant(int32_t(std::clamp(p.linesPerRecord, 1, 20))));
        rs->setValue(QStringLiteral("ParamType"), Variant(p.paramType.left(10)));
        rs->Update();
        ViewWrite w;
        w.ok = true;
        w.id = id;
        return w;
    } catch (const vb::RuntimeError& e) {
        return failure(e);
    }
}

} // namespace fo::lists
