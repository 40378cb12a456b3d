#include "receivables/RestoredBalances.h"

#include "business/CodeTable.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/LinkedBalancePosting.h"
#include "receivables/PostedFigures.h"

#include <set>

namespace fo::receivables {

namespace {

bool sameBalance(const ClsReg::BalanceEffect& a, const ClsReg::BalanceEffect& b)
{
    return a.typeTiers == b.typeTiers && a.provApp == b.provApp && a.code == b.code && a.compte == b.compte
        && a.devise == b.devise;
}

bool sameEffect(const ClsReg::BalanceEffect& a, const ClsReg::BalanceEffect& b)
{
    return sameBalance(a, b) && a.amount == b.amount && a.date.isDate() == b.date.isDate()
        && (!a.date.isDate() || a.date.dateValue() == b.date.dateValue()) && a.posted == b.posted;
}

// What a due date counted, in the company's currency: as its write posted it when its row says so.
ClsReg::BalanceEffect inCompanyCurrency(ClsReg::BalanceEffect e)
{
    try {
        e.amount = e.posted ? *e.posted : CompanyFigure(e.amount, e.date, e.devise);
        e.devise = business::recordServices().CompanyCurrency();
    } catch (const vb::RuntimeError&) {
        // No rate at its date: the linked application converts it, or refuses it, as it comes.
    }
    return e;
}

} // namespace

QString PartyLackText(const ClsReg::BalanceEffect& at, vb::Currency missing)
{
    return (at.typeTiers == QLatin1String("F") ? QStringLiteral("Fournisseur ") : QStringLiteral("Client "))
        + at.code.trimmed() + (at.provApp.isEmpty() ? QString() : QStringLiteral(" (") + at.provApp + QLatin1Char(')'))
        + QStringLiteral(" : ") + vb::Format(vb::Variant(missing), QStringLiteral("#,##0.00")) + QLatin1Char(' ') + at.devise;
}

namespace {

bool postDueDate(vb::Currency amount, const ClsReg::BalanceEffect& at)
{
    return amount.isZero()
        || linkedBalancePosting().AddToLinkedBalance({ at.typeTiers, at.provApp, at.code, at.compte, amount,
            at.date.isDate() ? at.date.dateValue() : vb::Today(), at.devise });
}

template <typename Post>
void eachChange(const std::map<qint32, ClsReg::BalanceEffect>& before, const std::map<qint32, ClsReg::BalanceEffect>& after,
    const Post& post)
{
    std::set<qint32> numbers;
    for (const auto& [n, e] : before)
        numbers.insert(n);
    for (const auto& [n, e] : after)
        numbers.insert(n);
    for (qint32 n : numbers) {
        const auto b = before.find(n);
        const auto a = after.find(n);
        const ClsReg::BalanceEffect none;
        const ClsReg::BalanceEffect& from = b == before.end() ? none : b->second;
        const ClsReg::BalanceEffect& to = a == after.end() ? none : a->second;
        if (!sameEffect(from, to))
            post(from, to);
    }
}

const QString pendingTable = QStringLiteral("SoldesRestauration");

// One line of text per effect: whose balance, the currency, the amounts as raw units, the date,
// and what its row's last posting counted, so that a rate corrected since the note posts nothing.
QString effectText(const ClsReg::BalanceEffect& e)
{
    return QStringList { e.typeTiers, e.provApp, e.code, e.compte, e.devise, QString::number(e.amount.raw()),
        QString::number(e.exchange.raw()), e.date.isDate() ? QString::number(e.date.dateValue().serial(), 'g', 17) : QString(),
        e.posted ? QString::number(e.posted->raw()) : QString(), e.foreign ? QStringLiteral("1") : QString() }
        .join(QLatin1Char('\t'));
}

ClsReg::BalanceEffect effectOfText(const QString& text, bool* earlier = nullptr)
{
    const QStringList p = text.split(QLatin1Char('\t'));
    if (earlier && p.size() == 8)
        *earlier = true;
    // A note of eight fields was written before the figures went with it.
    if (p.size() != 8 && p.size() != 10)
        throw vb::RuntimeError(3021, QStringLiteral("Note des soldes illisible."));
    ClsReg::BalanceEffect e;
    e.typeTiers = p[0];
    e.provApp = p[1];
    e.code = p[2];
    e.compte = p[3];
    e.devise = p[4];
    e.amount = vb::Currency::fromRaw(p[5].toLongLong());
    e.exchange = vb::Currency::fromRaw(p[6].toLongLong());
    if (!p[7].isEmpty())
        e.date = vb::Variant(vb::Date(p[7].toDouble()));
    if (p.size() == 10) {
        if (!p[8].isEmpty())
            e.posted = vb::Currency::fromRaw(p[8].toLongLong());
        e.foreign = !p[9].isEmpty();
    }
    return e;
}

// What a company's database posts, read as the open company's is.
PostedBalances readPostedBalancesOf(const std::shared_ptr<dao::Database>& db)
{
    business::RecordServices& services = business::recordServices();
    const auto open = services.database;
    services.database = [db] { return db; };
    try {
        PostedBalances posted = ReadPostedBalances();
        services.database = open;
        return posted;
    } catch (...) {
        services.database = open;
        throw;
    }
}

} // namespace

void NotePendingBalances(const QString& databasePath, const PostedBalances& replaced)
{
    dao::Workspace workspace;
    auto db = workspace.OpenDatabase(databasePath);
    // The table stays once made, empty when nothing is owed: the open company's structure never
    // changes under it.
    if (!db->tableExists(pendingTable)) {
        dao::TableDef table;
        table.Name = pendingTable;
        table.Fields.push_back(dao::Field(QStringLiteral("Genre"), dao::dbText, 1));
        table.Fields.push_back(dao::Field(QStringLiteral("Numero"), dao::dbLong));
        dao::Field effect(QStringLiteral("Effet"), dao::dbMemo);
        effect.AllowZeroLength = true;
        table.Fields.push_back(effect);
        db->appendTableDef(table);
    }
    // The restored side is noted too: whatever is written after the restore posts itself, so the
    // note owes this fixed difference, however late it is posted.
    const PostedBalances restored = readPostedBalancesOf(db);
    workspace.BeginTrans();
    db->Execute(QStringLiteral("DELETE FROM ") + pendingTable);
    const auto note = [&](const char* kind, const std::map<qint32, ClsReg::BalanceEffect>& effects) {
        for (const auto& [number, e] : effects)
            db->Execute(QStringLiteral("PARAMETERS [pGenre] Text, [pNumero] Long, [pEffet] Memo;\r\nINSERT INTO ") + pendingTable
                    + QStringLiteral(" (Genre, Numero, Effet) VALUES ([pGenre], [pNumero], [pEffet])"),
                { vb::Variant(QString::fromLatin1(kind)), vb::Variant(number), vb::Variant(effectText(e)) });
    };
    note("R", replaced.payments);
    note("E", replaced.dueDates);
    note("P", restored.payments);
    note("D", restored.dueDates);
    note("-", { { 0, {} } });
    note("+", { { 0, {} } });
    workspace.CommitTrans();
}

void DropPendingBalances(const QString& databasePath)
{
    dao::Workspace workspace;
    auto db = workspace.OpenDatabase(databasePath);
    if (db->tableExists(pendingTable))
        db->Execute(QStringLiteral("DELETE FROM ") + pendingTable);
}

namespace {

struct PendingNote {
    PostedBalances replaced;
    // Empty in a note written before the restored side was noted: the data as it is stands for it.
    std::optional<PostedBalances> restored;
    // Written by a release that read its due dates at their document's date and kept no figure.
    bool earlierRelease = false;
};

std::optional<PendingNote> readPendingNote(dao::Database& db)
{
    PendingNote note;
    PostedBalances restored;
    bool noted = false, restoredNoted = false;
    std::unique_ptr<dao::Recordset> rs
        = db.OpenRecordset(QStringLiteral("SELECT Genre, Numero, Effet FROM ") + pendingTable, dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext()) {
        noted = true;
        const QString kind = rs->value(0).toString();
        // "-" notes a replaced company that had posted nothing, "+" that the restored side is noted.
        std::map<qint32, ClsReg::BalanceEffect>* into = kind == QLatin1String("R") ? &note.replaced.payments
            : kind == QLatin1String("E")                                            ? &note.replaced.dueDates
            : kind == QLatin1String("P")                                            ? &restored.payments
            : kind == QLatin1String("D")                                            ? &restored.dueDates
                                                                                    : nullptr;
        if (into)
            (*into)[rs->value(1).toLong()] = effectOfText(rs->value(2).toString(), &note.earlierRelease);
        restoredNoted = restoredNoted || kind == QLatin1String("+");
    }
    if (!noted)
        return std::nullopt;
    if (restoredNoted)
        note.restored = std::move(restored);
    return note;
}

bool postsTheSame(const PostedBalances& a, const PostedBalances& b)
{
    bool same = true;
    const auto differs = [&](const ClsReg::BalanceEffect&, const ClsReg::BalanceEffect&) { same = false; };
    eachChange(a.payments, b.payments, differs);
    eachChange(a.dueDates, b.dueDates, differs);
    return same;
}

} // namespace

namespace {

// The restored side of a note of the release before the due day's figures, read as that release
// read it: its due dates at their document's date, no figure kept. The opening's upgrade posts the
// move to the due day of the restored data itself; compared with the data as it is now, the note
// would post that move again.
PostedBalances readAsEarlierRelease()
{
    PostedBalances posted = ReadPostedBalances(true);
    for (auto* effects : { &posted.payments, &posted.dueDates })
        for (auto& [number, e] : *effects) {
            e.posted.reset();
            e.foreign = false;
        }
    return posted;
}

PostedBalances restoredSideOf(const PendingNote& note)
{
    if (note.restored)
        return *note.restored;
    return note.earlierRelease ? readAsEarlierRelease() : ReadPostedBalances();
}

} // namespace

std::optional<QStringList> PostPendingBalances()
{
    std::shared_ptr<dao::Database> db = business::recordServices().Database();
    if (!db)
        throw vb::RuntimeError(3420, QStringLiteral("Objet invalide ou n'est plus défini."));
    if (!db->tableExists(pendingTable))
        return std::nullopt;
    const std::optional<PendingNote> seen = readPendingNote(*db);
    if (!seen)
        return std::nullopt;
    // A note that owes nothing goes alone, in one statement.
    if (postsTheSame(seen->replaced, restoredSideOf(*seen))) {
        db->Execute(QStringLiteral("DELETE FROM ") + pendingTable);
        return QStringList();
    }
    business::RecordTransaction transaction(business::recordServices().Transactions());
    if (!transaction.begun())
        throw vb::RuntimeError(3260, QStringLiteral("Traitement non autorisé pour l'instant."));
    // Read again under the lock: another station may have posted it meanwhile.
    const std::optional<PendingNote> note = readPendingNote(*db);
    if (!note)
        return std::nullopt;
    const QStringList refused
        = PostRestoredBalances(note->replaced, restoredSideOf(*note));
    db->Execute(QStringLiteral("DELETE FROM ") + pendingTable);
    if (!transaction.commit())
        throw vb::RuntimeError(3260, QStringLiteral("Traitement non autorisé pour l'instant."));
    return refused;
}

PostedBalances ReadPostedBalances(bool atDocumentDate)
{
    PostedBalances posted;
    std::shared_ptr<dao::Database> db = business::recordServices().Database();
    // A company that cannot be read has not posted nothing: its balances would all be given back.
    if (!db)
        throw vb::RuntimeError(3420, QStringLiteral("Objet invalide ou n'est plus défini."));
    // A company without the tables has posted nothing.
    const QStringList tables = db->tableNames();
    if (tables.contains(QStringLiteral("Reglement"), Qt::CaseInsensitive))
        posted.payments = ClsReg().storedEffects();
    if (!tables.contains(QStringLiteral("Echeance"), Qt::CaseInsensitive))
        return posted;
    std::unique_ptr<dao::Recordset> dues = db->OpenRecordset(
        QStringLiteral("SELECT * FROM Echeance"),
        dao::dbOpenSnapshot);
    // A file older than the due day's figures posted its due dates at their document's date: the
    // opening that upgrades it moves them to their due day, and posts that move itself.
    const char* const postedAt = dues->fieldIndex(PostedFigureDateColumn()) >= 0 && !atDocumentDate ? "DateE" : "DateP";
    for (; !dues->isEOF(); dues->MoveNext()) {
        // The due dates of the remittances' own bills post nothing.
        if (business::FieldText(*dues, "provFic") == QLatin1String("R"))
            continue;
        ClsReg::BalanceEffect e;
        e.amount = business::FieldAmount(*dues, "MontantDev") + business::FieldAmount(*dues, "MontantInteret");
        e.devise = business::FieldText(*dues, "CodeDevise");
        e.date = business::FieldDateValue(*dues, postedAt);
        e.typeTiers = business::FieldText(*dues, "TypeTiers");
        e.provApp = business::FieldText(*dues, "Provapp");
        e.code = business::FieldText(*dues, "Code");
        e.compte = business::FieldText(*dues, "Compte");
        e.posted = StoredPostedFigure(*dues);
        posted.dueDates[business::FieldLong(*dues, "NumEch")] = e;
    }
    return posted;
}

QStringList PostRestoredBalances(const PostedBalances& replaced, const PostedBalances& restored)
{
    QStringList refused;
    ClsReg poster;
    eachChange(replaced.payments, restored.payments, [&](const ClsReg::BalanceEffect& from, const ClsReg::BalanceEffect& to) {
        if (poster.postEffectChangeOf(from, to))
            return;
        // What may stay unposted: the replaced payment's effect given back, the restored one's taken.
        if (!from.amount.isZero())
            refused << PartyLackText(from, from.amount);
        if (!to.amount.isZero())
            refused << PartyLackText(to, -to.amount);
    });
    eachChange(replaced.dueDates, restored.dueDates, [&](const ClsReg::BalanceEffect& replacedDue, const ClsReg::BalanceEffect& restoredDue) {
        const ClsReg::BalanceEffect from = inCompanyCurrency(replacedDue);
        const ClsReg::BalanceEffect to = inCompanyCurrency(restoredDue);
        if (sameBalance(from, to) && from.date.isDate() == to.date.isDate()
            && (!from.date.isDate() || from.date.dateValue() == to.date.dateValue())) {
            if (!postDueDate(to.amount - from.amount, to))
                refused << PartyLackText(to, to.amount - from.amount);
            return;
        }
        if (!postDueDate(-from.amount, from))
            refused << PartyLackText(from, -from.amount);
        if (!postDueDate(to.amount, to))
            refused << PartyLackText(to, to.amount);
    });
    return refused;
}

} // namespace fo::receivables
