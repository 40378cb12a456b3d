// "Paramètres de la vue": one entry field per parameter of a statement or prompt of a report,
// predefined names taking their label, type, format and lookup from "PARAMDEF.MDB".
#pragma once

#include "lists/ListQueryServices.h"
#include "lists/QueryParameters.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QGridLayout;

namespace fo::forms {
class StdBout;
}
namespace fo::core {
class ListOwner;
}

namespace fo::lists {

// The owner's optional hooks on predefined parameters; the defaults accept everything.
class ParamDefOwner {
public:
    virtual ~ParamDefOwner() = default;
    // With initialising True when the field is created; false refuses the validation.
    virtual bool QELListe_ParamDef(int id, QLineEdit* control, bool initialising)
    {
        Q_UNUSED(id);
        Q_UNUSED(control);
        Q_UNUSED(initialising);
        return true;
    }
    virtual void QELListe_ParamDef_Recherche(int id, const vb::Variant& chosen)
    {
        Q_UNUSED(id);
        Q_UNUSED(chosen);
    }
};

class frmParamQuery : public QWidget {
    Q_OBJECT
public:
    explicit frmParamQuery(QWidget* parent = nullptr);
    ~frmParamQuery() override;

    void setFeuilleLiee(ParamDefOwner* owner) { m_owner = owner; }
    // The folder of "PARAMDEF.MDB"; the data folder when not set.
    void setParamDefFolder(const QString& folder) { m_folder = folder; }

    // One row per parameter: column 0 the name; with report prompts (formulaire) also the type
    // code, the entry format and the first value.
    void AddParam(const std::vector<std::vector<QString>>& tParam, bool formulaire = false);
    bool SaisieNecessaire() const { return !m_fields.empty(); }
    bool validated() const { return m_validated; }
    // The values as typed, and as values of their types once validated.
    QString text(int index) const;
    vb::Variant value(int index) const;
    int type(int index) const;
    int CalcLargeur(int type, const QString& format) const;

    // "&Valider;F2": false (window kept) when a value is refused.
    bool Valider();
    void Annuler();

    std::vector<QLabel*> lblParam;
    std::vector<QLineEdit*> txtParam;
    fo::forms::StdBout* btnValider = nullptr;
    fo::forms::StdBout* btnAnnuler = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Entry {
        QString name;
        int type = 0;
        std::optional<PredefinedParameter> predefined;
        vb::Variant value;
    };
    void lookup(int index);

    std::vector<Entry> m_fields;
    QGridLayout* m_grid = nullptr;
    ParamDefOwner* m_owner = nullptr;
    QString m_folder;
    bool m_validated = false;
    std::unique_ptr<core::ListOwner> m_picker;
};

// Asks the parameters of a list's statement in frmParamQuery.
bool AskQueryParameters(QWidget* parent, const QString& caption, std::vector<QueryParameter>& parameters);

} // namespace fo::lists
