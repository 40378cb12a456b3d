// A standard receivables report run through its own script by the program's set-up, on the demo
// company: the total it prints is the database's.
#include "admin/installation/DemoData.h"
#include "app/company/CompanyFolders.h"
#include "app/startup/StartupServices.h"
#include "core/errors/ErrorServices.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "program/ProgramSetup.h"
#include "report/script/FormatValue.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"
#include "report/engine/ReportServices.h"
#include "report/script/ScriptInterpreter.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace fo::report;

// Appends every drawn text to the caller's list in drawing order, across all pages. Document and
// page calls always succeed.
class TextDevice : public NullDevice {
public:
    explicit TextDevice(QStringList& texts)
        : m_texts(texts)
    {
    }
    bool beginDocument(const QString&) override { return true; }
    bool beginPage() override { return true; }
    bool endPage() override { return true; }
    void drawText(int, int, const QString& text, const DeviceFont&, int, const QRect&) override { m_texts << text; }

private:
    // A reference, so the list must outlive the device; TextDevices owns it.
    QStringList& m_texts;
};

// The texts of each page apart.
class PagesDevice : public NullDevice {
public:
    explicit PagesDevice(std::vector<QStringList>& pages)
        : m_pages(pages)
    {
    }
    // Each page starts a new list; texts drawn before the first page are dropped by drawText.
    bool beginPage() override
    {
        m_pages.emplace_back();
        return true;
    }
    void drawText(int, int, const QString& text, const DeviceFont&, int, const QRect&) override
    {
        if (!m_pages.empty())
            m_pages.back() << text;
    }

private:
    std::vector<QStringList>& m_pages;
};

// Creates a per-page device while `paged` is set, otherwise one flat text list. Both write into
// lists held by this factory.
class TextDevices : public OutputDeviceFactory {
public:
    std::unique_ptr<OutputDevice> create(const QString&, const PrinterTriple&, bool) override
    {
        if (paged)
            return std::make_unique<PagesDevice>(pages);
        return std::make_unique<TextDevice>(texts);
    }
    QStringList texts;
    bool paged = false;
    std::vector<QStringList> pages;
};

// Offers a single printer, which is also the default.
class OnePrinter : public PrinterList {
public:
    std::vector<PrinterTriple> printers() const override { return { defaultPrinter() }; }
    PrinterTriple defaultPrinter() const override
    {
        return { QStringLiteral("Laser"), QStringLiteral("cups"), QStringLiteral("LPT1") };
    }
};

class SelectionHost : public ReportHost {
public:
    // Answers two messages only. A list condition named "SELECTION" gets `condition`. Rubric 22
    // gets the amount plus interest of the due date keyed by args[1]. Everything else gets an
    // empty Variant.
    fo::vb::Variant FROMQELIMPR(qint16 msg, std::vector<fo::vb::Variant>& args) override
    {
        if (msg == MsgListCondition && args.at(0).toString() == QLatin1String("SELECTION"))
            return fo::vb::Variant(condition);
        // The column of the due date's amount with its interest, read by the row's key.
        if (msg == MsgRubricValue && args.size() > 1 && args.at(0).toInt() == 22 && db) {
            std::unique_ptr<fo::dao::Recordset> row = db->OpenRecordset(
                QStringLiteral("SELECT MontantDev + MontantInteret AS Montant FROM Echeance WHERE NumEch = ")
                + QString::number(args.at(1).toLong()));
            // A key with no row gives an empty Variant, not an error.
            return row->isEOF() ? fo::vb::Variant() : row->value(QStringLiteral("Montant"));
        }
        return {};
    }
    QString condition;
    fo::dao::Database* db = nullptr;
};

TEST(ReportScriptRunTest, TheDueDateReportTotalIsTheDatabaseTotal)
{
    QTemporaryDir tmp;
    const QString data = tmp.path() + QStringLiteral("/data/");
    // An empty string from write() means the demo data was written.
    ASSERT_EQ(fo::admin::DemoData::write(FO_SOURCE_DIR, data), QString());
    fo::program::InstallProgram(fo::app::startupServices());
    auto* script = dynamic_cast<ScriptInterpreter*>(reportServices().script);
    ASSERT_NE(script, nullptr);

    const QString folder = fo::app::CompanyFolderOf(data, fo::admin::DemoData::companyCode());
    fo::dao::Workspace ws;
    auto company = ws.OpenDatabase(fo::app::FileInFolder(folder, fo::app::companyDatabaseName()));
    QString paramPath = fo::app::FileInFolder(folder, fo::app::paramDatabaseName());
    // If the company folder has no parameter database, the one in the data folder is used.
    if (!QFile::exists(paramPath))
        paramPath = QDir(data).filePath(fo::app::paramDatabaseName());
    auto params = ws.OpenDatabase(paramPath);

    // The services are copied here and assigned back at the end, so the devices, printers and
    // folders set next do not leak into other tests.
    const ReportServices saved = reportServices();
    TextDevices devices;
    OnePrinter printers;
    reportServices().devices = &devices;
    reportServices().printers = &printers;
    reportServices().paramDatabase = params;
    reportServices().standardFolder = data;
    reportServices().dataFolder = data;
    script->setDatabase(company);
    QStringList shown;
    auto savedMessage = fo::core::errorServices().showMessage;
    // Every message is recorded and answered with 1. Each run expects none.
    fo::core::errorServices().showMessage = [&](const QString& text, const QString&, const QString&) {
        shown << text;
        return 1;
    };

    SelectionHost host;
    host.db = company.get();
    // The first pass has no condition; the second keeps codes below 'M'. The total must match the
    // database in both.
    for (const QString& condition : { QString(), QStringLiteral("Echeance.Code < 'M'") }) {
        devices.texts.clear();
        host.condition = condition;
        EditionRequest request;
        request.TypParam = QStringLiteral("LECHDC");
        request.NumParam = 1;
        request.TypeSortie = QStringLiteral("I");
        request.FParent = &host;
        RunEdition(request);
        EXPECT_TRUE(shown.isEmpty()) << shown.value(0).toStdString();
        EXPECT_FALSE(EditionIsEmpty());

        std::unique_ptr<fo::dao::Recordset> sum = company->OpenRecordset(
            QStringLiteral("SELECT Sum(MontantDev + MontantInteret) AS Total, Count(*) AS N FROM Echeance")
            + (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition));
        const QString expected = FormatValueText(QStringLiteral("#,##0.00"), sum->value(QStringLiteral("Total")));
        // At least two due dates must be selected, so the total is a real sum rather than one
        // row's amount.
        ASSERT_GT(sum->value(QStringLiteral("N")).toDouble(), 1);
        // The amount is the text drawn right after the label. For example, with the label at index
        // 40, the total is expected at index 41.
        const int total = int(devices.texts.indexOf(QStringLiteral("Total de l'échéancier")));
        ASSERT_GE(total, 0);
        EXPECT_EQ(devices.texts.value(total + 1), expected) << condition.toStdString();
    }

    // However many due dates fill the last page, and whichever page the total falls on, every
    // page but the last says "A reporter..." at its foot and the last one never does.
    devices.paged = true;
    // Due-date keys in report order. Each run below selects the first n of them.
    std::vector<long> numbers;
    for (auto rs = company->OpenRecordset(QStringLiteral("SELECT NumEch FROM Echeance ORDER BY Code, DateE, NumEch"));
         !rs->isEOF(); rs->MoveNext())
        numbers.push_back(rs->value(0).toLong());
    for (const QString& type : { QStringLiteral("LECHDC"), QStringLiteral("LECHDF") }) {
        SCOPED_TRACE(type.toStdString());
        int severalPages = 0;
        // n grows one due date at a time. It stops after 45 runs that span several pages, to bound
        // the run time.
        for (size_t n = 1; n <= numbers.size() && severalPages < 45; ++n) {
            QStringList chosen;
            for (size_t i = 0; i < n; ++i)
                chosen << QString::number(numbers[i]);
            devices.pages.clear();
            // For n = 3 with keys 7, 9 and 12, the condition is "Echeance.NumEch IN (7,9,12)".
            host.condition = QStringLiteral("Echeance.NumEch IN (") + chosen.join(QLatin1Char(',')) + QLatin1Char(')');
            EditionRequest request;
            request.TypParam = type;
            request.NumParam = 1;
            request.TypeSortie = QStringLiteral("I");
            request.FParent = &host;
            RunEdition(request);
            ASSERT_TRUE(shown.isEmpty()) << shown.value(0).toStdString();
            ASSERT_FALSE(devices.pages.empty());
            if (devices.pages.size() > 1)
                ++severalPages;
            for (size_t page = 0; page < devices.pages.size(); ++page) {
                const bool last = page + 1 == devices.pages.size();
                EXPECT_EQ(devices.pages[page].count(QStringLiteral("A reporter...")), last ? 0 : 1)
                    << n << " due dates, page " << page + 1 << " of " << devices.pages.size() << ": "
                    << devices.pages[page].join(QLatin1Char('|')).toStdString();
            }
            // The total appears exactly once, on the last page.
            EXPECT_EQ(devices.pages.back().count(QStringLiteral("Total de l'échéancier")), 1) << n << " due dates";
        }
        EXPECT_GT(severalPages, 40) << "the demo has due dates for more than a page";
    }

    // The message hook, the script's database and the services are put back before the databases
    // are closed.
    fo::core::errorServices().showMessage = savedMessage;
    script->setDatabase(nullptr);
    reportServices() = saved;
    company->Close();
    params->Close();
}

} // namespace
