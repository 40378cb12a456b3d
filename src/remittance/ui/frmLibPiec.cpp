// The notes and coins window.
#include "remittance/ui/frmLibPiec.h"
#include "remittance/ui/DocumentAnswers.h"

#include "app/rights/Rights.h"
#include "business/RecordServices.h"
#include "core/errors/ReportError.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/Database.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/RuntimeError.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace fo::remittance {

namespace {
// The task is checked before the window is built and released once, on close or on destruction.
constexpr int CoinLabelTask = 12;
}

frmLibPiec::frmLibPiec(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmLibPiec"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    // Block 0 holds the notes and block 1 the coins, each with `NoteCount` lines. Line `block *
    // NoteCount + k` uses field `2 * line` for its label and `2 * line + 1` for its value.
    for (int block = 0; block < 2; ++block) {
        auto* grid = new QGridLayout;
        // The "&" marks the access key: Alt and the letter reach the block's first label.
        auto* heading = new QLabel(block == 0 ? QStringLiteral("Libellés &Billets") : QStringLiteral("Libellés &Pièces"), this);
        grid->addWidget(heading, 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Valeur"), this), 0, 1);
        for (int k = 0; k < NoteCount; ++k) {
            const int line = block * NoteCount + k;
            auto* label = new fo::forms::StdSais(this);
            label->setParam(QStringLiteral("A30"));
            auto* value = new fo::forms::StdSais(this);
            value->setParam(QStringLiteral("N5.2 AFF=0: Plg=0->"));
            label->setObjectName(QStringLiteral("Saisie%1").arg(2 * line));
            value->setObjectName(QStringLiteral("Saisie%1").arg(2 * line + 1));
            m_saisie[size_t(2 * line)] = label;
            if (k == 0)
                heading->setBuddy(label);
            m_saisie[size_t(2 * line + 1)] = value;
            // Up and Down keep to the column: the same field of the previous or next denomination.
            for (int field : { 2 * line, 2 * line + 1 }) {
                fo::forms::StdSais* f = m_saisie[size_t(field)];
                // Leaving a field with an input error reports it on that field.
                connect(f, &fo::forms::StdSais::lostFocus, this, [this, f] {
                    Guarded(this, QStringLiteral(" (SL)"), [f] {
                        if (f->ErreurSaisie())
                            core::InputError(f);
                    });
                });
                // The field's own arrow handling is turned off. Its Up and Down moves go two
                // fields back or forward, to the same column, and any other move code is ignored.
                m_saisie[size_t(field)]->setArrowsMoveFocus(false);
                connect(m_saisie[size_t(field)], &fo::forms::StdSais::deplacement, this, [this, field](int code) {
                    Guarded(this, QStringLiteral(" (SKD)"), [this, field, code] {
                        if (code == fo::forms::move::LineDown || code == fo::forms::move::LineUp)
                            move(field, code == fo::forms::move::LineDown ? 2 : -2);
                    });
                });
            }
            grid->addWidget(label, k + 1, 0);
            grid->addWidget(value, k + 1, 1);
        }
        columns->addLayout(grid);
    }
    layout->addLayout(columns);
    AddValidateQuitRow(this, layout, QStringLiteral(" (BC)"), [this] { Valider(); });
    // The window opens in Francs and loads them. A "Monnaie" parameter given afterwards reloads it
    // in the currency chosen.
    setMonnaie(true);
}

frmLibPiec::~frmLibPiec()
{
    // Releases the task only when `closeEvent` has not, so it is released once.
    if (!m_released)
        app::ReleaseTask(CoinLabelTask);
}

void frmLibPiec::setParameter(const QString& name, const QString& value)
{
    if (name.compare(QLatin1String("Monnaie"), Qt::CaseInsensitive) != 0)
        return;
    const QString v = value.trimmed().toUpper();
    // After trimming and upper-casing, "F", "TRUE", "-1" and "VRAI" mean Francs. Anything else,
    // "E" or empty included, means Euros.
    setMonnaie(v == QLatin1String("F") || v == QLatin1String("TRUE") || v == QLatin1String("-1") || v == QLatin1String("VRAI"));
}

QString frmLibPiec::parameter(const QString& name) const
{
    if (name.compare(QLatin1String("Monnaie"), Qt::CaseInsensitive) == 0)
        return m_francs ? QStringLiteral("F") : QStringLiteral("E");
    return {};
}

void frmLibPiec::setMonnaie(bool francs)
{
    m_francs = francs;
    setWindowTitle(francs ? QStringLiteral("Libellés Pièces et Billets - Francs")
                          : QStringLiteral("Libellés Pièces et Billets - Euros"));
    load();
}

fo::forms::StdSais* frmLibPiec::Saisie(int index) const
{
    // An index outside the fields gives null instead of reading past the array.
    return index >= 0 && index < int(m_saisie.size()) ? m_saisie[size_t(index)] : nullptr;
}

void frmLibPiec::show(int line, const Denomination& d)
{
    m_saisie[size_t(2 * line)]->setText(d.label);
    // A line unused with a zero value shows a blank value field rather than 0.
    if (d.used() || !d.value.isZero())
        m_saisie[size_t(2 * line + 1)]->setValue(vb::Variant(d.value));
    else
        m_saisie[size_t(2 * line + 1)]->clear();
}

void frmLibPiec::load()
{
    // Fields and `m_read` are cleared first, so no company or a read error leaves an empty window.
    // Only a `vb::RuntimeError` is caught and reported.
    for (fo::forms::StdSais* f : m_saisie)
        f->clear();
    m_read = {};
    const std::shared_ptr<dao::Database> db = business::recordServices().Database();
    if (!db)
        return;
    try {
        m_read = LoadDenominations(*db, m_francs);
        for (int k = 0; k < DenominationCount; ++k)
            show(k, m_read[size_t(k)]);
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, windowTitle() + QStringLiteral(" (FL)"));
    }
}

Denominations frmLibPiec::typed() const
{
    Denominations lines;
    for (int k = 0; k < DenominationCount; ++k) {
        Denomination& d = lines[size_t(k)];
        d.code = qint16(FirstDenominationCode(m_francs) + k);
        d.label = m_saisie[size_t(2 * k)]->text();
        if (!d.used())
            continue;
        const vb::Variant value = m_saisie[size_t(2 * k + 1)]->value();
        d.value = value.isNull() || value.isEmpty() ? vb::Currency() : value.toCurrency();
    }
    return lines;
}

bool frmLibPiec::Valider()
{
    const Denominations lines = typed();
    for (int k = 0; k < DenominationCount; ++k)
        if (!lines[size_t(k)].used())
            m_saisie[size_t(2 * k + 1)]->clear();
    QString error;
    std::vector<int> conflicts;
    Denominations stored;
    // `m_read`, the lines as read, lets the save find lines another station changed. It returns
    // their indexes in `conflicts` and the lines now stored in `stored`.
    if (!SaveDenominations(lines, m_francs, &error, &m_read, &conflicts, &stored)) {
        if (!conflicts.empty()) {
            // The other station's lines are shown; the user's own changes stay typed, to be
            // validated again over what he now sees.
            for (int k = 0; k < DenominationCount; ++k) {
                const bool refused = std::find(conflicts.begin(), conflicts.end(), k) != conflicts.end();
                // A refused line, or one the user left as read, shows the stored line. Lines the
                // user changed elsewhere keep their typing.
                if (refused || SameDenomination(lines[size_t(k)], m_read[size_t(k)]))
                    show(k, stored[size_t(k)]);
            }
            // The next validation then compares against the lines now shown.
            m_read = stored;
        }
        core::ShowMessage(QStringLiteral("!#Les libellés n'ont pu être enregistrés.@") + error, windowTitle());
        return false;
    }
    // The window closes only after a successful save.
    close();
    return true;
}

void frmLibPiec::move(int field, int step)
{
    const int target = field + step;
    // A target outside the fields is ignored. Up from the first label (field 0, step -2) does
    // nothing.
    if (target >= 0 && target < int(m_saisie.size()))
        m_saisie[size_t(target)]->setFocus();
}

void frmLibPiec::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    Guarded(this, QStringLiteral(" (FKD)"), [&] {
        // Up and Down reach the form itself only from a focused field, and move by two as the
        // fields' own moves do.
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            for (int i = 0; i < int(m_saisie.size()); ++i)
                if (m_saisie[size_t(i)]->hasFocus()) {
                    move(i, event->key() == Qt::Key_Up ? -2 : 2);
                    handled = true;
                    return;
                }
        }
        handled = core::FormKeyDown(this, event->key(), event->modifiers());
    });
    if (!handled)
        QWidget::keyPressEvent(event);
}

void frmLibPiec::closeEvent(QCloseEvent* event)
{
    if (!m_released) {
        m_released = true;
        app::ReleaseTask(CoinLabelTask);
    }
    core::WindowClosed(this);
    event->accept();
}

void InstallCoinLabelWindow()
{
    app::NamedWindowRegistry::instance().add(QStringLiteral("frmLibPiec"),
        []() -> QWidget* {
            // When the task is not allowed, no window is made. The registration declares the
            // "Monnaie" parameter.
            if (!app::CheckTaskAllowed(CoinLabelTask))
                return nullptr;
            return new frmLibPiec;
        },
        { QStringLiteral("Monnaie") });
}

} // namespace fo::remittance
