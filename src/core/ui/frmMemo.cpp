// The comment editor.
#include "frmMemo.h"

#include "WindowManager.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <memory>

namespace fo::core {

frmMemo::frmMemo(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmMemo"));
    setWindowTitle(QStringLiteral("Commentaires"));
    auto* layout = new QVBoxLayout(this);
    txtMemo = new QPlainTextEdit(this);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    layout->addWidget(txtMemo);
    auto* row = new QHBoxLayout;
    btnValider = makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    btnAnnuler = makeBouton(this, QStringLiteral("&Annuler;Ech"), 0);
    row->addStretch();
    row->addWidget(btnValider);
    row->addWidget(btnAnnuler);
    layout->addLayout(row);
    // Valider marks the edit as accepted before hiding, while Annuler only hides, leaving
    // validated() false.
    connect(btnValider, &QPushButton::clicked, this, [this] {
        m_validated = true;
        hide();
    });
    connect(btnAnnuler, &QPushButton::clicked, this, &QWidget::hide);
    resize(420, 260);
}

void frmMemo::keyPressEvent(QKeyEvent* event)
{
    if (FormKeyDown(this, event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void frmMemo::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window alive for the caller; hiding it ends the modal wait as a
    // cancellation.
    event->ignore();
    hide();
}

QString EditMemoText(const QString& text, const QString& title)
{
    QWidget* active = QApplication::activeWindow();
    // The editor is parented to the main window, and the unique_ptr deletes it when the function
    // returns.
    auto memo = std::make_unique<frmMemo>(WindowManager::instance().mainWindow());
    memo->txtMemo->setPlainText(text);
    // A blank title keeps "Commentaires".
    if (!title.trimmed().isEmpty())
        memo->setWindowTitle(title);
    CenterForm(memo.get());
    // The result starts as the given text, so a cancel or a refused window returns it unchanged.
    QString result = text;
    if (OpenWindow(active, memo.get(), nullptr, openmode::Modal) && memo->validated())
        result = memo->txtMemo->toPlainText();
    // WindowClosed is called whether or not the edit was validated, before the window is deleted.
    WindowClosed(memo.get());
    return result;
}

} // namespace fo::core
