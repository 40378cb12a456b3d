// The backup method window.
#include "admin/ui/MethodeSauve.h"

#include "admin/backup/BackupMedia.h"
#include "admin/backup/BackupSchedule.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "business/RecordServices.h"
#include "core/state/ProgramState.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/Database.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace fo::admin {

namespace {

QString caption() { return QStringLiteral("Méthode de sauvegarde/restauration"); }
QString saveTitle() { return QStringLiteral("Enregistrement de la méthode"); }

BackupMethodStore programStore()
{
    // The profile is given as a function rather than as a value.
    return BackupMethodStore::onProfile([] { return core::programState().applicationProfile; });
}

} // namespace

// m_dataRoot is the data folder at construction time; Valider checks every method against it.
MethodeSauve::MethodeSauve(QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_store(programStore()), m_dataRoot(core::programState().dataFolder)
{
    setObjectName(QStringLiteral("MethodeSauve"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption());
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QFormLayout;
    Nom = new QComboBox(this);
    Nom->setObjectName(QStringLiteral("Nom"));
    Nom->setEditable(true);
    // Typed names are not added to the list, which only ever comes from the store through
    // fillNames.
    Nom->setInsertPolicy(QComboBox::NoInsert);
    Nom->lineEdit()->setMaxLength(BackupMethodStore::NameLength);
    nameRow->addRow(QStringLiteral("Nom :"), Nom);
    layout->addLayout(nameRow);

    auto* frame0 = new QGroupBox(this);
    auto* f0 = new QVBoxLayout(frame0);
    SSOption[0] = new QRadioButton(QStringLiteral("&Copie du dossier en cours vers"), frame0);
    auto* folderRow = new QHBoxLayout;
    Saisie = new QLineEdit(frame0);
    Saisie->setObjectName(QStringLiteral("Saisie"));
    btnListe = core::makeBouton(frame0, QStringLiteral("..."), 1);
    btnListe->setObjectName(QStringLiteral("btnListe"));
    folderRow->addWidget(new QLabel(QStringLiteral("Répertoire :"), frame0));
    folderRow->addWidget(Saisie, 1);
    folderRow->addWidget(btnListe);
    Compression = new fo::forms::StdCoche(frame0);
    Compression->setObjectName(QStringLiteral("Compression"));
    Compression->setCaption(QStringLiteral("Compression des données"));
    f0->addWidget(SSOption[0]);
    f0->addLayout(folderRow);
    f0->addWidget(Compression);
    layout->addWidget(frame0);

    auto* frame1 = new QGroupBox(this);
    auto* f1 = new QFormLayout(frame1);
    SSOption[1] = new QRadioButton(QStringLiteral("&Avancée"), frame1);
    f1->addRow(SSOption[1]);
    for (int i = 0; i < 2; ++i) {
        Text[i] = new QPlainTextEdit(frame1);
        Text[i]->setObjectName(QStringLiteral("Text%1").arg(i));
        Text[i]->setTabChangesFocus(true);
        f1->addRow(i == 0 ? QStringLiteral("Sauvegarde:") : QStringLiteral("Restauration:"), Text[i]);
    }
    layout->addWidget(frame1);

    // The folder browser, hidden until asked for.
    PanelSeekFile = new QFrame(this);
    PanelSeekFile->setObjectName(QStringLiteral("PanelSeekFile"));
    auto* panel = new QVBoxLayout(PanelSeekFile);
    auto* driveRow = new QHBoxLayout;
    Drives = new QComboBox(PanelSeekFile);
    Drives->setObjectName(QStringLiteral("Drives"));
    driveRow->addWidget(new QLabel(QStringLiteral("Lecteur :"), PanelSeekFile));
    driveRow->addWidget(Drives, 1);
    panel->addLayout(driveRow);
    Chemin = new QListWidget(PanelSeekFile);
    Chemin->setObjectName(QStringLiteral("Chemin"));
    panel->addWidget(Chemin);
    auto* panelButtons = new QHBoxLayout;
    Bouton[5] = core::makeBouton(PanelSeekFile, QStringLiteral("&Valider;F2"), 5);
    Bouton[4] = core::makeBouton(PanelSeekFile, QStringLiteral("&Quitter;Ech"), 4);
    panelButtons->addStretch();
    panelButtons->addWidget(Bouton[5]);
    panelButtons->addWidget(Bouton[4]);
    panel->addLayout(panelButtons);
    PanelSeekFile->hide();
    layout->addWidget(PanelSeekFile);

    auto* row = new QHBoxLayout;
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    Bouton[2] = core::makeBouton(this, QStringLiteral("&Supprimer;F10"), 2);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[2]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);

    connect(Bouton[1], &QPushButton::clicked, this, &MethodeSauve::Valider);
    connect(Bouton[2], &QPushButton::clicked, this, &MethodeSauve::Supprimer);
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
    connect(btnListe, &QPushButton::clicked, this, [this] { showBrowser(true); });
    // The panel's Valider copies the browsed folder into the folder field; its Quitter empties
    // that field rather than keeping its earlier text.
    connect(Bouton[5], &QPushButton::clicked, this, [this] {
        Saisie->setText(m_browsed);
        showBrowser(false);
    });
    connect(Bouton[4], &QPushButton::clicked, this, [this] {
        Saisie->clear();
        showBrowser(false);
    });
    // Drive changes only browse while the panel is shown; showBrowser blocks this signal while it
    // refills the drives.
    connect(Drives, &QComboBox::currentTextChanged, this, [this](const QString& drive) {
        if (!PanelSeekFile->isVisible() || drive.isEmpty())
            return;
        if (!QFileInfo(drive).isDir()) {
            core::ShowMessage(QStringLiteral("!#Le chemin d'accès est invalide ."), QStringLiteral("Chemin d'accès"));
            return;
        }
        browse(drive);
    });
    connect(Chemin, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // The activated entry is joined to the browsed folder, and browse cleans the path, so ".."
        // goes up: "/home/a" with ".." gives "/home".
        browse(QDir(m_browsed).absoluteFilePath(item->text()));
    });
    // Both picking a name and finishing typing one load that method, when the store finds it.
    connect(Nom, &QComboBox::activated, this, [this] { loadByName(Nom->currentText()); });
    connect(Nom->lineEdit(), &QLineEdit::editingFinished, this, [this] { loadByName(Nom->currentText()); });
    connect(SSOption[0], &QRadioButton::clicked, this, [this] { chooseOption(0); });
    connect(SSOption[1], &QRadioButton::clicked, this, [this] { chooseOption(1); });
    // m_filling is set while the code itself fills controls, so only the user's edits set
    // m_modified.
    connect(Saisie, &QLineEdit::textChanged, this, [this] {
        if (!m_filling)
            m_modified = true;
        compressionRule();
    });
    connect(Compression, &QCheckBox::toggled, this, [this] {
        if (!m_filling)
            m_modified = true;
    });
    for (QPlainTextEdit* text : Text)
        connect(text, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_filling)
                m_modified = true;
        });
    // The names are loaded first, then the window is emptied to the standard option with nothing
    // modified.
    fillNames();
    emptyWindow();
}

void MethodeSauve::fillNames()
{
    m_filling = true;
    // The typed text survives the refill of the list.
    const QString typed = Nom->currentText();
    Nom->clear();
    Nom->addItems(m_store.names());
    Nom->setCurrentIndex(-1);
    Nom->setEditText(typed);
    m_filling = false;
}

void MethodeSauve::emptyWindow()
{
    m_filling = true;
    Nom->setCurrentIndex(-1);
    Nom->setEditText(QString());
    Saisie->clear();
    Text[0]->clear();
    Text[1]->clear();
    Compression->setValue(0);
    m_filling = false;
    // chooseOption runs after m_filling is cleared because it sets and clears the flag itself, and
    // it also resets m_modified.
    chooseOption(0);
    m_modified = false;
}

void MethodeSauve::chooseOption(int option)
{
    m_filling = true;
    SSOption[option]->setChecked(true);
    // Choosing an option clears the fields of the other one, so switching loses the folder or the
    // commands.
    if (option == 0) {
        Text[0]->clear();
        Text[1]->clear();
    } else {
        Saisie->clear();
    }
    Text[0]->setEnabled(option == 1);
    Text[1]->setEnabled(option == 1);
    Saisie->setEnabled(option == 0);
    btnListe->setEnabled(option == 0);
    m_filling = false;
    // Changing the option on its own does not count as a modification.
    m_modified = false;
    compressionRule();
}

void MethodeSauve::compressionRule()
{
    const QString folder = Saisie->text().trimmed();
    // The caller's m_filling is saved and restored, so changes made by this rule never mark the
    // method modified, whether called from a handler or while filling.
    const bool wasFilling = m_filling;
    m_filling = true;
    // An empty folder unchecks and disables compression; a removable medium forces it on; any
    // other folder leaves it to the user.
    if (folder.isEmpty()) {
        Compression->setValue(0);
        Compression->setEnabled(false);
    } else if (BackupMedia::kindOf(folder) == MediumKind::Removable) {
        // A removable medium is small: the copy is always compressed there.
        Compression->setValue(1);
        Compression->setEnabled(false);
    } else {
        Compression->setEnabled(true);
    }
    m_filling = wasFilling;
}

void MethodeSauve::LireMethode(int n)
{
    const std::optional<BackupMethod> m = m_store.load(n);
    // Nothing loads unless the method at n exists and its name matches the typed name once both go
    // through storedName.
    if (!m || BackupMethodStore::storedName(m->name) != BackupMethodStore::storedName(Nom->currentText()))
        return;
    // The option is chosen first, because it clears the fields that the next lines fill.
    chooseOption(m->standard ? 0 : 1);
    m_filling = true;
    if (m->standard) {
        Saisie->setText(m->folder);
        Compression->setValue(m->compressed ? 1 : 0);
    } else {
        Text[0]->setPlainText(m->backupCommands);
        Text[1]->setPlainText(m->restoreCommands);
    }
    m_filling = false;
    // Run after filling, so a stored folder on a removable medium shows compression on even when
    // it was saved off.
    compressionRule();
    m_modified = false;
}

void MethodeSauve::loadByName(const QString& name)
{
    const int n = m_store.find(name);
    if (n >= 0)
        LireMethode(n);
}

BackupMethod MethodeSauve::method() const
{
    BackupMethod m;
    m.name = Nom->currentText();
    // Every field is copied whatever the option; chooseOption has emptied those of the option not
    // chosen.
    m.standard = SSOption[0]->isChecked();
    m.compressed = Compression->value() != 0;
    m.folder = Saisie->text();
    m.backupCommands = Text[0]->toPlainText();
    m.restoreCommands = Text[1]->toPlainText();
    return m;
}

bool MethodeSauve::refuse(const std::optional<MethodRefusal>& refusal)
{
    // False when there is nothing to refuse; otherwise the message is shown, the named field gets
    // the focus and the result is true.
    if (!refusal)
        return false;
    core::ShowMessage(QStringLiteral("!#") + refusal->text, caption());
    switch (refusal->field) {
    case MethodRefusal::Field::Name:
        core::SetControlFocus(Nom);
        break;
    case MethodRefusal::Field::Folder:
        core::SetControlFocus(Saisie);
        break;
    case MethodRefusal::Field::BackupCommands:
        core::SetControlFocus(Text[0]);
        break;
    case MethodRefusal::Field::RestoreCommands:
        core::SetControlFocus(Text[1]);
        break;
    }
    return true;
}

void MethodeSauve::Valider()
{
    if (!app::CheckRightGranted(Right))
        return;
    const BackupMethod m = method();
    if (refuse(BackupMethodStore::check(m, m_dataRoot)))
        return;
    // The save gets the modified flag and a confirmation that is true only when the first button,
    // "Oui", is chosen.
    const auto outcome = m_store.save(m, m_modified, [] {
        return core::ShowMessage(QStringLiteral("!#Cette méthode existe déjà .@Voulez-vous l'écraser ?"), saveTitle(),
                   QStringLiteral("+&Oui;-&Non"))
            == 1;
    });
    if (outcome == BackupMethodStore::SaveOutcome::Failed) {
        core::ShowMessage(QStringLiteral("!#") + m_store.lastError(), saveTitle());
        return;
    }
    if (outcome == BackupMethodStore::SaveOutcome::Full) {
        core::ShowMessage(QStringLiteral("!#Vous avez atteint le maximum de sauvegardes disponibles.@Vous devez supprimer une méthode existante."),
            saveTitle());
        return;
    }
    // Kept leaves the window's contents as they are and only refreshes the names; a save that went
    // through empties the window.
    if (outcome == BackupMethodStore::SaveOutcome::Kept) {
        fillNames();
        return;
    }
    emptyWindow();
    fillNames();
}

void MethodeSauve::Supprimer()
{
    if (!app::CheckRightGranted(Right))
        return;
    // The removed method's position, or a negative value when none was removed; a negative value
    // with no error text shows nothing and still empties the window.
    const int removed = m_store.remove(Nom->currentText());
    if (removed < 0 && !m_store.lastError().isEmpty()) {
        core::ShowMessage(QStringLiteral("!#") + m_store.lastError(), caption());
        return;
    }
    if (removed >= 0) {
        // The open company's default method stays the same method, whatever its new position.
        if (auto db = app::companySession().companyDatabase()) {
            if (const auto defaults = BackupSchedule::read(*db)) {
                // The default is rewritten only when the removal changes the number it must hold,
                // and the write goes through the record services' transactions.
                const int defaut = BackupMethodStore::defaultAfterRemoval(defaults->defaut, removed);
                if (defaut != defaults->defaut)
                    BackupSchedule::writeDefaults(*db, defaut, defaults->unite, business::recordServices().Transactions());
            }
        }
    }
    emptyWindow();
    fillNames();
}

void MethodeSauve::showBrowser(bool shown)
{
    if (shown) {
        // Signals are blocked while refilling, so adding drives does not browse each one.
        const QSignalBlocker block(Drives);
        Drives->clear();
        Drives->addItems(BackupMedia::removableMedia());
        Drives->addItem(QDir::homePath());
        Drives->addItem(QStringLiteral("/"));
        // The browser starts in the typed folder when it is an existing directory, otherwise at
        // the first entry: the first removable medium, or the home folder when there is none.
        const QString start = QFileInfo(Saisie->text().trimmed()).isDir() ? Saisie->text().trimmed() : Drives->itemText(0);
        Drives->setCurrentText(start);
        browse(start);
    }
    PanelSeekFile->setVisible(shown);
    for (QWidget* w : {static_cast<QWidget*>(Nom), static_cast<QWidget*>(SSOption[0]), static_cast<QWidget*>(SSOption[1]),
             static_cast<QWidget*>(Bouton[0]), static_cast<QWidget*>(Bouton[1]), static_cast<QWidget*>(Bouton[2])})
        w->setEnabled(!shown);
    // On hiding, the fields are enabled again by the checked option, as chooseOption does.
    if (!shown) {
        const bool standard = SSOption[0]->isChecked();
        Saisie->setEnabled(standard);
        btnListe->setEnabled(standard);
        Text[0]->setEnabled(!standard);
        Text[1]->setEnabled(!standard);
    }
    core::SetControlFocus(shown ? static_cast<QWidget*>(Chemin) : static_cast<QWidget*>(Saisie));
}

void MethodeSauve::browse(const QString& folder)
{
    m_browsed = QDir::cleanPath(folder);
    Chemin->clear();
    const QDir dir(m_browsed);
    // No ".." entry is offered at the root.
    if (!dir.isRoot())
        Chemin->addItem(QStringLiteral(".."));
    // Only subfolders, without "." and "..", sorted by name ignoring case.
    Chemin->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
}

void MethodeSauve::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // A key is plain without Shift, Ctrl or Alt; other modifiers are not checked.
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    // With the panel shown, Escape and F2 click its Quitter and Valider buttons.
    if (PanelSeekFile->isVisible() && plain && (key == Qt::Key_Escape || key == Qt::Key_F2)) {
        core::SimulateMouseClick(key == Qt::Key_Escape ? Bouton[4] : Bouton[5]);
        event->accept();
        return;
    }
    // F4 opens the browser only for the standard option, and is consumed either way.
    if (!PanelSeekFile->isVisible() && plain && key == Qt::Key_F4) {
        if (SSOption[0]->isChecked())
            showBrowser(true);
        event->accept();
        return;
    }
    // Enter on the name or on an option moves to the first field of the checked option.
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter) && (focusWidget() == Nom->lineEdit() || focusWidget() == SSOption[0] || focusWidget() == SSOption[1])) {
        core::SetControlFocus(SSOption[0]->isChecked() ? static_cast<QWidget*>(Saisie) : static_cast<QWidget*>(Text[0]));
        event->accept();
        return;
    }
    // Escape never reaches the base handler, and every key ends accepted.
    if (!core::FormKeyDown(this, key, event->modifiers()) && key != Qt::Key_Escape)
        QWidget::keyPressEvent(event);
    event->accept();
}

void MethodeSauve::closeEvent(QCloseEvent* event)
{
    core::SaveFormPosition(this);
    // The window manager is told of the closing before the base handler runs.
    core::WindowClosed(this);
    QWidget::closeEvent(event);
}

} // namespace fo::admin
