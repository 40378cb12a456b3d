/*
 * Answers the report-run messages shared by the remittance windows, and builds their small UI
 * helpers. ConversionAnswer and CashCountAnswer each return nullopt for any message they do not
 * handle, so a window's FROMQELIMPR can try them in turn and then fall back to its own answers.
 * CashCountAnswer keeps the current note or coin line in a counter the caller owns: an "ESTOK"
 * call sets it, and the later item calls read it. PassFrancEuroRate fills a request before
 * RunEdition, and Guarded wraps button handlers so that a vb::RuntimeError goes to the error
 * report rather than out of the slot.
 */
#include "remittance/ui/DocumentAnswers.h"

#include "app/shared/OutputChoice.h"
#include "core/data/ValueHelpers.h"
#include "remittance/CashRemittance.h"
#include "business/BusinessHelpers.h"
#include "core/errors/ReportError.h"
#include "core/ui/WindowManager.h"
#include "link/CompanySettings.h"
#include "platform/vb/Format.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/RuntimeError.h"
#include "business/RecordServices.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportHost.h"
#include "report/engine/ReportServices.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QStringList>
#include <QWidget>

namespace fo::remittance {

std::optional<vb::Variant> ConversionAnswer(qint16 Msg, const std::vector<vb::Variant>& ARG)
{
    // The field name comes from the second argument and the value from the third, when given. With
    // fewer arguments the field is an empty string and the value nullopt.
    if (Msg == report::MsgConvertField) {
        // The run hands no recordset: the field's own table, when written, decides.
        const QString field = ARG.size() > 1 ? ARG[1].toString() : QString();
        const std::optional<vb::Variant> value = ARG.size() > 2 ? std::optional(ARG[2]) : std::nullopt;
        return vb::Variant(business::ConvertItemAmounts(nullptr, field, value));
    }
    if (Msg == report::MsgConvertRubric)
        return vb::Variant(business::ConvertAmountEuroFranc(ARG));
    return std::nullopt;
}

std::optional<vb::Variant> CashCountAnswer(
    const CashCount& count, int& current, qint16 Msg, const std::vector<vb::Variant>& ARG)
{
    if (Msg == report::MsgFunction) {
        // Only the "ESTOK" function is handled, compared in upper case, so "estok" matches too.
        // Any other function name is left to the caller.
        if (ARG.empty() || ARG[0].toString().toUpper() != QLatin1String("ESTOK"))
            return std::nullopt;
        const int k = ARG.size() > 1 ? int(ARG[1].toLong()) : 0;
        // Out of range, including when no line number is passed: false comes back and the current
        // line keeps its value.
        if (k < 1 || k > NoteCount)
            return vb::Variant(false);
        current = k;
        // Note counts sit at k-1 and coin counts at NoteCount+k-1. For k = 3 that is positions 2
        // and NoteCount+2, and the line is "ok" when either is non-zero.
        return vb::Variant(count.count(k - 1) != 0 || count.count(NoteCount + k - 1) != 0);
    }
    if (Msg != report::MsgRubricValue || ARG.empty())
        return std::nullopt;
    const int item = ARG[0].toLong();
    // Only items 200 to 209 belong to the cash count. Items outside that range fall through to the
    // caller.
    if (item < 200 || item > 209)
        return std::nullopt;
    return CashDocumentItem(count, current, item, link::companySettings().NbDecimales);
}

QString MoneyText(vb::Currency amount)
{
    const QString format = link::companySettings().FormatMontant;
    // With no company amount format, the amount's own text form is used.
    return format.isEmpty() ? amount.toString() : vb::Format(vb::Variant(amount), format);
}

void PassFrancEuroRate(report::EditionRequest& request)
{
    // With several currencies kept, the request's Franc/Euro fields are left as they are.
    if (report::reportServices().multiCurrency)
        return;
    request.CoursEuro = business::ReportFrancEuroRate();
    request.SocieteEnFranc = business::recordServices().CompanyCurrency() == QLatin1String("F");
}

void FillOutputChoice(QComboBox* choice)
{
    // The current choice is kept by its letter, so it can be selected again once the list is
    // rebuilt.
    const QString kept = choice->currentData().toString();
    // Positions 0, 1 and 2 of the ';'-separated list stand for the screen, fine printer and fast
    // printer; a non-empty part means that output is allowed. If the list were "E;;R", Ecran and
    // Imprimante Rapide would be offered.
    const QStringList allowed = app::BuildOutputChoice(true, false, false).split(QLatin1Char(';'));
    static const char* const captions[] = { "Ecran", "Imprimante Soignée", "Imprimante Rapide" };
    static const char* const letters[] = { "E", "I", "R" };
    choice->clear();
    for (int i = 0; i < 3; ++i)
        if (i == 0 || (i < allowed.size() && !allowed[i].isEmpty()))
            choice->addItem(QString::fromUtf8(captions[i]), QString::fromLatin1(letters[i]));
    // If the kept letter is no longer offered, the combo stays on its first item, the screen.
    if (const int at = choice->findData(kept); at >= 0)
        choice->setCurrentIndex(at);
}

bool Guarded(QWidget* window, const QString& tag, const std::function<void()>& handler, bool closeWhenFatal)
{
    // Only vb::RuntimeError is caught; any other exception leaves this function.
    try {
        handler();
        return true;
    } catch (const vb::RuntimeError& e) {
        // For a tag such as " (BC)" on a window titled "Parametrage Etebac", the report gets
        // "Parametrage Etebac (BC)". A ReportError result of 1 is taken as fatal.
        if (core::ReportError(e, tag.startsWith(QLatin1Char(' ')) ? window->windowTitle() + tag : tag) == 1
            && closeWhenFatal)
            window->close();
        return false;
    }
}

void AddValidateQuitRow(QWidget* window, QBoxLayout* layout, const QString& tag, const std::function<void()>& validate)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* valider = core::makeBouton(window, QStringLiteral("&Valider;F2"), 1);
    auto* quitter = core::makeBouton(window, QStringLiteral("&Quitter;Ech"), 0);
    buttons->addWidget(valider);
    buttons->addWidget(quitter);
    layout->addLayout(buttons);
    // The tag and handler are captured by value, so the slot keeps its own copies after the
    // caller's arguments are gone. Valider uses the default closeWhenFatal of true.
    QObject::connect(valider, &QPushButton::clicked, window, [window, tag, validate] { Guarded(window, tag, validate); });
    QObject::connect(quitter, &QPushButton::clicked, window, &QWidget::close);
}

} // namespace fo::remittance
