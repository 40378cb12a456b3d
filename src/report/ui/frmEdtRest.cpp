// The archived reports window.
#include "report/ui/frmEdtRest.h"

#include "core/errors/ErrorServices.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fo::report {

namespace {

// Every message box of this window goes through the error services' ShowMessage; only the delete
// confirmation in Bouton_Click reads the value it returns.
int ask(const QString& text, const QString& title, const QString& buttons = {})
{
    return core::errorServices().ShowMessage(text, title, buttons);
}

} // namespace

// The child widgets are created in the initializer list, so every member pointer is set before the
// layout and the connections below use it.
frmEdtRest::frmEdtRest(QWidget* parent)
    : QWidget(parent)
    , m_path(new QLineEdit(this))
    , m_tree(new QTreeWidget(this))
    , m_output(new QComboBox(this))
    , m_copies(new QSpinBox(this))
    , m_firstPage(new QSpinBox(this))
{
    setObjectName(QStringLiteral("frmEdtRest"));
    setWindowTitle(QStringLiteral("Editions archivées"));
    m_path->setObjectName(QStringLiteral("CheminBase"));
    m_tree->setObjectName(QStringLiteral("OutLine"));
    m_tree->setHeaderHidden(true);
    // Bouton_Click reads back only the combo index: index 1 becomes output "I", and any other
    // index becomes "E".
    m_output->addItems({ QStringLiteral("Ecran"), QStringLiteral("Imprimante Soignée") });
    m_copies->setRange(1, 99);
    m_firstPage->setRange(1, 9999);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Bibliothèque :"), m_path);
    form->addRow(m_tree);
    form->addRow(QStringLiteral("Type de sortie :"), m_output);
    form->addRow(QStringLiteral("Nbr Exemplaires:"), m_copies);
    form->addRow(QStringLiteral("Débuter édition page :"), m_firstPage);
    auto* buttons = new QHBoxLayout;
    // The position in this array is the index passed to Bouton_Click (0 validate, 1 cancel, 2
    // delete). keyPressEvent uses the same indexes for F2, Escape and F3.
    const char* captions[] = { "&Valider;F2", "&Annuler;Ech", "&Supprimer;F3" };
    for (int i = 0; i < 3; ++i) {
        auto* b = new forms::StdBout(QString::fromUtf8(captions[i]), this);
        connect(b, &QPushButton::clicked, this, [this, i] { Bouton_Click(i); });
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The library is reloaded only when the trimmed text differs from the last path given to
    // loadLibrary. Leaving the field unchanged therefore neither rebuilds the tree nor repeats its
    // messages.
    connect(m_path, &QLineEdit::editingFinished, this, [this] {
        if (m_path->text().trimmed() != m_loaded)
            loadLibrary(m_path->text().trimmed());
    });
}

frmEdtRest::~frmEdtRest() = default;

// The tree is cleared and m_loaded is set before any check. After a refused path the tree is empty
// and m_loaded still names that path, which a later validate or delete would use. An empty path
// returns false with no message.
bool frmEdtRest::loadLibrary(const QString& path)
{
    m_tree->clear();
    m_loaded = path;
    if (path.isEmpty())
        return false;
    // The suffix is compared with ArchiveExtension without regard to case. A wrong type shows a
    // message and stops before the file is opened.
    if (QFileInfo(path).suffix().compare(ArchiveExtension(), Qt::CaseInsensitive) != 0) {
        ask(QStringLiteral("!#La bibliothèque d'archivage/restauration d'édition(s)@doit être de type ")
                + ArchiveExtension() + QStringLiteral(" !@ Renouveler la sélection ?"),
            QStringLiteral("Restauration d'édition(s)"), QStringLiteral("+&Oui;-&Non"));
        return false;
    }
    // On failure, open fills error, and that text is shown as it is.
    QString error;
    std::unique_ptr<EditionArchiveLibrary> lib = EditionArchiveLibrary::open(
        path, EditionArchiveLibrary::Restoring, archiveServices().program, &error);
    if (!lib) {
        ask(error, QStringLiteral("Restauration d'édition(s)"));
        return false;
    }
    // An empty library and a library without parameter information are both refused, each with its
    // own message, before any tree item is created.
    const std::vector<ArchiveEntry> entries = lib->entries();
    if (entries.empty()) {
        ask(QStringLiteral("!#La bibliothèque sélectionnée ne comprend pas@d'édition à restaurer !"),
            QStringLiteral("Restauration d'édition(s)"));
        return false;
    }
    if (!lib->hasParams()) {
        ask(QStringLiteral("!#La bibliothèque sélectionnée ne comprend pas@les informations relatives aux "
                           "paramétrages des éditions@à restaurer !@Impossible d'effectuer la restauration."),
            QStringLiteral("Restauration d'édition(s)"));
        return false;
    }
    // Each entry's place is split on '@' into a chain of folder nodes; for example "A@B" puts the
    // leaf under B, which sits under A. A node is reused only when its text matches and its data
    // is 0. Leaves carry the archive number, so a leaf that happens to share a folder's text is
    // never taken for that folder.
    for (const ArchiveEntry& e : entries) {
        QTreeWidgetItem* parent = nullptr;
        for (const QString& part : e.place.split(QLatin1Char('@'))) {
            QTreeWidgetItem* found = nullptr;
            const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
            for (int i = 0; i < count && !found; ++i) {
                QTreeWidgetItem* item = parent ? parent->child(i) : m_tree->topLevelItem(i);
                if (item->text(0) == part && item->data(0, Qt::UserRole).toInt() == 0)
                    found = item;
            }
            if (!found) {
                found = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
                found->setText(0, part);
            }
            parent = found;
        }
        // The leaf shows the title followed by the date in brackets as dd/MM/yy hh:mm. It stores
        // the archive number as user data.
        auto* leaf = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        leaf->setText(0,
            e.title + QStringLiteral(" [") + e.date.toString(QStringLiteral("dd/MM/yy hh:mm"))
                + QStringLiteral("]"));
        leaf->setData(0, Qt::UserRole, e.number);
    }
    m_tree->expandAll();
    return true;
}

// Returns 0 when nothing is current or when the current item is a folder, because folders carry no
// data.
int frmEdtRest::selectedArchive() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// Every item whose number matches is made current in turn, so the last match in tree order stays
// selected. When nothing matches, the selection is left unchanged.
void frmEdtRest::selectArchive(int number)
{
    QTreeWidgetItemIterator it(m_tree);
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == number)
            m_tree->setCurrentItem(*it);
}

// The dialog works on the copy m_choice, and the caller's choice is overwritten only on validate.
// The library is loaded only when the path is set and the file exists; otherwise the tree keeps
// whatever the last load left.
bool frmEdtRest::SaisieEdition(ArchiveDialogs::Choice* choice)
{
    m_choice = *choice;
    m_validated = false;
    m_path->setText(choice->library);
    if (!choice->library.isEmpty() && QFileInfo::exists(choice->library))
        loadLibrary(choice->library);
    setWindowModality(Qt::ApplicationModal);
    show();
    // This blocks while the window is visible, and it is given the cancel path, Bouton_Click(1).
    // Hiding the window, whether by validate or by cancel, ends the wait.
    forms::ModalWait::whileVisible(this, [this] { Bouton_Click(1); });
    if (m_validated)
        *choice = m_choice;
    return m_validated;
}

void frmEdtRest::Bouton_Click(int index)
{
    // Cancel clears validation before hiding, so SaisieEdition returns false and leaves the
    // caller's choice untouched.
    if (index == 1) {
        m_validated = false;
        hide();
        return;
    }
    // A result of 0 or less means nothing or a folder is selected; validate refuses it with a
    // message and delete ignores it silently.
    const int number = selectedArchive();
    if (index == 0) {
        if (number <= 0) {
            ask(QStringLiteral("!#Aucune édition ne peut être restaurée !"),
                QStringLiteral("Restauration d'édition(s)"));
            return;
        }
        // The library stored is the last one loaded, not the current text of the field.
        m_choice.library = m_loaded;
        m_choice.archive = number;
        m_choice.output = m_output->currentIndex() == 1 ? QStringLiteral("I") : QStringLiteral("E");
        m_choice.copies = m_copies->value();
        m_choice.firstPage = m_firstPage->value();
        m_validated = true;
        hide();
        return;
    }
    if (number <= 0)
        return;
    const QString name = m_tree->currentItem()->text(0);
    // Deletion goes on only when ShowMessage returns 2; any other return leaves the archive in
    // place.
    if (ask(QStringLiteral("?#Confirmez-vous la suppression de l'archive : @") + name + QStringLiteral(" ?"),
            QStringLiteral("Editions archivées"), QStringLiteral("+-&Annuler;&Confirmer"))
        != 2)
        return;
    // The library is reopened in Restoring mode just for the removal. A failure to open or to
    // remove shows the error text, and the tree is reloaded in both cases.
    QString error;
    std::unique_ptr<EditionArchiveLibrary> lib = EditionArchiveLibrary::open(
        m_loaded, EditionArchiveLibrary::Restoring, archiveServices().program, &error);
    if (!lib || !lib->remove(number, &error))
        ask(error, QStringLiteral("Archivage/restauration d'édition(s)"));
    // The library object is destroyed before loadLibrary opens the same path again. Rebuilding the
    // tree drops the selection.
    lib.reset();
    loadLibrary(m_loaded);
}

// F2, Escape and F3 take the same paths as the three buttons. F4 acts only while the path field
// has focus: a chosen file is loaded at once, even when it equals m_loaded.
void frmEdtRest::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        Bouton_Click(0);
        return;
    case Qt::Key_Escape:
        Bouton_Click(1);
        return;
    case Qt::Key_F3:
        Bouton_Click(2);
        return;
    case Qt::Key_F4:
        if (m_path->hasFocus()) {
            const QString file = QFileDialog::getOpenFileName(this,
                QStringLiteral("Sélection bibliothèque de restauration d'édition(s)"), m_path->text(),
                QStringLiteral("Fichiers Fae (*.Fae)"));
            if (!file.isEmpty()) {
                m_path->setText(file);
                loadLibrary(file);
            }
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Closing while the window is still visible cancels any validation. Once validate has already
// hidden the window, a close keeps m_validated true.
void frmEdtRest::closeEvent(QCloseEvent* event)
{
    m_validated = m_validated && !isVisible();
    QWidget::closeEvent(event);
}

} // namespace fo::report
