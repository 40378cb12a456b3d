// "Complément": the fields of the current line that the grid does not show, one labelled field each.
#pragma once

#include "grid/ScrollDialogs.h"

#include <QMap>
#include <QWidget>
#include <vector>

class QLabel;
class QGridLayout;

namespace fo::forms {
class StdBout;
class StdSais;
} // namespace fo::forms

namespace fo::grid {

// The complement window the grid drives through ComplementWindow: it holds the request, one Line
// per shown column and the values to hand back.
class FrmScrollParam : public QWidget, public ComplementWindow {
    Q_OBJECT
public:
    explicit FrmScrollParam(Scroll& grid, QWidget* host);

    bool ActiveComplement(const ComplementRequest& request) override;
    bool showAndWait(QList<QPair<QString, fo::vb::Variant>>& returned) override;
    fo::vb::Variant GetDonnee(const QString& identifiant) override;
    void ModificationDonnee(const QString& identifiant, const fo::vb::Variant& valeur) override;
    QString Curcol() const override;
    bool CurColonne(const QString& identifiant) override;
    void SaisieSetFocus() override;
    void pressValidate() override;
    bool hasField(const QString& identifiant) const override;

    // One shown column. 'texte' is its caption, 'saisie' its input field, 'libelle' an optional
    // host label, and 'tag' the column signature the field was last configured with.
    struct Line {
        QString identifiant;
        QLabel* texte = nullptr;
        fo::forms::StdSais* saisie = nullptr;
        QLabel* libelle = nullptr;
        QString tag;
    };
    const std::vector<Line>& lines() const { return m_lines; }
    fo::forms::StdSais* field(const QString& identifiant) const;
    // Buttons indexed 0 to 3: quit, validate, add and remove complement columns.
    std::vector<fo::forms::StdBout*> Bouton;
    bool modified() const { return m_modified; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool buildFields();
    void refreshFields();
    void configure(Line& line, const Colonne& c);
    Colonne* column(const QString& identifiant) const;
    void fieldGotFocus(int index);
    void fieldLostFocus(int index);
    void quitter();
    void valider();
    void changeMembers(bool add);
    fo::vb::Variant fieldValue(const Line& line) const;
    void setFieldValue(Line& line, const fo::vb::Variant& value);
    // A field's event handed to the host as its own key events (errors ignored).
    void forwardEvent(int typeEvt, const fo::vb::Variant& val1, const fo::vb::Variant& val2);

    Scroll& m_grid;
    QWidget* m_host;
    ComplementRequest m_request;
    // Values keyed by upper-case identifier, so lookups ignore case.
    QMap<QString, fo::vb::Variant> m_values;
    // Identifiers as first given, in request order; showAndWait returns values in this order.
    QStringList m_order;
    std::vector<Line> m_lines;
    QGridLayout* m_grid_layout = nullptr;
    QWidget* m_fields = nullptr;
    // Index in m_lines of the field that last got the focus, or -1.
    int m_current = -1;
    // The field's text on focus, restored when input is wrong or the host refuses the exit.
    QString m_valueOnFocus;
    bool m_modified = false;
    // Set while fields are built or the host is called, so focus handlers and forwarded events do
    // nothing.
    bool m_building = false;
    // Set only by valider; quitting clears it.
    bool m_validated = false;
};

} // namespace fo::grid
