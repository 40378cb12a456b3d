// The script editor.
#include "reportdesign/ui/frmParamTexte.h"

#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "reportdesign/ScriptText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace fo::reportdesign {

namespace {
// The help topic that F1 shows from this editor, pressed without any modifier key.
constexpr int TextHelpTopic = 11;
}

// Lines are not wrapped, so long script lines scroll sideways instead of folding.
ScriptTextEdit::ScriptTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("txt"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab stops of 10 dialog units: a dialog unit is a quarter of the average character width.
    setTabStopDistance(QFontMetricsF(font()).averageCharWidth() * 10.0 / 4.0);
}

void ScriptTextEdit::keyPressEvent(QKeyEvent* event)
{
    // Shift is not among the excluded modifiers, so a "*" that needs Shift on the keyboard still
    // comes here; with Ctrl, Alt or Meta held, the key goes to the base class.
    if (event->text() == QLatin1String("*")
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QTextCursor cursor = textCursor();
        // The quotes are counted up to where the typed character lands.
        const QTextBlock line = document()->findBlock(cursor.selectionStart());
        // The column is counted from the start of the line: a selection starting at document
        // position 57, in a line that starts at 50, gives column 7. insertText then replaces any
        // selection with the returned character.
        const QChar c = ScriptText::TypedAsterisk(line.text(), cursor.selectionStart() - line.position());
        cursor.insertText(QString(c));
        setTextCursor(cursor);
        // Accepting and returning keeps the base class from inserting the "*" a second time.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ScriptTextEdit::insertFromMimeData(const QMimeData* source)
{
    // Data without text, or no data at all, is left to the base class.
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    const QTextBlock line = document()->findBlock(cursor.selectionStart());
    // The pasted text is first brought to the editor's line ends, then rewritten by PastedText,
    // which gets the text of the line where the paste lands and the column it lands at.
    cursor.insertText(ScriptText::PastedText(
        line.text(), cursor.selectionStart() - line.position(), ScriptText::ToEditor(source->text())));
    setTextCursor(cursor);
    ensureCursorVisible();
}

frmParamTexte::frmParamTexte(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmParamTexte"));
    setWindowTitle(QStringLiteral("Texte"));
    auto* layout = new QVBoxLayout(this);
    txt = new ScriptTextEdit(this);
    layout->addWidget(txt, 1);
    auto* row = new QHBoxLayout;
    // The button indexes match the tag: press records 1 for Valider and 0 for Annuler, while
    // Origine calls origine and never press.
    btnValider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    btnAnnuler = core::makeBouton(this, QStringLiteral("&Annuler;Ech"), 0);
    btnOrigine = core::makeBouton(this, QStringLiteral("&Origine;F3"), 2);
    row->addWidget(btnOrigine);
    row->addStretch();
    row->addWidget(btnValider);
    row->addWidget(btnAnnuler);
    layout->addLayout(row);
    // Origine stays disabled unless EditParamText enables it.
    btnOrigine->setEnabled(false);
    connect(btnValider, &QPushButton::clicked, this, [this] { press(1); });
    connect(btnAnnuler, &QPushButton::clicked, this, [this] { press(0); });
    connect(btnOrigine, &QPushButton::clicked, this, [this] { origine(); });
    setMinimumSize(360, 220);
    resize(640, 440);
    // Called after resize, so the default size is set before the saved position is restored.
    core::RestoreFormPosition(this);
}

frmParamTexte::~frmParamTexte()
{
    // The position is saved when the editor is destroyed, which EditParamText does when its
    // unique_ptr goes out of scope.
    core::SaveFormPosition(this);
}

void frmParamTexte::setText(const QString& text)
{
    // setText and text convert line ends in opposite directions, so callers keep CR LF while the
    // editor holds its own form.
    txt->setPlainText(ScriptText::ToEditor(text));
}

QString frmParamTexte::text() const
{
    return ScriptText::FromEditor(txt->toPlainText());
}

QString frmParamTexte::ScriptClauseOrigine(const QString& txt) const
{
    // The parameter txt is a script text; inside this method it hides the member editor of the
    // same name.
    return ScriptText::ScriptClauseOrigine(
        txt, m_typParam, m_scriptDef, ScriptText::ReferenceParamDatabase());
}

void frmParamTexte::press(int index)
{
    // The tag is set before hiding, so it is already in place when the caller reads it once the
    // window is gone.
    m_tag = QString::number(index);
    hide();
}

void frmParamTexte::origine()
{
    const QString origin = ScriptClauseOrigine(text());
    // An empty result leaves the text as it is; either way the focus goes back to the editor.
    if (!origin.isEmpty())
        setText(origin);
    txt->setFocus();
}

void frmParamTexte::keyPressEvent(QKeyEvent* event)
{
    // F1 is taken only without modifiers. Every other key goes first to FormKeyDown and reaches
    // the base class only when FormKeyDown does not handle it.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        core::ShowHelp(this, TextHelpTopic);
        event->accept();
        return;
    }
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void frmParamTexte::closeEvent(QCloseEvent* event)
{
    // The close box answers as "&Annuler".
    event->ignore();
    // The close is ignored and the window is only hidden, so the object survives for EditParamText
    // to read its tag and then destroy it.
    press(0);
}

void frmParamTexte::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing starts from "0", so a tag left by an earlier use cannot pass for a validation.
    m_tag = QStringLiteral("0");
    // The focus is set on the next pass of the event loop, after the window is shown.
    QTimer::singleShot(0, txt, [this] { txt->setFocus(); });
}

bool EditParamText(QWidget* parent, const QString& caption, QString& text, const QString& typParam,
    const QString& scriptDef, bool originEnabled)
{
    // The opener falls back to the active window, while the editor itself is parented to the main
    // window.
    QWidget* opener = parent ? parent : QApplication::activeWindow();
    auto editor = std::make_unique<frmParamTexte>(core::WindowManager::instance().mainWindow());
    if (!caption.isEmpty())
        editor->setWindowTitle(caption);
    editor->setTypParam(typParam);
    editor->setScriptDef(scriptDef);
    editor->setText(text);
    editor->btnOrigine->setEnabled(originEnabled);
    const bool opened = core::OpenWindow(opener, editor.get(), editor->txt, core::openmode::Modal);
    // Validation needs both a successful open and the tag "1". Cancel, the close box and a failed
    // open all return false and leave text as it was given.
    const bool validated = opened && editor->tag() == QLatin1String("1");
    // An untouched text comes back as given, whatever its line ends.
    if (validated && editor->txt->toPlainText() != ScriptText::ToEditor(text))
        text = editor->text();
    // Reported closed before the unique_ptr deletes the editor at return; the destructor then
    // saves the position.
    core::WindowClosed(editor.get());
    return validated;
}

} // namespace fo::reportdesign
