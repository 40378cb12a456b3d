// The program started when every station slot is taken: it works on no company, so that it never
// holds the company or its tasks behind the other stations' backs.
#include "RunningProgram.h"

#include "core/stations/TaskFile.h"
#include "core/stations/TaskFileLayout.h"
#include "core/stations/StationWaiter.h"

#include <memory>
#include <vector>

namespace {

namespace L = fo::core::TaskFileLayout;

class StationSlotsEndToEndTest : public fotest::RunningProgram {
protected:
    // The task entries in use, as stored.
    static QStringList entries()
    {
        QFile file(data + QString::fromLatin1(L::FileName));
        if (!file.open(QIODevice::ReadOnly))
            return { "no task file" };
        const QByteArray bytes = file.readAll().mid(L::EntriesStart - 1);
        QStringList used;
        for (qsizetype at = 0; at + L::EntrySize <= bytes.size(); at += L::EntrySize) {
            const QByteArray e = bytes.mid(at, L::EntrySize);
            if (e != QByteArray(L::EntrySize, ' ') && e != QByteArray(L::EntrySize, '\0'))
                used << QString::fromLatin1(e);
        }
        return used;
    }
};

TEST_F(StationSlotsEndToEndTest, TheTwentySeventhProgramIsRefusedTheCompanyAndLeavesNoEntry)
{
    // Twenty-six running programs hold every slot the main window scans.
    fo::core::BoundedStationWaiter waiter;
    std::vector<std::unique_ptr<fo::core::TaskFile>> stations;
    for (int i = 0; i < L::DefaultSlotCount; ++i) {
        stations.push_back(std::make_unique<fo::core::TaskFile>(data, waiter));
        ASSERT_TRUE(stations.back()->InitTache());
    }
    QStringList whileChoosing { "never asked" };
    answer = [&](QWidget* w) {
        // Left by its Escape button: the program ends.
        if (w->objectName() == "frmChoixSoc")
            whileChoosing = entries();
        return false;
    };
    bool worked = false;
    mustWork = false;
    run([&](fo::app::frmMenu&) {
        worked = true;
        EXPECT_EQ(entries(), QStringList()) << "the program holds entries without a slot of its own";
    });
    EXPECT_FALSE(worked) << "the program opened " << fo::core::programState().companyCode.toStdString();
    EXPECT_EQ(whileChoosing, QStringList());
    EXPECT_EQ(shown.filter("Tous les postes du dossier de données sont occupés").size(), 1) << shown.join("\n").toStdString();
    EXPECT_EQ(entries(), QStringList());

    // Station A is then free to reorganise the company.
    fo::core::TaskFile& a = *stations.front();
    a.SetTaskCompany("DEMO");
    EXPECT_TRUE(a.RegisterTask("X 3", "X \t-1").registered());
    for (auto& station : stations)
        station->ReleaseStationSlot();
}

} // namespace
