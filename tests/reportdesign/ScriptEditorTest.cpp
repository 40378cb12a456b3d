// The script editor: "*" entered as "×" outside quoted strings, typed or pasted; CR LF line
// ends kept; "&Origine" takes back the standard clause of the script's origin tag.
#include "DesignerFixture.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "reportdesign/ScriptText.h"
#include "reportdesign/ui/frmParamTexte.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>

using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;
using fo::reportdesign::ScriptText;

namespace {

// One case: "|" marks where "*" is typed, and times tells whether that "*" must come out as "×".
struct AsteriskCase {
    const char* name;
    const char* text; // "|" marks the caret
    bool times;
};

// Counting the quotes before the caret on the same line decides the case. A line end, CR LF or a
// lone LF, ends any string left open.
const AsteriskCase asteriskCases[] = {
    { "between two words", "A = B |C", true },
    { "start of the text", "|", true },
    { "start of a line", "X = 1\r\n|", true },
    { "start of a line after LF", "X = \"a\n|", true },
    { "inside a quoted string", "A = \"x |", false },
    { "after a closed string", "A = \"x\" |", true },
    { "quote left open on the line before", "A = \"x\r\nB = |", true },
    { "two strings, inside the second", "A = \"x\" & \"|", false },
};

TEST(ScriptTextTest, TypedAsteriskOutsideQuotesIsTimes)
{
    for (const AsteriskCase& c : asteriskCases) {
        SCOPED_TRACE(c.name);
        QString text = QString::fromUtf8(c.text);
        // The caret's index is where the "*" goes once the "|" is removed. For example, "A = B |C"
        // gives 6 in "A = B C".
        const int caret = int(text.indexOf(QLatin1Char('|')));
        text.remove(caret, 1);
        // U+00D7 is "×". Inside a string, the plain "*" is kept.
        EXPECT_EQ(ScriptText::TypedAsterisk(text, caret), c.times ? QChar(0x00D7) : QChar('*'));
    }
}

TEST(ScriptTextTest, PastedTextIsTreatedAlikeLineByLine)
{
    // The quotes before the caret count; a line end closes any string left open.
    EXPECT_EQ(ScriptText::PastedText("A = ", 4, "B * \"x*y\" * C"), QString::fromUtf8("B × \"x*y\" × C"));
    // The quote before the caret opens a string, so the first "*" stays. After the pasted closing
    // quote, the next one becomes "×".
    EXPECT_EQ(ScriptText::PastedText("A = \"", 5, "x*y\" * 2"), QString::fromUtf8("x*y\" × 2"));
    // The CR LF ends the string opened on the first line, so the "*" that starts the second line
    // becomes "×".
    EXPECT_EQ(ScriptText::PastedText("", 0, "\"a*\r\n*b"), QString::fromUtf8("\"a*\r\n×b"));
}

TEST(ScriptTextTest, LineEndsComeBackAsCrLf)
{
    // CR LF, a lone CR and a lone LF all become LF for the editor.
    EXPECT_EQ(ScriptText::ToEditor("A\r\nB\rC\nD"), "A\nB\nC\nD");
    EXPECT_EQ(ScriptText::FromEditor("A\nB\nC"), "A\r\nB\r\nC");
    // The round trip keeps empty lines and the final line end.
    EXPECT_EQ(ScriptText::FromEditor(ScriptText::ToEditor("A\r\n\r\nB\r\n")), "A\r\n\r\nB\r\n");
}

TEST(ScriptTextTest, ScriptClauseOrigineFromDefaultScriptThenReferenceDatabase)
{
    QTemporaryDir tmp;
    const QString reference = tmp.filePath("PrmEdt.mdb");
    {
        auto db = designertest::makeParamDatabase(reference);
        designertest::addSet(*db, "ECHC", 1, "Sans tag", "IMPRIMER Detail\r\n");
        designertest::addSet(*db, "ECHC", 2, "Standard 2", "<ORIGINE STD2>\r\nIMPRIMER Detail\r\n");
        designertest::addSet(*db, "ECHF", 1, "Autre type", "<ORIGINE STD3>\r\nIMPRIMER Autre\r\n");
        db->Close();
    }
    const QString def = "<ORIGINE STD1>\r\nIMPRIMER Detail\r\n";
    // The first tagged line gives the tag, a commented-out one too.
    EXPECT_EQ(
        ScriptText::ScriptClauseOrigine("'Script modifié\r\n'<ORIGINE STD1>\r\nX", "ECHC", def, reference),
        def);
    // STD2 is not the default's tag, so the reference database's ECHC set 2 carrying it gives its
    // script.
    EXPECT_EQ(ScriptText::ScriptClauseOrigine("<ORIGINE STD2>\r\nX", "ECHC", def, reference),
        "<ORIGINE STD2>\r\nIMPRIMER Detail\r\n");
    // Only sets of the same type are searched.
    EXPECT_EQ(ScriptText::ScriptClauseOrigine("<ORIGINE STD3>\r\nX", "ECHC", def, reference), "");
    EXPECT_EQ(ScriptText::ScriptClauseOrigine("<ORIGINE INCONNU>\r\nX", "ECHC", def, reference), "");
    // A script with no tag line gives an empty clause.
    EXPECT_EQ(ScriptText::ScriptClauseOrigine("IMPRIMER Detail", "ECHC", def, reference), "");
    // A reference file that does not exist gives an empty clause.
    EXPECT_EQ(ScriptText::ScriptClauseOrigine("<ORIGINE STD2>", "ECHC", def, tmp.filePath("absent.mdb")), "");
}

TEST(ScriptEditorTest, TypedAndPastedAsterisksAndOriginButton)
{
    fo::forms::ScopedModalAnswers answers;
    QString text = "A = 1\r\n<ORIGINE INCONNU>\r\n";
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) {
        auto* editor = qobject_cast<fo::reportdesign::frmParamTexte*>(w);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), "Script");
        EXPECT_TRUE(editor->btnOrigine->isEnabled());
        // A tag that no standard set carries leaves the text as it is.
        editor->btnOrigine->click();
        EXPECT_EQ(editor->text(), "A = 1\r\n<ORIGINE INCONNU>\r\n");
        editor->txt->moveCursor(QTextCursor::End);
        // The first "*" starts a line after CR LF and the second follows C, so both become "×".
        // The third is inside quotes and stays "*".
        QTest::keyClicks(editor->txt, "*B = C*\"*\"");
        QApplication::clipboard()->setText("x*\"*\"");
        // The paste follows a closed string, so "x*" becomes "x×" and the quoted "*" stays.
        editor->txt->paste();
        editor->btnValider->click();
    }));
    ASSERT_TRUE(fo::reportdesign::EditParamText(nullptr, "Script", text, "ECHC", "", true));
    // The text given with CR LF line ends comes back with them, followed by the typed and pasted
    // text.
    EXPECT_EQ(text, QString::fromUtf8("A = 1\r\n<ORIGINE INCONNU>\r\n×B = C×\"*\"x×\"*\""));
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST(ScriptEditorTest, CancelAndCloseBoxKeepTheTextAndUntouchedTextComesBackAsGiven)
{
    fo::forms::ScopedModalAnswers answers;
    QString text = "A\nB";
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) {
        auto* editor = qobject_cast<fo::reportdesign::frmParamTexte*>(w);
        // With the arguments given here, the origin button is off.
        EXPECT_FALSE(editor->btnOrigine->isEnabled());
        editor->txt->setPlainText("autre");
        editor->close();
    }));
    // Closing the window returns false and leaves the caller's text as it was, even after an edit.
    EXPECT_FALSE(fo::reportdesign::EditParamText(nullptr, "Formule de calcul", text, "", "", false));
    EXPECT_EQ(text, "A\nB");
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }));
    EXPECT_FALSE(fo::reportdesign::EditParamText(nullptr, "", text, "", "", false));
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) { QTest::keyClick(w, Qt::Key_F2); }));
    // F2 validates. The text was not touched, so "A\nB" comes back as given and is not turned into
    // CR LF.
    EXPECT_TRUE(fo::reportdesign::EditParamText(nullptr, "", text, "", "", false));
    EXPECT_EQ(text, "A\nB");
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

} // namespace
