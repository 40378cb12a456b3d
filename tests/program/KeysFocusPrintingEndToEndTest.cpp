// The running program as a user's keys and clicks meet it: the views window and the focus of a
// list, the menu bar's access keys, and where printed documents go and what the user is told.
#include "RunningProgram.h"

#include "app/startup/MenuAccessKeys.h"
#include "core/errors/MessageText.h"
#include "lists/ui/frmQELListe.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"
#include "report/engine/ReportServices.h"
#include "report/ui/QtReportDevices.h"
#include "report/ui/frmVisu.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWindow>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

template <typename W> W* visibleWindow()
{
    for (QWidget* w : fo::core::loadedWindows())
        if (auto* f = qobject_cast<W*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

bool viewsWindowShown()
{
    for (QWidget* w : fo::core::loadedWindows())
        if (w->isVisible() && w->inherits("fo::lists::frmListeVues"))
            return true;
    return false;
}

class KeysFocusPrintingEndToEndTest : public fotest::RunningProgram {
protected:
    // The messages the program shows, with their icon; "Oui" to every question.
    void noteMessages()
    {
        answer = [this](QWidget* w) {
            auto* message = qobject_cast<fo::core::frmMessage*>(w);
            if (!message
                || (w->windowTitle() == fo::core::appState().title && message->icon() == fo::core::MessageIcon::Question))
                return false;
            const char* icons[] = { "", "!", "i", "?" };
            const int icon = int(message->icon());
            messages << QString::fromLatin1(icon >= 0 && icon < 4 ? icons[icon] : "") + messageText(w);
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
    }
    // The file dialog of the "PDF" printer, answered by the test.
    struct ChosenPdf {
        explicit ChosenPdf(std::function<QString(const QString&)> choose)
            : devices(dynamic_cast<fo::report::QtOutputDevices*>(fo::report::reportServices().devices))
        {
            EXPECT_TRUE(devices);
            if (devices) {
                kept = devices->choosePdfFile;
                devices->choosePdfFile = std::move(choose);
            }
            fo::report::reportEngine().setPrinter(fo::report::QtPrinterList::pdfPrinter());
        }
        ~ChosenPdf()
        {
            if (devices)
                devices->choosePdfFile = kept;
            fo::report::reportEngine().setPrinter({});
        }
        fo::report::QtOutputDevices* devices;
        std::function<QString(const QString&)> kept;
    };
    QStringList messages;

    static fo::lists::frmQELListe* openList(fo::app::frmMenu& menu, const char* array, int index)
    {
        menu.RunItem(array, index);
        fo::lists::frmQELListe* list = nullptr;
        for (int i = 0; i < 200 && !(list = visibleWindow<fo::lists::frmQELListe>()); ++i)
            QApplication::processEvents();
        for (int i = 0; list && i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        return list;
    }
};

// A click with Ctrl or Shift held only marks the row; Ctrl alone opens the views window, and its
// closing gives the focus back to the list it came from.
TEST_F(KeysFocusPrintingEndToEndTest, AClickWithAModifierOnlyMarksAndTheViewsWindowGivesTheFocusBack)
{
    QStringList popups;
    int marks[2] = { -1, -1 };
    bool viewsAfterClick[2] = { true, true };
    bool viewsOpened = false, focusInList = false;
    QString focusName;
    run([&](fo::app::frmMenu& menu) {
        // Two windows, so that the focus has somewhere else to go.
        fo::lists::frmQELListe* other = openList(menu, "regl", 0);
        ASSERT_NE(other, nullptr);
        menu.RunItem("Ech", 0);
        fo::lists::frmQELListe* list = nullptr;
        for (int i = 0; i < 200; ++i) {
            QApplication::processEvents();
            for (QWidget* w : fo::core::loadedWindows())
                if (auto* l = qobject_cast<fo::lists::frmQELListe*>(w); l && l != other && l->isVisible())
                    list = l;
            if (list && !list->GetRequete().isEmpty())
                break;
        }
        ASSERT_NE(list, nullptr);
        QWidget* canvas = list->focusProxy();
        ASSERT_NE(canvas, nullptr);
        canvas->setFocus();
        // A pop-up menu opened by a click would wait for the user: it is noted and closed.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popups << popup->metaObject()->className();
                popup->close();
            }
        });
        closer.start(20);
        const Qt::Key keys[2] = { Qt::Key_Control, Qt::Key_Shift };
        const Qt::KeyboardModifier held[2] = { Qt::ControlModifier, Qt::ShiftModifier };
        for (int k = 0; k < 2; ++k) {
            list->DeselectionGlobale(true);
            QTest::keyPress(list, keys[k]);
            QTest::mouseClick(canvas, Qt::LeftButton, held[k],
                QPoint(40, list->recordHeight() * 2 + list->recordHeight() / 2 + 18));
            QTest::keyRelease(list, keys[k]);
            QTest::qWait(60);
            marks[k] = list->NbrSelect();
            viewsAfterClick[k] = viewsWindowShown();
        }
        closer.stop();

        QTest::keyPress(list, Qt::Key_Control);
        QTest::keyRelease(list, Qt::Key_Control);
        QApplication::processEvents();
        viewsOpened = viewsWindowShown();
        for (QWidget* w : fo::core::loadedWindows())
            if (w->isVisible() && w->inherits("fo::lists::frmListeVues"))
                w->close();
        QTest::qWait(50);
        QWidget* focus = QApplication::focusWidget();
        focusName = focus ? QString(focus->metaObject()->className()) + "/" + focus->objectName() : "none";
        focusInList = focus && (focus == list || list->isAncestorOf(focus));
    });
    EXPECT_EQ(marks[0], 1);
    EXPECT_EQ(marks[1], 1);
    EXPECT_FALSE(viewsAfterClick[0]);
    EXPECT_FALSE(viewsAfterClick[1]);
    EXPECT_TRUE(popups.isEmpty()) << popups.join(",").toStdString();
    EXPECT_TRUE(viewsOpened);
    EXPECT_TRUE(focusInList) << focusName.toStdString();
}

// Ctrl or Shift that served something else (the wheel turned over the rows, a capital or a paste
// in the search box, Shift+Tab out of the rows) opens neither the views window nor the options
// menu when released.
TEST_F(KeysFocusPrintingEndToEndTest, AModifierUsedWithAnotherKeyOpensNothingOnItsRelease)
{
    struct Case {
        const char* name;
        bool inSearch; // typed in the search box, else on the rows
        Qt::Key modifier;
        Qt::Key key; // none: the wheel turned over the rows
    } const cases[] = {
        { "Ctrl and the wheel", false, Qt::Key_Control, Qt::Key_unknown },
        { "Shift and the wheel", false, Qt::Key_Shift, Qt::Key_unknown },
        { "a capital in the search", true, Qt::Key_Shift, Qt::Key_M },
        { "a paste in the search", true, Qt::Key_Control, Qt::Key_V },
        { "Shift+Tab out of the rows", false, Qt::Key_Shift, Qt::Key_Backtab },
    };
    QStringList opened;
    run([&](fo::app::frmMenu& menu) {
        fo::lists::frmQELListe* list = openList(menu, "Ech", 0);
        ASSERT_NE(list, nullptr);
        QStringList popups;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popups << popup->metaObject()->className();
                popup->close();
            }
        });
        closer.start(20);
        for (const Case& c : cases) {
            QWidget* canvas = list->focusProxy();
            canvas->setFocus();
            if (c.inSearch)
                QTest::keyClick(canvas, Qt::Key_D);
            QTest::qWait(20);
            QWidget* typedIn = QApplication::focusWidget();
            const Qt::KeyboardModifier held = c.modifier == Qt::Key_Shift ? Qt::ShiftModifier : Qt::ControlModifier;
            QTest::keyPress(typedIn, c.modifier);
            if (c.key == Qt::Key_unknown) {
                const QPointF at(40, list->recordHeight() * 3);
                QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, held,
                    Qt::NoScrollPhase, false);
                QApplication::sendEvent(canvas, &wheel);
            } else
                QTest::keyClick(typedIn, c.key, held);
            QTest::qWait(20);
            // Released where the focus now is, as the keyboard sends it.
            QWidget* focus = QApplication::focusWidget();
            QTest::keyRelease(focus ? focus : list, c.modifier);
            QTest::qWait(60);
            if (viewsWindowShown() || !popups.isEmpty())
                opened << QString::fromLatin1(c.name) + (viewsWindowShown() ? ": views" : ": menu");
            popups.clear();
            for (QWidget* w : fo::core::loadedWindows())
                if (w->isVisible() && w->inherits("fo::lists::frmListeVues"))
                    w->close();
            if (auto* search = list->findChild<QLineEdit*>())
                search->clear();
            QTest::qWait(20);
        }
        closer.stop();
    });
    EXPECT_EQ(opened.join(", ").toStdString(), "");
}

// Every menu of the built menu bar, top menus included: the access keys its captions share.
// Only the window menu's two C ("&Cascade", "&Convrubr") are the captions' own.
TEST_F(KeysFocusPrintingEndToEndTest, EachMenusAccessKeysAreDistinct)
{
    QStringList shared;
    int menus = 0;
    run([&](fo::app::frmMenu& menu) {
        std::function<void(const QString&, const QList<QAction*>&)> walk = [&](const QString& name,
                                                                             const QList<QAction*>& actions) {
            ++menus;
            QStringList captions;
            for (QAction* a : actions)
                if (!a->isSeparator() && a->isVisible())
                    captions << a->text();
            for (QChar key : fo::app::MenuAccessKeys::shared(captions))
                shared << name + ":" + key;
            for (QAction* a : actions)
                if (a->menu())
                    walk(a->text(), a->menu()->actions());
        };
        walk("bar", menu.menuBar()->actions());
    });
    EXPECT_GT(menus, 20);
    EXPECT_EQ(shared, QStringList({ "F&enêtre:C" }));
}

TEST(MenuAccessKeysTest, KeysOfCaptions)
{
    struct Case {
        const char* caption;
        QChar key;
    } const cases[] = {
        { "&Cascade", 'C' },
        { "Op&timisation des recherches", 'T' },
        { "F&enêtre", 'E' },
        { "Pertes && &profits", 'P' },
        { "A && B", QChar() },
        { "Sans", QChar() },
        { "Fin&", QChar() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(fo::app::MenuAccessKeys::of(QString::fromUtf8(c.caption)), c.key) << c.caption;
    const QStringList window { "&Barre d'icônes", "&Cascade", "Mosaique &Horizontale", "&Convrubr", "&Tout fermer",
        "&barre" };
    EXPECT_EQ(fo::app::MenuAccessKeys::shared(window), QList<QChar>({ 'C', 'B' }));
    EXPECT_EQ(fo::app::MenuAccessKeys::captionFor(window, 'h'), 2);
    EXPECT_EQ(fo::app::MenuAccessKeys::captionFor(window, 'z'), -1);
}

// Alt and a menu's letter typed in a list opens that menu, whatever the list's buttons hold; the
// next letter goes to the menu, not to the list's search.
TEST_F(KeysFocusPrintingEndToEndTest, TheMenuBarsLettersWinOverAListsButtons)
{
    QStringList opened;
    QString search;
    run([&](fo::app::frmMenu& menu) {
        fo::lists::frmQELListe* list = openList(menu, "Ech", 0);
        ASSERT_NE(list, nullptr);
        // Twice each: a key two owners share would go to each in turn.
        for (const Qt::Key key : { Qt::Key_I, Qt::Key_I, Qt::Key_S, Qt::Key_S, Qt::Key_E }) {
            QWidget* canvas = list->focusProxy();
            canvas->setFocus();
            QTest::keyClick(canvas, key, Qt::AltModifier);
            QTest::qWait(20);
            QWidget* popup = QApplication::activePopupWidget();
            auto* shownMenu = qobject_cast<QMenu*>(popup);
            opened << (shownMenu ? shownMenu->menuAction()->text() : QString("none"));
            if (popup)
                popup->close();
            QTest::qWait(20);
        }
        search = list->findChild<QLineEdit*>() ? list->findChild<QLineEdit*>()->text() : QString();
    });
    EXPECT_EQ(opened, QStringList({ "&Init.", "&Init.", "&Synthèse", "&Synthèse", "F&enêtre" }));
    EXPECT_EQ(search, "");
}

// The host of a report, which runs it again as asked.
class EveryRow : public fo::report::ReportHost {
public:
    fo::vb::Variant FROMQELIMPR(qint16 Msg, std::vector<fo::vb::Variant>& ARG) override
    {
        if (Msg == fo::report::MsgRunAgain && !ARG.empty()) {
            fo::report::EditionRequest again = request;
            again.TypeSortie = ARG[0].toString();
            fo::report::RunEdition(again);
        }
        return {};
    }
    fo::report::EditionRequest request;
};

// Without a printer the preview's "Imprimer" writes its page to the file the user names, and
// "Tout imprimer" the whole document to another; the preview stays in front of the main window.
TEST_F(KeysFocusPrintingEndToEndTest, ThePreviewWritesToThePdfTheUserNames)
{
    QTemporaryDir out;
    QStringList suggested;
    QStringList answers { out.filePath("page courante"), out.filePath("tout.pdf") };
    noteMessages();
    bool inFront = false;
    int previewPages = 0;
    run([&](fo::app::frmMenu& menu) {
        ChosenPdf chosen([&](const QString& proposed) {
            suggested << proposed;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
        EveryRow host;
        fo::report::EditionRequest& request = host.request;
        request.TypParam = QStringLiteral("LECHDC");
        request.NumParam = 1;
        request.Titre = QStringLiteral("Echéancier");
        request.TypeSortie = QStringLiteral("E");
        request.FParent = &host;
        fo::report::RunEdition(request);
        fo::report::frmVisu* preview = visibleWindow<fo::report::frmVisu>();
        ASSERT_TRUE(preview) << messages.join(" / ").toStdString();
        EXPECT_TRUE(suggested.isEmpty()) << "the screen asks for no file";
        previewPages = preview->state().pages;
        preview->Bouton_Click(7);
        QApplication::processEvents();
        // Only a dialog's owner reaches the window system: a plain window's is dropped there.
        inFront = preview->isVisible() && preview->windowHandle()
            && preview->windowHandle()->transientParent() == menu.windowHandle()
            && preview->windowType() == Qt::Dialog;
        preview->Bouton_Click(11);
        for (int i = 0; i < 100 && !QFileInfo::exists(out.filePath("tout.pdf")); ++i)
            QTest::qWait(20);
        QTest::qWait(50);
    });
    ASSERT_EQ(suggested.size(), 2) << messages.join(" / ").toStdString();
    EXPECT_TRUE(suggested[0].endsWith(".pdf")) << suggested[0].toStdString();
    EXPECT_TRUE(QFileInfo(out.filePath("page courante.pdf")).size() > 1000);
    EXPECT_TRUE(QFileInfo(out.filePath("tout.pdf")).size() > 1000);
    EXPECT_GE(previewPages, 1);
    EXPECT_TRUE(inFront);
    EXPECT_EQ(messages.filter("enregistré").join(" / "),
        "iLe document a été enregistré dans le fichier\n" + out.filePath("page courante.pdf")
            + " / iLe document a été enregistré dans le fichier\n" + out.filePath("tout.pdf"));
    EXPECT_EQ(QDir(out.path()).entryList({ "*.pdf" }).size(), 2);
}

// The toolkit's own file dialog, where the user names a PDF, speaks French like the program.
TEST_F(KeysFocusPrintingEndToEndTest, TheFileDialogSpeaksFrench)
{
    QString save, cancel;
    run([&](fo::app::frmMenu&) {
        save = QCoreApplication::translate("QFileDialog", "&Save");
        cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    });
    EXPECT_EQ(save, "&Enregistrer");
    EXPECT_EQ(cancel, "Annuler");
}

} // namespace

namespace {

// The user gives up choosing the file, from the preview's "Imprimer" (its page) or "Tout imprimer":
// nothing is written and nothing is said, the user's own choice being no failure.
TEST_F(KeysFocusPrintingEndToEndTest, GivingUpTheFileDialogOfThePreviewWritesNothingAndSaysNothing)
{
    QTemporaryDir out;
    int asked = 0;
    noteMessages();
    run([&](fo::app::frmMenu&) {
        ChosenPdf chosen([&](const QString&) {
            ++asked;
            return QString();
        });
        EveryRow host;
        fo::report::EditionRequest& request = host.request;
        request.TypParam = QStringLiteral("LECHDC");
        request.NumParam = 1;
        request.Titre = QStringLiteral("Echéancier");
        request.TypeSortie = QStringLiteral("E");
        request.FParent = &host;
        fo::report::RunEdition(request);
        fo::report::frmVisu* preview = visibleWindow<fo::report::frmVisu>();
        ASSERT_TRUE(preview) << messages.join(" / ").toStdString();
        messages.clear();
        for (int button : { 7, 11 }) {
            preview->Bouton_Click(button);
            QTest::qWait(100);
        }
    });
    EXPECT_EQ(asked, 2);
    // The confirmations asked before the file only.
    QStringList told;
    for (const QString& m : messages)
        if (!m.startsWith('?'))
            told << m;
    EXPECT_EQ(told, QStringList()) << messages.join(" / ").toStdString();
    EXPECT_EQ(messages.size(), 2) << messages.join(" / ").toStdString();
}

} // namespace
