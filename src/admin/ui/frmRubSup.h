// The user-defined fields of the journals, payments and due dates: the list window "frmRubSup0"
// and the editor "frmRubSup1" of one field.
#pragma once

#include "admin/fields/UserFields.h"
#include "core/ui/WindowServices.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace fo::dao {
class Database;
}
namespace fo::forms {
class StdSais;
}

namespace fo::admin {

// What the editor tells its list window once a field is saved.
class UserFieldListOwner {
public:
    virtual ~UserFieldListOwner() = default;
    virtual void AddLigne(const QString& field, const QString& label, QChar kind) = 0;
    virtual void ModifLigne(const QString& field, const QString& label, QChar kind) = 0;
};

class frmRubSup1;

class frmRubSup0 : public QWidget, public UserFieldListOwner, public core::HelpTopicWindow {
    Q_OBJECT
public:
    explicit frmRubSup0(QWidget* parent = nullptr);
    ~frmRubSup0() override;

    // Loads the window for a list code under the exclusive task 7; false (nothing shown) for an
    // unknown code, a refused task or no open company.
    bool Activeform(const QString& listCode, std::shared_ptr<dao::Database> database = {});
    void InitListeChamp();
    void AddLigne(const QString& field, const QString& label, QChar kind) override;
    void ModifLigne(const QString& field, const QString& label, QChar kind) override;

    // The buttons' handlers; each returns the editor it opened, if any.
    frmRubSup1* Creer();
    frmRubSup1* Modifier();
    bool Supprimer();
    bool Deplacer(bool up);

    const UserFieldTable& table() const { return m_table; }
    // The field names of the list, in order.
    QStringList fieldNames() const;
    int helpTopic() const override { return 6259; }

    QListWidget* ListRub = nullptr;
    std::array<QPushButton*, 4> Bouton {};
    std::array<QPushButton*, 2> SSbouton {};

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshButtons();
    void addLine(const UserField& field, int row = -1);
    bool failed(const std::exception& error);

    UserFieldTable m_table;
    std::shared_ptr<dao::Database> m_db;
    bool m_taskHeld = false;
    QPointer<frmRubSup1> m_editor;
};

class frmRubSup1 : public QWidget, public core::HelpTopicWindow {
    Q_OBJECT
public:
    frmRubSup1(UserFieldListOwner* owner, std::shared_ptr<dao::Database> database, QWidget* parent = nullptr);

    // Without a column name it creates. False when the column is missing (the message shown).
    bool Activeform(const QString& table, const QString& callerCaption, const QString& column = {});
    void GestionChangementTypeChamp();
    QChar kind() const; // T, N, C, D
    // The options as entered; the choice lines get their key letters. Empty message when valid,
    // else the French message of the first fault.
    QString Controle(UserFieldOptions& options);
    // "&Test": the test field shown with the options; false on a fault (message shown).
    bool Tester();
    // "&Valider": true when the field was saved (or nothing had changed) and the window closes.
    bool Valider();
    bool modified() const { return m_modified; }
    int helpTopic() const override { return 6290; }

    std::array<QLineEdit*, 11> saisieText {}; // 0 name, 6 minimum, 7 maximum, 8 label, 10 test field
    forms::StdSais* minimum = nullptr; // saisie(6)
    forms::StdSais* maximum = nullptr; // saisie(7)
    forms::StdSais* champTest = nullptr; // saisie(10)
    QComboBox* typeChamp = nullptr; // saisie(1)
    QSpinBox* longueur = nullptr; // saisie(2)
    QComboBox* majuscules = nullptr; // saisie(3)
    QSpinBox* chiffresAvant = nullptr; // saisie(4)
    QSpinBox* chiffresApres = nullptr; // saisie(5)
    std::array<QCheckBox*, 7> Coche {}; // 100 to 106
    QPlainTextEdit* ListeChoix = nullptr;
    QLabel* testLabel = nullptr;
    std::array<QPushButton*, 3> Bouton {};
    QString formatTest; // the entry options given to the test field

    // Leaving the digit counts: the bounds entries take that many digits and, when the counts
    // changed, the maximum is filled with nines.
    void ChiffresQuittes();
    // Leaving the minimum (true) or the maximum: each bounds the other.
    void BorneQuittee(bool minimumLeft);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markModified() { m_modified = true; }
    void setBoundsFormat();
    std::pair<int, int> m_digits { -1, -1 }; // the counts the bounds entries were given
    QString m_minimumCeiling; // set on leaving the maximum
    QString m_maximumFloor; // set on leaving the minimum
    void loadColumn(const dao::Field& field, const QString& label, const QString& format, bool monetary);

    UserFieldListOwner* m_owner;
    std::shared_ptr<dao::Database> m_db;
    QString m_table;
    QString m_column;
    std::optional<UserField> m_read; // the field as it was when the editor opened
    bool m_modified = false;
};

// Opens the list window of a list code over the main window ("LJOURN", "LRGLC", "LECHC").
frmRubSup0* OpenUserFieldWindow(const QString& listCode);

} // namespace fo::admin
