// "Mode Texte": the fast text sequences of one printer, shown as decimal codes or as names.
#pragma once

#include "report/engine/EditionRequest.h"

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;

namespace fo::report {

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

} // namespace fo::report
