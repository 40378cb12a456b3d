// The bank link of this installation: the communication program configured in the application
// profile, started for each bank file with this station's own parameter file.
#pragma once

#include "remittance/EtebacLink.h"
#include "remittance/RemittanceRun.h"

namespace fo::win {
class Launcher;
}

namespace fo::remittance {

// Section "ETEBAC", key "Programme" of the application profile; when missing, "ETEBAC.EXE" in the
// program's folder.
QString EtebacProgramPath();
// "ETEBAC" + station number + ".ini" (and ".lck", the lock) in the company folder.
EtebacSettings StationEtebacSettings(win::Launcher* launcher);

class EtebacBankLink final : public BankFileHandOver {
public:
    // None: the real process launcher.
    explicit EtebacBankLink(win::Launcher* launcher = nullptr) : m_launcher(launcher) { }
    // The calling window stays disabled while the program works; a refusal before the start is
    // shown under "Communication"; the bank's codes come back as the error text.
    bool handOver(const BankFileDelivery& delivery, QString& error) override;

private:
    win::Launcher* m_launcher;
};

} // namespace fo::remittance
