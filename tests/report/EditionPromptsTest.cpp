// The prompts of a FORM block are asked in the parameters window: typed, checked and handed back
// as the script reads them.
#include "core/ui/frmMessage.h"
#include "lists/ui/frmParamQuery.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "report/ui/EditionPrompts.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

using namespace fo::report;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

TEST(EditionPrompts, TypeCodes)
{
    // Names are matched case-insensitively and from their start ("dat" gives 2). A digit is kept
    // as the code (5), but 9 falls back to 0, as does empty text, and a leading blank is ignored.
    const std::pair<const char*, int> cases[] = { { "DATE", 2 }, { "dat", 2 }, { "NUMERIQUE", 1 }, { "Texte", 0 },
        { "MULTI", 3 }, { "5", 5 }, { "9", 0 }, { "", 0 }, { " 1", 1 } };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(EditionPromptType(text), code) << text;
}

TEST(EditionPrompts, AnswersComeBackTypedAndADateWrittenInFull)
{
    fo::forms::ScopedModalAnswers answers { true };
    std::vector<EditionPrompt> prompts(3);
    // The fields used by the test are caption, variable name, type, default and answer. The
    // leading quote of the default is not shown in the field.
    prompts[0] = { "Du", "Debut", "DATE", "\"01/01/2031", {}, "01/01/2031" };
    prompts[1] = { "Montant mini", "Mini", "NUM", "0", {}, "0" };
    prompts[2] = { "Nom", "Nom", "TEXTE", "Durand", {}, "Durand" };
    QStringList labels, firsts;
    QString title;
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* window = qobject_cast<fo::lists::frmParamQuery*>(w);
        ASSERT_NE(window, nullptr);
        title = window->windowTitle();
        for (size_t i = 0; i < window->txtParam.size(); ++i) {
            labels << window->lblParam[i]->text();
            firsts << window->txtParam[i]->text();
        }
        // The 29th of February is valid in 2032. It comes back written in full as 29/02/2032, and
        // "12,5" comes back as 12.5.
        window->txtParam[0]->setText("29/2/2032");
        window->txtParam[1]->setText("12,5");
        window->btnValider->click();
    }));
    ASSERT_TRUE(AskEditionParameters(prompts));
    EXPECT_EQ(title, "Saisie des paramètres d'édition");
    EXPECT_EQ(labels, QStringList({ "Du :", "Montant mini :", "Nom :" }));
    EXPECT_EQ(firsts, QStringList({ "01/01/2031", "0", "Durand" }));
    EXPECT_EQ(prompts[0].answer, "29/02/2032");
    EXPECT_EQ(prompts[1].answer, "12.5");
    EXPECT_EQ(prompts[2].answer, "Durand");
    // Every queued answer was used.
    EXPECT_EQ(ModalAnswers::pending(), 0);
}

TEST(EditionPrompts, AWrongDateIsRefusedAndCancellingRefusesTheRun)
{
    fo::forms::ScopedModalAnswers answers { true };
    std::vector<EditionPrompt> prompts(1);
    prompts[0] = { "Au", "Fin", "DATE", {}, {}, {} };
    QString message;
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* window = qobject_cast<fo::lists::frmParamQuery*>(w);
        ASSERT_NE(window, nullptr);
        // 31/02 is not a date. Validating shows a message, and the nested answer dismisses it
        // while the window stays open.
        window->txtParam[0]->setText("31/02/2031");
        ModalAnswers::push(ModalAnswer::action([&](QWidget* m) {
            if (auto* box = qobject_cast<fo::core::frmMessage*>(m))
                message = box->label()->text();
            ModalAnswer::position(1).apply(m);
        }));
        window->btnValider->click();
        EXPECT_TRUE(window->isVisible());
        // Cancelling the window makes AskEditionParameters return false, so the run is refused.
        window->btnAnnuler->click();
    }));
    EXPECT_FALSE(AskEditionParameters(prompts));
    EXPECT_TRUE(message.contains("doit être de type Date")) << message.toStdString();
    std::vector<EditionPrompt> none;
    // With no prompts, the call succeeds straight away.
    EXPECT_TRUE(AskEditionParameters(none));
}

} // namespace
