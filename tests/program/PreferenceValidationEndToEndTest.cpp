// The preferences window of the running program validated while another station changed a
// shared preference: only the rows its user changed, and may change, are written back.
#include "RunningProgram.h"

#include "app/preferences/PreferenceStore.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "grid/ui/PreferenceGrid.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"

#include <QTest>

namespace {

class PreferenceValidationEndToEndTest : public fotest::RunningProgram { };

int preferenceRow(const fo::app::FrmPreference& window, const QString& id)
{
    const auto& rows = window.sheet().rows();
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows[i].definition.id == id)
            return i;
    return -1;
}

TEST_F(PreferenceValidationEndToEndTest, ValidatingNeverUndoesAnotherStationsChange)
{
    struct Case {
        const char* who;
        const char* forbidden; // the user's forbidden rights
        const char* section;
        const char* id; // the row the user changes
        const char* typed;
        const char* stored;
        bool perStation;
    };
    const Case cases[] = {
        // Without right 2 the shared rows are read-only; the station's own still change.
        { "clerk", "/2/", "REGLEMENT/POINTAGE@GENERAL/INTERFACE", "INFOB", "Non", "N", true },
        // An administrator may change every row, yet writes only the one changed.
        { "administrator", "", "REGLEMENT", "POINTOLE", "2", "2", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        QString point, changed;
        bool pointEditable = true;
        run([&](fo::app::frmMenu& menu) {
            // As a login does: the rights, then the menus and the interface right.
            fo::app::LoadUserRights(c.forbidden);
            fo::app::ApplyRightsToMenus();
            const auto& state = fo::core::programState();
            fo::app::PreferenceStore elsewhere(state.companyFolder, state.dataFolder, "07");
            elsewhere.PutPref("POINT", "A");
            auto* prefs = new fo::app::FrmPreference(fo::app::preferenceWindowContext());
            prefs->Affiche(&menu, c.section);
            QTest::qWait(50);
            const int pointRow = preferenceRow(*prefs, "POINT");
            const int row = preferenceRow(*prefs, c.id);
            ASSERT_GE(pointRow, 0);
            ASSERT_GE(row, 0);
            pointEditable = prefs->sheet().rows()[size_t(pointRow)].editable;
            // The value cell of that row, as the user reaches it: the field takes the row's format.
            auto* grid = dynamic_cast<fo::grid::PreferenceGrid*>(prefs->gridView());
            ASSERT_NE(grid, nullptr);
            grid->scrollWidget()->scroll().MoveCellule(row + 1, "4");
            ASSERT_EQ(prefs->editedRow(), row);
            prefs->Saisie->setText(c.typed);
            ASSERT_TRUE(prefs->valueCellLeft());
            // An administrator on another station, while this window is open.
            elsewhere.PutPref("POINT", "M");
            prefs->btnValider->click();
            QTest::qWait(50);
            fo::app::PreferenceStore here(state.companyFolder, state.dataFolder, fo::core::stationState().stationNumber);
            point = here.readValue("POINT");
            changed = here.readValue(c.id, c.perStation);
        });
        EXPECT_EQ(pointEditable, QString(c.forbidden).isEmpty());
        EXPECT_EQ(point, "M");
        EXPECT_EQ(changed, c.stored);
    }
}

} // namespace
