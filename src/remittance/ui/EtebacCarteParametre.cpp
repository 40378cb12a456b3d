// The bank communication parameters of a bank journal.
#include "remittance/ui/EtebacCarteParametre.h"

#include "platform/win/CodePage.h"
#include "remittance/ui/DocumentAnswers.h"

#include "business/ui/frmjournal.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "remittance/EtebacLink.h"
#include "remittance/RemittanceWindows.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace fo::remittance {

// Fields 0 to 3 are kept in m_saisie, with the subscriber first and then the three cards. Each
// card's box also carries a label that shows the root type.
EtebacCarteParametre::EtebacCarteParametre(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("EtebacCarteParametre"));
    setWindowTitle(QStringLiteral("Parametrage Etebac"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("N° abonné :"), this));
    m_saisie[0] = new fo::forms::StdSais(this);
    m_saisie[0]->setParam(QStringLiteral("A20 Car=M"));
    top->addWidget(m_saisie[0]);
    layout->addLayout(top);
    // The first box has no title; the second and third are the transfer and direct-debit cards,
    // matching indexes 2 and 3 of m_saisie.
    const char* panels[] = { "", "VIREMENT", "PRELEVEMENT" };
    for (int i = 1; i <= 3; ++i) {
        auto* box = new QGroupBox(QString::fromUtf8(panels[i - 1]), this);
        auto* row = new QHBoxLayout(box);
        row->addWidget(new QLabel(QStringLiteral("Carte :"), box));
        m_racine[size_t(i - 1)] = new QLabel(box);
        m_racine[size_t(i - 1)]->setObjectName(QStringLiteral("TextRacine"));
        row->addWidget(m_racine[size_t(i - 1)]);
        auto* field = new fo::forms::StdSais(box);
        field->setParam(QStringLiteral("A72 Car=M TRM=N"));
        // Wide enough for 72 capital Ms, so a full card stays visible.
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QString(72, QLatin1Char('M'))));
        row->addWidget(field, 1);
        m_saisie[size_t(i)] = field;
        layout->addWidget(box);
    }
    for (int i = 0; i < 4; ++i) {
        fo::forms::StdSais* field = m_saisie[size_t(i)];
        field->setObjectName(QStringLiteral("Saisie%1").arg(i));
        // Each field checks its own entry when it loses focus and reports an error through
        // core::InputError.
        connect(field, &fo::forms::StdSais::lostFocus, this, [field] {
            if (field->ErreurSaisie())
                core::InputError(field);
        });
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* valider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    auto* quitter = core::makeBouton(this, QStringLiteral("&Quitter;Esc"), 0);
    buttons->addWidget(valider);
    buttons->addWidget(quitter);
    layout->addLayout(buttons);
    // The tag starts with a blank, so an error is reported after the window title.
    connect(valider, &QPushButton::clicked, this, [this] { Guarded(this, QStringLiteral(" (BC)"), [this] { Valider(); }); });
    connect(quitter, &QPushButton::clicked, this, &EtebacCarteParametre::Quitter);
    // Typing in the bills card copies it into the other two cards while they are linked. m_filling
    // stops the copy while ActiveForme loads the initial values.
    connect(m_saisie[1], &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_linked || m_filling)
            return;
        m_saisie[2]->setText(text);
        m_saisie[3]->setText(text);
    });
    // Linked is recomputed whenever a card field loses focus. Once the bills card has been copied
    // into the other two, they are not empty, so leaving any card ends the link.
    for (int i = 1; i <= 3; ++i)
        connect(m_saisie[size_t(i)], &fo::forms::StdSais::lostFocus, this, [this] {
            m_linked = m_saisie[2]->text().isEmpty() && m_saisie[3]->text().isEmpty();
        });
}

bool EtebacCarteParametre::ActiveForme(QWidget* f, const QString& TypeRacine, const QString& ValeurInitAbonne,
    const QString& ValeurInitCarteLCR, const QString& ValeurInitCartePrel, const QString& ValeurInitCarteVir,
    bool FlagAffMini)
{
    Q_UNUSED(FlagAffMini);
    // The window is not opened when the root is refused, and the stored values from any earlier
    // call are left as they were.
    if (!IsAcceptedRootType(TypeRacine)) {
        core::ShowMessage(rootTypeRefusedText(), QStringLiteral("Attention"));
        return false;
    }
    // The order is subscriber, bills, transfer, debit. This differs from the parameter order,
    // where the debit card comes before the transfer card.
    m_initial = { ValeurInitAbonne, ValeurInitCarteLCR, ValeurInitCarteVir, ValeurInitCartePrel };
    // Until Valider succeeds, the values read back are the initial ones, and m_done is cleared so
    // that finish can hide the window again.
    m_final = m_initial;
    m_validated = false;
    m_done = false;
    for (QLabel* l : m_racine)
        l->setText(TypeRacine);
    m_filling = true;
    for (int i = 0; i < 4; ++i)
        m_saisie[size_t(i)]->setText(m_initial[size_t(i)]);
    m_filling = false;
    // While the transfer and debit cards are empty, the bills card fills them.
    m_linked = ValeurInitCarteVir.isEmpty() && ValeurInitCartePrel.isEmpty();
    core::CenterForm(this);
    core::OpenWindow(f, this, m_saisie[0], core::openmode::Modal);
    return true;
}

QString EtebacCarteParametre::card(int index) const
{
    // Cards are checked and returned in upper case, whatever was typed.
    return m_saisie[size_t(index)]->text().toUpper();
}

void EtebacCarteParametre::Valider()
{
    std::array<QString, 4> values;
    // A subscriber that is too long focuses its field and stops validation before any card is
    // checked.
    const std::optional<QString> subscriber = NormalisedSubscriber(m_saisie[0]->text());
    if (!subscriber) {
        m_saisie[0]->setFocus();
        core::ShowMessage(QStringLiteral("!#Le numéro d'abonné ne peut dépasser %1 caractères.").arg(EtebacSubscriberLength),
            windowTitle());
        return;
    }
    values[0] = *subscriber;
    for (int i = 1; i <= 3; ++i) {
        // A short card would slide every zone the bank reads by position.
        const std::optional<QString> normalised = NormalisedJournalCard(card(i));
        if (!normalised) {
            m_saisie[size_t(i)]->setFocus();
            // The refusal text is chosen in order: a character outside code page 1252, then a line
            // break, then the length. All three checks use the upper-cased text.
            const win::Cp1252Bytes bytes = win::encodeCp1252(card(i));
            core::ShowMessage(!bytes.ok() ? QStringLiteral("!#") + bytes.refusal
                    : card(i).contains(QLatin1Char('\n')) || card(i).contains(QLatin1Char('\r'))
                    ? QStringLiteral("!#La carte ne peut pas contenir de fin de ligne.")
                    : QStringLiteral("!#La carte ne peut dépasser %1 caractères.").arg(EtebacJournalCardLength),
                windowTitle());
            return;
        }
        values[size_t(i)] = *normalised;
    }
    // The fields' values replace the result only after all four have passed; a refusal leaves the
    // previous result in place.
    m_final = values;
    core::SaveFormPosition(this);
    finish(true);
}

void EtebacCarteParametre::Quitter()
{
    finish(false);
}

void EtebacCarteParametre::finish(bool validated)
{
    // Any exit other than validation, including Escape and closing the window, gives back the
    // initial values.
    if (!validated)
        m_final = m_initial;
    m_validated = validated;
    // The result and flag are set on every call, but the window is hidden and reported closed only
    // once per ActiveForme.
    if (m_done)
        return;
    m_done = true;
    hide();
    core::WindowClosed(this);
}

QString EtebacCarteParametre::DonneValeurAbonne() const
{
    return m_final[0];
}

QString EtebacCarteParametre::DonneValeurCarteLCR() const
{
    return m_final[1];
}

QString EtebacCarteParametre::DonneValeurCarteVIR() const
{
    return m_final[2];
}

QString EtebacCarteParametre::DonneValeurCartePrel() const
{
    return m_final[3];
}

void EtebacCarteParametre::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves without saving, while Return and Enter move to the next field instead of
    // pressing a button.
    if (event->key() == Qt::Key_Escape) {
        Quitter();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    // Keys the window manager does not take go to QWidget's default handling.
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void EtebacCarteParametre::closeEvent(QCloseEvent* event)
{
    // Closing the window counts as leaving without validation.
    finish(false);
    event->accept();
}

void InstallEtebacParameters()
{
    // Runs the form on the stack and writes back to the four strings only when the user validated.
    // A refused root or a cancel returns false and leaves the strings untouched.
    business::journalWindowServices().etebacParameters
        = [](QWidget* window, QString& subscriber, QString& lcr, QString& prel, QString& vir) {
              EtebacCarteParametre form;
              // The journal's debit and transfer cards go in as the form's Prel and Vir
              // parameters, and come back through the matching getters.
              if (!form.ActiveForme(window, EtebacRemittanceRoot, subscriber, lcr, prel, vir))
                  return false;
              if (!form.validated())
                  return false;
              subscriber = form.DonneValeurAbonne();
              lcr = form.DonneValeurCarteLCR();
              prel = form.DonneValeurCartePrel();
              vir = form.DonneValeurCarteVIR();
              return true;
          };
}

} // namespace fo::remittance
