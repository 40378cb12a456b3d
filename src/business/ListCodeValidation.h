// The code typed in an entry field of the usual banks ("LBQEUSU") or journals ("LJOURN"),
// checked and completed through the record's own window.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>

class QObject;

namespace fo::business {

// What the check needs of the entry field (the forms layer's StdSais answers all three).
class ListCodeEntry {
public:
    virtual ~ListCodeEntry() = default;
    virtual vb::Variant value() const = 0;
    virtual bool ValideSaisie() = 0;
    virtual QString GetMessageErreur() const = 0;
};

// The code to keep: the field's (or the given) value, or the code of the record its window left
// loaded. A field that rejects its entry shows its error under "Erreur de saisie" and keeps it.
vb::Variant ValidateListCode(QObject* parent, const QString& listCode, ListCodeEntry* entry,
    const vb::Variant& value = {});

} // namespace fo::business
