// Fakes shared by the task file and workstation tests: a clock that never sleeps, a recording sink.
#pragma once

#include "core/errors/MessageSink.h"
#include "core/stations/StationWaiter.h"
#include "platform/win/WaitClock.h"

#include <QStringList>

namespace fotest {

// Time moves only when somebody sleeps.
class FakeClock final : public fo::win::WaitClock {
public:
    qint64 now = 1'000'000;
    qint64 nowMs() override { return now; }
    void sleepMs(int ms) override { now += ms; }
};

class RecordingSink final : public fo::core::MessageSink {
public:
    QStringList messages; // text + "|" + title
    QStringList errors; // number + "|" + tag
    QString status;

    int showMessage(const QString& text, const QString& title) override
    {
        messages << text + QLatin1Char('|') + title;
        return 0;
    }
    void reportError(int number, const QString&, const QString& tag) override
    {
        errors << QString::number(number) + QLatin1Char('|') + tag;
    }
    QString statusText() const override { return status; }
    void showStatus(const QString& text) override { status = text; }
};

// A waiter on a fake clock: a wait that would last 120 seconds takes no time.
struct FakeWaiting {
    FakeClock clock;
    fo::core::BoundedStationWaiter waiter { clock, 1000 };
};

} // namespace fotest
