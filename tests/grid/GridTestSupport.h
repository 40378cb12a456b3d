// Shared pieces of the grid tests: a recording host, an input field without a widget, captured messages.
#pragma once

#include "core/errors/ErrorServices.h"
#include "core/data/ValueHelpers.h"
#include "grid/Scroll.h"
#include "grid/ScrollHost.h"
#include "grid/ScrollInput.h"
#include "grid/ScrollView.h"
#include "platform/vb/RuntimeError.h"

#include <QMap>
#include <QStringList>
#include <ostream>
#include "support/QtPrinters.h"

namespace gridtest {

using fo::grid::Colonne;
using fo::grid::Scroll;

// Messages shown while it lives, both ShowMessage and the plain message boxes.
class MessageCapture {
public:
    // m_saved copies the current hooks in the initialiser, before the body replaces them; the
    // destructor puts that copy back.
    MessageCapture()
        : m_saved(fo::core::errorServices())
    {
        auto& s = fo::core::errorServices();
        // The third argument is ignored, and every message is answered with 1, as if its first
        // button were pressed.
        s.showMessage = [this](const QString& text, const QString& title, const QString&) {
            messages << text + QStringLiteral(" | ") + title;
            return 1;
        };
        // System messages are recorded without a title, so their entries have no " | " part.
        s.systemMessage = [this](const QString& text) { messages << text; };
    }
    // Restoring the whole struct drops the lambdas that hold this before the object goes away.
    ~MessageCapture() { fo::core::errorServices() = m_saved; }
    QStringList messages;

private:
    fo::core::ErrorServices m_saved;
};

// What DescriptionColonne copies into a column for one identifier.
struct ColumnSpec {
    int numero;
    int type;
    QString format;
    int style;
};

// Logs every call as "Operation line:column" and answers as told.
class RecordingHost : public fo::grid::ScrollHost {
public:
    Scroll* grid = nullptr;
    QStringList log;
    QMap<QString, ColumnSpec> columns;
    QMap<QString, int> described;
    QMap<QString, QString> champs; // recordset field of a column
    QString lastName;
    int cellLostAnswer = 1;
    bool lineLostAnswer = true;
    QString errScrollOnCellGot; // "line:column" where CelluleGotFocus sets ErrScroll

    // Reads grid, so grid must be set before any callback that logs a position.
    QString at() const { return QStringLiteral("%1:%2").arg(grid->Curlig()).arg(grid->Curcol()); }

    // Counts every request per identifier in described, known or not, and answers false for an
    // identifier missing from columns. A known one gets the title "Titre <id>", width 60, and the
    // Champ from champs (empty when absent).
    bool DescriptionColonne(const QString& nom, Colonne& c, const QString& id) override
    {
        lastName = nom;
        ++described[id];
        if (!columns.contains(id))
            return false;
        const ColumnSpec& s = columns[id];
        c.TitreLong = QStringLiteral("Titre ") + id;
        c.Numero = s.numero;
        c.Largeur = 60;
        c.setTypeSaisie(s.type);
        c.Format = s.format;
        c.Style = s.style;
        c.Champ = champs.value(id);
        return true;
    }
    void CelluleGotFocus(const QString& nom) override
    {
        lastName = nom;
        log << QStringLiteral("CelluleGotFocus ") + at();
        // An empty errScrollOnCellGot never matches, because at() always holds a colon.
        if (at() == errScrollOnCellGot)
            grid->setErrScroll(1);
    }
    int CelluleLostFocus(const QString& nom) override
    {
        lastName = nom;
        // The entry carries the current column's value, e.g. "CelluleLostFocus 1:2=abc".
        log << QStringLiteral("CelluleLostFocus ") + at() + QLatin1Char('=')
                + grid->Donnee(grid->Curcol()).toString();
        // The answer returned by default is 1.
        return cellLostAnswer;
    }
    void LigneGotFocus(const QString& nom) override
    {
        lastName = nom;
        log << QStringLiteral("LigneGotFocus %1").arg(grid->Curlig());
    }
    bool LigneLostFocus(const QString& nom) override
    {
        lastName = nom;
        log << QStringLiteral("LigneLostFocus %1").arg(grid->Curlig());
        // Returns whatever the test set, true by default.
        return lineLostAnswer;
    }
    void SetFormatCol(const QString& nom, int ligne, Colonne& c) override
    {
        lastName = nom;
        log << QStringLiteral("SetFormatCol %1:%2").arg(ligne).arg(c.Identifiant);
    }
    void Setformatligne(const QString& nom, double ligne) override
    {
        lastName = nom;
        // The line arrives as a double; a whole number such as 3 is logged as "3".
        log << QStringLiteral("Setformatligne %1").arg(ligne);
    }
    void SortieScroll(const QString& nom) override
    {
        lastName = nom;
        log << QStringLiteral("SortieScroll");
    }
};

// The field without a widget: the text is what the user typed.
class FakeInput : public fo::grid::ScrollInput {
public:
    int type = 0;
    QString fmt, param, txt;
    long help = 0;
    bool ro = false;
    bool placed = false;
    int day = 0, month = 0, year = 0;
    // An empty refusal lets validate() pass with an empty error.
    QString refusal; // non-empty: validate() fails with it
    QStringList messages;

    void setTypeSaisie(int t) override { type = t; }
    int typeSaisie() const override { return type; }
    void setFormat(const QString& f) override { fmt = f; }
    QString format() const override { return fmt; }
    void setParam(const QString& p) override { param = p; }
    void setHelpId(long h) override { help = h; }
    QString text() const override { return txt; }
    void setText(const QString& t) override { txt = t; }
    // The number is read from the typed text and written back as text, so txt stays the single
    // source of the value.
    double numericValue() const override { return fo::core::NumericValue(fo::vb::Variant(txt)); }
    void setNumericValue(double v) override { txt = fo::vb::Variant(v).toString(); }
    // The date parts come from day, month and year, set apart from txt.
    void dateParts(int& d, int& m, int& y) const override
    {
        d = day;
        m = month;
        y = year;
    }
    bool validate(QString& error) override
    {
        error = refusal;
        return refusal.isEmpty();
    }
    bool readOnly() const override { return ro; }
    void setReadOnly(bool r) override { ro = r; }
    // placed tells whether the field is shown over a cell: place() sets it and moveOutOfSight()
    // clears it.
    void place(int, int, int, int) override { placed = true; }
    void moveOutOfSight() override { placed = false; }
    bool isUsable() const override { return true; }
    void takeFocus() override { }
    // Each private message is recorded as its number in text.
    void privateMessage(int m) override { messages << QString::number(m); }
};

// Counts beeps so that a test can check for a refusal without sound.
class CountingView : public fo::grid::ScrollView {
public:
    int beeps = 0;
    void beep() override { ++beeps; }
};

} // namespace gridtest
