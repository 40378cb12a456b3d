// The report launch dialog.
#include "report/ui/frmEdtParam.h"

#include "app/company/CompanySession.h"
#include "core/data/DataAccess.h"
#include "core/state/ProgramState.h"
#include "core/data/Profiles.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "report/criteria/EditionCriteriaStore.h"
#include "report/engine/PrintingControl.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/ui/frmImprimante.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QProgressBar>
#include <QVBoxLayout>

namespace fo::report {

namespace {

std::shared_ptr<dao::Database> paramDatabase()
{
    // The report services' database wins over the company session's. Both may be missing, and the
    // caller then gets null.
    std::shared_ptr<dao::Database> db = reportServices().paramDatabase;
    return db ? db : app::companySession().paramDatabase();
}

} // namespace

// The dialog is built once and reused: Saisie shows only the panels a call needs, and showProgress
// swaps the input panels for the progress panel.
frmEdtParam::frmEdtParam(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmEdtParam"));
    setWindowTitle(QStringLiteral("Impression"));
    auto* layout = new QVBoxLayout(this);

    panListeParam = new QWidget(this);
    panListeParam->setObjectName(QStringLiteral("panListeParam"));
    auto* listLayout = new QVBoxLayout(panListeParam);
    lstParam = new QListWidget(panListeParam);
    lstParam->setObjectName(QStringLiteral("lstParam"));
    // The filter turns Enter in the list into a move to the next field (see eventFilter).
    lstParam->installEventFilter(this);
    listLayout->addWidget(lstParam);
    chkDefaut = new fo::forms::StdCoche(QStringLiteral("&Paramétrage par défaut"), panListeParam);
    chkDefaut->setObjectName(QStringLiteral("chkDefaut"));
    listLayout->addWidget(chkDefaut);
    layout->addWidget(panListeParam);

    panSortie = new QWidget(this);
    panSortie->setObjectName(QStringLiteral("panSortie"));
    auto* outLayout = new QHBoxLayout(panSortie);
    outLayout->addWidget(new QLabel(QStringLiteral("Type de sortie :"), panSortie));
    saisSortie = new fo::forms::StdSais(panSortie);
    saisSortie->setObjectName(QStringLiteral("saisSortie"));
    saisSortie->setTypeChamp(3);
    outLayout->addWidget(saisSortie);
    layout->addWidget(panSortie);

    panExempl = new QWidget(this);
    panExempl->setObjectName(QStringLiteral("panExempl"));
    auto* copiesLayout = new QHBoxLayout(panExempl);
    copiesLayout->addWidget(new QLabel(QStringLiteral("Nbr Exemplaires:"), panExempl));
    saisExempl = new fo::forms::StdSais(panExempl);
    saisExempl->setObjectName(QStringLiteral("saisExempl"));
    saisExempl->setParam(QStringLiteral("N3.0 Plg=1->999"));
    copiesLayout->addWidget(saisExempl);
    layout->addWidget(panExempl);

    panBoutons = new QWidget(this);
    panBoutons->setObjectName(QStringLiteral("panBoutons"));
    auto* buttons = new QHBoxLayout(panBoutons);
    btnImprimante = core::makeBouton(panBoutons, QStringLiteral("&Imprimante;F3"), 2);
    btnImprimante->setToolTip(QStringLiteral("Choix de l'imprimante"));
    btnValider = core::makeBouton(panBoutons, QStringLiteral("&Valider;F2"), 1);
    btnAnnuler = core::makeBouton(panBoutons, QStringLiteral("&Annuler;Ech"), 0);
    buttons->addWidget(btnImprimante);
    buttons->addStretch();
    buttons->addWidget(btnValider);
    buttons->addWidget(btnAnnuler);
    layout->addWidget(panBoutons);

    panEditEnCours = new QWidget(this);
    panEditEnCours->setObjectName(QStringLiteral("panEditEnCours"));
    auto* progress = new QVBoxLayout(panEditEnCours);
    lbl = new QLabel(QStringLiteral("Impression en cours..."), panEditEnCours);
    lbl->setObjectName(QStringLiteral("lbl"));
    panProgress = new QProgressBar(panEditEnCours);
    panProgress->setObjectName(QStringLiteral("panProgress"));
    // A 0..0 range makes QProgressBar show a busy indicator rather than a percentage.
    panProgress->setRange(0, 0);
    btnInterrompre = core::makeBouton(panEditEnCours, QStringLiteral("&Interrompre;Ech"), 3);
    progress->addWidget(lbl);
    progress->addWidget(panProgress);
    progress->addWidget(btnInterrompre);
    layout->addWidget(panEditEnCours);
    // The progress panel stays hidden until showProgress.
    panEditEnCours->hide();

    connect(btnValider, &QPushButton::clicked, this, &frmEdtParam::valider);
    connect(btnAnnuler, &QPushButton::clicked, this, [this] {
        // Clearing the flag before hiding lets Saisie's wait end with a refusal.
        m_validated = false;
        hide();
    });
    connect(btnImprimante, &QPushButton::clicked, this, [this] {
        frmImprimante window(this);
        window.Execute();
    });
    connect(btnInterrompre, &QPushButton::clicked, this, &frmEdtParam::interrompre);
    connect(lstParam, &QListWidget::itemDoubleClicked, this, &frmEdtParam::valider);
    // m_filling makes defaultClicked return at once if this programmatic tick reaches it.
    // Otherwise merely moving through the list would rewrite the stored default.
    connect(lstParam, &QListWidget::currentRowChanged, this, [this](int row) {
        m_filling = true;
        // The box is ticked only when the row's set is the default; row -1 (list cleared) unticks
        // it.
        chkDefaut->setValue(row >= 0 && lstParam->item(row)->data(Qt::UserRole).toInt() == m_default ? 1 : 0);
        m_filling = false;
    });
    connect(chkDefaut, &QCheckBox::clicked, this, &frmEdtParam::defaultClicked);
}

// A view record that is not at its end supplies the default through its ParamNum field. Otherwise
// the workstation's default for the type is used.
int frmEdtParam::DefaultNumber(const QString& reportType, dao::Recordset* rcsVue)
{
    if (rcsVue && !rcsVue->isEOF())
        return core::FieldValue(*rcsVue, QStringLiteral("ParamNum")).toInt();
    return reportEngine().DefaultParamForWorkstation(reportType);
}

void frmEdtParam::InitListe(QListWidget* list, const QString& reportType, int number, dao::Recordset* rcsVue)
{
    list->clear();
    const std::shared_ptr<dao::Database> db = paramDatabase();
    if (!db)
        return;
    const int def = DefaultNumber(reportType, rcsVue);
    // A negative number selects the default. With number -1 and default 3, set 3 becomes current;
    // if no set has that number, no row is current.
    if (number < 0)
        number = def;
    // The list is filled from the sets of this type in number order. Each row shows " n. name" and
    // keeps n under Qt::UserRole.
    try {
        auto rs = core::OpenRecordset(*db,
            QStringLiteral("SELECT NumParam, NomParam FROM Param WHERE TypParam = ")
                + jet::JetQuote::text(reportType) + QStringLiteral(" ORDER BY NumParam"),
            dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            const int n = core::FieldValue(*rs, 0).toInt();
            auto* item = new QListWidgetItem(QStringLiteral(" %1. ").arg(n) + core::FieldValue(*rs, 1).toString(), list);
            item->setData(Qt::UserRole, n);
            if (n == number)
                list->setCurrentItem(item);
        }
    } catch (...) {
        // Any failure while reading empties the list, so a half-read list is never shown and
        // Validate stays disabled.
        list->clear();
    }
    // The longest name shows whole where the window has the room: a cut name may be another set.
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->item(i)->text()));
    // Example: widest 300, frame 1 and scroll bar 16 give 300+2+16+16 = 334. Wider than 480 is
    // capped, and an existing larger minimum is kept.
    const int wanted = widest + 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
    list->setMinimumWidth(std::max(list->minimumWidth(), std::min(wanted, 480)));
}

// The call blocks while the dialog is visible and returns m_validated. After a validation,
// m_number, m_mode and m_copies hold the choices.
bool frmEdtParam::Saisie(QWidget* parent, const QString& reportType, int number, const QString& output, int copies)
{
    m_type = reportType;
    m_validated = false;
    m_interrupted = false;
    // An empty report type hides the parameter list, an empty output hides the output field, and
    // copies of 0 or less hide the copies field.
    panListeParam->setVisible(!reportType.isEmpty());
    if (!reportType.isEmpty()) {
        m_default = DefaultNumber(reportType, m_rcsVue);
        InitListe(lstParam, reportType, number, m_rcsVue);
        chkDefaut->setValue(lstParam->currentItem()
                                    && lstParam->currentItem()->data(Qt::UserRole).toInt() == m_default
                                ? 1
                                : 0);
    }
    panSortie->setVisible(!output.isEmpty());
    if (!output.isEmpty()) {
        QString choices = core::programState().outputChoices;
        // Without output choices in the program state, the two defaults are offered.
        if (choices.isEmpty())
            choices = QStringLiteral("&Ecran;&Imprimante soignée");
        saisSortie->setFormat(choices + QStringLiteral(";#F"));
        saisSortie->setText(output);
        saisSortie->setValue(vb::Variant(output));
    }
    panExempl->setVisible(copies > 0);
    if (copies > 0)
        saisExempl->setValue(vb::Variant(qint32(copies)));
    // With a report type but no set to choose, validating is impossible.
    btnValider->setEnabled(reportType.isEmpty() || lstParam->count() > 0);
    panBoutons->show();
    panEditEnCours->hide();
    adjustSize();
    // The dialog is centred on the parent's geometry.
    if (parent)
        move(parent->geometry().center() - rect().center());
    setWindowModality(Qt::ApplicationModal);
    show();
    if (panListeParam->isVisible())
        lstParam->setFocus();
    // The callback clicks Annuler and then hides the dialog, so anything that triggers it ends as
    // a cancel.
    fo::forms::ModalWait::whileVisible(this, [this] { core::SimulateMouseClick(btnAnnuler); hide(); });
    return m_validated;
}

void frmEdtParam::valider()
{
    // A double-click in the list calls this slot even while the button is disabled, so the check
    // has to be repeated here.
    if (!btnValider->isEnabled())
        return;
    if (panSortie->isVisible()) {
        const vb::Variant v = saisSortie->value();
        // An empty or null output field gives an empty mode.
        m_mode = v.isNull() || v.isEmpty() ? QString() : v.toString();
    }
    if (panExempl->isVisible()) {
        const vb::Variant v = saisExempl->value();
        // An empty copies field counts as one copy.
        m_copies = v.isNull() || v.isEmpty() ? 1 : int(v.toLong());
    }
    const QListWidgetItem* item = lstParam->currentItem();
    // Without the list, or without a current row, the number is 0.
    m_number = item && panListeParam->isVisible() ? item->data(Qt::UserRole).toInt() : 0;
    m_validated = true;
    hide();
}

void frmEdtParam::defaultClicked()
{
    // While the current row is being filled in, the tick only shows the state and stores nothing.
    if (m_filling)
        return;
    const QListWidgetItem* item = lstParam->currentItem();
    if (!item)
        return;
    // Unticking still keeps the selected set as the default.
    m_default = item->data(Qt::UserRole).toInt();
    chkDefaut->setValue(1);
    // The choice is written back to the view record when there is one, otherwise it is saved as
    // this workstation's default for the report type.
    if (m_rcsVue && !m_rcsVue->isEOF()) {
        m_rcsVue->Edit();
        m_rcsVue->setValue(QStringLiteral("ParamNum"), vb::Variant(qint32(m_default)));
        core::UpdateRecord(*m_rcsVue);
    } else {
        SaveDefaultParamForWorkstation(m_type, m_default);
    }
}

// Reuses this dialog as the running job's progress window. m_printing changes what Escape, F2, F3
// and closing do.
void frmEdtParam::showProgress(QWidget* over, const QString& text)
{
    m_printing = true;
    m_interrupted = false;
    panListeParam->hide();
    panSortie->hide();
    panExempl->hide();
    panBoutons->hide();
    panEditEnCours->show();
    setProgressText(text.isEmpty() ? QStringLiteral("Impression en cours...") : text);
    // Centring uses the size from setProgressText's adjustSize, so the text is set first.
    if (over)
        move(over->geometry().center() - rect().center());
    show();
    raise();
}

void frmEdtParam::setProgressText(const QString& text)
{
    // An unchanged text neither resizes nor adjusts the dialog.
    if (lbl->text() == text)
        return;
    lbl->setText(text);
    // The whole text stays visible.
    const int width = lbl->fontMetrics().horizontalAdvance(text) + 40;
    panProgress->setMinimumWidth(width);
    btnInterrompre->setMinimumWidth(qMin(width, 200));
    adjustSize();
}

void frmEdtParam::hideProgress()
{
    // Resetting the flag before hiding makes F2, F3 and Escape act as before the run.
    m_printing = false;
    panEditEnCours->hide();
    hide();
}

void frmEdtParam::interrompre()
{
    // Outside a run this button does nothing.
    if (!m_printing)
        return;
    // Only the first button (Interrompre) goes on; any other answer lets the run continue.
    if (core::ShowMessage(QStringLiteral("!#Confirmez l'interruption de l'édition"), QStringLiteral("Interruption"),
                          QStringLiteral("&Interrompre;+-&Poursuivre"))
        != 1)
        return;
    // The flag is set before AbortPrinting, so the caller can tell an interruption from an end.
    m_interrupted = true;
    AbortPrinting();
    hideProgress();
}

bool frmEdtParam::eventFilter(QObject* watched, QEvent* event)
{
    // Only Enter inside the list is taken. It moves on to the next field instead of validating.
    if (watched == lstParam && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmEdtParam::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        core::ShowHelp(this);
        break;
    case Qt::Key_F2:
        // While printing, F2 and F3 do nothing.
        if (!m_printing)
            core::SimulateMouseClick(btnValider);
        break;
    case Qt::Key_F3:
        if (!m_printing)
            core::SimulateMouseClick(btnImprimante);
        break;
    case Qt::Key_Escape:
        // While printing, Escape goes through Interrompre and its confirmation; otherwise it
        // cancels.
        core::SimulateMouseClick(m_printing ? btnInterrompre : btnAnnuler);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Only the keys handled here are accepted; all others went to QWidget's handler.
    event->accept();
}

void frmEdtParam::closeEvent(QCloseEvent* event)
{
    // Ignoring the close keeps the dialog alive for its next Saisie.
    event->ignore();
    if (m_printing) {
        // Closing during a run aborts without asking for confirmation, unlike Interrompre.
        m_interrupted = true;
        AbortPrinting();
        hideProgress();
        return;
    }
    // Closing outside a run counts as a cancel.
    m_validated = false;
    hide();
}

} // namespace fo::report
