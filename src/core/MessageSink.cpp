// The sink that shows nothing.
#include "core/MessageSink.h"

namespace fo::core {

MessageSink& MessageSink::silent()
{
    static MessageSink sink;
    return sink;
}

} // namespace fo::core
