// The send loop of the fax manager and of the modem station's timer.
#include "dunning/FaxSending.h"

#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/win/FileDoor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace fo::dunning {

using fo::jet::JetQuote;

// Code 0 and a cancel always keep the generic text. A failure with a blank reason keeps it too.
// Otherwise the server's reason is used with its runs of white space folded to single spaces. For
// example, code 5 with the reason " line\n busy " gives "Echec : line busy".
QString FaxResultText(const FaxTransmission& transmission)
{
    const QString text = FaxErrorText(transmission.code);
    if (transmission.code == 0 || text == kFaxCancelled || transmission.reason.trimmed().isEmpty())
        return text;
    // "Resultat" holds 50 characters: the server's words say more than the generic text.
    return (QStringLiteral("Echec : ") + transmission.reason.simplified()).left(50);
}

// Each job is recorded before anything can throw, so a test sees every try, including ones that
// fail.
FaxTransmission FakeFaxTransport::send(const FaxJob& job)
{
    jobs.push_back(job);
    if (duringSend)
        duringSend();
    // An empty script answers 0, so an unscripted fake always succeeds.
    const int code = codes.empty() ? 0 : codes.front();
    if (!codes.empty())
        codes.pop_front();
    if (code == -1)
        throw std::runtime_error("modem lost");
    // Pages are reported only for a success; a failed code carries 0 pages and no reason.
    return { code, speedCode, code == 0 ? pages : 0, {} };
}

namespace {

void put16(QByteArray& b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

} // namespace

// Checks the 128-byte header first: byte 0 must be 10, encoding byte 2 must be 1 (run-length),
// byte 3 must be 1 bit per pixel, and byte 65 must be one plane. Any other file gives an empty
// result.
MonoBits DecodePcx(const QByteArray& pcx)
{
    if (pcx.size() < 128 || quint8(pcx[0]) != 10 || pcx[2] != 1 || pcx[3] != 1 || pcx[65] != 1)
        return {};
    const auto le16 = [&](int at) { return int(qFromLittleEndian<quint16>(pcx.constData() + at)); };
    // The window's bounds are inclusive. For example, Xmin 0 and Xmax 1727 give a width of 1728,
    // which is 216 bytes per packed row.
    const int width = le16(8) - le16(4) + 1;
    const int height = le16(10) - le16(6) + 1;
    const int bytesPerLine = le16(66);
    const int rowBytes = (width + 7) / 8;
    // bytesPerLine may exceed rowBytes because of padding. Only the first rowBytes of each decoded
    // line are kept.
    if (width <= 0 || height <= 0 || bytesPerLine < rowBytes)
        return {};
    QByteArray bits;
    bits.reserve(rowBytes * height);
    int at = 128;
    QByteArray line;
    for (int y = 0; y < height; ++y) {
        line.clear();
        // A line can span several runs. A truncated file returns empty rather than a short image.
        while (line.size() < bytesPerLine) {
            if (at >= pcx.size())
                return {};
            quint8 b = quint8(pcx[at++]);
            int run = 1;
            // A byte with both top bits set is a count in its low six bits, followed by the value
            // to repeat. For example, 0xC5 0x00 gives five zero bytes, and a lone 0x3F is one
            // literal byte.
            if ((b & 0xC0) == 0xC0) {
                run = b & 0x3F;
                if (at >= pcx.size())
                    return {};
                b = quint8(pcx[at++]);
            }
            line.append(QByteArray(run, char(b)));
        }
        // PCX stores 1 as white.
        for (int i = 0; i < rowBytes; ++i)
            bits.append(char(~quint8(line[i])));
    }
    return { width, height, bits };
}

QByteArray PcxToTiff(const QByteArray& pcx)
{
    // Decoding validates the PCX, so a bad file yields an empty TIFF and nothing further is built.
    const MonoBits image = DecodePcx(pcx);
    if (image.bits.isEmpty())
        return {};
    const int width = image.width;
    const int height = image.height;
    const QByteArray& bits = image.bits;
    const int tags = 10;
    // The layout is an 8-byte header, a 2-byte entry count, ten 12-byte entries, a 4-byte
    // next-directory offset and two 8-byte rationals. That gives resolutions at 134, the Y
    // resolution at 142 and the pixels at 150.
    const quint32 dataOffset = 8 + 2 + tags * 12 + 4 + 16;
    // "II" marks the file as little-endian, followed by 42 and the directory at offset 8.
    QByteArray t("II*\0", 4);
    put32(t, 8);
    put16(t, tags);
    // Each entry holds a count of 1. A SHORT (type 3) sits left-justified in the 4-byte value
    // field, and LONG and RATIONAL entries fill it; for rationals it is an offset.
    const auto tag = [&](quint16 id, quint16 type, quint32 value) {
        put16(t, id);
        put16(t, type);
        put32(t, 1);
        if (type == 3) {
            put16(t, quint16(value));
            put16(t, 0);
        } else {
            put32(t, value);
        }
    };
    const quint32 resolutions = 8 + 2 + tags * 12 + 4;
    // The tags must stay in ascending order. They are width, length, 1 bit per sample, no
    // compression, WhiteIsZero, then one strip covering every row, its offset and its size, then
    // the X and Y resolutions.
    tag(256, 4, width);
    tag(257, 4, height);
    tag(258, 3, 1);
    tag(259, 3, 1);
    tag(262, 3, 0);
    tag(273, 4, dataOffset);
    tag(278, 4, height);
    tag(279, 4, quint32(bits.size()));
    tag(282, 5, resolutions);
    tag(283, 5, resolutions + 8);
    // A next-directory offset of 0 ends the file after one page. The two rationals follow: 204/1
    // and 196/1.
    put32(t, 0);
    put32(t, 204);
    put32(t, 1);
    put32(t, 196);
    put32(t, 1);
    t.append(bits);
    return t;
}

FaxSender::FaxSender(dao::Database& db, QString dataFolder, QString station, FaxTransport& transport)
    : m_db(db)
    , m_dataFolder(std::move(dataFolder))
    , m_station(std::move(station))
    , m_transport(transport)
{
}

// The conditional UPDATE affects exactly one row only when the fax is still queued and unclaimed.
// Two stations racing on the same id thus see one success and one refusal. The EnvoiFax row
// records which station holds the claim and since when.
bool FaxSender::Claim(long idFax)
{
    dao::Workspace& ws = m_db.workspace();
    const QString id = JetQuote::integer(idFax);
    try {
        ws.BeginTrans();
        m_db.Execute(QStringLiteral("UPDATE ListeFax SET EnCours='O' WHERE IdFax=") + id
            + QStringLiteral(" AND (EnCours Is Null OR EnCours<>'O')"));
        if (m_db.RecordsAffected() != 1) {
            ws.Rollback();
            return false;
        }
        m_db.Execute(QStringLiteral("DELETE FROM EnvoiFax WHERE IdFax=") + id);
        m_db.Execute(QStringLiteral("INSERT INTO EnvoiFax (IdFax, Poste, Depuis) VALUES (") + id + u','
            + JetQuote::text(m_station) + u',' + JetQuote::date(vb::Now()) + u')');
        ws.CommitTrans();
        return true;
    } catch (...) {
        if (ws.transactionLevel() > 0)
            ws.Rollback();
        return false;
    }
}

// Unlike Claim, errors are rethrown after the rollback.
void FaxSender::Release(long idFax)
{
    const QString id = JetQuote::integer(idFax);
    dao::Workspace& ws = m_db.workspace();
    ws.BeginTrans();
    try {
        m_db.Execute(QStringLiteral("UPDATE ListeFax SET EnCours='N' WHERE IdFax=") + id);
        m_db.Execute(QStringLiteral("DELETE FROM EnvoiFax WHERE IdFax=") + id);
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        throw;
    }
}

int FaxSender::RecoverStaleClaims(vb::Date olderThan)
{
    std::vector<long> stale;
    {
        auto rs = m_db.OpenRecordset(QStringLiteral("SELECT IdFax FROM EnvoiFax WHERE Depuis < ")
                + JetQuote::date(olderThan) + QStringLiteral(" OR Poste = ") + JetQuote::text(m_station),
            dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            stale.push_back(rs->value("IdFax").toLong());
    }
    for (long id : stale)
        Release(id);
    return int(stale.size());
}

std::vector<long> FaxSender::Sendable(const FaxSettings& settings, bool onlyMailing) const
{
    std::vector<long> ids;
    QString sql
        = QStringLiteral("SELECT IdFax, Concepteur FROM ListeFax WHERE (EnCours Is Null OR EnCours<>'O')"
                         " AND DateHeureEnv <= ")
        + JetQuote::date(vb::Now());
    if (onlyMailing)
        sql += QStringLiteral(" AND Mailing = True");
    sql += QStringLiteral(" ORDER BY DateHeureEnv, IdFax");
    auto rs = m_db.OpenRecordset(sql, dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QString creator = FaxText(rs->value("Concepteur"));
        // With a modem, any creator listed in the station's allowed list is served. Without one, a
        // station sends only the faxes it created itself, compared case-insensitively.
        if (settings.hasModem() ? settings.allows(creator)
                                : creator.compare(m_station, Qt::CaseInsensitive) == 0)
            ids.push_back(rs->value("IdFax").toLong());
    }
    return ids;
}

FaxSender::Attempts FaxSender::attempt(
    const QString& number, const QString& pageFile, const FaxSettings& settings)
{
    Attempts a;
    QElapsedTimer clock;
    clock.start();
    // An unusable page file fails at once with zero attempts, and the transport is never called.
    if (PageFilePath(pageFile).isEmpty()) {
        a.result = FaxErrorText(32003);
        return a;
    }
    // A setting of 0 or less still allows one try. For example, with attempts 3 and scripted codes
    // 7 then 0, two tries are made and the result is sent.
    const int most = std::max(1, settings.attempts);
    FaxJob job { settings.prefix.trimmed() + FaxDigits(number), QDir(m_dataFolder).filePath(pageFile),
        settings.pageHeaders, settings.port, cancelRequested };
    a.result = FaxErrorText(32012);
    while (a.attempts < most) {
        // The cancel is checked before each try and again after it, so a cancel stops further
        // retries.
        if (cancelRequested && cancelRequested()) {
            a.result = kFaxCancelled;
            break;
        }
        ++a.attempts;
        try {
            a.last = m_transport.send(job);
            a.result = FaxResultText(a.last);
        } catch (...) {
            a.last = FaxTransmission {};
            a.result = FaxErrorText(32012);
        }
        if (cancelRequested && cancelRequested())
            a.result = kFaxCancelled;
        if (a.result == kFaxSent || a.result == kFaxCancelled)
            break;
    }
    // Only a transport's own success counts as sent.
    if (a.result == kFaxSent && a.last.code != 0)
        a.result = FaxErrorText(32012);
    // The time covers every try, including the waits inside the transport.
    a.seconds = clock.elapsed() / 1000.0;
    return a;
}

void FaxSender::journal(const dao::Recordset& source, const Attempts& a)
{
    auto rs = m_db.OpenRecordset(QStringLiteral("Journal"));
    rs->AddNew();
    rs->setValue("NumFax", source.value("NumFax"));
    rs->setValue("DateHeureCreat", source.value("DateHeureCreat"));
    rs->setValue("DateHeureEnv", vb::Now());
    rs->setValue("Concepteur", source.value("Concepteur"));
    // The speed and page count come from the last try only. Tentative records how many tries were
    // made.
    rs->setValue("Debit", int16_t(FaxSpeedBits(a.last.speedCode)));
    rs->setValue("Resultat", a.result);
    rs->setValue("Page", int16_t(a.last.pages));
    rs->setValue("Tentative", int16_t(a.attempts));
    // Duree is rounded to the nearest second and capped to fit the 16-bit field. For example, 12.6
    // s gives 13.1 and is stored as 13.
    rs->setValue("Duree", int16_t(std::min(32767.0, a.seconds + 0.5)));
    rs->setValue("IdTiers", source.value("IdTiers"));
    rs->setValue("NomTiers", source.value("NomTiers"));
    rs->setValue("TitreFax", source.value("TitreFax"));
    rs->Update();
}

FaxSendOutcome FaxSender::SendQueued(long idFax, const FaxSettings& settings)
{
    FaxSendOutcome outcome;
    // Refused when another station holds the fax or it is gone: the outcome stays unclaimed and
    // unsent, and the caller skips it.
    if (!Claim(idFax))
        return outcome;
    outcome.claimed = true;
    const QString id = JetQuote::integer(idFax);
    auto row
        = m_db.OpenRecordset(QStringLiteral("SELECT * FROM ListeFax WHERE IdFax=") + id, dao::dbOpenSnapshot);
    if (row->isEOF())
        return outcome;
    const QString pageFile = FaxText(row->value("FichierPCX"));
    // The transmission runs outside any transaction. Only the bookkeeping that follows is atomic.
    const Attempts a = attempt(FaxText(row->value("NumFax")), pageFile, settings);
    outcome.result = a.result;
    outcome.attempts = a.attempts;
    outcome.sent = a.result == kFaxSent;
    dao::Workspace& ws = m_db.workspace();
    // The journal or error row, and the removal of the queue and claim rows, commit together. A
    // failure rolls all of them back.
    ws.BeginTrans();
    try {
        if (outcome.sent) {
            journal(*row, a);
        } else {
            auto err = m_db.OpenRecordset(QStringLiteral("Erreur"));
            err->AddNew();
            for (const char* f :
                { "NumFax", "DateHeureCreat", "Concepteur", "IdTiers", "NomTiers", "TitreFax", "FichierPCX" })
                err->setValue(f, row->value(f));
            err->setValue("DateHeureEnv", vb::Now());
            err->setValue("EnCours", QStringLiteral("N"));
            err->setValue("Tentative", int16_t(a.attempts));
            err->setValue("Resultat", a.result);
            err->Update();
        }
        m_db.Execute(QStringLiteral("DELETE FROM ListeFax WHERE IdFax=") + id);
        m_db.Execute(QStringLiteral("DELETE FROM EnvoiFax WHERE IdFax=") + id);
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        throw;
    }
    // The page file is deleted only after the commit, so a rollback never leaves a row pointing at
    // a missing file. On failure the Erreur row keeps FichierPCX for a later ResendFailed.
    if (outcome.sent)
        DeletePageFile(pageFile);
    return outcome;
}

// Failed faxes are not claimed. The row stays open here so that a failure can be edited in place.
FaxSendOutcome FaxSender::ResendFailed(long idFax, const FaxSettings& settings)
{
    FaxSendOutcome outcome;
    const QString id = JetQuote::integer(idFax);
    auto row = m_db.OpenRecordset(QStringLiteral("SELECT * FROM Erreur WHERE IdFax=") + id);
    if (row->isEOF())
        return outcome;
    outcome.claimed = true;
    const QString pageFile = FaxText(row->value("FichierPCX"));
    const Attempts a = attempt(FaxText(row->value("NumFax")), pageFile, settings);
    outcome.result = a.result;
    outcome.attempts = a.attempts;
    outcome.sent = a.result == kFaxSent;
    dao::Workspace& ws = m_db.workspace();
    ws.BeginTrans();
    try {
        if (outcome.sent) {
            journal(*row, a);
            m_db.Execute(QStringLiteral("DELETE FROM Erreur WHERE IdFax=") + id);
        } else {
            row->Edit();
            row->setValue("DateHeureEnv", vb::Now());
            row->setValue("Tentative", int16_t(a.attempts));
            row->setValue("Resultat", a.result);
            row->Update();
        }
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        throw;
    }
    if (outcome.sent)
        DeletePageFile(pageFile);
    return outcome;
}

QString FaxPageFile(const QString& dataFolder, const QString& relative)
{
    if (dataFolder.isEmpty() || relative.trimmed().isEmpty())
        return {};
    // Rows may come from another program or a damaged base: only the pages the program wrote in
    // "FIC", never another company's file nor one reached through a link.
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("FIC"));
    // cleanPath folds ".." away before the check. For example, "FIC/P1.PCX" stays inside the data
    // folder, while "../x/FIC/P1.PCX" resolves elsewhere and is refused.
    const QString path = QDir::cleanPath(QDir(dataFolder).absoluteFilePath(relative));
    const QString real = win::RealLocation(QFileInfo(path).absolutePath());
    // The parent folder, after win::RealLocation, must be the same place as "FIC" itself.
    if (real.isEmpty() || real != win::RealLocation(folder) || !win::FileDoor(folder).admits(path))
        return {};
    // The returned path is rebuilt from "FIC" and the bare file name, so none of the row's own
    // directory text survives.
    return QDir(folder).filePath(QFileInfo(path).fileName());
}

QString FaxSender::PageFilePath(const QString& relative) const
{
    return FaxPageFile(m_dataFolder, relative);
}

bool FaxSender::DeletePageFile(const QString& relative) const
{
    const QString file = PageFilePath(relative);
    // Removed at the fax folder's door: the place is checked again at the removal itself.
    return !file.isEmpty() && QFileInfo::exists(file)
        && win::FileDoor(QDir(m_dataFolder).filePath(QStringLiteral("FIC"))).removeOwn(file).ok();
}

} // namespace fo::dunning
