// The preferences window.
#include "app/preferences/ui/FrmPreference.h"

#include "app/preferences/ui/PreferenceCellText.h"
#include "app/preferences/PreferenceStore.h"
#include "core/errors/ReportError.h"
#include "core/windows/WindowGeometry.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/RuntimeError.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace fo::app {

namespace {

// The grid's colour value 8388608 is blue 128 in the original's blue-green-red order.
const QColor perStationColour(0, 0, 128);

// Without a company there is nothing to show; the window still opens, empty.
PreferenceWindowContext withStore(PreferenceWindowContext context)
{
    // One empty store is shared by every window opened without a company; being static, it
    // outlives them all.
    static PreferenceStore noCompany;
    if (!context.store)
        context.store = &noCompany;
    // The right is read once, here, so a window keeps the right it opened with even if the user's
    // rights change while it is open.
    if (context.interfaceRightNow)
        context.interfaceRight = context.interfaceRightNow();
    return context;
}

// F1 to F12 and Escape; eventFilter hands these keys to keyPressEvent instead of letting the table
// or the field take them.
bool isWindowKey(int key)
{
    return (key >= Qt::Key_F1 && key <= Qt::Key_F12) || key == Qt::Key_Escape;
}

} // namespace

// m_context is declared before m_sheet, so withStore has already resolved it when the sheet takes
// its store and right; the sheet's check calls back into checkAccounts.
FrmPreference::FrmPreference(PreferenceWindowContext context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_context(withStore(std::move(context)))
    , m_sheet(*m_context.store, m_context.interfaceRight, m_context.optionListTexts,
          [this](const QString& id, const QString& oldValue, const QString& newValue) {
              return checkAccounts(id, oldValue, newValue);
          })
{
    setObjectName(QStringLiteral("FrmPreference"));
    setWindowTitle(QStringLiteral("Préférences"));
    // Closing deletes the window, which is why Affiche deletes it only when it never got shown.
    setAttribute(Qt::WA_DeleteOnClose);

    Grille = new QTableWidget(0, ColumnCount, this);
    Grille->setObjectName(QStringLiteral("Grille"));
    Grille->setHorizontalHeaderLabels(
        { QStringLiteral("Libellé"), QStringLiteral("Note"), QStringLiteral("Id"),
            QStringLiteral("Condition"), QStringLiteral("Valeur"), QStringLiteral("Tester") });
    // drawRow still fills these columns, but only the label and the value are visible.
    for (int c : { ColNote, ColId, ColCondition, ColTester })
        Grille->setColumnHidden(c, true);
    Grille->setColumnWidth(ColLibelle, 420);
    Grille->horizontalHeader()->setStretchLastSection(true);
    Grille->verticalHeader()->hide();
    Grille->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grille->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grille->setSelectionMode(QAbstractItemView::SingleSelection);
    Grille->installEventFilter(this);

    // An installed factory may still return no view, and then the plain table is kept.
    if (preferenceGridFactory())
        m_view = preferenceGridFactory()(*this);
    if (m_view) {
        Grille->hide();
        Saisie = m_view->field();
    } else {
        // It is a child of the viewport, so the viewport rectangle from visualItemRect places it
        // straight over the cell.
        Saisie = new fo::forms::StdSais(Grille->viewport());
        Saisie->setObjectName(QStringLiteral("Saisie"));
        Saisie->setArrowsMoveFocus(false);
        Saisie->hide();
    }
    // Filtered in both modes so that F4 and the window keys reach this window.
    Saisie->installEventFilter(this);

    Information = new QLabel(this);
    Information->setObjectName(QStringLiteral("Information"));
    Information->setWordWrap(true);
    Information->setFrameShape(QFrame::Panel);
    Information->setFrameShadow(QFrame::Sunken);

    btnValider = fo::core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    btnQuitter = fo::core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    btnDefaut = fo::core::makeBouton(this, QStringLiteral("Valeur &Défaut;F3"), 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view ? m_view->widget() : Grille, 1);
    layout->addWidget(Information);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDefaut);
    buttons->addStretch();
    buttons->addWidget(btnValider);
    buttons->addWidget(btnQuitter);
    layout->addLayout(buttons);

    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    setMinimumSize(fo::core::WindowGeometry::twipsToPixels(9540, dpi),
        fo::core::WindowGeometry::twipsToPixels(2535, dpi));

    connect(btnValider, &QPushButton::clicked, this,
        [this] { guarded(QStringLiteral(" (BC)"), [this] { validate(); }); });
    connect(btnQuitter, &QPushButton::clicked, this, [this] { close(); });
    connect(btnDefaut, &QPushButton::clicked, this,
        [this] { guarded(QStringLiteral(" (BC)"), [this] { restoreDefault(); }); });
    // A grid view drives its rows itself through rowEntered and valueCellLeft, so none of the
    // table signals below are connected.
    if (m_view)
        return;
    connect(Grille, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // Moving between the columns of one row does not count as leaving the value cell.
        if (row != previous)
            currentRowChanged(row, previous);
    });
    connect(Grille->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeInput(); });
    connect(Grille->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeInput(); });
    connect(Saisie, &fo::forms::StdSais::deplacement, this, [this](int code) {
        const int row = Grille->currentRow();
        // Up and down in the field move the current cell, and nothing happens at either end; the
        // move goes through currentCellChanged, so the value is checked as it would be for a
        // click.
        if (code == fo::forms::move::LineDown && row + 1 < Grille->rowCount())
            Grille->setCurrentCell(row + 1, ColValeur);
        else if (code == fo::forms::move::LineUp && row > 0)
            Grille->setCurrentCell(row - 1, ColValeur);
    });
}

// A std::exception that is not a RuntimeError is reported as runtime error 5 with its what() text;
// when ReportError answers 1, the window closes. Exceptions of any other type are not caught here.
template <typename Fn> void FrmPreference::guarded(const QString& tag, Fn fn)
{
    try {
        fn();
    } catch (const fo::vb::RuntimeError& e) {
        if (fo::core::ReportError(e, tag) == 1)
            close();
    } catch (const std::exception& e) {
        if (fo::core::ReportError(fo::vb::RuntimeError(5, QString::fromUtf8(e.what())), tag) == 1)
            close();
    }
}

void FrmPreference::Affiche(QWidget* fParent, const QString& section)
{
    // The section is set before opening because the rows are filled from it on the first show.
    if (!section.isEmpty())
        setSection(section);
    m_parentWindow = fParent;
    // OpenWindow may destroy the window, so self is checked first; a window that never showed
    // would never get a close, so it is deleted here.
    QPointer<FrmPreference> self(this);
    if (!fo::core::OpenWindow(fParent, this) && self && !isVisible())
        deleteLater();
}

void FrmPreference::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Filled once: coming back to the window keeps the pending values.
    if (!m_sheet.filled())
        guarded(QStringLiteral(" (FA)"), [this] { fill(); });
}

int FrmPreference::currentRow() const
{
    return m_view ? m_view->currentRow() : Grille->currentRow();
}

bool FrmPreference::valueCellLeft()
{
    // This starts true: if leaveValueCell throws, the error is reported and the cursor may still
    // move.
    bool left = true;
    guarded(QStringLiteral(" (CellLF)"), [&] { left = leaveValueCell(); });
    return left;
}

void FrmPreference::fill()
{
    m_sheet.fill();
    if (m_view) {
        m_view->fill();
        return;
    }
    Grille->setRowCount(int(m_sheet.rows().size()));
    drawRows();
    // Selecting the first value cell emits currentCellChanged with previous -1, which enters row
    // 0.
    if (Grille->rowCount() > 0)
        Grille->setCurrentCell(0, ColValeur);
}

// Items are created on a row's first draw and only get new text after that; they can be selected
// but never edited. The texts array follows the Column order.
void FrmPreference::drawRow(int row)
{
    const PreferenceRow& r = m_sheet.rows().at(row);
    const QString texts[ColumnCount] = { r.definition.nom, r.note(), r.definition.id, r.definition.condition,
        preferenceDisplayText(r.entryType, r.format, r.value), QString::number(r.definition.tester) };
    for (int c = 0; c < ColumnCount; ++c) {
        QTableWidgetItem* item = Grille->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            Grille->setItem(row, c, item);
        }
        item->setText(texts[c]);
    }
    QTableWidgetItem* label = Grille->item(row, ColLibelle);
    QFont font = Grille->font();
    // Titles are bold, per-workstation rows are dark blue, and every other label is black.
    const RowLabelStyle style = m_sheet.labelStyle(row);
    font.setBold(style == RowLabelStyle::Title);
    label->setFont(font);
    label->setForeground(style == RowLabelStyle::PerStation ? perStationColour : QColor(Qt::black));
}

void FrmPreference::drawRows()
{
    if (m_view) {
        m_view->redraw();
        return;
    }
    for (int row = 0; row < Grille->rowCount(); ++row)
        drawRow(row);
}

// m_moving stops recursion: pushing the cursor back emits currentCellChanged again, and without
// the flag the leave check would run once more.
void FrmPreference::currentRowChanged(int row, int previous)
{
    if (m_moving)
        return;
    bool left = true;
    guarded(QStringLiteral(" (CellLF)"), [&] { left = leaveValueCell(); });
    // An invalid or refused value pulls the cursor back to the edited row and keeps the focus in
    // the field.
    if (!left && m_editRow >= 0 && m_editRow != row) {
        m_moving = true;
        Grille->setCurrentCell(m_editRow, ColValeur);
        m_moving = false;
        Saisie->GardeFocus();
        return;
    }
    Q_UNUSED(previous);
    guarded(QStringLiteral(" (LigneGf)"), [&] { enterRow(row); });
}

void FrmPreference::enterRow(int row)
{
    // A row outside the sheet, such as -1 after the table empties, ends all editing.
    if (row < 0 || row >= int(m_sheet.rows().size())) {
        m_editRow = -1;
        if (!m_view)
            Saisie->hide();
        return;
    }
    const PreferenceRow& r = m_sheet.rows().at(row);
    Information->setText(r.note());
    if (m_view) {
        // The grid places its own field; it takes input only on a row that accepts it.
        m_editRow = r.acceptsInput() ? row : -1;
        m_textOnEnter = Saisie->text();
        return;
    }
    if (!r.acceptsInput()) {
        m_editRow = -1;
        Saisie->hide();
        return;
    }
    m_editRow = row;
    // Type and format are set before the text, so the text is read in the row's format.
    Saisie->setTypeChamp(r.entryType);
    Saisie->setFormat(r.format);
    Saisie->setText(preferenceDisplayText(r.entryType, r.format, r.value));
    Saisie->privateMessage(fo::forms::msg::StartEditing);
    // Taken after the field has formatted the text, so leaving without typing compares equal and
    // stores nothing.
    m_textOnEnter = Saisie->text();
    placeInput();
    Saisie->show();
    Saisie->setFocus(Qt::OtherFocusReason);
}

bool FrmPreference::leaveValueCell()
{
    if (m_editRow < 0)
        return true;
    // When the field rejects the text, the focus stays there and the field's own error message is
    // shown.
    if (!Saisie->ValideSaisie()) {
        Saisie->GardeFocus();
        fo::core::ShowMessage(
            QStringLiteral("!#") + Saisie->GetMessageErreur(), QStringLiteral("Erreur saisie"));
        return false;
    }
    // An unchanged text skips setValue and the redraw, so just passing through rows stores
    // nothing.
    if (Saisie->text() == m_textOnEnter)
        return true;
    const PreferenceRow& r = m_sheet.rows().at(m_editRow);
    const QString value = preferenceStoredText(r.entryType, r.format, Saisie->text());
    if (m_sheet.setValue(m_editRow, value) == PreferenceSheet::EditOutcome::Refused) {
        // On a refusal from the sheet, the cell gets back the text it had on entry.
        Saisie->setText(m_textOnEnter);
        Saisie->GardeFocus();
        return false;
    }
    // Other rows' conditions may have changed with this value.
    drawRows();
    m_textOnEnter = Saisie->text();
    return true;
}

void FrmPreference::placeInput()
{
    // Only the plain table needs this; a row not yet drawn has no item, and the field stays where
    // it is.
    if (m_editRow < 0 || m_view)
        return;
    if (QTableWidgetItem* cell = Grille->item(m_editRow, ColValeur))
        Saisie->setGeometry(Grille->visualItemRect(cell));
}

bool FrmPreference::checkAccounts(const QString& id, const QString& oldValue, const QString& newValue)
{
    return !m_context.checkPreferenceAccounts
        || m_context.checkPreferenceAccounts(this, id, oldValue, newValue);
}

void FrmPreference::lookup()
{
    // F4 does nothing without an edited row, a lookup callback, or a lookup code on the row.
    if (m_editRow < 0 || !m_context.showPreferenceLookup)
        return;
    const QString code = m_sheet.rows().at(m_editRow).lookup;
    if (!code.isEmpty())
        m_context.showPreferenceLookup(code, this);
}

void FrmPreference::SetLookupChoice(const QString& id)
{
    if (m_editRow < 0)
        return;
    Saisie->setText(id);
    Saisie->setFocus(Qt::OtherFocusReason);
}

void FrmPreference::restoreDefault()
{
    const int row = currentRow();
    // Acts only on the row being edited, so a row that takes no input is left alone.
    if (row < 0 || row != m_editRow)
        return;
    const PreferenceRow& r = m_sheet.rows().at(row);
    QString def = r.definition.defaut;
    // When the store has a definition for the id, its default wins over the row's own copy.
    if (auto d = m_context.store->definition(r.definition.id))
        def = d->defaut;
    // A row marked Tester must accept the move from the current value to the default; on refusal
    // the field is left untouched.
    if (r.definition.tester != 0 && !checkAccounts(r.definition.id, r.value, def))
        return;
    // Into the cell only: leaving it tests the other rows' conditions, "&Valider" stores it.
    Saisie->setText(preferenceDisplayText(r.entryType, r.format,
        r.entryType == int(fo::forms::EntryType::Number) ? PreferenceSheet::numberText(def) : def));
    Saisie->setFocus(Qt::OtherFocusReason);
}

void FrmPreference::validate()
{
    // The field's pending text must reach the sheet before saving; an entry error or a refusal
    // stops the save.
    if (!leaveValueCell())
        return;
    // A value that did not reach the file must not pass for saved.
    const fo::win::IoStatus status = m_sheet.validate();
    if (!status.ok()) {
        fo::core::ShowMessage(
            QStringLiteral("!#Les préférences n'ont pas pu être enregistrées.@") + status.message,
            QStringLiteral("Préférences"));
        return;
    }
    // m_parentWindow is a QPointer, so a parent destroyed in the meantime gives null and is
    // skipped, as is a parent that is no PreferencesParent.
    if (auto* parent = dynamic_cast<PreferencesParent*>(m_parentWindow.data())) {
        try {
            parent->InitPreferences();
        } catch (const std::exception&) {
            // The parent's refresh is its own business.
        }
    }
    close();
}

void FrmPreference::keyPressEvent(QKeyEvent* event)
{
    guarded(QStringLiteral(" (FKD)"), [&] {
        // Plain F1 opens this window's help topic; any other key goes to FormKeyDown and, if that
        // declines it, to QWidget.
        if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
            fo::core::ShowHelp(this, helpTopic());
            event->accept();
            return;
        }
        if (fo::core::FormKeyDown(this, event->key(), event->modifiers()))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    });
}

bool FrmPreference::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == Saisie || watched == Grille) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // F4 in the field opens the row's lookup and is swallowed there.
        if (watched == Saisie && key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) {
            // A row of choices without a lookup leaves F4 to the field, which drops its list.
            if (m_editRow >= 0 && m_sheet.rows().at(m_editRow).lookup.isEmpty()
                && Saisie->entryFormat().type == fo::forms::EntryType::Choice)
                return QWidget::eventFilter(watched, event);
            guarded(QStringLiteral(" (FKD)"), [this] { lookup(); });
            return true;
        }
        // The grid and the field would take these keys for themselves; they belong to the window.
        if (isWindowKey(key->key())) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmPreference::closeEvent(QCloseEvent* event)
{
    if (m_view) {
        try {
            m_view->storeLayout();
        } catch (const std::exception&) {
        }
    }
    hide();
    fo::core::WindowClosed(this);
    event->accept();
}

} // namespace fo::app
