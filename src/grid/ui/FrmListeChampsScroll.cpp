// The column list window: several lines may be chosen; Enter and a double click validate.
#include "grid/ui/FrmListeChampsScroll.h"

#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace fo::grid {

// Sets up a dialog whose list allows extended selection, so several columns can be picked at once.
// The list's event filter lets Enter validate before the list handles the key, and a double click
// clicks the button, so every way of validating goes through valider.
FrmListeChampsScroll::FrmListeChampsScroll(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmListeChampsScroll"));
    setWindowTitle(QStringLiteral("Liste des champs"));
    auto* layout = new QVBoxLayout(this);
    lstChamps = new QListWidget(this);
    lstChamps->setObjectName(QStringLiteral("lstChamps"));
    lstChamps->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstChamps->installEventFilter(this);
    layout->addWidget(lstChamps);
    bouton0 = new fo::forms::StdBout(QStringLiteral("&Valider;F2"), this);
    bouton0->setObjectName(QStringLiteral("Bouton0"));
    layout->addWidget(bouton0);
    connect(bouton0, &QPushButton::clicked, this, &FrmListeChampsScroll::valider);
    connect(lstChamps, &QListWidget::itemDoubleClicked, this, [this] { bouton0->click(); });
}

// m_tag is reset before the window is shown, so only valider makes the result non-empty; Esc, the
// frame's close box and ModalWait's callback all go through cancel and give nullopt.
std::optional<QList<int>> FrmListeChampsScroll::choose(QWidget* host, const QStringList& titles)
{
    lstChamps->clear();
    lstChamps->addItems(titles);
    m_tag = false;
    if (host)
        move(host->mapToGlobal(QPoint(40, 40)));
    setWindowModality(Qt::ApplicationModal);
    show();
    lstChamps->setFocus();
    fo::forms::ModalWait::whileVisible(this, [this] { cancel(); });
    if (!m_tag)
        return std::nullopt;
    // Rows are scanned in list order, so each index is the position of its title in 'titles'; a
    // validation with nothing selected gives an empty list, not nullopt.
    QList<int> rows;
    for (int i = 0; i < lstChamps->count(); ++i) {
        if (lstChamps->item(i)->isSelected())
            rows.append(i);
    }
    return rows;
}

void FrmListeChampsScroll::valider()
{
    m_tag = true;
    hide();
}

void FrmListeChampsScroll::cancel()
{
    m_tag = false;
    hide();
}

void FrmListeChampsScroll::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        cancel();
    else if (event->key() == Qt::Key_F2)
        bouton0->click();
    else
        QWidget::keyPressEvent(event);
}

// Enter on the list clicks the button and returns true, so the list never acts on that key itself;
// every other event goes on to the base filter.
bool FrmListeChampsScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstChamps && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            bouton0->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmListeChampsScroll::closeEvent(QCloseEvent* event)
{
    // Closing by the frame only hides the window, as Esc does.
    event->ignore();
    cancel();
}

} // namespace fo::grid
