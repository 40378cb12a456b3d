// The usual-bank card.
#include "FrmFiches.h"

#include "EntryWindowEvents.h"
#include "business/ClsGroupe.h"
#include "business/RecordClass.h"
#include "core/errors/ReportError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace fo::business {

// Builds the code and name fields, the previous and next buttons and the validate and quit
// buttons; the card is deleted when closed.
FrmFiches::FrmFiches(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmFiches"));
    setWindowTitle(QStringLiteral("Fiche"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_code = new forms::StdSais(this);
    m_code->setObjectName(QStringLiteral("Saisie0"));
    m_code->setParam(QStringLiteral("A2@CODE Car=M"));
    m_name = new forms::StdSais(this);
    m_name->setObjectName(QStringLiteral("Saisie1"));
    m_name->setParam(QStringLiteral("A30 Car=m"));
    form->addRow(QStringLiteral("Code:"), m_code);
    form->addRow(QStringLiteral("Libellé:"), m_name);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    m_previous = new forms::StdBout(this);
    m_previous->setObjectName(QStringLiteral("Precsuiv0"));
    m_previous->setCaption(QStringLiteral("<"));
    m_previous->setToolTip(QStringLiteral("Précédent"));
    m_next = new forms::StdBout(this);
    m_next->setObjectName(QStringLiteral("Precsuiv1"));
    m_next->setCaption(QStringLiteral(">"));
    m_next->setToolTip(QStringLiteral("Suivant"));
    m_validate = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    m_quit = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addStretch();
    buttons->addWidget(m_validate);
    buttons->addWidget(m_quit);
    layout->addLayout(buttons);
    connect(m_validate, &QAbstractButton::clicked, this, &FrmFiches::validate);
    connect(m_quit, &QAbstractButton::clicked, this, &FrmFiches::quit);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { browse(0); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { browse(1); });
    connect(m_code, &forms::StdSais::gotFocus, this, [] { core::ShowStatusMessage(QStringLiteral("F11 : Premier Libre")); });
    connect(m_name, &forms::StdSais::gotFocus, this, [] { core::ShowStatusMessage(QString()); });
    // While the typed code is blank the name cannot be entered; AfficheDonnees enables it again.
    connect(m_code, &QLineEdit::textEdited, this, [this] { m_name->setEnabled(!m_code->text().trimmed().isEmpty()); });
    for (forms::StdSais* field : { m_code, m_name })
        connect(field, &forms::StdSais::lostFocus, this, [this, field] {
            // Leaving for the quit button stores nothing: the card is being dropped.
            if (QApplication::focusWidget() != m_quit)
                storeField(field);
        });
    // Enter in the name validates only when the name passed its field check and was stored.
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (storeField(m_name))
            validate();
    });
    resize(360, 120);
    core::CenterForm(this);
}

// A record that is not a ClsGroupe leaves m_record null, and every handler then does nothing.
void FrmFiches::SetCls(RecordClass* record)
{
    m_record = dynamic_cast<ClsGroupe*>(record);
}

void FrmFiches::AfficheDonnees(int mode)
{
    if (!m_record)
        return;
    try {
        // The code can be changed in every mode but ModeRead; in ModeRead the focus goes to the
        // name and only then are previous and next enabled.
        m_code->setEnabled(mode != RecordClass::ModeRead);
        m_code->setText(m_record->vCode());
        m_name->setText(m_record->vNom());
        m_name->setEnabled(true);
        // The clamp keeps any mode on a suffix: mode 5 takes index 3, " [Créer]", and mode -1
        // takes index 0, " [Modifier]".
        static const char* const suffixes[] = { " [Modifier]", " [Créer]", " [Copier]", " [Créer]" };
        const QString title = QStringLiteral("Banques Usuelles") + QString::fromUtf8(suffixes[std::clamp(mode, 0, 3)]);
        if (windowTitle() != title)
            setWindowTitle(title);
        forms::StdSais* focus = mode == RecordClass::ModeRead ? m_name : m_code;
        m_lastField = focus;
        // Focus moves only when the card is active, but m_lastField records the field either way
        // for browse.
        if (isActiveWindow())
            focus->setFocus();
        m_previous->setEnabled(mode == RecordClass::ModeRead);
        m_next->setEnabled(mode == RecordClass::ModeRead);
        // A later close without validate or quit then reports indexBouton 0.
        m_answered = false;
    } catch (const vb::RuntimeError& e) {
        // Only a ReportError answer of 1 quits the card.
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (ERR_AD)")) == 1)
            quit();
    }
}

bool FrmFiches::storeField(forms::StdSais* field)
{
    if (!m_record)
        return false;
    // An invalid entry is reported on its field and the record keeps its previous value.
    if (!field->ValideSaisie()) {
        core::InputError(field);
        return false;
    }
    m_lastField = field;
    if (field == m_code)
        m_record->setVCode(field->text().trimmed());
    else
        m_record->setVNom(field->text().trimmed());
    return true;
}

void FrmFiches::validate()
{
    if (!m_record)
        return;
    // Both fields are stored whatever their checks give; the write decides.
    storeField(m_code);
    storeField(m_name);
    // indexBouton becomes 1 only when Maj does not return MajFailed; after a failed write
    // m_answered stays false.
    if (m_record->Maj() != MajFailed) {
        m_answered = true;
        m_record->setIndexBouton(1);
    }
}

void FrmFiches::quit()
{
    if (m_record) {
        // The record's code is cleared before indexBouton 0 is set.
        m_record->setVCode(QString());
        m_answered = true;
        m_record->setIndexBouton(0);
    }
}

void FrmFiches::browse(int direction)
{
    if (!m_record)
        return;
    // Direction 0 is previous, any other value next; outside ModeRead both buttons are disabled
    // and browsing only beeps.
    QWidget* button = direction == 0 ? static_cast<QWidget*>(m_previous) : m_next;
    if (!button->isEnabled()) {
        core::Beep();
        return;
    }
    // The field last left is stored and the record written before moving, and a failed write keeps
    // the current record.
    if (m_lastField)
        storeField(m_lastField);
    if (m_record->Maj() == MajFailed)
        return;
    if (direction == 0)
        m_record->Precedent();
    else
        m_record->SUIVANT();
    if (m_lastField)
        m_lastField->setFocus();
}

void FrmFiches::keyPressEvent(QKeyEvent* event)
{
    // F11 puts NextFreeCode of the typed code into the code field, and only while that field has
    // focus; elsewhere it beeps.
    if (event->key() == Qt::Key_F11) {
        if (m_code->hasFocus() && m_record)
            m_code->setText(m_record->NextFreeCode(m_code->text().trimmed()));
        else
            core::Beep();
        return;
    }
    // Page keys go through browse, so they beep too when the buttons are disabled.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        browse(event->key() == Qt::Key_PageUp ? 0 : 1);
        return;
    }
    if (event->key() == Qt::Key_F2) {
        validate();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        quit();
        return;
    }
    // The base handler sees only keys FormKeyDown did not take.
    if (!core::FormKeyDown(this, event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

void FrmFiches::changeEvent(QEvent* event)
{
    EntryWindowActivationChange(this, event);
    QWidget::changeEvent(event);
}

void FrmFiches::closeEvent(QCloseEvent* event)
{
    core::WindowClosed(this);
    // Closing without validate or quit since the last display reports indexBouton 0.
    if (m_record && !m_answered)
        m_record->setIndexBouton(0);
    QWidget::closeEvent(event);
}

} // namespace fo::business
