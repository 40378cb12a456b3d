// The free report windows.
#include "report/ui/FreeReportWindow.h"

#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::report {

namespace {

int ask(const QString& text, const QString& title, const QString& buttons = {})
{
    return core::errorServices().ShowMessage(text, title, buttons);
}

// The report services' parameter database is preferred, and the company session's is used only
// when that one is null. The result may still be null, and each caller here checks for that.
std::shared_ptr<dao::Database> paramDb()
{
    std::shared_ptr<dao::Database> db = reportServices().paramDatabase;
    return db ? db : app::companySession().paramDatabase();
}

} // namespace

namespace {
// The outputs of the report windows ("ChoixSorties"), in the order of their letters.
std::vector<std::pair<QString, QString>> outputChoices()
{
    // Letter n goes to the n-th item counted before blank items are dropped, so a blank item still
    // uses up its letter: ";Imprimante" gives Imprimante the letter I. Items starting with # are
    // skipped without using a letter. Items after the fifth letter are ignored.
    static const QString letters = QStringLiteral("EIRVT");
    QString text = core::programState().outputChoices;
    if (text.isEmpty())
        text = QStringLiteral("&Ecran;&Imprimante Soignée;Imprimante &Rapide;Archi&ve;&Télécopie");
    std::vector<std::pair<QString, QString>> choices;
    int n = 0;
    for (QString item : text.split(QLatin1Char(';'))) {
        if (item.startsWith(QLatin1Char('#')) || n >= letters.size())
            continue;
        // Ampersands are removed, so "&Ecran" is listed as Ecran.
        item.remove(QLatin1Char('&'));
        if (!item.trimmed().isEmpty())
            choices.push_back({ item.trimmed(), QString(letters.at(n)) });
        ++n;
    }
    return choices;
}
} // namespace

// The advanced window has no list and shows only the Valider and Quitter buttons. The free window
// lists the sets of the given type, keeps named criteria and restores its saved position. fullHost
// is set for the free window only.
FreeReportWindow::FreeReportWindow(bool advanced, QWidget* parent, const QString& type, int number)
    : QWidget(parent)
    , m_advanced(advanced)
    , m_output(new QComboBox(this))
{
    setObjectName(advanced ? QStringLiteral("FrmEditAvancee") : QStringLiteral("FrmEditLibre"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_host.type = type;
    m_host.number = number;
    m_host.fullHost = !advanced;
    auto* layout = new QVBoxLayout(this);
    if (advanced) {
        // An empty name, whether from a missing set or a missing database, gives the generic
        // caption.
        const QString name = LectureNonParam(type, number);
        setWindowTitle(name.isEmpty() ? QStringLiteral("Option Avancée") : name);
    } else {
        setWindowTitle(QStringLiteral("Editions Libres"));
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("lstParam"));
        layout->addWidget(new QLabel(QStringLiteral("Paramétrage:"), this));
        layout->addWidget(m_list, 1);
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { Bouton_Click(0); });
        fill();
    }
    m_host.windowTitle = windowTitle();
    for (const auto& [label, letter] : outputChoices())
        m_output->addItem(label, letter);
    // Selects the item whose letter is the program's default output. When no item matches,
    // findData's -1 is clamped to 0 and the first item is selected.
    m_output->setCurrentIndex(qMax(0, m_output->findData(core::programState().defaultOutput)));
    m_output->setObjectName(QStringLiteral("Saisie"));
    if (m_list)
        m_list->installEventFilter(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Sortie sur :"), this));
    row->addWidget(m_output, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    const char* captions[] = { "&Valider;F2", "&Quitter;Ech", "&Sauvegarder;F7", "&Restaurer;F8" };
    // A caption's index is also its Bouton_Click index, so the advanced window's two buttons are
    // validate and quit.
    for (int i = 0; i < (advanced ? 2 : 4); ++i) {
        auto* b = new forms::StdBout(QString::fromUtf8(captions[i]), this);
        connect(b, &QPushButton::clicked, this, [this, i] { Bouton_Click(i); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    if (!advanced) {
        // Remembers which of the list and the output combo had focus last, so Bouton_Click can
        // give focus back there before it acts.
        m_lastEntry = m_list;
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now == m_list || now == m_output)
                m_lastEntry = now;
        });
        // Saved criteria sets are kept under the window's caption; no filter button, no sort.
        m_context.window = this;
        m_context.sortHidden = true;
        // The criteria's report type is the caption just set, "Editions Libres".
        m_context.reportType = windowTitle();
        m_context.table = QStringLiteral("Ecritures");
        LoadDefaultCriteria(m_context);
        core::RestoreFormPosition(this);
    }
}

void FreeReportWindow::fill()
{
    // The list and m_numbers are rebuilt together, so row r's set number is always m_numbers[r].
    // With no database, both stay empty.
    m_numbers.clear();
    m_list->clear();
    std::shared_ptr<dao::Database> db = paramDb();
    if (!db)
        return;
    EditionParamStore store(*db);
    for (int number : store.NumbersOfType(m_host.type)) {
        EditionLayout layout;
        QString name;
        store.read(m_host.type, number, layout, &name);
        m_list->addItem(QStringLiteral("%1 - %2").arg(number).arg(name));
        // The number is what a saved criteria set remembers of the list.
        m_list->item(m_list->count() - 1)->setData(Qt::UserRole, QString::number(number));
        m_numbers.push_back(number);
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

QString FreeReportWindow::LectureNonParam(const QString& type, int number)
{
    std::shared_ptr<dao::Database> db = paramDb();
    if (!db)
        return {};
    EditionLayout layout;
    QString name;
    // read returns an error text, and any non-empty error makes the name empty.
    if (!EditionParamStore(*db).read(type, number, layout, &name).isEmpty())
        return {};
    return name;
}

void FreeReportWindow::Bouton_Click(int index)
{
    if (index == 1) {
        close();
        return;
    }
    if (index == 2 || index == 3) {
        // Saving and restoring exist only on the free window; on the advanced window these indexes
        // do nothing.
        if (m_advanced)
            return;
        if (m_lastEntry)
            m_lastEntry->setFocus();
        if (index == 2)
            SaveCriteria(m_context);
        else
            RestoreCriteria(m_context);
        return;
    }
    const QString letter = m_output->currentData().toString();
    if (m_advanced) {
        std::shared_ptr<dao::Database> db = paramDb();
        // The set is checked on every validation. With no database, it counts as missing.
        if (!db || !EditionParamStore(*db).EditionParamExists(m_host.type, m_host.number)) {
            ask(QStringLiteral("!#Le numéro de paramétrage n'existe pas."), QStringLiteral("Validation"));
            return;
        }
    } else {
        const int row = m_list->currentRow();
        // With an empty list, currentRow is -1, so the user is asked to select first.
        if (row < 0 || row >= int(m_numbers.size())) {
            ask(QStringLiteral("!#Sélectionnez d'abord un paramétrage."), windowTitle());
            return;
        }
        m_host.number = m_numbers[size_t(row)];
        if (m_lastEntry)
            m_lastEntry->setFocus();
    }
    // The run receives the chosen output letter through the host's MsgRunAgain message, for
    // example "I" for the default "Imprimante Soignée" item.
    std::vector<vb::Variant> args { vb::Variant(letter) };
    m_host.FROMQELIMPR(MsgRunAgain, args);
}

bool FreeReportWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Up on the first line and Down on the last go to the output; Enter validates.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With a single line, both Up and Down move to the output, because row 0 is both first and
        // last. With an empty list, currentRow is -1, which the <= 0 test catches.
        if ((key == Qt::Key_Up && m_list->currentRow() <= 0)
            || (key == Qt::Key_Down && m_list->currentRow() >= m_list->count() - 1)) {
            m_output->setFocus();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Bouton_Click(0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FreeReportWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Bouton_Click(0);
        return;
    case Qt::Key_Escape:
        // Escape closes only the advanced window; the free window ignores it.
        if (m_advanced)
            Bouton_Click(1);
        return;
    case Qt::Key_F6:
        QApplication::beep();
        return;
    case Qt::Key_F7:
        Bouton_Click(2);
        return;
    case Qt::Key_F8:
        Bouton_Click(3);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void FreeReportWindow::closeEvent(QCloseEvent* event)
{
    // Mirrors the constructor. The advanced window releases its exclusive task, while the free
    // window releases its criteria context and saves its position.
    if (m_advanced) {
        app::ReleaseTask(AdvancedOptionTask);
    } else {
        ReleaseEditionFilter(m_context);
        core::SaveFormPosition(this);
    }
    QWidget::closeEvent(event);
}

} // namespace fo::report
