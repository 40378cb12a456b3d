// French text of a failed file operation.
#include "platform/win/IoStatus.h"

#include <cerrno>
#include <cstring>

namespace fo::win {

IoStatus IoStatus::failure(int error, const QString& what)
{
    if (error == 0)
        error = EIO; // a failure must never read as success
    IoStatus status;
    status.error = error;
    status.message = what + QStringLiteral(" impossible : ") + QString::fromLocal8Bit(std::strerror(error))
        + QStringLiteral(" (n°") + QString::number(error) + QStringLiteral(")");
    return status;
}

} // namespace fo::win
