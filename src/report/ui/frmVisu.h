// The screen preview "Impression": the stored pages of a run drawn at the chosen zoom, browsable
// while the run still produces them, printed, copied or produced again from there.
#pragma once

#include "report/archive/PreviewState.h"
#include "report/archive/StoredDocument.h"

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QRubberBand;
class QScrollArea;
class QToolButton;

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
    void keepInFrontOfMain();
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

} // namespace fo::report
