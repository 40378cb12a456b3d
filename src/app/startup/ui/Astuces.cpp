// The tip-of-the-day window.
#include "app/startup/ui/Astuces.h"

#include "core/state/ProgramState.h"
#include "core/errors/ReportError.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdLabel.h"
#include "platform/vb/RuntimeError.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

namespace fo::app {

namespace {
// Window title, also used with " (BC)" as the source named in error reports.
const QString Title = QStringLiteral("Astuce ...");

// Runs a button's work; an error is reported and the window closes as "&Fermer" would.
template <typename Fn> bool guarded(Fn fn)
{
    // A vb::RuntimeError is reported as it is, and any other std::exception becomes error 5
    // carrying its what() text. The result is true only when fn finished without throwing.
    try {
        fn();
        return true;
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, Title + QStringLiteral(" (BC)"));
    } catch (const std::exception& e) {
        core::ReportError(vb::RuntimeError(5, QString::fromUtf8(e.what())), Title + QStringLiteral(" (BC)"));
    }
    return false;
}
} // namespace

// The buttons are connected and the layout built before the check box takes the station's stored
// choice and the first tip is shown. The window is centred last, once resize has given its size.
Astuces::Astuces(TipsOfTheDay tips, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_tips(std::move(tips))
{
    setObjectName(QStringLiteral("Astuces"));
    setWindowTitle(Title);

    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* heading = new fo::forms::StdLabel(QStringLiteral("Le savez-vous..."), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);

    TexteTips = new fo::forms::StdLabel(this);
    TexteTips->setObjectName(QStringLiteral("TexteTips"));
    TexteTips->setWordWrap(true);
    TexteTips->setTextFormat(Qt::PlainText);
    TexteTips->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps any markup in the tips file from being interpreted. Word wrap and a
    // 90-pixel floor keep a long tip readable inside the label.
    TexteTips->setMinimumHeight(90);

    Coche = new fo::forms::StdCoche(QStringLiteral("&Afficher les astuces au démarrage"), this);
    Coche->setObjectName(QStringLiteral("Coche"));
    // Lets eventFilter catch the check box's access-key shortcut before the box itself handles it.
    Coche->installEventFilter(this);

    Bouton[0] = core::makeBouton(this, QStringLiteral("&Suivante;F2"), 0);
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Fermer;Ech"), 1);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(heading, 1);
    layout->addLayout(top);
    layout->addWidget(TexteTips, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Coche);
    bottom->addStretch();
    bottom->addWidget(Bouton[0]);
    bottom->addWidget(Bouton[1]);
    layout->addLayout(bottom);
    resize(460, 220);

    connect(Bouton[0], &QPushButton::clicked, this, [this] { suivante(); });
    connect(Bouton[1], &QPushButton::clicked, this, [this] { fermer(); });

    Coche->setValue(m_tips.showAtStartup() ? 1 : 0);
    showTip();
    core::CenterForm(this);
}

void Astuces::showTip()
{
    // A blank line leaves the text shown before.
    if (const QString text = m_tips.text(); !text.isEmpty())
        TexteTips->setCaption(text);
}

// Unlike showTip, a blank next line replaces the text with nothing. If advancing or displaying
// throws, the error is reported and the window closes through fermer, which still saves the place.
void Astuces::suivante()
{
    if (!guarded([this] {
            m_tips.Suivante();
            TexteTips->setCaption(m_tips.text());
        }))
        fermer();
}

void Astuces::fermer()
{
    saveOnce();
    close();
}

// Both fermer and closeEvent lead here, and fermer's close() raises closeEvent again, so the flag
// makes the place and choice be written once. Example: with tip 4 shown, the profile then holds 5.
void Astuces::saveOnce()
{
    if (m_saved)
        return;
    m_saved = true;
    // The flag is set before saving, so an error while writing is reported once and not tried
    // again on the following close.
    guarded([this] { m_tips.Fermer(Coche->value() != 0); });
}

// Returning true consumes the shortcut, so the check box gets the focus but its state does not
// change.
bool Astuces::eventFilter(QObject* watched, QEvent* event)
{
    // The access key of the check box only gives it the focus, as the maker's check box did.
    if (watched == Coche && event->type() == QEvent::Shortcut) {
        Coche->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Keys that FormKeyDown handles, and Escape, are accepted here and never reach the base widget.
void Astuces::keyPressEvent(QKeyEvent* event)
{
    if (core::FormKeyDown(this, event->key(), event->modifiers()) || event->key() == Qt::Key_Escape)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// Hides, tells the window manager the window closed, then accepts the event. ShowTipOfTheDay set
// WA_DeleteOnClose, so accepting lets Qt delete the window.
void Astuces::closeEvent(QCloseEvent* event)
{
    // Closed from its title bar or by the answer hook: kept as "&Fermer" keeps it.
    saveOnce();
    hide();
    core::WindowClosed(this);
    event->accept();
}

// Reads the tips from the program's data folder, and no window is made when Open returns false.
// The opened tips are moved into the window, which owns them from then on, and the window is shown
// modal over the owner.
void ShowTipOfTheDay(QWidget* owner, bool startup)
{
    TipsOfTheDay tips;
    if (!tips.Open(core::programState().dataFolder, startup))
        return;
    auto* window = new Astuces(std::move(tips), owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    core::OpenWindow(owner, window, nullptr, core::openmode::Modal);
}

} // namespace fo::app
