// The preview of the prepared lines.
#include "transfer/ui/frmGridTrans.h"

#include "core/ui/ControlHelpers.h"
#include "core/ui/WindowManager.h"
#include "grid/Colonne.h"
#include "grid/GridStyle.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/StdBout.h"
#include "transfer/EntryLabels.h"
#include "transfer/TransferFiles.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QVBoxLayout>

namespace fo::transfer {

namespace {

// One grid column: its id is the grid's data key, its title is shown, and its width is in pixels.
// Their order gives the column numbers and the index that cell() takes.
struct PreviewColumn {
    const char* id;
    const char* title;
    int width;
};
constexpr PreviewColumn previewColumns[] = { { "Date", "Date", 70 }, { "Compte", "Compte", 80 },
    { "LibelleCompte", "Libellé Compte", 160 }, { "Libelle", "Libellé", 240 }, { "Debit", "Montant Débit", 110 },
    { "Credit", "Montant Crédit", 110 }, { "Devise", "Devise", 50 } };

// "#,##0.00" with the program's blank thousands separator and decimal comma.
QString amountText(vb::Currency amount)
{
    // A zero amount gives an empty string rather than "0,00".
    if (amount == vb::Currency())
        return {};
    QString digits = amount.toFixed(2, QLatin1Char(','));
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    const int comma = digits.indexOf(QLatin1Char(','));
    QString whole = digits.left(comma);
    // Groups are counted from the comma. "1234567" gets a space at 4, giving "1234 567", then at
    // 1, giving "1 234 567". So -1234567.5 is shown as "-1 234 567,50".
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(' '));
    return (negative ? QStringLiteral("-") : QString()) + whole + digits.mid(comma);
}

} // namespace

frmGridTrans::frmGridTrans(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmGridTrans"));
    setWindowTitle(QStringLiteral("Aperçu du Transfert Comptable"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    Grid = new grid::ScrollWidget(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setMinimumSize(820, 360);
    grid::Scroll& s = Grid->scroll();
    s.setHost(this);
    QString columns;
    for (const PreviewColumn& c : previewColumns)
        columns += QLatin1String(c.id) + QLatin1Char('@') + QString::number(c.width) + QStringLiteral("//");
    s.setListeColOrigine(columns);
    s.setListeComplOrigine(QString());
    s.setStyle(grid::gridstyle::Memory | grid::gridstyle::NoNewLine);
    s.setMaxligne(1000000);
    // The grid is read-only. Its rows are filled by Aff_EcritureV21.
    s.setSaisie(false);
    s.FinParam(true);
    layout->addWidget(Grid, 1);
    auto* row = new QHBoxLayout;
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Transférer;F2"), 1);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);
    connect(Bouton[1], &QPushButton::clicked, this, [this] { finish(true); });
    connect(Bouton[0], &QPushButton::clicked, this, [this] { finish(false); });
    core::RestoreFormPosition(this);
}

bool frmGridTrans::DescriptionColonne(const QString&, grid::Colonne& c, const QString& identifiant)
{
    int n = 0;
    for (const PreviewColumn& d : previewColumns) {
        // Numero is the 1-based position in previewColumns, so "Libelle" is 4. An unknown id
        // returns false.
        ++n;
        if (identifiant != QLatin1String(d.id))
            continue;
        c.Numero = n;
        c.TitreLong = c.TitreCourt = QString::fromUtf8(d.title);
        c.Largeur = d.width;
        c.setTypeSaisie(grid::entrytype::Text);
        c.Style = grid::colstyle::Display;
        return true;
    }
    return false;
}

void frmGridTrans::Aff_Form(int mode, const QString& title)
{
    if (!title.isEmpty()) {
        m_title = title;
        setWindowTitle(title);
    }
    // Mode 0 clears the data and resets the row counter. Any other mode only shows the grid.
    if (mode == 0) {
        Grid->scroll().EffaceDonnee();
        m_rows = 0;
    } else {
        Grid->show();
    }
}

void frmGridTrans::Aff_EcritureV21(const QString& date, const QString& account, const QString& accountLabel,
    const QString& label, vb::Currency debit, vb::Currency credit, const QString& devise)
{
    // Rows are 1-based: after Aff_Form(0), the first call writes row 1.
    ++m_rows;
    grid::Scroll& s = Grid->scroll();
    s.setDonneeL(m_rows, QStringLiteral("Date"), date);
    s.setDonneeL(m_rows, QStringLiteral("Compte"), account);
    s.setDonneeL(m_rows, QStringLiteral("LibelleCompte"), accountLabel);
    s.setDonneeL(m_rows, QStringLiteral("Libelle"), label);
    s.setDonneeL(m_rows, QStringLiteral("Debit"), amountText(debit));
    s.setDonneeL(m_rows, QStringLiteral("Credit"), amountText(credit));
    s.setDonneeL(m_rows, QStringLiteral("Devise"), devise);
}

int frmGridTrans::rows() const
{
    return m_rows;
}

QString frmGridTrans::cell(int row, int column) const
{
    // A column outside previewColumns gives an empty string instead of reading the grid.
    if (column < 0 || column >= int(std::size(previewColumns)))
        return {};
    return Grid->scroll().DonneeL(row, QLatin1String(previewColumns[column].id)).toString();
}

void frmGridTrans::finish(bool confirmed)
{
    // The answer is stored before the grid is emptied and the window closed. ShowEntryPreview
    // reads only this flag afterwards.
    m_confirmed = confirmed;
    Aff_Form(0);
    close();
}

void frmGridTrans::keyPressEvent(QKeyEvent* event)
{
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void frmGridTrans::closeEvent(QCloseEvent* event)
{
    core::SaveFormPosition(this);
    core::WindowClosed(this);
    event->accept();
}

bool ShowEntryPreview(QWidget* owner, const EntryLines& lines)
{
    auto* window = new frmGridTrans(owner);
    QPointer<frmGridTrans> guard(window);
    window->Aff_Form(0);
    // SplitForDisplay gives each line's debit and credit apart. The date is shown in its short
    // form.
    for (const WrittenRecord& r : SplitForDisplay(lines))
        window->Aff_EcritureV21(ShortDateText(r.line->date), r.line->compte, r.line->libelleCompte, r.line->libmanu, r.debit,
            r.credit, r.line->devise);
    window->Aff_Form(1);
    // Delete-on-close is turned off, so the window outlives the close() in finish and
    // transferConfirmed() can still be read after the modal run.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // If the window cannot be opened, it is freed and the transfer counts as declined.
    if (!core::OpenWindow(owner, window, nullptr, core::openmode::Modal)) {
        if (guard)
            guard->deleteLater();
        return false;
    }
    const bool confirmed = guard && guard->transferConfirmed();
    if (guard) {
        // Closing again saves the position if the window is still open. deleteLater then frees it,
        // because it no longer deletes itself.
        guard->close();
        guard->deleteLater();
    }
    return confirmed;
}

} // namespace fo::transfer
