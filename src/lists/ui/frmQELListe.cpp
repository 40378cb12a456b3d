// The list window: set-up, statement, counting, change polling, buttons and the owner protocol.
#include "frmQELListe.h"
#include "frmListeFiltre.h"
#include "CellTexts.h"
#include "PageRows.h"

#include "ListCanvas.h"
#include "app/rights/Rights.h"
#include "core/errors/ReportError.h"
#include "core/data/DataAccess.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/windows/WindowGeometry.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "lists/ListFormat.h"
#include "lists/ColumnEdit.h"
#include "lists/ListSql.h"
#include "lists/ViewStore.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <climits>
#include <cmath>

namespace fo::lists {

using dao::Recordset;
using vb::Variant;

namespace {

// Smallest width and height of the window, in twips; at 96 dpi that is 160 pixels (2400 / 1440 ×
// 96).
constexpr int MinimumTwips = 2400;

// Logical horizontal dpi, or 96 when the widget reports none.
int dpi(const QWidget* w)
{
    const int d = w->logicalDpiX();
    return d > 0 ? d : 96;
}

} // namespace

// Lays out the canvas with its vertical scroll bar, then the horizontal scroll bar, then a lower
// panel. The panel holds icon buttons, the refresh, totals and views buttons, the search label,
// field and buttons, and the marks and count labels. The button panel on the right stays empty
// until createButtons. Most panel buttons start hidden and are shown by later steps.
frmQELListe::frmQELListe(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmQELListe"));
    m_cellTexts = std::make_unique<CellTexts>();
    m_pageRows = std::make_unique<PageRows>();
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    auto* listRow = new QHBoxLayout;
    listRow->setSpacing(0);
    m_canvas = new ListCanvas(this);
    m_vscroll = new QScrollBar(Qt::Vertical, this);
    listRow->addWidget(m_canvas, 1);
    listRow->addWidget(m_vscroll);
    left->addLayout(listRow, 1);
    m_hscroll = new QScrollBar(Qt::Horizontal, this);
    left->addWidget(m_hscroll);

    m_lowerPanel = new QWidget(this);
    auto* lower = new QHBoxLayout(m_lowerPanel);
    lower->setContentsMargins(2, 1, 2, 1);
    const char* tips[] = { "Appliquer un filtre à la liste", "Supprimer le filtre courant de la liste",
        "Supprimer la sélection", "Créer un élément" };
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(m_lowerPanel);
        b->setObjectName(QStringLiteral("BtnIco"));
        b->setToolTip(QString::fromUtf8(tips[i]));
        b->setText(QString::fromUtf8(i == 0 ? "F" : i == 1 ? "×" : i == 2 ? "–" : "+"));
        b->setVisible(false);
        lower->addWidget(b);
        BtnIco.push_back(b);
    }
    connect(BtnIco[0], &QToolButton::clicked, this, [this] {
        // A copy goes to the filter window, so leaving it without validating keeps the current
        // criteria.
        std::vector<SelectionCriterion> criteria = m_criteria;
        if (AskListFilter(this, m_db, m_table, criteria))
            TraiteFiltre(&criteria);
    });
    // A null pointer clears the criteria and the filter.
    connect(BtnIco[1], &QToolButton::clicked, this, [this] { TraiteFiltre(nullptr); });
    connect(BtnIco[2], &QToolButton::clicked, this, [this] { DeselectionGlobale(true); });
    // The create icon reaches the owner as the button of index m_createIndex, through the same
    // rights check as a button.
    connect(BtnIco[3], &QToolButton::clicked, this, [this] { notifyOwner(m_createIndex); });
    btnRefresh = new QToolButton(m_lowerPanel);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setToolTip(QStringLiteral("Rafraîchir la liste"));
    btnRefresh->setText(QStringLiteral("↻"));
    btnRefresh->setVisible(false);
    connect(btnRefresh, &QToolButton::clicked, this, [this] { RegenereRcs(); });
    lower->addWidget(btnRefresh);
    BtnStat = new QToolButton(m_lowerPanel);
    BtnStat->setObjectName(QStringLiteral("BtnStat"));
    BtnStat->setText(QStringLiteral("Σ"));
    BtnStat->setCheckable(true);
    BtnStat->setVisible(false);
    connect(BtnStat, &QToolButton::clicked, this, [this](bool on) { setTotalsShown(on); });
    lower->addWidget(BtnStat);
    btnVues = new QToolButton(m_lowerPanel);
    btnVues->setObjectName(QStringLiteral("btnVues"));
    btnVues->setVisible(false);
    lower->addWidget(btnVues);
    connect(btnVues, &QToolButton::clicked, this, [this] { OpenViewManager(); });
    btnVues->setText(QStringLiteral("Vues"));
    btnVues->setToolTip(QStringLiteral("Gestion des vues"));
    m_labelRecherche = new QLabel(m_lowerPanel);
    m_labelRecherche->setObjectName(QStringLiteral("LabelRecherche"));
    lower->addWidget(m_labelRecherche);
    m_txtRecherche = new QLineEdit(m_lowerPanel);
    m_txtRecherche->setObjectName(QStringLiteral("txtRecherche"));
    m_txtRecherche->setMaximumWidth(140);
    m_txtRecherche->installEventFilter(this);
    lower->addWidget(m_txtRecherche);
    for (int i = 0; i < 2; ++i) {
        auto* b = new QToolButton(m_lowerPanel);
        b->setObjectName(QStringLiteral("BtnRech"));
        b->setText(i == 0 ? QStringLiteral("▾") : QStringLiteral("…"));
        b->setToolTip(i == 0 ? QStringLiteral("Choisir la colonne de recherche") : QStringLiteral("Chercher"));
        lower->addWidget(b);
        BtnRech.push_back(b);
    }
    connect(BtnRech[0], &QToolButton::clicked, this, [this] { PrepareRecherche(-3); });
    connect(BtnRech[1], &QToolButton::clicked, this, [this] { OuvreRecherche(); });
    lower->addStretch(1);
    lblMarques = new QLabel(m_lowerPanel);
    lblMarques->setObjectName(QStringLiteral("lblMarques"));
    lower->addWidget(lblMarques);
    lblAffTotal = new QLabel(m_lowerPanel);
    lblAffTotal->setObjectName(QStringLiteral("lblAffTotal"));
    lower->addWidget(lblAffTotal);
    left->addWidget(m_lowerPanel);
    outer->addLayout(left, 1);

    m_buttonPanel = new QWidget(this);
    m_buttonPanel->setObjectName(QStringLiteral("PanBoutons"));
    outer->addWidget(m_buttonPanel);

    connect(&m_timer, &QTimer::timeout, this, &frmQELListe::timerTick);
    connect(m_vscroll, &QScrollBar::sliderReleased, this, [this] { Positionne(0, 5); });
    connect(m_vscroll, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            // Each step is queued so that Positionne runs after the scroll bar has finished its
            // own action; a page is the rows per page, at least one.
            QMetaObject::invokeMethod(
                this, [this] { Positionne(1); }, Qt::QueuedConnection);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            QMetaObject::invokeMethod(
                this, [this] { Positionne(-1); }, Qt::QueuedConnection);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            QMetaObject::invokeMethod(
                this, [this] { Positionne(std::max(1, m_rowsPerPage)); }, Qt::QueuedConnection);
            break;
        case QAbstractSlider::SliderPageStepSub:
            QMetaObject::invokeMethod(
                this, [this] { Positionne(-std::max(1, m_rowsPerPage)); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    });
    // Horizontal scrolling only shifts the drawing; the rows are not read again.
    connect(m_hscroll, &QScrollBar::valueChanged, this, [this](int v) {
        m_hOffset = v;
        AffPage();
    });
    // Keys and mouse on the canvas reach eventFilter, and the window passes its focus to the
    // canvas.
    m_canvas->installEventFilter(this);
    m_canvas->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_canvas);
    ChangePolice(false);
}

// Unloads only a window that was loaded and not yet unloaded, so views, position and database are
// handled once.
frmQELListe::~frmQELListe()
{
    m_timer.stop();
    if (!m_unloaded && m_loaded)
        unloadWindow();
}

// Only stores the settings and reads the table's design; nothing is shown or queried until the
// first show. The type is cut to 10 characters and the table and parent names to 30. Without a
// database name, the list uses the company database and keeps the company code, which
// followCompanyOpened checks. A named database is opened here and closed on unload.
void frmQELListe::Init(const QString& TypeVue, const QString& NomDb, const QString& table,
    const QString& SqlDefaut, const QString& Boutons, core::ListOwner* Feuille, bool MultiSelect,
    bool BoutonsHoriz, bool ToutSelectionner, const QString& ParamType, const QString& Titre, int LargBouton,
    const QString& NomParent, const QString& NomFeuille, bool Simple, const Variant& ResVueIco,
    bool ForceCodeFormLiee, bool ForceSQLVueStd, int IconCreerIndex, bool /*ModeStat*/, bool GestionTotaux,
    int NumVueForcee)
{
    m_type = TypeVue.left(10);
    m_dbName = NomDb;
    m_table = table.left(30);
    m_sqlDefault = SqlDefaut;
    m_buttonString = Boutons;
    m_owner = Feuille;
    // An owner that is a QObject ties the list's life to its own.
    goesWith(dynamic_cast<QObject*>(Feuille));
    m_multiSelect = MultiSelect;
    m_horizontal = BoutonsHoriz;
    m_selectAll = ToutSelectionner;
    m_paramType = ParamType.isEmpty() ? m_type : ParamType;
    // A width under 10 means the default of 75.
    m_buttonWidth = LargBouton < 10 ? 75 : LargBouton;
    m_parentName = NomParent.left(30);
    m_ownerName = NomFeuille;
    m_simple = Simple;
    m_icon = ResVueIco;
    m_forceLinked = ForceCodeFormLiee;
    m_forceDefaultSql = ForceSQLVueStd;
    m_createIndex = IconCreerIndex;
    m_totalsButton = GestionTotaux;
    m_forcedView = NumVueForcee;
    if (m_dbName.isEmpty()) {
        m_db = core::dataAccessSettings().companyDatabase;
        m_companyCode = core::programState().companyCode;
    } else {
        m_db = core::OpenDatabase(m_dbName);
        m_ownDatabase = true;
    }
    m_keyFields.clear();
    m_title = Titre;
    // Key fields come from the table's primary index, and the title, when none is given, from its
    // "NomClair" property. A table whose design cannot be read leaves no key fields and the table
    // name as title.
    if (m_db) {
        try {
            const dao::TableDef& def = m_db->tableDef(m_table);
            for (const dao::Index& x : def.Indexes)
                if (x.Primary)
                    for (const dao::IndexField& f : x.Fields)
                        m_keyFields.push_back(f.Name);
            if (m_title.isEmpty()) {
                if (const dao::Property* p = dao::findProperty(def.Properties, QStringLiteral("NomClair")))
                    m_title = p->Value.toString();
            }
        } catch (const vb::RuntimeError&) {
        }
    }
    if (m_title.isEmpty())
        m_title = m_table;
    setWindowTitle(m_title);
    BtnStat->setVisible(m_totalsButton);
    lblMarques->setVisible(m_multiSelect);
}

QWidget* frmQELListe::listOwner() const
{
    return dynamic_cast<QWidget*>(m_owner);
}

// When the holder is destroyed, the owner pointer is cleared at once so no later call reaches it.
// The close is left to the event loop, outside the destruction.
void frmQELListe::goesWith(QObject* holder)
{
    if (!holder || holder == this)
        return;
    connect(holder, &QObject::destroyed, this, [this] {
        m_owner = nullptr;
        QTimer::singleShot(0, this, [this] {
            if (!m_unloaded)
                closeFromProgram();
        });
    });
}

QString frmQELListe::GetChampFromOrderBy() const
{
    return FirstOrderItem(m_parts.rest);
}

// Looks in the company database's SysVues, not in the list's own database; any run-time error
// answers false.
bool frmQELListe::ISChampsExist(const QString& field) const
{
    try {
        const auto db = core::dataAccessSettings().companyDatabase;
        return db && db->tableExists(QStringLiteral("SysVues"))
            && db->tableDef(QStringLiteral("SysVues")).field(field);
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

// Moves to the current absolute position and reads the first field. A position that cannot be
// reached, or a row whose field cannot be read, gives false.
bool frmQELListe::EnregValide() const
{
    if (!gotoPosition(absolutePosition()))
        return false;
    try {
        m_rcs->value(0);
        return true;
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

bool frmQELListe::IsVueUpdatable() const
{
    return m_rcs && m_rcs->Updatable();
}

// ---- loading and the first activation ----

void frmQELListe::showEvent(QShowEvent* event)
{
    // Only the first show loads. The first activation is queued so the window is on the screen
    // before a view runs, and it is skipped when loading closed the list.
    QWidget::showEvent(event);
    if (!m_loaded) {
        loadWindow();
        if (m_unloaded)
            return;
        QMetaObject::invokeMethod(
            this, [this] { firstActivation(); }, Qt::QueuedConnection);
    }
}

// The order matters: the buttons exist before the view tables are checked, and openViewTables may
// unload the window. The owner hears Loaded only once font, position and layout are in place. The
// icon is shown only for a value that is non-null, non-blank and not "0".
void frmQELListe::loadWindow()
{
    m_loaded = true;
    createButtons();
    openViewTables();
    if (m_unloaded)
        return;
    ChangePolice(true);
    restorePosition();
    layoutControls();
    notifyOwner(core::listcode::Loaded);
    if (!m_icon.isNull() && !m_icon.isEmpty() && !vb::CStr(m_icon).trimmed().isEmpty()
        && vb::CStr(m_icon).trimmed() != QLatin1String("0")) {
        ListeIco = new QLabel(m_buttonPanel);
        ListeIco->setObjectName(QStringLiteral("ListeIco"));
        ListeIco->setPixmap(QPixmap(vb::CStr(m_icon)));
        ListeIco->show();
    }
}

// Tries the forced view when one is given, then the type's default view (-1), then its built-in
// view (-2); when none opens, the list closes. A built-in view without its row is painted first.
// Its row is stored on a queued call, after which the owner hears FirstView.
void frmQELListe::firstActivation()
{
    if (m_activated || m_unloaded)
        return;
    m_activated = true;
    BtnIco[3]->setVisible(m_createIndex != 0);
    updateIcons();
    bool shown = m_forcedView != -1 && SetVue(m_forcedView);
    if (!shown)
        shown = SetVue(-1);
    if (!shown)
        shown = SetVue(-2);
    if (!shown) {
        closeFromProgram();
        return;
    }
    fitToColumns();
    if (m_builtInPending) {
        // The first list of its type: its page reaches the screen before its view row is
        // written, a commit flushed to the disk.
        if (windowHandle() && windowHandle()->isExposed())
            repaint();
        // Whatever needs the row before this call (another view, the close) stores it first.
        m_builtInShown = true;
        m_builtInLook = presentation();
        // The statement as typed and as run, joined by a NUL character so the pair compares as one
        // string in storeBuiltInView.
        m_builtInStatement = m_sqlText + QChar(0) + m_executedSql;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // If another path has stored the row already, the flag is clear and the owner is
                // only told.
                if (!m_unloaded && (!m_builtInShown || storeBuiltInView()))
                    notifyOwner(core::listcode::FirstView);
            },
            Qt::QueuedConnection);
        return;
    }
    notifyOwner(core::listcode::FirstView);
}

// Clears both flags first, so the calls it makes (SetVue, EnregPropListe) do not come back here.
// The row is sought by type with an empty name. When missing, it is added with the default
// statement, modifiable and default, then sought again so its ID can be read. Returns false when
// the window is unloaded without a stored row, or when switching to another station's row fails.
bool frmQELListe::storeBuiltInView()
{
    // Shown from its default statement; the row stored now is the one it would have read.
    m_builtInPending = m_builtInShown = false;
    bool stored = false;
    bool theirs = false;
    int id = -1;
    QString theirSql;
    Variant theirModifiable;
    ViewPresentation theirLook;
    try {
        auto views = m_db->OpenRecordset(QStringLiteral("SysVues"), dao::dbOpenTable);
        views->setIndex(QStringLiteral("TypeVue"));
        views->Seek(QStringLiteral("="), m_type, QString());
        // Another station may have stored it meanwhile: its row is the view.
        theirs = !views->NoMatch();
        if (theirs) {
            const ViewRecord row = ReadViewRecord(*views);
            theirSql = row.sql;
            theirModifiable = views->value(QStringLiteral("Modifiable"));
            theirLook = LookOfView(row);
        } else {
            views->AddNew();
            views->setValue(QStringLiteral("TypeVue"), Variant(m_type));
            views->setValue(QStringLiteral("Table"), Variant(m_table));
            views->setValue(QStringLiteral("Nom"), Variant(QString()));
            views->setValue(QStringLiteral("Sql"), Variant(m_sqlDefault));
            views->setValue(QStringLiteral("Modifiable"), Variant(true));
            views->setValue(QStringLiteral("Défaut"), Variant(true));
            // A failed write cancels the new row, leaving no match, so stored stays false.
            if (core::UpdateRecord(*views) == core::WriteOk)
                views->Seek(QStringLiteral("="), m_type, QString());
            else
                views->CancelUpdate();
        }
        // The row counts as stored only when no edit is pending and the recordset stands on the
        // type's row.
        if (views->EditMode() == dao::dbEditNone && !views->NoMatch()) {
            id = int(views->value(QStringLiteral("ID")).toLong());
            stored = true;
        }
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("Liste (VUE)"));
    }
    // Refused (its message given): the list already shown stays on its default statement.
    if (!stored)
        return !m_unloaded;
    if (theirs) {
        // Their row is the view. What the user changed since the first paint stays on the screen
        // and goes into their row as a change to a stored view does; our made-up look does not.
        const bool looksChanged = !SameLook(presentation(), m_builtInLook);
        m_presentationModified = looksChanged;
        // If the window is closing, or the user changed the look or the statement, their row is
        // adopted by ID without being read again, so what the user sees stays. Otherwise the list
        // switches to their view outright.
        if (m_unloaded || looksChanged || m_sqlText + QChar(0) + m_executedSql != m_builtInStatement) {
            m_viewId = id;
            m_viewModifiable = theirModifiable.isNull() || vb::CBool(theirModifiable);
            // The columns on the screen are those of our statement: a later change of the look
            // stores it with them, or keeps their entries where the user changed nothing.
            m_viewSqlRead = theirSql;
            // If their statement differs from ours, the columns are marked modified, so a later
            // save writes ours. With the same statement, their look is kept to use when nothing is
            // changed.
            if (!m_forceDefaultSql && theirSql != m_sqlDefault)
                m_columnsModified = true;
            else
                m_theirLook = theirLook;
            if (m_unloaded && m_presentationModified)
                EnregPropListe();
            return true;
        }
        if (!SetVue(id)) {
            closeFromProgram();
            return false;
        }
        return true;
    }
    // Our own row holds the default statement, and a look changed meanwhile is written into it.
    m_viewId = id;
    m_viewSqlRead = m_sqlDefault;
    if (m_presentationModified)
        EnregPropListe();
    return true;
}

void frmQELListe::settleBuiltInView()
{
    if (m_builtInShown && !m_unloaded)
        storeBuiltInView();
}

// Example: a last column ending at 500 at zoom 120 needs ceil(600) + 2 = 602 pixels. With a canvas
// 400 wide, the window's place grows by 202 before PlaceWindow applies it.
void frmQELListe::fitToColumns()
{
    // A list without a place of its own opens wide enough for its columns, within its area.
    if (m_placeStored || m_columns.empty())
        return;
    const double zoom = double(zoom100()) / 100.0;
    const int columns = int(std::ceil(m_columns.back().right * zoom)) + 2;
    if (columns <= m_canvas->width())
        return;
    QRect place = core::WindowPlace(this);
    place.setWidth(place.width() + columns - m_canvas->width());
    core::PlaceWindow(this, place);
}

// On becoming active again after losing activation, the table is polled. When that did not rebuild
// the rows, the display is brought in line and the page redrawn.
void frmQELListe::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !m_activated)
        return;
    if (!isActiveWindow()) {
        m_wasDeactivated = true;
        return;
    }
    if (m_wasDeactivated) {
        m_wasDeactivated = false;
        if (!TestRecordCount()) {
            SynchroAff(true);
            AffPage();
        }
    }
}

void frmQELListe::openViewTables()
{
    if (!m_db) {
        closeFromProgram();
        return;
    }
    // Makes at most two attempts to create the tables; when they are still missing afterwards, the
    // list closes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_db->tableExists(QStringLiteral("SysVues"))
            && m_db->tableExists(QStringLiteral("SysPositListes")))
            break;
        // Created once; a read-only company that cannot hold them closes the list.
        CreateViewTables(*m_db);
    }
    if (!m_db->tableExists(QStringLiteral("SysVues"))
        || !m_db->tableExists(QStringLiteral("SysPositListes"))) {
        closeFromProgram();
        return;
    }
    // m_builtInPending records that the type has no row with an empty name; any run-time error
    // here closes the list.
    try {
        auto views = m_db->OpenRecordset(QStringLiteral("SysVues"), dao::dbOpenTable);
        views->setIndex(QStringLiteral("TypeVue"));
        views->Seek(QStringLiteral("="), m_type, QString());
        // Without its row the type shows its default statement first and stores the row after.
        m_builtInPending = views->NoMatch();
    } catch (const vb::RuntimeError&) {
        closeFromProgram();
    }
}

// Picks a view by ID (>= 0, which must belong to this type, compared without case), the type's
// default (-1) or its built-in row (-2), and runs its statement. The previous settings are kept
// and restored when the new statement fails, so the list stays on the view it showed. Returns
// false when no row is found, the statement fails or a run-time error occurs.
bool frmQELListe::SetVue(int viewId)
{
    if (!m_db)
        return false;
    // A built-in view waiting for its row is stored first; when that fails or closes the window,
    // nothing is switched.
    if (m_builtInShown && (!storeBuiltInView() || m_unloaded))
        return false;
    // The look of the view being left is saved before the new one is read.
    if (m_presentationModified)
        EnregPropListe(false, true);
    try {
        auto views = m_db->OpenRecordset(QStringLiteral("SysVues"), dao::dbOpenTable);
        bool found = false;
        if (viewId >= 0) {
            views->setIndex(QStringLiteral("Primaire"));
            views->Seek(QStringLiteral("="), viewId);
            found = !views->NoMatch()
                && views->value(QStringLiteral("TypeVue")).toString().compare(m_type, Qt::CaseInsensitive)
                    == 0;
        } else if (viewId == -1) {
            views->setIndex(QStringLiteral("Défaut"));
            views->Seek(QStringLiteral("="), m_type, true);
            found = !views->NoMatch();
        } else {
            views->setIndex(QStringLiteral("TypeVue"));
            views->Seek(QStringLiteral("="), m_type, QString());
            found = !views->NoMatch();
        }
        // The built-in view not stored yet: its default statement, nothing else.
        const bool pending = !found && viewId == -2 && m_builtInPending;
        if (!found && !pending)
            return false;
        auto value = [&](const char* f) {
            if (pending)
                return f == std::string_view("Sql") ? Variant(m_sqlDefault) : Variant::null();
            return views->value(QString::fromUtf8(f));
        };
        auto text = [&](const char* f) {
            const Variant v = value(f);
            return v.isNull() ? QString() : v.toString();
        };
        // Kept to stay on the previous view when the new one's statement fails.
        const QString oldName = m_viewName, oldWidths = m_viewWidths, oldTitles = m_viewTitles,
                      oldFormats = m_viewFormats, oldTotalisable = m_viewTotalisable;
        const std::vector<ColourRule> oldRules = m_rules;
        const int oldFixed = m_fixedColumns, oldLines = m_linesPerRecord;
        const QString oldFilter = m_filter, oldTitle = windowTitle();
        // A row with no name is the built-in view, shown as "Standard".
        const bool builtIn = text("Nom").isEmpty();
        const QString name = builtIn ? QStringLiteral("Standard") : text("Nom");
        const int id = pending ? -1 : int(value("ID").toLong());
        m_viewWidths = text("Largeurs");
        m_viewTitles = text("Titres");
        m_viewFormats = text("Formats");
        m_viewTotalisable = text("TotalisableCol");
        m_rules = ParseColourRules(text("Couleurs"));
        const Variant fixed = value("ColFixe");
        m_fixedColumns = fixed.isNull() ? 0 : int(fixed.toLong());
        const Variant lines = value("nLigParEnreg");
        m_linesPerRecord = lines.isNull() ? 1 : int(lines.toLong());
        // Lines per record outside 1..20 fall back to 1.
        if (m_linesPerRecord < 1 || m_linesPerRecord > 20)
            m_linesPerRecord = 1;
        const Variant modifiable = value("Modifiable");
        const QString storedSql = text("Sql");
        // Forcing the default statement applies only to the built-in view; m_viewSqlRead still
        // records the stored one.
        const QString sql = builtIn && m_forceDefaultSql ? m_sqlDefault : storedSql;
        // The SysVues recordset is closed before the statement runs.
        views.reset();
        m_filter.clear();
        // The built-in view has no name of its own to show.
        setWindowTitle(builtIn ? m_title : m_title + QStringLiteral(" : ") + name);
        ChangePolice(false);
        // m_entriesSet tells SetSql that the entries come from the view row and must not be
        // captured from the columns shown. buildColumns sets m_madeUp when it invents a title or
        // width, and a made-up look is saved at once.
        m_entriesSet = true;
        m_madeUp = false;
        if (!SetSql(sql)) {
            m_viewName = oldName;
            m_viewWidths = oldWidths;
            m_viewTitles = oldTitles;
            m_viewFormats = oldFormats;
            m_viewTotalisable = oldTotalisable;
            m_rules = oldRules;
            m_fixedColumns = oldFixed;
            m_linesPerRecord = oldLines;
            m_filter = oldFilter;
            setWindowTitle(oldTitle);
            ChangePolice(false);
            return false;
        }
        m_viewName = name;
        m_viewId = id;
        m_viewSqlRead = storedSql;
        m_theirLook.reset();
        m_viewModifiable = modifiable.isNull() || vb::CBool(modifiable);
        m_defaultSqlInUse = SelectsEveryField(m_sqlText);
        m_columnsModified = false;
        m_presentationModified = m_madeUp;
        // A new view starts without criteria or filter parameters.
        m_criteria.clear();
        m_filterParameters.clear();
        updateIcons();
        PrepareRecherche(-2);
        if (m_presentationModified)
            EnregPropListe();
        return true;
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

// ---- the statement ----

bool frmQELListe::openRecordset(const QString& sql, QString& error, int& errorNumber)
{
    // Checks only the translated text: a statement that is not a single read-only one is refused
    // with number 3129 before anything runs. On any failure the previous recordset stays in place.
    // The time taken goes to m_queryTime, which the polling uses.
    try {
        // Views are shared: their text runs as one statement that reads and never writes.
        const QString translated = m_db->prepareDialect(sql);
        if (!m_db->connection().isSingleReadOnly(translated))
            throw vb::RuntimeError(3129, QStringLiteral("Une liste n'exécute qu'une requête de sélection."));
        QElapsedTimer t;
        t.start();
        auto rs = m_db->OpenRecordset(sql, dao::dbOpenDynaset);
        m_queryTime = double(t.nsecsElapsed()) / 1e9;
        m_rcs = std::move(rs);
        return true;
    } catch (const vb::RuntimeError& e) {
        error = e.description();
        errorNumber = e.number();
        return false;
    }
}

// Runs a statement, the default one when the text is empty. Its declared parameters and those of
// the filter are asked together through m_askParameters; no callback, or a cancel, returns false
// without touching the list. The statement is composed with the principal clause and the filter.
// On success the columns, colour rules, counting, positions and sort column are rebuilt.
bool frmQELListe::SetSql(const QString& txt, bool flagTriChpsCalc)
{
    if (!m_db)
        return false;
    // The entries of the current columns are captured before they are rebuilt, unless SetVue just
    // set them from a view row.
    if (!m_entriesSet)
        captureEntries();
    m_entriesSet = false;
    m_sqlText = txt.trimmed().isEmpty() ? m_sqlDefault : txt;
    QString text = NormaliseListSql(m_sqlText);
    SqlClauses parts = SplitSqlClauses(text);
    QString filter = m_filter;
    QString declarations = parts.parameters;
    if (!m_filterParameters.isEmpty())
        declarations += (declarations.isEmpty() ? QString() : QStringLiteral(", ")) + m_filterParameters;
    if (!declarations.isEmpty()) {
        std::vector<QueryParameter> parameters = ParseParameterDeclarations(declarations);
        const QString caption = QStringLiteral("Paramètres de \"") + m_title + QLatin1Char('"');
        if (!parameters.empty() && (!m_askParameters || !m_askParameters(caption, parameters)))
            return false;
        text = SubstituteQueryParameters(text, parameters);
        if (!filter.isEmpty())
            filter = SubstituteQueryParameters(QStringLiteral("SELECT ") + filter, parameters).mid(7);
        parts = SplitSqlClauses(text);
    }
    QString sql = ComposeSqlListe(m_db.get(), parts, m_principal, filter, m_table);
    // The DISTINCTROW request from AddWhere applies to this run only.
    if (m_distinctRow) {
        sql = InsertDistinctRow(sql);
        m_distinctRow = false;
    }
    notifyOwner(core::listcode::BeforeQuery);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    int number = 0;
    bool ok = openRecordset(sql, error, number);
    // On error number 3117, the statement runs once more only when RewriteMemoOrderBy changed its
    // clauses.
    if (!ok && number == 3117 && RewriteMemoOrderBy(*m_db, parts, m_table)) {
        sql = JoinSqlClauses(parts);
        ok = openRecordset(sql, error, number);
    }
    QApplication::restoreOverrideCursor();
    if (!ok) {
        core::ShowMessage(QStringLiteral("!#Erreur dans la formulation de la requête :\r\rRéférence ")
                + QString::number(number) + QLatin1Char('\r') + error,
            QStringLiteral("Exécution de requête"));
        return false;
    }
    m_executedSql = sql;
    m_parts = parts;
    buildColumns();
    PrepareColourRules(m_rules, m_db.get(), m_rcs->Fields(), m_table);
    NouveauRecordset();
    m_top = 0;
    m_cursorLine = 0;
    m_hOffset = 0;
    m_totals.clear();
    const SortKey key = SortKeyFromOrderBy(m_db.get(), m_parts.rest, m_table);
    if (key.known)
        m_sortDescending = key.descending;
    // With flagTriChpsCalc the caller keeps its own sort column. Otherwise the first
    // non-calculated column whose source table and field match the ORDER BY key is marked, or
    // none.
    if (!flagTriChpsCalc) {
        m_sortColumn = -1;
        if (key.known)
            for (size_t i = 0; i < m_columns.size(); ++i) {
                const dao::Field& f = m_rcs->Fields()[size_t(m_columns[i].field)];
                if (!m_columns[i].calculated && f.SourceField.compare(key.field, Qt::CaseInsensitive) == 0
                    && f.SourceTable.compare(key.table, Qt::CaseInsensitive) == 0) {
                    m_sortColumn = int(i);
                    break;
                }
            }
    }
    updateButtonStates();
    if (m_totalsShown)
        CalculTotaux();
    AffPage();
    AffPosition();
    return true;
}

// Makes one column per field of the recordset, taking width, title, format and totalisable from
// the view's entries by position. A missing title or width is made up and sets m_madeUp. Widths
// are kept unzoomed and laid end to end, each column's left being the previous one's right.
void frmQELListe::buildColumns()
{
    m_columns.clear();
    const QStringList widths = SplitViewEntries(m_viewWidths);
    const QStringList titles = SplitViewEntries(m_viewTitles);
    const QStringList formats = SplitViewEntries(m_viewFormats);
    const QStringList totalisable = SplitViewEntries(m_viewTotalisable);
    auto entry = [](const QStringList& list, int i) { return i < list.size() ? list[i] : QString(); };
    const QFontMetrics fm(font());
    const double zoom = double(zoom100()) / 100.0;
    double left = 0;
    const auto& fields = m_rcs->Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const dao::Field& f = fields[i];
        ListColumn c;
        c.field = int(i);
        c.type = f.Type;
        c.title = entry(titles, int(i));
        c.calculated = f.SourceField.isEmpty();
        if (c.title.isEmpty()) {
            m_madeUp = true;
            c.title = c.calculated ? f.Name
                                   : GetFieldCaption(*m_db, m_table,
                                       QLatin1Char('[') + f.SourceTable + QStringLiteral("].[") + f.SourceField
                                           + QLatin1Char(']'));
            // A caption that is empty or still in brackets means none was found, so the field name
            // is shown.
            if (c.title.isEmpty() || c.title.startsWith(QLatin1Char('[')))
                c.title = f.Name;
        }
        c.format = entry(formats, int(i));
        if (c.format.compare(QStringLiteral("Défaut"), Qt::CaseInsensitive) == 0)
            c.format.clear();
        // The column just added gets its type's default format when it has none.
        if (int(i) == m_addedColumn && c.format.isEmpty())
            c.format = DefaultFieldFormat(f.Type);
        if (c.calculated) {
            if (!ParseSelectList(m_parts.select, int(i), &c.expression))
                c.expression = jet::JetQuote::name(f.Name).value_or(f.Name);
            else if (f.Type == dao::dbDouble || f.Type == dao::dbLong || f.Type == 0) {
                // A computed column read without its type shows as its expression's type.
                if (const int inferred = InferExpressionType(m_db.get(), c.expression, m_table))
                    c.type = inferred;
            }
        } else {
            c.expression = jet::JetQuote::name(f.SourceTable).value_or(f.SourceTable) + QLatin1Char('.')
                + jet::JetQuote::name(f.SourceField).value_or(f.SourceField);
        }
        const QString t = entry(totalisable, int(i)).trimmed();
        // With no stored entries, only currency columns total; otherwise "True", "-1" or "Vrai"
        // mark a column.
        if (m_viewTotalisable.isEmpty())
            c.totalisable = f.Type == dao::dbCurrency;
        else
            c.totalisable = t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0
                || t == QLatin1String("-1") || t.compare(QStringLiteral("Vrai"), Qt::CaseInsensitive) == 0;
        double width = vb::Val(entry(widths, int(i)));
        // Example at zoom 200: a sample 60 pixels wide plus 8, against a title 40 plus 8, gives 68
        // pixels, kept as 34.
        if (width <= 0) {
            m_madeUp = true;
            const int pixels = fm.horizontalAdvance(DefaultWidthSample(f.Type, f.Size)) + 8;
            width = std::max(double(pixels), double(fm.horizontalAdvance(c.title) + 8)) / zoom;
        }
        c.left = left;
        c.right = left + width;
        left = c.right;
        m_columns.push_back(c);
    }
}

void frmQELListe::updateButtonStates()
{
    // A table without a primary key needs no key in the rows, so everything the rights allow is
    // enabled.
    bool keyPresent = m_keyFields.empty();
    for (const QString& key : m_keyFields) {
        keyPresent = false;
        for (const dao::Field& f : m_rcs->Fields())
            if (f.SourceTable.compare(m_table, Qt::CaseInsensitive) == 0
                && f.SourceField.compare(key, Qt::CaseInsensitive) == 0)
                keyPresent = true;
    }
    // Gaps are skipped, check boxes follow only the key, and the Escape button is left as it is.
    for (const ListButtonEntry& b : m_buttons) {
        if (b.gap)
            continue;
        if (b.checkBox) {
            if (auto* c = m_coches[size_t(b.index)])
                c->setEnabled(keyPresent);
            continue;
        }
        auto* button = m_boutons[size_t(b.index)];
        if (!button || b.keyCode == ListButtonEntry::KeyEscape)
            continue;
        // A print needs no key of a row, only its right.
        const bool allowed
            = app::ListButtonAllowed(m_type, b.index) && (!b.isPrint() || app::ListPrintAllowed(m_type));
        button->setEnabled((keyPresent || b.isPrint()) && allowed);
    }
}

// Any criterion with a field turns the title suffix on; the suffix is taken off first so it never
// doubles. Only a changed WHERE clause rebuilds the rows and tells the owner RowChanged, but the
// filter's parameters are stored either way.
void frmQELListe::TraiteFiltre(const std::vector<SelectionCriterion>* criteria)
{
    m_criteria = criteria ? *criteria : std::vector<SelectionCriterion>();
    bool active = false;
    for (const SelectionCriterion& c : m_criteria)
        active = active || !c.field.trimmed().isEmpty();
    const QString suffix = QStringLiteral(" [Filtre en cours...]");
    QString title = windowTitle();
    if (title.endsWith(suffix))
        title.chop(suffix.size());
    setWindowTitle(active ? title + suffix : title);
    QString where;
    QString parameters;
    if (criteria && m_db) {
        // Without a FROM part of its own, the table alone is the source for the clause.
        QString from = m_parts.from.isEmpty() ? m_table : m_parts.from;
        where = BuildWhereClause(m_db.get(), m_criteria, parameters, from, m_table).trimmed();
    }
    m_filterParameters = parameters;
    updateIcons();
    if (where == m_filter)
        return;
    m_filter = where;
    updateIcons();
    RegenereRcs(m_principal);
    notifyOwner(core::listcode::RowChanged);
}

// Sets both the clause in use and the base that AddWhere builds on.
void frmQELListe::AddWherePrincipal(const QString& clause)
{
    m_principal = clause;
    m_principalSaved = clause;
}

// Adds a clause to the base, never to the previous addition: base "A=1" with "B=2" gives "(A=1)
// AND B=2", and an empty clause leaves the base alone. The rows are rebuilt at once only for a
// visible window with a recordset; otherwise the next SetSql uses the clause.
void frmQELListe::AddWhere(const QString& clause, bool distinctRow)
{
    QString where;
    if (!m_principalSaved.isEmpty() && !clause.isEmpty())
        where = QLatin1Char('(') + m_principalSaved + QStringLiteral(") AND ") + clause;
    else
        where = m_principalSaved.isEmpty() ? clause : m_principalSaved;
    if (distinctRow)
        m_distinctRow = true;
    m_principal = where;
    if (isVisible() && m_rcs)
        RegenereRcs(where);
}

// ---- counting and polling ----

void frmQELListe::NouveauRecordset()
{
    // Restarts counting for a new or requeried recordset. It sets the count statement, the
    // counting interval, the hidden refresh button, the grey count, the cleared marks and the
    // write stamps that polling compares against.
    m_counter.restart();
    m_counted = 0;
    m_countSql.clear();
    try {
        QString uncounted = m_executedSql;
        // GROUP BY is sought in the remaining clauses, and DISTINCT, DISTINCTROW and TOP in the
        // whole statement. Such statements cannot be counted from their FROM and WHERE alone.
        const bool grouped = ScanSqlToken(m_parts.rest, u"GROUP BY", 0, true) >= 0
            || ScanSqlToken(uncounted, u"DISTINCT", 0, true) >= 0
            || ScanSqlToken(uncounted, u"DISTINCTROW", 0, true) >= 0
            || ScanSqlToken(uncounted, u"TOP", 0, true) >= 0;
        if (!grouped) {
            // Only the rows matter, not their columns.
            uncounted = QStringLiteral("SELECT 1 FROM ") + m_parts.from;
            if (!m_parts.where.isEmpty())
                uncounted += QStringLiteral(" WHERE ") + m_parts.where;
        } else {
            // Otherwise the count uses the statement as run, cut before any ORDER BY after its
            // FROM.
            const int order
                = ScanSqlToken(uncounted, u"ORDER BY", ScanSqlToken(uncounted, u"FROM", 0, true), true);
            if (order > 0)
                uncounted.truncate(order);
        }
        m_countSql = m_db->prepareDialect(uncounted);
        // A count that would not be a single read-only statement is left empty, which makes
        // countUpTo count through the recordset.
        if (!m_db->connection().isSingleReadOnly(
                QStringLiteral("SELECT count(*) FROM (") + m_countSql + QLatin1Char(')')))
            m_countSql.clear();
    } catch (const vb::RuntimeError&) {
    }
    m_timer.setInterval(RowCounter::CountingInterval);
    btnRefresh->setVisible(false);
    lblAffTotal->clear();
    lblAffTotal->setStyleSheet(QStringLiteral("color: #808080"));
    m_marks.clear(m_selectAll);
    AffNbrMarques();
    m_writesRead = tableWrites();
    m_othersRead = othersCommits();
    m_timer.start();
}

// While counting, each tick asks for step more rows than already counted, and finding fewer, or an
// error, ends the count. Example: 1000 counted with a step of 500 asks for 1500; finding 1320 ends
// the count at 1320. After counting, a visible refresh button blinks; otherwise the table is
// polled.
void frmQELListe::timerTick()
{
    // Handlers trap run-time errors and go on.
    try {
        if (!m_rcs || m_unloaded)
            return;
        if (m_counter.counting()) {
            const bool end = m_counter.tick([this](long step) {
                const long limit = m_counted + step;
                const long counted = countUpTo(limit);
                if (counted < 0)
                    return true;
                m_counted = counted;
                return counted < limit;
            });
            if (end)
                LectureTerminee();
            else
                lblAffTotal->setText(QString::number(m_counted));
            return;
        }
        if (btnRefresh->isVisible()) {
            m_refreshPicture = 1 - m_refreshPicture;
            btnRefresh->setDown(m_refreshPicture == 1);
            return;
        }
        TestRecordCount();
    } catch (const vb::RuntimeError&) {
    }
}

void frmQELListe::LectureTerminee()
{
    m_counter.finish();
    // The timer now runs at the polling interval. The table's own row count, from a table
    // recordset or else from CountRecords, goes to the counter for polling.
    m_timer.setInterval(RowCounter::PollingInterval);
    lblAffTotal->setStyleSheet(QStringLiteral("color: black"));
    lblAffTotal->setText(QString::number(m_counted));
    try {
        if (!m_tableRcs)
            m_tableRcs = m_db->OpenRecordset(m_table, dao::dbOpenTable);
        m_counter.setTableCount(m_tableRcs->RecordCount());
    } catch (const vb::RuntimeError&) {
        m_counter.setTableCount(core::CountRecords(m_table));
    }
    AffPosition();
    if (m_marks.inverted())
        AffNbrMarques();
}

// Returns true only when the rows were rebuilt. Nothing is polled while counting or while the
// refresh button is showing.
bool frmQELListe::TestRecordCount()
{
    if (!m_rcs || m_counter.counting() || btnRefresh->isVisible())
        return false;
    long count = 0;
    try {
        if (!m_tableRcs)
            m_tableRcs = m_db->OpenRecordset(m_table, dao::dbOpenTable);
        count = m_tableRcs->RecordCount();
    } catch (const vb::RuntimeError&) {
        return false;
    }
    // A write of the program to the list's table, from whatever window, may change what the rows
    // show; it is read once committed, and never beneath an owner still working on the list. So
    // may another station's commit to the file, though it adds no row.
    const qint64 writes = tableWrites();
    // Writes are looked at only with connection level 0 and no owner call running; otherwise the
    // last commit count is kept and nothing counts as written.
    const bool settled = m_db->connection().level() == 0 && m_ownerCalls == 0;
    const qint64 others = settled ? othersCommits() : m_othersRead;
    const bool written = settled && (writes != m_writesRead || others != m_othersRead);
    // The counter decides from the table count, the query time, whether rows are marked, printing
    // and the writes. After a rebuild the stamps are read again. When the button is offered, the
    // values just compared are kept, so the same writes do not offer it twice.
    switch (m_counter.poll(count, m_queryTime, m_marks.any(countedRows()), m_printing, written)) {
    case RowCounter::Change::None:
        return false;
    case RowCounter::Change::Rebuild:
        RegenereRcs();
        m_writesRead = tableWrites();
        m_othersRead = othersCommits();
        return true;
    case RowCounter::Change::ShowRefresh:
        m_writesRead = writes;
        m_othersRead = others;
        btnRefresh->setVisible(true);
        m_refreshPicture = 0;
        return false;
    }
    return false;
}

qint64 frmQELListe::tableWrites() const
{
    // The engine's count of rows written to the table through the program's connection (and of
    // the writes it could not tell apart): committed or not, it only grows.
    const dao::Connection::WriteStamp stamp = m_db->connection().writeStamp(m_db->schema().toUtf8(), m_table.toUtf8());
    return stamp.tableWrites + stamp.untold;
}

qint64 frmQELListe::othersCommits()
{
    // The engine's count of the commits other connections made to the list's file: another
    // station's change of a row leaves the table's count as it was.
    try {
        dao::Stmt s = m_db->connection().prepareKept(QStringLiteral("PRAGMA \"%1\".data_version").arg(m_db->schema()));
        return s.step() ? s.columnInt(0) : -1;
    } catch (const vb::RuntimeError&) {
        return m_othersRead;
    }
}

// The larger of the counted rows and the recordset's own count.
long frmQELListe::countedRows() const
{
    if (!m_rcs)
        return 0;
    return std::max(m_counted, long(m_rcs->RecordCount()));
}

// A limit of -1 counts every row. The count runs as count(*) over the count statement with LIMIT
// inside it, so at most limit rows are counted. Without a count statement, or when it fails, the
// recordset moves to row limit - 1 (or to its last row) and back, and the smaller of limit and its
// count is returned. Returns -1 when that fails too.
long frmQELListe::countUpTo(long limit)
{
    // Counting reads no row into the list's recordset: its memory follows the rows shown, and
    // each count is one statement, so the engine's read lock is gone between ticks.
    try {
        if (m_countSql.isEmpty())
            throw vb::RuntimeError(3001, {});
        dao::Stmt s = m_db->connection().prepare(QStringLiteral("SELECT count(*) FROM (") + m_countSql
            + (limit >= 0 ? QStringLiteral(" LIMIT ") + QString::number(limit) : QString())
            + QLatin1Char(')'));
        s.step();
        return long(s.columnInt(0));
    } catch (const vb::RuntimeError&) {
        // Counting through the list's own recordset instead.
        try {
            const long current = absolutePosition();
            if (limit < 0)
                m_rcs->MoveLast();
            else if (!gotoPosition(limit - 1))
                m_rcs->MoveLast();
            gotoPosition(current);
            return std::min(limit < 0 ? LONG_MAX : limit, long(m_rcs->RecordCount()));
        } catch (const vb::RuntimeError&) {
            return -1;
        }
    }
}

// A count still running is finished at once over every row.
long frmQELListe::NbrTotal()
{
    if (!m_rcs)
        return 0;
    if (m_counter.counting()) {
        const long all = countUpTo(-1);
        if (all >= 0)
            m_counted = all;
        LectureTerminee();
    }
    return m_counted;
}

// Only lists on the company database follow it: another company, or none, closes the list. A new
// database object for the same company replaces the old one, with the table recordset dropped and
// the rows rebuilt.
void frmQELListe::followCompanyOpened()
{
    if (m_companyCode.isEmpty() || m_unloaded)
        return;
    const std::shared_ptr<dao::Database> company = core::dataAccessSettings().companyDatabase;
    if (m_companyCode.compare(core::programState().companyCode, Qt::CaseInsensitive) != 0 || !company) {
        close();
        return;
    }
    if (company == m_db)
        return;
    m_db = company;
    m_tableRcs.reset();
    RegenereRcs(m_principal);
}

// Without an argument, the recordset is requeried and the current row found again by its key. With
// one, the argument becomes the principal clause and the statement runs again, starting from the
// first row.
void frmQELListe::RegenereRcs(const std::optional<QString>& newAddWhere)
{
    if (!m_rcs)
        return;
    m_rebuilding = true;
    // The current record's identity, to find it again after the rebuild.
    std::vector<Variant> savedKeys;
    long savedPosition = absolutePosition();
    if (!newAddWhere && !m_keyFields.empty()) {
        // Deleted rows are skipped forward to the first readable one.
        while (gotoPosition(savedPosition) && !EnregValide())
            ++savedPosition; // the row was deleted: the next one
        if (EnregValide())
            savedKeys = GetIDs();
    }
    if (!newAddWhere) {
        notifyOwner(core::listcode::BeforeQuery);
        try {
            m_rcs->Requery();
            m_tableRcs.reset();
        } catch (const vb::RuntimeError&) {
        }
        NouveauRecordset();
    } else {
        m_principal = *newAddWhere;
        const int line = m_cursorLine;
        if (!SetSql(m_sqlText))
            m_cursorLine = line;
    }
    m_top = 0;
    const int line = m_cursorLine;
    m_cursorLine = 0;
    if (!savedKeys.empty()) {
        // Searched around its old place only: a search from the first row would read the whole
        // list into memory. Rows rarely move far between two polls.
        constexpr long Reach = 500;
        long found = -1;
        // Each distance tries the position after, then the one before; at distance 0 both are the
        // same position.
        for (long d = 0; d <= Reach && found < 0; ++d)
            for (long pos : { savedPosition + d, savedPosition - d }) {
                if (pos < 0 || !gotoPosition(pos))
                    continue;
                try {
                    if (currentKeys() != savedKeys)
                        continue;
                } catch (const vb::RuntimeError&) {
                    continue;
                }
                found = pos;
                break;
            }
        if (found >= 0) {
            const int back = int(std::min<long>(line, found));
            m_top = found - back;
            m_cursorLine = back;
        }
    }
    AffPage();
    m_rebuilding = false;
    // m_rowReadings counts the rebuilds.
    ++m_rowReadings;
    AffPosition();
}

// ---- buttons and the owner ----

void frmQELListe::createButtons()
{
    m_buttons = ParseButtonString(m_buttonString);
    int x = m_horizontal ? 2 : 5;
    int y = m_horizontal ? 3 : 10;
    const int height = 25;
    // A column of buttons as wide as its longest check box caption: "LCR Papier" is read whole.
    int column = m_buttonWidth;
    // In a vertical column, every control takes the width of the widest check box caption when
    // that is wider than the button width.
    for (const ListButtonEntry& b : m_buttons)
        if (b.checkBox && !m_horizontal) {
            forms::StdCoche probe(m_buttonPanel);
            probe.setText(b.caption);
            column = std::max(column, probe.sizeHint().width());
        }
    for (const ListButtonEntry& b : m_buttons) {
        if (b.gap) {
            if (m_horizontal)
                x += 8;
            else
                y += height / 2;
            continue;
        }
        QWidget* control = nullptr;
        if (b.checkBox) {
            auto* c = new forms::StdCoche(m_buttonPanel);
            c->setObjectName(QStringLiteral("Coche"));
            c->setText(QString(b.caption).replace(QStringLiteral("&"), QStringLiteral("&")));
            // A check box starts ticked when its key name reads as a non-zero number.
            c->setValue(int(vb::Val(b.keyName)) != 0 ? 1 : 0);
            c->setFocusPolicy(Qt::NoFocus);
            const int index = b.index;
            connect(c, &forms::StdCoche::valueChanged, this, [this, index](int) { clickCheckBox(index); });
            m_coches[size_t(b.index)] = c;
            control = c;
        } else {
            auto* button = core::makeBouton(m_buttonPanel, b.buttonCaption(), b.index);
            const int index = b.index;
            connect(button, &forms::StdBout::clicked, this, [this, index] { pressButton(index); });
            m_boutons[size_t(b.index)] = button;
            control = button;
        }
        control->setGeometry(x, y, m_horizontal ? m_buttonWidth : column, height);
        control->show();
        if (m_horizontal)
            x += m_buttonWidth;
        else
            y += height;
    }
    // The views button shows unless the list is simple or has only standard buttons.
    btnVues->setVisible(!m_simple && !HasOnlyStandardButtons(m_buttons));
    if (m_horizontal)
        m_buttonPanel->setMinimumSize(x + 2, height + 6);
    else
        m_buttonPanel->setMinimumSize(column + 10, y + 10);
}

// Horizontal buttons go under the list by turning the outer layout top to bottom.
void frmQELListe::layoutControls()
{
    auto* outer = static_cast<QBoxLayout*>(layout());
    if (m_horizontal && outer->direction() != QBoxLayout::TopToBottom)
        outer->setDirection(QBoxLayout::TopToBottom);
}

// Indexes 0 to 20 read the array; anything else is null, as is an index without a button.
forms::StdBout* frmQELListe::button(int index) const
{
    return index >= 0 && index <= 20 ? m_boutons[size_t(index)] : nullptr;
}

forms::StdCoche* frmQELListe::checkBox(int index) const
{
    return index >= 0 && index <= 20 ? m_coches[size_t(index)] : nullptr;
}

// Indexes below 0, and the Escape button, skip the rights check. RowChanged is dropped for a
// hidden owner window unless ForceCodeFormLiee was set. Errors thrown by the owner are swallowed.
// m_ownerCalls counts calls in progress for TestRecordCount and is decremented only while the list
// still exists.
void frmQELListe::notifyOwner(int index)
{
    if (!m_owner)
        return;
    // A button's operation is refused alike on every path to the owner (the create icon, a key);
    // closing the list never is.
    if (index >= 0 && index != EscapeButtonIndex(m_buttons) && !app::CheckListButton(m_type, index))
        return;
    if (index == core::listcode::RowChanged) {
        if (auto* w = dynamic_cast<QWidget*>(m_owner); w && !w->isVisible() && !m_forceLinked)
            return;
    }
    // A window the owner opens may wait inside the call while the list is closed and deleted.
    QPointer<frmQELListe> self(this);
    ++m_ownerCalls;
    try {
        m_owner->FromQELListe(*this, m_type, index);
    } catch (const vb::RuntimeError&) {
    } catch (const std::exception&) {
    }
    if (self)
        --m_ownerCalls;
}

// Acts only for a visible button of the string that is enabled and allowed by its rights and print
// right; the Escape button skips the rights.
void frmQELListe::pressButton(int index)
{
    auto* b = button(index);
    if (!b || b->isHidden())
        return;
    const ListButtonEntry* entry = nullptr;
    for (const ListButtonEntry& s : m_buttons)
        if (!s.gap && !s.checkBox && s.index == index)
            entry = &s;
    if (!entry)
        return;
    // Refused here whatever pressed it (a button made enabled later, a key, a double click).
    if (entry->keyCode != ListButtonEntry::KeyEscape
        && (!app::CheckListButton(m_type, index) || (entry->isPrint() && !app::CheckListPrint(m_type))))
        return;
    if (!b->isEnabled())
        return;
    if (entry->dataFlag != 0)
        m_flagModif = true;
    // A print without marked rows first rebuilds the rows when data was changed or the refresh
    // button is showing, so it prints what is current.
    if (!m_marks.any(countedRows()) && entry->isPrint() && (m_flagModif || btnRefresh->isVisible()))
        RegenereRcs();
    m_canvas->setFocus();
    // The owner may set m_noUnload during the call to keep the list open after a closing button.
    m_noUnload = false;
    const bool closes = entry->closesList();
    // A window the owner opens may wait inside the call while the list is closed and deleted.
    QPointer<frmQELListe> self(this);
    notifyOwner(index);
    if (self && closes && !m_noUnload)
        closeFromProgram();
}

void frmQELListe::clickCheckBox(int index)
{
    if (isVisible())
        m_canvas->setFocus();
    notifyOwner(index);
}

// Marks the close as the program's, so closeEvent does not ask the owner; a hidden window is
// unloaded directly and a visible one closed.
bool frmQELListe::closeFromProgram()
{
    m_closeByProgram = true;
    if (!isVisible()) {
        if (!m_unloaded)
            unloadWindow();
        return true;
    }
    return close();
}

// A close by the user asks the owner as if Escape were pressed, and the owner setting m_noUnload
// refuses it.
void frmQELListe::closeEvent(QCloseEvent* event)
{
    if (!m_closeByProgram && m_owner && !m_unloaded) {
        m_noUnload = false;
        notifyOwner(EscapeButtonIndex(m_buttons));
        if (m_noUnload) {
            event->ignore();
            return;
        }
    }
    m_closeByProgram = false;
    if (!m_unloaded)
        unloadWindow();
    event->accept();
}

// The timer stops, then a pending built-in row and a changed look are stored. The position is
// saved while the database is still open, then the recordsets, clauses and own database go. The
// owner window is closed later, queued, unless it opened this list as a lookup, is the main
// window, has an open child window of this list or is hidden.
void frmQELListe::unloadWindow()
{
    m_unloaded = true;
    m_timer.stop();
    if (m_builtInShown)
        storeBuiltInView();
    if (m_presentationModified)
        EnregPropListe();
    if (QWidget::mouseGrabber() == m_canvas)
        m_canvas->releaseMouse();
    savePosition();
    if (auto* ownerWindow = dynamic_cast<QWidget*>(m_owner)) {
        auto& wm = core::WindowManager::instance();
        // A lookup gives the window that asked for it back, with what was typed there.
        const int entry = wm.table().entryOf(this);
        const bool lookup = entry >= 0 && wm.table().entry(entry).opener == ownerWindow;
        if (!lookup && ownerWindow != wm.mainWindow() && !wm.HasOpenChildWindow(this) && ownerWindow->isVisible())
            QMetaObject::invokeMethod(ownerWindow, "close", Qt::QueuedConnection);
    }
    m_rcs.reset();
    m_tableRcs.reset();
    m_principal.clear();
    m_principalSaved.clear();
    m_filter.clear();
    m_noUnload = m_printing = m_flagModif = false;
    if (m_ownDatabase)
        core::CloseDatabase(m_db);
    core::WindowClosed(this);
}

// ---- positions ----

QString frmQELListe::parentKey() const
{
    // In debug mode the key is the parent name alone. Otherwise it is the parent name and the
    // computer identifier (or the station number) joined by a NUL character, giving one place per
    // station.
    if (core::programState().debug)
        return m_parentName;
    QString id = core::stationState().computerIdentifier;
    if (id.isEmpty())
        id = core::stationState().stationNumber;
    return m_parentName + QChar(0) + id;
}

void frmQELListe::restorePosition()
{
    if (!m_db)
        return;
    try {
        auto rs = m_db->OpenRecordset(QStringLiteral("SysPositListes"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("ID"));
        // Tries the station's key first, then the bare parent name.
        rs->Seek(QStringLiteral("="), m_type, parentKey());
        if (rs->NoMatch())
            rs->Seek(QStringLiteral("="), m_type, m_parentName);
        if (rs->NoMatch())
            return;
        const QRect twips(int(rs->value(QStringLiteral("Left")).toLong()),
            int(rs->value(QStringLiteral("Top")).toLong()), int(rs->value(QStringLiteral("Width")).toLong()),
            int(rs->value(QStringLiteral("Height")).toLong()));
        const QRect px = core::WindowGeometry::twipsToPixels(twips, dpi(this));
        if (px.width() > 0 && px.height() > 0) {
            core::PlaceWindow(this, px);
            // A stored place stops fitToColumns from widening the window.
            m_placeStored = true;
        }
    } catch (const vb::RuntimeError&) {
    }
}

void frmQELListe::savePosition()
{
    // Nothing is saved for a minimized window or one never loaded, and the row always goes under
    // the station's key.
    if (!m_db || !m_loaded || isMinimized())
        return;
    try {
        const QRect twips = core::WindowGeometry::pixelsToTwips(core::WindowPlace(this), dpi(this));
        auto rs = m_db->OpenRecordset(QStringLiteral("SysPositListes"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("ID"));
        rs->Seek(QStringLiteral("="), m_type, parentKey());
        if (rs->NoMatch()) {
            rs->AddNew();
            rs->setValue(QStringLiteral("TypeVue"), Variant(m_type));
            rs->setValue(QStringLiteral("NomParent"), Variant(parentKey()));
        } else {
            rs->Edit();
        }
        rs->setValue(QStringLiteral("Left"), Variant(int32_t(twips.left())));
        rs->setValue(QStringLiteral("Top"), Variant(int32_t(twips.top())));
        rs->setValue(QStringLiteral("Width"), Variant(int32_t(twips.width())));
        rs->setValue(QStringLiteral("Height"), Variant(int32_t(twips.height())));
        rs->Update();
    } catch (const vb::RuntimeError&) {
        // A position that cannot be written is not worth a message.
    }
}

void frmQELListe::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int minimum = core::WindowGeometry::twipsToPixels(MinimumTwips, dpi(this));
    // A window that is too small is resized to the minimum, and the handler returns, since the
    // resize raises another event.
    if (width() < minimum || height() < minimum) {
        resize(std::max(width(), minimum), std::max(height(), minimum));
        return;
    }
    if (m_rcs)
        AffPage();
}

} // namespace fo::lists
