// What the report run needs from the program and from the subsystems above it: the script
// interpreter, the devices, the printers, the fax service and the company's currency settings.
#pragma once

#include "report/engine/EditionRequest.h"
#include "report/outputs/OutputDevice.h"

#include "platform/vb/Variant.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
class Recordset;
}

namespace fo::report {

class ReportEngine;

// Where the open list variables stand, kept with a closing block of a group.
class ListPositions {
public:
    virtual ~ListPositions() = default;
};

// The script interpreter, seen from the run.
class ReportScript {
public:
    virtual ~ReportScript() = default;
    // Before each copy; keepVariables: the designer's globals survive.
    virtual void prepareCopy(const EditionRequest& request, bool keepVariables)
    {
        Q_UNUSED(request);
        Q_UNUSED(keepVariables);
    }
    // Runs the script; true when the run must stop.
    virtual bool run(ReportEngine& engine, const QString& script) = 0;
    // The value of a script variable, nothing when there is none of that name.
    virtual std::optional<vb::Variant> variable(const QString& name)
    {
        Q_UNUSED(name);
        return std::nullopt;
    }
    // A field of a list variable, or of the first list reading a table of that name; nothing
    // when no list or table of that name is known.
    virtual std::optional<vb::Variant> listFieldValue(const QString& list, const QString& field)
    {
        Q_UNUSED(list);
        Q_UNUSED(field);
        return std::nullopt;
    }
    // The primary-key values of the current row of the first list reading that table.
    virtual std::vector<vb::Variant> primaryKeyValues(const QString& table)
    {
        Q_UNUSED(table);
        return {};
    }
    // A formula's value; error set when it failed.
    virtual vb::Variant evaluateFormula(const QString& formula, bool* error)
    {
        Q_UNUSED(formula);
        *error = false;
        return {};
    }
    virtual void resetGlobals() { }
    // The bookmark of the row a list variable stands on; nothing before its first or after its
    // last row, or for a name that holds no list.
    virtual std::optional<QByteArray> listRowBookmark(const QString& list)
    {
        Q_UNUSED(list);
        return std::nullopt;
    }
    // The rows every open list variable stands on, and the move back to them.
    virtual std::shared_ptr<ListPositions> saveListPositions() { return nullptr; }
    virtual void restoreListPositions(const ListPositions& positions) { Q_UNUSED(positions); }
    // The global list variables that hold a list (withRows: only those whose list has rows).
    virtual QStringList openListNames(bool withRows)
    {
        Q_UNUSED(withRows);
        return {};
    }
    // During a host call: the recordset of the list given as value ARG(index), which the host
    // may move; none when that value is no list.
    virtual std::shared_ptr<dao::Recordset> hostCallList(size_t index)
    {
        Q_UNUSED(index);
        return nullptr;
    }
    // The recordset a list variable reads (its current row is the row being printed); none when
    // the name holds no list.
    virtual std::shared_ptr<dao::Recordset> listRecordset(const QString& list)
    {
        Q_UNUSED(list);
        return nullptr;
    }
    // Runs a host call of the run itself whose ARG(0) is the given recordset: the host finds it
    // through hostCallList(0) for the call's time.
    virtual vb::Variant withHostCallList(const std::shared_ptr<dao::Recordset>& rs, const std::function<vb::Variant()>& call)
    {
        Q_UNUSED(rs);
        return call();
    }
};

// One row of the fax queue, for a file of at most 10 pages.
struct FaxQueueRow {
    QString NumFax;
    QDateTime DateHeureCreat;
    QDateTime DateHeureEnv;
    QString Concepteur;
    QString NomTiers;
    QString TitreFax;
    QString IDTiers;
    QString FichierPCX; // relative to the data folder
    int pages = 0;
};

// The fax service, as the run uses it.
class ReportFaxService {
public:
    virtual ~ReportFaxService() = default;
    virtual bool available() const { return false; }
    virtual bool installFaxPrinter() { return false; }
    virtual void removeFaxPrinter() { }
    // The destination window; false when cancelled.
    virtual bool searchDestination(EditionRequest& request)
    {
        Q_UNUSED(request);
        return false;
    }
    virtual void setFaxDestination(const EditionRequest& request) { Q_UNUSED(request); }
    virtual bool queue(const FaxQueueRow& row)
    {
        Q_UNUSED(row);
        return false;
    }
    virtual bool mailing() const { return false; }
};

// The installed printers (name, driver, port; one entry per port) and the default one.
class PrinterList {
public:
    virtual ~PrinterList() = default;
    virtual std::vector<PrinterTriple> printers() const = 0;
    virtual PrinterTriple defaultPrinter() const = 0;
};

class ReportPreview;
class RawByteSink;

struct ReportServices {
    // Folder of the standard files ("ParamRub.Dat").
    QString standardFolder;
    // Data folder: fax pages go to its "FIC" folder.
    QString dataFolder;
    // The company's parameter database; empty: the open company's.
    std::shared_ptr<dao::Database> paramDatabase;
    OutputDeviceFactory* devices = nullptr;
    ReportScript* script = nullptr;
    ReportFaxService* fax = nullptr;
    PrinterList* printers = nullptr;
    // The company: several currencies, its currency code and the Franc/Euro parity.
    bool multiCurrency = false;
    QString companyCurrency = QStringLiteral("E");
    double francEuroRate = 6.55957;
    QString workstationIdentifier;
    QString applicationTitle = QStringLiteral("Fondral Ovardin");
    // The preview window of an "E" document; none: the pages are only stored.
    std::function<std::shared_ptr<ReportPreview>()> openPreview;
    // A turn of the message loop after each block of a previewed document.
    std::function<void()> yieldToEvents;
    // The raw print queue of the fast text output, by printer; none: the output is refused.
    std::function<std::unique_ptr<RawByteSink>(const PrinterTriple&)> rawSink;
    // Waits before a refused raw write is tried again, the message loop turning.
    std::function<void(int seconds)> waitSeconds;
};

ReportServices& reportServices();

} // namespace fo::report
