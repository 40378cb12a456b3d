// The catalogue conversion window, reached by name.
#include "report/ui/ConvRubrWindow.h"
#include "report/ui/ReportWindows.h"

#include "app/startup/ui/NamedWindows.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/win/CodePage.h"
#include "report/engine/ReportServices.h"
#include "report/layouts/RubricCatalogue.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::report;

namespace {

TEST(ConvRubrWindowTest, ConvertsAnOemDescriptionAndReportsErrors)
{
    fo::forms::ScopedModalAnswers answers;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("RUBRIQ.TXT"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The description is written in CP850, so the accented title and rubric name check the OEM
    // conversion.
    file.write(fo::win::toCp850(QStringLiteral("TYPE   ECH\r\nNOM    Echéancier\r\nRUBRIQ 1:Numéro:N:5:::\r\n")));
    file.close();

    ConvRubrWindow window;
    window.descriptionField()->setText(source);
    // Finishing the edit proposes a result file: the catalogue file name, in the same folder as
    // the source.
    emit window.descriptionField()->editingFinished();
    EXPECT_EQ(window.resultField()->text(), dir.filePath(RubricCatalogue::fileName()));
    // Queues the answer to the dialog that convert opens.
    fo::forms::ModalAnswers::pushPosition(1);
    // convert returns an empty string on success and the error message on failure.
    EXPECT_EQ(window.convert(), QString());
    const auto type = RubricCatalogue::readType(window.resultField()->text(), QStringLiteral("ECH"));
    ASSERT_TRUE(type);
    EXPECT_EQ(type->title, QStringLiteral("Echéancier"));
    EXPECT_EQ(type->rubrics.at(0).name, QStringLiteral("Numéro"));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A rubric numbered 0 is rejected, and the conversion leaves the catalogue written earlier
    // untouched.
    file.write("TYPE   ECH\r\nRUBRIQ 0:Nul:N:5:::\r\n");
    file.close();
    fo::forms::ModalAnswers::pushPosition(1);
    EXPECT_EQ(window.convert(), QStringLiteral("!#Pas de numéro de rubrique nul !"));
    // The catalogue already written stays as it was.
    EXPECT_TRUE(RubricCatalogue::readType(window.resultField()->text(), QStringLiteral("ECH")));
}

TEST(ConvRubrWindowTest, RegisteredForTheMainWindow)
{
    // Registers the window under CONVRUBR and fills the report services' device and printer
    // pointers. They are reset to null so other tests start without them.
    InstallReportWindows();
    EXPECT_TRUE(fo::app::NamedWindowRegistry::instance().contains(QStringLiteral("CONVRUBR")));
    EXPECT_NE(reportServices().devices, nullptr);
    EXPECT_NE(reportServices().printers, nullptr);
    reportServices().devices = nullptr;
    reportServices().printers = nullptr;
}

} // namespace
