// Windows of the report outputs: the screen preview "Impression" (frmVisu), the archived
// reports "Editions archivées" (frmEdtRest), the fast text sequences "Mode Texte"
// (frmModeTexte) and the free reports "Editions Libres" (FrmEditLibre) and "Option Avancée"
// (FrmEditAvancee).
#pragma once

#include "report/EditionArchive.h"
#include "report/FreeReports.h"
#include "report/PreviewState.h"
#include "report/StoredDocument.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QSpinBox;
class QTreeWidget;
class QRubberBand;
class QToolButton;

namespace fo::forms {
class StdBout;
}

namespace fo::report {

class frmVisu : public QWidget {
    Q_OBJECT
public:
    explicit frmVisu(QWidget* parent = nullptr);
    ~frmVisu() override;

    // The run's messages: 1 a document starts, 6 a page is complete, 4 the document is complete.
    void FROMQELIMPR(int code, const std::shared_ptr<StoredDocument>& document = nullptr);
    int GetPageCourante() const { return m_state.shown; }
    const PreviewState& state() const { return m_state; }
    // Presses button index (0 to 11).
    void Bouton_Click(int index);
    bool buttonEnabled(int index) const;
    bool buttonVisible(int index) const;
    // The page as drawn at the current zoom.
    const QImage& pageImage() const { return m_image; }
    QString pageLabel() const;
    QString zoomLabel() const;
    void FinForm();
    // The rectangle dragged on the page for the clipboard (page image coordinates).
    void setSelection(const QRect& rect);
    QRect selection() const { return m_selection; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPage(int n);
    void refresh();
    void setZoom(double zoom);
    void computeSteps();
    void printCurrentPage();
    void runAgain(bool archive);

    std::shared_ptr<StoredDocument> m_document;
    std::unique_ptr<PageReplay> m_replay;
    PreviewState m_state;
    double m_zoomBeforeWhole = 0;
    bool m_pageShown = false;
    bool m_closing = false;
    QImage m_image;
    QRect m_selection;
    QPoint m_dragStart;
    QRubberBand* m_band = nullptr;
    QScrollArea* m_scroll;
    QLabel* m_picture;
    QLabel* m_pageLabel;
    QLabel* m_zoomLabel;
    std::vector<QToolButton*> m_buttons;
};

class frmEdtRest : public QWidget {
    Q_OBJECT
public:
    explicit frmEdtRest(QWidget* parent = nullptr);
    ~frmEdtRest() override;
    // Shows the window and waits; true when the user validated.
    bool SaisieEdition(ArchiveDialogs::Choice* choice);
    // Loads the tree of a library; false with the message shown when it cannot be used.
    bool loadLibrary(const QString& path);
    void Bouton_Click(int index); // 0 validate, 1 cancel, 2 delete
    QTreeWidget* tree() const { return m_tree; }
    QLineEdit* libraryField() const { return m_path; }
    void selectArchive(int number);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int selectedArchive() const;
    QLineEdit* m_path;
    QTreeWidget* m_tree;
    QComboBox* m_output;
    QSpinBox* m_copies;
    QSpinBox* m_firstPage;
    QString m_loaded;
    bool m_validated = false;
    ArchiveDialogs::Choice m_choice;
};

class frmModeTexte : public QWidget {
    Q_OBJECT
public:
    explicit frmModeTexte(const PrinterTriple& printer, QWidget* parent = nullptr);
    // Field of a key of the sequence file.
    QLineEdit* field(const QString& key) const;
    // "&Valider;F2": false when a value is refused or the warning was declined.
    bool save();
    void toggleMode();
    bool decimal() const { return m_decimal; }
    void showDefinedPrinters();
    // Copies the sequences of a section already in the file.
    void copyFrom(const QString& printer);
    QListWidget* definedPrinters() const { return m_defined; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString fileName() const;
    void load(const QString& section);
    PrinterTriple m_printer;
    bool m_decimal = true;
    std::vector<std::pair<QString, QLineEdit*>> m_fields;
    QComboBox* m_semiGraphic;
    QListWidget* m_defined;
    QWidget* m_definedPanel;
};

// FrmEditLibre and FrmEditAvancee: a list of free parameter sets (or one given set) and an output.
class FreeReportWindow : public QWidget {
    Q_OBJECT
public:
    // advanced: FrmEditAvancee for the set (type, number).
    explicit FreeReportWindow(bool advanced, QWidget* parent = nullptr, const QString& type = QStringLiteral("LIBRE"),
                              int number = 0);
    FreeReportHost& host() { return m_host; }
    QListWidget* list() const { return m_list; }
    QComboBox* output() const { return m_output; }
    // The name of the set (type, number) in Param, "" when none.
    static QString LectureNonParam(const QString& type, int number);
    void Bouton_Click(int index); // 0 validate, 1 quit

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    bool m_advanced;
    FreeReportHost m_host;
    QListWidget* m_list = nullptr;
    QComboBox* m_output;
    std::vector<int> m_numbers;
};

// Opens the fast text sequences of a printer (the printer window's "&Rapide;F4").
void OpenTextModeWindow(const PrinterTriple& printer, QWidget* opener = nullptr);
// Opens "Option Avancée" for a parameter set.
FreeReportWindow* OpenAdvancedFreeReport(const QString& type, int number, QWidget* opener = nullptr);

// Fills the report services with these windows, the raw print queue and the menu entries.
void InstallReportOutputWindows();

} // namespace fo::report
