// Error services that record what would be shown, for the error reporting and database tests.
#pragma once

#include "core/errors/ErrorServices.h"

#include <QStringList>

namespace fotest {

// Records every message as text + "|" + title (+ "|" + buttons when given) and answers from a
// queue (0 when empty); restores empty services afterwards.
class RecordedErrorServices : public fo::core::LoadedWindows {
public:
    QStringList messages;
    QStringList systemMessages;
    QList<int> answers;
    QStringList windows;
    QString status;
    int aborts = 0;

    RecordedErrorServices()
    {
        fo::core::ErrorServices& s = fo::core::errorServices();
        s = {};
        s.showMessage = [this](const QString& text, const QString& title, const QString& buttons) {
            messages << text + QLatin1Char('|') + title
                    + (buttons.isEmpty() ? QString() : QLatin1Char('|') + buttons);
            return answers.isEmpty() ? 0 : answers.takeFirst();
        };
        s.systemMessage = [this](const QString& text) { systemMessages << text; };
        s.statusText = [this] { return status; };
        s.showStatus = [this](const QString& text) { status = text; };
        s.abortPrinting = [this] { ++aborts; };
        s.loadedWindows = this;
    }
    ~RecordedErrorServices() override { fo::core::errorServices() = {}; }
    RecordedErrorServices(const RecordedErrorServices&) = delete;
    RecordedErrorServices& operator=(const RecordedErrorServices&) = delete;

    QStringList loadedWindowTitles() const override { return windows; }
};

} // namespace fotest
