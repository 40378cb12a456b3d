// The one-line input box.
#include "frmInput.h"

#include "ControlHelpers.h"
#include "ShowMessage.h"
#include "WindowManager.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fo::core {

frmInput::frmInput(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmInput"));
    setWindowTitle(QStringLiteral("Saisie"));
    auto* layout = new QVBoxLayout(this);
    lbl = new QLabel(QStringLiteral("Nouvelle valeur :"), this);
    lbl->setObjectName(QStringLiteral("lbl"));
    txt = new QLineEdit(this);
    txt->setObjectName(QStringLiteral("txt"));
    // Room for a path or a sentence, not only a word.
    txt->setMinimumWidth(txt->fontMetrics().averageCharWidth() * 50);
    btnParcourir = new QPushButton(QStringLiteral("..."), this);
    btnParcourir->setObjectName(QStringLiteral("btnParcourir"));
    btnParcourir->setToolTip(QStringLiteral("Parcourir"));
    // Auto-default is turned off so this button is not made the default button when it takes the
    // focus.
    btnParcourir->setAutoDefault(false);
    // The width is the advance of "..." plus 24 pixels of padding; for example, an 11-pixel
    // advance gives a 35-pixel button.
    btnParcourir->setFixedWidth(btnParcourir->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    // The button stays hidden until setBrowser supplies a chooser.
    btnParcourir->hide();
    layout->addWidget(lbl);
    auto* entry = new QHBoxLayout;
    entry->addWidget(txt, 1);
    entry->addWidget(btnParcourir);
    layout->addLayout(entry);
    auto* row = new QHBoxLayout;
    btnValider = makeBouton(this, QStringLiteral("&Valider"), 1);
    btnAnnuler = makeBouton(this, QStringLiteral("&Annuler"), 0);
    row->addStretch();
    row->addWidget(btnValider);
    row->addWidget(btnAnnuler);
    layout->addLayout(row);
    connect(btnValider, &QPushButton::clicked, this, &frmInput::valider);
    connect(btnAnnuler, &QPushButton::clicked, this, &QWidget::hide);
    // The chooser gets the text typed so far. An empty answer keeps that text, and either way the
    // focus returns to the field.
    connect(btnParcourir, &QPushButton::clicked, this, [this] {
        if (!m_browse)
            return;
        const QString chosen = m_browse(this, txt->text());
        if (!chosen.isEmpty())
            txt->setText(chosen);
        txt->setFocus();
    });
}

void frmInput::setBrowser(Browser browse)
{
    m_browse = std::move(browse);
    // The button is visible exactly when the function is non-empty, so passing an empty Browser
    // hides it again.
    btnParcourir->setVisible(bool(m_browse));
}

QString frmInput::text() const
{
    return txt->text();
}

void frmInput::Saisie(const QString& label, const QString& initial, const QString& title, bool videAutorise,
                      int helpContext)
{
    setWindowTitle(title);
    // The label is trimmed and then given a colon: "Nom " becomes "Nom :", while "Nom:" stays as
    // it is.
    QString caption = label.trimmed();
    if (!caption.endsWith(QLatin1Char(':')))
        caption += QStringLiteral(" :");
    lbl->setText(caption);
    txt->setText(initial);
    m_emptyAllowed = videAutorise;
    // This is reset on each call, so a reused box never reports the validation of an earlier
    // question.
    m_validated = false;
    // A zero topic keeps the help context of an earlier call instead of clearing it.
    if (helpContext)
        m_helpContext = helpContext;
    // Near the window that asks, else the active one; a hosted window is asked for by its frame.
    QWidget* near = parentWidget() && parentWidget()->isVisible() ? parentWidget() : QApplication::activeWindow();
    // When the active window is this box itself, the box is left where it is.
    if (near && near != this)
        PlaceFormNear(this, near);
    setWindowModality(Qt::ApplicationModal);
    show();
    txt->setFocus();
    // This blocks while the box is visible. The lambda given to ModalWait ends the question as a
    // cancellation: Annuler is clicked and the box is hidden, so m_validated stays false.
    fo::forms::ModalWait::whileVisible(this, [this] { SimulateMouseClick(btnAnnuler); hide(); });
}

void frmInput::valider()
{
    // A text of spaces only counts as empty. The box stays open after the message so the user can
    // type again.
    if (!m_emptyAllowed && txt->text().trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("!#La saisie est obligatoire."), windowTitle());
        return;
    }
    m_validated = true;
    hide();
}

void frmInput::keyPressEvent(QKeyEvent* event)
{
    // With Shift, Ctrl or Alt held, every key gets the default handling, so Shift+Enter does not
    // validate.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_F1:
        ShowHelp(this, m_helpContext);
        break;
    // Enter and F2 go through a click on Valider, so they take the same path as the mouse,
    // including the refusal of a blank text.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        SimulateMouseClick(btnValider);
        break;
    case Qt::Key_Escape:
        SimulateMouseClick(btnAnnuler);
        break;
    default:
        QWidget::keyPressEvent(event);
        // Unhandled keys return before the accept below, leaving them to the base class.
        return;
    }
    event->accept();
}

void frmInput::closeEvent(QCloseEvent* event)
{
    // Closing by the user only hides: the caller still reads the answer.
    event->ignore();
    // Hiding ends the modal wait with m_validated unchanged, which is false unless Valider
    // succeeded.
    hide();
}

} // namespace fo::core
