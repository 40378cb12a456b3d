// The values and lines of the text exports: plain fixed-width, delimited and fiscal records.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace fo::admin {

// One output column: the field's DAO type, the entry's length and format.
struct ExportColumn {
    QString name; // the field name of the result
    int type = 10;
    int length = 0;
    QString format;
};

class ExportFormats {
public:
    static constexpr char16_t FieldTerminator = 14;
    static constexpr char16_t RecordTerminator = 10;

    static bool isNumeric(int type) { return type >= 1 && type <= 7; }

    // The value of a plain or delimited export: arithmetic formats (+, -, *, /) on numbers, date
    // patterns in French letters (JJMMAA), a prefix on the other types.
    static QString formattedValue(const vb::Variant& value, int type, const QString& format);
    // The fiscal value; nullopt when it cannot be written in its length (a negative number, or
    // one whose digits do not fit), rather than write a wrong figure.
    static std::optional<QString> fiscalValue(const vb::Variant& value, int type, int length);
    // Capitals without accents, as the fiscal records want them.
    static QString foldCapitals(const QString& text);

    static QString padCut(const QString& text, int length);
    // "','" when the separator is blank.
    static QString separatorOf(const QString& separateur);

    // The value of a plain or delimited zone before it is padded; nullopt for a number or a date
    // longer than the zone.
    static std::optional<QString> zoneValue(const ExportColumn& column, const vb::Variant& value);
    // nullopt when a number or a date is longer than its zone (cut, it would read as another
    // figure); offending gets the column's index. Texts are cut.
    static std::optional<QString> plainLine(const std::vector<ExportColumn>& columns, const std::vector<vb::Variant>& values,
                                            int* offending = nullptr);
    // The values of a delimited line as a reader cuts it: the closing character dropped, then
    // cut at each separator from the left.
    static QStringList cutDelimited(const QString& line, const QString& separateur);
    // nullopt as plainLine, or when the line would not cut back into its values (a value holding
    // the separator, or whose edge makes one with it); offending gets the column's index.
    static std::optional<QString> delimitedLine(const std::vector<ExportColumn>& columns, const std::vector<vb::Variant>& values,
                                                const QString& separateur, bool suppression, int* offending = nullptr);
    // nullopt, offending the column, when a name would not cut back.
    static std::optional<QString> delimitedHeader(const std::vector<ExportColumn>& columns, const QString& separateur,
                                                  int* offending = nullptr);
    // The record with its terminators; nullopt as fiscalValue, offending the column.
    static std::optional<QString> fiscalRecord(const std::vector<ExportColumn>& columns, const std::vector<vb::Variant>& values,
                                               int* offending = nullptr);
};

} // namespace fo::admin
