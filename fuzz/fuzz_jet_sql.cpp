// SQL of the dialect as users and saved queries give it: translated with and without a schema, as a
// statement and as a criteria text, it gives a translation or an error, never a crash.
#include "FuzzText.h"

#include "platform/dao/jet/JetSqlTranslator.h"

namespace {

class Schema : public fo::jet::JetSchema {
public:
    bool tableExists(const QString& table) const override
    {
        return table.compare(QLatin1String("Echeance"), Qt::CaseInsensitive) == 0
            || table.compare(QLatin1String("Client"), Qt::CaseInsensitive) == 0;
    }
    int columnType(const QString& table, const QString& column) const override
    {
        if (!tableExists(table))
            return 0;
        static const std::pair<const char*, int> columns[] = {{"Code", 10}, {"MontantDev", 5}, {"DateE", 8},
                                                              {"flrg", 1}, {"NumEch", 4}, {"Nom", 10}};
        for (const auto& [name, type] : columns)
            if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return type;
        return 0;
    }
    quint64 generation() const override { return 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Schema schema;
    const QString sql = fofuzz::text(data, size);
    fo::jet::JetSqlError error;
    fo::jet::JetSqlTranslator::translateOnce(sql, nullptr, &error);
    fo::jet::JetSqlTranslator::translateOnce(sql, &schema, &error);
    fo::jet::JetSqlTranslator::translateConditionOnce(sql, QStringLiteral("Echeance"), &schema, &error);
    return 0;
}
