// Input of a fuzz target as the texts the parsers take.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace fofuzz {

inline QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Cuts the input at the first byte 0x01: the two parts feed two arguments of one call.
inline std::pair<QString, QString> split(const uint8_t* data, size_t size)
{
    const QString all = text(data, size);
    const qsizetype at = all.indexOf(QChar(1));
    return at < 0 ? std::pair {all, QString()} : std::pair {all.left(at), all.mid(at + 1)};
}

} // namespace fofuzz
