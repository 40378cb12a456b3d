// The weekly backup planning window.
#include "admin/ui/FrmPlanning.h"

#include "admin/backup/BackupMethods.h"
#include "admin/backup/BackupSchedule.h"
#include "admin/ui/MethodeSauve.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "business/RecordServices.h"
#include "core/data/Profiles.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fo::admin {

namespace {

const char* const dayLabels[] = {"Lundi :", "Mardi :", "Mercredi :", "Jeudi :", "Vendredi :", "Samedi :", "Dimanche :"};

QStringList methodNames()
{
    QStringList names;
    for (const auto& [n, name] : BackupSchedule::methods([](const QString& s, const QString& k) { return core::ReadIni(s, k); }))
        names << name;
    return names;
}

} // namespace

FrmPlanning::FrmPlanning(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmPlanning"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Planning"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (int i = 0; i < 7; ++i) {
        saisie[i] = new QComboBox(this);
        saisie[i]->setObjectName(QStringLiteral("saisie%1").arg(i));
        saisie[i]->setEditable(true);
        saisie[i]->setInsertPolicy(QComboBox::NoInsert);
        saisie[i]->lineEdit()->setMaxLength(BackupMethodStore::NameLength);
        form->addRow(QLatin1String(dayLabels[i]), saisie[i]);
        // m_lastDay records the last row the user typed in or picked from, so Methode opens that
        // day's method. Only user actions emit textEdited and activated, so the filling done by
        // refill never changes it.
        connect(saisie[i]->lineEdit(), &QLineEdit::textEdited, this, [this, i] { m_lastDay = i; });
        connect(saisie[i], &QComboBox::activated, this, [this, i] { m_lastDay = i; });
    }
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    Bouton[2] = core::makeBouton(this, QStringLiteral("&Méthode;F7"), 2);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[2]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);
    connect(Bouton[1], &QPushButton::clicked, this, &FrmPlanning::Valider);
    connect(Bouton[2], &QPushButton::clicked, this, &FrmPlanning::Methode);
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
    // The schedule table is made sure of as soon as the window is built. Without an open company
    // database nothing is created, and the rows stay empty until refill.
    if (auto db = app::companySession().companyDatabase())
        BackupSchedule::EnsureBackupScheduleTable(*db);
}

// Each call rebuilds all seven rows from the current method names and the stored planning. m_read
// keeps the stored days as read, or nullopt when there is no planning row, so that Valider can
// tell whether another station changed them since.
void FrmPlanning::refill()
{
    const QStringList names = methodNames();
    std::optional<BackupDefaults> plan;
    if (auto db = app::companySession().companyDatabase())
        plan = BackupSchedule::read(*db);
    m_read = plan ? std::optional<QStringList>(plan->days) : std::nullopt;
    for (int i = 0; i < 7; ++i) {
        saisie[i]->clear();
        saisie[i]->addItems(names);
        // With no item selected, setEditText shows the stored text even when it names no listed
        // method. days.value(i) gives an empty string for a day missing from a shorter stored
        // list.
        saisie[i]->setCurrentIndex(-1);
        saisie[i]->setEditText(plan ? plan->days.value(i) : QString());
    }
}

// The rows are refilled on every show rather than in the constructor, so the names follow the
// methods as they stand when the window appears.
void FrmPlanning::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refill();
}

// Names are compared exactly and case-sensitively after trimming. An empty day is accepted, and
// the first unknown name stops the check with the focus on its row.
bool FrmPlanning::TestOk()
{
    const QStringList names = methodNames();
    for (int i = 0; i < 7; ++i) {
        const QString day = saisie[i]->currentText().trimmed();
        if (!day.isEmpty() && !names.contains(day)) {
            core::ShowMessage(QStringLiteral("!#La méhode saisie n'existe pas."), windowTitle());
            core::SetControlFocus(saisie[i]);
            return false;
        }
    }
    return true;
}

void FrmPlanning::Valider()
{
    // The right is checked again at each write, not only when the window opens.
    if (!app::CheckRightGranted(Right) || !TestOk())
        return;
    auto db = app::companySession().companyDatabase();
    if (!db)
        return;
    // All seven trimmed texts are passed in weekday order, empty ones included, together with
    // m_read for the comparison with what is stored.
    QStringList days;
    for (QComboBox* day : saisie)
        days << day->currentText().trimmed();
    const auto outcome = BackupSchedule::writeDays(*db, business::recordServices().Transactions(), m_read, days);
    if (outcome == BackupSchedule::DaysOutcome::Changed) {
        // The days shown again are the stored ones: the user decides on them anew.
        core::ShowMessage(QStringLiteral("!#Les données ont été mises à jour par une autre tâche."), windowTitle());
        refill();
        return;
    }
    // On failure the window stays open with the user's entries intact.
    if (outcome == BackupSchedule::DaysOutcome::Failed) {
        core::ShowMessage(QStringLiteral("!#Le planning n'a pas pu être enregistré."), windowTitle());
        return;
    }
    // The window closes only after a successful write.
    close();
}

void FrmPlanning::Methode()
{
    if (!app::CheckRightGranted(MethodeSauve::Right))
        return;
    auto* window = new MethodeSauve(core::WindowManager::instance().mainWindow());
    core::RestoreFormPosition(window);
    core::OpenWindow(this, window, window->Nom);
    // Only a day the user touched fills the methods window. Its name field gets the trimmed text,
    // and the method is loaded by the text as shown.
    if (m_lastDay >= 0) {
        window->Nom->setEditText(saisie[m_lastDay]->currentText().trimmed());
        window->loadByName(saisie[m_lastDay]->currentText());
    }
}

void FrmPlanning::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Enter moves to the next weekday and wraps from Sunday to Monday: row 6 gives (6 + 1) % 7 =
    // 0. isAncestorOf is tested because the focus normally sits on the combo's inner line edit.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        for (int i = 0; i < 7; ++i)
            if (saisie[i]->isAncestorOf(focusWidget()) || focusWidget() == saisie[i]) {
                core::SetControlFocus(saisie[(i + 1) % 7]);
                event->accept();
                return;
            }
    }
    // Other keys go to the form key handling first. An Escape it leaves unhandled is not passed
    // on, and every key ends accepted.
    if (!core::FormKeyDown(this, key, event->modifiers()) && key != Qt::Key_Escape)
        QWidget::keyPressEvent(event);
    event->accept();
}

// The position is saved and the window is deregistered before the base close. WA_DeleteOnClose
// then deletes it.
void FrmPlanning::closeEvent(QCloseEvent* event)
{
    core::SaveFormPosition(this);
    core::WindowClosed(this);
    QWidget::closeEvent(event);
}

} // namespace fo::admin
