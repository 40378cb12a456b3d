// Message notation: icon and beep markers, line marks, and button lists, as one table each.
#include "core/errors/MessageText.h"

#include <gtest/gtest.h>

using fo::core::MessageButtons;
using fo::core::MessageIcon;
using fo::core::MessageText;

namespace {

// Each row gives a raw message and what parse must make of it: icon, beep count and the remaining
// text with each @ turned into a line break.
struct TextCase {
    const char* name;
    const char* raw;
    MessageIcon icon;
    int beeps;
    const char* text;
};

const TextCase textCases[] = {
    { "WarningOneBeep", "!#Attention", MessageIcon::Warning, 1, "Attention" },
    { "QuestionOneBeep", "?#Continuer ?", MessageIcon::Question, 1, "Continuer ?" },
    { "InformationOneBeep", "i#Fait.", MessageIcon::Information, 1, "Fait." },
    { "BeepOnlyNoIcon", "#Texte", MessageIcon::None, 1, "Texte" },
    { "TwoBeeps", "!##Texte", MessageIcon::Warning, 2, "Texte" },
    { "IconWithoutBeep", "!Texte", MessageIcon::Warning, 0, "Texte" },
    { "PlainText", "Texte", MessageIcon::None, 0, "Texte" },
    { "UpperIIsText", "Info", MessageIcon::None, 0, "Info" },
    { "LineBreakAndBlankLine", "Un@Deux@@Quatre", MessageIcon::None, 0, "Un\nDeux\n\nQuatre" },
    { "AmpersandKept", "!#Dupont & Fils", MessageIcon::Warning, 1, "Dupont & Fils" },
    { "HashLaterIsText", "!#N# 12", MessageIcon::Warning, 1, "N# 12" },
    { "Empty", "", MessageIcon::None, 0, "" },
};

class MessageTextTable : public ::testing::TestWithParam<TextCase> { };

TEST_P(MessageTextTable, Parses)
{
    const TextCase& c = GetParam();
    const MessageText m = MessageText::parse(QString::fromUtf8(c.raw));
    EXPECT_EQ(m.icon, c.icon);
    EXPECT_EQ(m.beeps, c.beeps);
    EXPECT_EQ(m.text, QString::fromUtf8(c.text));
}

// The fourth argument names each instance after its name field, so a failure reports, for example,
// Texts/MessageTextTable.Parses/TwoBeeps.
INSTANTIATE_TEST_SUITE_P(Texts, MessageTextTable, ::testing::ValuesIn(textCases),
    [](const auto& info) { return std::string(info.param.name); });

struct ButtonCase {
    const char* name;
    const char* list;
    bool help;
    const char* captions; // joined by "|"
    int focus;
    int escape;
};

// Semicolons separate buttons; + marks the focus button and - the escape one, in either order
// before the caption, and only the first of each counts; a comma becomes ";" before a key; an
// empty list gives one &Ok that is both; help adds Aide last.
const ButtonCase buttonCases[] = {
    { "NoListIsOk", "", false, "&Ok", 0, 0 },
    { "AttendreInterrompre", "+&Attendre;-&Interrompre", false, "&Attendre|&Interrompre", 0, 1 },
    { "BothMarksEitherOrder", "&Oui;+-&Non", false, "&Oui|&Non", 1, 1 },
    { "MinusPlusOrder", "-+&Oui;&Non", false, "&Oui|&Non", 0, 0 },
    { "OnlyFirstPlusCounts", "+&Un;+&Deux;-&Trois", false, "&Un|&Deux|&Trois", 0, 2 },
    { "OnlyFirstMinusCounts", "-&Un;-&Deux", false, "&Un|&Deux", -1, 0 },
    { "CommaBecomesKeySeparator", "+&Valider,F2;-&Quitter,Ech", false, "&Valider;F2|&Quitter;Ech", 0, 1 },
    { "NoMarks", "&Oui;&Non", false, "&Oui|&Non", -1, -1 },
    { "HelpAddsAideLast", "+&Oui;-&Non", true, "&Oui|&Non|Aide", 0, 1 },
    { "HelpWithDefaultList", "", true, "&Ok|Aide", 0, 0 },
};

class MessageButtonsTable : public ::testing::TestWithParam<ButtonCase> { };

TEST_P(MessageButtonsTable, Parses)
{
    const ButtonCase& c = GetParam();
    const MessageButtons b = MessageButtons::parse(QString::fromUtf8(c.list), c.help);
    QStringList captions;
    for (const auto& button : b.buttons)
        captions << button.caption;
    EXPECT_EQ(captions.join('|'), QString::fromUtf8(c.captions));
    EXPECT_EQ(b.focusIndex, c.focus);
    EXPECT_EQ(b.escapeIndex, c.escape);
    // The last button carries the help flag exactly when help was asked for.
    EXPECT_EQ(b.buttons.last().help, c.help);
    // Each button's own flags must agree with the indexes, so at most one button has each, and
    // none for -1.
    for (int i = 0; i < b.buttons.size(); ++i) {
        EXPECT_EQ(b.buttons[i].focus, i == c.focus) << i;
        EXPECT_EQ(b.buttons[i].escape, i == c.escape) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, MessageButtonsTable, ::testing::ValuesIn(buttonCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
