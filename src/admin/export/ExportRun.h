// Running an export definition: the checks before the run, the one SELECT, and the writers of
// the five kinds (another database, delimited, plain and fiscal text, workbook).
#pragma once

#include "admin/export/ExportDefinition.h"
#include "admin/export/ExportFormats.h"

#include <functional>
#include <memory>
#include <optional>

namespace fo::dao {
class Database;
}

namespace fo::admin {

// What the filter window of the definition gives the statement.
struct ExportWindowCriteria {
    QString where;
    QString order;
    QStringList tags; // its field boxes: four filter rows, two sort levels
};

struct ExportEnvironment {
    dao::Database* company = nullptr;
    QString companyFolder; // where a file name without a folder is written
    // ShowMessage: the 1-based button chosen.
    std::function<int(const QString& text, const QString& title, const QString& buttons)> ask;
    std::function<void(int total, int start)> setProgress;
    std::function<void(int current)> doProgress;
    std::function<void()> finProgress;
    // None when the definition is run without its filter window.
    std::optional<ExportWindowCriteria> criteria;
};

struct ExportOutcome {
    bool prepared = false; // the checks passed
    bool completed = false; // ran to its end message
    int written = 0;
    int focus = -2; // the field to give the focus to after a refusal (-1 the available list)
    QString file;   // the file (or database) written
};

class ExportRun {
public:
    explicit ExportRun(ExportEnvironment environment) : m_env(std::move(environment)) {}

    static QString title() { return QStringLiteral("Export de données"); }
    // The run, as the Exporter button starts it once confirmed.
    ExportOutcome run(const ExportDefinition& definition);

    // The columns of the selection (a blank entry ends it); unknown captions are said and left
    // out. Public for the window's checks.
    std::vector<ExportColumn> columns(const ExportDefinition& definition, const QString& table);

private:
    struct Target;
    bool prepare(const ExportDefinition& d, Target& t, ExportOutcome& out);
    bool openAccessTarget(const ExportDefinition& d, Target& t);
    bool createAccessTable(const ExportDefinition& d, Target& t);
    int ask(const QString& text, const QString& buttons = {}, const QString& title = {}) const;
    void fail(const QString& message) const;
    QString absolute(const QString& name) const;
    // One of the company's own files, or another spelling of case of a file of its folder.
    bool namesCompanyFile(const QString& path) const;

    ExportEnvironment m_env;
};

} // namespace fo::admin
