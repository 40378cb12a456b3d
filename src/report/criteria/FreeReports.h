// Free reports: the stored customer balances refreshed before a report prints them, and the
// host shared by the two free-report windows.
#pragma once

#include "report/engine/ReportHost.h"

#include <QString>
#include <functional>
#include <vector>

namespace fo::report {

// Recomputes the stored balance ("solde") of every customer of a linked application ("G" by
// default; "S" shares the database of "G"). One transaction: any refused write undoes them all
// and the result is false. False also for an unknown code or an application without customers.
bool UpdateCustomerBalances(const QString& application = QStringLiteral("G"));

// Message 12: an amount field of the run converted into Euro. The run hands no recordset, so the
// row is the one the script stands on in the field's table ("Echeance" and "Reglement", found by
// their number); any other field converts at today's date. An empty text without a field.
vb::Variant ConvertCurrentRowAmount(const std::vector<vb::Variant>& ARG);

// Answers the messages of a free report (run, balance refresh, conversions).
class FreeReportHost : public ReportHost {
public:
    // The window's title, under which the no-data message is shown.
    QString windowTitle;
    QString type = QStringLiteral("LIBRE");
    int number = 0;
    // FrmEditLibre: the balance refresh and the three-argument conversion are answered.
    bool fullHost = true;
    // Replaces UpdateCustomerBalances (tests).
    std::function<bool(const QString&)> refreshBalances;

    // Message 11: runs the parameter set on the output; false when nothing was printed.
    bool runReport(const QString& output);
    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;
};

} // namespace fo::report
