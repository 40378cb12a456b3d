// The bank and cash journal window.
#include "frmjournal.h"

#include "EntryWindowEvents.h"
#include "business/ClsGroupe.h"
#include "business/ClsJournal.h"
#include "business/LookupLists.h"
#include "business/RecordServices.h"
#include "app/rights/Rights.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/shared/ExtraFields.h"
#include "core/errors/ReportError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmMemo.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace fo::business {

namespace {

// Field index to the RIB part it edits.
int ribPart(int index)
{
    // Fields 32 to 35 give RIB parts 1 to 4 in that order (bank code, branch code, account, key);
    // any other index gives 0. For example, 34 gives 3.
    switch (index) {
    case 32:
        return 1;
    case 33:
        return 2;
    case 34:
        return 3;
    case 35:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// A function-local static, so it is built on first call and shared by every journal window. Its
// hooks (accountingJournal, etebacParameters) may be empty, and callers test them before calling.
JournalWindowServices& journalWindowServices()
{
    static JournalWindowServices services;
    return services;
}

frmjournal::frmjournal(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    // The window deletes itself on close. Every field, box and button is stored under an integer
    // index, which the other methods use to find it again through Saisie, Coche and Bouton.
    setObjectName(QStringLiteral("frmJournal"));
    setWindowTitle(QStringLiteral("Banque/Caisse"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    auto* main = new QWidget(m_tabs);
    auto* form = new QFormLayout(main);
    // These indexes are the keys that fieldExit switches on and that AfficheDonnees fills. The
    // param strings are passed unchanged to StdSais::setParam.
    addField(main, form, 0, QStringLiteral("Code :"), QStringLiteral("A5@CODE Car=M RCH"));
    addField(main, form, 1, QStringLiteral("Désignation:"), QStringLiteral("A50 RCH"));
    // The type field gets no param. It is a choice list that stays disabled, and AfficheDonnees
    // always shows "Trésorerie" in it.
    forms::StdSais* type = addField(main, form, 10, QStringLiteral("Type:"), QString());
    type->setTypeChamp(3);
    type->setFormat(QStringLiteral("&Achat;&Trésorerie;&Vente;Opérations &Diverses;#F"));
    type->setEnabled(false);
    auto* cash = new forms::StdCoche(main);
    cash->setObjectName(QStringLiteral("Coche30"));
    form->addRow(QStringLiteral("Caisse:"), cash);
    m_boxes[30] = cash;
    auto* grouped = new forms::StdCoche(main);
    grouped->setObjectName(QStringLiteral("Coche40"));
    form->addRow(QStringLiteral("Ecriture de remises groupées :"), grouped);
    m_boxes[40] = grouped;
    addField(main, form, 31, QStringLiteral("Domiciliation:"), QStringLiteral("A30"));
    addField(main, form, 32, QStringLiteral("Code Banque :"), QStringLiteral("A5 Car=M"));
    addField(main, form, 33, QStringLiteral("Code Guichet :"), QStringLiteral("A5 Car=M"));
    addField(main, form, 34, QStringLiteral("Compte Banque :"), QStringLiteral("A11 Car=M"));
    addField(main, form, 35, QStringLiteral("Clé RIB :"), QStringLiteral("A2 Car=M"));
    addField(main, form, 36, QStringLiteral("Emetteur:"), QStringLiteral("A6"));
    addField(main, form, 39, QStringLiteral("Compte comptable associé :"), QStringLiteral("A9 RCH"));
    // The balance is display only: AfficheDonnees fills it from vSolde, and fieldExit has no case
    // for 38, so nothing typed here reaches the record.
    forms::StdSais* balance = addField(main, form, 38, QStringLiteral("Solde :"), QStringLiteral("N14.2"));
    balance->setReadOnly(true);
    m_tabs->addTab(main, QStringLiteral("&Trésorerie"));
    layout->addWidget(m_tabs);

    auto* buttons = new QHBoxLayout;
    m_previous = new forms::StdBout(this);
    m_previous->setObjectName(QStringLiteral("Precsuiv0"));
    m_previous->setCaption(QStringLiteral("<"));
    m_previous->setToolTip(QStringLiteral("Précédent"));
    m_next = new forms::StdBout(this);
    m_next->setObjectName(QStringLiteral("Precsuiv1"));
    m_next->setCaption(QStringLiteral(">"));
    m_next->setToolTip(QStringLiteral("Suivant"));
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addStretch();
    // Each number is the button index given to clickButton. The text after ';' names its key, and
    // keyPressEvent maps F2, Escape, F3 and F12 to the same indexes 1, 0, 2 and 9.
    const std::pair<int, const char*> captions[]
        = { { 2, "&Etebac;F3" }, { 8, "&Préférences" }, { 9, "&Note;F12" }, { 1, "&Valider;F2" }, { 0, "&Quitter;Ech" } };
    for (const auto& [index, caption] : captions) {
        forms::StdBout* b = core::makeBouton(this, QString::fromUtf8(caption), index);
        m_buttons[index] = b;
        buttons->addWidget(b);
        // The index is captured by value, so each button keeps its own number after the loop
        // variable is gone.
        connect(b, &QAbstractButton::clicked, this, [this, i = index] { clickButton(i); });
    }
    layout->addLayout(buttons);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { browse(0); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { browse(1); });
    connect(cash, &QAbstractButton::clicked, this, &frmjournal::cashClicked);
    // The grouped-entries box writes to the record at once, with no validation step.
    connect(grouped, &QAbstractButton::clicked, this, [this] {
        if (m_record)
            m_record->setVFlContrepartie(m_boxes[40]->value());
    });
    // While the code is blank, every other field stays disabled. Fields 0, 10 and 38 are skipped
    // because they are the code itself, the locked type and the read-only balance. With the cash
    // box checked, fields 31 to 36 stay disabled even after a code is typed.
    connect(Saisie(0), &QLineEdit::textEdited, this, [this] {
        const bool on = !Saisie(0)->text().trimmed().isEmpty();
        for (auto& [index, field] : m_fields)
            if (index != 0 && index != 10 && index != 38)
                field->setEnabled(on && (m_boxes[30]->value() == 0 || index < 31 || index > 36));
    });
    // The filter lets eventFilter turn a two-letter usual-bank code into the bank's name when a
    // space is typed.
    Saisie(1)->installEventFilter(this);
    resize(460, 420);
    core::RestoreFormPosition(this);
}

// Fields are stored in m_fields by index, so a second field with the same index would replace the
// first in the map.
forms::StdSais* frmjournal::addField(QWidget* parent, QFormLayout* form, int index, const QString& caption, const QString& param)
{
    auto* field = new forms::StdSais(parent);
    field->setObjectName(QStringLiteral("Saisie%1").arg(index));
    if (!param.isEmpty())
        field->setParam(param);
    form->addRow(caption, field);
    m_fields[index] = field;
    connect(field, &forms::StdSais::lostFocus, this, [this, field] {
        // Leaving a field is ignored while AfficheDonnees is filling the fields (m_showing). It is
        // also ignored when focus goes to the Quitter button, so quitting does not validate or
        // store a half-typed value.
        if (!m_showing && QApplication::focusWidget() != m_buttons[0])
            fieldExit(field);
    });
    connect(field, &forms::StdSais::recherche, this, [this, field] { lookup(field); });
    // The status line names the function keys that work in the code, name and account fields, and
    // is cleared for the others.
    connect(field, &forms::StdSais::gotFocus, this, [this, index] {
        if (index == 0)
            core::ShowStatusMessage(QStringLiteral("F11 : Premier libre"));
        else if (index == 1)
            core::ShowStatusMessage(QStringLiteral("F4 : Recherche Banques Usuelles"));
        else if (index == 39)
            core::ShowStatusMessage(QStringLiteral("F4 : Recherche Compte"));
        else
            core::ShowStatusMessage(QString());
    });
    return field;
}

forms::StdSais* frmjournal::Saisie(int index) const
{
    // An unknown index gives nullptr. Most callers dereference the result directly, so they rely
    // on the indexes created in the constructor.
    auto it = m_fields.find(index);
    return it == m_fields.end() ? nullptr : it->second;
}

forms::StdCoche* frmjournal::Coche(int index) const
{
    auto it = m_boxes.find(index);
    return it == m_boxes.end() ? nullptr : it->second;
}

forms::StdBout* frmjournal::Bouton(int index) const
{
    auto it = m_buttons.find(index);
    return it == m_buttons.end() ? nullptr : it->second;
}

void frmjournal::SetCls(RecordClass* record)
{
    // A record that is not a ClsJournal leaves m_record null, and every method that checks it then
    // does nothing. The extra-fields tab is built only once: a later call with extras already
    // present returns right after taking the record.
    m_record = dynamic_cast<ClsJournal*>(record);
    if (!m_record || !m_extraFields.empty())
        return;
    // The user-defined fields of "Journaux" on a second tab, hidden when there are none.
    const std::vector<app::ExtraFieldControl> extras = m_record->RubSupInit(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 15);
    // The extra fields are sized at 15 times the width of a '0'. With no extras there is no second
    // tab, and at most the first 9 extras get an editor.
    if (extras.empty())
        return;
    auto* page = new QWidget(m_tabs);
    auto* form = new QFormLayout(page);
    for (size_t i = 0; i < extras.size() && i < 9; ++i) {
        auto* field = new forms::StdSais(page);
        field->setObjectName(QStringLiteral("RubSup%1").arg(i));
        field->setTypeChamp(extras[i].typeChamp);
        field->setParam(extras[i].format);
        form->addRow(extras[i].caption, field);
        m_extraFields.push_back(field);
        // Each extra editor writes its text into its own slot i when it loses focus with valid
        // input, except while the record is being displayed.
        connect(field, &forms::StdSais::lostFocus, this, [this, field, i] {
            if (!m_showing && m_record && field->ValideSaisie())
                m_record->setVRubSup(int(i), vb::Variant(field->text()));
        });
    }
    m_tabs->addTab(page, QStringLiteral("Rubriques supplémentaires"));
}

void frmjournal::InitPreferences()
{
    // Only a new record with no code and an empty account field gets a default account: CMPTCP for
    // a cash journal, CMPTBP otherwise.
    if (m_record && m_record->vCode().isEmpty() && Saisie(39)->text().isEmpty())
        Saisie(39)->setText(recordServices().GetPref(m_record->vFlCaisse() ? QStringLiteral("CMPTCP") : QStringLiteral("CMPTBP")));
}

void frmjournal::AfficheDonnees(int mode)
{
    if (!m_record)
        return;
    // m_showing stops the lostFocus handlers from writing the texts being set back into the
    // record. It is cleared again after the catch, so a reported runtime error does not leave it
    // set.
    m_showing = true;
    try {
        m_mode = mode;
        // In mode 0 (modify) the code is locked; any other mode lets it be typed.
        Saisie(0)->setEnabled(mode != 0);
        for (size_t i = 0; i < m_extraFields.size(); ++i)
            m_extraFields[i]->setText(m_record->vRubSup(int(i)));
        Saisie(0)->setText(m_record->vCode());
        Saisie(1)->setText(m_record->vNom());
        Saisie(10)->setText(QStringLiteral("Trésorerie"));
        const bool cash = m_record->vFlCaisse() != 0;
        m_boxes[30]->setValue(cash);
        // A cash journal cannot use grouped entries: the box is disabled and shown as 0 whatever
        // the record holds.
        m_boxes[40]->setEnabled(!cash);
        m_boxes[40]->setValue(cash ? 0 : m_record->vFlContrepartie());
        Saisie(31)->setText(m_record->vDomi());
        for (int index : { 32, 33, 34, 35 })
            Saisie(index)->setText(m_record->vRib(ribPart(index)));
        // For cash, only fields 31 to 36 are disabled; the name (1) and the account (39) stay
        // enabled, since for example 39 is above 36.
        for (int index : { 1, 31, 32, 33, 34, 35, 36, 39 })
            Saisie(index)->setEnabled(!cash || index < 31 || index > 36);
        Saisie(36)->setText(m_record->vEmet());
        Saisie(39)->setText(m_record->vCmpt());
        Saisie(38)->setValue(vb::Variant(m_record->vSolde()));
        // Mode 0 shows "[Modifier]", mode 2 "[Copier]", and any other mode "[Créer]". Focus goes
        // to the name when modifying and to the code otherwise, and browsing is allowed only when
        // modifying.
        const QString suffix = mode == 0 ? QStringLiteral(" [Modifier]") : mode == 2 ? QStringLiteral(" [Copier]") : QStringLiteral(" [Créer]");
        setWindowTitle(QStringLiteral("Banque, Caisse") + suffix);
        forms::StdSais* focus = mode == 0 ? Saisie(1) : Saisie(0);
        m_lastField = focus;
        focus->setFocus();
        m_previous->setEnabled(mode == 0);
        m_next->setEnabled(mode == 0);
        showNoteButton();
        // m_answered is cleared for each displayed record, so closeEvent can tell whether Valider
        // or Quitter was used since.
        m_answered = false;
    } catch (const vb::RuntimeError& e) {
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (ERR_AD)")) == 1 && m_record)
            m_record->setIndexBouton(0);
    }
    m_showing = false;
}

void frmjournal::showNoteButton()
{
    // A star on the button marks a record whose note is not empty.
    m_buttons[9]->setText(m_record && !m_record->vNote().isEmpty() ? QStringLiteral("Note *") : QStringLiteral("Note"));
}

bool frmjournal::fieldExit(forms::StdSais* field)
{
    if (!m_record)
        return false;
    // Invalid input is reported on the field and nothing is written; false tells the caller the
    // field was refused.
    if (!field->ValideSaisie()) {
        core::InputError(field);
        return false;
    }
    m_lastField = field;
    const QString text = field->text().trimmed();
    // The field's index is found by scanning m_fields. Extra fields are not in that map, so they
    // end at -1 and fall to default.
    int index = -1;
    for (const auto& [i, f] : m_fields)
        if (f == field)
            index = i;
    switch (index) {
    case 0:
        // A new, non-blank code is first looked up with messages off. If it exists, that record is
        // displayed in read mode and the method returns before overwriting its code. Otherwise the
        // record is initialised as new and may be prefilled from the accounting journal of the
        // same code before being displayed.
        if (text != m_record->vCode() && !text.isEmpty()) {
            m_record->SetMessage(false);
            const bool exists = m_record->Existe(text);
            m_record->SetMessage(true);
            if (exists) {
                AfficheDonnees(RecordClass::ModeRead);
                return true;
            }
            m_record->Init(text, RecordClass::ModeNewFree);
            fillFromAccounting(text);
            AfficheDonnees(m_record->FlagInit());
        }
        // This is also reached with an unchanged or blank code, which is then stored as typed
        // together with the current cash flag.
        m_record->setVCode(text);
        m_record->setVFlCaisse(m_boxes[30]->value());
        break;
    case 1:
        m_record->setVNom(text);
        break;
    case 10:
        m_record->setVType(text);
        break;
    case 31:
        m_record->setVDomi(text);
        break;
    case 32:
    case 33:
    case 34:
    case 35:
        m_record->setVRib(ribPart(index), text);
        break;
    case 36:
        m_record->setVEmet(text);
        break;
    case 39:
        m_record->setVCmpt(text);
        break;
    default:
        break;
    }
    return true;
}

void frmjournal::exitCurrentField()
{
    // A key validates or browses without leaving the field being typed: its text is taken first.
    QWidget* focus = QApplication::focusWidget();
    for (const auto& [index, field] : m_fields) {
        if (field == focus) {
            fieldExit(field);
            return;
        }
    }
    // Extra fields are written directly by slot, the same way as their lostFocus handler. Callers
    // have already checked m_record.
    for (size_t i = 0; i < m_extraFields.size(); ++i) {
        if (m_extraFields[i] == focus) {
            if (m_extraFields[i]->ValideSaisie())
                m_record->setVRubSup(int(i), vb::Variant(m_extraFields[i]->text()));
            return;
        }
    }
    // When focus is on no field, for example on a button, the last field entered is validated
    // again instead.
    if (m_lastField)
        fieldExit(m_lastField);
}

void frmjournal::fillFromAccounting(const QString& code)
{
    if (!journalWindowServices().accountingJournal)
        return;
    try {
        const std::map<QString, QString> fields = journalWindowServices().accountingJournal(code);
        // An empty map leaves the record untouched. A name missing from a non-empty map reads as
        // an empty string.
        if (fields.empty())
            return;
        auto value = [&](const char* name) {
            auto it = fields.find(QString::fromLatin1(name));
            return it == fields.end() ? QString() : it->second;
        };
        // The cash flag is true for a non-zero number or the literal "True", and is stored as -1
        // or 0. "1" gives -1, "True" gives -1 although its toInt() is 0, and "0" or a missing
        // value gives 0.
        m_record->setVFlCaisse(value("FlCaisse").toInt() != 0 || value("FlCaisse") == QLatin1String("True") ? -1 : 0);
        m_record->setVCmpt(value("CmptSold"));
        m_record->setVNom(value("Nom"));
        m_record->setVDomi(value("Domi"));
        m_record->setVRib(1, value("Banque"));
        m_record->setVRib(2, value("Guichet"));
        m_record->setVRib(3, value("CompteBqe"));
        m_record->setVRib(4, value("RIB"));
        m_record->setVEmet(value("Emet"));
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, windowTitle() + QStringLiteral("(GIC)"));
    }
}

void frmjournal::cashClicked()
{
    if (!m_record)
        return;
    // Switching to cash clears and disables fields 31 to 36 and blanks the matching record values.
    // Switching back only enables those fields again.
    const bool cash = m_boxes[30]->value() != 0;
    QString account = Saisie(39)->text().trimmed();
    for (int index : { 31, 32, 33, 34, 35, 36 }) {
        Saisie(index)->setEnabled(!cash);
        if (cash)
            Saisie(index)->clear();
    }
    if (cash) {
        m_record->setVDomi(QString());
        for (int part = 1; part <= 4; ++part)
            m_record->setVRib(part, QString());
        m_record->setVEmet(QString());
        // For cash, an account is kept only if it starts with "53", and the field then accepts
        // only 53 accounts. For example, "512000" is dropped and replaced by the CMPTCP
        // preference.
        if (!account.startsWith(QLatin1String("53")))
            account.clear();
        Saisie(39)->setFormat(QStringLiteral("53;R"));
        if (account.isEmpty())
            account = recordServices().GetPref(QStringLiteral("CMPTCP"));
    } else {
        // For a bank, an account starting with "53" or "45" is dropped and replaced by the CMPTBP
        // preference. For example, "530000" becomes the bank default.
        if (account.startsWith(QLatin1String("53")) || account.startsWith(QLatin1String("45")))
            account.clear();
        Saisie(39)->setFormat(QStringLiteral("45;50;51;52;54;55;56;57;58;59;R"));
        if (account.isEmpty())
            account = recordServices().GetPref(QStringLiteral("CMPTBP"));
    }
    Saisie(39)->setText(account);
    m_record->setVCmpt(account);
    // The field, the record's account and the -1/0 cash flag are updated together, and grouped
    // entries are forced off for cash.
    m_record->setVFlCaisse(cash ? -1 : 0);
    m_boxes[40]->setEnabled(!cash);
    if (cash) {
        m_boxes[40]->setValue(0);
        m_record->setVFlContrepartie(0);
    }
}

void frmjournal::lookup(forms::StdSais* field)
{
    // The accounting journals, the chart of accounts, the usual banks; the row chosen fills the
    // field as if typed.
    QString code;
    QString filter;
    if (field == Saisie(0)) {
        code = QStringLiteral("CLJOURN");
        filter = QStringLiteral("T");
    } else if (field == Saisie(39)) {
        code = QStringLiteral("CLPC");
        filter = QStringLiteral("5");
    } else if (field == Saisie(1)) {
        code = QStringLiteral("LBQEUSU");
    } else {
        core::Beep();
        return;
    }
    // QPointer guards are used because the selection callback may run after the window or the
    // field is gone; in that case, or with a null or empty id, it does nothing.
    QPointer<frmjournal> self(this);
    QPointer<forms::StdSais> target(field);
    ShowLookupSelection(code, this, filter, [self, target, code](const vb::Variant& id) {
        if (!self || !target || id.isNull() || id.isEmpty())
            return;
        // A usual bank puts its name plus a space into the field with the cursor at the end and
        // leaves it to be validated on lostFocus. The other lookups set the id and call fieldExit
        // at once.
        if (code == QLatin1String("LBQEUSU")) {
            target->setText(UsualBankName(id.toString()) + QLatin1Char(' '));
            target->setCursorPosition(target->text().size());
            return;
        }
        target->setText(id.toString());
        self->fieldExit(target);
    });
}

void frmjournal::clickButton(int index)
{
    if (!m_record)
        return;
    try {
        switch (index) {
        case 1: {
            // The focused field's text is stored first. Required extra fields are then checked
            // against their params, and a failed check keeps the window open without saving.
            exitCurrentField();
            std::vector<app::ExtraFieldEntry> entries;
            for (forms::StdSais* f : m_extraFields)
                entries.push_back({ true, f->param(), f->text(), QString() });
            if (!app::CheckRequiredFields(entries))
                return;
            // Only a save that did not fail marks the window answered and sets button index 1.
            if (m_record->Maj() != MajFailed) {
                m_answered = true;
                m_record->setIndexBouton(1);
            }
            break;
        }
        case 0:
            // Quitter blanks the code before setting button index 0.
            m_record->setVCode(QString());
            m_answered = true;
            m_record->setIndexBouton(0);
            break;
        case 2: {
            auto& eteb = journalWindowServices().etebacParameters;
            if (!eteb) {
                core::ShowMessage(QStringLiteral("!#Le paramétrage Etebac n'est pas disponible dans cette installation."),
                    windowTitle());
                break;
            }
            QString subscriber = m_record->vTranspac();
            QString lcr = m_record->vCarteParametreLCR();
            QString prel = m_record->vCarteParametrePREL();
            QString vir = m_record->vCarteParametreVIR();
            // The Etebac hook edits the four strings in place, and they are written back only when
            // it returns true.
            if (eteb(this, subscriber, lcr, prel, vir)) {
                m_record->setVTranspac(subscriber);
                m_record->setVCarteParametreLCR(lcr);
                m_record->setVCarteParametrePREL(prel);
                m_record->setVCarteParametreVIR(vir);
            }
            break;
        }
        case 8: {
            // The preferences window opens only if the preferences right is granted, on its
            // "JOURNAUX" section.
            if (!app::CheckRightGranted(app::PreferencesRight))
                break;
            auto* prefs = new app::FrmPreference(app::preferenceWindowContext());
            prefs->Affiche(this, QStringLiteral("JOURNAUX"));
            break;
        }
        case 9:
            m_record->setVNote(core::EditMemoText(m_record->vNote(), windowTitle()));
            showNoteButton();
            break;
        default:
            break;
        }
    } catch (const vb::RuntimeError& e) {
        // A report answered with 1 sets button index 0, the same as Quitter.
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (BC)")) == 1)
            m_record->setIndexBouton(0);
    }
}

void frmjournal::browse(int direction)
{
    if (!m_record)
        return;
    // The current field is stored and the record saved before moving. A failed save keeps the
    // current record, and after a move, focus returns to the last field.
    exitCurrentField();
    if (m_record->Maj() == MajFailed)
        return;
    if (direction == 0)
        m_record->Precedent();
    else
        m_record->SUIVANT();
    if (m_lastField)
        m_lastField->setFocus();
}

bool frmjournal::eventFilter(QObject* watched, QEvent* event)
{
    // A usual-bank code of two letters followed by a blank becomes the bank's name.
    if (watched == Saisie(1) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only exactly two non-blank characters followed by a space are expanded. An unknown code
        // clears the field. The key is consumed so the space is not typed twice after the name's
        // own trailing space.
        if (key->key() == Qt::Key_Space && Saisie(1)->text().trimmed().size() == 2) {
            const QString name = UsualBankName(Saisie(1)->text().trimmed());
            Saisie(1)->setText(name.isEmpty() ? QString() : name + QLatin1Char(' '));
            Saisie(1)->setCursorPosition(Saisie(1)->text().size());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmjournal::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F11:
        // F11 replaces the code with the record's next free code, computed from the text typed.
        // Anywhere else it beeps.
        if (Saisie(0)->hasFocus() && m_record)
            Saisie(0)->setText(m_record->NextFreeCode(Saisie(0)->text().trimmed()));
        else
            core::Beep();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int step = event->key() == Qt::Key_PageUp ? -1 : 1;
        if (QApplication::focusWidget() == m_tabs->tabBar() && m_tabs->count() > 1) {
            // On the tab bar the keys cycle tabs with wraparound. For example, with 2 tabs on tab
            // 0, PageUp gives (0 - 1 + 2) % 2 = 1.
            m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + m_tabs->count()) % m_tabs->count());
            return;
        }
        // The keys press the previous and next buttons: nothing where they are disabled (a new
        // card, which they would write unasked) nor with a shift key held.
        const forms::StdBout* button = step < 0 ? m_previous : m_next;
        if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && button->isEnabled())
            browse(step < 0 ? 0 : 1);
        return;
    }
    case Qt::Key_F2:
        clickButton(1);
        return;
    case Qt::Key_Escape:
        clickButton(0);
        return;
    case Qt::Key_F3:
        clickButton(2);
        return;
    case Qt::Key_F12:
        clickButton(9);
        return;
    default:
        break;
    }
    // Other keys go to the shared form handler, and only keys it does not handle reach QWidget.
    if (!core::FormKeyDown(this, event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

void frmjournal::changeEvent(QEvent* event)
{
    // The activation change is passed to the shared entry-window handler before QWidget's own
    // handling.
    EntryWindowActivationChange(this, event);
    QWidget::changeEvent(event);
}

void frmjournal::closeEvent(QCloseEvent* event)
{
    // The position is saved and the window manager notified on every close. A close with no
    // Valider or Quitter answer sets button index 0, as a cancel.
    core::SaveFormPosition(this);
    core::WindowClosed(this);
    if (m_record && !m_answered)
        m_record->setIndexBouton(0);
    QWidget::closeEvent(event);
}

} // namespace fo::business
