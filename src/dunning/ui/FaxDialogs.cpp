// The destination, directory, archive and purge windows of the fax manager.
#include "dunning/ui/FaxDialogs.h"

#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "dunning/FaxArchive.h"
#include "dunning/FaxService.h"
#include "lists/ui/ListWindows.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/DateTime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fo::dunning {

// Valider closes the window only when the subclass's validate accepts, and only then sets
// m_validated, which runModal returns. Quitter closes without setting it.
FaxForm::FaxForm(const QString& name, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(name);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    layout->addLayout(m_form);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* valider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    auto* quitter = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addWidget(valider);
    row->addWidget(quitter);
    layout->addLayout(row);
    connect(valider, &QPushButton::clicked, this, [this] {
        if (!validate())
            return;
        m_validated = true;
        close();
    });
    connect(quitter, &QPushButton::clicked, this, &QWidget::close);
}

QLineEdit* FaxForm::addField(const QString& label)
{
    auto* field = new QLineEdit(this);
    // Each field is named Saisie_N, with N its position in the order of addition starting at 0.
    field->setObjectName(QStringLiteral("Saisie_%1").arg(m_fields.size()));
    m_form->addRow(label, field);
    m_fields.push_back(field);
    return field;
}

void FaxForm::addWidget(QWidget* widget)
{
    m_form->addRow(widget);
}

// The QPointer covers a form deleted while the modal window ran; it then reports false.
bool FaxForm::runModal(QWidget* owner)
{
    QPointer<FaxForm> self(this);
    core::OpenWindow(owner, this, nullptr, core::openmode::Modal);
    return self && m_validated;
}

// The window manager is told before the close is accepted.
void FaxForm::closeEvent(QCloseEvent* event)
{
    core::WindowClosed(this);
    event->accept();
}

FrmRechNumFax::FrmRechNumFax(FaxService& service, QWidget* parent)
    : FaxForm(QStringLiteral("frmRechNumFax"), QStringLiteral("Paramètres d'envoi"), parent)
    , m_service(service)
{
    // The order of addition fixes the field indexes used below: 0 name, 1 number, 2 date, 3 time.
    addField(QStringLiteral("Nom du Tiers:"));
    addField(QStringLiteral("Numéro :"));
    addField(QStringLiteral("Date d'envoi:"));
    addField(QStringLiteral("Heure:"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListAnnu"));
    addWidget(m_list);
    // Without a fax database the directory list stays empty. Each item shows name, tab and number,
    // and keeps the number under UserRole and the name under UserRole + 1 for the click handler.
    if (dao::Database* db = service.database()) {
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT Nom, NumFax FROM Annuaire ORDER BY Nom"), dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            auto* item = new QListWidgetItem(
                FaxText(rs->value("Nom")) + u'\t' + FaxText(rs->value("NumFax")), m_list);
            item->setData(Qt::UserRole, FaxText(rs->value("NumFax")));
            item->setData(Qt::UserRole + 1, FaxText(rs->value("Nom")));
        }
    }
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        Saisie(1)->setText(item->data(Qt::UserRole).toString());
        Saisie(0)->setText(item->data(Qt::UserRole + 1).toString());
    });
}

// Only the number is required; date and time go to the service as typed, with the title given by
// AffRechercheFax.
bool FrmRechNumFax::validate()
{
    if (Saisie(1)->text().trimmed().isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Vous devez renseigner le numéro de fax!"));
        Saisie(1)->setFocus();
        return false;
    }
    m_service.SetFaxDestination(
        Saisie(1)->text(), Saisie(2)->text(), Saisie(3)->text(), Saisie(0)->text(), title);
    return true;
}

// The window is prefilled from the request and shown modal over the owner, or the main window when
// there is none. It is then closed if still visible and deleted; a deleted window leaves self
// null, and deleting that does nothing. Returns true only after validate has set the service's
// destination.
bool FrmRechNumFax::AffRechercheFax(FaxService& service, QWidget* owner, const QString& numFax,
    const QString& dateEnv, const QString& heureEnv, const QString& nomTiers, const QString& titre)
{
    auto* w = new FrmRechNumFax(service);
    w->Saisie(0)->setText(nomTiers);
    w->Saisie(1)->setText(numFax);
    w->Saisie(2)->setText(dateEnv);
    w->Saisie(3)->setText(heureEnv);
    w->title = titre;
    QPointer<FrmRechNumFax> self(w);
    const bool ok = w->runModal(owner ? owner : core::WindowManager::instance().mainWindow());
    if (self && self->isVisible())
        self->close();
    delete self;
    return ok;
}

// An empty code means creating: a first free code is proposed. Otherwise the entry is loaded,
// which switches to modifying when found.
FrmAnnuaire::FrmAnnuaire(FaxService& service, const QString& code, QWidget* parent)
    : FaxForm(QStringLiteral("frmAnnuaire"), QStringLiteral("Annnuaire [Créer]"), parent)
    , m_service(service)
    , m_creating(code.isEmpty())
{
    addField(QStringLiteral("Code :"))->setMaxLength(8);
    addField(QStringLiteral("Nom:"))->setMaxLength(30);
    addField(QStringLiteral("Télécopie  :"))->setMaxLength(30);
    Saisie(0)->setToolTip(QStringLiteral("F11 : Premier code libre"));
    // All three fields go through eventFilter for Escape, F11 and ';'.
    for (int i = 0; i < 3; ++i)
        Saisie(i)->installEventFilter(this);
    auto* moves = new QWidget(this);
    auto* row = new QHBoxLayout(moves);
    row->setContentsMargins(0, 0, 0, 0);
    const char* captions[] = { "Précédent", "Suivant" };
    for (int i = 0; i < 2; ++i) {
        m_precSuiv[size_t(i)] = new QPushButton(QString::fromUtf8(captions[i]), moves);
        m_precSuiv[size_t(i)]->setObjectName(QStringLiteral("PrecSuiv_%1").arg(i));
        connect(m_precSuiv[size_t(i)], &QPushButton::clicked, this, [this, i] { PRECSUIV_CLICK(i); });
        row->addWidget(m_precSuiv[size_t(i)]);
    }
    addWidget(moves);
    // The Previous/Next row stays hidden until setNeighbour gives a source of neighbouring codes.
    moves->setVisible(false);
    if (m_creating)
        ProposeFirstFreeCode();
    else
        Load(code);
}

// An unknown code leaves the fields, the title and creating mode as they were. A found code turns
// the window into modifying mode, so validate replaces that row without asking.
void FrmAnnuaire::Load(const QString& code)
{
    dao::Database* db = m_service.database();
    if (!db)
        return;
    auto rs
        = db->OpenRecordset(QStringLiteral("SELECT * FROM Annuaire WHERE Code=") + jet::JetQuote::text(code),
            dao::dbOpenSnapshot);
    if (rs->isEOF())
        return;
    m_creating = false;
    setWindowTitle(QStringLiteral("Annnuaire [Modifier]"));
    Saisie(0)->setText(FaxText(rs->value("Code")));
    Saisie(1)->setText(FaxText(rs->value("Nom")));
    Saisie(2)->setText(FaxText(rs->value("NumFax")));
}

// When no numeric code is free, the message shows the largest existing code from Max(Code), and
// the code field keeps its text.
bool FrmAnnuaire::ProposeFirstFreeCode()
{
    dao::Database* db = m_service.database();
    if (!db)
        return false;
    if (auto next = FirstFreeNumericCode(*db, QStringLiteral("Annuaire"), QStringLiteral("Code"))) {
        Saisie(0)->setText(*next);
        return true;
    }
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Max(Code) AS Dernier FROM Annuaire"), dao::dbOpenSnapshot);
    const QString last = rs->isEOF() ? QString() : FaxText(rs->value("Dernier"));
    core::ShowMessage(NoNextCodeMessage(last), QStringLiteral("Premier code disponible"));
    return false;
}

void FrmAnnuaire::setNeighbour(std::function<QString(int)> neighbour)
{
    m_neighbour = std::move(neighbour);
    // m_precSuiv[0]'s parent is the row widget holding both buttons, so the whole row is shown or
    // hidden.
    m_precSuiv[0]->parentWidget()->setVisible(static_cast<bool>(m_neighbour));
}

// Button 0 asks the neighbour for -1 (previous) and button 1 for +1 (next). An empty answer means
// there is none that way and only beeps.
void FrmAnnuaire::PRECSUIV_CLICK(int index)
{
    if (!m_neighbour)
        return;
    const QString code = m_neighbour(index == 0 ? -1 : 1);
    if (code.isEmpty())
        QApplication::beep();
    else
        Load(code);
}

// Escape is swallowed in the fields. F11 in the code field proposes the first free code. A typed
// ';' is refused with a beep; validate checks again for text that arrives otherwise.
bool FrmAnnuaire::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape)
            return true;
        if (watched == Saisie(0) && key->key() == Qt::Key_F11) {
            ProposeFirstFreeCode();
            return true;
        }
        if (watched == Saisie(0) && key->text() == QStringLiteral(";")) {
            QApplication::beep();
            return true;
        }
    }
    return FaxForm::eventFilter(watched, event);
}

// PageUp and PageDown act as Previous and Next, but only while a neighbour source is set.
void FrmAnnuaire::keyPressEvent(QKeyEvent* event)
{
    if (m_neighbour && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        PRECSUIV_CLICK(event->key() == Qt::Key_PageUp ? 0 : 1);
        return;
    }
    FaxForm::keyPressEvent(event);
}

// Button indexes match the ANNUAIRE list's Boutons: 1 creates, 2 modifies the selected code, 3
// deletes after confirmation. Any other index is ignored. The list is refreshed only when the
// entry window was validated.
void AnnuaireListOwner::FromQELListe(core::ListWindow& list, const QString& listType, int index)
{
    if (listType.compare(QStringLiteral("ANNUAIRE"), Qt::CaseInsensitive) != 0)
        return;
    auto open = [&](const QString& code) {
        auto* w = new FrmAnnuaire(m_service, code);
        QPointer<FrmAnnuaire> self(w);
        // The owner is null when the list is not a widget.
        if (w->runModal(dynamic_cast<QWidget*>(&list)))
            list.MajListe();
        if (self && self->isVisible())
            self->close();
        delete self;
    };
    switch (index) {
    case 1:
        open({});
        break;
    case 2: {
        const QString code = list.GetID(true).toString();
        if (!code.isEmpty())
            open(code);
        break;
    }
    case 3:
        if (auto* window = dynamic_cast<lists::frmQELListe*>(&list))
            lists::ConfirmListAction(
                *window, QStringLiteral("suppression"), QStringLiteral("fiche"), true, {}, false, true);
        break;
    default:
        break;
    }
}

// All three fields are required and named in the message. The code is trimmed and upper-cased
// before lookup, so "ab1" and "AB1" are the same entry. When creating, an existing code asks to
// replace; any answer but 1 (Oui) keeps the window open. When modifying, the found row is edited
// without asking.
bool FrmAnnuaire::validate()
{
    const char* names[] = { "Code", "Nom", "Télécopie" };
    for (int i = 0; i < 3; ++i) {
        if (Saisie(i)->text().trimmed().isEmpty()) {
            core::ShowMessage(QStringLiteral("!#La zone '") + QString::fromUtf8(names[i])
                + QStringLiteral("' doit être renseignée !"));
            Saisie(i)->setFocus();
            return false;
        }
    }
    dao::Database* db = m_service.database();
    if (!db)
        return false;
    const QString code = Saisie(0)->text().trimmed().toUpper();
    if (code.contains(u';')) {
        QApplication::beep();
        Saisie(0)->setFocus();
        return false;
    }
    auto rs
        = db->OpenRecordset(QStringLiteral("SELECT * FROM Annuaire WHERE Code=") + jet::JetQuote::text(code));
    if (!rs->isEOF() && m_creating
        && core::ShowMessage(
               QStringLiteral("?#Ce code correspond à une fiche@Voulez-vous remplacer cette fiche ?"), {},
               QStringLiteral("&Oui;+&Non"))
            != 1)
        return false;
    if (rs->isEOF())
        rs->AddNew();
    else
        rs->Edit();
    rs->setValue("Code", code);
    rs->setValue("Nom", Saisie(1)->text().trimmed());
    rs->setValue("NumFax", Saisie(2)->text().trimmed());
    rs->Update();
    return true;
}

// Option 0 removes cancelled sendings; option 1 removes entries older than the days typed. The
// days field is enabled only while option 1 is checked.
FrmPurgeFax::FrmPurgeFax(QWidget* parent)
    : FaxForm(QStringLiteral("frmPurgeFax"), QStringLiteral("Purge du journal des émissions"), parent)
{
    m_options[0] = new QRadioButton(QStringLiteral("Supprimer les emissions annulées"), this);
    m_options[1] = new QRadioButton(QStringLiteral("Supprimer les fiches antérieures à "), this);
    addWidget(m_options[0]);
    addWidget(m_options[1]);
    addField(QStringLiteral("jours"));
    m_options[0]->setChecked(true);
    Saisie(0)->setEnabled(false);
    connect(m_options[1], &QRadioButton::toggled, Saisie(0), &QWidget::setEnabled);
}

bool FrmPurgeFax::validate()
{
    // A non-numeric day count reads as 0 and passes; only a negative number keeps the window open,
    // and no message is shown.
    return m_options[0]->isChecked() || Saisie(0)->text().trimmed().toInt() >= 0;
}

// Gives style "ANNUL" or "DUREE" and the days, clamped at 0. A cancelled window leaves style empty
// and days 0, and returns false.
bool FrmPurgeFax::GetStylePurge(QWidget* owner, QString& style, int& days)
{
    auto* w = new FrmPurgeFax;
    QPointer<FrmPurgeFax> self(w);
    style.clear();
    days = 0;
    const bool ok = w->runModal(owner) && self;
    if (ok) {
        style = self->m_options[0]->isChecked() ? QStringLiteral("ANNUL") : QStringLiteral("DUREE");
        days = std::max(0, self->Saisie(0)->text().trimmed().toInt());
    }
    if (self && self->isVisible())
        self->close();
    delete self;
    return ok;
}

// Option 0 views an archive file named in field 0 (F4 browses); option 1 archives the entries
// older than the days in field 1. The toggle enables one field and disables the other.
FrmArchFax::FrmArchFax(FaxService& service, QWidget* parent)
    : FaxForm(QStringLiteral("frmArchFax"), QStringLiteral("Archive "), parent)
    , m_service(service)
{
    m_options[0] = new QRadioButton(QStringLiteral("Voir archive"), this);
    addWidget(m_options[0]);
    addField(QString());
    m_options[1] = new QRadioButton(QStringLiteral("Archiver les fiches antérieures à"), this);
    addWidget(m_options[1]);
    addField(QStringLiteral("jours"));
    m_options[0]->setChecked(true);
    Saisie(1)->setEnabled(false);
    Saisie(0)->installEventFilter(this);
    Saisie(0)->setToolTip(QStringLiteral("F4 : Liste des fichiers archive"));
    connect(m_options[1], &QRadioButton::toggled, this, [this](bool on) {
        Saisie(1)->setEnabled(on);
        Saisie(0)->setEnabled(!on);
    });
}

// A static hook that can be replaced; the default shows the standard open-file dialog.
std::function<QString(QWidget*, const QString&, const QString&, const QString&)> FrmArchFax::openFileDialog
    = [](QWidget* owner, const QString& caption, const QString& folder, const QString& filter) {
          return QFileDialog::getOpenFileName(owner, caption, folder, filter);
      };

void FrmArchFax::ChooseArchiveFile()
{
    const QDir archive(QDir(m_service.dataFolder()).filePath(QStringLiteral("Archive")));
    // The dialog starts in the data folder's Archive subfolder when it exists, otherwise with
    // "*.Arc" alone, relative to the current folder.
    const QString folder = archive.exists() ? archive.filePath(QStringLiteral("*.Arc")) : QStringLiteral("*.Arc");
    const QString file = openFileDialog(
        this, QStringLiteral("Ouvrir un fichier archive..."), folder, QStringLiteral("Archives Qel(*.Arc)"));
    if (!file.isEmpty())
        Saisie(0)->setText(QDir::toNativeSeparators(file));
}

bool FrmArchFax::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Saisie(0) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        ChooseArchiveFile();
        return true;
    }
    return FaxForm::eventFilter(watched, event);
}

// Archiving cuts off at today minus the days typed. An error or zero archived rows shows a message
// and keeps the window open.
bool FrmArchFax::validate()
{
    dao::Database* db = m_service.database();
    if (!db)
        return false;
    if (m_options[1]->isChecked()) {
        const int days = std::max(0, Saisie(1)->text().trimmed().toInt());
        const ArchiveResult r = ArchiveJournal(*db, m_service.dataFolder(), ArchiveCutoff(vb::Today(), days));
        if (!r.error.isEmpty()) {
            core::ShowMessage(r.error);
            return false;
        }
        if (r.rows == 0) {
            core::ShowMessage(QStringLiteral("i#La table est vide.@Aucun traitement n'est possible"));
            return false;
        }
        return true;
    }
    const QString file = Saisie(0)->text().trimmed();
    if (file.isEmpty()) {
        core::ShowMessage(QStringLiteral("i#Vous devez renseigner le fichier archive à récupérer !"));
        return false;
    }
    // A relative name is looked up under the data folder's Archive subfolder; for example,
    // "J1.Arc" becomes <dataFolder>/Archive/J1.Arc.
    const QString path = QFileInfo(file).isRelative()
        ? QDir(m_service.dataFolder()).filePath(QStringLiteral("Archive/") + file)
        : file;
    if (!QFileInfo::exists(path)) {
        core::ShowMessage(
            QStringLiteral("i#Fichier inexistant!@Tapez F4 pour voir la liste des fichiers valides."));
        return false;
    }
    // m_loaded is true when LoadArchive returns zero or more, and the window closes only then.
    m_loaded = LoadArchive(*db, path) >= 0;
    return m_loaded;
}

FrmModifFax::FrmModifFax(QWidget* parent)
    : FaxForm(QStringLiteral("frmModifFax"), QStringLiteral("Modification"), parent)
{
    addField(QStringLiteral("Numéro de télécopie:"))->setMaxLength(30);
}

bool FrmModifFax::validate()
{
    if (Saisie(0)->text().trimmed().isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Vous devez renseigner le numéro de fax!"));
        Saisie(0)->setFocus();
        return false;
    }
    return true;
}

// Returns the number trimmed and upper-cased. Since validate refuses an empty number, an empty
// result always means the window was cancelled.
QString FrmModifFax::RenvNumFax(QWidget* owner, const QString& number)
{
    auto* w = new FrmModifFax;
    QPointer<FrmModifFax> self(w);
    w->Saisie(0)->setText(number);
    const bool ok = w->runModal(owner) && self;
    const QString result = ok ? self->Saisie(0)->text().trimmed().toUpper() : QString();
    if (self && self->isVisible())
        self->close();
    delete self;
    return result;
}

FrmPic::FrmPic(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmPic"));
    setWindowTitle(QStringLiteral("Visionneuse"));
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    m_image = new QLabel(scroll);
    m_image->setObjectName(QStringLiteral("Image"));
    scroll->setWidget(m_image);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    resize(640, 480);
}

// Only files ending in .PCX, in any case, are shown. The waiting text is set first and stays there
// when the file cannot be read or decoded.
bool FrmPic::AffPicture(const QString& file)
{
    if (!file.endsWith(QStringLiteral(".PCX"), Qt::CaseInsensitive))
        return false;
    m_image->setText(QStringLiteral("Veuillez patienter pendant le chargement du fax......"));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const MonoBits bits = DecodePcx(in.readAll());
    if (bits.bits.isEmpty())
        return false;
    // In the mono image, index 0 is white and index 1 is black. DecodePcx's bits are copied as
    // rows of (width + 7) / 8 bytes; for example, width 1728 gives 216 bytes per row.
    QImage image(bits.width, bits.height, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    const int rowBytes = (bits.width + 7) / 8;
    for (int y = 0; y < bits.height; ++y)
        memcpy(image.scanLine(y), bits.bits.constData() + y * rowBytes, size_t(rowBytes));
    m_image->setPixmap(QPixmap::fromImage(image));
    return true;
}

void FrmPic::closeEvent(QCloseEvent* event)
{
    core::WindowClosed(this);
    event->accept();
}

FrmMailingFax::FrmMailingFax(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmAnnuaire"));
    setWindowTitle(QStringLiteral("Liste des fax prêts à l'envoi"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListMail"));
    layout->addWidget(m_list);
}

// The title shows the fax being sent, and each fax is added to the list, so the list grows through
// the mailing.
void FrmMailingFax::ModifMail(const QString& number, const QString& name)
{
    setWindowTitle(
        QStringLiteral("Fax en cours : ") + number + QStringLiteral(" (") + name + QStringLiteral(") "));
    m_list->addItem(name + u'\t' + number);
}

void FrmMailingFax::closeEvent(QCloseEvent* event)
{
    core::WindowClosed(this);
    event->accept();
}

// One mailing window is shared through a static QPointer. WA_DeleteOnClose deletes it on close,
// which clears the pointer, so the next open creates a new one. showMailingFax does nothing while
// no window is open.
void InstallMailingWindow(FaxService& service)
{
    static QPointer<FrmMailingFax> window;
    service.openMailingWindow = [] {
        if (!window) {
            window = new FrmMailingFax;
            window->setAttribute(Qt::WA_DeleteOnClose);
        }
        core::OpenWindow(core::WindowManager::instance().mainWindow(), window);
    };
    service.closeMailingWindow = [] {
        if (window)
            window->close();
    };
    service.showMailingFax = [](const QString& number, const QString& name) {
        if (window)
            window->ModifMail(number, name);
    };
}

} // namespace fo::dunning
