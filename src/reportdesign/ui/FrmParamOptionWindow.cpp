// The window that edits the user's Option menu.
#include "reportdesign/ui/FrmParamOptionWindow.h"

#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmListe.h"
#include "platform/dao/Database.h"
#include "platform/forms/StdBout.h"
#include "report/layouts/EditionParam.h"
#include "report/ui/FreeReportWindow.h"
#include "reportdesign/ui/FrmParamOption.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::reportdesign {

namespace {

const int HelpTopic = 6149;
const int ActionLength = 255;
const char* const TypeChoices[] = { "&Appel Externe", "Etat &Libre", "Etat libre &étendu", "Séparateur" };
const char* const TypeLetters[] = { "A", "L", "E", "S" };

} // namespace

FrmParamOptionWindow::FrmParamOptionWindow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmParamOption"));
    // With WA_DeleteOnClose the window is deleted after it closes, so the destructor runs and can
    // still give the task back if closeEvent did not.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Paramétrage menu \"Option\""));
    ListeOption = new QListWidget(this);
    ListeOption->setObjectName(QStringLiteral("ListeOption"));
    titleField = new QLineEdit(this);
    titleField->setObjectName(QStringLiteral("Saisie0"));
    actionField = new QLineEdit(this);
    actionField->setObjectName(QStringLiteral("Saisie1"));
    typeField = new QComboBox(this);
    typeField->setObjectName(QStringLiteral("Saisie2"));
    for (const char* choice : TypeChoices)
        typeField->addItem(QString::fromUtf8(choice));
    actionCaption = new QLabel(QStringLiteral("Nom du fichier:"), this);
    LibelleParam = new QLabel(this);
    LibelleParam->setObjectName(QStringLiteral("LibelleParam"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Titre option:"), titleField);
    form->addRow(actionCaption, actionField);
    form->addRow(QString(), LibelleParam);
    form->addRow(QStringLiteral("Type d'option:"), typeField);

    auto* moves = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    // Each index is also the code that Bouton_Click switches on. Codes 163 and 164 go into the
    // vertical column beside the list, and all the others go into the bottom row.
    const std::pair<int, const char*> captions[]
        = { { 0, "&Quitter;Esc" }, { 1, "&Valider;F2" }, { 2, "&Ajouter;F9" }, { 3, "&Supprimer;F10" },
              { 4, "&Modifier;Ent" }, { 163, "\u25bc" }, { 164, "\u25b2" } };
    for (const auto& [index, caption] : captions) {
        auto* b = new forms::StdBout(QString::fromUtf8(caption), this);
        b->setObjectName(QStringLiteral("Bouton") + QString::number(index));
        m_buttons.push_back(b);
        (index >= 163 ? static_cast<QBoxLayout*>(moves) : buttons)->addWidget(b);
        // The index is captured by value, so each button reports its own code, for example 163 for
        // the down arrow.
        connect(b, &QPushButton::clicked, this, [this, index] { Bouton_Click(index); });
    }
    auto* top = new QHBoxLayout;
    top->addWidget(ListeOption, 1);
    top->addLayout(moves);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Selecting a row makes that entry current and shows its fields. This is skipped while fill
    // rebuilds the widget (m_filling), and while an entry is being edited, because the list is
    // locked then.
    connect(ListeOption, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_filling || m_entryMode)
            return;
        m_list.setCurrent(row);
        showCurrent();
    });
    // A double click does what "&Modifier" (code 4) does.
    connect(ListeOption, &QListWidget::itemDoubleClicked, this, [this] { Bouton_Click(4); });
    // Typing in a field starts editing the current entry.
    for (QLineEdit* edit : { titleField, actionField }) {
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (!m_entryMode)
                enterEntryMode();
        });
        // Both fields get the filter, but eventFilter only acts on F4 in actionField.
        edit->installEventFilter(this);
    }
    // A type chosen by the user starts editing and adapts the fields. Changes made by showCurrent
    // are ignored through m_filling, so simply showing an entry never enters entry mode.
    connect(typeField, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        if (!m_entryMode)
            enterEntryMode();
        AnalyseTypeOption();
    });
    // When the action field is left during editing, the label of the set name is refreshed for
    // types "L" and "E".
    connect(actionField, &QLineEdit::editingFinished, this, [this] {
        if (m_filling || !m_entryMode)
            return;
        const QString type = typeLetter(typeField->currentIndex());
        if (type == QLatin1String("L") || type == QLatin1String("E"))
            LibelleParam->setText(parameterSetName());
    });

    // Loading stops at the first entry that m_list.add refuses, so the table's later rows are not
    // loaded. Without an open company database the list starts empty.
    if (const auto& company = app::companySession().companyDatabase())
        for (const OptionMenuItem& item : OptionMenu::read(*company))
            if (!m_list.add(m_list.count(), item.name, item.type, item.action))
                break;
    // The current index is 0 even on an empty list; showCurrent then clears the fields because 0
    // is out of range.
    m_list.setCurrent(0);
    fill();
    leaveEntryMode();
    // Paired with SaveFormPosition in closeEvent.
    core::RestoreFormPosition(this);
}

// Gives the task back when the window is destroyed without closeEvent having released it first.
FrmParamOptionWindow::~FrmParamOptionWindow()
{
    if (m_taskHeld)
        app::ReleaseTask(OptionMenu::EditTask);
}

// Any out-of-range choice, such as -1 from an empty combo, falls back to "A".
QString FrmParamOptionWindow::typeLetter(int choice)
{
    return choice >= 0 && choice < 4 ? QString::fromLatin1(TypeLetters[choice]) : QStringLiteral("A");
}

// An unknown letter, such as "X", maps to choice 0, the outside call.
int FrmParamOptionWindow::choiceOf(const QString& type)
{
    for (int i = 0; i < 4; ++i)
        if (type == QLatin1String(TypeLetters[i]))
            return i;
    return 0;
}

void FrmParamOptionWindow::fill()
{
    // m_filling makes currentRowChanged ignore the signals that clear, addItem and setCurrentRow
    // emit, so m_list's current entry is not overwritten while the widget is rebuilt.
    m_filling = true;
    ListeOption->clear();
    for (const OptionMenuItem& item : m_list.entries())
        ListeOption->addItem(item.name);
    ListeOption->setCurrentRow(m_list.current());
    m_filling = false;
    showCurrent();
}

void FrmParamOptionWindow::showCurrent()
{
    // m_filling stays set to the end, so the type combo's signal does not start entry mode. It
    // also stops AnalyseTypeOption from clearing a stored title that equals the separator title.
    m_filling = true;
    const int current = m_list.current();
    if (current >= 0 && current < m_list.count()) {
        const OptionMenuItem& item = m_list.entries()[current];
        titleField->setText(item.name);
        actionField->setText(item.action);
        typeField->setCurrentIndex(choiceOf(item.type));
    } else {
        titleField->clear();
        actionField->clear();
        typeField->setCurrentIndex(0);
    }
    AnalyseTypeOption();
    if (typeLetter(typeField->currentIndex()) == QLatin1String("L")
        || typeLetter(typeField->currentIndex()) == QLatin1String("E"))
        LibelleParam->setText(parameterSetName());
    m_filling = false;
}

// A separator locks the title to the separator title and hides the set label. Type "A" labels the
// action as a file name. Every other type labels it as a set number and shows the set label.
void FrmParamOptionWindow::AnalyseTypeOption()
{
    const QString type = typeLetter(typeField->currentIndex());
    const bool separator = type == QLatin1String("S");
    // Typing in a field starts editing, so the fields stay open in list mode too.
    titleField->setEnabled(!separator && m_list.count() > 0);
    actionField->setEnabled(!separator && m_list.count() > 0);
    if (separator) {
        titleField->setText(OptionMenuList::separatorTitle());
        actionCaption->setText(QString());
        LibelleParam->hide();
    } else if (type == QLatin1String("A")) {
        actionCaption->setText(QStringLiteral("Nom de fichier:"));
        LibelleParam->hide();
    } else {
        actionCaption->setText(QStringLiteral("N°paramétrage:"));
        LibelleParam->show();
    }
    // When the user switches away from the separator type, its title is cleared so it does not
    // stay as the entry's name.
    if (!separator && titleField->text() == OptionMenuList::separatorTitle() && !m_filling)
        titleField->clear();
}

void FrmParamOptionWindow::enterEntryMode()
{
    // On an empty list a placeholder entry is added at 0 first, so editing always has a current
    // entry to replace. The list stays locked until Valider or Quitter.
    if (m_list.count() == 0) {
        m_list.add(
            0, QStringLiteral("Nouvelle option"), QStringLiteral("A"), QStringLiteral("Nom du fichier"));
        fill();
    }
    m_entryMode = true;
    ListeOption->setEnabled(false);
    typeField->setEnabled(true);
    AnalyseTypeOption();
}

void FrmParamOptionWindow::leaveEntryMode()
{
    m_entryMode = false;
    ListeOption->setEnabled(true);
    // The type combo stays disabled while there are no entries.
    typeField->setEnabled(m_list.count() > 0);
    AnalyseTypeOption();
}

// The action must parse as a positive integer. For example, " 12 " gives 12, which is looked up
// with LectureNonParam under the report type of the current letter, while "abc", "0" or "-3" give
// "".
QString FrmParamOptionWindow::parameterSetName() const
{
    bool ok = false;
    const int number = actionField->text().trimmed().toInt(&ok);
    if (!ok || number <= 0)
        return {};
    return report::FreeReportWindow::LectureNonParam(
        OptionMenu::reportTypeOf(typeLetter(typeField->currentIndex())), number);
}

// Builds the entry from the fields, checks it by its type and replaces the current entry in m_list
// only. Nothing reaches the database before save. On false, entry mode stays on and the action
// field gets the focus.
bool FrmParamOptionWindow::acceptEntry()
{
    OptionMenuItem item;
    item.type = typeLetter(typeField->currentIndex());
    item.name = titleField->text();
    item.action = actionField->text().trimmed();
    // An outside program's entry without a command line could only fail when picked.
    if (item.type == QLatin1String("A") && item.action.isEmpty()) {
        core::ShowMessage(QStringLiteral("!#La saisie est obligatoire."), QStringLiteral("Erreur de saisie"));
        actionField->setFocus();
        return false;
    }
    // The table's field holds 255 characters; a longer line is refused here rather than cut.
    if (item.type == QLatin1String("A") && item.action.size() > ActionLength) {
        core::ShowMessage(QStringLiteral("!#La ligne de commande ne peut dépasser 255 caractères."),
            QStringLiteral("Erreur de saisie"));
        actionField->setFocus();
        return false;
    }
    // A free-report entry must name an existing parameter set; the name that was found is shown in
    // the label.
    if (item.freeReport()) {
        const QString name = parameterSetName();
        if (name.isEmpty()) {
            core::ShowMessage(
                QStringLiteral("!#Ce paramétrage n'existe pas.@F4 pour obtenir la liste des paramétrages"),
                QStringLiteral("Erreur de saisie"));
            actionField->setFocus();
            return false;
        }
        LibelleParam->setText(name);
    }
    m_list.replaceCurrent(item);
    return true;
}

// F4 lookup, which works only while editing and not for separators. Type "A" opens a file dialog
// starting at the current text. The other types list the parameter sets of their report type as
// "number - name".
void FrmParamOptionWindow::lookup()
{
    const QString type = typeLetter(typeField->currentIndex());
    if (type == QLatin1String("S") || !m_entryMode)
        return;
    if (type == QLatin1String("A")) {
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), actionField->text(), QStringLiteral("Exécutables (*.exe *.EXE);;Tous (*)"));
        if (!file.isEmpty())
            actionField->setText(file);
        return;
    }
    const auto& paramDb = app::companySession().paramDatabase();
    if (!paramDb)
        return;
    const QString reportType = OptionMenu::reportTypeOf(type);
    core::frmListe choice(this);
    try {
        report::EditionParamStore store(*paramDb);
        for (int number : store.NumbersOfType(reportType)) {
            report::EditionLayout layout;
            QString name;
            store.read(reportType, number, layout, &name);
            choice.AddListe(QString::number(number) + QStringLiteral(" - ") + name);
        }
    } catch (const std::exception&) {
        return;
    }
    QString chosen;
    if (!choice.GetChoix(QStringLiteral("Liste des paramétrages"), chosen))
        return;
    // For example, choosing "12 - Ventes" puts "12" into the action and "Ventes" into the label.
    actionField->setText(chosen.section(QStringLiteral(" - "), 0, 0).trimmed());
    LibelleParam->setText(chosen.section(QStringLiteral(" - "), 1));
}

// Writes all entries to the company's table. On success m_list is reloaded from the table so it
// matches what was stored, and the main window's Option menu is rebuilt. On error the message is
// shown and the window stays open.
bool FrmParamOptionWindow::save()
{
    const auto& company = app::companySession().companyDatabase();
    if (!company)
        return false;
    const QString error = OptionMenu::save(*company, m_list.entries());
    if (!error.isEmpty()) {
        core::ShowMessage(QStringLiteral("!#Le menu Options n'a pas pu être enregistré.@@") + error,
            QStringLiteral("Paramétrage menu"));
        return false;
    }
    m_list.clear();
    for (const OptionMenuItem& item : OptionMenu::read(*company))
        m_list.add(m_list.count(), item.name, item.type, item.action);
    m_list.setCurrent(0);
    // The target menu is reset to the main window's options before the entries are rebuilt into
    // it.
    frmParamOption().setMainOption(OptionMenu::MainWindowOptions);
    frmParamOption().Pub_GenereOptionMenu();
    return true;
}

void FrmParamOptionWindow::Bouton_Click(int index)
{
    // While editing, only Quitter (cancel the edit) and Valider (accept it) act; every other code
    // is ignored until list mode returns.
    if (m_entryMode) {
        switch (index) {
        case 0:
            leaveEntryMode();
            // Rereading the current entry discards whatever was typed.
            showCurrent();
            break;
        case 1:
            if (acceptEntry()) {
                leaveEntryMode();
                fill();
            }
            break;
        default:
            break;
        }
        return;
    }
    switch (index) {
    case 0:
        close();
        break;
    case 1:
        // In list mode Valider saves the whole list and closes only if saving succeeded.
        if (save())
            close();
        break;
    case 2: {
        QString refusal;
        // The new entry goes right after the current one: with entry 2 current it is inserted at
        // 3. A refusal's text is shown as it was given.
        if (!m_list.add(m_list.current() + 1, QStringLiteral("Nouvelle option"), QStringLiteral("A"),
                QStringLiteral("Nom du fichier"), &refusal)) {
            core::ShowMessage(refusal, OptionMenuList::fullTitle());
            return;
        }
        fill();
        enterEntryMode();
        titleField->setFocus();
        titleField->selectAll();
        break;
    }
    case 3:
        // A removal that is refused is signalled by three beeps.
        if (!m_list.removeCurrent()) {
            for (int i = 0; i < 3; ++i)
                QApplication::beep();
            return;
        }
        fill();
        leaveEntryMode();
        break;
    case 4:
        enterEntryMode();
        titleField->setFocus();
        break;
    case 163:
    case 164:
        // 163 moves the current entry down one place and 164 moves it up; at either end the move
        // fails and a beep sounds.
        if (!m_list.moveCurrent(index == 163 ? 1 : -1)) {
            QApplication::beep();
            return;
        }
        fill();
        break;
    default:
        break;
    }
}

bool FrmParamOptionWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == actionField) {
        auto* key = static_cast<QKeyEvent*>(event);
        // F4 without modifiers opens the lookup and is consumed; F4 with a modifier is passed on.
        if (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) {
            lookup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmParamOptionWindow::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Ctrl+Insert and Ctrl+Delete act like F9 and F10, but only in list mode.
    if (ctrl && event->key() == Qt::Key_Insert && !m_entryMode) {
        Bouton_Click(2);
        return;
    }
    if (ctrl && event->key() == Qt::Key_Delete && !m_entryMode) {
        Bouton_Click(3);
        return;
    }
    switch (event->key()) {
    case Qt::Key_F1:
        core::ShowHelp(this, HelpTopic);
        return;
    case Qt::Key_Escape:
        Bouton_Click(0);
        return;
    case Qt::Key_F2:
        Bouton_Click(1);
        return;
    case Qt::Key_F9:
        Bouton_Click(2);
        return;
    case Qt::Key_F10:
        Bouton_Click(3);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter starts editing in list mode and is swallowed during editing.
        if (!m_entryMode)
            Bouton_Click(4);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void FrmParamOptionWindow::closeEvent(QCloseEvent* event)
{
    core::SaveFormPosition(this);
    // The flag is cleared so the destructor does not release the task a second time.
    if (m_taskHeld) {
        m_taskHeld = false;
        app::ReleaseTask(OptionMenu::EditTask);
    }
    QWidget::closeEvent(event);
}

} // namespace fo::reportdesign
