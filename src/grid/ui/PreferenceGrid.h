// The preferences window's rows in the data-entry grid (layout type "PREFERE").
#pragma once

#include "app/preferences/ui/PreferenceGridView.h"
#include "grid/ScrollHost.h"

namespace fo::grid {

class ScrollWidget;

class PreferenceGrid : public fo::app::PreferenceGridView, public ScrollHost {
public:
    explicit PreferenceGrid(fo::app::FrmPreference& window);
    ~PreferenceGrid() override;

    QWidget* widget() override;
    fo::forms::StdSais* field() override;
    void fill() override;
    void redraw() override;
    int currentRow() const override;
    void storeLayout() override;

    ScrollWidget* scrollWidget() const { return m_widget; }

    bool DescriptionColonne(const QString& nomScroll, Colonne& c, const QString& identifiant) override;
    void SetFormatCol(const QString& nomScroll, int ligne, Colonne& c) override;
    void CelluleGotFocus(const QString& nomScroll) override;
    int CelluleLostFocus(const QString& nomScroll) override;
    void LigneGotFocus(const QString& nomScroll) override;
    bool LigneLostFocus(const QString& nomScroll) override;

private:
    // The value column wide enough for the longest value or choice, as far as the labels allow.
    void fitValueColumn();
    fo::app::FrmPreference& m_window;
    ScrollWidget* m_widget;
};

// Puts the data-entry grid into the preferences window (FrmPreference).
void InstallPreferenceGrid();

} // namespace fo::grid
