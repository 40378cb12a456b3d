// Every call of the bus reaches its object through qt_metacall: an error a call raises is caught
// there, in one place, becomes the call's error reply and the reason Meserreur gives, and the
// process serving the bus goes on. Object gives callFailed(reason).
#pragma once

#include "platform/vb/RuntimeError.h"

#include <QMetaObject>
#include <QString>
#include <exception>

namespace fo::automation {

template <class Object> class GuardedCalls final : public Object {
public:
    using Object::Object;

    int qt_metacall(QMetaObject::Call call, int id, void** args) override
    {
        try {
            return Object::qt_metacall(call, id, args);
        } catch (const vb::RuntimeError& e) {
            this->callFailed(e.description());
        } catch (const std::exception& e) {
            this->callFailed(QString::fromUtf8(e.what()));
        } catch (...) {
            this->callFailed(QString());
        }
        // Handled: the error reply is already on its way.
        return -1;
    }
};

// The reason of a call ended by an error: the error's own text, never an empty one.
inline QString CallFailureText(const QString& reason)
{
    const QString text = QStringLiteral("L'appel n'a pu aboutir");
    return reason.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(" : ") + reason;
}

} // namespace fo::automation
