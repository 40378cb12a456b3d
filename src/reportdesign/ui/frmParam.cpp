// The report designer window: menus, tools, mouse and keys over the editing model.
#include "reportdesign/ui/frmParam.h"

#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/ui/WindowManager.h"
#include "core/ui/WindowServices.h"
#include "core/ui/frmInput.h"
#include "report/engine/ReportEngine.h"
#include "report/script/ScriptInterpreter.h"
#include "reportdesign/ui/DesignerPainter.h"
#include "reportdesign/ui/DesignerPanels.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fo::reportdesign {

using report::LayoutElement;

namespace {

// Page units are 96 per inch over 25.4 mm per inch, about 3.78 units per millimetre.
constexpr double PageUnitsPerMillimetre = 96 / 25.4;

// Millimetres with one decimal: 378 units give "100.0".
QString millimetres(int units)
{
    return QString::number(units / PageUnitsPerMillimetre, 'f', 1);
}

// Answers the index of the button that ShowMessage reports as pressed.
int ask(const QString& text, const QString& title, const QString& buttons = {})
{
    return core::errorServices().ShowMessage(text, title, buttons);
}

// Null when the window manager has no main window services; every caller checks it.
QLabel* messageBar()
{
    core::MainWindowServices* main = core::WindowManager::instance().mainWindowServices();
    return main ? main->messageBar() : nullptr;
}

// Roles of the data tree's leaves.
constexpr int NodeRole = Qt::UserRole + 1;
// Only the data tree's leaves carry a node index and a field index. Top items carry neither, so
// the itemPressed handler ignores them.
constexpr int FieldRole = Qt::UserRole + 2;

} // namespace

// The panels reach the designer through its model, its page and its menus.
class frmParamPanelHost final : public DesignerModelPanelHost {
public:
    // The host shares the designer's own model with its base, so the panels edit the same elements
    // the page shows.
    explicit frmParamPanelHost(frmParam& window)
        : DesignerModelPanelHost(window.m_model)
        , m_window(window)
    {
    }

    // The whole page is repainted whatever elements and rectangles are given. The edit menu is
    // refreshed because the selection or the undo state may have changed.
    void redrawElements(const std::vector<int>&, const std::vector<QRect>&) override
    {
        m_window.m_page->update();
        m_window.UpdateEditMenu();
    }
    void ReaffTout() override { m_window.ReaffTout(); }
    // The page x seen at the left edge of the scroll area is the horizontal scroll bar's value.
    int visibleLeft() const override { return m_window.m_scroll->horizontalScrollBar()->value(); }
    // True when any database field of the data tree has this table variable and this field name,
    // both compared case-insensitively.
    bool recordsetHas(const QString& variable, const QString& field) override
    {
        for (const DataTreeNode& node : m_window.m_doc.dataTree())
            for (const DesignField& f : node.fields)
                if (f.kind == report::KindDatabaseField
                    && f.tableVariable.compare(variable, Qt::CaseInsensitive) == 0
                    && f.fieldName.compare(field, Qt::CaseInsensitive) == 0)
                    return true;
        return false;
    }
    int textAscent(const LayoutElement& e) override
    {
        return QFontMetrics(DesignerPainter::fontOf(e)).ascent();
    }
    void placeWithPointer(int index) override { m_window.placeWithPointer(index); }
    void layOutPage() override
    {
        // In label mode the page width follows the label width before the page is laid out again.
        if (m_window.m_doc.labelMode())
            m_model.setPageWidth(m_model.layout().labelWidth);
        m_window.ReaffTout();
    }
    // Every edit entry, separators included, takes the same state. When the menu is enabled again,
    // UpdateEditMenu turns off the entries that have nothing to act on.
    void setEditMenuEnabled(bool enabled) override
    {
        for (QAction* a : m_window.m_edit)
            a->setEnabled(enabled);
        if (enabled)
            m_window.UpdateEditMenu();
    }
    // Entries 3 and 4 are "&Double trait" and "&Coins arrondis", and entry 5 is the "Dé&bordement"
    // submenu. The submenu's two entries take their ticks from the values.
    void showOptionEntries(const PanelValues& v) override
    {
        m_window.m_options[3]->setEnabled(v.doubleLineShown());
        m_window.m_options[3]->setChecked(v.doubleLineTicked());
        m_window.m_options[4]->setEnabled(v.roundedShown());
        m_window.m_options[4]->setChecked(v.roundedTicked());
        m_window.m_options[5]->setEnabled(v.overflowShown());
        m_window.m_debord[0]->setChecked(v.overflowTicked());
        m_window.m_debord[1]->setChecked(v.overflowToBottomTicked());
    }
    // While a modal panel is shown, the menu bar and the tool row, which is the buttons' parent,
    // are disabled.
    void setModalPanelShown(bool shown) override
    {
        m_window.m_menuBar->setEnabled(!shown);
        m_window.m_buttons[0]->parentWidget()->setEnabled(!shown);
    }
    void focusPage() override { m_window.m_page->setFocus(); }

private:
    frmParam& m_window;
};

frmParam::frmParam(QWidget* parent)
    : QWidget(parent)
{
    // Fonts, bar codes, panels and the script windows take a moment to load.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every exit from the constructor, exceptions included.
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    setObjectName(QStringLiteral("frmParam"));
    setWindowTitle(QStringLiteral("Paramétrage"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(980, 700);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);
    buildMenus(m_menuBar);

    auto* panHaut = new QWidget(this);
    panHaut->setObjectName(QStringLiteral("panHaut"));
    buildTools(panHaut);
    layout->addWidget(panHaut);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    layout->addLayout(body, 1);

    // The data tree panel stays hidden until tool button 1 toggles it.
    m_panRubriques = new QWidget(this);
    m_panRubriques->setObjectName(QStringLiteral("panRubriques"));
    auto* treeLayout = new QVBoxLayout(m_panRubriques);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    m_btnData = new QPushButton(QStringLiteral("Données"), m_panRubriques);
    m_btnData->setObjectName(QStringLiteral("btnData"));
    m_tree = new QTreeWidget(m_panRubriques);
    m_tree->setObjectName(QStringLiteral("lstRub"));
    m_tree->setHeaderHidden(true);
    treeLayout->addWidget(m_btnData);
    treeLayout->addWidget(m_tree, 1);
    m_panRubriques->setFixedWidth(200);
    m_panRubriques->hide();
    body->addWidget(m_panRubriques);
    // Switches the tree between display names and references and refills it.
    connect(m_btnData, &QPushButton::clicked, this, [this] {
        m_treeReferences = !m_treeReferences;
        m_btnData->setText(
            m_treeReferences ? QStringLiteral("Données (références)") : QStringLiteral("Données"));
        fillTree();
    });
    connect(m_tree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item, int) {
        // Only a left press, or a press with no button reported, takes a field.
        if (QApplication::mouseButtons() != Qt::LeftButton && QApplication::mouseButtons() != Qt::NoButton)
            return;
        if (!item || item->childCount() > 0 || !item->data(0, FieldRole).isValid())
            return;
        const auto& tree = m_doc.dataTree();
        const int node = item->data(0, NodeRole).toInt();
        const int field = item->data(0, FieldRole).toInt();
        // The indexes are checked against the current data tree, because the tree may have been
        // rebuilt since the items were filled.
        if (node >= 0 && node < int(tree.size()) && field >= 0
            && field < int(tree[size_t(node)].fields.size()))
            TakeField(tree[size_t(node)].fields[size_t(field)]);
    });

    auto* pageSide = new QVBoxLayout;
    pageSide->setSpacing(0);
    body->addLayout(pageSide, 1);
    auto* rulerRow = new QHBoxLayout;
    rulerRow->setSpacing(0);
    // The corner stands above the block title strip, so the ruler starts above the scroll area.
    auto* corner = new QWidget(this);
    corner->setFixedWidth(110);
    m_ruler = new DesignerRuler(*this, this);
    rulerRow->addWidget(corner);
    rulerRow->addWidget(m_ruler, 1);
    pageSide->addLayout(rulerRow);
    auto* pageRow = new QHBoxLayout;
    pageRow->setSpacing(0);
    m_titles = new BlockTitleStrip(*this, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_page = new DesignerPage(*this);
    m_scroll->setWidget(m_page);
    pageRow->addWidget(m_titles);
    pageRow->addWidget(m_scroll, 1);
    pageSide->addLayout(pageRow, 1);
    // Scrolling and centring both move the page widget.
    m_page->installEventFilter(this);
    // The title strip follows vertical scrolling, so the block titles stay beside their blocks.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_titles, &BlockTitleStrip::setOffset);
    corner->setVisible(m_rulerShown);

    auto* bottom = new QHBoxLayout;
    m_lblCoord = new QLabel(this);
    m_lblCoord->setObjectName(QStringLiteral("lblCoord"));
    // Shown while elements are selected: the space bar's partial moves.
    m_lblSpace = new QLabel(QStringLiteral("Esp : modes déplacement partiel"), this);
    m_lblSpace->setObjectName(QStringLiteral("lblEsp"));
    m_lblSpace->hide();
    bottom->addWidget(m_lblCoord, 1);
    bottom->addWidget(m_lblSpace);
    layout->addLayout(bottom);

    // The editor is a child of the page, so element rectangles can position it directly.
    m_txtLabel = new QPlainTextEdit(m_page);
    m_txtLabel->setObjectName(QStringLiteral("txtLabel"));
    m_txtLabel->setFrameStyle(QFrame::Box);
    m_txtLabel->hide();

    // These callbacks let the model show messages, measure text with the painter's fonts, report
    // selection changes and remove work files.
    m_model.showMessage = [](const QString& text, const QString& title) { ask(text, title); };
    m_model.measureText
        = [](const LayoutElement& e, const QString& text) { return DesignerPainter::textWidth(e, text); };
    m_model.selectionChanged = [this] { selectionChanged(); };
    m_model.removeWorkFile = [](const QString& file) { QFile::remove(file); };
    m_doc.debug = core::programState().debug;
    // The name is limited to 50 characters. A cancelled input answers false and leaves the name
    // unchanged.
    m_doc.askName = [this](const QString& prompt, const QString& title, QString& name) {
        core::frmInput input(this);
        input.txt->setMaxLength(50);
        input.Saisie(prompt, name, title);
        if (!input.validated())
            return false;
        name = input.text();
        return true;
    };
    // The width is measured on device "I" for the default printer in the given orientation. The
    // default DeviceMetrics width is used when the services are missing or no device is created.
    m_doc.printerPageWidth = [](bool landscape) {
        report::ReportServices& services = report::reportServices();
        if (!services.devices || !services.printers)
            return report::DeviceMetrics().printableWidth;
        std::unique_ptr<report::OutputDevice> device
            = services.devices->create(QStringLiteral("I"), services.printers->defaultPrinter(), landscape);
        return device ? device->metrics().printableWidth : report::DeviceMetrics().printableWidth;
    };
    // The status text is kept here so that closeEvent can restore it.
    m_keptStatus = core::errorServices().StatusText();
    // The host is created before the panels because they take a reference to it; the destructor
    // deletes the panels first.
    m_panelHost = std::make_unique<frmParamPanelHost>(*this);
    m_panels = new DesignerPanels(*m_panelHost, m_page);
    UpdateEditMenu();
    refreshCaption();
}

frmParam::~frmParam()
{
    // The panels go before the host they call.
    delete m_panels;
    m_panels = nullptr;
    // Each image element's work file is removed with the window.
    for (const LayoutElement& e : m_model.elements())
        if (e.kind == report::KindImage && !e.imageFile.isEmpty())
            QFile::remove(e.imageFile);
    if (m_iconBar && m_iconBarWasVisible)
        m_iconBar->show();
    if (QLabel* bar = messageBar())
        bar->setStyleSheet(QString());
    report::scriptInterpreter().ResetGlobalVariables();
}

// m_file, m_edit and m_options hold separators too, so their indexes count them. In the file menu,
// 0 is Ouvrir, 1 Enregistrer, 2 Enregistrer sous, 3 Supprimer, 5 Importer, 6 Exporter and 8
// Quitter.
void frmParam::buildMenus(QMenuBar* bar)
{
    QMenu* file = bar->addMenu(QStringLiteral("&Fichiers"));
    file->setObjectName(QStringLiteral("mnuFichiers"));
    const QStringList fileCaptions = { QStringLiteral("&Ouvrir"), QStringLiteral("&Enregistrer"),
        QStringLiteral("Enregistrer &sous..."), QStringLiteral("Su&pprimer"), QString(),
        QStringLiteral("&Importer"), QStringLiteral("E&xporter"), QString(), QStringLiteral("&Quitter") };
    for (int i = 0; i < fileCaptions.size(); ++i) {
        QAction* a = fileCaptions[i].isEmpty() ? file->addSeparator() : file->addAction(fileCaptions[i]);
        m_file << a;
    }
    connect(m_file[0], &QAction::triggered, this, &frmParam::Ouvrir);
    // A set never saved is saved as a new one.
    connect(m_file[1], &QAction::triggered, this, [this] { SaveParamSet(); });
    connect(m_file[2], &QAction::triggered, this, [this] { SaveParamSet(true); });
    connect(m_file[3], &QAction::triggered, this, &frmParam::Supprimer);
    // ImportExport is given 0 for import and 1 for export.
    connect(m_file[5], &QAction::triggered, this, [this] { ImportExport(0); });
    connect(m_file[6], &QAction::triggered, this, [this] { ImportExport(1); });
    connect(m_file[8], &QAction::triggered, this, [this] { close(); });

    QMenu* edit = bar->addMenu(QStringLiteral("&Edition"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    const QStringList editCaptions = { QStringLiteral("&Annuler"), QString(), QStringLiteral("&Couper"),
        QStringLiteral("Co&pier"), QStringLiteral("Co&ller"), QString(), QStringLiteral("A&vant-plan"),
        QStringLiteral("A&rrière-plan"), QString(), QStringLiteral("&Tout sélectionner") };
    for (int i = 0; i < editCaptions.size(); ++i) {
        QAction* a = editCaptions[i].isEmpty() ? edit->addSeparator() : edit->addAction(editCaptions[i]);
        m_edit << a;
        // Each edit entry sends its caption index, separators counted, which gives the cases 0, 2,
        // 3, 4, 6, 7 and 9 of mnuEdit_Click.
        if (!editCaptions[i].isEmpty())
            connect(a, &QAction::triggered, this, [this, i] { mnuEdit_Click(i); });
    }

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("mnuOpt"));
    const QStringList optionCaptions = { QStringLiteral("&Repères"), QStringLiteral("Rè&gle"), QString(),
        QStringLiteral("&Double trait"), QStringLiteral("&Coins arrondis") };
    for (int i = 0; i < optionCaptions.size(); ++i) {
        QAction* a
            = optionCaptions[i].isEmpty() ? options->addSeparator() : options->addAction(optionCaptions[i]);
        // The checkable options are 0, 1, 3 and 4. Index 5 is the submenu action appended after
        // the loop.
        if (!optionCaptions[i].isEmpty()) {
            a->setCheckable(true);
            connect(a, &QAction::triggered, this, [this, i] { mnuOpt_Click(i); });
        }
        m_options << a;
    }
    m_options[1]->setChecked(m_rulerShown);
    QMenu* debord = options->addMenu(QStringLiteral("Dé&bordement"));
    debord->setObjectName(QStringLiteral("mnuDebord"));
    m_options << debord->menuAction();
    // The two overflow entries send 50 and 51, apart from the option indexes.
    for (int i = 0; i < 2; ++i) {
        QAction* a = debord->addAction(i == 0 ? QStringLiteral("&Activer") : QStringLiteral("&Bas de bloc"));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { mnuOpt_Click(50 + i); });
        m_debord << a;
    }

    m_labelMenu = bar->addAction(QStringLiteral("Eti&quette"));
    connect(m_labelMenu, &QAction::triggered, this, [this] {
        if (m_panels)
            m_panels->showLabelPanel();
    });
    // Shown only in label mode, by afterOpening.
    m_labelMenu->setVisible(false);

    m_mnuBloc = new QMenu(this);
    m_mnuBloc->setObjectName(QStringLiteral("mnuBloc"));
    const QStringList blockCaptions
        = { QStringLiteral("Bloc &non imprimé"), QStringLiteral("Saut de page &avant"),
              QStringLiteral("&Saut de page après"), QStringLiteral("Imprimé en &bas de page") };
    for (int i = 0; i < blockCaptions.size(); ++i) {
        QAction* a = m_mnuBloc->addAction(blockCaptions[i]);
        a->setCheckable(true);
        // Data -1 means no block. titlePress stores the block index in entry 0 before showing the
        // menu.
        a->setData(-1);
        connect(a, &QAction::triggered, this, [this, i] { mnuBloc_Click(i); });
        m_blockMenu << a;
    }

    m_mnuStat = new QMenu(this);
    m_mnuStat->setObjectName(QStringLiteral("mnuStat"));
    const QStringList statCaptions = { QStringLiteral("Aucune"), QString(), QStringLiteral("Somme"),
        QStringLiteral("Cumul"), QStringLiteral("Nombre"), QStringLiteral("Moyenne"),
        QStringLiteral("Minimum"), QStringLiteral("Maximum") };
    // Index 0 is "Aucune", index 1 is the separator, and indexes 2 to 7 are the statistics.
    for (int i = 0; i < statCaptions.size(); ++i) {
        QAction* a
            = statCaptions[i].isEmpty() ? m_mnuStat->addSeparator() : m_mnuStat->addAction(statCaptions[i]);
        if (!statCaptions[i].isEmpty())
            connect(a, &QAction::triggered, this, [this, i] { mnuStat_Click(i); });
        m_stat << a;
    }
}

namespace {

// Side of a tool picture in pixels.
constexpr int toolSide = 20;

// The tools' pictures, drawn in the buttons' text colour: no icon theme needed.
QIcon toolPicture(int tool, const QColor& ink, bool locked = false)
{
    // Each case is the picture of the tool with that index in buildTools. The default case draws
    // the bar code, index 13.
    QPixmap picture(toolSide, toolSide);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto lines = [&p](std::initializer_list<QPointF> points) { p.drawPolyline(points.begin(), int(points.size())); };
    switch (tool) {
    case 0: // text zone: a T in its frame
        p.drawRect(QRectF(2.5, 2.5, 15, 15));
        lines({ { 6, 6 }, { 14, 6 } });
        lines({ { 10, 6 }, { 10, 15 } });
        break;
    case 1: // database field: a cylinder
        p.drawEllipse(QRectF(3.5, 2.5, 13, 5));
        lines({ { 3.5, 5 }, { 3.5, 15 } });
        lines({ { 16.5, 5 }, { 16.5, 15 } });
        p.drawArc(QRectF(3.5, 12.5, 13, 5), 180 * 16, 180 * 16);
        break;
    case 2: // formula: a sigma
        lines({ { 15, 4 }, { 5, 4 }, { 11, 10 }, { 5, 16 }, { 15, 16 } });
        break;
    case 3: // image: a landscape in its frame
        p.drawRect(QRectF(2.5, 3.5, 15, 13));
        lines({ { 3, 15 }, { 8, 9 }, { 11, 12 }, { 13, 10 }, { 17, 15 } });
        p.drawEllipse(QRectF(12, 5.5, 3, 3));
        break;
    case 4: // line
        lines({ { 3, 17 }, { 17, 3 } });
        break;
    case 5: // frame
        p.drawRect(QRectF(3.5, 5.5, 13, 9));
        break;
    case 6: // selection: the pointer
        lines({ { 5, 3 }, { 5, 16 }, { 8.5, 12.5 }, { 11, 17.5 }, { 13, 16.5 }, { 10.5, 11.5 }, { 15, 11.5 }, { 5, 3 } });
        break;
    case 7: // palette: three colours
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
        p.setBrush(QColor(40, 160, 60));
        p.drawEllipse(QRectF(9.5, 2.5, 8, 8));
        p.setBrush(QColor(40, 80, 220));
        p.drawEllipse(QRectF(6, 9.5, 8, 8));
        break;
    case 8: // fonts: a large and a small A
        lines({ { 2, 17 }, { 7, 3 }, { 12, 17 } });
        lines({ { 4, 12 }, { 10, 12 } });
        lines({ { 12, 17 }, { 15, 9 }, { 18, 17 } });
        break;
    case 9: // alignment: lines of text along their left edge
        for (const auto& [y, right] : { std::pair { 4.0, 17.0 }, { 8.0, 12.0 }, { 12.0, 16.0 }, { 16.0, 10.0 } })
            lines({ { 3, y }, { right, y } });
        break;
    case 10: // lock: a padlock, its shackle open until the layout is locked
        p.drawRect(QRectF(3.5, 9.5, 10, 8));
        // A locked padlock has its shackle centred and closed; an open one has it raised and
        // shifted right.
        if (locked)
            p.drawArc(QRectF(5, 3.5, 7, 11), 0, 180 * 16);
        else {
            p.drawArc(QRectF(10, 1.5, 7, 11), 0, 180 * 16);
            lines({ { 10, 7 }, { 10, 9.5 } });
        }
        break;
    case 11: // preview: a magnifying glass
        p.drawEllipse(QRectF(3, 3, 10, 10));
        // The handle is drawn with a thicker pen than the lens.
        p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        lines({ { 12, 12 }, { 17, 17 } });
        break;
    case 12: // script: a page of code
        lines({ { 7, 5 }, { 3, 10 }, { 7, 15 } });
        lines({ { 13, 5 }, { 17, 10 }, { 13, 15 } });
        lines({ { 11, 4 }, { 9, 16 } });
        break;
    default: // bar code
        for (const auto& [x, width] : { std::pair { 3.0, 1.0 }, { 5.5, 2.0 }, { 9.0, 1.0 }, { 11.0, 2.5 }, { 15.0, 1.0 }, { 17.0, 1.0 } })
            p.fillRect(QRectF(x, 3, width, 14), ink);
        break;
    }
    p.end();
    return QIcon(picture);
}

} // namespace

void frmParam::buildTools(QWidget* panel)
{
    // The button index is the index Bouton_Click receives. NoFocus keeps the keyboard on the page
    // while a tool is picked.
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    const QStringList tips = { QStringLiteral("Zone texte"), QStringLiteral("Données"),
        QStringLiteral("Formule"), QStringLiteral("Image"), QStringLiteral("Trait"), QStringLiteral("Cadre"),
        QStringLiteral("Sélection"), QStringLiteral("Palette"), QStringLiteral("Polices"),
        QStringLiteral("Alignement"), QStringLiteral("Verrouillage"), QStringLiteral("Aperçu"),
        QStringLiteral("Script"), QStringLiteral("Code barre") };
    for (int i = 0; i < tips.size(); ++i) {
        auto* b = new QToolButton(panel);
        b->setObjectName(QStringLiteral("Bouton%1").arg(i));
        b->setToolTip(tips[i]);
        b->setText(tips[i]);
        // The picture is drawn in the button's text colour, so it follows the palette.
        b->setIcon(toolPicture(i, b->palette().color(QPalette::ButtonText)));
        b->setIconSize(QSize(toolSide, toolSide));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, i] { Bouton_Click(i); });
        row->addWidget(b);
        m_buttons << b;
    }
    // The bar-code option of the report engine is off in this system.
    m_buttons[13]->hide();
    m_buttons[10]->setToolTip(QStringLiteral("Verrouillage"));
    m_btnStat = new QToolButton(panel);
    m_btnStat->setObjectName(QStringLiteral("btnStat"));
    m_btnStat->setText(QStringLiteral("Fonctions Statistiques"));
    m_btnStat->setToolTip(QStringLiteral("Fonction statistique"));
    m_btnStat->setFocusPolicy(Qt::NoFocus);
    connect(m_btnStat, &QToolButton::clicked, this,
        [this] { m_mnuStat->popup(m_btnStat->mapToGlobal(QPoint(0, m_btnStat->height()))); });
    row->addWidget(m_btnStat);
    row->addStretch(1);
}

void frmParam::setBarreIcone(QWidget* bar)
{
    // The previous bar is shown again if it was visible. The new bar is hidden, with its
    // visibility kept for closeEvent and the destructor. A null bar is accepted.
    if (m_iconBar && m_iconBarWasVisible)
        m_iconBar->show();
    m_iconBar = bar;
    m_iconBarWasVisible = bar && !bar->isHidden();
    if (m_iconBar)
        m_iconBar->hide();
}

bool frmParam::eventFilter(QObject* watched, QEvent* event)
{
    // Scrolling and centring move or resize the page, so the ruler is realigned. The event always
    // goes on to QWidget.
    if (watched == m_page && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        syncRuler();
    return QWidget::eventFilter(watched, event);
}

void frmParam::syncRuler()
{
    if (m_ruler && m_page)
        m_ruler->setOffset(m_ruler->mapTo(this, QPoint()).x() - m_page->mapTo(this, QPoint()).x());
}

void frmParam::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show opens the list. The single shot runs after the show has finished.
    if (m_activated)
        return;
    m_activated = true;
    // At the first activation, with no type chosen yet, "&Ouvrir".
    QTimer::singleShot(0, this, [this] {
        if (!m_doc.typeLoaded())
            Ouvrir();
    });
}

QString frmParam::displayText(int index) const
{
    const LayoutElement& e = m_model.elements()[size_t(index)];
    // A rubric shows its trimmed name with its statistic when its number is found. A formula with
    // text shows the formula. Every other element shows its own text.
    if (e.kind == report::KindRubric) {
        const int r = m_model.reportType().FindRubricByNumber(e.rubric);
        if (r >= 0)
            return TexteStat(m_model.reportType().rubrics[size_t(r)].name.trimmed(), e.statistic());
    }
    if (e.kind == report::KindFormula && !e.formula.isEmpty())
        return e.formula;
    return e.text;
}

void frmParam::ReaffTout()
{
    // The page is laid out again, then the ruler, titles and edit menu follow.
    m_page->relayout();
    syncRuler();
    m_titles->update();
    m_ruler->update();
    UpdateEditMenu();
}

void frmParam::refreshCaption()
{
    setWindowTitle(m_doc.caption());
}

void frmParam::UpdateEditMenu()
{
    // Entries 2, 3, 6 and 7 need a selection. Entry 4 needs panels with a non-empty clipboard.
    // File entry 2 follows the document's save-as state.
    const bool selected = m_model.selectionCount() > 0;
    m_edit[0]->setEnabled(m_model.canUndo());
    m_edit[2]->setEnabled(selected);
    m_edit[3]->setEnabled(selected);
    m_edit[4]->setEnabled(m_panels && !m_panels->clipboardEmpty());
    m_edit[6]->setEnabled(selected);
    m_edit[7]->setEnabled(selected);
    m_file[2]->setEnabled(m_doc.saveAsEnabled());
}

void frmParam::selectionChanged()
{
    UpdateEditMenu();
    m_lblSpace->setVisible(m_model.selectionCount() > 0);
    // The panels are not refreshed while they report that they are filling.
    if (m_panels && !m_panels->filling())
        m_panels->RefreshPanels();
    // An optional hook that is called on every selection change.
    if (refreshPanels)
        refreshPanels();
}

void frmParam::InitPolices()
{
    if (m_panels)
        m_panels->InitPolices();
}

void frmParam::InitCodesBarres()
{
    if (m_panels)
        m_panels->InitCodesBarres();
}

void frmParam::placeWithPointer(int index)
{
    // The current tool is reset first, so an earlier placement is discarded. An index out of range
    // then does nothing.
    resetTool();
    if (index < 0 || index > m_model.lastElement())
        return;
    m_model.DeselectAll();
    m_model.SelectElement(index);
    m_model.setCurrentElement(index);
    m_model.setTool(ToolImage);
    m_model.setDragMode(DragMove);
    // m_placing lets pageMove carry the element under the pointer and pagePress drop it.
    m_placing = true;
    m_page->setCursor(Qt::DragCopyCursor);
    ReaffTout();
}

void frmParam::setStatus(const QString& text)
{
    core::errorServices().ShowStatusMessage(text);
}

void frmParam::setPartialStatus()
{
    // The names are indexed by the partial-move mode.
    static const QStringList names = { QString(), QStringLiteral("horizontal"), QStringLiteral("vertical"),
        QStringLiteral("horizontal et vertical") };
    const int mode = m_model.partialMove();
    QLabel* bar = messageBar();
    // Leaving partial move restores the bar's colours, clears the status and brings back the
    // arrow.
    if (mode == PartialOff) {
        if (bar)
            bar->setStyleSheet(QStringLiteral("color: black; background: #C0C0C0;"));
        setStatus(QString());
        m_page->setCursor(Qt::ArrowCursor);
        return;
    }
    if (bar)
        bar->setStyleSheet(QStringLiteral("color: white; background: red; font-weight: bold;"));
    setStatus(QStringLiteral("Déplacement partiel ") + names[mode]);
    // The cursor shows the direction the selection may move in.
    m_page->setCursor(mode == PartialHorizontal ? Qt::SizeHorCursor
            : mode == PartialVertical           ? Qt::SizeVerCursor
                                                : Qt::SizeFDiagCursor);
}

// File operations.

void frmParam::Ouvrir()
{
    // When the user cancels saving, nothing is opened. Without a chooseParamSet hook the answer is
    // empty, and OpenAnswer treats that as nothing chosen.
    if (!AskSaveChanges())
        return;
    const QString answer = chooseParamSet
        ? chooseParamSet(0, QStringLiteral("Ouvrir"), QStringLiteral("&Valider;F2"))
        : QString();
    OpenAnswer(answer);
}

void frmParam::OpenAnswer(const QString& answer)
{
    // The name is everything after the second ";": a name may hold one.
    const QString type = answer.section(QLatin1Char(';'), 0, 0).trimmed();
    const int number = answer.section(QLatin1Char(';'), 1, 1).trimmed().toInt();
    const QString name = answer.section(QLatin1Char(';'), 2);
    if (name.isEmpty() || type.isEmpty()) {
        // With no type loaded there is nothing to design, so the window closes. The close is
        // deferred until the current call has returned.
        if (!m_doc.typeLoaded())
            QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    resetTool();
    commitTextEdit();
    // The type is loaded only when it differs from the loaded one, compared case-insensitively. An
    // unknown type is reported.
    if (type.compare(m_doc.typeCode(), Qt::CaseInsensitive) != 0 && !m_doc.LoadReportType(type)) {
        ask(QStringLiteral("!#Type d'édition inconnu : ") + type, QStringLiteral("Erreur"));
        if (!m_doc.typeLoaded())
            QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    // The new-set entry starts a new set, and so does a set that fails to load.
    if (name.trimmed() == DesignerDocument::newSetName())
        m_doc.NewParamSet();
    else if (!m_doc.LoadParamSet(number))
        m_doc.NewParamSet();
    afterOpening();
    if (!m_doc.widthWarning().isEmpty())
        ask(m_doc.widthWarning(), QStringLiteral("Format du paramétrage"));
}

void frmParam::afterOpening()
{
    const bool labels = m_doc.labelMode();
    // The label entry shows only in label mode, and the block titles only outside it.
    m_labelMenu->setVisible(labels);
    m_titles->setVisible(!labels);
    // In label mode the page is one label, centred in the window.
    m_scroll->setAlignment(labels ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    // The script button follows whether the document allows the script to be edited.
    m_buttons[12]->setEnabled(m_doc.scriptEditable());
    // Another type may hold another count of sets.
    m_doc.refreshSaveAsEnabled();
    fillTree();
    refreshCaption();
    ReaffTout();
}

bool frmParam::SaveParamSet(std::optional<bool> saveAs)
{
    // Text being typed is committed first so that it is saved. A saveAs with no value lets the
    // document choose; "Enregistrer &sous..." passes true.
    commitTextEdit();
    const bool saved = m_doc.SaveParamSet(saveAs);
    if (saved) {
        m_buttons[12]->setEnabled(m_doc.scriptEditable());
        refreshCaption();
        UpdateEditMenu();
    }
    return saved;
}

bool frmParam::AskSaveChanges()
{
    // Text being typed is committed first so that it counts as a change.
    commitTextEdit();
    return m_doc.AskSaveChanges();
}

void frmParam::Supprimer()
{
    if (chooseParamSet)
        chooseParamSet(3, QStringLiteral("Supprimer"), QStringLiteral("&Supprimer;F2"));
    // A deletion may leave room for another set, so the save-as state is evaluated again.
    m_doc.refreshSaveAsEnabled();
    UpdateEditMenu();
}

void frmParam::ImportExport(int mode)
{
    // Text being typed is committed first; the import or export itself is up to the hook.
    commitTextEdit();
    if (importExportHook)
        importExportHook(mode);
}

bool frmParam::InitBlocsChampsRubr(const std::optional<QString>& oldScript)
{
    // The tree and the page are redrawn from the rebuilt blocks, fields and rubrics.
    const bool done = m_doc.InitBlocsChampsRubr(oldScript);
    fillTree();
    ReaffTout();
    return done;
}

void frmParam::EditScript()
{
    if (!m_doc.typeLoaded() || !editText)
        return;
    // The edit in progress first: the script may delete elements and renumber the rest.
    commitTextEdit();
    // The origin flag passed to the editor says whether the script holds an origin tag.
    QString text = m_doc.script();
    while (true) {
        // Cancelling the editor leaves the script unchanged. A script that fails to apply is shown
        // again with the edited text.
        const bool origin = !report::ScriptInterpreter::FindScriptOriginTag(text).isEmpty();
        if (!editText(QStringLiteral("Script"), text, origin))
            return;
        // A script whose analysis fails is shown again; the set is left as it was.
        if (m_doc.ApplyScriptEdit(text))
            break;
    }
    // Fonts, the data tree and the page are refreshed, since the script may have changed any of
    // them.
    InitPolices();
    fillTree();
    ReaffTout();
}

void frmParam::TestPrint()
{
    if (!m_doc.typeLoaded())
        return;
    commitTextEdit();
    // The engine takes the designer's current layout, and then the edition runs with the test
    // request.
    report::reportEngine().LoadLayoutFromDesigner(m_doc.TestPrintLayout());
    report::EditionRequest request = m_doc.TestPrintRequest(this);
    report::RunEdition(request);
}

// The data tree.

void frmParam::fillTree()
{
    // Each leaf stores its node and field indexes for the itemPressed handler. In references mode
    // a field with no reference keeps its display name.
    m_tree->clear();
    const auto& tree = m_doc.dataTree();
    for (int n = 0; n < int(tree.size()); ++n) {
        const DataTreeNode& node = tree[size_t(n)];
        auto* top = new QTreeWidgetItem(m_tree, { m_treeReferences ? node.referenceName : node.displayName });
        for (int f = 0; f < int(node.fields.size()); ++f) {
            const DesignField& field = node.fields[size_t(f)];
            auto* leaf = new QTreeWidgetItem(top,
                { m_treeReferences && !field.reference.isEmpty() ? field.reference : field.displayName });
            leaf->setData(0, NodeRole, n);
            leaf->setData(0, FieldRole, f);
        }
    }
}

void frmParam::TakeField(const DesignField& field)
{
    resetTool();
    // The element is created at -2000, -2000, off the page, so it shows only once pageMove puts it
    // under the pointer. A negative index means nothing was created.
    const int index = m_model.CreateFieldElement(field, -2000, -2000);
    if (index < 0)
        return;
    m_model.setTool(ToolField);
    m_model.setDragMode(DragMove);
    m_placing = true;
    m_page->setCursor(Qt::DragCopyCursor);
    ReaffTout();
}

// Tools and menus.

void frmParam::setTool(int tool)
{
    // The previous tool is reset first; the cursor then shows the new one.
    resetTool();
    m_model.setTool(tool);
    switch (tool) {
    case ToolText:
    case ToolFormula:
        m_page->setCursor(Qt::IBeamCursor);
        break;
    case ToolLine:
    case ToolFrame:
        m_page->setCursor(Qt::CrossCursor);
        break;
    default:
        m_page->setCursor(Qt::ArrowCursor);
        break;
    }
}

void frmParam::resetTool()
{
    // An element being placed that was never dropped is marked free and compacted away.
    if (m_placing) {
        // A field never placed is discarded.
        const int index = m_model.currentElement();
        if (index >= 0 && index <= m_model.lastElement()) {
            m_model.DeselectAll();
            m_model.elements()[size_t(index)].kind = KindFree;
            m_model.CompactElements();
        }
        m_placing = false;
        m_model.setCurrentElement(-1);
    }
    // Every state of the tool is cleared, and the overlay loses its outlines, lines, band and
    // boundary.
    m_creating = false;
    m_model.setTool(ToolSelect);
    m_model.setDragMode(DragNone);
    m_model.setHandle(0);
    DesignerOverlay& overlay = m_page->overlay();
    overlay.outlines.clear();
    overlay.lines.clear();
    overlay.band = QRect();
    overlay.boundary = -1;
    m_page->setCursor(Qt::ArrowCursor);
    m_page->update();
}

void frmParam::Bouton_Click(int index)
{
    // Text being typed is committed before any tool acts.
    commitTextEdit();
    switch (index) {
    case 0:
        setTool(ToolText);
        break;
    case 1:
        m_panRubriques->setVisible(!m_panRubriques->isVisible());
        break;
    case 2:
        setTool(ToolFormula);
        break;
    case 4:
        setTool(ToolLine);
        break;
    case 5:
        setTool(ToolFrame);
        break;
    case 6:
        setTool(ToolSelect);
        break;
    case 3:
        if (m_panels)
            m_panels->showPanel(QStringLiteral("panImages"), true);
        break;
    case 7:
    case 8:
    case 9:
    case 13:
        if (m_panels) {
            static const QStringList names
                = { QStringLiteral("panPalette"), QStringLiteral("panPolices"), QStringLiteral("panAlign") };
            // Buttons 7, 8 and 9 open panels through names[index - 7], and 13 opens the bar-code
            // panel.
            m_panels->togglePanel(index == 13 ? QStringLiteral("PanCodeBarre") : names[index - 7]);
        }
        break;
    case 10:
        // Locking flips, then the tooltip names the next action and the padlock is redrawn.
        m_model.setLocked(!m_model.locked());
        m_buttons[10]->setToolTip(
            m_model.locked() ? QStringLiteral("Déverrouillage") : QStringLiteral("Verrouillage"));
        m_buttons[10]->setIcon(toolPicture(10, m_buttons[10]->palette().color(QPalette::ButtonText), m_model.locked()));
        break;
    case 11:
        TestPrint();
        break;
    case 12:
        EditScript();
        break;
    default:
        break;
    }
}

void frmParam::setProperty(int property, const QVariant& value)
{
    // Nothing happens without a selection. The panels apply the property when they exist,
    // otherwise it goes directly to the selected elements.
    if (m_model.selectionCount() == 0)
        return;
    if (m_panels)
        m_panels->SetSelectionProperty(property, value);
    else
        ApplySelectionProperty(m_model.elements(), m_model.selection(), property, value);
    m_model.setDirty(true);
    ReaffTout();
}

void frmParam::mnuEdit_Click(int index)
{
    commitTextEdit();
    switch (index) {
    case 0:
        // After an undo, the blocks, fields and rubrics are rebuilt from the restored layout and
        // the tree is refilled.
        m_model.Undo();
        m_doc.InitBlocsChampsRubr(std::nullopt, true);
        fillTree();
        break;
    case 6:
        m_model.BringToFront();
        break;
    case 7:
        m_model.SendToBack();
        break;
    case 9:
        m_model.SelectAll();
        break;
    case 2:
        if (m_panels)
            m_panels->Cut();
        break;
    case 3:
        if (m_panels)
            m_panels->Copy();
        break;
    case 4:
        if (m_panels)
            m_panels->Paste();
        break;
    default:
        break;
    }
    ReaffTout();
}

void frmParam::mnuOpt_Click(int index)
{
    switch (index) {
    case 0:
        m_guides = m_options[0]->isChecked();
        m_page->overlay().guides = m_guides;
        m_page->update();
        break;
    case 1:
        m_rulerShown = m_options[1]->isChecked();
        m_ruler->setVisible(m_rulerShown);
        break;
    case 3:
        // A ticked double line is width 2, an unticked one width 1.
        setProperty(PropLineWidth, m_options[3]->isChecked() ? 2 : 1);
        break;
    case 4:
        setProperty(PropRounded, m_options[4]->isChecked());
        break;
    case 50:
    case 51: {
        // Ticking one of the two overflow entries removes the other's tick.
        const bool bottom = index == 51;
        // Ticking "&Bas de bloc" while "&Activer" is ticked unticks "&Activer" and sets
        // PropOverflowToBottom. Unticking an entry leaves the other as it is.
        const bool on = m_debord[bottom ? 1 : 0]->isChecked();
        if (on)
            m_debord[bottom ? 0 : 1]->setChecked(false);
        setProperty(bottom ? PropOverflowToBottom : PropOverflow, on);
        break;
    }
    default:
        break;
    }
}

void frmParam::mnuBloc_Click(int index)
{
    // The block comes from entry 0's data; -1 means no block was chosen.
    const int block = m_blockMenu[0]->data().toInt();
    if (block < 0)
        return;
    m_model.toggleBlockFlag(block, index);
    m_titles->update();
}

void frmParam::mnuStat_Click(int index)
{
    // "Aucune" and the separator give 0, and the others shift StatSum by index - 2: Somme gives
    // StatSum, Cumul StatSum << 1, and so on up to Maximum, StatSum << 5. Each mouse release
    // disarms it.
    const int statistic = index <= 1 ? 0 : report::StatSum << (index - 2);
    m_model.setArmedStatistic(statistic);
    m_page->setCursor(statistic ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Text zones and formulas.

void frmParam::EditTextZone(int index)
{
    // An edit in progress is committed first, so only one text zone is edited at a time.
    commitTextEdit();
    if (index < 0 || index > m_model.lastElement())
        return;
    const LayoutElement& e = m_model.elements()[size_t(index)];
    m_textEdit = index;
    const QRect r = DesignerModel::rectOf(e);
    // The editor covers the element, at least 10 wide and 14 high.
    m_txtLabel->setGeometry(r.left(), r.top(), std::max(r.width(), 10), std::max(r.height(), 10) + 4);
    QFont font = DesignerPainter::fontOf(e);
    // A font family the system does not have is shown in Courier.
    if (!e.fontName.isEmpty() && !QFontDatabase::hasFamily(e.fontName))
        font.setFamily(QStringLiteral("Courier"));
    m_txtLabel->setFont(font);
    QString text = e.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_txtLabel->setPlainText(text);
    m_txtLabel->show();
    m_txtLabel->setFocus();
}

void frmParam::commitTextEdit()
{
    // m_textEdit is cleared before any other step, so a call made during the commit finds nothing
    // to commit.
    if (m_textEdit < 0)
        return;
    const int index = m_textEdit;
    m_textEdit = -1;
    m_txtLabel->hide();
    // An element removed while it was edited drops the edit.
    if (index > m_model.lastElement())
        return;
    QString text = m_txtLabel->toPlainText();
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // An empty text deletes the text zone.
    if (text.isEmpty()) {
        m_model.DeleteElement(index);
        ReaffTout();
        return;
    }
    LayoutElement& e = m_model.elements()[size_t(index)];
    // The text is stored with CRLF line ends, and it is marked changed only when it differs.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (e.text != text) {
        e.text = text;
        m_model.setDirty(true);
    }
    // The rectangle grows to the text, at least 10 by 10.
    const QFontMetrics metrics(DesignerPainter::fontOf(e));
    // The text is measured wrapped at the element's width, at least 10, with a height of 100000 as
    // no limit. The rectangle only grows: with left 100, right 105 and a needed width of 30, right
    // becomes 130.
    const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(10, e.right - e.left), 100000),
        Qt::TextWordWrap | Qt::TextExpandTabs, m_txtLabel->toPlainText());
    e.right = std::max({ e.right, e.left + needed.width(), e.left + 10 });
    e.bottom = std::max({ e.bottom, e.top + needed.height(), e.top + 10 });
    ReaffTout();
}

void frmParam::EditFormula(int index)
{
    if (index < 0 || index > m_model.lastElement() || !editText)
        return;
    QString text = m_model.elements()[size_t(index)].formula;
    // Cancelling deletes the element only while its formula is still empty, as with one just
    // created.
    if (!editText(QStringLiteral("Formule de calcul"), text, false)) {
        if (m_model.elements()[size_t(index)].formula.isEmpty())
            m_model.DeleteElement(index);
        ReaffTout();
        return;
    }
    // A blank formula deletes the element; otherwise the text mirrors the formula.
    if (text.trimmed().isEmpty()) {
        m_model.DeleteElement(index);
    } else {
        LayoutElement& e = m_model.elements()[size_t(index)];
        e.formula = text;
        e.text = text;
        m_model.setDirty(true);
    }
    ReaffTout();
}

// Mouse on the page.

void frmParam::pagePress(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // A second button pressed during a drag is ignored.
    if (m_buttonDown != Qt::NoButton)
        return;
    commitTextEdit();
    m_buttonDown = button;
    m_pressPoint = m_lastPoint = pos;
    m_model.setPressPoint(pos);
    updateGuides(pos);
    // A right press only resets the tool; text and formula editing happen on release.
    if (button == Qt::RightButton) {
        resetTool();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (m_placing) {
        // Placed where the pointer stands, even when it never moved over the page.
        pageMove(pos, Qt::NoButton);
        const int index = m_model.currentElement();
        if (index >= 0 && !m_model.ElementPlacementAllowed(m_model.elements()[size_t(index)])) {
            setStatus(QStringLiteral("Ce champ ne peut pas être placé dans ce bloc."));
            // A field refused by the block keeps being placed, so the user can move on.
            return;
        }
        m_placing = false;
        m_model.setTool(ToolSelect);
        m_model.setDragMode(DragNone);
        m_model.setDirty(true);
        m_page->setCursor(Qt::ArrowCursor);
        ReaffTout();
        return;
    }
    const int tool = m_model.tool();
    if (tool == ToolText || tool == ToolFormula) {
        const int hit = m_model.HitTest(pos.x(), pos.y());
        // With the text tool, a press on a text zone selects it instead of creating a new one.
        if (tool == ToolText && hit >= 0 && m_model.elements()[size_t(hit)].kind == report::KindText) {
            m_model.DeselectAll();
            m_model.SelectElement(hit);
            m_model.setCurrentElement(hit);
            ReaffTout();
            return;
        }
        const int index = m_model.CreateElement(tool, pos.x(), pos.y());
        ReaffTout();
        // No drag follows a created text or formula, so the button is released here.
        m_buttonDown = Qt::NoButton;
        if (index >= 0) {
            if (tool == ToolText)
                EditTextZone(index);
            else
                EditFormula(index);
        }
        return;
    }
    if (tool == ToolFrame || tool == ToolLine) {
        const int index = m_model.CreateElement(tool, pos.x(), pos.y());
        if (index < 0)
            return;
        // The new frame is dragged by handle 4 and the new line by handle 9, within the page.
        // m_creating makes the release pass false as ResizeElement's last argument.
        m_model.setHandle(tool == ToolFrame ? 4 : 9);
        m_model.setDragMode(DragResize);
        m_creating = true;
        m_confine = QRect(0, 0, m_model.pageWidth(), m_model.pageHeight());
        ReaffTout();
        return;
    }
    // The selection tool.
    const int handle = m_model.HandleAt(pos.x(), pos.y());
    if (handle) {
        // The current element becomes the topmost selected one with that handle, searching from
        // the last element down.
        for (int i = m_model.lastElement(); i >= 0; --i)
            if (m_model.elements()[size_t(i)].selected
                && DesignerModel::HandleOf(m_model.elements()[size_t(i)], pos.x(), pos.y()) == handle) {
                m_model.setCurrentElement(i);
                break;
            }
        m_model.setHandle(handle);
        m_model.setDragMode(DragResize);
        m_confine = QRect(0, 0, m_model.pageWidth(), m_model.pageHeight());
        return;
    }
    const int hit = m_model.HitTest(pos.x(), pos.y());
    if (hit < 0) {
        const int boundary = boundaryAt(pos.y());
        // Near a block's bottom the press starts a block drag. In partial move no band starts.
        // Shift keeps the selection while the band adds to it.
        if (boundary >= 0) {
            m_blockDrag = boundary;
            return;
        }
        if (m_model.partialMove() != PartialOff)
            return;
        if (!(modifiers & Qt::ShiftModifier))
            m_model.DeselectAll();
        m_model.setDragMode(DragBand);
        ReaffTout();
        return;
    }
    // Shift toggles the element without starting a drag.
    if (modifiers & Qt::ShiftModifier) {
        if (m_model.isSelected(hit))
            m_model.DeselectElement(hit);
        else
            m_model.SelectElement(hit);
        ReaffTout();
        return;
    }
    // A press on a selected element keeps the whole selection, so it all moves. A locked layout
    // selects but never drags. m_confine comes from CalcRectMax.
    if (!m_model.isSelected(hit)) {
        m_model.DeselectAll();
        m_model.SelectElement(hit);
    }
    m_model.setCurrentElement(hit);
    if (!m_model.locked()) {
        m_model.setDragMode(DragMove);
        m_confine = m_model.CalcRectMax(pos);
    }
    ReaffTout();
}

void frmParam::pageMove(QPoint pos, Qt::MouseButtons buttons)
{
    DesignerOverlay& overlay = m_page->overlay();
    if (m_placing) {
        const int index = m_model.currentElement();
        if (index >= 0) {
            LayoutElement& e = m_model.elements()[size_t(index)];
            // The element keeps its size: its left edge goes to the pointer's x and its bottom to
            // the pointer's y plus 3. With height 12 and the pointer at y 200, top is 191 and
            // bottom 203.
            const int w = e.right - e.left, h = e.bottom - e.top;
            // The pointer stands on the text's base line.
            e.left = pos.x();
            e.top = pos.y() - h + 3;
            e.right = e.left + w;
            e.bottom = e.top + h;
            overlay.guide = QPoint(e.left, pos.y());
            m_ruler->setMarker(e.left);
        }
        showCoordinates(pos);
        m_page->update();
        return;
    }
    // Without a button the move only updates the cursor, the hint, the guides and the coordinates.
    if (buttons == Qt::NoButton) {
        updateCursor(pos);
        hint(pos);
        updateGuides(pos);
        showCoordinates(pos);
        return;
    }
    if (m_blockDrag >= 0) {
        // The boundary never goes above the block's minimum.
        overlay.boundary = std::max(pos.y(), m_model.BlockBoundaryMinimum(m_blockDrag));
        m_page->update();
        return;
    }
    // The point is clamped to m_confine. std::max keeps each upper bound at least the lower one,
    // as std::clamp requires.
    const QPoint p(std::clamp(pos.x(), m_confine.left(), std::max(m_confine.left(), m_confine.right())),
        std::clamp(pos.y(), m_confine.top(), std::max(m_confine.top(), m_confine.bottom())));
    // The offsets run from the press point, so the outlines are drawn from the elements' unmoved
    // positions.
    const int dx = p.x() - m_pressPoint.x(), dy = p.y() - m_pressPoint.y();
    overlay.outlines.clear();
    overlay.lines.clear();
    overlay.band = QRect();
    switch (m_model.dragMode()) {
    case DragMove:
        for (int index : m_model.selection()) {
            const LayoutElement& e = m_model.elements()[size_t(index)];
            // Lines are drawn with both ends inset by 2; the other elements as their translated
            // rectangles.
            if (e.kind == report::KindLine)
                overlay.lines.push_back(
                    QLine(e.left + 2 + dx, e.top + 2 + dy, e.right - 2 + dx, e.bottom - 2 + dy));
            else
                overlay.outlines.push_back(DesignerModel::rectOf(e).translated(dx, dy));
        }
        if (m_model.currentElement() >= 0) {
            const LayoutElement& e = m_model.elements()[size_t(m_model.currentElement())];
            overlay.guide = e.kind == report::KindLine
                ? QPoint(e.left + 2 + dx, e.top + 2 + dy)
                : QPoint(std::min(e.left, e.right) + dx, std::min(e.top, e.bottom) + dy);
            m_ruler->setMarker(overlay.guide.x());
        }
        break;
    case DragBand:
        overlay.band = QRect(m_pressPoint, p).normalized();
        break;
    case DragResize: {
        const int index = m_model.currentElement();
        if (index < 0)
            break;
        const LayoutElement& e = m_model.elements()[size_t(index)];
        // A handle dragged past the opposite edge gives an inverted rectangle, and the outline
        // draws it normalised.
        const QRect r = DesignerModel::DraggedRect(e, m_model.handle(), dx, dy);
        if (e.kind == report::KindLine)
            overlay.lines.push_back(QLine(r.left() + 2, r.top() + 2, r.right() - 2, r.bottom() - 2));
        else
            overlay.outlines.push_back(DesignerModel::NormalisedRect(r));
        updateGuides(p);
        break;
    }
    default:
        updateGuides(p);
        break;
    }
    m_lastPoint = p;
    showCoordinates(p);
    m_page->update();
}

void frmParam::pageRelease(QPoint pos, Qt::MouseButton button)
{
    // Only the release of the pressed button ends the gesture.
    if (button != m_buttonDown)
        return;
    m_buttonDown = Qt::NoButton;
    DesignerOverlay& overlay = m_page->overlay();
    overlay.outlines.clear();
    overlay.lines.clear();
    overlay.band = QRect();
    // A right click edits the text zone or formula under the pointer.
    if (button == Qt::RightButton) {
        const int hit = m_model.HitTest(pos.x(), pos.y());
        if (hit >= 0 && m_model.elements()[size_t(hit)].kind == report::KindText)
            EditTextZone(hit);
        else if (hit >= 0 && m_model.elements()[size_t(hit)].kind == report::KindFormula)
            EditFormula(hit);
        return;
    }
    if (m_blockDrag >= 0) {
        endBlockDrag(pos.y());
        return;
    }
    // The point is clamped only during a drag.
    const QPoint p = m_model.dragMode() == DragNone
        ? pos
        : QPoint(std::clamp(pos.x(), m_confine.left(), std::max(m_confine.left(), m_confine.right())),
            std::clamp(pos.y(), m_confine.top(), std::max(m_confine.top(), m_confine.bottom())));
    const int dx = p.x() - m_pressPoint.x(), dy = p.y() - m_pressPoint.y();
    switch (m_model.dragMode()) {
    case DragMove:
        // A click without movement leaves the selection where it is.
        if (dx || dy)
            m_model.MoveSelection(dx, dy);
        break;
    case DragBand:
        m_model.SelectInBand(QRect(m_pressPoint, pos));
        break;
    case DragResize:
        m_model.ResizeElement(m_model.currentElement(), m_model.handle(), dx, dy, !m_creating);
        m_creating = false;
        break;
    default:
        break;
    }
    m_model.setDragMode(DragNone);
    m_model.setHandle(0);
    // An armed statistic serves one release only.
    m_model.setArmedStatistic(0);
    // Partial move ends once nothing is selected.
    if (m_model.selectionCount() == 0 && m_model.partialMove() != PartialOff) {
        m_model.setPartialMove(PartialOff);
        setPartialStatus();
    }
    updateGuides(pos);
    ReaffTout();
}

int frmParam::boundaryAt(int y) const
{
    // The first block whose bottom is within 2 units: a bottom at 300 matches y from 298 to 302.
    for (int i = 0; i <= m_model.lastBlock(); ++i)
        if (std::abs(m_model.blocks()[size_t(i)].bottom - y) <= 2)
            return i;
    return -1;
}

void frmParam::endBlockDrag(int y)
{
    const int block = m_blockDrag;
    m_blockDrag = -1;
    m_page->overlay().boundary = -1;
    // A block is resized only when a drag was actually in progress.
    if (block >= 0)
        m_model.ResizeBlock(block, y);
    ReaffTout();
}

void frmParam::titlePress(QPoint pos, Qt::MouseButton button)
{
    if (m_buttonDown != Qt::NoButton)
        return;
    if (button == Qt::RightButton) {
        const int block = m_model.BlockAt(pos.y());
        if (block < 0)
            return;
        // Entry 0 keeps the block index for mnuBloc_Click, and the ticks show the block's flags.
        // The menu's y subtracts the strip's scroll offset from pos.
        const report::LayoutBlock& b = m_model.blocks()[size_t(block)];
        m_blockMenu[0]->setData(block);
        m_blockMenu[0]->setChecked(b.notPrinted);
        m_blockMenu[1]->setChecked(b.breakBefore);
        m_blockMenu[2]->setChecked(b.breakAfter);
        m_blockMenu[3]->setChecked(b.atFoot);
        m_mnuBloc->popup(m_titles->mapToGlobal(QPoint(0, pos.y() - m_titles->offset())));
        return;
    }
    if (button == Qt::LeftButton) {
        // A left press holds the button only when it lands on a boundary.
        m_blockDrag = boundaryAt(pos.y());
        if (m_blockDrag >= 0)
            m_buttonDown = button;
    }
}

void frmParam::titleMove(QPoint pos)
{
    if (m_blockDrag < 0)
        return;
    // The boundary follows the pointer, never above the block's minimum.
    m_page->overlay().boundary = std::max(pos.y(), m_model.BlockBoundaryMinimum(m_blockDrag));
    m_page->update();
}

void frmParam::titleRelease(QPoint pos)
{
    if (m_blockDrag < 0)
        return;
    m_buttonDown = Qt::NoButton;
    endBlockDrag(pos.y());
}

void frmParam::updateCursor(QPoint pos)
{
    // Only the selection tool outside partial move changes the cursor, which depends on the handle
    // under the pointer.
    if (m_model.tool() != ToolSelect || m_model.partialMove() != PartialOff)
        return;
    switch (m_model.HandleAt(pos.x(), pos.y())) {
    case 1:
    case 5:
        m_page->setCursor(Qt::SizeVerCursor);
        break;
    case 2:
    case 6:
        m_page->setCursor(Qt::SizeBDiagCursor);
        break;
    case 3:
    case 7:
        m_page->setCursor(Qt::SizeHorCursor);
        break;
    case 4:
    case 8:
        m_page->setCursor(Qt::SizeFDiagCursor);
        break;
    case 9:
    case 10:
        m_page->setCursor(Qt::CrossCursor);
        break;
    default:
        // Away from handles, the cursor marks a block boundary that can be dragged.
        m_page->setCursor(boundaryAt(pos.y()) >= 0 ? Qt::SplitVCursor : Qt::ArrowCursor);
        break;
    }
}

void frmParam::hint(QPoint pos)
{
    // Hints are shown only with the selection tool outside partial move.
    if (m_model.tool() != ToolSelect || m_model.partialMove() != PartialOff)
        return;
    const int hit = m_model.HitTest(pos.x(), pos.y());
    if (hit < 0) {
        setStatus(QString());
        return;
    }
    const LayoutElement& e = m_model.elements()[size_t(hit)];
    switch (e.kind) {
    case report::KindText:
        setStatus(QStringLiteral("Zone texte. Clic droit : modifier"));
        break;
    case report::KindFormula:
        setStatus(QStringLiteral("Formule. Clic droit : modifier"));
        break;
    case report::KindRubric:
        setStatus(QStringLiteral("Champ \"") + displayText(hit) + QLatin1Char('"'));
        break;
    case report::KindDatabaseField: {
        if (e.statistic()) {
            setStatus(QStringLiteral("Champ \"") + e.text + QLatin1Char('"'));
            break;
        }
        QString table;
        QString field = e.databaseField;
        // The table variable is held in the element's formula. A matching field names its table
        // and, when it has one, its source field.
        for (const DataTreeNode& node : m_doc.dataTree())
            for (const DesignField& f : node.fields)
                if (f.kind == report::KindDatabaseField
                    && f.fieldName.compare(e.databaseField, Qt::CaseInsensitive) == 0
                    && f.tableVariable.compare(e.formula, Qt::CaseInsensitive) == 0) {
                    table = node.referenceName;
                    if (!f.sourceField.isEmpty())
                        field = f.sourceField;
                }
        // A field with no table, or one from "Champs calcules", is described as a calculated
        // field.
        if (table.isEmpty() || table == QLatin1String("Champs calcules"))
            setStatus(QStringLiteral("Champ calculé \"") + field + QLatin1Char('"'));
        else
            setStatus(QStringLiteral("Champ \"") + field + QStringLiteral("\" de la table \"") + table
                + QLatin1Char('"'));
        break;
    }
    default:
        setStatus(QString());
        break;
    }
}

void frmParam::updateGuides(QPoint pos)
{
    DesignerOverlay& overlay = m_page->overlay();
    // The overlay flag is updated even when guides are off, so the page stops drawing them.
    overlay.guides = m_guides;
    if (!m_guides)
        return;
    overlay.guide = pos;
    if (m_rulerShown)
        m_ruler->setMarker(pos.x());
    m_page->update();
}

void frmParam::showCoordinates(QPoint pos)
{
    QString text
        = millimetres(pos.x()) + QStringLiteral(" × ") + millimetres(pos.y()) + QStringLiteral(" mm");
    // During a drag with a single element selected, its size is appended; while resizing, the size
    // is the one it would take. 378 by 189 units read "100.0 × 50.0 mm".
    if (m_model.dragMode() != DragNone && m_model.selectionCount() == 1) {
        const LayoutElement& e = m_model.elements()[size_t(m_model.selection().front())];
        QRect r = DesignerModel::rectOf(e);
        if (m_model.dragMode() == DragResize)
            r = DesignerModel::NormalisedRect(DesignerModel::DraggedRect(
                e, m_model.handle(), pos.x() - m_pressPoint.x(), pos.y() - m_pressPoint.y()));
        text += QStringLiteral(" : ") + millimetres(r.width()) + QStringLiteral(" × ")
            + millimetres(r.height()) + QStringLiteral(" mm");
    }
    m_lblCoord->setText(text);
}

// Keys.

bool frmParam::cancelWithEscape()
{
    // Each press undoes one state, in this order: the tool or placement, then a drag, then partial
    // move, then the label or image panel. The answer is false when nothing was undone.
    if (m_model.tool() != ToolSelect || m_placing) {
        setTool(ToolSelect);
        return true;
    }
    if (m_model.dragMode() != DragNone) {
        m_model.setDragMode(DragNone);
        m_model.setHandle(0);
        m_buttonDown = Qt::NoButton;
        m_page->overlay().outlines.clear();
        m_page->overlay().lines.clear();
        m_page->overlay().band = QRect();
        m_page->update();
        return true;
    }
    if (m_model.partialMove() != PartialOff) {
        m_model.setPartialMove(PartialOff);
        setPartialStatus();
        return true;
    }
    // The label and image panels, as their "&Annuler".
    for (const QString& name : { QStringLiteral("panEtiq"), QStringLiteral("panImages") })
        if (m_panels && m_panels->panel(name) && m_panels->panel(name)->isVisible()) {
            m_panels->showPanel(name, false);
            return true;
        }
    return false;
}

void frmParam::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool control = event->modifiers() & Qt::ControlModifier;
    QScrollBar* h = m_scroll->horizontalScrollBar();
    QScrollBar* v = m_scroll->verticalScrollBar();
    switch (key) {
    case Qt::Key_F2:
        SaveParamSet();
        return;
    case Qt::Key_F12:
        if (control) {
            EditScript();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape does nothing during a block drag.
        if (m_blockDrag < 0)
            cancelWithEscape();
        return;
    case Qt::Key_Delete:
        // The tool is reset first, so an element being placed is discarded rather than deleted
        // from the selection.
        resetTool();
        m_model.DeleteSelection();
        ReaffTout();
        return;
    case Qt::Key_Space:
        if (m_model.selectionCount() > 0 && m_model.tool() == ToolSelect) {
            m_model.CyclePartialMove();
            setPartialStatus();
        }
        return;
    case Qt::Key_Left:
        h->setValue(h->value() - h->singleStep());
        return;
    case Qt::Key_Right:
        h->setValue(h->value() + h->singleStep());
        return;
    case Qt::Key_Up:
        v->setValue(v->value() - v->singleStep());
        return;
    case Qt::Key_Down:
        v->setValue(v->value() + v->singleStep());
        return;
    case Qt::Key_PageUp:
        v->setValue(v->value() - v->pageStep());
        return;
    case Qt::Key_PageDown:
        v->setValue(v->value() + v->pageStep());
        return;
    // F10 goes on to FormKeyDown only with the field tool; otherwise it is dropped.
    case Qt::Key_F10:
        if (m_model.tool() != ToolField)
            return;
        break;
    default:
        break;
    }
    if (!core::WindowManager::instance().FormKeyDown(this, key, event->modifiers()))
        QWidget::keyPressEvent(event);
}

void frmParam::closeEvent(QCloseEvent* event)
{
    resetTool();
    commitTextEdit();
    m_model.DeselectAll();
    // When the user cancels saving, the window stays open.
    if (!AskSaveChanges()) {
        event->ignore();
        return;
    }
    // The icon bar, the message bar's colours and the kept status are restored.
    if (m_iconBar && m_iconBarWasVisible)
        m_iconBar->show();
    if (QLabel* bar = messageBar())
        bar->setStyleSheet(QString());
    setStatus(m_keptStatus);
    QWidget::closeEvent(event);
}

} // namespace fo::reportdesign
