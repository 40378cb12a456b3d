// What a report run calls back by name: its host's FROMQELIMPR and the list window it prints.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <memory>
#include <vector>

namespace fo::report {

// Message codes of FROMQELIMPR.
enum HostMessage : qint16 {
    MsgDocumentStart = 0,
    MsgCopyStart = 1,
    MsgFunction = 2,
    MsgRubricValue = 3,
    MsgCopyEnd = 4,
    MsgDocumentEnd = 5,
    MsgPageEnd = 6,
    MsgAutoFormat = 7,
    MsgListCondition = 8,
    MsgListOrder = 9,
    MsgPrompt = 10,
    MsgRunAgain = 11,
    MsgConvertField = 12,
    MsgConvertRubric = 13,
};

// Any window or record class that runs a report. The arguments after the code are passed by
// reference; codes a host does not know give Empty.
class ReportHost {
public:
    ReportHost() = default;
    // A copy is another host, with a life of its own.
    ReportHost(const ReportHost&) { }
    ReportHost& operator=(const ReportHost&) { return *this; }
    virtual ~ReportHost() = default;
    // Expires when the host is destroyed: a preview outliving its window must know.
    std::weak_ptr<const void> lifeToken() const { return m_alive; }
    virtual vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
    {
        Q_UNUSED(Msg);
        Q_UNUSED(ARG);
        return {};
    }
    // A host that marks the rows of a printed document (bills stamped as printed): a page
    // printed alone from the preview would go out unmarked, so the preview refuses it.
    virtual bool marksPrintedRows() const { return false; }

private:
    std::shared_ptr<const char> m_alive = std::make_shared<const char>(0);
};

// The list window whose current list a report prints.
class ReportListWindow {
public:
    ReportListWindow() = default;
    ReportListWindow(const ReportListWindow&) { }
    ReportListWindow& operator=(const ReportListWindow&) { return *this; }
    virtual ~ReportListWindow() = default;
    std::weak_ptr<const void> lifeToken() const { return m_alive; }
    virtual void setEditionEnCours(bool printing) = 0;
    // The current sort order, comma-separated.
    virtual QString OrderBy() const { return {}; }
    virtual QString NomTable() const { return {}; }

private:
    std::shared_ptr<const char> m_alive = std::make_shared<const char>(0);
};

} // namespace fo::report
