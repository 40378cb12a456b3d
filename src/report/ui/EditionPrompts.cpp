/*
 * Asks for the answers to a report script's prompts in the lists' query parameters window and
 * hands them back to the script interpreter. EditionPromptType turns a prompt's type text into a
 * code. AskEditionParameters uses that code to build one window row per prompt, then writes each
 * validated answer back into its prompt. InstallEditionPrompts routes the interpreter's
 * askParameters to that function. Before the script reads them, date answers are rewritten as
 * dd/mm/yyyy and number answers are written with a point.
 */
#include "report/ui/EditionPrompts.h"

#include "core/ui/WindowManager.h"
#include "lists/ui/frmParamQuery.h"
#include "platform/dao/TableDef.h"
#include "platform/forms/ModalWait.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"

#include <QLineEdit>

namespace fo::report {

// Only the first three letters count, in any case, so " date" gives 2 and "Numérique" gives 1. Any
// other text goes through vb::Val: "5" gives 5, while "9" or "-1" gives 0.
int EditionPromptType(const QString& type)
{
    const QString head = type.trimmed().left(3).toUpper();
    if (head == QLatin1String("DAT"))
        return 2;
    if (head == QLatin1String("NUM"))
        return 1;
    if (head == QLatin1String("TEX"))
        return 0;
    if (head == QLatin1String("MUL"))
        return 3;
    const int n = int(vb::Val(type.trimmed()));
    return n < 0 || n > 7 ? 0 : n;
}

// An empty prompt list returns true at once and shows no window. Answers are written only after
// validation, so a cancelled window leaves each prompt's earlier answer untouched.
bool AskEditionParameters(std::vector<EditionPrompt>& prompts)
{
    if (prompts.empty())
        return true;
    QWidget* main = core::WindowManager::instance().mainWindow();
    lists::frmParamQuery window(main);
    window.setWindowTitle(QStringLiteral("Saisie des paramètres d'édition"));
    std::vector<std::vector<QString>> rows;
    for (const EditionPrompt& p : prompts) {
        // An earlier answer is preferred to the default. Only one leading double quote is dropped,
        // so a default of "Paris shows as Paris.
        QString def = p.answer.isEmpty() ? p.defaultValue : p.answer;
        if (def.startsWith(QLatin1Char('"')))
            def = def.mid(1);
        // The window checks values by field type: a date, a number, else text.
        const int code = EditionPromptType(p.type);
        // Codes 0 and 3 to 7 all become a plain text field. For example, "NUM" gives 1, which
        // becomes dbDouble.
        const int fieldType = code == 2 ? dao::dbDate : code == 1 ? dao::dbDouble : 0;
        rows.push_back({ p.label.isEmpty() ? p.name : p.label, QString::number(fieldType), p.extra, def });
    }
    window.AddParam(rows, true);
    // The window is centred over the main window only when there is one.
    if (main)
        window.move(main->geometry().center() - window.rect().center());
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    // Control stays here while the window is visible. The closing action passed to the wait
    // cancels, so leaving that way keeps validated() false.
    forms::ModalWait::whileVisible(&window, [&window] { window.Annuler(); });
    if (!window.validated())
        return false;
    // Rows were added in prompt order, so row i answers prompts[i].
    for (size_t i = 0; i < prompts.size(); ++i) {
        QString answer = window.text(int(i));
        // A date is rewritten only when it parses. Text that does not parse is handed back as
        // typed.
        if (window.type(int(i)) == dao::dbDate && !answer.trimmed().isEmpty())
            if (const std::optional<vb::Date> d = vb::parseDate(answer))
                answer = vb::Format(vb::Variant(*d), QStringLiteral("dd/mm/yyyy"));
        // The script reads a number with a point: "12,5" typed must not become 12.
        if (window.type(int(i)) == dao::dbDouble && !answer.trimmed().isEmpty()) {
            const vb::Variant v = window.value(int(i));
            // A null or empty value keeps the typed text unchanged.
            if (!v.isNull() && !v.isEmpty())
                answer = QString::number(v.toDouble(), 'g', 15);
        }
        prompts[i].answer = answer;
    }
    return true;
}

void InstallEditionPrompts()
{
    scriptInterpreter().askParameters = [](std::vector<EditionPrompt>& prompts) { return AskEditionParameters(prompts); };
}

} // namespace fo::report
