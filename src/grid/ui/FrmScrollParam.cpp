// The complement window: its fields, the host's cell calls for them, and the values it hands back.
#include "grid/ui/FrmScrollParam.h"

#include "core/errors/ErrorServices.h"
#include "core/errors/ReportError.h"
#include "core/data/ValueHelpers.h"
#include "grid/Scroll.h"
#include "grid/ScrollHost.h"
#include "grid/ScrollInput.h"
#include "grid/ui/FrmListeChampsScroll.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/RuntimeError.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using fo::vb::Variant;

namespace fo::grid {

namespace {

// Builds a signature of a column's entry settings, such as "2//X//5//" for type 2, format X and
// style 5. Each Line keeps the signature it was configured with in its tag, so a later mismatch
// shows the column changed and configure must run again.
QString describe(const Colonne& c)
{
    return QStringLiteral("%1//%2//%3//").arg(c.TypeSaisie()).arg(c.Format).arg(c.Style);
}

// Gives the minimum width of a field whose column sets no LargeurDansCompl: the pixel advance, in
// the window's font, of a sample text sized for the entry type; any other type gets 19.
int sampleWidth(const QFontMetrics& fm, int type)
{
    switch (type) {
    case entrytype::Date:
        return fm.horizontalAdvance(QStringLiteral("99/99/99999"));
    case entrytype::Number:
        return fm.horizontalAdvance(QStringLiteral("999999.99"));
    case entrytype::Text:
    case entrytype::Choice:
        return fm.horizontalAdvance(QString(40, QLatin1Char('A')));
    case entrytype::ShortText:
        return fm.horizontalAdvance(QString(9, QLatin1Char('A')));
    default:
        return 19;
    }
}

} // namespace

// Creates four buttons indexed 0 to 3: quit, validate, and two with empty captions that then get
// "+" and "-" for adding or removing complement columns. Each click runs through 'guarded'.
FrmScrollParam::FrmScrollParam(Scroll& grid, QWidget* host)
    : QWidget(host, Qt::Dialog)
    , m_grid(grid)
    , m_host(host)
{
    setObjectName(QStringLiteral("FrmScrollParam"));
    setWindowTitle(QStringLiteral("Complément"));
    auto* layout = new QVBoxLayout(this);
    m_fields = new QWidget(this);
    m_grid_layout = new QGridLayout(m_fields);
    layout->addWidget(m_fields);
    auto* row = new QHBoxLayout;
    const QStringList captions
        = { QStringLiteral("&Quitter;Esc"), QStringLiteral("&Valider;F2"), QString(), QString() };
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new fo::forms::StdBout(captions[i], this);
        b->setObjectName(QStringLiteral("Bouton%1").arg(i));
        Bouton.push_back(b);
        row->addWidget(b);
    }
    Bouton[2]->setText(QStringLiteral("+"));
    Bouton[2]->setToolTip(QStringLiteral("Ajouter des zones au complément"));
    Bouton[3]->setText(QStringLiteral("-"));
    Bouton[3]->setToolTip(QStringLiteral("Retirer des zones du complément"));
    layout->addLayout(row);
    // Wraps a button action so that a RuntimeError is reported under the window's name plus "
    // (BC)" instead of leaving the slot.
    const auto guarded = [this](auto action) {
        return [this, action] {
            try {
                action();
            } catch (const fo::vb::RuntimeError& e) {
                fo::core::ReportError(e, objectName() + QStringLiteral(" (BC)"));
            }
        };
    };
    connect(Bouton[0], &QPushButton::clicked, this, guarded([this] { quitter(); }));
    connect(Bouton[1], &QPushButton::clicked, this, guarded([this] { valider(); }));
    connect(Bouton[2], &QPushButton::clicked, this, guarded([this] { changeMembers(true); }));
    connect(Bouton[3], &QPushButton::clicked, this, guarded([this] { changeMembers(false); }));
}

// Looks up the grid's columns 1 to NbCol, ignoring case; the first match wins and nullptr means
// none.
Colonne* FrmScrollParam::column(const QString& identifiant) const
{
    for (int i = 1; i <= m_grid.NbCol(); ++i) {
        if (m_grid.Col(i)->Identifiant.compare(identifiant, Qt::CaseInsensitive) == 0)
            return m_grid.Col(i);
    }
    return nullptr;
}

// Looks up the built lines in the same way, ignoring case; nullptr when no field shows that
// identifier.
fo::forms::StdSais* FrmScrollParam::field(const QString& identifiant) const
{
    for (const Line& l : m_lines) {
        if (l.identifiant.compare(identifiant, Qt::CaseInsensitive) == 0)
            return l.saisie;
    }
    return nullptr;
}

bool FrmScrollParam::hasField(const QString& identifiant) const
{
    return field(identifiant) != nullptr;
}

// Number columns give the field's numeric value; every other type, and a line whose column is no
// longer found, gives the raw text.
Variant FrmScrollParam::fieldValue(const Line& line) const
{
    const Colonne* c = column(line.identifiant);
    if (c && c->TypeSaisie() == entrytype::Number)
        return fo::core::NumericValue(line.saisie->value());
    return line.saisie->text();
}

// A blank value empties the text instead of going through setValue.
void FrmScrollParam::setFieldValue(Line& line, const Variant& value)
{
    if (fo::core::IsBlank(value))
        line.saisie->setText(QString());
    else
        line.saisie->setValue(value);
}

// Changes are made between StopEditing and StartEditing. Param wins over Format, and the other one
// is cleared so nothing is left from an earlier setting. A field is editable only when both the
// column style and the request allow user entry. The tag is refreshed last so later signature
// checks match.
void FrmScrollParam::configure(Line& line, const Colonne& c)
{
    fo::forms::StdSais* f = line.saisie;
    f->privateMessage(inputmsg::StopEditing);
    f->setTypeChamp(c.TypeSaisie());
    if (!c.Param.isEmpty()) {
        f->setFormat(QString());
        f->setParam(c.Param);
    } else {
        f->setParam(QString());
        f->setFormat(c.Format);
    }
    const bool editable = (c.Style & colstyle::Editable) && m_request.saisieUtilisateur;
    f->setEnabled(editable);
    f->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    line.tag = describe(c);
    f->privateMessage(inputmsg::StartEditing);
}

// Old widgets are deleted explicitly before the list is cleared. m_building stays set while
// widgets are made, so focus handlers and forwardEvent do nothing. With ComplementValidate the
// quit button is hidden, and Esc, closing and quitter all validate.
bool FrmScrollParam::buildFields()
{
    m_building = true;
    for (Line& l : m_lines) {
        delete l.texte;
        delete l.saisie;
        delete l.libelle;
    }
    m_lines.clear();
    m_current = -1;
    const bool validateOnly = (m_request.style & gridstyle::ComplementValidate) != 0;
    Bouton[0]->setVisible(!validateOnly);
    const QFontMetrics fm(font());
    // For example "A//B////C " gives A, B and C once trimmed. An id that matches no column, or
    // names a picture column, gets no line.
    const QStringList ids = m_request.complementList.split(QStringLiteral("//"), Qt::SkipEmptyParts);
    for (const QString& raw : ids) {
        const QString id = raw.trimmed();
        Colonne* c = column(id);
        if (!c || c->isPicture())
            continue;
        Line line;
        line.identifiant = c->Identifiant;
        line.texte = new QLabel(c->TitreLong + QStringLiteral(" :"), m_fields);
        line.saisie = new fo::forms::StdSais(m_fields);
        line.saisie->setObjectName(QStringLiteral("Saisie%1").arg(m_lines.size()));
        line.saisie->setMinimumWidth(
            c->LargeurDansCompl > 0 ? c->LargeurDansCompl : sampleWidth(fm, c->TypeSaisie()));
        configure(line, *c);
        // r is both the layout row and the index in m_lines. It is captured as 'index' so the
        // focus handlers reach their line by position.
        const int r = static_cast<int>(m_lines.size());
        m_grid_layout->addWidget(line.texte, r, 0);
        m_grid_layout->addWidget(line.saisie, r, 1);
        if (c->Style & colstyle::LabelFromHost) {
            line.libelle = new QLabel(m_fields);
            m_grid_layout->addWidget(line.libelle, r, 2);
        }
        m_lines.push_back(line);
        const int index = r;
        // Lets eventFilter pass this field's key presses and releases on to the host.
        line.saisie->installEventFilter(this);
        connect(line.saisie, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_modified = true;
            forwardEvent(0x20, text, 0);
        });
        // Once the host has heard of the end of editing, every line whose column signature no
        // longer matches its tag is configured again.
        connect(line.saisie, &QLineEdit::editingFinished, this, [this] {
            forwardEvent(2, 0, 0);
            for (Line& l : m_lines) {
                if (const Colonne* col = column(l.identifiant); col && describe(*col) != l.tag)
                    configure(l, *col);
            }
        });
        connect(line.saisie, &fo::forms::StdSais::gotFocus, this, [this, index] { fieldGotFocus(index); });
        connect(line.saisie, &fo::forms::StdSais::lostFocus, this, [this, index] { fieldLostFocus(index); });
    }
    m_building = false;
    // With no field to show, a message is given and false tells the caller not to open the window.
    if (m_lines.empty()) {
        fo::core::errorServices().ShowMessage(
            QStringLiteral("i#Aucune zone n'est à afficher.@Veuillez vérifier votre paramétrage !"),
            QStringLiteral("Complément"));
        return false;
    }
    refreshFields();
    setMinimumWidth(3435 / 15);
    adjustSize();
    return true;
}

// Counts the visible, non-picture columns: those in the complement are members, the others
// candidates. "+" is enabled only when candidates exist and "-" only when members do. Both are
// shown only when the user is not restricted, the request has Layouts and lacks NoAddToComplement.
// An absent restrictedUser callback counts as not restricted.
void FrmScrollParam::refreshFields()
{
    m_building = true;
    int candidates = 0, members = 0;
    for (int i = 1; i <= m_grid.NbCol(); ++i) {
        const Colonne* c = m_grid.Col(i);
        if (c->Largeur == 0 || c->isPicture())
            continue;
        ((c->Localisation & location::Complement) ? members : candidates) += 1;
    }
    const bool restricted = Scroll::restrictedUser() ? Scroll::restrictedUser()() : false;
    const bool editList = !restricted && (m_request.style & gridstyle::Layouts)
        && !(m_request.style & gridstyle::NoAddToComplement);
    Bouton[2]->setVisible(editList);
    Bouton[3]->setVisible(editList);
    Bouton[2]->setEnabled(candidates > 0);
    Bouton[3]->setEnabled(members > 0);
    for (Line& l : m_lines) {
        const Colonne* c = column(l.identifiant);
        if (!c)
            continue;
        const bool editable = (c->Style & colstyle::Editable) && m_request.saisieUtilisateur;
        l.saisie->setEnabled(editable);
        l.saisie->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
        // Values come from m_values, keyed by the upper-case identifier.
        setFieldValue(l, m_values.value(l.identifiant.toUpper()));
        if (l.libelle && m_grid.host()) {
            // The host is asked for the label by column number when the request is optimised,
            // otherwise by identifier.
            const QString key = m_request.optimisee ? QString::number(c->Numero) : c->Identifiant;
            l.libelle->setText(m_grid.host()->GetLibelle(m_request.nomScroll, key, fieldValue(l)));
        }
    }
    m_building = false;
}

// The request's values are kept twice: in an upper-case map for lookups, and in m_order with their
// first spelling and order so showAndWait returns them the same way. Fields are rebuilt only on
// request or when none exist; otherwise they are refreshed. A RuntimeError is reported with "
// (AC)" and gives false.
bool FrmScrollParam::ActiveComplement(const ComplementRequest& request)
{
    try {
        m_request = request;
        m_modified = false;
        m_validated = false;
        m_building = true;
        hide();
        m_values.clear();
        m_order.clear();
        for (const auto& [id, value] : request.values) {
            m_values.insert(id.toUpper(), value);
            m_order.append(id);
        }
        m_building = false;
        if (request.complementList.trimmed().isEmpty()) {
            fo::core::errorServices().ShowMessage(
                QStringLiteral("i#Aucune zone n'a été paramétrée !"), QStringLiteral("Complément"));
            return false;
        }
        if (request.rebuild || m_lines.empty())
            return buildFields();
        refreshFields();
        return true;
    } catch (const fo::vb::RuntimeError& e) {
        fo::core::ReportError(e, objectName() + QStringLiteral(" (AC)"));
        return false;
    }
}

// The loop takes the first enabled field, then any later enabled field whose identifier matches
// zoneActive. With A disabled, B enabled and C enabled and matching, first goes from -1 to 1, then
// to 2.
bool FrmScrollParam::showAndWait(QList<QPair<QString, Variant>>& returned)
{
    if (m_host)
        move(m_host->mapToGlobal(QPoint(20, 20)));
    setWindowModality(Qt::ApplicationModal);
    show();
    int first = -1;
    for (int i = 0; i < static_cast<int>(m_lines.size()); ++i) {
        if (m_lines[i].saisie->isEnabled()
            && (first < 0 || m_lines[i].identifiant.compare(m_request.zoneActive, Qt::CaseInsensitive) == 0))
            first = i;
    }
    if (first >= 0)
        m_lines[first].saisie->setFocus();
    fo::forms::ModalWait::whileVisible(this, [this] { Bouton[0]->isHidden() ? valider() : quitter(); });
    // True only for a validated window with a change. 'returned' is appended to, not cleared, and
    // receives every identifier in m_order, not only the changed ones.
    if (!m_validated || !m_modified)
        return false;
    for (const QString& id : m_order)
        returned.append({ id, m_values.value(id.toUpper()) });
    return true;
}

// A shown field's current text wins over the stored value; an identifier known to neither gives an
// empty string.
Variant FrmScrollParam::GetDonnee(const QString& identifiant)
{
    for (const Line& l : m_lines) {
        if (l.identifiant.compare(identifiant, Qt::CaseInsensitive) == 0)
            return fieldValue(l);
    }
    if (m_values.contains(identifiant.toUpper()))
        return m_values.value(identifiant.toUpper());
    return QString();
}

// Updates every line showing that identifier and always stores the value, so a value without a
// field is still handed back.
void FrmScrollParam::ModificationDonnee(const QString& identifiant, const Variant& valeur)
{
    for (Line& l : m_lines) {
        if (l.identifiant.compare(identifiant, Qt::CaseInsensitive) == 0)
            setFieldValue(l, valeur);
    }
    m_values.insert(identifiant.toUpper(), valeur);
}

// Empty until a field has had the focus, since building resets m_current to -1.
QString FrmScrollParam::Curcol() const
{
    return m_current >= 0 && m_current < static_cast<int>(m_lines.size()) ? m_lines[m_current].identifiant
                                                                          : QString();
}

// True whenever the field exists, even when it is disabled and the focus does not move.
bool FrmScrollParam::CurColonne(const QString& identifiant)
{
    fo::forms::StdSais* f = field(identifiant);
    if (!f)
        return false;
    if (f->isEnabled())
        f->setFocus();
    return true;
}

void FrmScrollParam::SaisieSetFocus()
{
    if (m_current >= 0 && m_current < static_cast<int>(m_lines.size()))
        m_lines[m_current].saisie->setFocus();
}

void FrmScrollParam::pressValidate()
{
    valider();
}

// Ignored while building. Records the text so that a refusal can restore it. Host calls run with
// m_building set, so focus and edit events they cause are not forwarded. SetFormatCol may change
// the column, so the line is configured again when its signature differs.
void FrmScrollParam::fieldGotFocus(int index)
{
    if (m_building || index >= static_cast<int>(m_lines.size()))
        return;
    m_current = index;
    Line& line = m_lines[index];
    m_valueOnFocus = line.saisie->text();
    Colonne* c = column(line.identifiant);
    ScrollHost* host = m_grid.host();
    if (!c || !host)
        return;
    m_building = true;
    try {
        if (m_request.style & gridstyle::FormatCol) {
            host->SetFormatCol(m_request.nomScroll, m_request.curlig, *c);
            if (describe(*c) != line.tag)
                configure(line, *c);
        }
        if (m_request.style & gridstyle::CellGot)
            host->CelluleGotFocus(m_request.nomScroll);
    } catch (const fo::vb::RuntimeError& e) {
        fo::core::ReportError(e, objectName());
    }
    m_building = false;
}

// An input error shows its message and restores the text without asking the host. With CellLost, a
// host answer of 0 refuses the exit: the text is restored and the focus returns. The answer starts
// at 1, so a host error counts as acceptance.
void FrmScrollParam::fieldLostFocus(int index)
{
    if (m_building || index >= static_cast<int>(m_lines.size()))
        return;
    Line& line = m_lines[index];
    if (line.saisie->ErreurSaisie()) {
        fo::core::errorServices().ShowMessage(QStringLiteral("!#") + line.saisie->GetMessageErreur());
        line.saisie->setText(m_valueOnFocus);
        return;
    }
    ScrollHost* host = m_grid.host();
    if ((m_request.style & gridstyle::CellLost) && host) {
        m_building = true;
        int answer = 1;
        try {
            answer = host->CelluleLostFocus(m_request.nomScroll);
        } catch (const fo::vb::RuntimeError& e) {
            fo::core::ReportError(e, objectName());
        }
        m_building = false;
        if (answer == 0) {
            line.saisie->setText(m_valueOnFocus);
            if (line.saisie->isVisible() && line.saisie->isEnabled())
                line.saisie->setFocus();
            return;
        }
    }
    // Only changed text marks the window modified, stores the value and refreshes the host label.
    if (line.saisie->text() != m_valueOnFocus) {
        m_modified = true;
        m_values.insert(line.identifiant.toUpper(), fieldValue(line));
        const Colonne* c = column(line.identifiant);
        if (line.libelle && c && host) {
            const QString key = m_request.optimisee ? QString::number(c->Numero) : c->Identifiant;
            line.libelle->setText(host->GetLibelle(m_request.nomScroll, key, fieldValue(line)));
        }
    }
}

// When the quit button is hidden, quitting is a validation.
void FrmScrollParam::quitter()
{
    if (Bouton[0]->isHidden()) {
        valider();
        return;
    }
    m_validated = false;
    hide();
}

// Values are compared as text, with blanks as empty strings. In a Number column, differing text
// with an equal numeric value is not a change.
void FrmScrollParam::valider()
{
    // A value still being typed counts: the field may not have lost the focus yet.
    for (const Line& l : m_lines) {
        const Variant now = fieldValue(l);
        const Variant before = m_values.value(l.identifiant.toUpper());
        const QString a = fo::core::IsBlank(now) ? QString() : now.toString();
        const QString b = fo::core::IsBlank(before) ? QString() : before.toString();
        if (a != b
            && !(column(l.identifiant) && column(l.identifiant)->TypeSaisie() == entrytype::Number
                && fo::core::NumericValue(now) == fo::core::NumericValue(before))) {
            m_modified = true;
            m_values.insert(l.identifiant.toUpper(), now);
        }
    }
    m_validated = true;
    hide();
}

// Current field values are stored first so the rebuild shows them again. Adding lists the columns
// outside the complement and removing lists those in it. 'listed' runs parallel to 'titles', so a
// chosen row is the column at that index; out-of-range rows are skipped.
void FrmScrollParam::changeMembers(bool add)
{
    for (const Line& l : m_lines)
        m_values.insert(l.identifiant.toUpper(), fieldValue(l));
    QList<Colonne*> listed;
    QStringList titles;
    for (int i = 1; i <= m_grid.NbCol(); ++i) {
        Colonne* c = m_grid.Col(i);
        if (c->Largeur == 0 || c->isPicture())
            continue;
        if (((c->Localisation & location::Complement) != 0) != add) {
            listed.append(c);
            titles.append(c->TitreLong);
        }
    }
    FrmListeChampsScroll list(this);
    const std::optional<QList<int>> selected = list.choose(this, titles);
    bool changed = false;
    for (int i : selected.value_or(QList<int>())) {
        if (i < 0 || i >= listed.size())
            continue;
        if (add)
            listed[i]->Localisation |= location::Complement;
        else
            listed[i]->Localisation &= ~location::Complement;
        changed = true;
    }
    // Nothing chosen: the focus goes back to the current field and the window stays as it is.
    if (!changed) {
        SaisieSetFocus();
        return;
    }
    m_grid.ActualiseZoneComplement();
    m_request.complementList = m_grid.currentComplementList();
    // When no field is left, the window closes as Esc would; otherwise it is shown again with its
    // new fields.
    if (!buildFields()) {
        Bouton[0]->isHidden() ? valider() : quitter();
        return;
    }
    show();
}

void FrmScrollParam::forwardEvent(int typeEvt, const Variant& val1, const Variant& val2)
{
    ScrollHost* host = m_grid.host();
    // Nothing reaches the host while fields are being built or focus handlers are calling it, nor
    // without a host.
    if (m_building || !host)
        return;
    try {
        host->EvenementDansComplement(m_request.nomScroll, typeEvt, val1, val2);
    } catch (const fo::vb::RuntimeError&) {
    }
}

// A key press sends 4 with the key and modifiers, then 8 with the character code when the key
// types a printable character; a release sends 0x10. The event always goes on to the field.
bool FrmScrollParam::eventFilter(QObject* watched, QEvent* event)
{
    if (qobject_cast<fo::forms::StdSais*>(watched)) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            forwardEvent(4, key->key(), static_cast<int>(key->modifiers()));
            if (!key->text().isEmpty() && key->text().at(0).isPrint())
                forwardEvent(8, static_cast<int>(key->text().at(0).unicode()), 0);
        } else if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            forwardEvent(0x10, key->key(), static_cast<int>(key->modifiers()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Esc quits, or validates when the quit button is hidden; F2 always validates.
void FrmScrollParam::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        Bouton[0]->isHidden() ? valider() : quitter();
    else if (event->key() == Qt::Key_F2)
        valider();
    else
        QWidget::keyPressEvent(event);
}

// A close from the frame is ignored and the window is hidden as Esc would, so it stays available
// for later requests.
void FrmScrollParam::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Bouton[0]->isHidden() ? valider() : quitter();
}

} // namespace fo::grid
