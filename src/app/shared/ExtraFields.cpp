// User-defined fields of a table: which they are, their entry controls, the required check.
#include "app/shared/ExtraFields.h"

#include "core/errors/ErrorServices.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/RuntimeError.h"

namespace fo::app {

namespace {

std::vector<dao::Property> propertiesOf(const dao::Field& field, dao::Database* database)
{
    // A field's own properties are used when it has any, or when there is no database or no source
    // table to look in.
    if (!field.Properties.empty() || !database || field.SourceTable.isEmpty())
        return field.Properties;
    try {
        // A query column borrows the properties of its source table's field; a missing field or
        // any engine error gives none.
        if (const dao::Field* source = database->tableDef(field.SourceTable).field(field.SourceField))
            return source->Properties;
    } catch (const vb::RuntimeError&) {
    }
    return {};
}

QString textProperty(const std::vector<dao::Property>& properties, const char* name)
{
    const dao::Property* p = dao::findProperty(properties, QString::fromLatin1(name));
    // An absent, null or empty value all read as an empty text.
    return p && !p->Value.isNull() && !p->Value.isEmpty() ? vb::CStr(p->Value) : QString();
}

} // namespace

std::vector<int> ListExtraFields(const dao::Recordset& recordset, dao::Database* database)
{
    std::vector<int> positions;
    const auto& fields = recordset.Fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (dao::findProperty(propertiesOf(fields[i], database), QStringLiteral("Supplement")))
            positions.push_back(static_cast<int>(i));
    return positions;
}

std::vector<ExtraFieldControl> ExtraFieldControls(const dao::Recordset& recordset, int charWidth, dao::Database* database)
{
    std::vector<ExtraFieldControl> controls;
    const auto& fields = recordset.Fields();
    for (int position : ListExtraFields(recordset, database)) {
        const dao::Field& field = fields[size_t(position)];
        const auto properties = propertiesOf(field, database);
        ExtraFieldControl control;
        control.position = position;
        control.caption = textProperty(properties, "NomClair") + QLatin1Char(':');
        control.tag = QString::number(position);
        control.format = textProperty(properties, "FormatSaisie");
        switch (field.Type) {
        case dao::dbText:
            // A one-character text becomes a choice list 1700 twips wide, with "#F" added to its
            // format when it is missing.
            if (field.Size == 1) {
                control.typeChamp = 3;
                control.width = 1700;
                if (!control.format.contains(QLatin1String("#F")))
                    control.format += QStringLiteral(";#F");
            } else {
                control.typeChamp = 0;
                // The width is one character more than the field's size, capped at 3500: charWidth
                // 120 with size 20 gives 2520, and size 40 gives 3500.
                control.width = qMin(charWidth * (field.Size + 1), 3500);
            }
            break;
        case dao::dbDouble: {
            control.typeChamp = 1;
            control.width = charWidth * 17;
            const dao::Property* monetary = dao::findProperty(properties, QStringLiteral("Monetaire"));
            // A double whose "Monetaire" property is true gets "//MS" after its position in the
            // tag, so field 3 becomes "3//MS".
            if (monetary && !monetary->Value.isNull() && monetary->Value.toBool())
                control.tag += QStringLiteral("//MS");
            break;
        }
        case dao::dbDate:
            control.typeChamp = 2;
            control.width = 800;
            break;
        // Other types keep typeChamp 0 and a width of 0.
        default:
            break;
        }
        controls.push_back(control);
    }
    return controls;
}

int FitInputToTab(int labelWidth, int inputWidth, int tabWidth)
{
    // With label 1200, input 3000 and tab 4000, the total of 4500 exceeds 4000, so the input
    // shrinks to 2500.
    if (labelWidth + 300 + inputWidth > tabWidth)
        return tabWidth - labelWidth - 300;
    return inputWidth;
}

QString RequiredFieldsMessage(const std::vector<ExtraFieldEntry>& entries)
{
    QString list;
    for (const ExtraFieldEntry& entry : entries)
        if (entry.visible && entry.format.contains(QLatin1Char('O')) && entry.value.isEmpty())
            list += QStringLiteral("le champ ") + entry.caption.left(entry.caption.size() - 1) + QLatin1Char(',');
    if (list.isEmpty())
        return {};
    // The last comma is removed, so "Code:" and "Nom:" give "!#Veuillez renseigner le champ
    // Code,le champ Nom.".
    list.chop(1);
    return QStringLiteral("!#") + QStringLiteral("Veuillez renseigner ") + list + QLatin1Char('.');
}

bool CheckRequiredFields(const std::vector<ExtraFieldEntry>& entries)
{
    const QString message = RequiredFieldsMessage(entries);
    if (message.isEmpty())
        return true;
    core::errorServices().ShowMessage(message, QStringLiteral("Mise à jour"));
    return false;
}

} // namespace fo::app
