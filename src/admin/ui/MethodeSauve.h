// The backup method window: a user method of the shared profile, standard (a folder, compressed
// or not) or advanced (backup and restore command lines), saved, overwritten or deleted.
#pragma once

#include "admin/backup/BackupMethods.h"

#include <QWidget>

class QComboBox;
class QFrame;
class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace fo::forms {
class StdBout;
class StdCoche;
} // namespace fo::forms

namespace fo::admin {

class MethodeSauve : public QWidget {
    Q_OBJECT
public:
    // The backup methods' right, asked at the opening and at each write.
    static constexpr int Right = 68;

    explicit MethodeSauve(QWidget* parent = nullptr);

    // Loads method n when its name is the text of Nom.
    void LireMethode(int n);
    // Loads the method of that name, when one exists.
    void loadByName(const QString& name);
    // The store the window reads and writes; tests give their own.
    void setStore(BackupMethodStore store) { m_store = std::move(store); fillNames(); }
    void setDataRoot(const QString& root) { m_dataRoot = root; }

    bool modified() const { return m_modified; }
    BackupMethod method() const;

    QComboBox* Nom = nullptr;
    QRadioButton* SSOption[2] = {nullptr, nullptr};
    QLineEdit* Saisie = nullptr;
    fo::forms::StdBout* btnListe = nullptr;
    fo::forms::StdCoche* Compression = nullptr;
    QPlainTextEdit* Text[2] = {nullptr, nullptr};
    fo::forms::StdBout* Bouton[6] = {};
    QFrame* PanelSeekFile = nullptr;
    QComboBox* Drives = nullptr;
    QListWidget* Chemin = nullptr;

    void Valider();
    void Supprimer();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fillNames();
    void emptyWindow();
    void chooseOption(int option);
    void compressionRule();
    bool refuse(const std::optional<MethodRefusal>& refusal);
    void showBrowser(bool shown);
    void browse(const QString& folder);

    BackupMethodStore m_store;
    QString m_dataRoot;
    QString m_browsed;
    bool m_modified = false;
    bool m_filling = false;
};

} // namespace fo::admin
