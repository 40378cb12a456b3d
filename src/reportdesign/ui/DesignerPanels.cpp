// The designer's floating panels and its clipboard operations.
#include "reportdesign/ui/DesignerPanels.h"

#include "core/ui/ShowMessage.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

namespace fo::reportdesign {

namespace {

// Item data roles of the bar code list: the number of characters the type requires, and the mark
// of an item standing for a stored type the list does not offer.
const int BarCodeCharsRole = Qt::UserRole + 1;
const int UnknownBarCodeRole = Qt::UserRole + 2;

QString colourStyle(qint32 colour)
{
    // Layout colours are 0x00BBGGRR.
    const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return QStringLiteral("background-color: %1; border: 1px solid gray;").arg(c.name());
}

QString millimetres(int pixels, double perMm)
{
    // Pixels become millimetres with one decimal and a comma separator: 189 pixels at 3.78 per
    // millimetre give "50,0"; a zero or negative factor gives "0,0".
    return QString::number(perMm > 0 ? pixels / perMm : 0.0, 'f', 1)
        .replace(QLatin1Char('.'), QLatin1Char(','));
}

bool parseNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok;
}

} // namespace

DesignerPanels::DesignerPanels(DesignerPanelHost& host, QWidget* page)
    : QObject(page)
    , m_host(host)
    , m_page(page)
{
    // Panels must be built before InitPolices and InitCodesBarres fill them, as those use the font
    // list, the bar code list, its orientation options and the text box built here.
    buildPalette();
    buildFonts();
    buildAlign();
    buildImages();
    buildLabels();
    buildBarCodes();
    InitPolices();
    InitCodesBarres();
    // Every panel starts hidden; showPanel and togglePanel bring them up by name.
    for (QFrame* panel : m_panels)
        panel->hide();
}

DesignerPanels::~DesignerPanels() = default;

QFrame* DesignerPanels::makePanel(const QString& name, const QString& title)
{
    // Each panel is a raised frame floating on the page, so it moves within the page and lies over
    // its content.
    auto* panel = new QFrame(m_page);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    auto* caption = new QLabel(title, panel);
    caption->setObjectName(QStringLiteral("lblTitPanel"));
    caption->setStyleSheet(QStringLiteral("background-color: navy; color: white; font-weight: bold;"));
    // The caption and the close label send their events to eventFilter here, which tells them
    // apart by the object names "lblTitPanel" and "imgClose".
    caption->installEventFilter(this);
    auto* close = new QLabel(QStringLiteral("×"), panel);
    close->setObjectName(QStringLiteral("imgClose"));
    close->setFrameShape(QFrame::Panel);
    close->setFrameShadow(QFrame::Raised);
    close->installEventFilter(this);
    bar->addWidget(caption, 1);
    bar->addWidget(close);
    layout->addLayout(bar);
    // Recording the panel lets panel() find it by object name.
    m_panels.push_back(panel);
    return panel;
}

QWidget* DesignerPanels::panel(const QString& name) const
{
    // A linear search by object name; an unknown name gives nullptr, which showPanel and
    // togglePanel ignore.
    for (QFrame* p : m_panels)
        if (p->objectName() == name)
            return p;
    return nullptr;
}

void DesignerPanels::showPanel(const QString& name, bool shown)
{
    QWidget* p = panel(name);
    if (!p)
        return;
    // panImages and panEtiq alone are reported to the host as modal, on both showing and hiding.
    const bool modal = name == QLatin1String("panImages") || name == QLatin1String("panEtiq");
    if (shown) {
        p->adjustSize();
        p->show();
        p->raise();
        // The swatches have their places only once the panel is laid out.
        if (p->objectName() == QLatin1String("panPalette")) {
            // Activating the layout first gives the swatches their final positions, so the
            // indicators land on the swatches stored in their "swatch" property.
            p->layout()->activate();
            placeIndicator(SelEncre, CoulEncre, SelEncre->property("swatch").toInt());
            placeIndicator(SelFond, CoulFond, SelFond->property("swatch").toInt());
        }
    } else {
        p->hide();
    }
    if (modal)
        m_host.setModalPanelShown(shown);
}

void DesignerPanels::togglePanel(const QString& name)
{
    if (QWidget* p = panel(name))
        showPanel(name, !p->isVisible());
}

void DesignerPanels::closePanel(const QString& name)
{
    showPanel(name, false);
}

void DesignerPanels::buildPalette()
{
    QFrame* p = makePanel(QStringLiteral("panPalette"), QStringLiteral("Palette"));
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    // There are 17 columns; the ink row skips column 16, so CoulEncre holds 16 swatches and
    // CoulFond 17, the last one being the transparent background.
    for (int i = 0; i < 17; ++i) {
        for (int background = 0; background < 2; ++background) {
            if (i == 16 && !background)
                continue;
            auto* swatch = new QPushButton(p);
            swatch->setFixedSize(14, 14);
            swatch->setFocusPolicy(Qt::NoFocus);
            swatch->setObjectName(
                (background ? QStringLiteral("CoulFond") : QStringLiteral("CoulEncre")) + QString::number(i));
            swatch->setStyleSheet(i == 16
                    ? QStringLiteral("background-color: white; border: 1px dashed gray;")
                    : colourStyle(SwatchColour(i)));
            if (i == 16)
                swatch->setToolTip(QStringLiteral("Transparent"));
            grid->addWidget(swatch, background, i);
            (background ? CoulFond : CoulEncre).push_back(swatch);
            // A click places the matching indicator and writes the colour to the selection; the
            // transparent swatch writes -1.
            connect(swatch, &QPushButton::clicked, this, [this, i, background] {
                const qint32 colour = i == 16 ? -1 : SwatchColour(i);
                placeIndicator(background ? SelFond : SelEncre, background ? CoulFond : CoulEncre, i);
                SetSelectionProperty(background ? PropBackColour : PropInkColour, colour);
            });
        }
    }
    p->layout()->addItem(grid);
    SelEncre = new QLabel(p);
    // A swatch index of -1 means no swatch is marked; showPanel reads this property to place the
    // indicator again.
    SelEncre->setProperty("swatch", -1);
    SelEncre->setObjectName(QStringLiteral("SelEncre"));
    SelFond = new QLabel(p);
    SelFond->setProperty("swatch", -1);
    SelFond->setObjectName(QStringLiteral("SelFond"));
    for (QLabel* indicator : { SelEncre, SelFond }) {
        indicator->setFixedSize(16, 16);
        indicator->setStyleSheet(QStringLiteral("border: 2px solid red; background: transparent;"));
        // The red frames let clicks pass through to the swatch beneath them.
        indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The indicators start outside the panel, out of sight.
        indicator->move(-100, -100);
    }
}

void DesignerPanels::placeIndicator(QLabel* indicator, const std::vector<QPushButton*>& swatches, int index)
{
    // The index is kept even when out of range, so that a later showPanel puts the indicator back
    // in the same state.
    indicator->setProperty("swatch", index);
    if (index < 0 || index >= int(swatches.size())) {
        // Out of sight when the colour is none of the swatches.
        indicator->move(-100, -100);
        return;
    }
    QPushButton* swatch = swatches[index];
    // The 16-pixel frame is placed one pixel above and left of the 14-pixel swatch so it surrounds
    // it on all four sides.
    indicator->move(swatch->mapTo(indicator->parentWidget(), QPoint(-1, -1)));
    indicator->raise();
}

void DesignerPanels::buildFonts()
{
    QFrame* p = makePanel(QStringLiteral("panPolices"), QStringLiteral("Polices - Format"));
    auto* layout = static_cast<QVBoxLayout*>(p->layout());
    lstPolices = new QListWidget(p);
    lstPolices->setObjectName(QStringLiteral("lstPolices"));
    lstPolices->setMaximumHeight(120);
    layout->addWidget(lstPolices);
    auto* sizeRow = new QHBoxLayout;
    txtPolices = new QLineEdit(p);
    txtPolices->setObjectName(QStringLiteral("txtPolices"));
    txtPolices->setMaximumWidth(40);
    txtPolices->installEventFilter(this);
    sizeRow->addWidget(txtPolices);
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(i ? QStringLiteral("+") : QStringLiteral("-"), p);
        b->setObjectName(QStringLiteral("cmdPolices") + QString::number(i));
        b->setFixedWidth(22);
        cmdPolices.push_back(b);
        sizeRow->addWidget(b);
        // Index 0 is "-" and 1 is "+": each adds -1 or 1 to the shown size, and does nothing while
        // the field is blank or not a whole number, as when the selected sizes differ.
        connect(b, &QPushButton::clicked, this, [this, i] {
            bool ok = false;
            const int shown = txtPolices->text().trimmed().toInt(&ok);
            if (ok)
                applySize(shown + (i ? 1 : -1));
        });
    }
    layout->addLayout(sizeRow);
    const char* const checks[] = { "&Gras", "&Italique", "&Souligné" };
    for (int i = 0; i < 3; ++i) {
        auto* check = new QCheckBox(QString::fromUtf8(checks[i]), p);
        check->setObjectName(QStringLiteral("chkPolices") + QString::number(i));
        chkPolices.push_back(check);
        layout->addWidget(check);
        connect(check, &QCheckBox::clicked, this, [this, i](bool on) {
            // m_filling is true while RefreshPanels sets the controls, so programmatic changes are
            // not written back; property numbers run on from PropBold for italic and underline.
            if (!m_filling)
                SetSelectionProperty(PropBold + i, on);
        });
    }
    const char* const alignments[] = { "Gauche", "Centré", "Droite" };
    auto* alignRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(alignments[i]), p);
        option->setObjectName(QStringLiteral("optFormat") + QString::number(i));
        optFormat.push_back(option);
        alignRow->addWidget(option);
        connect(option, &QRadioButton::clicked, this, [this, i] {
            if (!m_filling)
                SetSelectionProperty(PropTextFlags, i + report::WordBreak + report::NoPrefix);
        });
    }
    layout->addLayout(alignRow);
    txtFormat = new QLineEdit(p);
    txtFormat->setObjectName(QStringLiteral("txtFormat"));
    txtFormat->installEventFilter(this);
    layout->addWidget(txtFormat);
    TxtCocheEuro = new QCheckBox(QStringLiteral("&Conversion Euro / Franc"), p);
    TxtCocheEuro->setObjectName(QStringLiteral("TxtCocheEuro"));
    layout->addWidget(TxtCocheEuro);
    connect(TxtCocheEuro, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_filling)
            SetSelectionProperty(PropEuroFranc, on);
    });
    connect(lstPolices, &QListWidget::currentTextChanged, this, [this](const QString& font) {
        // An empty name comes when RefreshPanels clears the current row, and is never written.
        if (!m_filling && !font.isEmpty())
            SetSelectionProperty(PropFontName, font);
    });
}

void DesignerPanels::buildAlign()
{
    QFrame* p = makePanel(QStringLiteral("panAlign"), QStringLiteral("Alignement"));
    const char* const hints[] = { "Aligner à gauche", "Aligner à droite", "Aligner en haut", "Aligner en bas",
        "Aligner sur la ligne de base", "Empiler vers le bas", "Empiler vers la droite", "Même taille",
        "Même hauteur", "Même largeur", "Centrer dans la page et le bloc", "Centrer dans le bloc",
        "Centrer dans la page" };
    auto* grid = new QGridLayout;
    // The 13 buttons sit five to a row: button i goes to row i / 5 and column i % 5.
    for (int i = 0; i < 13; ++i) {
        auto* b = new QPushButton(QString::number(i), p);
        b->setObjectName(QStringLiteral("btnAlign") + QString::number(i));
        b->setToolTip(QString::fromUtf8(hints[i]));
        b->setFixedWidth(28);
        btnAlign.push_back(b);
        grid->addWidget(b, i / 5, i % 5);
        connect(b, &QPushButton::clicked, this, [this, i] { btnAlign_Click(i); });
    }
    p->layout()->addItem(grid);
    auto* gaps = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        // The two gap fields start at "0"; field 0 feeds the downward gap and field 1 the
        // rightward gap of btnAlign_Click.
        auto* gap = new QLineEdit(QStringLiteral("0"), p);
        gap->setObjectName(QStringLiteral("txtAlign") + QString::number(i));
        gap->setMaximumWidth(40);
        gap->installEventFilter(this);
        txtAlign.push_back(gap);
        gaps->addWidget(
            new QLabel(i ? QStringLiteral("Espacement horiz.:") : QStringLiteral("Espacement vertic.:"), p));
        gaps->addWidget(gap);
    }
    static_cast<QVBoxLayout*>(p->layout())->addLayout(gaps);
}

void DesignerPanels::buildImages()
{
    QFrame* p = makePanel(QStringLiteral("panImages"), QStringLiteral("Images"));
    auto* layout = static_cast<QVBoxLayout*>(p->layout());
    // The file browser starts in the home folder.
    dirImages = new QLineEdit(QDir::homePath(), p);
    dirImages->setObjectName(QStringLiteral("dirImages"));
    layout->addWidget(dirImages);
    auto* row = new QHBoxLayout;
    fileImages = new QListWidget(p);
    fileImages->setObjectName(QStringLiteral("fileImages"));
    imgImages = new QLabel(p);
    imgImages->setObjectName(QStringLiteral("imgImages"));
    imgImages->setFixedSize(120, 120);
    imgImages->setFrameShape(QFrame::Box);
    row->addWidget(fileImages, 1);
    row->addWidget(imgImages);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(i ? QStringLiteral("&Valider") : QStringLiteral("&Annuler"), p);
        b->setObjectName(QStringLiteral("btnImages") + QString::number(i));
        btnImages.push_back(b);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(dirImages, &QLineEdit::editingFinished, this, [this] { fillImageFiles(); });
    connect(fileImages, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        // A file that cannot be shown leaves the preview empty.
        const QImage image(QDir(dirImages->text()).filePath(name));
        imgImages->setPixmap(image.isNull()
                ? QPixmap()
                : QPixmap::fromImage(image.scaled(imgImages->size(), Qt::KeepAspectRatio)));
    });
    const auto validate = [this] {
        QListWidgetItem* item = fileImages->currentItem();
        if (!item)
            return;
        const QString path = QDir(dirImages->text()).filePath(item->text());
        // Folder entries (".." and names ending in "/") open that folder instead of placing an
        // image; cleanPath resolves the ".." and drops the trailing slash.
        if (QFileInfo(path).isDir()) {
            dirImages->setText(QDir::cleanPath(path));
            fillImageFiles();
            return;
        }
        validateImage(path);
    };
    connect(fileImages, &QListWidget::itemDoubleClicked, this, validate);
    connect(btnImages[1], &QPushButton::clicked, this, validate);
    // Button 0 is "Annuler" and only closes the panel; button 1, "Valider", runs the same
    // validation as a double click.
    connect(btnImages[0], &QPushButton::clicked, this, [this] { closePanel(QStringLiteral("panImages")); });
    fillImageFiles();
}

QString DesignerPanels::imageFilter(bool reduced)
{
    // The reduced list is a subset of the full one, chosen by the host's reducedImageSupport.
    return reduced
        ? QStringLiteral("*.cmp;*.jpg;*.jff;*.jtf;*.bmp;*.ico;*.cur")
        : QStringLiteral("*.cmp;*.jpg;*.jff;*.jtf;*.bmp;*.tif;*.gif;*.tga;*.pcx;*.ico;*.cur;*.cal;*.mac;"
                         "*.img;*.msp;*.wpg;*.ras;*.pct;*.pcd;*.eps;*.wmf;*.png");
}

void DesignerPanels::fillImageFiles()
{
    fileImages->clear();
    const QDir folder(dirImages->text());
    // A folder that does not exist leaves the list empty, without even "..".
    if (!folder.exists())
        return;
    // ".." comes first, then the subfolders with a trailing "/", then the matching files, each
    // group sorted by name without regard to case.
    fileImages->addItem(QStringLiteral(".."));
    for (const QString& sub :
        folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        fileImages->addItem(sub + QLatin1Char('/'));
    const QStringList patterns = imageFilter(m_host.reducedImageSupport()).split(QLatin1Char(';'));
    for (const QString& file : folder.entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase))
        fileImages->addItem(file);
}

bool DesignerPanels::validateImage(const QString& file)
{
    // A negative index means the host added no element, and nothing else is done.
    const int index = m_host.AddElement(report::KindImage);
    if (index < 0)
        return false;
    LayoutElement& e = m_host.layout().elements[index];
    QString work = e.imageFile;
    if (work.isEmpty()) {
        // An element without a work file gets a new temporary file; auto-remove is off so the file
        // outlives the QTemporaryFile object, and its name is kept in the element.
        QTemporaryFile temporary(QDir::tempPath() + QStringLiteral("/qelXXXXXX"));
        temporary.setAutoRemove(false);
        if (temporary.open())
            work = temporary.fileName();
        e.imageFile = work;
    }
    // QFile::copy does not overwrite an existing file, so any previous content of the work file is
    // removed first.
    QFile::remove(work);
    QFile source(file);
    const bool copied = !work.isEmpty() && QFile::copy(file, work);
    // The copy is loaded as an image to check its format before anything is kept.
    const QImage image(work);
    // A failed copy, an unreadable image or a source that cannot be opened removes the copy,
    // discards the new element and tells the user the format is not supported.
    if (!copied || image.isNull() || !source.open(QIODevice::ReadOnly)) {
        QFile::remove(work);
        m_host.discardElement(index);
        core::ShowMessage(
            QStringLiteral("!#Format d'image non supporté !"), QStringLiteral("Intégration d'images"));
        return false;
    }
    // The element keeps the source file's bytes, the data DrawElement decodes.
    e.image = source.readAll();
    // The image is put at -2000, -2000 with its own size in pixels, off the page until
    // placeWithPointer positions it.
    e.left = -2000;
    e.top = -2000;
    e.right = e.left + image.width();
    e.bottom = e.top + image.height();
    closePanel(QStringLiteral("panImages"));
    m_host.placeWithPointer(index);
    return true;
}

void DesignerPanels::buildLabels()
{
    QFrame* p = makePanel(QStringLiteral("panEtiq"), QStringLiteral("Etiquette"));
    auto* grid = new QGridLayout;
    const char* const captions[] = { "Largeur étiquette:", "Hauteur étiquette:", "Espacement horiz.:",
        "Espacement vertic.:", "Nombre étiq. front :" };
    // Each of the five fields is also filtered, so Enter in any of them validates the panel.
    for (int i = 0; i < 5; ++i) {
        auto* field = new QLineEdit(p);
        field->setObjectName(QStringLiteral("saisEtiq") + QString::number(i));
        field->installEventFilter(this);
        saisEtiq.push_back(field);
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), p), i, 0);
        grid->addWidget(field, i, 1);
    }
    p->layout()->addItem(grid);
    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(i ? QStringLiteral("&Valider") : QStringLiteral("&Annuler"), p);
        b->setObjectName(QStringLiteral("btnEtiq") + QString::number(i));
        btnEtiq.push_back(b);
        buttons->addWidget(b);
    }
    static_cast<QVBoxLayout*>(p->layout())->addLayout(buttons);
    connect(btnEtiq[1], &QPushButton::clicked, this, [this] { validateLabel(); });
    connect(btnEtiq[0], &QPushButton::clicked, this, [this] { closePanel(QStringLiteral("panEtiq")); });
}

void DesignerPanels::showLabelPanel()
{
    const EditionLayout& layout = m_host.layout();
    // Widths and horizontal gaps use the horizontal factor, heights and vertical gaps the vertical
    // one.
    const double x = m_host.pixelsPerMmX(), y = m_host.pixelsPerMmY();
    saisEtiq[0]->setText(millimetres(layout.labelWidth, x));
    saisEtiq[1]->setText(millimetres(layout.labelHeight, y));
    saisEtiq[2]->setText(millimetres(layout.horizontalGap, x));
    saisEtiq[3]->setText(millimetres(layout.verticalGap, y));
    saisEtiq[4]->setText(QString::number(layout.labelsAcross));
    for (QLineEdit* field : saisEtiq)
        field->setProperty("shown", field->text());
    showPanel(QStringLiteral("panEtiq"), true);
}

void DesignerPanels::validateLabel()
{
    double values[5] = {};
    for (int i = 0; i < 5; ++i) {
        const bool ok = parseNumber(saisEtiq[i]->text(), &values[i]);
        // The four sizes must lie in 0 to under 1000 mm and the count in 1 to 9; the count must
        // also be whole, so "2,5" is refused.
        const bool inRange = i < 4 ? values[i] >= 0 && values[i] < 1000 : values[i] >= 1 && values[i] < 10;
        if (!ok || !inRange || (i == 4 && values[i] != int(values[i]))) {
            core::ShowMessage(i < 4 ? QStringLiteral("!#Saisissez une valeur positive en millimètres.")
                                    : QStringLiteral("!#Saisissez un nombre d'étiquettes de 1 à 9."),
                QStringLiteral("Erreur de saisie"));
            // The first bad field gets the focus and nothing is written, as every field is checked
            // before any change.
            saisEtiq[i]->setFocus();
            return;
        }
    }
    EditionLayout& layout = m_host.layout();
    const double x = m_host.pixelsPerMmX(), y = m_host.pixelsPerMmY();
    qint16* targets[]
        = { &layout.labelWidth, &layout.labelHeight, &layout.horizontalGap, &layout.verticalGap };
    const double factors[] = { x, y, x, y };
    for (int i = 0; i < 4; ++i)
        if (saisEtiq[i]->text() != saisEtiq[i]->property("shown").toString())
            *targets[i] = qint16(qRound(values[i] * factors[i]));
    if (saisEtiq[4]->text() != saisEtiq[4]->property("shown").toString())
        layout.labelsAcross = qint16(values[4]);
    m_host.markChanged();
    m_host.layOutPage();
    closePanel(QStringLiteral("panEtiq"));
}

void DesignerPanels::buildBarCodes()
{
    QFrame* p = makePanel(QStringLiteral("PanCodeBarre"), QStringLiteral("Codes barres"));
    auto* layout = static_cast<QVBoxLayout*>(p->layout());
    LstCodesBarres = new QListWidget(p);
    LstCodesBarres->setObjectName(QStringLiteral("LstCodesBarres"));
    LstCodesBarres->setMaximumHeight(100);
    layout->addWidget(LstCodesBarres);
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("&Caractères"), p));
    count->addWidget(new QLabel(QStringLiteral("requis :"), p));
    TxtCodeBarreNbre = new QLabel(QStringLiteral("0"), p);
    TxtCodeBarreNbre->setObjectName(QStringLiteral("TxtCodeBarreNbre"));
    count->addWidget(TxtCodeBarreNbre);
    layout->addLayout(count);
    TxtCodeBarre = new QCheckBox(QStringLiteral("&Inclure le texte dans le code"), p);
    TxtCodeBarre->setObjectName(QStringLiteral("TxtCodeBarre"));
    layout->addWidget(TxtCodeBarre);
    const char* const orientations[] = { "Normal", "Gauche", "Droite", "Inversé" };
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(orientations[i]), p);
        option->setObjectName(QStringLiteral("optCodeBarreOrient") + QString::number(i));
        optCodeBarreOrient.push_back(option);
        row->addWidget(option);
        // Each orientation button and the text box rewrite the selection's bar code from the whole
        // panel through barCodeChanged.
        connect(option, &QRadioButton::clicked, this, [this] { barCodeChanged(); });
    }
    layout->addLayout(row);
    connect(TxtCodeBarre, &QCheckBox::clicked, this, [this] { barCodeChanged(); });
    connect(LstCodesBarres, &QListWidget::currentRowChanged, this, [this](int row) {
        QListWidgetItem* item = LstCodesBarres->item(row);
        // A row with no item, such as -1 after the list is cleared, shows 0 required characters.
        TxtCodeBarreNbre->setText(QString::number(item ? item->data(BarCodeCharsRole).toInt() : 0));
        barCodeChanged();
    });
}

void DesignerPanels::InitPolices()
{
    // The previous m_filling is restored, not cleared, so a call made during another fill stays
    // guarded.
    const bool wasFilling = m_filling;
    m_filling = true;
    lstPolices->clear();
    QStringList fonts = m_host.fontNames();
    // With no font names from the host, the system's families are listed.
    if (fonts.isEmpty())
        fonts = QFontDatabase::families();
    lstPolices->addItems(fonts);
    m_filling = wasFilling;
}

void DesignerPanels::InitCodesBarres()
{
    const bool wasFilling = m_filling;
    m_filling = true;
    LstCodesBarres->clear();
    // "Aucun" is row 0 with type -1; each offered type is numbered by its position in the host's
    // list, starting at 0.
    auto* none = new QListWidgetItem(QStringLiteral("Aucun"), LstCodesBarres);
    none->setData(Qt::UserRole, -1);
    none->setData(BarCodeCharsRole, 0);
    int number = 0;
    for (const auto& [name, chars] : m_host.barCodeTypes()) {
        auto* item = new QListWidgetItem(name, LstCodesBarres);
        item->setData(Qt::UserRole, number++);
        item->setData(BarCodeCharsRole, chars);
    }
    // The panel is reset to no bar code, the first orientation and no text.
    LstCodesBarres->setCurrentRow(0);
    optCodeBarreOrient[0]->setChecked(true);
    TxtCodeBarre->setChecked(false);
    m_filling = wasFilling;
}

void DesignerPanels::barCodeChanged()
{
    if (m_filling)
        return;
    QListWidgetItem* item = LstCodesBarres->currentItem();
    BarCodeDescription d;
    d.type = item ? item->data(Qt::UserRole).toInt() : -1;
    for (int i = 0; i < 4; ++i)
        if (optCodeBarreOrient[i]->isChecked())
            d.orientation = i;
    d.includeText = TxtCodeBarre->isChecked();
    SetSelectionProperty(PropBarCode, d.text());
}

void DesignerPanels::SetSelectionProperty(int property, const QVariant& value)
{
    // The selection is copied, and the change is marked and the undo state saved before the
    // property is applied, so undo returns to the values before it.
    const std::vector<int> selection = m_host.selection();
    m_host.markChanged();
    m_host.SaveUndo();
    const std::vector<int> changed
        = ApplySelectionProperty(m_host.layout().elements, selection, property, value);
    // Only the elements ApplySelectionProperty reports as changed are redrawn.
    m_host.redrawElements(changed);
}

void DesignerPanels::applySize(int size)
{
    const int limited = LimitFontSize(size);
    txtPolices->setText(QString::number(limited));
    // Recording the limited size as shown keeps the focus-out handling from applying it a second
    // time.
    txtPolices->setProperty("shown", txtPolices->text());
    if (!m_filling)
        SetSelectionProperty(PropSize, limited);
}

void DesignerPanels::RefreshPanels()
{
    // m_filling stays true until the end, so setting the controls from the selection writes
    // nothing back; it is then set to false rather than restored.
    m_filling = true;
    const PanelValues v = CommonPanelValues(m_host.layout().elements, m_host.selection());
    // An indicator marks a swatch only when every selected element has the same colour; otherwise
    // it goes out of sight.
    placeIndicator(SelEncre, CoulEncre, v.ink.same() ? SwatchOf(v.ink.value, false) : -1);
    placeIndicator(SelFond, CoulFond, v.back.same() ? SwatchOf(v.back.value, true) : -1);

    QList<QListWidgetItem*> font;
    if (v.fontName.same())
        font = lstPolices->findItems(v.fontName.value, Qt::MatchFixedString);
    if (font.isEmpty()) {
        lstPolices->setCurrentRow(-1);
        lstPolices->clearSelection();
    } else {
        lstPolices->setCurrentItem(font.front());
    }
    txtPolices->setText(v.size.same() ? QString::number(v.size.value) : QString());
    txtPolices->setProperty("shown", txtPolices->text());
    chkPolices[0]->setChecked(v.bold.on());
    chkPolices[1]->setChecked(v.italic.on());
    chkPolices[2]->setChecked(v.underline.on());
    // Auto-exclusive is turned off while setting the options so that all three may stay unchecked
    // when the alignments differ, then turned back on.
    for (QRadioButton* option : optFormat)
        option->setAutoExclusive(false);
    for (int i = 0; i < 3; ++i)
        optFormat[i]->setChecked(v.alignment.same() && v.alignment.value == i);
    for (QRadioButton* option : optFormat)
        option->setAutoExclusive(true);
    txtFormat->setText(v.format.same() ? v.format.value : QString());
    txtFormat->setProperty("shown", txtFormat->text());
    TxtCocheEuro->setChecked(v.euroFranc.on());
    TxtCocheEuro->setEnabled(v.euroEnabled);
    m_host.showOptionEntries(v);

    const BarCodeDescription code = v.barCodeShown();
    // Items added for unknown types by an earlier refresh are removed first, from the end and
    // never row 0, so at most one is present.
    for (int i = LstCodesBarres->count() - 1; i > 0; --i)
        if (LstCodesBarres->item(i)->data(UnknownBarCodeRole).toBool())
            delete LstCodesBarres->takeItem(i);
    int row = 0;
    // The last row carrying the shown type wins; if none does, row 0 ("Aucun") stays chosen.
    for (int i = 1; i < LstCodesBarres->count(); ++i)
        if (LstCodesBarres->item(i)->data(Qt::UserRole).toInt() == code.type)
            row = i;
    // A type this system does not offer is shown as such, not as "Aucun": otherwise ticking
    // the box or an orientation would erase the stored bar code.
    if (row == 0 && code.type >= 0) {
        auto* item = new QListWidgetItem(QStringLiteral("Code barre n° %1").arg(code.type), LstCodesBarres);
        item->setData(Qt::UserRole, code.type);
        item->setData(BarCodeCharsRole, 0);
        item->setData(UnknownBarCodeRole, true);
        row = LstCodesBarres->count() - 1;
    }
    LstCodesBarres->setCurrentRow(row);
    TxtCodeBarreNbre->setText(QString::number(LstCodesBarres->item(row)->data(BarCodeCharsRole).toInt()));
    // The stored orientation is used directly as the button index.
    optCodeBarreOrient[code.orientation]->setChecked(true);
    TxtCodeBarre->setChecked(code.includeText);
    m_filling = false;
}

void DesignerPanels::btnAlign_Click(int index)
{
    const std::vector<int> selection = m_host.selection();
    const QString title = QStringLiteral("Alignement");
    if (selection.empty()) {
        core::ShowMessage(QStringLiteral("!#Sélectionnez d'abord les éléments à aligner."), title);
        return;
    }
    // Buttons 0 to 9 need at least two elements; the three centring buttons, 10 to 12, work on a
    // single one.
    if (index < 10 && selection.size() < 2) {
        core::ShowMessage(QStringLiteral("!#Sélectionnez au moins 2 éléments."), title);
        return;
    }
    AlignContext context;
    context.pageWidth = m_host.pageWidth();
    context.pageHeight = m_host.pageHeight();
    // A gap that is not a whole number reads as 0.
    context.gapDown = txtAlign[0]->text().trimmed().toInt();
    context.gapRight = txtAlign[1]->text().trimmed().toInt();
    context.selectedAll = m_host.selectedAll();
    context.ascent = [this](const LayoutElement& e) {
        const int ascent = m_host.textAscent(e);
        // Without an ascent from the host, one is derived from the point size in integer steps:
        // size 12 gives 16 pixels, then 12; size 10 gives 13, then 10.
        return ascent >= 0 ? ascent : (int(e.size) * 4 / 3) * 4 / 5;
    };
    context.fieldAllowed
        = [this](const LayoutElement& e, int block) { return m_host.FieldAllowedInBlock(e, block); };
    m_host.markChanged();
    // The undo state is saved before aligning, and the elements' old places are passed on so their
    // former areas are redrawn as well.
    m_host.SaveUndo();
    const AlignResult result = AlignElements(index, m_host.layout(), selection, context);
    m_host.redrawElements(result.changed, result.oldPlaces);
}

bool DesignerPanels::Copy()
{
    const std::vector<int> selection = m_host.selection();
    // When the copy needs it, the image warning is shown; the copy goes ahead only when the user
    // picks button 2.
    return m_clipboard.copy(m_host.layout(), selection, [] {
        return core::ShowMessage(DesignerClipboard::imageWarningText(), QStringLiteral("Attention"),
                   DesignerClipboard::imageWarningButtons())
            == 2;
    });
}

void DesignerPanels::Cut()
{
    // The selection is deleted only when the copy went ahead.
    if (Copy())
        m_host.DeleteSelection();
}

void DesignerPanels::Paste()
{
    // Deselecting first leaves only the pasted elements selected at the end.
    m_host.DeselectAll();
    PasteContext context;
    context.visibleLeft = m_host.visibleLeft();
    context.rubricOf = [this](const QString& name) { return m_host.rubricOf(name); };
    context.variableExists = [this](const QString& variable) { return m_host.tableVariableExists(variable); };
    context.recordsetHas = [this](const QString& variable, const QString& field) {
        return m_host.recordsetHas(variable, field);
    };
    context.fieldAllowed
        = [this](const LayoutElement& e, int block) { return m_host.FieldAllowedInBlock(e, block); };
    // Shifting below a boundary is done by the host on its own layout; the layout passed to the
    // callback is not used.
    context.shiftBelow
        = [this](EditionLayout&, int boundary, int distance) { m_host.ShiftBelow(boundary, distance); };
    const PasteResult result = m_clipboard.paste(m_host.layout(), context);
    for (int index : result.added)
        m_host.SelectElement(index);
    if (result.skipped > 0)
        core::ShowMessage(PasteResult::skippedText(), QStringLiteral("Attention"));
    m_host.ReaffTout();
    m_host.markChanged();
}

bool DesignerPanels::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->objectName() == QLatin1String("lblTitPanel")) {
        auto* panel = widget->parentWidget();
        // A mouse event only in the mouse cases: the title hears every other event too.
        const auto mouseAt = [event] { return static_cast<QMouseEvent*>(event)->globalPosition().toPoint(); };
        // A single outline is shared by every panel and created on the first press; the QPointer
        // goes null if the outline is destroyed, and it is then made again.
        static QPointer<QRubberBand> outline;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_dragged = panel;
            // The offset is the pointer's distance from the panel's top-left corner, kept so the
            // outline moves without jumping.
            m_dragOffset = mouseAt() - panel->mapToGlobal(QPoint(0, 0));
            if (!outline)
                outline = new QRubberBand(QRubberBand::Rectangle, m_page);
            outline->setGeometry(panel->geometry());
            outline->show();
            return true;
        case QEvent::MouseMove:
            if (m_dragged == panel && outline && m_page) {
                QPoint at = m_page->mapFromGlobal(mouseAt()) - m_dragOffset;
                // The outline stays inside the window.
                at.setX(qBound(0, at.x(), std::max(0, m_page->width() - panel->width())));
                at.setY(qBound(0, at.y(), std::max(0, m_page->height() - panel->height())));
                outline->move(at);
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (m_dragged == panel && outline) {
                // The panel itself moves only on release, to where the outline was left.
                panel->move(outline->pos());
                outline->hide();
            }
            m_dragged = nullptr;
            return true;
        default:
            break;
        }
    }
    if (widget && widget->objectName() == QLatin1String("imgClose")) {
        auto* close = static_cast<QLabel*>(widget);
        if (event->type() == QEvent::MouseButtonPress) {
            close->setFrameShadow(QFrame::Sunken);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            close->setFrameShadow(QFrame::Raised);
            const QString name = close->parentWidget()->objectName();
            // The close label looks pressed, then the panel closes 200 ms after release; the timer
            // is bound to this object, so it does not fire once this object is gone.
            QTimer::singleShot(200, this, [this, name] { closePanel(name); });
            return true;
        }
    }
    if (watched == txtPolices || watched == txtFormat) {
        // The host's edit menu is disabled while the size or format field has the focus.
        if (event->type() == QEvent::FocusIn)
            m_host.setEditMenuEnabled(false);
        if (event->type() == QEvent::FocusOut) {
            m_host.setEditMenuEnabled(true);
            // A field only passed through changes nothing: the blank shown for differing
            // formats would otherwise erase every selected element's format.
            auto* field = static_cast<QLineEdit*>(watched);
            // A field counts as edited only when its text differs from the "shown" text left by
            // RefreshPanels or applySize.
            const bool edited = field->text() != field->property("shown").toString();
            if (watched == txtPolices) {
                bool ok = false;
                const int size = txtPolices->text().trimmed().toInt(&ok);
                if (ok && edited)
                    applySize(size);
            } else if (!m_filling && edited) {
                txtFormat->setProperty("shown", txtFormat->text());
                SetSelectionProperty(PropFormat, txtFormat->text());
            }
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter gives the focus back to the page, so the field loses the focus and the
                // focus-out handling above applies the value.
                m_host.focusPage();
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        for (int i = 0; i < int(txtAlign.size()); ++i)
            if (watched == txtAlign[i] && enter) {
                // Enter in gap field 0 or 1 runs button 5 or 6, the downward or rightward stacking
                // those gaps are for.
                btnAlign_Click(5 + i);
                return true;
            }
        for (QLineEdit* field : saisEtiq)
            if (watched == field && enter) {
                validateLabel();
                return true;
            }
    }
    // Any event not consumed above goes on to the default handling.
    return QObject::eventFilter(watched, event);
}

} // namespace fo::reportdesign
