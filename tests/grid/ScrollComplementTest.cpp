// The complement window: values go back to the line only through "&Valider" after a change.
#include "GridTestSupport.h"
#include "grid/ui/FrmScrollParam.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace fo::grid;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;
using fo::vb::Variant;

namespace {

class ScrollComplement : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        grid->setMinimumSize(300, 120);
        // The host needs the grid before setHost, since its callbacks read the current position.
        host.grid = &grid->scroll();
        host.columns = { { "A", { 1, entrytype::Text, "20", colstyle::Editable } },
            { "Note", { 2, entrytype::Text, "30", colstyle::Editable } },
            { "Mt", { 3, entrytype::Number, "8.2", colstyle::Editable } } };
        Scroll& s = grid->scroll();
        s.setHost(&host);
        s.setStyle(gridstyle::Memory | gridstyle::Complement);
        s.setListeColOrigine(QStringLiteral("A@120//"));
        s.setListeComplOrigine(QStringLiteral("Note//Mt//"));
        s.FinParam(true);
        s.setDonneeL(1, QStringLiteral("A"), QStringLiteral("ligne"));
        s.setDonneeL(1, QStringLiteral("Note"), QStringLiteral("avant"));
        window.show();
        QCoreApplication::processEvents();
    }
    // Types into the field of 'id' then presses the button at 'button'.
    static ModalAnswer typeAndPress(const QString& id, const QString& text, int button,
        QStringList* seen = nullptr, Scroll* grid = nullptr)
    {
        // The action runs on the modal complement window when it opens; a failed ASSERT leaves
        // only the lambda, not the test. Button 0 leaves without saving and button 1 validates.
        return ModalAnswer::action([=](QWidget* w) {
            auto* window = qobject_cast<FrmScrollParam*>(w);
            ASSERT_NE(nullptr, window);
            if (!id.isEmpty())
                window->field(id)->setText(text);
            // Records what the grid returns for the field while the window is still open.
            if (seen && grid)
                *seen << grid->Donnee(id).toString();
            window->Bouton[button]->click();
        });
    }

    fo::forms::ScopedModalAnswers answers;
    gridtest::MessageCapture capture;
    gridtest::RecordingHost host;
    QWidget window;
    // addWidget reparents the widget to window, which deletes it.
    ScrollWidget* grid = new ScrollWidget;
};

TEST_F(ScrollComplement, ValuesComeBackOnlyThroughValiderAfterAChange)
{
    Scroll& s = grid->scroll();
    ModalAnswers::push(typeAndPress(QStringLiteral("Note"), QStringLiteral("quitté"), 0));
    EXPECT_TRUE(s.ActiveComplement());
    EXPECT_EQ(QStringLiteral("avant"), s.DonneeL(1, QStringLiteral("Note")).toString()) << "Quitter drops it";

    QStringList seen;
    ModalAnswers::push(typeAndPress(QStringLiteral("Note"), QStringLiteral("validé"), 1, &seen, &s));
    EXPECT_TRUE(s.ActiveComplement());
    EXPECT_EQ(QStringList { "validé" }, seen) << "while open, the grid reads the field";
    EXPECT_EQ(QStringLiteral("validé"), s.DonneeL(1, QStringLiteral("Note")).toString());
    EXPECT_FALSE(s.complementOpen());

    // The queued answer presses Valider without typing anything, after A has been changed outside
    // the window.
    ModalAnswers::push(typeAndPress({}, {}, 1));
    s.setDonneeL(1, QStringLiteral("A"), QStringLiteral("changée"));
    EXPECT_TRUE(s.ActiveComplement());
    EXPECT_EQ(QStringLiteral("changée"), s.DonneeL(1, QStringLiteral("A")).toString())
        << "nothing changed in the window: the line is not rewritten";
    // Every answer that was pushed was used by exactly one window.
    EXPECT_EQ(0, ModalAnswers::unanswered());
}

TEST_F(ScrollComplement, ComplementOnlyColumnOpensTheWindowAndEmptyListSaysSo)
{
    Scroll& s = grid->scroll();
    // Making the complement-only column current opens the window on its own; "12,5" is read as
    // 12.5.
    ModalAnswers::push(typeAndPress(QStringLiteral("Mt"), QStringLiteral("12,5"), 1));
    s.setCurcol(QStringLiteral("Mt"));
    EXPECT_EQ(12.5, fo::core::NumericValue(s.DonneeL(1, QStringLiteral("Mt"))));

    // Columns count from 1; clearing the Complement bit on each one empties the list once
    // ActualiseZoneComplement rebuilds it.
    for (int i = 1; i <= s.NbCol(); ++i)
        s.Col(i)->Localisation &= ~location::Complement;
    s.ActualiseZoneComplement();
    // No answer is queued: with an empty list, the window is not opened and only the message is
    // shown.
    EXPECT_TRUE(s.ActiveComplement());
    EXPECT_TRUE(capture.messages.contains(QStringLiteral("i#Aucune zone n'a été paramétrée ! | Complément")))
        << capture.messages.join(QLatin1Char('\n')).toStdString();
}

} // namespace
