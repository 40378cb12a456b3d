// The window that edits the user's Option menu: the list of entries and the current one's fields.
#pragma once

#include "reportdesign/OptionMenu.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace fo::forms {
class StdBout;
}

namespace fo::reportdesign {

// The window "Paramétrage menu "Option"": the list of entries and the fields of the current one.
class FrmParamOptionWindow : public QWidget {
    Q_OBJECT
public:
    explicit FrmParamOptionWindow(QWidget* parent = nullptr);
    ~FrmParamOptionWindow() override;

    // Buttons: 0 "&Quitter", 1 "&Valider", 2 "&Ajouter", 3 "&Supprimer", 4 "&Modifier",
    // 163 down, 164 up.
    void Bouton_Click(int index);
    bool entryMode() const { return m_entryMode; }
    const OptionMenuList& list() const { return m_list; }
    // The task of the window, given back when it closes.
    void setTaskHeld(bool held) { m_taskHeld = held; }

    QListWidget* ListeOption = nullptr;
    QLineEdit* titleField = nullptr; // Saisie(0)
    QLineEdit* actionField = nullptr; // Saisie(1)
    QComboBox* typeField = nullptr; // Saisie(2)
    QLabel* actionCaption = nullptr;
    QLabel* LibelleParam = nullptr;

    static QString typeLetter(int choice);
    static int choiceOf(const QString& type);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void showCurrent();
    void enterEntryMode();
    void leaveEntryMode();
    void AnalyseTypeOption();
    // The set name of the action for types "L" and "E"; "" when there is none.
    QString parameterSetName() const;
    bool acceptEntry();
    void lookup();
    bool save();

    OptionMenuList m_list;
    bool m_entryMode = false;
    bool m_filling = false;
    bool m_taskHeld = false;
    std::vector<forms::StdBout*> m_buttons;
};

} // namespace fo::reportdesign
