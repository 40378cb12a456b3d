// Labels of the prepared lines.
#pragma once

#include "platform/vb/Date.h"

#include <QString>

namespace fo::transfer {

// "C.B., ", "Chèque N° 12,", "Espèces, ", ... ; any other mode its letter.
QString ModeText(const QString& modeP, const QString& cheque);

enum class LabelKind { Payment, Remittance, Total };

struct LabelInput {
    LabelKind kind = LabelKind::Payment;
    QString modeP, cheque, libelle, refdoc;
    qint32 numRemise = 0;
    vb::Date date;
    bool unpaid = false;
    bool translib = false;
    QString thirdPartyName;
};

QString TransferEntryLabel(const LabelInput& in);

// The date as the regional short date ("dd/mm/yy").
QString ShortDateText(vb::Date date);

} // namespace fo::transfer
