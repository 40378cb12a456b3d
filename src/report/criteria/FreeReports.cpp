// The customer balance refresh and the free-report host.
#include "report/criteria/FreeReports.h"

#include "business/BusinessHelpers.h"
#include "business/RecordServices.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/errors/ReportError.h"
#include "link/LinkedAppAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"

namespace fo::report {

// Looks for the row to read the amount from in three places, in order: the list the engine lends
// through hostCallList(0), then the single row of "Echeance" or "Reglement" found by the script's
// key value, then no row at all when only an amount was given. AskHostValue lends that list around
// its MsgConvertField call, so the first path is the one taken while a list row is printing.
vb::Variant ConvertCurrentRowAmount(const std::vector<vb::Variant>& ARG)
{
    // The field name is ARG[1]. A missing, null or blank name answers empty text, which
    // AskHostValue treats as no answer and so keeps its value.
    const QString field = ARG.size() > 1 && !ARG[1].isNull() ? ARG[1].toString().trimmed() : QString();
    if (field.isEmpty())
        return vb::Variant(QString());
    // ARG[2], when present, is the amount itself. It counts as given even when it holds a null
    // Variant, so the later test on a missing row lets it through.
    const std::optional<vb::Variant> value = ARG.size() > 2 ? std::optional(ARG[2]) : std::nullopt;
    QString table;
    // The table is everything before the last dot, without brackets: "[Echeance].[Montant]" gives
    // "Echeance". A name with no dot leaves the table empty, so no key is chosen and no lookup is
    // made.
    if (const qsizetype dot = field.lastIndexOf(QLatin1Char('.')); dot >= 0)
        table = field.left(dot).remove(QLatin1Char('[')).remove(QLatin1Char(']')).trimmed();
    QString key;
    // Only these two tables get a key column. Any other table leaves the key empty, and the amount
    // is converted with no row.
    if (table.compare(QLatin1String("Echeance"), Qt::CaseInsensitive) == 0)
        key = QStringLiteral("NumEch");
    else if (table.compare(QLatin1String("Reglement"), Qt::CaseInsensitive) == 0)
        key = QStringLiteral("NumRgl");
    std::unique_ptr<dao::Recordset> row;
    ReportScript* script = reportServices().script;
    // The row being printed, given with its list: its own currency and dates convert it.
    if (const std::shared_ptr<dao::Recordset> list = script ? script->hostCallList(0) : nullptr;
        list && !list->BOF() && !list->isEOF())
        return vb::Variant(business::ConvertItemAmounts(list.get(), field, value));
    const std::shared_ptr<dao::Database> db = business::recordServices().Database();
    if (!key.isEmpty() && script && db) {
        const std::vector<vb::Variant> keys = script->primaryKeyValues(table);
        // Only a key of exactly one value, neither null nor empty, is used. A composite key, or a
        // table the script does not stand on, leaves the row unset.
        if (keys.size() == 1 && !keys[0].isNull() && !keys[0].isEmpty()) {
            // The key goes through toLong and is written as an integer literal. A snapshot is
            // enough because the row is only read.
            row = db->OpenRecordset(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + key
                    + QStringLiteral(" = ") + jet::JetQuote::integer(keys[0].toLong()),
                dao::dbOpenSnapshot);
            // A query that finds nothing is treated as having no row.
            if (row && row->isEOF())
                row.reset();
        }
    }
    // Nothing to read the amount from: the engine keeps the value it has.
    if (!row && !value)
        return vb::Variant(QString());
    // Here the row may be null when only an amount was given. ConvertItemAmounts then receives a
    // null recordset together with that amount.
    return vb::Variant(business::ConvertItemAmounts(row.get(), field, value));
}

bool UpdateCustomerBalances(const QString& application)
{
    // " s " and "s" both become "S".
    const QString code = application.trimmed().toUpper();
    // Any code not in this list returns false before anything is opened.
    static const QStringList codes { QStringLiteral("G"), QStringLiteral("S"), QStringLiteral("L"),
        QStringLiteral("M"), QStringLiteral("U"), QStringLiteral("Y"), QStringLiteral("N"),
        QStringLiteral("A"), QStringLiteral("R") };
    if (!codes.contains(code))
        return false;
    // "G" and "S" read the customers of the "G" database and compute the balance without an
    // application filter. Every other code passes itself as the filter.
    const bool shared = code == QLatin1String("G") || code == QLatin1String("S");
    const QString dbLetter = shared ? QStringLiteral("G") : code;
    std::unique_ptr<dao::Recordset> customers
        = link::OpenSourceAppRecordset(dbLetter, QStringLiteral("Client"));
    if (!customers)
        return false;
    // The database handle is needed for its workspace, which holds the transaction around all the
    // edits.
    std::shared_ptr<dao::Database>* handle = link::linkedAppState().handleOf(dbLetter);
    if (!handle || !*handle)
        return false;
    dao::Workspace& workspace = (*handle)->workspace();
    // Set only once BeginTrans has returned, so a failure inside BeginTrans itself is reported
    // without a rollback.
    bool open = false;
    try {
        workspace.BeginTrans();
        open = true;
        // An empty customer table skips the loop. The transaction is still committed and true is
        // returned.
        if (!customers->isEOF())
            customers->MoveFirst();
        while (!customers->isEOF()) {
            const QString customer = customers->value(QStringLiteral("Code")).toString();
            // A balance that cannot be computed stops the refresh: it is not a zero balance.
            const vb::Currency balance = business::CustomerBalanceOrThrow(
                customer, shared ? std::nullopt : std::optional<QString>(code));
            customers->Edit();
            customers->setValue(QStringLiteral("solde"), vb::Variant(balance));
            // A nonzero result from UpdateRecord is a refused write. Throwing it brings control to
            // the catch, which rolls back every balance written so far.
            if (core::UpdateRecord(*customers, true) != 0)
                throw vb::RuntimeError(
                    3197, QStringLiteral("Mise à jour refusée pour le client ") + customer);
            customers->MoveNext();
        }
        workspace.CommitTrans();
        return true;
    } catch (const vb::RuntimeError& e) {
        if (open) {
            // A failing rollback is swallowed, so the error reported is the one that stopped the
            // refresh.
            try {
                workspace.Rollback();
            } catch (...) {
            }
        }
        core::ReportError(e, QStringLiteral("Erreur lors de la mise à jour des Soldes Clients (MAJCS)"));
        return false;
    }
}

bool FreeReportHost::runReport(const QString& output)
{
    EditionRequest request;
    request.Titre = QStringLiteral("Edition libre");
    // qint16 truncates a number outside -32768..32767.
    request.TypParam = type;
    request.NumParam = qint16(number);
    request.TypeSortie = output;
    request.FParent = this;
    ReportServices& services = reportServices();
    // Only a company of Francs and Euros converts at the parity; a multi-currency one converts
    // each row by its own currency, through the host.
    if (!services.multiCurrency) {
        request.CoursEuro = services.francEuroRate;
        request.SocieteEnFranc
            = services.companyCurrency.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
    }
    RunEdition(request);
    ReportEngine& engine = reportEngine();
    // The no-data message appears only for a run that found nothing and was neither cancelled nor
    // stopped. A cancelled empty run returns false silently, because EditionIsEmpty is still true.
    if (EditionIsEmpty() && !engine.PrintCancelled() && !engine.stopped()) {
        core::errorServices().ShowMessage(
            QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée."),
            windowTitle);
        return false;
    }
    return !EditionIsEmpty();
}

vb::Variant FreeReportHost::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    switch (Msg) {
    case MsgRunAgain:
        // With no argument the output is "E". The result of runReport is not passed back: an empty
        // Variant is returned.
        runReport(ARG.empty() ? QStringLiteral("E") : ARG[0].toString());
        return {};
    case MsgFunction:
        if (!fullHost)
            return {};
        // The function name is compared trimmed and upper-cased. A missing or blank second
        // argument selects "G". A given one is passed untrimmed, and UpdateCustomerBalances trims
        // it.
        if (!ARG.empty() && ARG[0].toString().trimmed().toUpper() == QLatin1String("MAJSOLDE")) {
            const QString application = ARG.size() > 1 && !ARG[1].toString().trimmed().isEmpty()
                ? ARG[1].toString()
                : QStringLiteral("G");
            return vb::Variant(
                refreshBalances ? refreshBalances(application) : UpdateCustomerBalances(application));
        }
        // Function names other than the one handled above answer 0.
        return vb::Variant(qint16(0));
    case MsgConvertRubric: {
        // Between the company currency and the other of Franc and Euro, at the fixed parity.
        if (ARG.size() < 2)
            return vb::Variant(QString());
        const ReportServices& services = reportServices();
        // A rate of zero or less answers empty text, so the engine keeps the unconverted value.
        if (services.francEuroRate <= 0)
            return vb::Variant(QString());
        const vb::Variant& amount = ARG[1];
        if (amount.isNull() || amount.isEmpty())
            return vb::Variant(QString());
        const vb::Currency value = amount.toCurrency();
        const bool franc = services.companyCurrency.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
        // A company in Francs divides by the rate and any other multiplies by it: with a rate of
        // 2, 100 gives 50 in one direction and 200 in the other.
        return vb::Variant(franc ? value / services.francEuroRate : value * services.francEuroRate);
    }
    case MsgConvertField:
        // The advanced window answers only the two-argument form.
        if (!fullHost && ARG.size() > 2)
            return vb::Variant(QString());
        return ConvertCurrentRowAmount(ARG);
    default:
        return {};
    }
}

} // namespace fo::report
