// The entry window of a bank or cash journal.
#pragma once

#include "core/ui/WindowServices.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

class QFormLayout;
class QTabWidget;
class QLabel;

namespace fo::forms {
class StdBout;
class StdCoche;
class StdSais;
}

namespace fo::business {

class ClsJournal;
class RecordClass;

// What the journal window asks of higher subsystems; each empty slot beeps or does nothing.
struct JournalWindowServices {
    // The bank-communication parameters: subscriber number and the three cards, edited in place;
    // false when the window was left without change.
    std::function<bool(QWidget* window, QString& subscriber, QString& lcr, QString& prel, QString& vir)> etebacParameters;
    // The accounting application's journal of a code: its fields by name ("FlCaisse", "CmptSold",
    // "Nom", "Domi", "Banque", "Guichet", "CompteBqe", "RIB", "Emet"); empty when none.
    std::function<std::map<QString, QString>(const QString& code)> accountingJournal;
};
JournalWindowServices& journalWindowServices();

class frmjournal : public QWidget, public core::HelpTopicWindow {
    Q_OBJECT
public:
    explicit frmjournal(QWidget* parent = nullptr);

    void SetCls(RecordClass* record);
    void AfficheDonnees(int mode);
    bool IsLoad() const { return isVisible(); }
    void InitPreferences();

    // Controls by their index in the original arrays.
    forms::StdSais* Saisie(int index) const;
    forms::StdCoche* Coche(int index) const;
    forms::StdBout* Bouton(int index) const;
    QTabWidget* Onglet() const { return m_tabs; }

    // Buttons: 1 "&Valider;F2", 0 "&Quitter;Ech", 2 "&Etebac;F3", 8 "&Préférences", 9 "&Note;F12".
    void clickButton(int index);
    void browse(int direction);
    // "Caisse:" ticked or not.
    void cashClicked();
    // F4 on a field.
    void lookup(forms::StdSais* field);
    // A field is left: its text goes to the object. False when refused.
    bool fieldExit(forms::StdSais* field);

    int helpTopic() const override { return 6187; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    forms::StdSais* addField(QWidget* parent, QFormLayout* form, int index, const QString& caption, const QString& param);
    void fillFromAccounting(const QString& code);
    void exitCurrentField();
    void showNoteButton();

    ClsJournal* m_record = nullptr;
    QTabWidget* m_tabs = nullptr;
    std::map<int, forms::StdSais*> m_fields;
    std::map<int, forms::StdCoche*> m_boxes;
    std::map<int, forms::StdBout*> m_buttons;
    std::vector<forms::StdSais*> m_extraFields;
    forms::StdBout* m_previous = nullptr;
    forms::StdBout* m_next = nullptr;
    QPointer<forms::StdSais> m_lastField;
    int m_mode = 0;
    bool m_answered = false;
    bool m_showing = false;
};

} // namespace fo::business
