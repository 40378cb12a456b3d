// Opening the linked applications' databases and the link check of company opening.
#include "link/LinkedAppAccess.h"

#include "link/CompanyRecord.h"
#include "link/CompanySettings.h"
#include "link/LockRetry.h"
#include "link/SourceApplications.h"

#include "core/state/AppState.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/PathResolver.h"

#include <QDir>
#include <QFileInfo>

namespace fo::link {

namespace {

// The fixed rate used only for the F and E pair, and only when no convertAmount is lent.
constexpr double FrancsPerEuro = 6.55957;

void showLinkMessage(const QString& text)
{
    core::errorServices().ShowMessage(QStringLiteral("!#") + text, LinkMessageTitle());
}

void openShared(std::unique_ptr<dao::Recordset>& recordset, dao::Database& company, const QString& table,
    const QString& index)
{
    // An already open recordset is kept as it is, so repeated link checks do not reopen it. The
    // index is set only here on the first opening.
    if (recordset)
        return;
    recordset = core::OpenRecordset(company, table, dao::dbOpenTable);
    recordset->setIndex(index);
}

} // namespace

LinkedAppState& linkedAppState()
{
    static LinkedAppState state;
    return state;
}

std::shared_ptr<dao::Database>* LinkedAppState::handleOf(const QString& letter)
{
    // The letter first maps to a group through SourceAppHandleLetter, so several letters can share
    // one handle. Only the group's first character picks the field.
    const QString group = SourceAppHandleLetter(letter);
    if (group.isEmpty())
        return nullptr;
    switch (group.at(0).toLatin1()) {
    case 'C': return &DbAppC;
    case 'G': return &DbAppG;
    case 'T': return &DbAppT;
    case 'P': return &DbAppP;
    case 'E': return &DbAppE;
    case 'A': return &DbAppA;
    case 'R': return &DbAppR;
    default: return nullptr;
    }
}

LinkServices& linkServices()
{
    static LinkServices services;
    return services;
}

std::optional<vb::Currency> LinkServices::ConvertAmount(vb::Currency amount, const vb::Variant& date,
    const QString& from, const QString& to, const QString& letter) const
{
    // A row without currency is in the company's.
    const QString source = from.trimmed().isEmpty() ? companySettings().DeviseSociete : from.trimmed();
    const QString target = to.trimmed().isEmpty() ? companySettings().DeviseSociete : to.trimmed();
    // The codes are compared without regard to case, so "e" and "E" return the amount unchanged.
    if (source.compare(target, Qt::CaseInsensitive) == 0)
        return amount;
    // A lent converter handles every pair of differing codes, including F and E, and its nullopt
    // is returned as is.
    if (convertAmount)
        return convertAmount(amount, date, source, target, letter);
    const QString pair = source.toUpper() + target.toUpper();
    const int decimals = companySettings().NbDecimales;
    // Example: from "f" to "e" gives the pair "FE". Both directions use the same rate with the
    // flag flipped and are rounded half up to the company's decimals.
    if (pair == QLatin1String("FE"))
        return amount.scaledHalfUp(FrancsPerEuro, true, decimals);
    if (pair == QLatin1String("EF"))
        return amount.scaledHalfUp(FrancsPerEuro, false, decimals);
    return std::nullopt;
}

QString NoLinkText()
{
    return QStringLiteral("Aucun lien n'a pu être réalisé. Vérifiez que les logiciels Morlaine@Ovardin et/ou "
                          "comptabilité Ovardin ou Sabelles sont correctement liés au Fondral.");
}

QString LinkNoLongerValidText(const QString& code)
{
    return QStringLiteral("Le lien avec le logiciel ") + code + QStringLiteral(" n'est plus valide.");
}

QString LinkMessageTitle()
{
    return QStringLiteral("Ouverture base externe");
}

QString LinkedFolderOf(const QString& code)
{
    if (code.isEmpty())
        return {};
    QString folder = core::ReadCompanyIni(QStringLiteral("AppClient"), code).trimmed();
    if (folder.isEmpty())
        return {};
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Example: a recorded "Compta\Data" becomes "Compta/Data", then is joined to the data folder,
    // cleaned of "." and ".." parts and given a final "/".
    if (QDir::isRelativePath(folder))
        folder = QDir(core::programState().dataFolder).filePath(folder);
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString LinkedDatabasePath(const QString& letter)
{
    const QString folder = LinkedFolderOf(SourceAppTitle(letter));
    const QString file = SourceAppDatabase(letter);
    if (folder.isEmpty() || file.isEmpty())
        return {};
    // The file name as the applications write it, in any case.
    const win::ResolvedPath resolved = win::PathResolver(folder).resolve(file);
    // When the name cannot be resolved, the plain folder+file path is returned. OpenLinkedDatabase
    // then rejects it if no such file exists.
    return resolved.ok ? QFileInfo(resolved.path).absoluteFilePath() : folder + file;
}

std::shared_ptr<dao::Database> OpenLinkedDatabase(const QString& letter)
{
    LinkedAppState& state = linkedAppState();
    const bool automation = core::appState().automationServer;
    const QString code = SourceAppTitle(letter);
    const QString folder = LinkedFolderOf(code);
    if (folder.isEmpty()) {
        // The miss counter carries over between calls. Only the third miss in a row sets the
        // no-link text, then the counter starts again from 0. Under automation the text is stored,
        // but the opening is not marked failed.
        if (++state.NbLiensAbsents >= 3) {
            state.MessageLien = NoLinkText();
            if (!automation) {
                showLinkMessage(state.MessageLien);
                state.openingFailed = true;
            }
            state.NbLiensAbsents = 0;
        }
        return nullptr;
    }
    try {
        const QString path = LinkedDatabasePath(letter);
        if (path.isEmpty() || !QFileInfo(path).isFile())
            throw vb::RuntimeError(3024, path);
        state.NbLiensAbsents = 0;
        // A file the company database already reaches through an attached table is shared: one
        // file attached twice to the connection would lock against itself.
        dao::Workspace& workspace = core::dataAccessSettings().Workspace();
        // Paths are compared as absolute file paths, and the open Database found is returned
        // shared rather than opened again.
        for (const auto& open : workspace.Databases())
            if (open && open->isOpen() && QFileInfo(open->Name()).absoluteFilePath() == path)
                return open;
        return RetryWhileLocked([&] { return core::OpenDatabase(path); });
    } catch (const vb::RuntimeError&) {
        state.MessageLien = LinkNoLongerValidText(code);
        // An automation client reads the text; nobody is there to answer a message box.
        if (!automation)
            showLinkMessage(state.MessageLien);
        // Only a failure on the master's own letter fails the company opening; other letters just
        // leave their message.
        if (letter.compare(SourceAppLetter(state.CodeAppMaitre), Qt::CaseInsensitive) == 0)
            state.openingFailed = true;
        return nullptr;
    }
}

std::unique_ptr<dao::Recordset> OpenSourceAppRecordset(const QString& letter, const QString& table)
{
    std::shared_ptr<dao::Database>* handle = linkedAppState().handleOf(letter);
    if (!handle || !*handle || !(*handle)->isOpen())
        return nullptr;
    try {
        // Table mode with optimistic locking: edits lock nothing until written.
        return RetryWhileLocked([&] { return (*handle)->OpenRecordset(table, dao::dbOpenTable); });
    } catch (const vb::RuntimeError&) {
        // A failed opening gives no recordset and no message; the caller checks for nullptr.
        return nullptr;
    }
}

void CloseSourceAppDatabases()
{
    LinkedAppState& state = linkedAppState();
    for (auto* handle : { &state.DbAppC, &state.DbAppG, &state.DbAppT, &state.DbAppP, &state.DbAppE,
             &state.DbAppA, &state.DbAppR })
        if (*handle)
            core::CloseDatabase(*handle);
}

void CloseSourceAppRecordsets()
{
    LinkedAppState& state = linkedAppState();
    for (auto* recordset :
        { &state.RsBqUsuelle, &state.RsEcheance, &state.RsJournaux, &state.RsReglement, &state.RsLien })
        if (*recordset)
            core::CloseRecordset(*recordset);
}

void CheckApplicationLink()
{
    LinkedAppState& state = linkedAppState();
    // The order matters. The failure flag and checked folder are reset before anything else,
    // because masterLetterToRecord compares that folder. The databases must be open before
    // LoadCompanyFromLinkedApp reads the master's record, and attaching runs last.
    state.openingFailed = false;
    state.checkedCompanyFolder = core::programState().companyFolder;
    state.CodeAppMaitre = core::ReadCompanyIni(QStringLiteral("AppClient"), QStringLiteral("Maitre")).trimmed();
    state.RepertAppMaitre = LinkedFolderOf(state.CodeAppMaitre);

    for (const char* letter = OpenedSourceLetters; *letter; ++letter) {
        const QString source = QString(QLatin1Char(*letter));
        std::shared_ptr<dao::Database>* handle = state.handleOf(source);
        // Only a handle that is still closed is opened, so handles stay open across company
        // openings until CloseSourceAppDatabases.
        if (!*handle || !(*handle)->isOpen())
            *handle = OpenLinkedDatabase(source);
    }
    // Reset after the loop so that misses in this check do not count towards the next opening.
    state.NbLiensAbsents = 0;

    LoadCompanyFromLinkedApp();

    // The shared recordsets are opened only while a company database exists; otherwise they stay
    // as they were.
    if (const auto& company = core::dataAccessSettings().companyDatabase) {
        openShared(state.RsEcheance, *company, QStringLiteral("Echeance"), QStringLiteral("Echeance"));
        openShared(state.RsLien, *company, QStringLiteral("Lien"), QStringLiteral("EcheanceReglement"));
        openShared(state.RsReglement, *company, QStringLiteral("Reglement"), QStringLiteral("NumRgl"));
    }

    RefreshAttachedTables();
}

} // namespace fo::link
