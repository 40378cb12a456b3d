// "Balance Agée": the report-selection window whose report it prints itself, block by block,
// while the run tells it of each copy.
#pragma once

#include "editions/AgedBalance.h"
#include "editions/ui/EditionSelectionWindow.h"

namespace fo::editions {

class AgedBalanceWindow : public EditionSelectionWindow, private AgedBalanceOutput {
    Q_OBJECT
public:
    explicit AgedBalanceWindow(QWidget* parent = nullptr);
    ~AgedBalanceWindow() override;

    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;
    const AgedBalance& balance() const { return m_balance; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void loadOwn();
    bool checkReference();
    void printCopy();
    void refuse(const QString& message);

    void printBlock(const QString& name) override;
    void addPageHeader(const QString& names) override;
    void dropPageFoot(const QString& name) override;
    bool cancelled() const override;
    void thirdPartyRead(const dao::Recordset& row) override;

    bool m_ownLoaded = false;
    AgedBalance m_balance;
    std::unique_ptr<AgedBalanceRows> m_query;
    // The third party being printed, as its first due date names it.
    QString m_tiersType, m_tiersCode, m_tiersAccount, m_tiersProvApp;
};

void InstallAgedBalanceWindow();

} // namespace fo::editions
