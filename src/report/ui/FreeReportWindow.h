// "Editions Libres" (FrmEditLibre) and "Option Avancée" (FrmEditAvancee): a free parameter set
// run on the chosen output, the window answering the report as its host.
#pragma once

#include "core/ui/WindowServices.h"
#include "report/criteria/FreeReports.h"
#include "report/ui/EditionFilterContext.h"

#include <QString>
#include <QWidget>
#include <vector>

class QComboBox;
class QListWidget;

namespace fo::report {

// The exclusive task of the Option menu's free report entries.
inline constexpr int AdvancedOptionTask = 49;

class FreeReportWindow : public QWidget, public core::HelpTopicWindow {
    Q_OBJECT
public:
    // advanced: FrmEditAvancee for the set (type, number).
    explicit FreeReportWindow(bool advanced, QWidget* parent = nullptr,
        const QString& type = QStringLiteral("LIBRE"), int number = 0);
    FreeReportHost& host() { return m_host; }
    QListWidget* list() const { return m_list; }
    QComboBox* output() const { return m_output; }
    // The name of the set (type, number) in Param, "" when none.
    static QString LectureNonParam(const QString& type, int number);
    void Bouton_Click(int index); // 0 validate, 1 quit, 2 save and 3 restore the criteria
    EditionFilterContext& filterContext() { return m_context; }
    // FrmEditLibre's page of the help; the advanced option has none of its own.
    int helpTopic() const override { return m_advanced ? 0 : 6239; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fill();
    bool m_advanced;
    FreeReportHost m_host;
    QListWidget* m_list = nullptr;
    QComboBox* m_output;
    std::vector<int> m_numbers;
    EditionFilterContext m_context;
    QPointer<QWidget> m_lastEntry;
};

} // namespace fo::report
