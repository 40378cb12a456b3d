// "Edition des Traites": the report-selection window of the bills of exchange; its script walks
// the due dates bill by bill through the window's commands, and a printed run marks the due
// dates it printed.
#pragma once

#include "editions/BillsOfExchange.h"
#include "editions/ui/EditionSelectionWindow.h"

namespace fo::editions {

class BillsOfExchangeWindow : public EditionSelectionWindow {
    Q_OBJECT
public:
    explicit BillsOfExchangeWindow(QWidget* parent = nullptr);
    ~BillsOfExchangeWindow() override;

    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;
    // Bills on paper mark their due dates: a preview page printed alone would not.
    bool marksPrintedRows() const override { return true; }
    const BillRun& run() const { return m_run; }
    vb::Currency minimum() const { return m_minimum; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadOwn();
    void runBills(std::vector<vb::Variant>& ARG);
    vb::Variant command(const std::vector<vb::Variant>& ARG);
    vb::Variant rubric(int number, const vb::Variant& key);
    QString groupingValue() const;
    std::optional<vb::Date> dateOf(int field) const;
    // Marks the due dates of the bills once their document has gone out whole.
    void writeStamps();

    bool m_ownLoaded = false;
    vb::Currency m_minimum;
    BillRun m_run;
    QString m_output; // the output letter of the run in progress
};

void InstallBillsOfExchangeWindow();

} // namespace fo::editions
