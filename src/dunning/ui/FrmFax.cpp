// The fax manager window: thin handlers over the fax service and its sender.
#include "dunning/ui/FrmFax.h"

#include "core/data/Profiles.h"
#include "core/stations/StationNumbers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "dunning/FaxArchive.h"
#include "dunning/FaxSending.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FaxDialogs.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/DateTime.h"

#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace fo::dunning {

namespace {

// Builds a list line as title, tab, name, with a placeholder for an empty title or name; a title
// over 30 characters is cut to 27 plus "...", so a 35-character title shows as 30 characters.
QString lineText(const QString& title, const QString& name)
{
    QString t = title.trimmed().isEmpty() ? QStringLiteral("Pas de Titre") : title.trimmed();
    if (t.size() > 30)
        t = t.left(27) + QStringLiteral("...");
    return t + u'\t' + (name.trimmed().isEmpty() ? QStringLiteral("Pas de nom") : name.trimmed());
}

// Builds one tab page. The list fills the page and is handed back through the reference. The
// buttons are made in the order given, each with its position as its index, and are appended to
// made in that order; updateButtons relies on that order when it indexes m_btEnvoi and m_btAnnu.
QWidget* tab(QListWidget*& list, std::vector<QPushButton*>& made, const QString& name, QWidget* parent,
    std::vector<std::pair<QString, std::function<void()>>> buttons)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    list = new QListWidget(page);
    list->setObjectName(name);
    layout->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    int i = 0;
    for (auto& [caption, action] : buttons) {
        auto* b = core::makeBouton(page, caption, i++);
        QObject::connect(b, &QPushButton::clicked, page, action);
        made.push_back(b);
        row->addWidget(b);
    }
    row->addStretch();
    layout->addLayout(row);
    return page;
}

// Reads the IdFax that fillList stored in the item's UserRole; 0 means no current item, and
// callers treat 0 as nothing selected.
long selectedId(QListWidget* list)
{
    QListWidgetItem* item = list->currentItem();
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

} // namespace

// The tabs are added in a fixed order: initialisation, pending, journal, errors, directory. PgUp
// and PgDn cycle through that order. Valider saves and then closes even when the save was refused;
// Quitter closes without saving.
FrmFax::FrmFax(FaxService& service, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_service(service)
{
    setObjectName(QStringLiteral("frmFax"));
    setWindowTitle(QStringLiteral("Gestionnaire de Télécopie"));
    auto* layout = new QVBoxLayout(this);
    m_onglet = new QTabWidget(this);
    m_onglet->setObjectName(QStringLiteral("Onglet"));
    layout->addWidget(m_onglet, 1);

    auto* init = new QWidget(m_onglet);
    auto* form = new QFormLayout(init);
    const char* labels[] = { "Port :", "En-tête de page :", "Nombre de tentatives:", "Préfixe:" };
    for (int i = 0; i < 4; ++i) {
        m_saisie[size_t(i)] = new QLineEdit(init);
        m_saisie[size_t(i)]->setObjectName(QStringLiteral("Saisie_%1").arg(i));
        form->addRow(QString::fromUtf8(labels[i]), m_saisie[size_t(i)]);
    }
    // Port and attempts take one character each; SaveSettings still checks the port and clamps the
    // attempts, since the text can hold anything.
    m_saisie[0]->setMaxLength(1);
    m_saisie[2]->setMaxLength(1);
    m_listUt = new QListWidget(init);
    m_listUt->setObjectName(QStringLiteral("ListUt"));
    // Every identifier selected here is written to the allowed list by SaveSettings.
    m_listUt->setSelectionMode(QAbstractItemView::MultiSelection);
    form->addRow(QStringLiteral("Ordinateurs autorisés à se servir du modem"), m_listUt);
    m_onglet->addTab(init, QStringLiteral("&Initialisation"));
    m_onglet->addTab(
        tab(m_listFaxAtt, m_faxAttente, QStringLiteral("ListFaxAtt"), m_onglet,
            { { QStringLiteral("&Envoi"), [this] { SendQueued(); } },
                { QStringLiteral("V&oir"), [this] { ShowPage(m_listFaxAtt, QStringLiteral("ListeFax")); } },
                { QStringLiteral("&Suppr..."),
                    [this] { DeleteSelected(m_listFaxAtt, QStringLiteral("ListeFax")); } } }),
        QStringLiteral("E&n attente"));
    m_onglet->addTab(tab(m_listEnvoi, m_btEnvoi, QStringLiteral("ListEnvoi"), m_onglet,
                         { { QStringLiteral("&Archive"), [this] { OpenArchive(); } },
                             { QStringLiteral("&Purge"), [this] { OpenPurge(); } } }),
        QStringLiteral("&Journal des Envois"));
    m_onglet->addTab(
        tab(m_listErreur, m_btErreur, QStringLiteral("ListErreur"), m_onglet,
            { { QStringLiteral("&Envoi"), [this] { ResendFailed(); } },
                { QStringLiteral("V&oir"), [this] { ShowPage(m_listErreur, QStringLiteral("Erreur")); } },
                { QStringLiteral("&Modifier"), [this] { ModifyNumber(); } },
                { QStringLiteral("&Suppr..."),
                    [this] { DeleteSelected(m_listErreur, QStringLiteral("Erreur")); } } }),
        QStringLiteral("Journal des E&rreurs"));
    m_onglet->addTab(tab(m_listAnnu, m_btAnnu, QStringLiteral("ListAnnu"), m_onglet,
                         { { QStringLiteral("&Créer"), [this] { EditDirectory(false); } },
                             { QStringLiteral("&Modifier"), [this] { EditDirectory(true); } },
                             { QStringLiteral("&Suppr..."),
                                 [this] { DeleteSelected(m_listAnnu, QStringLiteral("Annuaire")); } } }),
        QStringLiteral("Ann&uaire"));

    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* valider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    auto* quitter = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addWidget(valider);
    row->addWidget(quitter);
    layout->addLayout(row);
    connect(valider, &QPushButton::clicked, this, [this] {
        SaveSettings();
        close();
    });
    connect(quitter, &QPushButton::clicked, this, &QWidget::close);
    // A change of selection in any list re-evaluates which buttons are enabled.
    for (QListWidget* list : { m_listFaxAtt, m_listEnvoi, m_listErreur, m_listAnnu })
        connect(list, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    // Settings are filled before the lists. RefreshLists ends with updateButtons, which needs the
    // button vectors that tab() has already filled.
    fillSettings();
    RefreshLists();
}

void FrmFax::fillSettings()
{
    const FaxSettings s = m_service.settings();
    m_saisie[0]->setText(s.port);
    // Shown as Oui or Non; SaveSettings reads any text starting with O (either case) back as true.
    m_saisie[1]->setText(s.pageHeaders ? QStringLiteral("Oui") : QStringLiteral("Non"));
    m_saisie[2]->setText(QString::number(s.attempts));
    m_saisie[3]->setText(s.prefix);
    fillUsers();
}

void FrmFax::fillUsers()
{
    m_listUt->clear();
    const FaxSettings s = m_service.settings();
    QStringList ids;
    // With no profile, no station identifiers are read and the list holds only the identifiers
    // already allowed.
    if (!m_service.profile().isEmpty()) {
        const core::StationNumbers stations(m_service.profile());
        for (int n = 0; n < core::StationNumbers::Count; ++n) {
            const QString id = stations.identifierOf(core::StationNumbers::numberText(n));
            // Duplicates are dropped without regard to case, so one station named twice gives one
            // line.
            if (!id.isEmpty() && !ids.contains(id, Qt::CaseInsensitive))
                ids << id;
        }
    }
    // An allowed identifier no longer in the stations' list stays, so saving loses nobody.
    for (const QString& id : s.allowed.split(u'/', Qt::SkipEmptyParts))
        if (!ids.contains(id.trimmed(), Qt::CaseInsensitive))
            ids << id.trimmed();
    for (const QString& id : ids) {
        auto* item = new QListWidgetItem(id, m_listUt);
        // Selection mirrors the saved settings, so saving without changes writes back the same
        // identifiers.
        item->setSelected(s.allows(id));
    }
}

// Starts from the current settings, so any field not on this form keeps its value.
void FrmFax::SaveSettings()
{
    FaxSettings s = m_service.settings();
    const QString port = m_saisie[0]->text().trimmed();
    // Only a single digit is kept as the port; "12" or "A" gives an empty port.
    s.port = port.size() == 1 && port[0].isDigit() ? port : QString();
    s.pageHeaders = m_saisie[1]->text().trimmed().startsWith(u'O', Qt::CaseInsensitive);
    // Non-numeric text converts to 0; "15" is clamped to 9.
    s.attempts = std::clamp(m_saisie[2]->text().trimmed().toInt(), 0, 9);
    s.prefix = m_saisie[3]->text().trimmed();
    QString allowed;
    for (int i = 0; i < m_listUt->count(); ++i)
        if (m_listUt->item(i)->isSelected())
            allowed += u'/' + m_listUt->item(i)->text();
    // Selected "A" and "B" give "/A/B/", with a slash on each side of every identifier; no
    // selection gives an empty string.
    s.allowed = allowed.isEmpty() ? QString() : allowed + u'/';
    if (const QString refusal = m_service.saveSettings(s); !refusal.isEmpty())
        core::ShowMessage(refusal, windowTitle());
}

// Clears the list first, so a missing database leaves it empty rather than stale.
void FrmFax::fillList(QListWidget* list, const QString& table, const QString& order)
{
    list->clear();
    dao::Database* db = m_service.database();
    if (!db)
        return;
    const bool directory = table == u"Annuaire";
    QString sql = QStringLiteral("SELECT * FROM ") + table;
    if (table == u"ListeFax") {
        const FaxSettings s = m_service.settings();
        // Without a modem, only the faxes this station created are fetched.
        if (!s.hasModem())
            sql += QStringLiteral(" WHERE Concepteur=") + jet::JetQuote::text(m_service.station());
    }
    sql += QStringLiteral(" ORDER BY ") + order;
    auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
    const FaxSettings s = m_service.settings();
    for (; !rs->isEOF(); rs->MoveNext()) {
        // With a modem, every queued fax is read, but those whose creator is not allowed are
        // skipped here and not in the SQL.
        if (table == u"ListeFax" && s.hasModem() && !s.allows(FaxText(rs->value("Concepteur"))))
            continue;
        auto* item = new QListWidgetItem(directory
                ? FaxText(rs->value("Nom")) + u'\t' + FaxText(rs->value("NumFax"))
                : lineText(FaxText(rs->value("TitreFax")), FaxText(rs->value("NomTiers"))),
            list);
        // Directory items carry their Code as text; all other lists carry IdFax as a number.
        // selectedId and DeleteSelected read them back accordingly.
        item->setData(Qt::UserRole,
            directory ? QVariant(FaxText(rs->value("Code")))
                      : QVariant(qlonglong(rs->value("IdFax").toLong())));
    }
}

void FrmFax::RefreshLists()
{
    // The first failing fill stops the remaining ones and shows a single message; the buttons are
    // still updated afterwards.
    try {
        fillList(m_listFaxAtt, QStringLiteral("ListeFax"), QStringLiteral("DateHeureEnv"));
        // The log tab shows the Archive table in archive mode and the Journal table otherwise.
        fillList(m_listEnvoi, m_archive ? QStringLiteral("Archive") : QStringLiteral("Journal"),
            QStringLiteral("DateHeureEnv"));
        fillList(m_listErreur, QStringLiteral("Erreur"), QStringLiteral("DateHeureEnv"));
        fillList(m_listAnnu, QStringLiteral("Annuaire"), QStringLiteral("Code"));
    } catch (...) {
        core::ShowMessage(QStringLiteral("!#La base des télécopies ne peut être lue. (FL)"));
    }
    updateButtons();
}

void FrmFax::updateButtons()
{
    auto chosen = [](QListWidget* list) { return list->count() > 0 && list->currentItem() != nullptr; };
    // Pending-fax buttons need a selection and are disabled while a send runs.
    for (QPushButton* b : m_faxAttente)
        b->setEnabled(chosen(m_listFaxAtt) && !m_sending);
    // An archive file can be viewed even when the journal is empty.
    m_btEnvoi[0]->setEnabled(true);
    // Purge needs journal rows and is disabled while an archive is shown.
    m_btEnvoi[1]->setEnabled(m_listEnvoi->count() > 0 && !m_archive);
    for (QPushButton* b : m_btErreur)
        b->setEnabled(chosen(m_listErreur) && !m_sending);
    m_btAnnu[0]->setEnabled(true);
    m_btAnnu[1]->setEnabled(chosen(m_listAnnu));
    m_btAnnu[2]->setEnabled(chosen(m_listAnnu));
}

void FrmFax::SetModeArchive(bool on)
{
    // Changes which table the log tab reads, then reloads all lists.
    m_archive = on;
    RefreshLists();
}

void FrmFax::SendQueued()
{
    const long id = selectedId(m_listFaxAtt);
    if (!id) {
        core::ShowMessage(QStringLiteral("i#Vous devez sélectionner un enregistrement@avant de l'envoyer !"));
        return;
    }
    if (!m_service.database())
        return;
    // A send always returns the log tab to the live journal.
    m_archive = false;
    m_sending = true;
    m_cancel = false;
    // The service holds the id of the fax being sent for the length of the send and is reset to 0
    // afterwards, even when the send threw.
    m_service.sendingFax = id;
    try {
        // A new sender is built for each send from the service's database, folder, station and
        // transport.
        FaxSender sender(
            *m_service.database(), m_service.dataFolder(), m_service.station(), m_service.transport());
        // The sender polls this while it works; closeEvent sets m_cancel when the user confirms
        // cancelling.
        sender.cancelRequested = [this] { return m_cancel; };
        sender.SendQueued(id, m_service.settings());
    } catch (...) {
        core::ShowMessage(QStringLiteral("!#La télécopie n'a pas pu être envoyée. (BC)"));
    }
    m_service.sendingFax = 0;
    m_sending = false;
    RefreshLists();
}

void FrmFax::ResendFailed()
{
    // Same flow as SendQueued, for a fax from the error log. It neither records the id in the
    // service nor leaves archive mode.
    const long id = selectedId(m_listErreur);
    if (!id) {
        core::ShowMessage(QStringLiteral("i#Vous devez sélectionner un enregistrement@avant de l'envoyer !"));
        return;
    }
    if (!m_service.database())
        return;
    m_sending = true;
    m_cancel = false;
    try {
        FaxSender sender(
            *m_service.database(), m_service.dataFolder(), m_service.station(), m_service.transport());
        sender.cancelRequested = [this] { return m_cancel; };
        sender.ResendFailed(id, m_service.settings());
    } catch (...) {
        core::ShowMessage(QStringLiteral("!#La télécopie n'a pas pu être envoyée. (BC)"));
    }
    m_sending = false;
    RefreshLists();
}

void FrmFax::DeleteSelected(QListWidget* list, const QString& table)
{
    QListWidgetItem* item = list->currentItem();
    if (!item) {
        core::ShowMessage(
            QStringLiteral("i#Vous devez sélectionner un enregistrement@avant de le supprimer !"));
        return;
    }
    dao::Database* db = m_service.database();
    if (!db)
        return;
    const bool directory = table == u"Annuaire";
    // The filter is rebuilt from the item's stored key: a quoted Code for the directory, an
    // integer IdFax for the other tables.
    const QString where = directory
        ? QStringLiteral(" WHERE Code=") + jet::JetQuote::text(item->data(Qt::UserRole).toString())
        : QStringLiteral(" WHERE IdFax=") + jet::JetQuote::integer(item->data(Qt::UserRole).toLongLong());
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM ") + table + where, dao::dbOpenSnapshot);
    // The row is read again to name it in the confirmation; if it has gone, nothing happens.
    if (rs->isEOF())
        return;
    const QString shown = directory ? FaxText(rs->value("Nom")) : FaxText(rs->value("NumFax"));
    // ShowMessage returns 1 for Oui; any other answer cancels the deletion.
    if (core::ShowMessage(QStringLiteral("i#Etes-vous sûr de vouloir supprimer l'enregistrement ") + shown,
            {}, QStringLiteral("&Oui;+-&Non"))
        != 1)
        return;
    // Deleting a queued fax that belongs to a mailing clears the stored mailing request and the
    // service's mailing flags.
    if (table == u"ListeFax" && rs->value("Mailing").toBool()) {
        core::WriteIni(QStringLiteral("Mailing"), QStringLiteral("Demande"), QString());
        m_service.mailingRequested = false;
        m_service.mailingMode = false;
    }
    // The snapshot is released before the DELETE runs on the same table.
    rs.reset();
    db->Execute(QStringLiteral("DELETE FROM ") + table + where);
    RefreshLists();
}

void FrmFax::ArchiveOlderThan(int days)
{
    if (!m_service.database())
        return;
    // The cutoff date comes from today and the number of days given.
    const ArchiveResult r
        = ArchiveJournal(*m_service.database(), m_service.dataFolder(), ArchiveCutoff(vb::Today(), days));
    // An error takes precedence; zero archived rows means the journal was empty.
    if (!r.error.isEmpty())
        core::ShowMessage(r.error);
    else if (r.rows == 0)
        core::ShowMessage(QStringLiteral("i#La table est vide.@Aucun traitement n'est possible"));
    RefreshLists();
}

void FrmFax::Purge(const QString& style, int days)
{
    if (!m_service.database())
        return;
    // The purge result is not inspected; the lists are simply reloaded.
    PurgeJournal(*m_service.database(), style, ArchiveCutoff(vb::Today(), days));
    RefreshLists();
}

void FrmFax::ShowPage(QListWidget* list, const QString& table)
{
    const long id = selectedId(list);
    if (!id || !m_service.database())
        return;
    auto rs = m_service.database()->OpenRecordset(QStringLiteral("SELECT FichierPCX FROM ") + table
            + QStringLiteral(" WHERE IdFax=") + jet::JetQuote::integer(id),
        dao::dbOpenSnapshot);
    if (rs->isEOF())
        return;
    const QString named = FaxText(rs->value("FichierPCX"));
    // An empty result means the stored file name is not a page of the fax folder, so nothing is
    // opened.
    const QString file = FaxPageFile(m_service.dataFolder(), named);
    if (file.isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Le fichier ") + QDir::toNativeSeparators(named)
            + QStringLiteral(" n'est pas une page du dossier des télécopies : il n'est pas affiché."));
        return;
    }
    auto* pic = new FrmPic;
    // The viewer deletes itself when closed.
    pic->setAttribute(Qt::WA_DeleteOnClose);
    pic->AffPicture(file);
    core::OpenWindow(this, pic);
}

void FrmFax::ModifyNumber()
{
    const long id = selectedId(m_listErreur);
    if (!id) {
        core::ShowMessage(
            QStringLiteral("i#Vous devez sélectionner un enregistrement@avant de le modifier !"));
        return;
    }
    dao::Database* db = m_service.database();
    if (!db)
        return;
    auto rs
        = db->OpenRecordset(QStringLiteral("SELECT * FROM Erreur WHERE IdFax=") + jet::JetQuote::integer(id));
    if (rs->isEOF())
        return;
    // An empty number means the dialog was cancelled, and the row is left untouched.
    const QString number = FrmModifFax::RenvNumFax(this, FaxText(rs->value("NumFax")));
    if (number.isEmpty())
        return;
    rs->Edit();
    rs->setValue("NumFax", number);
    rs->Update();
    RefreshLists();
}

void FrmFax::OpenArchive()
{
    auto* w = new FrmArchFax(m_service);
    // The QPointer becomes null if the window deletes itself during runModal, so the close and
    // delete that follow act only on a live window.
    QPointer<FrmArchFax> self(w);
    const bool done = w->runModal(this);
    // The archive flag is read while the window still exists, before it is deleted.
    const bool loaded = done && self && self->archiveLoaded();
    if (self && self->isVisible())
        self->close();
    delete self;
    // Archive mode reloads the lists itself; otherwise they are reloaded directly.
    if (loaded)
        SetModeArchive(true);
    else
        RefreshLists();
}

void FrmFax::OpenPurge()
{
    QString style;
    int days = 0;
    if (FrmPurgeFax::GetStylePurge(this, style, days))
        Purge(style, days);
}

void FrmFax::EditDirectory(bool modify)
{
    // An empty code opens the directory form to create a new entry.
    QString code;
    if (modify) {
        QListWidgetItem* item = m_listAnnu->currentItem();
        if (!item) {
            core::ShowMessage(
                QStringLiteral("i#Vous devez sélectionner un enregistrement@avant de vouloir le modifier !"));
            return;
        }
        code = item->data(Qt::UserRole).toString();
    }
    auto* w = new FrmAnnuaire(m_service, code);
    // Lets the form step to the previous or next entry. At row 0 with step -1 the row is -1, so an
    // empty code is returned and the selection stays where it was.
    w->setNeighbour([this](int step) {
        const int row = m_listAnnu->currentRow() + step;
        if (row < 0 || row >= m_listAnnu->count())
            return QString();
        m_listAnnu->setCurrentRow(row);
        return m_listAnnu->item(row)->data(Qt::UserRole).toString();
    });
    QPointer<FrmAnnuaire> self(w);
    w->runModal(this);
    if (self && self->isVisible())
        self->close();
    delete self;
    RefreshLists();
}

void FrmFax::keyPressEvent(QKeyEvent* event)
{
    // PgUp and PgDn move between the tabs.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        const int step = event->key() == Qt::Key_PageDown ? 1 : -1;
        // Adding the count keeps the operand non-negative: with 5 tabs, PgUp on tab 0 gives (0 - 1
        // + 5) % 5 = 4, the last tab.
        m_onglet->setCurrentIndex((m_onglet->currentIndex() + step + m_onglet->count()) % m_onglet->count());
        return;
    }
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void FrmFax::closeEvent(QCloseEvent* event)
{
    if (m_sending) {
        if (core::ShowMessage(
                QStringLiteral(
                    "i#Vous avez demandé l'annulation de l'émission du fax.@Confirmez-vous cette action ?"),
                QStringLiteral("Confirmation"), QStringLiteral("&Oui;+-&Non"))
            == 1) {
            // Confirming sets the flag the sender polls and keeps the window open while the send
            // stops.
            m_sending = false;
            m_cancel = true;
            event->ignore();
            return;
        }
    }
    core::WindowClosed(this);
    event->accept();
}

} // namespace fo::dunning
