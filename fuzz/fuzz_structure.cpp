// Reference structures in their text form: a structure or a "line n" error, never a crash.
#include "FuzzText.h"

#include "platform/dao/StructureReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    fo::dao::StructureReader::read(fofuzz::text(data, size), &error);
    return 0;
}
