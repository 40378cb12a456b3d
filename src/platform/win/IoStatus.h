// Outcome of a file operation: the system error number and a French text for the user.
#pragma once

#include <QString>

namespace fo::win {

struct IoStatus {
    int error = 0; // errno of the failing call; 0 when done
    QString message;

    bool ok() const { return error == 0; }

    static IoStatus done() { return {}; }
    // "what" names the operation and its file, e.g. "Écriture de /srv/ACME/Ste.ini".
    static IoStatus failure(int error, const QString& what);
};

} // namespace fo::win
