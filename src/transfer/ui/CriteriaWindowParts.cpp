/*
 * Builds and runs the pieces that frmTransfert and frmEditJou share: the first two criteria rows,
 * the link between the dates and the period name, the check before a run, the error guard around
 * actions and the release on closing. Both windows call AddDateAndBankRows before
 * ConnectPeriodFields, because the latter reads saisie[0], saisie[1] and saisie[2], which the
 * former fills. The arrays are the windows' own Texte and Saisie. Indexes 0 to 3 are taken here,
 * so each window adds its own rows from row 2 on.
 */
#include "transfer/ui/CriteriaWindowParts.h"

#include "business/ui/PeriodFields.h"
#include "core/errors/ReportError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/FormGrid.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/RuntimeError.h"
#include "report/ui/EditionFilterContext.h"

#include <QGridLayout>
#include <QPalette>

namespace fo::transfer {

void AddDateAndBankRows(QWidget* window, QGridLayout* form, forms::StdLabel** texte, forms::StdSais** saisie,
    const QString& bankCaption)
{
    // The same index is both the slot in saisie and the control index given to AddFormField, so
    // field n is always found at saisie[n].
    auto field = [&](int index, int type, const QString& param, int row, int column) {
        saisie[index] = core::AddFormField(window, form, QStringLiteral("Saisie"), index, type, param, row, column);
    };
    texte[0] = core::AddFormLabel(window, form, QStringLiteral("Date écritures:"), 0);
    field(0, 2, QStringLiteral("D JMA RCH Obl=N"), 0, 1);
    field(1, 2, QStringLiteral("D JMA RCH Obl=N"), 0, 2);
    // Field 2 holds the name of a predefined period and sits beside the two dates on row 0, column
    // 3.
    field(2, 0, QStringLiteral("A30"), 0, 3);
    // The name of the period chosen with F4 on the dates: read as a caption, never typed into.
    saisie[2]->setReadOnly(true);
    saisie[2]->setFrame(false);
    saisie[2]->setFocusPolicy(Qt::NoFocus);
    // The read-only name takes the window's background as its base colour, so it reads as a
    // caption and not as an empty input.
    QPalette caption = saisie[2]->palette();
    caption.setColor(QPalette::Base, caption.color(QPalette::Window));
    saisie[2]->setPalette(caption);
    saisie[2]->setToolTip(QStringLiteral("Période prédéfinie (F4 sur les dates)"));
    texte[3] = core::AddFormLabel(window, form, bankCaption, 1);
    field(3, 0, QStringLiteral("A255 @FILTRE RCH Sel=-1"), 1, 1);
    // Added a second time with a span, so the criterion covers columns 1 to 3, the width of the
    // three fields of the date row.
    form->addWidget(saisie[3], 1, 1, 1, 3);
    // The windows' criteria() fall back to the same "Tout" when this field gives no value.
    saisie[3]->setValue(vb::Variant(QStringLiteral("Tout")));
}

void ConnectPeriodFields(QWidget* window, forms::StdSais** saisie)
{
    // Groups the two dates and the period-name field under one key.
    business::RegisterPeriodFields(QStringLiteral("DATEJMA"), saisie[0], saisie[1], saisie[2]);
    for (int i : { 0, 1 }) {
        forms::StdSais* date = saisie[i];
        // Qt emits textEdited only for the user's own typing and not for setText, so dates filled
        // by code keep the period's name.
        QObject::connect(date, &QLineEdit::textEdited, window, [date] { business::ClearPeriodOnDateChange(date); });
    }
}

bool CriteriaFieldsReadable(forms::StdSais** saisie)
{
    // Field 2 is skipped because it is read-only and only names the period.
    for (int i : { 0, 1, 3 }) {
        if (!saisie[i]->ValideSaisie()) {
            core::InputError(saisie[i]);
            // The first unreadable field stops the check, so only one error is reported at a time.
            return false;
        }
    }
    // The criterion's syntax is checked only once all three fields read, using the same 255 limit
    // the field is given.
    return report::CheckCriteriaSyntax(saisie[3], 255);
}

void RunGuarded(QWidget* window, const std::function<void()>& action)
{
    try {
        action();
    } catch (const vb::RuntimeError& error) {
        // Only an answer of 1 closes the window. Errors other than vb::RuntimeError are not caught
        // here.
        if (core::ReportError(error, QStringLiteral("Edition comptable (BC)")) == 1)
            window->close();
    }
}

void ReleaseCriteriaWindow(QWidget* window, report::EditionFilterContext& context)
{
    core::SaveFormPosition(window);
    report::ReleaseEditionFilter(context);
    business::ReleasePeriodWindow(window);
    // Clears the status message that the windows set when a date takes the focus.
    core::ShowStatusMessage(QString());
    core::WindowClosed(window);
}

} // namespace fo::transfer
