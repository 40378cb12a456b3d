// A journal or usual-bank code typed in an entry field, checked and completed through the
// record's window (a stand-in window here that leaves with a code of its choice).
#include "AutomationFixture.h"

#include "business/ClsJournal.h"
#include "business/RecordServices.h"
#include "business/RecordWindow.h"
#include "core/errors/ErrorServices.h"
#include "automation/ListCodeValidation.h"

using fo::automation::ListCodeEntry;
using fo::automation::ValidateListCode;
using fo::vb::Variant;

namespace {

// Records what it was shown and leaves with its code, validated.
class CodeLeavingWindow final : public fo::business::RecordWindow {
public:
    CodeLeavingWindow(QString code, QStringList& seen)
        : m_code(std::move(code))
        , m_seen(seen)
    {
    }
    void SetCls(fo::business::RecordClass* record) override { m_record = record; }
    void AfficheDonnees(int mode) override
    {
        auto* journal = dynamic_cast<fo::business::ClsJournal*>(m_record);
        m_seen << QString("%1:%2").arg(mode).arg(journal ? journal->vCode() : QString());
        if (journal && !m_code.isEmpty())
            journal->setVCode(m_code);
        m_record->setIndexBouton(1);
        m_loaded = false;
    }
    bool isLoaded() const override { return m_loaded; }
    void close() override { m_loaded = false; }

private:
    QString m_code;
    QStringList& m_seen;
    fo::business::RecordClass* m_record = nullptr;
    bool m_loaded = true;
};

class Field final : public ListCodeEntry {
public:
    Field(QString text, bool valid)
        : m_text(std::move(text))
        , m_valid(valid)
    {
    }
    Variant value() const override { return Variant(m_text); }
    bool ValideSaisie() override { return m_valid; }
    QString GetMessageErreur() const override { return "Code trop long"; }

private:
    QString m_text;
    bool m_valid;
};

class ListCodeValidationTest : public fotest::AutomationFixture { };

TEST_F(ListCodeValidationTest, JournalCodesAreCompletedThroughTheirWindow)
{
    fo::automation::ClsZodUzu z;
    identify(z);
    ASSERT_TRUE(z.DossierOuvre("DEMO", false)) << z.Meserreur().toStdString();
    fo::core::appState().automationServer = false;
    QStringList seen, messages;
    QString leaveWith;
    auto& windows = fo::business::recordServices().windows;
    const auto kept = windows;
    windows["frmjournal"] = [&](QObject*) { return std::make_shared<CodeLeavingWindow>(leaveWith, seen); };
    const auto keptErrors = fo::core::errorServices();
    fo::core::errorServices().showMessage = [&messages](const QString& text, const QString& title, const QString&) {
        messages << title + "|" + text;
        return 1;
    };

    // An existing journal is shown as it is; a window left without another code keeps it.
    Field existing("BQ1", true);
    EXPECT_EQ(ValidateListCode(nullptr, "LJOURN", &existing).toString(), "BQ1");
    // A code that does not exist: a new journal in mode 3, whose window gives the code.
    leaveWith = "NV1";
    Field missing("ZZZ", true);
    EXPECT_EQ(ValidateListCode(nullptr, "LJOURN", &missing).toString(), "NV1");
    EXPECT_EQ(seen, (QStringList { "0:BQ1", "3:ZZZ" })) << "the new journal starts with the typed code";
    // A field that rejects its entry says why and keeps it.
    Field wrong("TROPLONG", false);
    EXPECT_EQ(ValidateListCode(nullptr, "LJOURN", &wrong).toString(), "TROPLONG");
    EXPECT_EQ(messages, QStringList { "Erreur de saisie|!#Code trop long" });
    EXPECT_EQ(seen.size(), 2);

    windows = kept;
    fo::core::errorServices() = keptErrors;
}

} // namespace
