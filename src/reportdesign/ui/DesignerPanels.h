// The designer's floating panels: palette, fonts and format, alignment, images, labels and bar
// codes, with the clipboard operations of its Edit menu. The designer window implements
// DesignerPanelHost and hands it to DesignerPanels.
#pragma once

#include "reportdesign/DesignerAlignment.h"
#include "reportdesign/DesignerClipboard.h"
#include "reportdesign/DesignerModel.h"
#include "reportdesign/DesignerProperties.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;

namespace fo::reportdesign {

// What the panels need of the designer window.
class DesignerPanelHost {
public:
    virtual ~DesignerPanelHost() = default;

    virtual EditionLayout& layout() = 0;
    // Selected element indices, in selection order.
    virtual std::vector<int> selection() const = 0;
    // The selection came from "&Tout sélectionner".
    virtual bool selectedAll() const { return false; }
    virtual void SaveUndo() = 0;
    virtual void markChanged() = 0;
    // Redraws the elements (and the places they left).
    virtual void redrawElements(const std::vector<int>& elements, const std::vector<QRect>& oldPlaces = {})
        = 0;
    // Page and block titles drawn again.
    virtual void ReaffTout() = 0;
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
    // The left edge of the visible part of the page.
    virtual int visibleLeft() const { return 0; }
    virtual void DeselectAll() = 0;
    virtual void SelectElement(int index) = 0;
    virtual void DeleteSelection() = 0;

    // The block rule of type and database fields.
    virtual bool FieldAllowedInBlock(const LayoutElement&, int) { return true; }
    // The current report type's field of that (upper case) name, and the script's recordsets.
    virtual std::optional<int> rubricOf(const QString&) { return std::nullopt; }
    virtual bool tableVariableExists(const QString&) { return false; }
    virtual bool recordsetHas(const QString&, const QString&) { return false; }
    virtual void ShiftBelow(int boundary, int distance) { ShiftLayoutBelow(layout(), boundary, distance); }
    // A text's font ascent in pixels; negative: the panels' estimate.
    virtual int textAscent(const LayoutElement&) { return -1; }

    // A new element of that kind (-1 when the layout is full), and what becomes of a new image.
    virtual int AddElement(quint8 kind) = 0;
    virtual void discardElement(int index) = 0;
    // The element follows the pointer until a click on the page places it.
    virtual void placeWithPointer(int) { }

    // Label mode: the page laid out again after the label geometry changed.
    virtual void layOutPage() { }
    virtual double pixelsPerMmX() const { return 96.0 / 25.4; }
    virtual double pixelsPerMmY() const { return 96.0 / 25.4; }

    // The report engine's font table (none: the system's fonts).
    virtual QStringList fontNames() const { return {}; }
    virtual bool reducedImageSupport() const { return false; }
    // The bar-code control's types: name and number of characters required.
    virtual std::vector<std::pair<QString, int>> barCodeTypes() const { return {}; }

    // The "&Edition" menu, off while a text field of the panels has the focus.
    virtual void setEditMenuEnabled(bool) { }
    // The "&Options" entries (double line, rounded corners, overflow) follow the selection.
    virtual void showOptionEntries(const PanelValues&) { }
    // A modal panel (images, labels) shown: everything else disabled, or enabled again.
    virtual void setModalPanelShown(bool) { }
    virtual void focusPage() { }
};

// The host over the designer's editing model: the designer window derives from it and adds the
// drawing, the script's recordsets, the pointer and the menus.
class DesignerModelPanelHost : public DesignerPanelHost {
public:
    explicit DesignerModelPanelHost(DesignerModel& model)
        : m_model(model)
    {
    }

    EditionLayout& layout() override { return m_model.layout(); }
    std::vector<int> selection() const override { return m_model.selection(); }
    bool selectedAll() const override { return m_model.selectAllFlag(); }
    void SaveUndo() override { m_model.SaveUndo(); }
    void markChanged() override { m_model.setDirty(true); }
    int pageWidth() const override { return m_model.pageWidth(); }
    int pageHeight() const override { return m_model.pageHeight(); }
    void DeselectAll() override { m_model.DeselectAll(); }
    void SelectElement(int index) override { m_model.SelectElement(index); }
    void DeleteSelection() override { m_model.DeleteSelection(); }
    bool FieldAllowedInBlock(const LayoutElement& e, int block) override
    {
        return DesignerModel::FieldAllowedInBlock(block, m_model.FieldBlocks(e));
    }
    std::optional<int> rubricOf(const QString& name) override
    {
        const int number = m_model.reportType().RubricNumberByName(name);
        return number < 0 ? std::nullopt : std::optional<int>(number);
    }
    // The table variables the script reads are those of the block-to-table map.
    bool tableVariableExists(const QString& variable) override
    {
        for (auto it = m_model.blockTables().begin(); it != m_model.blockTables().end(); ++it)
            if (it.key().compare(variable, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    void ShiftBelow(int boundary, int distance) override { m_model.ShiftBelow(boundary, distance); }
    int AddElement(quint8 kind) override { return m_model.AddElement(kind); }
    void discardElement(int index) override { m_model.DeleteElement(index); }

protected:
    DesignerModel& m_model;
};

class DesignerPanels : public QObject {
    Q_OBJECT
public:
    DesignerPanels(DesignerPanelHost& host, QWidget* page);
    ~DesignerPanels() override;

    // Panels by name: "panPalette", "panPolices", "panAlign", "panImages", "panEtiq",
    // "PanCodeBarre".
    QWidget* panel(const QString& name) const;
    void showPanel(const QString& name, bool shown);
    void togglePanel(const QString& name);

    void RefreshPanels();
    bool filling() const { return m_filling; }
    void SetSelectionProperty(int property, const QVariant& value);
    void InitPolices();
    void InitCodesBarres();

    void btnAlign_Click(int index);
    // "Co&pier", "&Couper", "Co&ller".
    bool Copy();
    void Cut();
    void Paste();
    bool clipboardEmpty() const { return m_clipboard.isEmpty(); }
    const DesignerClipboard& clipboard() const { return m_clipboard; }

    // Image panel: the file chosen becomes a new image element; label panel: the geometry.
    bool validateImage(const QString& file);
    void showLabelPanel();
    void validateLabel();

    // Controls, indexed as their arrays.
    std::vector<QPushButton*> CoulEncre; // 16
    std::vector<QPushButton*> CoulFond; // 17, the last transparent
    QLabel* SelEncre = nullptr;
    QLabel* SelFond = nullptr;
    QListWidget* lstPolices = nullptr;
    QLineEdit* txtPolices = nullptr;
    std::vector<QPushButton*> cmdPolices; // 0 down, 1 up
    std::vector<QCheckBox*> chkPolices; // bold, italic, underline
    std::vector<QRadioButton*> optFormat; // left, centred, right
    QLineEdit* txtFormat = nullptr;
    QCheckBox* TxtCocheEuro = nullptr;
    std::vector<QPushButton*> btnAlign; // 13
    std::vector<QLineEdit*> txtAlign; // 2
    QLineEdit* dirImages = nullptr;
    QListWidget* fileImages = nullptr;
    QLabel* imgImages = nullptr;
    std::vector<QPushButton*> btnImages; // 0 cancel, 1 validate
    std::vector<QLineEdit*> saisEtiq; // 5
    std::vector<QPushButton*> btnEtiq; // 0 cancel, 1 validate
    QListWidget* LstCodesBarres = nullptr;
    QLabel* TxtCodeBarreNbre = nullptr;
    QCheckBox* TxtCodeBarre = nullptr;
    std::vector<QRadioButton*> optCodeBarreOrient; // 4

    static QString imageFilter(bool reduced);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* makePanel(const QString& name, const QString& title);
    void buildPalette();
    void buildFonts();
    void buildAlign();
    void buildImages();
    void buildLabels();
    void buildBarCodes();
    void placeIndicator(QLabel* indicator, const std::vector<QPushButton*>& swatches, int index);
    void applySize(int size);
    void barCodeChanged();
    void fillImageFiles();
    void closePanel(const QString& name);

    DesignerPanelHost& m_host;
    QPointer<QWidget> m_page;
    std::vector<QFrame*> m_panels;
    DesignerClipboard m_clipboard;
    bool m_filling = false;
    // The title bar being dragged and the pointer's offset in it.
    QWidget* m_dragged = nullptr;
    QPoint m_dragOffset;
};

} // namespace fo::reportdesign
