// The report launch dialog "Impression": the parameter set of a report type, the output and the
// copies; while a report prints, its progress and the interrupt button.
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QProgressBar;

namespace fo::dao {
class Recordset;
}

namespace fo::forms {
class StdBout;
class StdCoche;
class StdSais;
}

namespace fo::report {

class frmEdtParam : public QWidget {
    Q_OBJECT
public:
    explicit frmEdtParam(QWidget* parent = nullptr);

    // Fills a list with the parameter sets of the report type (" n. name", the number as item
    // data) and selects the given number, or the default one when none is given.
    static void InitListe(QListWidget* list, const QString& reportType, int number = -1,
                          dao::Recordset* rcsVue = nullptr);
    // The default set of the type: the view's when a view is set, else the workstation's.
    static int DefaultNumber(const QString& reportType, dao::Recordset* rcsVue = nullptr);

    // Prepares the panels, shows the dialog modally over the parent; true when validated.
    bool Saisie(QWidget* parent, const QString& reportType, int number = -1, const QString& output = {},
                int copies = 0);
    QString Mode() const { return m_mode.toUpper(); }
    int Numero() const { return m_number; }
    int Exemplaires() const { return m_copies; }
    void setRcsVue(dao::Recordset* view) { m_rcsVue = view; }

    // The progress panel while a report prints; the interrupt button aborts it.
    void showProgress(QWidget* over, const QString& text);
    void setProgressText(const QString& text);
    void hideProgress();
    bool interrupted() const { return m_interrupted; }

    QWidget* panListeParam = nullptr;
    QListWidget* lstParam = nullptr;
    fo::forms::StdCoche* chkDefaut = nullptr;
    QWidget* panSortie = nullptr;
    fo::forms::StdSais* saisSortie = nullptr;
    QWidget* panExempl = nullptr;
    fo::forms::StdSais* saisExempl = nullptr;
    QWidget* panBoutons = nullptr;
    fo::forms::StdBout* btnImprimante = nullptr;
    fo::forms::StdBout* btnValider = nullptr;
    fo::forms::StdBout* btnAnnuler = nullptr;
    QWidget* panEditEnCours = nullptr;
    QProgressBar* panProgress = nullptr;
    QLabel* lbl = nullptr;
    fo::forms::StdBout* btnInterrompre = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void valider();
    void interrompre();
    void defaultClicked();
    bool m_printing = false;
    bool m_validated = false;
    bool m_interrupted = false;
    QString m_type;
    QString m_mode;
    int m_number = 0;
    int m_copies = 1;
    int m_default = 0;
    dao::Recordset* m_rcsVue = nullptr;
    bool m_filling = false;
};

} // namespace fo::report
