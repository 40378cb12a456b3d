// The company calendar: "Date.mdb" of the company and the shared "Calend.ini" of the data folder.
#include "CompanyCalendar.h"

#include "CalendarRules.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/PrivateProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace fo::business {

namespace {

// Calend.ini keeps two '@'-separated lists in this section: FixedKey holds "ddMM" days that recur
// every year, and DatedKey holds single "ddMMyyyy" days.
const QString Section = QStringLiteral("Calendrier");
const QString FixedKey = QStringLiteral("JoursFeriesLI");
const QString DatedKey = QStringLiteral("JoursFeriesLV");

QString ddmm(const QDate& d) { return d.toString(QStringLiteral("ddMM")); }
QString ddmmyyyy(const QDate& d) { return d.toString(QStringLiteral("ddMMyyyy")); }

// Empty parts are skipped and each part is trimmed, so "0101@ 0105@@" gives {"0101", "0105"};
// duplicates collapse in the set.
QSet<QString> splitList(const QString& text)
{
    QSet<QString> set;
    for (const QString& part : text.split(QLatin1Char('@'), Qt::SkipEmptyParts))
        set.insert(part.trimmed());
    return set;
}

QString joinSorted(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    // Year, month, day order keeps the profile readable.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        // The key reorders "ddMMyyyy" as yyyy + MM + dd (characters from 4 on, then 2 to 3, then 0
        // to 1), so text order is date order; this suits only the eight-character dated list.
        return a.mid(4) + a.mid(2, 2) + a.left(2) < b.mid(4) + b.mid(2, 2) + b.left(2);
    });
    return list.join(QLatin1Char('@'));
}

vb::Variant dateValue(const QDate& d) { return vb::Variant(vb::fromQDate(d)); }

// The weekday as the original numbers it: 1 Sunday to 7 Saturday.
int vbWeekday(const QDate& d) { return d.dayOfWeek() % 7 + 1; }

// An empty folder stays empty, so the paths built from it become bare file names such as
// "Date.mdb".
QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

// Only a Date variant or a string that vb::parseDate accepts gives a date; any other value gives
// nullopt, and the callers then count or answer as if there were no day.
std::optional<QDate> CalendarDate(const vb::Variant& value)
{
    if (value.isDate())
        return vb::toQDate(value.dateValue());
    if (value.isString()) {
        if (auto d = vb::parseDate(value.toString()))
            return vb::toQDate(*d);
    }
    return std::nullopt;
}

CompanyCalendar::CompanyCalendar() = default;
CompanyCalendar::~CompanyCalendar() { Ferme(); }

// The company's Date.mdb is created by copying the data folder's template when it is missing. If
// opening fails, both pointers are reset, so a null m_db is the closed state that every other
// method tests.
bool CompanyCalendar::Ouvre(const QString& companyFolder, const QString& dataFolder, QString* error)
{
    Ferme();
    m_companyFolder = withSlash(companyFolder);
    m_dataFolder = withSlash(dataFolder);
    const QString path = m_companyFolder + QStringLiteral("Date.mdb");
    if (!QFileInfo::exists(path))
        QFile::copy(m_dataFolder + QStringLiteral("Date.mdb"), path);
    // Shared by the companies of the data folder, and kept in it: nothing is written above it.
    m_iniPath = m_dataFolder + QStringLiteral("Calend.ini");
    try {
        m_workspace = std::make_unique<dao::Workspace>();
        m_db = m_workspace->OpenDatabase(path);
    } catch (const vb::RuntimeError& e) {
        m_db.reset();
        m_workspace.reset();
        if (error)
            *error = e.description();
        return false;
    }
    m_jourChome = 7;
    // load runs only after the database is open, because the table loaders return early without
    // m_db and changeStamp needs it for the commit count.
    load();
    return true;
}

void CompanyCalendar::Ferme()
{
    if (m_db) {
        // Errors from Close are swallowed, so the destructor, which calls Ferme, never throws; the
        // cleared sets then make every day a working day.
        try {
            m_db->Close();
        } catch (const vb::RuntimeError&) {
        }
    }
    m_db.reset();
    m_workspace.reset();
    m_fixedLegal.clear();
    m_datedLegal.clear();
    m_workedLegal.clear();
    m_companyHolidays.clear();
    m_alarmDays.clear();
    m_rest = {};
    m_restChanged = false;
}

QString CompanyCalendar::readIni(const QString& key) const
{
    // The profile is opened on each call, so each read sees what other stations have written to
    // the shared file.
    return win::PrivateProfile(m_iniPath).read(Section, key);
}

bool CompanyCalendar::writeIni(const QString& key, const QString& value)
{
    // On failure the message is kept in m_error and false is returned, and toggleDatedLegal then
    // leaves m_datedLegal unchanged.
    const win::IoStatus status = win::PrivateProfile(m_iniPath).write(Section, key, value);
    if (!status.ok())
        m_error = status.message;
    return status.ok();
}

QString CompanyCalendar::changeStamp() const
{
    const QFileInfo db(m_companyFolder + QStringLiteral("Date.mdb"));
    // The engine's count of other connections' commits: two writes within the file's time
    // resolution, of the same size, are told apart; the file's time and size tell a file replaced.
    QString commits;
    if (m_db) {
        try {
            dao::Stmt st = m_db->connection().prepare(
                QStringLiteral("PRAGMA \"%1\".data_version").arg(m_db->schema()));
            if (st.step())
                commits = QString::number(st.columnInt(0));
        } catch (const vb::RuntimeError&) {
        }
    }
    return readIni(FixedKey) + QLatin1Char('|') + readIni(DatedKey) + QLatin1Char('|') + commits + QLatin1Char('|')
        + QString::number(db.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/') + QString::number(db.size());
}

void CompanyCalendar::refreshIfChanged() const
{
    if (!m_db || changeStamp() == m_stamp)
        return;
    // The lookups are const but must reload, hence the cast; a reload happens only when the stamp
    // differs from the one taken by the last load.
    auto* self = const_cast<CompanyCalendar*>(this);
    try {
        // The copy is taken first because load, through ReloadRestDays, overwrites m_rest and
        // clears m_restChanged.
        const std::array<bool, 7> unsaved = m_rest;
        const bool keepRest = m_restChanged;
        self->load();
        // Rest days being changed in the window stay as the user left them until saved.
        if (keepRest) {
            self->m_rest = unsaved;
            self->m_restChanged = true;
        }
    } catch (const vb::RuntimeError& e) {
        self->m_error = e.description();
    }
}

void CompanyCalendar::load()
{
    // The stamp is taken before reading, so a change that lands during the load gives a different
    // stamp at the next check and another reload.
    m_stamp = changeStamp();
    const QString fixed = readIni(FixedKey);
    // A blank FixedKey falls back to DefaultFixedHolidays(); any non-blank entry replaces that
    // default list completely.
    m_fixedLegal = splitList(fixed.trimmed().isEmpty() ? DefaultFixedHolidays() : fixed);
    m_datedLegal = splitList(readIni(DatedKey));
    loadForced();
    ReloadRestDays();
    loadAlarms();
}

void CompanyCalendar::loadForced()
{
    m_workedLegal.clear();
    m_companyHolidays.clear();
    if (!m_db)
        return;
    // Each JFeriesForces row overrides the lists for one day: Ferie set makes it a company
    // holiday, Ferie clear makes it a legal holiday that is worked. Rows without a date are
    // skipped.
    auto rs = m_db->OpenRecordset(QStringLiteral("JFeriesForces"), dao::dbOpenTable);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const vb::Variant d = rs->value(QStringLiteral("Date"));
        if (!d.isDate())
            continue;
        const QString key = ddmmyyyy(vb::toQDate(d.dateValue()));
        if (rs->value(QStringLiteral("Ferie")).toBool())
            m_companyHolidays.insert(key);
        else
            m_workedLegal.insert(key);
    }
}

void CompanyCalendar::loadAlarms()
{
    m_alarmDays.clear();
    if (!m_db)
        return;
    auto rs = m_db->OpenRecordset(QStringLiteral("JoursAlarmes"), dao::dbOpenTable);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const vb::Variant d = rs->value(QStringLiteral("Date"));
        if (d.isDate())
            m_alarmDays.insert(ddmmyyyy(vb::toQDate(d.dateValue())));
    }
}

void CompanyCalendar::ReloadRestDays()
{
    m_rest = {};
    m_restChanged = false;
    if (!m_db)
        return;
    auto rs = m_db->OpenRecordset(QStringLiteral("JFeriesHebdo"), dao::dbOpenTable);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int day = rs->value(QStringLiteral("Jour")).toInt();
        // Jour indexes m_rest the way nonWorkingDay reads it, dayOfWeek() - 1, so 0 is Monday;
        // out-of-range rows are ignored and days with no row stay working days.
        if (day >= 0 && day < 7)
            m_rest[size_t(day)] = rs->value(QStringLiteral("Ferie")).toBool();
    }
}

void CompanyCalendar::setRestDay(int day, bool rest)
{
    // Setting a day to its current value does nothing, so m_restChanged only marks a real change.
    if (day < 0 || day > 6 || m_rest[size_t(day)] == rest)
        return;
    m_rest[size_t(day)] = rest;
    m_restChanged = true;
}

void CompanyCalendar::writeRestRows(dao::Database& db, const std::array<bool, 7>& rest)
{
    // The seven rows are rebuilt from scratch inside the caller's transaction; SaveRestDays and
    // ExportTo both use this.
    db.Execute(QStringLiteral("DELETE * FROM JFeriesHebdo"));
    auto rs = db.OpenRecordset(QStringLiteral("JFeriesHebdo"), dao::dbOpenTable);
    for (int day = 0; day < 7; ++day) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Jour"), vb::Variant(int16_t(day)));
        rs->setValue(QStringLiteral("Ferie"), vb::Variant(rest[size_t(day)]));
        rs->Update();
    }
}

// The transaction keeps the previous rows if any write fails; on failure the in-memory rest days
// are reloaded from the database, so the user's unsaved choice is dropped.
bool CompanyCalendar::SaveRestDays()
{
    if (!m_db)
        return false;
    try {
        m_workspace->BeginTrans();
        try {
            writeRestRows(*m_db, m_rest);
            m_workspace->CommitTrans();
        } catch (...) {
            m_workspace->Rollback();
            throw;
        }
    } catch (const vb::RuntimeError& e) {
        m_error = e.description();
        ReloadRestDays();
        return false;
    }
    m_restChanged = false;
    return true;
}

bool CompanyCalendar::isFixedLegalHoliday(const QDate& date) const
{
    return date.isValid() && m_fixedLegal.contains(ddmm(date));
}

// A day is legal when its "ddMM" is a fixed holiday or its "ddMMyyyy" is a dated one, unless a
// JFeriesForces row marks it as worked.
bool CompanyCalendar::legalHoliday(const QDate& date) const
{
    if (!date.isValid())
        return false;
    const QString day = ddmmyyyy(date);
    return (m_fixedLegal.contains(ddmm(date)) || m_datedLegal.contains(day)) && !m_workedLegal.contains(day);
}

bool CompanyCalendar::nonWorkingDay(const QDate& date) const
{
    // This private check reads the loaded sets without refreshing; the public methods call
    // refreshIfChanged first.
    return m_companyHolidays.contains(ddmmyyyy(date)) || legalHoliday(date) || m_rest[size_t(date.dayOfWeek() - 1)];
}

bool CompanyCalendar::EstceUnJourFerieLegal(const QDate& date) const
{
    refreshIfChanged();
    return legalHoliday(date);
}

bool CompanyCalendar::EstceUnJourFerieSociete(const QDate& date) const
{
    refreshIfChanged();
    return date.isValid() && m_companyHolidays.contains(ddmmyyyy(date));
}

// Rest days are read from memory, including changes made with setRestDay and not yet saved.
bool CompanyCalendar::EstCeUnJourHebdo(const vb::Variant& value) const
{
    const auto date = CalendarDate(value);
    return date && m_rest[size_t(date->dayOfWeek() - 1)];
}

bool CompanyCalendar::IsNonWorkingDay(const vb::Variant& value) const
{
    refreshIfChanged();
    const auto date = CalendarDate(value);
    return date && nonWorkingDay(*date);
}

bool CompanyCalendar::hasAlarm(const QDate& date) const
{
    return date.isValid() && m_alarmDays.contains(ddmmyyyy(date));
}

// Example: Monday to Sunday, Sunday a rest day, no holidays, jourChome 7 (Saturday): days 7,
// chomes 1, ouvrables 6, and ouvres 5 because Saturday is counted ouvrable but not ouvré;
// lastOuvre is Friday, lastOuvrable Saturday, lastChome Sunday.
void CompanyCalendar::PeriodDayCounts(PeriodeCalendrier& p) const
{
    p.days = p.ouvrables = p.ouvres = p.chomes = 0;
    p.lastOuvre = p.lastOuvrable = p.lastChome = QDate();
    auto start = CalendarDate(p.start);
    auto end = CalendarDate(p.end);
    if (!start || !end)
        return;
    if (*end < *start)
        std::swap(start, end);
    p.days = int(start->daysTo(*end)) + 1;
    int workingOnExtraDay = 0;
    // The refresh happens once, before the loop, so the whole period is counted from a single
    // state of the calendar.
    refreshIfChanged();
    for (QDate d = *start; d <= *end; d = d.addDays(1)) {
        if (nonWorkingDay(d)) {
            ++p.chomes;
            p.lastChome = d;
            continue;
        }
        p.lastOuvrable = d;
        if (vbWeekday(d) == p.jourChome)
            ++workingOnExtraDay;
        else
            p.lastOuvre = d;
    }
    p.ouvrables = p.days - p.chomes;
    p.ouvres = p.days - p.chomes - workingOnExtraDay;
}

// nullopt deletes the day's row, which hands the day back to the lists; true or false inserts or
// updates it. Callers have already checked m_db.
bool CompanyCalendar::setForcedRow(const QDate& date, std::optional<bool> ferie)
{
    auto rs = m_db->OpenRecordset(QStringLiteral("JFeriesForces"), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("Date"));
    rs->Seek(QStringLiteral("="), dateValue(date));
    if (!ferie) {
        if (!rs->NoMatch())
            rs->Delete();
        return true;
    }
    if (rs->NoMatch()) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Date"), dateValue(date));
    } else {
        rs->Edit();
    }
    rs->setValue(QStringLiteral("Ferie"), vb::Variant(*ferie));
    rs->Update();
    return true;
}

bool CompanyCalendar::toggleDatedLegal(const QDate& date, std::optional<bool> wanted)
{
    // Another station may have changed the shared list since it was loaded: start from the file.
    QSet<QString> dated = splitList(readIni(DatedKey));
    const QString key = ddmmyyyy(date);
    const bool add = wanted.value_or(!dated.contains(key));
    if (add == dated.contains(key)) {
        m_datedLegal = dated;
        return true;
    }
    if (add)
        dated.insert(key);
    else
        dated.remove(key);
    if (!writeIni(DatedKey, joinSorted(dated)))
        return false;
    m_datedLegal = dated;
    return true;
}

bool CompanyCalendar::ToggleLegalHoliday(const QDate& date)
{
    if (!m_db || !date.isValid())
        return false;
    try {
        const QString key = ddmmyyyy(date);
        // A fixed holiday cannot leave the shared list, so it is toggled through a worked row,
        // created when absent and deleted when present.
        if (isFixedLegalHoliday(date)) {
            const bool worked = m_workedLegal.contains(key);
            setForcedRow(date, worked ? std::nullopt : std::optional<bool>(false));
        } else {
            // The decision is read from the file rather than m_datedLegal, so it flips the state
            // other stations see now.
            const bool becomesHoliday = !splitList(readIni(DatedKey)).contains(key);
            if (!toggleDatedLegal(date, becomesHoliday))
                return false;
            // When the day becomes legal, any company holiday row for it is removed, so the day
            // stays only a legal holiday.
            if (becomesHoliday && m_companyHolidays.contains(key))
                setForcedRow(date, std::nullopt);
        }
        // The forced rows are reloaded because setForcedRow wrote to the database; m_datedLegal
        // has already been updated by toggleDatedLegal.
        loadForced();
    } catch (const vb::RuntimeError& e) {
        m_error = e.description();
        return false;
    }
    return true;
}

bool CompanyCalendar::ToggleCompanyHoliday(const QDate& date)
{
    // Fixed legal holidays are refused, so a company row never sits on a day that recurs every
    // year.
    if (!m_db || !date.isValid() || isFixedLegalHoliday(date))
        return false;
    try {
        const bool becomesHoliday = !m_companyHolidays.contains(ddmmyyyy(date));
        // The company's own row only: the legal holidays are shared by every company of the
        // data folder, and a day both legal and the company's stays legal when it is undone.
        setForcedRow(date, becomesHoliday ? std::optional<bool>(true) : std::nullopt);
        loadForced();
    } catch (const vb::RuntimeError& e) {
        m_error = e.description();
        return false;
    }
    return true;
}

QString CompanyCalendar::alarmText(const QDate& date) const
{
    if (!m_db || !date.isValid())
        return {};
    auto rs = m_db->OpenRecordset(QStringLiteral("JoursAlarmes"), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("Date"));
    rs->Seek(QStringLiteral("="), dateValue(date));
    if (rs->NoMatch())
        return {};
    const vb::Variant text = rs->value(QStringLiteral("TexteAlarme"));
    // A Null text reads as "", the same as a day with no alarm.
    return text.isNull() ? QString() : text.toString();
}

bool CompanyCalendar::SetAlarm(const QDate& date, const QString& text)
{
    if (!m_db || !date.isValid())
        return false;
    QString bare = text;
    bare.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    try {
        auto rs = m_db->OpenRecordset(QStringLiteral("JoursAlarmes"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Date"));
        rs->Seek(QStringLiteral("="), dateValue(date));
        // The emptiness test ignores line breaks, so a text of only line breaks deletes the alarm,
        // while a non-empty text is stored with its line breaks kept.
        if (bare.isEmpty()) {
            if (!rs->NoMatch())
                rs->Delete();
        } else {
            if (rs->NoMatch()) {
                rs->AddNew();
                rs->setValue(QStringLiteral("Date"), dateValue(date));
            } else {
                rs->Edit();
            }
            rs->setValue(QStringLiteral("TexteAlarme"), vb::Variant(text));
            rs->Update();
        }
        loadAlarms();
    } catch (const vb::RuntimeError& e) {
        m_error = e.description();
        return false;
    }
    return true;
}

QList<CompanyCalendar::Alarm> CompanyCalendar::TakeDueAlarms(const QDate& today)
{
    QList<Alarm> due;
    if (!m_db)
        return due;
    try {
        auto rs = m_db->OpenRecordset(QStringLiteral("JoursAlarmes"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Date"));
        // The seek lands on the latest alarm on or before today, and the loop walks back through
        // earlier ones until BOF, so the list comes out newest first.
        rs->Seek(QStringLiteral("<="), dateValue(today));
        while (!rs->NoMatch() && !rs->BOF() && !rs->isEOF()) {
            const QDate day = vb::toQDate(rs->value(QStringLiteral("Date")).dateValue());
            const vb::Variant read = rs->value(QStringLiteral("DateLue"));
            const vb::Variant text = rs->value(QStringLiteral("TexteAlarme"));
            // An unread alarm is stamped with today's date and returned; one already read today is
            // returned again; one read on an earlier day is deleted. An alarm is therefore shown
            // throughout the day it is first seen and is removed at the next call on a later day.
            if (!read.isDate()) {
                rs->Edit();
                rs->setValue(QStringLiteral("DateLue"), dateValue(today));
                rs->Update();
                due.append({ day, text.isNull() ? QString() : text.toString() });
            } else if (vb::toQDate(read.dateValue()) == today) {
                due.append({ day, text.isNull() ? QString() : text.toString() });
            } else {
                rs->Delete();
            }
            rs->MovePrevious();
        }
        loadAlarms();
    } catch (const vb::RuntimeError& e) {
        m_error = e.description();
    }
    return due;
}

// An empty string means success, otherwise it holds the error text. The other company gets this
// company's rest days, including unsaved changes, and all of its forced rows, which replace its
// own; alarms are not copied.
QString CompanyCalendar::ExportTo(const QString& otherCompanyFolder) const
{
    if (!m_db)
        return QStringLiteral("Le calendrier n'est pas ouvert.");
    const QString path = withSlash(otherCompanyFolder) + QStringLiteral("Date.mdb");
    if (!QFileInfo::exists(path))
        QFile::copy(m_dataFolder + QStringLiteral("Date.mdb"), path);
    try {
        dao::Workspace ws;
        auto target = ws.OpenDatabase(path);
        ws.BeginTrans();
        try {
            target->Execute(QStringLiteral("DELETE * FROM JFeriesForces"));
            writeRestRows(*target, m_rest);
            auto to = target->OpenRecordset(QStringLiteral("JFeriesForces"), dao::dbOpenTable);
            auto from = m_db->OpenRecordset(QStringLiteral("JFeriesForces"), dao::dbOpenTable);
            for (; !from->isEOF(); from->MoveNext()) {
                to->AddNew();
                to->setValue(QStringLiteral("Date"), from->value(QStringLiteral("Date")));
                to->setValue(QStringLiteral("Ferie"), from->value(QStringLiteral("Ferie")));
                to->Update();
            }
            ws.CommitTrans();
        } catch (...) {
            ws.Rollback();
            throw;
        }
        target->Close();
    } catch (const vb::RuntimeError& e) {
        return e.description();
    }
    return {};
}

QString CompanyCalendar::InformationText(const PeriodeCalendrier& p)
{
    auto start = CalendarDate(p.start);
    auto end = CalendarDate(p.end);
    // The bounds are reordered as PeriodDayCounts orders them, so the heading matches the counts.
    if (start && end && *end < *start)
        std::swap(start, end);
    auto full = [](const std::optional<QDate>& d) { return d ? d->toString(QStringLiteral("dd/MM/yyyy")) : QString(); };
    auto shortDate = [](const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QStringLiteral(" --"); };
    // Example: 0 gives "Aucun jour ouvré", 1 gives "1 jour ouvré", and 3 gives "3 jours ouvrés";
    // the "many" text starts with its own space.
    auto count = [](int n, const QString& none, const QString& one, const QString& many) {
        if (n == 0)
            return none;
        if (n == 1)
            return one;
        return QString::number(n) + many;
    };
    return QStringLiteral("i#Informations sur la période du ") + full(start) + QStringLiteral(" au ") + full(end)
        + QStringLiteral("@@ Nombre de jours : ") + QString::number(p.days) + QLatin1Char('@')
        + count(p.ouvrables, QStringLiteral("Aucun jour ouvrable "), QStringLiteral("1 jour ouvrable "),
            QStringLiteral(" jours ouvrables "))
        + QLatin1Char('@')
        + count(p.ouvres, QStringLiteral("Aucun jour ouvré"), QStringLiteral("1 jour ouvré"), QStringLiteral(" jours ouvrés"))
        + QLatin1Char('@')
        + count(p.chomes, QStringLiteral("Aucun jour chômé"), QStringLiteral("1 jour chômé"), QStringLiteral(" jours chômés"))
        + QStringLiteral("@@ Dernier jour ouvré : ") + shortDate(p.lastOuvre) + QStringLiteral("@ Dernier jour ouvrable : ")
        + shortDate(p.lastOuvrable) + QStringLiteral("@ Dernier jour non travaillé : ") + shortDate(p.lastChome);
}

QString CompanyCalendar::AlarmMessageText(const QString& text)
{
    QStringList lines;
    QString flat = text;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : flat.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) {
            lines << QString();
            continue;
        }
        // Each line is cut into 80-character pieces, so 170 characters give 80, 80 and 10; empty
        // lines are kept as empty pieces, and '@' joins the pieces as in InformationText.
        for (int i = 0; i < line.size(); i += 80)
            lines << line.mid(i, 80);
    }
    return QStringLiteral("i#") + lines.join(QLatin1Char('@'));
}

CompanyCalendar& companyCalendar()
{
    // A function-local static gives one calendar per process, created on the first call; its
    // destructor closes the database at exit.
    static CompanyCalendar calendar;
    return calendar;
}

} // namespace fo::business
