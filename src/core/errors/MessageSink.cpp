// The sink that shows nothing.
#include "core/errors/MessageSink.h"

namespace fo::core {

MessageSink& MessageSink::silent()
{
    static MessageSink sink;
    return sink;
}

} // namespace fo::core
