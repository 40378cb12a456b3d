// The catalogue conversion window.
#include "report/ui/ConvRubrWindow.h"

#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "report/layouts/ConvRubr.h"
#include "report/layouts/RubricCatalogue.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <QCloseEvent>

namespace fo::report {

// Builds every control as a child of the window in a grid: row 0 holds the description field and
// its browse button, row 1 the result field and its browse button, row 2 the progress bar across
// all three columns, and row 3 the two buttons, pushed to the right by a stretch.
ConvRubrWindow::ConvRubrWindow(QWidget* parent)
    : QWidget(parent)
    , m_description(new QLineEdit(this))
    , m_result(new QLineEdit(this))
    , m_progress(new QProgressBar(this))
    , m_convert(new forms::StdBout(QStringLiteral("&Convertir;F2"), this))
    , m_cancel(new forms::StdBout(QStringLiteral("&Annuler;Ech"), this))
{
    setObjectName(QStringLiteral("ConvRubr"));
    setWindowTitle(QStringLiteral("Conversion rubriques"));
    m_description->setObjectName(QStringLiteral("Sais0"));
    m_result->setObjectName(QStringLiteral("Sais1"));
    auto* grid = new QGridLayout(this);
    auto* browseDescription = new QPushButton(QStringLiteral("..."), this);
    auto* browseResult = new QPushButton(QStringLiteral("..."), this);
    grid->addWidget(new QLabel(QStringLiteral("Nom fichier ascii"), this), 0, 0);
    grid->addWidget(m_description, 0, 1);
    grid->addWidget(browseDescription, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Fichier Résultat"), this), 1, 0);
    grid->addWidget(m_result, 1, 1);
    grid->addWidget(browseResult, 1, 2);
    grid->addWidget(m_progress, 2, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_convert);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    // With a range of 0 to 1 the bar has only two states: empty at start and before each
    // conversion, and full once convert succeeds.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    connect(browseDescription, &QPushButton::clicked, this, &ConvRubrWindow::chooseDescription);
    connect(browseResult, &QPushButton::clicked, this, &ConvRubrWindow::chooseResult);
    connect(m_convert, &QPushButton::clicked, this, [this] { convert(); });
    // Cancel only closes the window, so closeEvent does the position saving and the notice to the
    // window manager.
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    // The result is proposed beside the description.
    connect(m_description, &QLineEdit::editingFinished, this, [this] {
        // The result is filled only while it is blank and a description exists, so a result the
        // user typed is never replaced; for a description in /data/types.txt the proposal is
        // RubricCatalogue::fileName() inside /data.
        if (m_result->text().trimmed().isEmpty() && !m_description->text().trimmed().isEmpty())
            m_result->setText(QFileInfo(m_description->text().trimmed()).dir().filePath(RubricCatalogue::fileName()));
    });
}

void ConvRubrWindow::chooseDescription()
{
    // The dialog starts from the current description text; cancelling it returns an empty string.
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Nom fichier ascii"), m_description->text(),
                                                      QStringLiteral("*.TXT (*.TXT *.txt);;*.DAT (*.DAT *.dat);;Tous (*)"));
    // A cancelled dialog leaves both fields as they were.
    if (file.isEmpty())
        return;
    m_description->setText(file);
    // Uses the same rule as the editingFinished handler: a blank result gets the catalogue name in
    // the chosen file's folder.
    if (m_result->text().trimmed().isEmpty())
        m_result->setText(QFileInfo(file).dir().filePath(RubricCatalogue::fileName()));
}

void ConvRubrWindow::chooseResult()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Fichier Résultat"), m_result->text(),
                                                      QStringLiteral("*.DAT (*.DAT *.dat);;Tous (*)"));
    // A cancelled save dialog keeps the current result.
    if (!file.isEmpty())
        m_result->setText(file);
}

// Both paths are trimmed before use, and the work is done by ConvRubr::convertFile, whose empty
// return means success. The message shown is also returned, so a caller can tell failure from
// success without reading the screen.
QString ConvRubrWindow::convert()
{
    const QString description = m_description->text().trimmed();
    const QString result = m_result->text().trimmed();
    QString error;
    if (description.isEmpty() || result.isEmpty())
        error = QStringLiteral("!#Indiquez le fichier à convertir et le fichier résultat.");
    else {
        m_progress->setValue(0);
        error = ConvRubr::convertFile(description, result);
        // Errors are normalised to a leading "!": "file missing" becomes "!#file missing", while
        // "!#x" passes through unchanged.
        if (!error.isEmpty() && !error.startsWith(QLatin1Char('!')))
            error = QStringLiteral("!#") + error;
    }
    // On any error the bar stays at 0 and the method stops here.
    if (!error.isEmpty()) {
        core::ShowMessage(error, QStringLiteral("Conversion rubriques"));
        return error;
    }
    m_progress->setValue(1);
    core::ShowMessage(QStringLiteral("i#Conversion terminée."), QStringLiteral("Conversion rubriques"));
    return {};
}

void ConvRubrWindow::keyPressEvent(QKeyEvent* event)
{
    // F2 and Escape go through click(), so the keyboard follows the same clicked connection as the
    // mouse.
    if (event->key() == Qt::Key_F2) {
        m_convert->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_cancel->click();
        return;
    }
    // Every other key keeps the base widget's handling.
    QWidget::keyPressEvent(event);
}

// The window manager gives the opener back only when told the window is gone.
void ConvRubrWindow::closeEvent(QCloseEvent* event)
{
    // The position is saved before the manager is told, while the window is still intact.
    core::SaveFormPosition(this);
    core::WindowClosed(this);
    QWidget::closeEvent(event);
}

} // namespace fo::report
