// The card of a usual bank: code and name.
#pragma once

#include "core/ui/WindowServices.h"

#include <QPointer>
#include <QWidget>

namespace fo::forms {
class StdBout;
class StdSais;
}

namespace fo::business {

class ClsGroupe;
class RecordClass;

// Usual-bank card driven by a ClsGroupe through SetCls and AfficheDonnees; it reports its choice
// through the record's indexBouton.
class FrmFiches : public QWidget, public core::HelpTopicWindow {
    Q_OBJECT
public:
    explicit FrmFiches(QWidget* parent = nullptr);

    void SetCls(RecordClass* record);
    void AfficheDonnees(int mode);
    // Loaded means visible: a hidden card reads as not loaded.
    bool IsLoad() const { return isVisible(); }

    // Index 0 is the code and any other index the name; Bouton 0 is quit and any other the
    // validate button.
    forms::StdSais* Saisie(int index) const { return index == 0 ? m_code : m_name; }
    forms::StdBout* Bouton(int index) const { return index == 0 ? m_quit : m_validate; }
    forms::StdBout* Precsuiv(int index) const { return index == 0 ? m_previous : m_next; }
    // "&Valider;F2", "&Quitter;Ech", previous (0) and next (1).
    void validate();
    void quit();
    void browse(int direction);

    int helpTopic() const override { return 6184; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool storeField(forms::StdSais* field);

    ClsGroupe* m_record = nullptr;
    forms::StdSais* m_code = nullptr;
    forms::StdSais* m_name = nullptr;
    forms::StdBout* m_quit = nullptr;
    forms::StdBout* m_validate = nullptr;
    forms::StdBout* m_previous = nullptr;
    forms::StdBout* m_next = nullptr;
    // Guarded so that a destroyed field reads as null rather than dangling.
    QPointer<forms::StdSais> m_lastField;
    // True once validate succeeded or quit ran since the last AfficheDonnees; closeEvent then
    // leaves indexBouton alone.
    bool m_answered = false;
};

} // namespace fo::business
