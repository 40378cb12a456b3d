// Report scripts as a designer may type them: a value or a script error, never a crash. Texts
// with "FAIRE" are left out: a loop only ARRETER ends may rightly run forever.
#include "FuzzText.h"

#include "report/script/ScriptInterpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fo::report;
    const QString script = fofuzz::text(data, size);
    if (script.contains(QLatin1String("FAIRE"), Qt::CaseInsensitive))
        return 0;
    static ScriptInterpreter interpreter;
    interpreter.ScriptKeywordTable();
    interpreter.RunScript(ScriptInterpreter::SplitScriptLines(script));
    ScriptInterpreter::FindScriptOriginTag(script);
    return 0;
}
