// What distinguishes the eight report-selection windows (report type codes, captions, tables,
// criteria), and the selection condition each gives its report.
#pragma once

#include "platform/vb/Date.h"

#include <QString>
#include <optional>

namespace fo::editions {

enum class EditionKind { Ech, Mens, Rgl, Effet, EffetR, Trt, Cons, Agee };

// The window of a name ("frmEditEch", any case); nullopt when unknown.
std::optional<EditionKind> KindOfWindow(const QString& windowName);
QString WindowName(EditionKind kind);

struct EditionSetup {
    EditionKind kind = EditionKind::Ech;
    QString typeTiers; // "C", "F"; empty for Mens and Agee
    int optionEdi = 0; // bills only
};

bool HasTypeTiers(EditionKind kind);
// The code under which sets, saved criteria and printers are filed ("LECHDC", "LEFFCNE"...).
QString ReportTypeCode(const EditionSetup& setup);
QString WindowCaption(const EditionSetup& setup, const QString& tiersLabel);
// The main table and its date field.
QString MainTable(const EditionSetup& setup);
QString DateField(const EditionSetup& setup);
// The table given to the filter window.
QString FilterTable(const EditionSetup& setup);
QString DateLabel(const EditionSetup& setup);
// The key field of rubric rows: "NumEch" or "NumRgl".
QString RowKeyField(const EditionSetup& setup);
// The payment-mode captions of the window, "T&out" last.
QString PaymentModeChoices(const EditionSetup& setup, const QString& customerModes, const QString& supplierModes);
bool HasSettlementBoxes(const EditionSetup& setup);
bool SortHidden(const EditionSetup& setup);
int HelpTopic(const EditionSetup& setup);

// The state of the criteria when the report asks for its selection.
struct SelectionInput {
    QString period; // the period condition of the two dates, "" when none
    QString tiers = QStringLiteral("Tout");
    QString compte = QStringLiteral("Tout");
    QString journal = QStringLiteral("Tout");
    QString mode = QStringLiteral("O");
    bool coche0 = true; // "Soldées" / "Remis en banque"
    bool coche1 = true; // "Non soldées" / "Non remis"
    QString filterWhere;
    // Bills to follow up: the two dates and whether they are month-year dates.
    std::optional<vb::Date> from, to;
    bool monthDates = false;
    int returnDays = 0; // preference "XJRETOUR"
};

// The condition, without "WHERE", of code 8; empty when the window sets none.
QString SelectionCondition(const EditionSetup& setup, const SelectionInput& input);
// The return-date condition of the bills to follow up, dates taken back by the return delay.
QString ReturnDateCondition(const QString& column, std::optional<vb::Date> from, std::optional<vb::Date> to,
                            bool monthDates, int returnDays);

} // namespace fo::editions
