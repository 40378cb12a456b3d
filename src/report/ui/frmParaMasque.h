// The restore window of criteria sets: the sets of a report type, its default, deleting one.
#pragma once

#include <QWidget>

class QListWidget;

namespace fo::forms {
class StdBout;
class StdCoche;
}

namespace fo::report {

class EditionCriteriaStore;

class frmParaMasque : public QWidget {
    Q_OBJECT
public:
    frmParaMasque(EditionCriteriaStore& store, QWidget* parent = nullptr);

    // Shows the sets of the type modally; the chosen name, empty when the user left.
    QString Execute(const QString& reportType);

    QListWidget* lstParam = nullptr;
    fo::forms::StdCoche* chkDefaut = nullptr;
    fo::forms::StdBout* btnValider = nullptr;
    fo::forms::StdBout* btnQuitter = nullptr;

    void deleteSelected();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(const QString& select = {});
    void valider();
    QString selectedName() const;
    EditionCriteriaStore& m_store;
    QString m_type;
    QString m_answer;
    bool m_filling = false;
};

} // namespace fo::report
