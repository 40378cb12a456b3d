// "Paramètres de la vue".
#include "frmParamQuery.h"

#include "ListWindows.h"
#include "core/windows/ListWindowProtocol.h"
#include "core/state/ProgramState.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/TableDef.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/Conversions.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fo::lists {

// Builds the dialog as a grid, which AddParam fills with one label and one entry field per
// parameter, above a right-aligned row of two buttons. Each button only calls Valider or Annuler,
// and both of those end the caller's wait by hiding the window.
frmParamQuery::frmParamQuery(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmParamQuery"));
    setWindowTitle(QStringLiteral("Paramètres de la vue"));
    auto* outer = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    outer->addLayout(m_grid);
    auto* buttons = new QHBoxLayout;
    btnValider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 0);
    btnAnnuler = core::makeBouton(this, QStringLiteral("&Annuler;Ech"), 1);
    buttons->addStretch();
    buttons->addWidget(btnValider);
    buttons->addWidget(btnAnnuler);
    outer->addLayout(buttons);
    connect(btnValider, &QPushButton::clicked, this, [this] { Valider(); });
    connect(btnAnnuler, &QPushButton::clicked, this, [this] { Annuler(); });
}

frmParamQuery::~frmParamQuery() = default;

// Gives the pixel width of an entry field from the type code and the leading number of the format,
// plus a 12-pixel margin. Dates take the width of a fixed sample. Text types (code 0, text, memo)
// take that many 'A', clamped to 4..60, or 20 without a number. Other types take that number plus
// two '9', clamped to 6..24, or 12 without a number. Format "8" on a number gives ten '9'; "100"
// on text gives sixty 'A'.
int frmParamQuery::CalcLargeur(int type, const QString& format) const
{
    const QFontMetrics metrics(font());
    if (type == dao::dbDate)
        return metrics.horizontalAdvance(QStringLiteral("01/01/80 ")) + 12;
    const int size = int(vb::Val(format));
    if (type == 0 || type == dao::dbText || type == dao::dbMemo)
        return metrics.horizontalAdvance(QString(qBound(4, size > 0 ? size : 20, 60), QLatin1Char('A'))) + 12;
    return metrics.horizontalAdvance(QString(qBound(6, size > 0 ? size + 2 : 12, 24), QLatin1Char('9'))) + 12;
}

// Appends rows without clearing earlier ones: the label goes at grid row 2r and the field at 2r+1.
// lblParam, txtParam and m_fields grow together, so one index names the same parameter in all
// three. A predefined name overrides the label, type, format and width, even on a report prompt;
// without either, the type stays 0 and the width 120.
void frmParamQuery::AddParam(const std::vector<std::vector<QString>>& tParam, bool formulaire)
{
    const QString folder = m_folder.isEmpty() ? core::programState().dataFolder : m_folder;
    for (const std::vector<QString>& row : tParam) {
        Entry e;
        e.name = row.empty() ? QString() : row[0];
        QString format;
        QString first;
        int width = 120;
        if (formulaire) {
            e.type = int(vb::Val(row.size() > 1 ? row[1] : QString()));
            format = row.size() > 2 ? row[2] : QString();
            first = row.size() > 3 ? row[3] : QString();
            width = CalcLargeur(e.type, format);
        }
        QString label = e.name;
        // The assignment inside the test keeps the lookup's result in the entry; an empty
        // predefined label falls back to the name.
        if ((e.predefined = FindPredefinedParameter(folder, e.name))) {
            label = e.predefined->label.isEmpty() ? e.name : e.predefined->label;
            e.type = e.predefined->type;
            format = e.predefined->format;
            width = CalcLargeur(e.type, format);
        }
        auto* lbl = new QLabel(ParameterLabel(label), this);
        lbl->setObjectName(QStringLiteral("lblParam"));
        auto* field = new QLineEdit(first, this);
        field->setObjectName(QStringLiteral("txtParam"));
        field->setMinimumWidth(width);
        field->installEventFilter(this);
        if (e.predefined && e.predefined->hasList())
            field->setToolTip(QStringLiteral("F4 : Recherche"));
        const int r = int(m_fields.size());
        m_grid->addWidget(lbl, r * 2, 0);
        m_grid->addWidget(field, r * 2 + 1, 0);
        lblParam.push_back(lbl);
        txtParam.push_back(field);
        m_fields.push_back(e);
        // The owner's hook runs with initialising true once the field exists, so it may adjust the
        // control; its result is not used here.
        if (e.predefined && m_owner)
            m_owner->QELListe_ParamDef(e.predefined->id, field, true);
    }
    adjustSize();
}

QString frmParamQuery::text(int index) const
{
    return index >= 0 && index < int(txtParam.size()) ? txtParam[size_t(index)]->text() : QString();
}

vb::Variant frmParamQuery::value(int index) const
{
    return index >= 0 && index < int(m_fields.size()) ? m_fields[size_t(index)].value : vb::Variant();
}

int frmParamQuery::type(int index) const
{
    return index >= 0 && index < int(m_fields.size()) ? m_fields[size_t(index)].type : 0;
}

// Works in two passes. First every text is converted in order, and the first refused one gets the
// message and the focus. Only when all convert are the owner's hooks asked, with initialising
// false, and any false refuses. Values already converted stay in the entries after a refusal.
bool frmParamQuery::Valider()
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        Entry& e = m_fields[i];
        const QString message = ParameterValueFromText(e.name, e.type, txtParam[i]->text(), e.value);
        if (!message.isEmpty()) {
            core::ShowMessage(message, QStringLiteral("Erreur de saisie"));
            txtParam[i]->setFocus();
            return false;
        }
    }
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].predefined && m_owner && !m_owner->QELListe_ParamDef(m_fields[i].predefined->id, txtParam[i], false))
            return false;
    m_validated = true;
    hide();
    return true;
}

void frmParamQuery::Annuler()
{
    m_validated = false;
    hide();
}

// Closing from the title bar is refused and handled as Annuler, so the window object survives and
// the caller's wait ends with validated false.
void frmParamQuery::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Annuler();
}

namespace {

// List owner handed to the lookup list. It acts only on button 0 over a non-empty list: it reports
// the current row's ID to the callback and writes it into the field, or writes nothing for a null
// ID.
class ParameterPicker : public core::ListOwner {
public:
    ParameterPicker(QLineEdit* field, std::function<void(const vb::Variant&)> chosen)
        : m_field(field)
        , m_chosen(std::move(chosen))
    {
    }
    void FromQELListe(core::ListWindow& list, const QString&, int index) override
    {
        if (index != 0 || list.NbrTotal() <= 0)
            return;
        const vb::Variant id = list.GetID();
        m_chosen(id);
        m_field->setText(id.isNull() ? QString() : id.toString());
    }

private:
    QLineEdit* m_field;
    std::function<void(const vb::Variant&)> m_chosen;
};

} // namespace

// Only predefined parameters with a list answer F4. Each call replaces m_picker, whose callback
// carries the parameter's id to the owner's search hook.
void frmParamQuery::lookup(int index)
{
    const Entry& e = m_fields[size_t(index)];
    if (!e.predefined || !e.predefined->hasList())
        return;
    const int id = e.predefined->id;
    m_picker = std::make_unique<ParameterPicker>(txtParam[size_t(index)], [this, id](const vb::Variant& chosen) {
        if (m_owner)
            m_owner->QELListe_ParamDef_Recherche(id, chosen);
    });
    // A list of its own (table or statement) opens as a list window; a list type is a lookup code.
    if (!e.predefined->listTable.isEmpty() || !e.predefined->listSql.isEmpty()) {
        core::DefListe list;
        list.table = e.predefined->listTable;
        list.SqlDefaut = e.predefined->listSql;
        // Button 1 "Quitter" answers Esc and button 0 "Valider" answers Enter; the picker only
        // acts on index 0.
        list.Boutons = QStringLiteral("1,Quitter,Ech,27;0,Valider,Ent,13");
        list.Feuille = m_picker.get();
        list.Titre = e.predefined->label;
        OpenListWindow(this, list);
    } else {
        OpenSelectionList(this, m_picker.get(), e.predefined->listType, true);
    }
}

// Only key presses on the entry fields are handled, and F4, F2 and Esc are consumed there;
// everything else goes on to the base class.
bool frmParamQuery::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (size_t i = 0; i < txtParam.size(); ++i)
            if (watched == txtParam[i]) {
                if (key->key() == Qt::Key_F4) {
                    lookup(int(i));
                    return true;
                }
                if (key->key() == Qt::Key_F2) {
                    Valider();
                    return true;
                }
                if (key->key() == Qt::Key_Escape) {
                    Annuler();
                    return true;
                }
            }
    }
    return QWidget::eventFilter(watched, event);
}

// Each parameter becomes a report prompt row with its type code and no format or first value. With
// nothing to ask, it returns true at once. Otherwise the window waits, application modal, until
// hidden. On validation the values are copied back by position, which lines up because AddParam
// adds one entry per row.
bool AskQueryParameters(QWidget* parent, const QString& caption, std::vector<QueryParameter>& parameters)
{
    frmParamQuery window(parent);
    window.setWindowTitle(caption);
    std::vector<std::vector<QString>> rows;
    for (const QueryParameter& p : parameters)
        rows.push_back({ p.name, QString::number(p.type), QString(), QString() });
    window.AddParam(rows, true);
    if (!window.SaisieNecessaire())
        return true;
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    forms::ModalWait::whileVisible(&window, [&window] { window.Annuler(); });
    if (!window.validated())
        return false;
    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i].value = window.value(int(i));
    return true;
}

} // namespace fo::lists
