// Profile files as found on disk: parsing keeps every byte, and an edit reads back.
#include "FuzzText.h"

#include "platform/win/ProfileText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fo::win::ProfileText;
    const QByteArray bytes = fofuzz::bytes(data, size);
    ProfileText text = ProfileText::parse(bytes);
    // Parsing and then writing back with no edit must give the exact input bytes; any difference
    // aborts, and the fuzzer keeps the input.
    if (text.toBytes() != bytes)
        std::abort();
    for (const QString& section : text.sectionNames()) {
        for (const QString& key : text.keyNames(section)) {
            QString value;
            // Every key listed for a section must be found by lookup in that same section.
            if (!text.lookup(section, key, value))
                std::abort();
        }
    }
    const QStringList sections = text.sectionNames();
    // With no section in the input, the edit goes to a new "ISAM" section, so setValue is also
    // tried on creating one.
    const QString section = sections.isEmpty() ? QStringLiteral("ISAM") : sections.front();
    text.setValue(section, QStringLiteral("Fuzz"), QStringLiteral("valeur"));
    QString back;
    // The edited text is written, parsed anew, and the added key must read back with exactly its
    // value.
    if (!ProfileText::parse(text.toBytes()).lookup(section, QStringLiteral("Fuzz"), back) || back != QLatin1String("valeur"))
        std::abort();
    text.removeKey(section, QStringLiteral("Fuzz"));
    text.removeSection(section);
    return 0;
}
