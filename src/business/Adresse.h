// Postal codes and towns of "Cedex.MDB": the town completed as it is typed, the town from the
// postal code and the postal code from the town, and new pairs recorded.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace fo::dao {
class Database;
class Recordset;
class Workspace;
}

namespace fo::business {

// The postal-code database of the data folder, opened once for the program.
class PostalCodeBook {
public:
    // The program's book of that data folder; nullptr with the French reason when it cannot be
    // opened (a missing "Cedex.MDB" is a message, never a crash).
    static std::shared_ptr<PostalCodeBook> shared(const QString& dataFolder, QString* error = nullptr);
    static std::shared_ptr<PostalCodeBook> open(const QString& path, QString* error = nullptr);
    ~PostalCodeBook();

    // The first town of a postal code.
    std::optional<QString> townOf(const QString& code) const;
    // The postal code of a town.
    std::optional<QString> codeOf(const QString& town) const;
    // The first town that begins with the typed text (case ignored), within a postal code when given.
    std::optional<QString> completeTown(const QString& typed, const QString& code = {}) const;
    // Whether the pair is there as add() would store it (the town cut to its field's size).
    bool contains(const QString& code, const QString& town) const;
    // Records the pair; "" when written, else why not.
    QString add(const QString& code, const QString& town);

private:
    PostalCodeBook() = default;
    std::unique_ptr<dao::Recordset> table(const QString& index) const;
    // The code and town as the table keeps them.
    std::pair<QString, QString> stored(const QString& code, const QString& town) const;

    std::unique_ptr<dao::Workspace> m_workspace;
    std::shared_ptr<dao::Database> m_db;
};

// One input field as the component drives it.
class AddressField {
public:
    virtual ~AddressField() = default;
    virtual QString text() const = 0;
    // Writing raises the field's change event again, at once.
    virtual void setText(const QString& text) = 0;
    // The text the field had when it got the focus.
    virtual QString valueOnFocus() const = 0;
    // Selects from a position to the end once the current event is over.
    virtual void postSelection(int from) = 0;
};

class Adresse {
public:
    // ask: the confirmation of a new pair (text, title, buttons) -> 1-based button.
    using Ask = std::function<int(const QString& text, const QString& title, const QString& buttons)>;
    Adresse(std::shared_ptr<PostalCodeBook> book, Ask ask);

    void CPLostFocus(AddressField& cp, AddressField& ville);
    void VilleChange(AddressField& cp, AddressField& ville);
    void VilleLostFocus(AddressField& cp, AddressField& ville);
    // Every key pressed in the town field (Windows key codes: 8 Backspace, 46 Delete).
    void PrKeyDown(int key);
    void setPrAffMessage(bool ask) { m_askBeforeCreating = ask; }
    bool PrAffMessage() const { return m_askBeforeCreating; }

private:
    std::shared_ptr<PostalCodeBook> m_book;
    Ask m_ask;
    int m_typedLength = 0;
    bool m_selfWrite = false;
    int m_counter = -1;
    bool m_completion = true;
    bool m_askBeforeCreating = true;
    bool m_guard = false;
    // The town the component itself put in the field: only that one may be replaced.
    QString m_filledTown;
};

} // namespace fo::business
