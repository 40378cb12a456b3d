// "Conversion rubriques": converts a report type description into the catalogue file.
#pragma once

#include <QWidget>

class QLineEdit;
class QProgressBar;

namespace fo::forms {
class StdBout;
}

namespace fo::report {

class ConvRubrWindow : public QWidget {
    Q_OBJECT
public:
    explicit ConvRubrWindow(QWidget* parent = nullptr);

    QLineEdit* descriptionField() const { return m_description; }
    QLineEdit* resultField() const { return m_result; }
    // "&Convertir": "" when written, else the message shown.
    QString convert();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void chooseDescription();
    void chooseResult();

    QLineEdit* m_description;
    QLineEdit* m_result;
    QProgressBar* m_progress;
    forms::StdBout* m_convert;
    forms::StdBout* m_cancel;
};

} // namespace fo::report
