// Appending to the shared journal file under a byte lock, trimming it in place.
#include "core/errors/Journal.h"

#include "core/data/DataFolderFile.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "platform/vb/DateTime.h"
#include "platform/win/CodePage.h"
#include "platform/win/LockWaiter.h"

#include <QDir>
#include <QFile>

namespace fo::core {

namespace {

constexpr int GuardWaitMs = 5000;

} // namespace

bool Journal::OpenJournal(const QString& companyFolder)
{
    CloseJournal();
    if (companyFolder.isEmpty())
        return false;
    // The company folder may come from the original system, where the name's case did not matter.
    return m_file.open(DataFolderFile(companyFolder, fileName())).ok();
}

void Journal::CloseJournal()
{
    m_file.close();
}

QString Journal::stampedLine(const QDateTime& at, const QString& text)
{
    return at.toString(QStringLiteral("ddMMyy:HHmm")) + QLatin1Char(' ') + text;
}

bool Journal::WriteJournal(const QString& text)
{
    if (!m_file.isOpen())
        return false;
    const QByteArray line = win::toCp1252(stampedLine(vb::currentClock().now(), text)) + "\r\n";
    // Without the guard another station may be trimming: the line would land in the middle of
    // the kept tail or be cut away.
    if (!win::LockWaiter().lock(m_file, GuardByte, GuardByte, GuardWaitMs).done())
        return false;
    bool ok = true;
    qint64 size = m_file.size();
    if (size < 0) {
        ok = false;
    } else if (size > TrimAbove) {
        const QByteArray tail = m_file.readAt(size - KeepBytes + 1, KeepBytes);
        ok = tail.size() == KeepBytes && m_file.writeAt(1, tail) && QFile::resize(m_file.path(), KeepBytes);
        size = KeepBytes;
    }
    if (ok)
        ok = m_file.writeAt(size + 1, line);
    m_file.unlock(GuardByte, GuardByte);
    return ok;
}

Journal& journal()
{
    static Journal j;
    return j;
}

bool OpenJournal()
{
    return journal().OpenJournal(programState().companyFolder);
}

void WriteJournal(const QString& text)
{
    if (!journal().isOpen()) {
        errorServices().ShowMessage(QStringLiteral("Fichier JNL non ouvert"));
        return;
    }
    journal().WriteJournal(text);
}

void CloseJournal()
{
    journal().CloseJournal();
}

} // namespace fo::core
