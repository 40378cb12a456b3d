// Windows opened by name: parameters set by name, an open copy with the same parameters reused.
#include "app/startup/ui/NamedWindows.h"

#include "app/rights/Rights.h"

#include "core/ui/WindowManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

class EditionWindow : public QWidget, public NamedWindow {
public:
    void setParameter(const QString& name, const QString& value) override { values[name.toUpper()] = value; }
    QString parameter(const QString& name) const override { return values.value(name.toUpper()); }
    QMap<QString, QString> values;
};

class NamedWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry.add("frmEditEch", [this] {
            ++created;
            auto* w = new EditionWindow;
            windows.push_back(w);
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        }, {"TypeTiers"});
        registry.add("frmEditMens", [this] {
            windows.push_back(new QWidget);
            return windows.back().data();
        });
    }
    void TearDown() override
    {
        // No window of this test may stay open for the next one.
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        registry.clear();
        fo::core::WindowManager::instance().reset();
        LoadUserRights({});
    }

    NamedWindowRegistry registry;
    QWidget main;
    int created = 0;
    std::vector<QPointer<QWidget>> windows;
};

TEST_F(NamedWindowsTest, SameParametersBringTheOpenCopyForward)
{
    QWidget* customers = registry.open(&main, "FRMEDITECH", {{"TypeTiers", "C"}});
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(dynamic_cast<EditionWindow*>(customers)->parameter("TypeTiers"), QString("C"));
    EXPECT_EQ(registry.open(&main, "frmediTech", {{"TypeTiers", "C"}}), customers);
    QWidget* suppliers = registry.open(&main, "FrmEditEch", {{"TypeTiers", "F"}});
    EXPECT_NE(suppliers, customers) << "customer and supplier editions open together";
    EXPECT_EQ(created, 2);
    EXPECT_EQ(registry.findOpen("FRMEDITECH", {{"TypeTiers", "F"}}), suppliers);

    customers->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(registry.findOpen("FRMEDITECH", {{"TypeTiers", "C"}}), nullptr);
    EXPECT_NE(registry.open(&main, "FRMEDITECH", {{"TypeTiers", "C"}}), nullptr);
    EXPECT_EQ(created, 3);
}

TEST_F(NamedWindowsTest, UnknownWindowsAndParametersAreRefused)
{
    EXPECT_EQ(registry.open(&main, "FRMINCONNUE"), nullptr);
    EXPECT_EQ(registry.open(&main, "FRMEDITECH", {{"TypePurge", "ECH"}}), nullptr);
    EXPECT_EQ(registry.open(&main, "FRMEDITMENS", {{"TypeTiers", "C"}}), nullptr);
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(registry.contains("FRMEDITMENS"));
    EXPECT_EQ(registry.parameters("frmEditEch"), QStringList({"TypeTiers"}));
}

// The right of the rights map is met at every opening by name: a first one, a loaded copy brought
// back, and the right that follows a parameter (the supplier edition's, not the customer's).
TEST_F(NamedWindowsTest, EveryOpeningMeetsTheRightOfTheRightsMap)
{
    QWidget* monthly = registry.open(&main, "frmEditMens");
    ASSERT_NE(monthly, nullptr);
    LoadUserRights("/44/");
    EXPECT_EQ(registry.open(&main, "frmEditMens"), nullptr) << "the loaded copy came back";
    EXPECT_EQ(registry.findOpen("frmEditMens"), monthly);

    LoadUserRights("/39/");
    EXPECT_EQ(registry.open(&main, "frmEditEch", {{"TypeTiers", "F"}}), nullptr);
    EXPECT_EQ(created, 0);
    EXPECT_NE(registry.open(&main, "frmEditEch", {{"TypeTiers", "C"}}), nullptr);
    EXPECT_NE(registry.open(&main, "frmEditMens"), nullptr);
    // A value no row of the map names opens for nobody.
    LoadUserRights({});
    EXPECT_EQ(registry.open(&main, "frmEditEch", {{"TypeTiers", "X"}}), nullptr);
    EXPECT_EQ(created, 1);
}

} // namespace
