// The property tables of the record objects pair each name with its own getter and setter.
#include "business/ClsJournal.h"
#include "automation/RecordProperties.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "platform/vb/DateTime.h"

#include <gtest/gtest.h>

namespace {

using namespace fo;
using automation::RecordKind;
using Type = automation::RecordProperty::Type;

// A value of the type that no property holds by default, and what reading it back gives.
vb::Variant sample(Type type, int seed)
{
    switch (type) {
    case Type::Text:
        return vb::Variant(QStringLiteral("T%1").arg(seed));
    case Type::Integer:
        return vb::Variant(int32_t(100 + seed));
    case Type::Boolean:
        return vb::Variant(true);
    case Type::Amount:
        return vb::Variant(vb::Currency::fromRaw(123456 + seed));
    case Type::Date:
        return vb::Variant(vb::DateSerial(2024, 5, 1 + seed % 28));
    case Type::Double:
        return vb::Variant(3.5 + seed);
    }
    return {};
}

TEST(RecordPropertiesTest, EveryWritablePropertyReadsBackWhatWasWritten)
{
    receivables::ClsEch due;
    receivables::ClsReg payment;
    business::ClsJournal journal;
    const std::pair<RecordKind, business::RecordClass*> objects[] = {
        { RecordKind::DueDate, &due }, { RecordKind::Payment, &payment }, { RecordKind::Journal, &journal }
    };
    for (const auto& [kind, object] : objects) {
        // No company here: a failed class set-up is kept for Meserreur instead of shown.
        object->SetMessage(false);
        QStringList names;
        int seed = 0;
        for (const automation::RecordProperty& p : automation::RecordProperties(kind)) {
            SCOPED_TRACE(p.name.toStdString());
            EXPECT_FALSE(names.contains(p.name, Qt::CaseInsensitive));
            names << p.name;
            EXPECT_EQ(automation::FindRecordProperty(kind, p.name.toUpper()), &p);
            if (!p.set)
                continue;
            const vb::Variant v = sample(p.type, ++seed);
            p.set(*object, v);
            const vb::Variant back = p.get(*object);
            if (p.name == "VType")
                EXPECT_EQ(back.toString(), "T"); // a journal is always a treasury one
            else if ((p.name == "vFlCaisse" && kind == RecordKind::Journal) || p.name == "vFlContrepartie")
                EXPECT_EQ(back.toLong(), -1);
            else if (p.name == "vMtDev" && kind == RecordKind::Payment)
                EXPECT_EQ(back.toCurrency(), v.toCurrency().roundHalfUp(2)); // as the entry window keeps it
            else if (p.type == Type::Amount)
                EXPECT_EQ(back.toCurrency(), v.toCurrency());
            else if (p.type == Type::Date)
                EXPECT_EQ(back.toDate(), v.toDate());
            else
                EXPECT_EQ(back.toString(), v.toString());
        }
    }
    EXPECT_EQ(automation::FindRecordProperty(RecordKind::Journal, "vNumEch"), nullptr);
}

} // namespace
