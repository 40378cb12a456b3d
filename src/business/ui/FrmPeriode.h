// The list of predefined periods shown beside a pair of date fields.
#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QListWidget;

namespace fo::business {

class FrmPeriode : public QWidget {
    Q_OBJECT
public:
    enum MenuItem { Ajouter, Modifier, Supprimer, Haut, Bas };

    explicit FrmPeriode(QWidget* reportWindow);

    // Keeps the fields and the code, fills the list ("Calendrier" first) and shows it beside the fields.
    void Affiche(QLineEdit* from, QLineEdit* to, QLineEdit* period, const QString& code);
    QStringList lines() const;
    int currentRow() const;
    void setCurrentRow(int row);
    // Double click or Enter on the current line.
    void choose();
    void menuAction(MenuItem item);
    bool menuItemEnabled(MenuItem item) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void closeList();
    void add();
    void modify();
    void remove();
    void moveLine(int step);
    int orderOfRow(int row) const;

    QPointer<QWidget> m_reportWindow;
    QPointer<QLineEdit> m_from;
    QPointer<QLineEdit> m_to;
    QPointer<QLineEdit> m_period;
    QString m_code;
    QListWidget* m_list = nullptr;
    QList<int> m_orders; // of the lines after "Calendrier"
};

// The editor of one period's name and formula (modal).
class FrmPeriodeParam : public QWidget {
    Q_OBJECT
public:
    explicit FrmPeriodeParam(QWidget* parent = nullptr);
    // The code and the order of the period (0 for a new one).
    void setLocales(const QString& code, int order);
    // Shows it and waits; true when validated.
    bool edit();
    bool Result() const { return m_result; }
    QString name() const;
    QString formula() const;
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* formulaField() const { return m_formula; }
    // "&Valider;F2": checks and writes; false with the message shown when refused.
    bool validate();
    void quit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_quit = nullptr;
    bool m_checking = false;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_formula = nullptr;
    QString m_code;
    int m_order = 0;
    bool m_result = false;
};

} // namespace fo::business
