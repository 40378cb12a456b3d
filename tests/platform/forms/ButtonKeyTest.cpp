// Button captions, key names and which key presses which button.
#include "platform/forms/ButtonKey.h"

#include "platform/forms/StdBout.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace fo::forms;

namespace {

// One row of the key table: a caption whose key part follows ';', a key with its modifiers, and
// whether that key should press the button.
struct KeyCase {
    const char* name;
    const char* caption;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool pressed;
};

// The rows pin the matching rules: Escape matches Ech, Echap and Esc; the key part is trimmed and
// read in any case; a caption with no key part is never pressed; a pressed F10 or F12 also matches
// an F1 key part; only keypad plus and minus have a name; Shift or Ctrl stop any match.
const KeyCase keyCases[] = {
    { "EchPressedByEscape", "&Quitter;Ech", Qt::Key_Escape, Qt::NoModifier, true },
    { "EchapPressedByEscape", "&Annuler;Echap", Qt::Key_Escape, Qt::NoModifier, true },
    { "EscPressedByEscape", "&Quitter;Esc", Qt::Key_Escape, Qt::NoModifier, true },
    { "F2PressedByF2", "&Valider;F2", Qt::Key_F2, Qt::NoModifier, true },
    { "KeyPartTrimmed", "&Valider; F2 ", Qt::Key_F2, Qt::NoModifier, true },
    { "F2NotByF3", "&Valider;F2", Qt::Key_F3, Qt::NoModifier, false },
    { "EntreeAccentedByReturn", "&Valider;Entrée", Qt::Key_Return, Qt::NoModifier, true },
    { "EntreeByKeypadEnter", "&Valider;Entree", Qt::Key_Enter, Qt::KeypadModifier, true },
    { "LowerCaseKeyPart", "&Valider;f5", Qt::Key_F5, Qt::NoModifier, true },
    { "NoKeyPartNeverPressed", "&Valider", Qt::Key_Escape, Qt::NoModifier, false },
    { "F1MatchedByF10", "&Aide;F1", Qt::Key_F10, Qt::NoModifier, true },
    { "F1MatchedByF12", "&Aide;F1", Qt::Key_F12, Qt::NoModifier, true },
    { "KeypadPlus", "&Ajouter;+", Qt::Key_Plus, Qt::KeypadModifier, true },
    { "MainKeyboardPlusHasNoName", "&Ajouter;+", Qt::Key_Plus, Qt::NoModifier, false },
    { "KeypadMinus", "&Retirer;-", Qt::Key_Minus, Qt::KeypadModifier, true },
    { "ShiftIgnored", "&Valider;F2", Qt::Key_F2, Qt::ShiftModifier, false },
    { "CtrlIgnored", "&Quitter;Ech", Qt::Key_Escape, Qt::ControlModifier, false },
    { "LetterHasNoName", "&Valider;A", Qt::Key_A, Qt::NoModifier, false },
};

class ButtonKeyTable : public ::testing::TestWithParam<KeyCase> { };

// The key is turned into its name text first and then matched against the caption's key part; the
// caption and key name are streamed into the failure message.
TEST_P(ButtonKeyTable, KeyPressesButton)
{
    const KeyCase& c = GetParam();
    const QString keyName = keyNameText(c.key, c.modifiers);
    EXPECT_EQ(keyPartMatches(splitButtonCaption(QString::fromUtf8(c.caption)).key, keyName), c.pressed)
        << c.caption << " / " << keyName.toStdString();
}

// Each instantiated test is named after its row, so row names must stay unique and be valid test
// name characters.
INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeyTable, ::testing::ValuesIn(keyCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A name can hold several words separated by a space, e.g. Escape gives "ECHAP ESCAPE", and a key
// with no name, such as Tab, gives an empty string.
TEST(ButtonKey, NamesOfKeys)
{
    EXPECT_EQ(keyNameText(Qt::Key_Escape, Qt::NoModifier), "ECHAP ESCAPE");
    EXPECT_EQ(keyNameText(Qt::Key_Return, Qt::NoModifier), QString::fromUtf8("ENTREE ENTRÉE"));
    EXPECT_EQ(keyNameText(Qt::Key_F12, Qt::NoModifier), "F12");
    EXPECT_EQ(keyNameText(Qt::Key_F1, Qt::NoModifier), "F1");
    EXPECT_EQ(keyNameText(Qt::Key_Tab, Qt::NoModifier), "");
}

// The access letter is upper-cased ("&bancaire" gives 'B'), "&&" stands for a literal ampersand
// and yields no letter, and stripping turns "&&" into "&" while dropping the single marks.
TEST(ButtonKey, CaptionSplitAndAccessLetter)
{
    const ButtonCaption c = splitButtonCaption("&Valider;F2");
    EXPECT_EQ(c.text, "&Valider");
    EXPECT_EQ(c.key, "F2");
    EXPECT_EQ(splitButtonCaption("&Ok").key, "");
    EXPECT_EQ(accessLetter("&Oui"), QChar('O'));
    EXPECT_EQ(accessLetter("Carte &bancaire"), QChar('B'));
    EXPECT_EQ(accessLetter("A && B"), QChar());
    EXPECT_EQ(stripAccessMarks("&Interrompre"), "Interrompre");
    EXPECT_EQ(stripAccessMarks("A && &B"), "A & B");
}

// The window owns and deletes the button. The key part is kept upper-cased ("Ech" gives "ECH")
// while caption() returns the full text. answersKey turns false while the button is disabled or
// hidden.
TEST(StdBout, ShowsTextBeforeKeyAndAnswersOnlyWhenPressable)
{
    QWidget window;
    StdBout& b = *new StdBout("&Quitter;Ech", &window);
    EXPECT_EQ(b.text(), "&Quitter");
    EXPECT_EQ(b.keyPart(), "ECH");
    EXPECT_EQ(b.caption(), "&Quitter;Ech");
    EXPECT_EQ(b.accessLetter(), QChar('Q'));
    const QString esc = keyNameText(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(b.answersKey(esc));
    b.setEnabled(false);
    EXPECT_FALSE(b.answersKey(esc));
    b.setEnabled(true);
    b.hide();
    EXPECT_FALSE(b.answersKey(esc));
}
