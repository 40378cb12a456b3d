// Postal-code completion on "Cedex.MDB".
#include "Adresse.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <map>

namespace fo::business {

namespace {

// A field of that name, case ignored, with a declared size above 0 gives its size; otherwise the
// fallback, which stored passes as 5 for CP and 38 for Ville.
int fieldSize(const dao::Recordset& rs, const char* name, int fallback)
{
    for (const dao::Field& f : rs.Fields())
        if (f.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 && f.Size > 0)
            return f.Size;
    return fallback;
}

} // namespace

std::shared_ptr<PostalCodeBook> PostalCodeBook::shared(const QString& dataFolder, QString* error)
{
    // One book per file path for the life of the process: a second call for the same folder
    // returns the same object, while a failed open is not kept, so a later call tries again.
    static std::map<QString, std::shared_ptr<PostalCodeBook>> books;
    const QString path = QDir(dataFolder).filePath(QStringLiteral("Cedex.MDB"));
    auto it = books.find(path);
    if (it != books.end())
        return it->second;
    auto book = open(path, error);
    if (book)
        books[path] = book;
    return book;
}

std::shared_ptr<PostalCodeBook> PostalCodeBook::open(const QString& path, QString* error)
{
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("!#Le fichier des codes postaux@") + QDir::toNativeSeparators(path)
                + QStringLiteral("@est introuvable.");
        return nullptr;
    }
    // A RuntimeError while opening the base, or while opening the Cedex table on its CP index,
    // gives nullptr and, when error is given, the message.
    std::shared_ptr<PostalCodeBook> book(new PostalCodeBook);
    try {
        book->m_workspace = std::make_unique<dao::Workspace>();
        book->m_db = book->m_workspace->OpenDatabase(path);
        book->table(QStringLiteral("CP"));
    } catch (const vb::RuntimeError& e) {
        if (error)
            *error = QStringLiteral("!#Le fichier des codes postaux ne peut pas être ouvert :@") + e.description();
        return nullptr;
    }
    return book;
}

PostalCodeBook::~PostalCodeBook()
{
    // Errors on closing are swallowed so the destructor does not throw.
    try {
        if (m_db)
            m_db->Close();
    } catch (const vb::RuntimeError&) {
    }
}

// Each lookup opens its own table recordset on the index it seeks by: CP, CPVille (code, then
// town) or Ville.
std::unique_ptr<dao::Recordset> PostalCodeBook::table(const QString& index) const
{
    auto rs = m_db->OpenRecordset(QStringLiteral("Cedex"), dao::dbOpenTable);
    rs->setIndex(index);
    return rs;
}

std::optional<QString> PostalCodeBook::townOf(const QString& code) const
{
    auto rs = table(QStringLiteral("CPVille"));
    // Seeking (code, empty town) lands on the first town of that code if there is one; if the code
    // is absent, the seek lands on a row of a later code, which the comparison refuses. Example:
    // 75001 absent, the seek lands on 75002, so nullopt.
    rs->Seek(QStringLiteral(">="), vb::Variant(code), vb::Variant(QString()));
    if (rs->NoMatch() || rs->isEOF() || rs->value(QStringLiteral("CP")).toString() != code)
        return std::nullopt;
    return rs->value(QStringLiteral("Ville")).toString();
}

std::optional<QString> PostalCodeBook::codeOf(const QString& town) const
{
    // An exact match on the town; the code is the one of the row the seek lands on.
    auto rs = table(QStringLiteral("Ville"));
    rs->Seek(QStringLiteral("="), vb::Variant(town));
    if (rs->NoMatch())
        return std::nullopt;
    return rs->value(QStringLiteral("CP")).toString();
}

// The seek lands on the first town sorted at or after the typed text, within the code when one is
// given; that town completes only if it starts with the typed text, case ignored. Example: "mar"
// may land on "Marseille" and is accepted, while "Mzz" lands on a town not starting with it and is
// refused.
std::optional<QString> PostalCodeBook::completeTown(const QString& typed, const QString& code) const
{
    std::unique_ptr<dao::Recordset> rs;
    if (code.isEmpty()) {
        rs = table(QStringLiteral("Ville"));
        rs->Seek(QStringLiteral(">="), vb::Variant(typed));
    } else {
        rs = table(QStringLiteral("CPVille"));
        rs->Seek(QStringLiteral(">="), vb::Variant(code), vb::Variant(typed));
    }
    if (rs->NoMatch() || rs->isEOF())
        return std::nullopt;
    // A town of another postal code is no completion of this one.
    if (!code.isEmpty() && rs->value(QStringLiteral("CP")).toString() != code)
        return std::nullopt;
    const QString town = rs->value(QStringLiteral("Ville")).toString();
    if (town.left(typed.size()).compare(typed, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return town;
}

std::pair<QString, QString> PostalCodeBook::stored(const QString& code, const QString& town) const
{
    auto rs = table(QStringLiteral("CP"));
    // Example: a 45-character town name is kept as its first 38 when the Ville field declares no
    // size.
    return { code.left(fieldSize(*rs, "CP", 5)), town.left(fieldSize(*rs, "Ville", 38)) };
}

bool PostalCodeBook::contains(const QString& code, const QString& town) const
{
    // As it would be stored: a long name is kept cut to the field's size.
    const auto [c, t] = stored(code, town);
    auto rs = table(QStringLiteral("CPVille"));
    rs->Seek(QStringLiteral("="), vb::Variant(c), vb::Variant(t));
    return !rs->NoMatch();
}

// Empty on success; otherwise the error's description, or "Erreur" followed by its number when the
// description is empty.
QString PostalCodeBook::add(const QString& code, const QString& town)
{
    try {
        const auto [c, t] = stored(code, town);
        auto rs = table(QStringLiteral("CP"));
        rs->AddNew();
        rs->setValue(QStringLiteral("CP"), vb::Variant(c));
        rs->setValue(QStringLiteral("Ville"), vb::Variant(t));
        rs->Update();
    } catch (const vb::RuntimeError& e) {
        return e.description().isEmpty() ? QStringLiteral("Erreur ") + QString::number(e.number()) : e.description();
    }
    return {};
}

Adresse::Adresse(std::shared_ptr<PostalCodeBook> book, Ask ask)
    : m_book(std::move(book))
    , m_ask(std::move(ask))
{
}

void Adresse::PrKeyDown(int key)
{
    // Backspace (8) and Delete (46) turn completion off, so the next change of the town is let
    // through by VilleChange without completing what the user is deleting.
    if (key == 8 || key == 46)
        m_completion = false;
}

void Adresse::CPLostFocus(AddressField& cp, AddressField& ville)
{
    const QString code = cp.text().trimmed();
    // Only a code changed since the field took focus updates the town; whatever the outcome, the
    // counter and the self-write flag are reset below.
    if (m_book && code != cp.valueOnFocus().trimmed()) {
        const std::optional<QString> town = code.isEmpty() ? std::nullopt : m_book->townOf(code);
        const QString current = ville.text();
        // A town the user typed stays: only an empty field or the component's own fill changes.
        const bool replaceable = current.trimmed().isEmpty() || current == m_filledTown;
        if (town) {
            if (replaceable) {
                // While m_guard is set, VilleChange returns at once, so this write does not start
                // a completion of its own.
                m_guard = true;
                ville.setText(*town);
                m_guard = false;
                m_filledTown = *town;
            }
            m_completion = true;
        } else {
            if (replaceable && !current.isEmpty()) {
                m_guard = true;
                ville.setText(QString());
                m_guard = false;
                m_filledTown.clear();
            }
            m_completion = false;
        }
        ville.postSelection(0);
    }
    m_counter = -1;
    m_selfWrite = false;
}

// Completion starts from the third typed character and uses the code when there is one. Example:
// typing "Ly" does nothing, while "Lyo" may write "Lyon" and post a selection from 3, the typed
// length.
void Adresse::VilleChange(AddressField& cp, AddressField& ville)
{
    if (m_guard)
        return;
    const QString text = ville.text();
    // An emptied field resets the state and turns completion back on for the next text typed.
    if (text.isEmpty()) {
        m_counter = -1;
        m_completion = true;
        m_selfWrite = false;
        return;
    }
    if (!m_completion) {
        m_completion = true;
        m_selfWrite = false;
        return;
    }
    if (!m_selfWrite)
        m_typedLength = text.size();
    if (m_typedLength >= 3 && m_book) {
        const QString typed = text.left(m_typedLength);
        const QString code = cp.text().trimmed();
        if (const std::optional<QString> town = m_book->completeTown(typed, code)) {
            m_selfWrite = true;
            m_guard = true;
            ville.setText(*town);
            m_guard = false;
            m_filledTown = *town;
            // m_counter is raised only for completions within a postal code, and set back to -1
            // when focus leaves either field.
            if (!code.isEmpty())
                ++m_counter;
            ville.postSelection(m_typedLength);
        }
    }
    m_selfWrite = false;
}

void Adresse::VilleLostFocus(AddressField& cp, AddressField& ville)
{
    m_completion = true;
    const QString code = cp.text().trimmed();
    const QString town = ville.text().trimmed();
    // When the town changed and both fields are filled, a pair missing from the book is added;
    // when only the town is filled, the code is filled from the town's match.
    if (m_book && town != ville.valueOnFocus().trimmed() && !code.isEmpty() && !town.isEmpty()) {
        if (!m_book->contains(code, town)) {
            // With m_askBeforeCreating set, only an answer of 1 creates, and without m_ask nothing
            // is created; a failed add is reported through m_ask when it is there.
            const bool create = !m_askBeforeCreating
                || (m_ask
                    && m_ask(QStringLiteral("?#Confirmez-vous la création de la ville@") + town
                            + QStringLiteral(" pour le code postal ") + code + QStringLiteral(" ?"),
                        QStringLiteral("Saisie d'un code postal"), QStringLiteral("&Oui;+-&Non"))
                        == 1);
            if (create) {
                const QString why = m_book->add(code, town);
                if (!why.isEmpty() && m_ask)
                    m_ask(QStringLiteral("!#La ville ") + town + QStringLiteral(" n'a pas pu être enregistrée pour le code postal ")
                            + code + QStringLiteral(".@@") + why,
                        QStringLiteral("Saisie d'un code postal"), QStringLiteral("-+&OK"));
            }
        }
    } else if (m_book && code.isEmpty() && !town.isEmpty()) {
        if (const std::optional<QString> found = m_book->codeOf(town))
            cp.setText(*found);
    }
    m_counter = -1;
    m_selfWrite = false;
}

} // namespace fo::business
