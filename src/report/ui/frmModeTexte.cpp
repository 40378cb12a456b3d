// The fast text sequences window.
#include "report/ui/frmModeTexte.h"

#include "core/errors/ErrorServices.h"
#include "platform/forms/StdBout.h"
#include "platform/win/PrivateProfile.h"
#include "report/outputs/TextMode.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <cmath>

namespace fo::report {

namespace {

// The return value of ShowMessage is ignored everywhere in this file; it is only used to show
// messages.
int ask(const QString& text, const QString& title, const QString& buttons = {})
{
    return core::errorServices().ShowMessage(text, title, buttons);
}

} // namespace

namespace {
// The two tables are parallel, ten entries each. The key is both the profile key and the edit's
// object name. Entries 7 to 9 are the three font sizes, and each of them is followed by a Cpi
// field.
const char* const SequenceKeys[]
    = { "DEdit", "FEdit", "Eject", "DGras", "FGras", "DItal", "FItal", "Font1", "Font2", "Font3" };
const char* const SequenceLabels[]
    = { "Début Edition:", "Fin Edition:", "Ejection:", "Début Gras:", "Fin Gras:", "Début Italique:",
          "Fin Italique:", "Inférieure à 8 pts:", "Entre 8 et 12 pts:", "Supérieure à 12 pts:" };
} // namespace

// The window deletes itself on close. Its fields come in this order: DEdit to Font1, Cpi1, Font2,
// Cpi2, Font3, Cpi3, Lpi and LPage, followed by the semi-graphics combo.
frmModeTexte::frmModeTexte(const PrinterTriple& printer, QWidget* parent)
    : QWidget(parent)
    , m_printer(printer)
    , m_semiGraphic(new QComboBox(this))
    , m_defined(new QListWidget(this))
    , m_definedPanel(new QWidget(this))
{
    setObjectName(QStringLiteral("frmModeTexte"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Mode Rapide - ") + printer.name + QStringLiteral(" (") + printer.port
        + QStringLiteral(")"));
    auto* form = new QFormLayout;
    for (int i = 0; i < 10; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(SequenceKeys[i]));
        m_fields.push_back({ QString::fromLatin1(SequenceKeys[i]), edit });
        form->addRow(QString::fromUtf8(SequenceLabels[i]), edit);
        if (i >= 7) {
            auto* cpi = new QLineEdit(this);
            // For i equal to 7, 8 and 9, i-6 gives Cpi1, Cpi2 and Cpi3. Cpi2 therefore belongs to
            // Font2, the 8 to 12 pts font, which save checks against 15.
            cpi->setObjectName(QStringLiteral("Cpi%1").arg(i - 6));
            m_fields.push_back({ QStringLiteral("Cpi%1").arg(i - 6), cpi });
            form->addRow(QStringLiteral("Cpp"), cpi);
        }
    }
    for (const auto& [key, label] : std::vector<std::pair<QString, QString>> {
             { QStringLiteral("Lpi"), QStringLiteral("Lignes par pouce:") },
             { QStringLiteral("LPage"), QStringLiteral("Lignes par page:") } }) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(key);
        m_fields.push_back({ key, edit });
        form->addRow(label, edit);
    }
    // Index 0, "Oui", matches "O" in the profile; every other value shows "Non".
    m_semiGraphic->addItems({ QStringLiteral("Oui"), QStringLiteral("Non") });
    form->addRow(QStringLiteral("Caractères semi-graphiques:"), m_semiGraphic);
    auto* panel = new QVBoxLayout(m_definedPanel);
    panel->addWidget(new QLabel(QStringLiteral("Imprimantes définies"), m_definedPanel));
    panel->addWidget(m_defined);
    auto* panelButtons = new QHBoxLayout;
    auto* take = new forms::StdBout(QStringLiteral("&Valider;F2"), m_definedPanel);
    auto* hidePanel = new forms::StdBout(QStringLiteral("&Annuler;Ech"), m_definedPanel);
    panelButtons->addWidget(take);
    panelButtons->addWidget(hidePanel);
    panel->addLayout(panelButtons);
    // The panel of defined printers stays hidden until F4 or its button fills and shows it.
    m_definedPanel->hide();
    // Taking a printer copies its section into the fields and then hides the panel. With no
    // selection, the panel is only hidden.
    connect(take, &QPushButton::clicked, this, [this] {
        if (m_defined->currentItem())
            copyFrom(m_defined->currentItem()->text());
        m_definedPanel->hide();
    });
    connect(hidePanel, &QPushButton::clicked, m_definedPanel, &QWidget::hide);
    auto* buttons = new QHBoxLayout;
    const char* captions[] = { "&Valider;F2", "&Annuler;Ech", "&Mode;F3", "&Imprimantes définies;F4" };
    for (int i = 0; i < 4; ++i) {
        auto* b = new forms::StdBout(QString::fromUtf8(captions[i]), this);
        buttons->addWidget(b);
        // Button index 0 saves and closes only when the save succeeds, 1 closes, 2 switches the
        // display mode and 3 lists the defined printers. These are the same actions as F2, Escape,
        // F3 and F4.
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (i == 0) {
                if (save())
                    close();
            } else if (i == 1) {
                close();
            } else if (i == 2) {
                toggleMode();
            } else {
                showDefinedPrinters();
            }
        });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_definedPanel);
    layout->addLayout(buttons);
    load(printer.name);
}

QString frmModeTexte::fileName() const
{
    return TextSequenceFilePath();
}

// The lookup ignores case and returns nullptr when no field has the key. The callers in this file
// pass only keys created in the constructor.
QLineEdit* frmModeTexte::field(const QString& key) const
{
    for (const auto& [k, edit] : m_fields)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return edit;
    return nullptr;
}

// The sequence keys are every key except Cpi*, Lpi and LPage, and they are stored in decimal. In
// named mode they are converted to named form, but a value that does not parse as decimal is shown
// raw. The other fields are always shown raw. SemiGr selects "Oui" only for "O" after trimming, in
// either case.
void frmModeTexte::load(const QString& section)
{
    const win::PrivateProfile profile(fileName());
    for (const auto& [key, edit] : m_fields) {
        const QString value = profile.read(section, key);
        bool ok = false;
        const bool sequence = !key.startsWith(QLatin1String("Cpi")) && key != QLatin1String("Lpi")
            && key != QLatin1String("LPage");
        if (sequence && !m_decimal) {
            const QByteArray bytes = ParseDecimalSequence(value, &ok);
            edit->setText(ok ? NamedSequence(bytes) : value);
        } else {
            edit->setText(value);
        }
    }
    m_semiGraphic->setCurrentIndex(
        profile.read(section, QStringLiteral("SemiGr")).trimmed().toUpper() == QLatin1String("O") ? 0 : 1);
}

// This loads another printer's section into the fields. Nothing is written until save, and save
// writes under m_printer.name, so this copies that printer's settings to the current one.
void frmModeTexte::copyFrom(const QString& printer)
{
    load(printer);
}

// Each of the ten sequence fields is converted between decimal and named form. A field that does
// not parse in the current mode is left as typed. The flag flips anyway, so such a field is then
// read in the other mode.
void frmModeTexte::toggleMode()
{
    for (int i = 0; i < 10; ++i) {
        QLineEdit* edit = field(QString::fromLatin1(SequenceKeys[i]));
        bool ok = false;
        const QByteArray bytes
            = m_decimal ? ParseDecimalSequence(edit->text(), &ok) : ParseNamedSequence(edit->text(), &ok);
        if (ok)
            edit->setText(m_decimal ? NamedSequence(bytes) : DecimalSequence(bytes));
    }
    m_decimal = !m_decimal;
}

// Only sections that contain an Lpi key are listed as defined printers.
void frmModeTexte::showDefinedPrinters()
{
    m_defined->clear();
    const win::PrivateProfile profile(fileName());
    for (const QString& section : profile.sections())
        if (profile.contains(section, QStringLiteral("Lpi")))
            m_defined->addItem(section);
    m_definedPanel->show();
}

// Every value is checked before anything is written, and sequences are always stored in decimal
// whatever mode the form shows. Cpp accepts a comma as the decimal separator, must satisfy 1 ≤ v <
// 100 and is stored rounded to one decimal; for example "12,34" becomes 12.34, round(123.4) is
// 123, and 12.3 is stored. Lpi must be 1 to 99, and an empty LPage is stored as 0.
bool frmModeTexte::save()
{
    const QString title = QStringLiteral("Mode Texte");
    std::vector<std::pair<QString, QString>> values;
    for (int i = 0; i < 10; ++i) {
        const QString key = QString::fromLatin1(SequenceKeys[i]);
        bool ok = false;
        const QString text = field(key)->text();
        const QByteArray bytes = m_decimal ? ParseDecimalSequence(text, &ok) : ParseNamedSequence(text, &ok);
        if (!ok) {
            ask(QStringLiteral("!#La séquence \"") + text + QStringLiteral("\" est incorrecte."), title);
            field(key)->setFocus();
            return false;
        }
        values.push_back({ key, DecimalSequence(bytes) });
    }
    double cpi2 = 0;
    for (int i = 1; i <= 3; ++i) {
        const QString key = QStringLiteral("Cpi%1").arg(i);
        bool ok = false;
        const double v
            = field(key)->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || v < 1 || v >= 100) {
            ask(QStringLiteral("!#Le nombre de caractères par pouce doit être compris entre 1 et 99,9."),
                title);
            field(key)->setFocus();
            return false;
        }
        if (i == 2)
            cpi2 = v;
        values.push_back({ key, QString::number(std::round(v * 10) / 10) });
    }
    bool ok = false;
    const int lpi = field(QStringLiteral("Lpi"))->text().trimmed().toInt(&ok);
    if (!ok || lpi < 1 || lpi > 99) {
        ask(QStringLiteral("!#Le nombre de lignes par pouce doit être compris entre 1 et 99."), title);
        return false;
    }
    const QString pageText = field(QStringLiteral("LPage"))->text().trimmed();
    const int page = pageText.isEmpty() ? 0 : pageText.toInt(&ok);
    if ((!pageText.isEmpty() && !ok) || page < 0 || page > 999) {
        ask(QStringLiteral("!#Le nombre de lignes par page doit être compris entre 0 et 999."), title);
        return false;
    }
    values.push_back({ QStringLiteral("Lpi"), QString::number(lpi) });
    values.push_back({ QStringLiteral("LPage"), QString::number(page) });
    values.push_back({ QStringLiteral("SemiGr"),
        m_semiGraphic->currentIndex() == 0 ? QStringLiteral("O") : QStringLiteral("N") });
    // The warning is shown only when Cpi2 is below 15, for example 12, and it does not stop the
    // save.
    if (cpi2 < 15)
        ask(QStringLiteral("!#Vous avez choisi une police de ") + QString::number(cpi2)
                + QStringLiteral(" car./pouce pour")
                + QStringLiteral("@le mode \"normal\" (polices graphiques de 8 à 12 pts).")
                + QStringLiteral("@@Un nombre de car./pouce inférieur à 15 peut provoquer")
                + QStringLiteral("@une perte de caractères lors de l'édition en mode \"rapide\"."),
            QStringLiteral("Attention"));
    // Keys are written one at a time. The first write that fails stops the save with false, and
    // the keys written before it remain in the file.
    win::PrivateProfile profile(fileName());
    for (const auto& [key, value] : values)
        if (!profile.write(m_printer.name, key, value).ok()) {
            ask(QStringLiteral("!#Le fichier ") + fileName() + QStringLiteral(" ne peut être modifié."),
                title);
            return false;
        }
    return true;
}

// The keys repeat the four buttons, so F2 closes only after a successful save.
void frmModeTexte::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        if (save())
            close();
        return;
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_F3:
        toggleMode();
        return;
    case Qt::Key_F4:
        showDefinedPrinters();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace fo::report
