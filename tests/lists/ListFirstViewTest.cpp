// The first list of a type stores its view row after its page is shown: whatever the user does
// in between (closing the list, choosing another view) must find the row as if stored at opening.
#include "ListTestSupport.h"
#include "core/stations/StationState.h"
#include "lists/ListQueryServices.h"
#include "lists/ui/CellTexts.h"
#include "lists/ui/ListDialogs.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Connection.h"
#include "platform/forms/ModalAnswers.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <gtest/gtest.h>
#include <functional>

using namespace fo::lists;
using fo::core::ListWindow;
using fo::forms::ModalAnswers;
using fo::vb::Variant;

namespace {

class QuietOwner : public fo::core::ListOwner {
public:
    // Appends each index the list reports, in arrival order and with repeats, so tests can count
    // how often a code such as -3 came.
    void FromQELListe(ListWindow&, const QString&, int index) override { codes.push_back(index); }
    std::vector<int> codes;
};

// Runs `act` once the page is shown, just before the next call the list queued for itself: the
// user's key or click already waiting when the list's queued work comes.
class BeforeQueuedCall : public QObject {
public:
    // Filtering on qApp sees events for every object, including the list's own queued meta-calls;
    // the destructor removes the filter, so the act can only fire while the watch is in scope.
    explicit BeforeQueuedCall(std::function<void()> act) : m_act(std::move(act)) { qApp->installEventFilter(this); }
    ~BeforeQueuedCall() override { qApp->removeEventFilter(this); }
    // Acts on the first QEvent::MetaCall sent to an frmQELListe whose page is already set, then
    // lets the event through by returning false, so the queued call still runs, after the act.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* list = qobject_cast<frmQELListe*>(watched);
        if (!m_done && list && event->type() == QEvent::MetaCall && !list->page().isNull()) {
            m_done = true;
            m_act();
        }
        return false;
    }

private:
    std::function<void()> m_act;
    // Set before calling the act, so later meta-calls, including any the act itself queues, never
    // run it a second time.
    bool m_done = false;
};

class ListFirstView : public ::testing::Test {
protected:
    void SetUp() override
    {
        fo::core::stationState().computerIdentifier = QStringLiteral("POSTE-A");
        ModalAnswers::setAnswersRequired(true);
    }
    // Fails the test if a required modal answer went unused, then resets the shared answer state
    // for the next test.
    void TearDown() override
    {
        EXPECT_EQ(0, ModalAnswers::unanswered());
        ModalAnswers::setAnswersRequired(false);
        ModalAnswers::clear();
    }
    void open(std::function<void()> beforeCall)
    {
        // The watch lives until open returns, so the act can only run during the ten event rounds
        // below; after that nothing intercepts the list.
        BeforeQueuedCall watch(std::move(beforeCall));
        list = std::make_unique<frmQELListe>();
        list->Init(QStringLiteral("LECHC"), QString(), QStringLiteral("Echeance"), sql, QStringLiteral("1,&Fermer,Ech,27"),
            &owner, false, false, false, QString(), QString(), 0, QStringLiteral("frmMenu"), QStringLiteral("ClsEch"));
        list->resize(600, 400);
        list->show();
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    }
    // Lists each built-in row (Nom null or empty) of type LECHC as "ID|Titres|Sql", for example
    // "1|NumEch\tTiers\t|SELECT NumEch, Tiers FROM Echeance ORDER BY NumEch".
    QStringList builtInRow()
    {
        auto views = company.db->OpenRecordset(
            QStringLiteral("SELECT ID, Titres, Sql FROM SysVues WHERE TypeVue = 'LECHC' AND (Nom IS NULL OR Nom = '')"));
        QStringList rows;
        // A null field is written as empty text, so a null Sql ends the entry with a bare "|".
        const auto text = [&](int i) { return views->value(i).isNull() ? QString() : views->value(i).toString(); };
        for (; !views->isEOF(); views->MoveNext())
            rows << text(0) + QLatin1Char('|') + text(1) + QLatin1Char('|') + text(2);
        return rows;
    }

    liststest::CompanyDatabase company;
    QuietOwner owner;
    std::unique_ptr<frmQELListe> list;
    const QString sql = QStringLiteral("SELECT NumEch, Tiers, Montant FROM Echeance ORDER BY NumEch");
};

// The column change and the close both happen before the queued store, so the single stored row
// must already reflect the two remaining columns and the shortened statement.
TEST_F(ListFirstView, AListClosedBeforeItsViewIsStoredStoresItWithWhatTheUserChanged)
{
    open([this] {
        ASSERT_TRUE(list->changeColumns(2, 2)); // Montant taken away
        list->close();
    });
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(QStringList { QStringLiteral("1|NumEch\tTiers\t|SELECT NumEch, Tiers FROM Echeance ORDER BY NumEch") },
        builtInRow());
}

// The "Autre" row is inserted first and gets ID 1, so SetVue(1) picks it before the built-in row
// exists; the built-in row stored later gets ID 2 while the list stays on view 1.
TEST_F(ListFirstView, AViewChosenBeforeTheBuiltInOneIsStoredStaysTheListsView)
{
    CreateViewTables(*company.db);
    company.db->Execute(QStringLiteral("INSERT INTO SysVues (TypeVue, [Table], Nom, Sql, Modifiable, [Défaut]) "
                                       "VALUES ('LECHC', 'Echeance', 'Autre', 'SELECT Tiers FROM Echeance', True, False)"));
    open([this] { ASSERT_TRUE(list->SetVue(1)); });
    EXPECT_EQ(1, list->IdVue());
    ASSERT_EQ(size_t(1), list->columns().size());
    EXPECT_EQ(QStringLiteral("Tiers"), list->columns()[0].title);
    // The built-in row is stored all the same, with its own statement.
    EXPECT_EQ(QStringList { QStringLiteral("2|NumEch\tTiers\tMontant\t|") + sql }, builtInRow());
    // The owner heard of the first view once.
    EXPECT_EQ(1, int(std::count(owner.codes.begin(), owner.codes.end(), -3)));
}
// The views window is opened before the queued store, yet it must list only the built-in view and
// preselect ID 1, the ID that row receives once stored.
TEST_F(ListFirstView, TheViewsWindowOpenedBeforeTheViewIsStoredOffersTheBuiltInView)
{
    QStringList offered;
    int selected = -5;
    open([&] {
        list->OpenViewManager();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* manager = dynamic_cast<frmListeVues*>(w); manager && manager->isVisible()) {
                for (int i = 0; i < manager->lstVues->count(); ++i)
                    offered << manager->lstVues->item(i)->text();
                selected = manager->selectedView();
                manager->close();
            }
    });
    EXPECT_EQ(QStringList { QStringLiteral("> Standard") }, offered);
    EXPECT_EQ(1, selected);
    EXPECT_EQ(1, list->IdVue());
}
// With every insert into SysVues aborted, the list must stay on its statement with IdVue -1 and
// three columns, store no row, and still tell the owner once.
TEST_F(ListFirstView, AViewRowTheFileRefusesLeavesTheListShownOnItsStatement)
{
    open([this] {
        // The file refuses the new row, as a read-only or damaged one would.
        const QString table = company.db->sqlTable(QStringLiteral("SysVues")).qualified();
        // Splits a qualified name at its first dot, so for "s.t" the trigger is created as
        // "s.refused" on table "t".
        const qsizetype dot = table.indexOf(QLatin1Char('.'));
        company.db->connection().exec(QStringLiteral("CREATE TRIGGER %1.refused BEFORE INSERT ON %2 BEGIN "
                                                     "SELECT RAISE(ABORT, 'refused'); END")
                .arg(table.left(dot), table.mid(dot + 1)));
    });
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(-1, list->IdVue());
    EXPECT_EQ(size_t(3), list->columns().size());
    EXPECT_TRUE(builtInRow().isEmpty());
    // The owner heard of the first view all the same.
    EXPECT_EQ(1, int(std::count(owner.codes.begin(), owner.codes.end(), -3)));
    list->close();
    EXPECT_FALSE(list->isVisible());
}

// Kept texts drawn again where the painter's font, pen or device changed in between: each
// sight has the painter's pixels.
TEST(CellTextsAgain, EachSightHasThePaintersPixels)
{
    const QFont plain = QApplication::font();
    QFont underlined = plain;
    underlined.setUnderline(true);
    QFont struck = plain;
    struck.setStrikeOut(true);
    QFont spaced = plain;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    // One drawing of a case: the painter's font, its pen colour and the image's resolution.
    struct Sight {
        QFont font;
        QColor pen;
        int dpi;
    };
    // Each case draws three sights with one CellTexts; the first two are identical, and the third
    // keeps or changes the pen or the dpi, so texts kept from earlier sights must follow the new
    // painter state.
    const struct {
        const char* text;
        std::vector<Sight> sights;
    } cases[] = {
        { "R&D && co", { { plain, Qt::black, 96 }, { plain, Qt::black, 96 }, { plain, Qt::black, 96 } } },
        { "Réf. e\xcc\x81t\xc3\xa9 1\xc2\xa0" "234,56 fi\xc2\xad" "chier",
            { { plain, Qt::black, 96 }, { plain, Qt::black, 96 }, { plain, Qt::black, 96 } } },
        { "Sélection", { { plain, Qt::black, 96 }, { plain, Qt::black, 96 }, { plain, Qt::white, 96 } } },
        { "Souligné", { { underlined, Qt::black, 96 }, { underlined, Qt::black, 96 }, { underlined, Qt::red, 96 } } },
        { "Barré", { { struck, Qt::black, 96 }, { struck, Qt::black, 96 }, { struck, Qt::black, 96 } } },
        { "Espacé", { { spaced, Qt::black, 96 }, { spaced, Qt::black, 96 }, { spaced, Qt::black, 96 } } },
        { "Ailleurs", { { plain, Qt::black, 96 }, { plain, Qt::black, 96 }, { plain, Qt::black, 192 } } },
    };
    const QRect rect(3, 2, 150, 40);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Created once per case, outside the sight loop, so whatever it keeps carries from one
        // sight to the next.
        CellTexts texts;
        int n = 0;
        for (const Sight& s : c.sights) {
            ++n;
            // Builds a fresh image with the same background and resolution each time, so the two
            // drawings differ only in who writes the text.
            const auto draw = [&](bool byPainter) {
                QImage image(160, 44, QImage::Format_RGB32);
                // Converts dpi to dots per metre: 96 / 0.0254 is about 3779.5, rounded to 3780;
                // 192 gives 7559.
                image.setDotsPerMeterX(qRound(s.dpi / 0.0254));
                image.setDotsPerMeterY(qRound(s.dpi / 0.0254));
                image.fill(QColor(0x40, 0x80, 0xC0));
                QPainter p(&image);
                p.setFont(s.font);
                p.setPen(s.pen);
                if (byPainter)
                    p.drawText(rect, flags, text);
                else
                    texts.draw(p, rect, flags, text);
                return image;
            };
            // QImage equality compares every pixel, so any shift, colour or decoration difference
            // between the kept text and the painter's own drawing fails here.
            EXPECT_TRUE(draw(false) == draw(true)) << c.text << ", sight " << n;
        }
    }
}

} // namespace
