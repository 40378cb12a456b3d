// The criteria text made from the rows picked in a list window.
#include "core/windows/ListWindowProtocol.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "report/ui/EditionFilterContext.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using fo::vb::Variant;

// A list window over a table of codes, with marked rows.
class CodeList : public fo::core::ListWindow {
public:
    // A snapshot of every code in sorted order, so rows run CLIENT00 to CLIENT11 and their
    // bookmarks can be kept for marking.
    explicit CodeList(std::shared_ptr<fo::dao::Database> db)
        : m_db(std::move(db))
        , m_rs(m_db->OpenRecordset("SELECT Code FROM Tiers ORDER BY Code", fo::dao::dbOpenSnapshot))
    {
    }
    // Scans every row and keeps the bookmark of each match, then goes back to the first row, so
    // the current row is CLIENT00 again after any marking.
    void mark(const QString& code)
    {
        for (m_rs->MoveFirst(); !m_rs->isEOF(); m_rs->MoveNext())
            if (m_rs->value(0).toString() == code)
                m_marked.insert(m_rs->Bookmark());
        m_rs->MoveFirst();
    }
    // The current row's code, or an empty Variant once past the last row.
    Variant GetID(bool) override { return m_rs->isEOF() ? Variant() : m_rs->value(0); }
    // Only the current row's ID, whatever the argument.
    std::vector<Variant> GetIDs(bool) override { return { GetID(false) }; }
    // Counts distinct marked bookmarks: marking the same code twice counts once.
    long NbrSelect() const override { return long(m_marked.size()); }
    // These overrides and those below, other than IsMarque, GetRcs, GetDb, GetType and GetTable,
    // do nothing or return empty or zero values.
    long NbrTotal() override { return 0; }
    QByteArray GetSelection(int, int) override { return {}; }
    Variant MoveFirst() override { m_rs->MoveFirst(); return {}; }
    Variant MoveNext() override { m_rs->MoveNext(); return {}; }
    Variant MovePrevious() override { return {}; }
    Variant MoveLast() override { return {}; }
    bool isEOF() const override { return m_rs->isEOF(); }
    bool isBOF() const override { return false; }
    void setAbsolutePosition(long) override { }
    int Delete() override { return 0; }
    int DeleteSelect() override { return 0; }
    void SynchroAff(bool) override { }
    void MajListe() override { }
    void MajLigne() override { }
    void AddWhere(const QString&, bool) override { }
    void AddWherePrincipal(const QString&) override { }
    // Marks are matched by this recordset's bookmarks, not by code.
    bool IsMarque(const QByteArray& bookmark) const override { return m_marked.contains(bookmark); }
    void Selectionne(bool, bool) override { }
    int DeselectionGlobale(bool) override { return 0; }
    fo::dao::Recordset* GetRcs() const override { return m_rs.get(); }
    std::shared_ptr<fo::dao::Database> GetDb() const override { return m_db; }
    QString GetType() const override { return "GLCLI"; }
    QString GetTable() const override { return "Tiers"; }
    QString GetTitre() const override { return {}; }
    QString GetBoutons() const override { return {}; }
    fo::core::ListOwner* GetFeuille() const override { return nullptr; }
    QString GetNomFeuille() const override { return {}; }
    QString GetRequete() const override { return {}; }
    QString OrderBy() const override { return {}; }
    void setNoUnload(bool) override { }
    void setEditionEnCours(bool) override { }
    void setFlagModif(bool) override { }

private:
    // Declared before m_rs, so the recordset is destroyed first, while the database it reads is
    // still held.
    std::shared_ptr<fo::dao::Database> m_db;
    std::unique_ptr<fo::dao::Recordset> m_rs;
    QSet<QByteArray> m_marked;
};

TEST(PickListSelection, TheCurrentRowOrTheMarkedRows)
{
    QTemporaryDir dir;
    // The database lives in the temporary folder, which goes when dir does.
    auto db = fo::dao::DBEngine::instance().Workspaces().CreateDatabase(dir.filePath("pick.mdb"));
    db->Execute("CREATE TABLE Tiers (Code TEXT(40))");
    // Codes CLIENT00 to CLIENT11, each padded with X to 39 characters, which fits the column of
    // 40.
    for (int i = 0; i < 12; ++i)
        db->Execute(QString("INSERT INTO Tiers (Code) VALUES ('%1')").arg(QString("CLIENT%1").arg(i, 2, 10, QChar('0')).leftJustified(39, 'X')));
    {
        // Scoped so this list and its recordset are gone before the next list is opened on the
        // same table.
        CodeList list(db);
        // Nothing marked: the current row.
        EXPECT_TRUE(fo::report::PickListSelection(list).startsWith("CLIENT00"));
        // Rows 3 and 7 marked; the expected text joins them in table order with one comma.
        list.mark(QString("CLIENT03").leftJustified(39, 'X'));
        list.mark(QString("CLIENT07").leftJustified(39, 'X'));
        EXPECT_EQ(fo::report::PickListSelection(list),
                  QString("CLIENT03").leftJustified(39, 'X') + "," + QString("CLIENT07").leftJustified(39, 'X'));
    }
    // All twelve rows marked, more than the text can hold.
    CodeList many(db);
    for (int i = 0; i < 12; ++i)
        many.mark(QString("CLIENT%1").arg(i, 2, 10, QChar('0')).leftJustified(39, 'X'));
    // One answer, choosing position 1, is queued for the modal question asked when the codes
    // overflow; unanswered() below shows it was used.
    fo::forms::ScopedModalAnswers answers { true };
    fo::forms::ModalAnswers::push(fo::forms::ModalAnswer::position(1));
    // Six codes of 39 characters and their commas fit in 255; the seventh does not.
    const QString text = fo::report::PickListSelection(many);
    // Six codes take 6 × 39 + 5 commas = 239 characters, within 255; a seventh adds 40 for 279.
    EXPECT_EQ(text.count(',') + 1, 6);
    EXPECT_LE(text.size(), 255);
    EXPECT_EQ(fo::forms::ModalAnswers::unanswered(), 0);
}

} // namespace

namespace {

// A filter window that only keeps its tags.
class TagsOnly : public fo::report::EditionFilterWindow {
public:
    // Every override but the tag pair is inert, so only the tags travel through the text.
    void configure(bool, bool, const QString&, const QString&, QWidget*) override { }
    void showAndWait() override { }
    QString SqlWhere() const override { return {}; }
    QString SqlOrder() const override { return {}; }
    bool IsDataInFiltre() const override { return false; }
    QWidget* widget() override { return nullptr; }
    // The index must be 0 to 5; it is not checked against the array.
    QString tag(int index) const override { return tags[index]; }
    void setTag(int index, const QString& tag) override { tags[index] = tag; }
    QString tags[6];
};

} // namespace

// The filter tags stored with a criteria set or an export read back as they were, whatever
// characters the stored text uses for itself.
TEST(EditionFilterTags, ReadBackAsWritten)
{
    // Brackets, a pipe, percent sequences such as %25 and %7C, an equals sign, an empty tag and
    // spaces at both ends, so any separator or escape the text form uses must come back literally.
    const QString awkward[6] = { "[Echeance].[Taux|TVA]", "[Remise 100%25]", "a=b", "", " [x] ", "%7C|%3D" };
    fo::report::EditionFilterContext written;
    auto tags = std::make_unique<TagsOnly>();
    for (int i = 0; i < 6; ++i)
        tags->tags[i] = awkward[i];
    written.filter = std::move(tags);
    // Written from one context, read into a fresh TagsOnly whose tags start empty, then compared
    // tag by tag.
    const QString text = fo::report::FilterTagsToText(written);
    fo::report::EditionFilterContext read;
    read.filter = std::make_unique<TagsOnly>();
    fo::report::TextToFilterTags(read, text);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(read.filter->tag(i), awkward[i]) << i;
}
