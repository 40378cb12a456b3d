// The about window.
#include "app/startup/ui/frmAProposTorvix.h"

#include "app/startup/ui/frmSplashScreen.h"
#include "core/state/AppState.h"
#include "core/state/ProgramState.h"
#include "core/errors/ReportError.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>

namespace fo::app {

// Only builds the widgets; the labels stay empty until Load fills them.
frmAProposTorvix::frmAProposTorvix(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmAProposTorvix"));
    setWindowTitle(QStringLiteral("A propos..."));
    auto* column = new QVBoxLayout(this);
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel"));
    bevel->setFrameShape(QFrame::StyledPanel);
    auto* texts = new QVBoxLayout(bevel);
    // Each label is appended to the text column at the moment it is created, so the order of the
    // calls below gives the top-to-bottom order on screen.
    auto label = [&](const char* name) {
        auto* l = new QLabel(bevel);
        l->setObjectName(QString::fromLatin1(name));
        texts->addWidget(l);
        return l;
    };
    LabelApplicationName = label("LabelApplicationName");
    QFont big = LabelApplicationName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    LabelApplicationName->setFont(big);
    LabelVersion = label("LabelVersion");
    LabelLoi = label("LabelLoi");
    LabelLoi->setWordWrap(true);
    auto* line = new QFrame(bevel);
    line->setObjectName(QStringLiteral("Line"));
    line->setFrameShape(QFrame::HLine);
    texts->addWidget(line);
    LabelCopyRight = label("LabelCopyRight");
    QFont small = LabelCopyRight->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    LabelCopyRight->setFont(small);
    LabelUtilisateur = label("LabelUtilisateur");
    column->addWidget(bevel);
    Bouton = core::makeBouton(this, QStringLiteral("&Valider;F2"), 0);
    // Clicking the button closes the window through closeEvent.
    connect(Bouton, &forms::StdBout::clicked, this, &QWidget::close);
    column->addWidget(Bouton, 0, Qt::AlignRight);
}

void frmAProposTorvix::Load()
{
    try {
        // Any splash still shown is ended first, so it does not stay over this window.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* splash = qobject_cast<frmSplashScreen*>(widget); splash && splash->isVisible())
                splash->FinSplashScreen();
        LabelApplicationName->setText(core::appState().title);
        LabelVersion->setText(QStringLiteral("Version ") + QCoreApplication::applicationVersion());
        LabelLoi->setText(QStringLiteral(
            "Ce logiciel est protégé par le droit d'auteur. Toute reproduction ou diffusion non "
            "autorisée, même partielle, est interdite."));
        LabelCopyRight->setText(QStringLiteral("Tous droits réservés."));
        const QString user = core::programState().currentUser;
        LabelUtilisateur->setText(QStringLiteral("Utilisateur : ")
            + (user.isEmpty() ? QStringLiteral("(aucun)") : user));
        // The window is sized to its filled texts before it is centred, so centring uses its final
        // size.
        adjustSize();
        core::CenterForm(this);
        QApplication::beep();
    } catch (const std::exception& error) {
        // A failure is reported under the object name followed by " (FL)". ShowAboutWindow still
        // opens the window afterwards.
        core::ReportError(vb::RuntimeError(0, QString::fromUtf8(error.what())), objectName() + QStringLiteral(" (FL)"));
    }
}

void frmAProposTorvix::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Return, Enter and Escape all click the button, which closes the window. Other keys go to
    // FormKeyDown first and reach the default handling only if FormKeyDown does not take them.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        Bouton->click();
        return;
    }
    if (core::FormKeyDown(this, key, event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void frmAProposTorvix::closeEvent(QCloseEvent* event)
{
    // The window is hidden before the window manager is told it has closed.
    hide();
    core::WindowClosed(this);
    event->accept();
}

void ShowAboutWindow(QWidget* opener)
{
    // The window lives on this function's stack, so it depends on the modal OpenWindow returning
    // only once the window has closed.
    frmAProposTorvix window;
    window.Load();
    core::OpenWindow(opener, &window, window.Bouton, core::openmode::Modal);
}

} // namespace fo::app
