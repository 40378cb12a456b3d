// The v-properties of the record objects (due dates, payments, journals) by name, so that a
// linked program reads and writes them over the bus as it did through the automation objects.
#pragma once

#include "automation/BusNumbers.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <vector>

namespace fo::business {
class RecordClass;
}

namespace fo::automation {

enum class RecordKind { DueDate, Payment, Journal };

struct RecordProperty {
    enum class Type { Text, Integer, Boolean, Amount, Date, Double };
    QString name;
    Type type;
    std::function<vb::Variant(business::RecordClass&)> get;
    std::function<void(business::RecordClass&, const vb::Variant&)> set; // none: read only
    // Of a whole number: its field's range.
    NumberRange range = LongRange;
    // Of a text: the length its field holds (0: no limit), and what else it must be: "" when the
    // value fits, else the reason. A value that does not fit is refused, never cut.
    int maxLength = 0;
    std::function<QString(const QString& text, business::RecordClass& record)> check;
};

// The properties of a kind of record, in the order of the class.
const std::vector<RecordProperty>& RecordProperties(RecordKind kind);
// The property of that name (case ignored, as the automation clients spelled them); none when unknown.
const RecordProperty* FindRecordProperty(RecordKind kind, const QString& name);

} // namespace fo::automation
