/*
 * Keeps the shared pop-up menus in a window that never appears on screen and only parents them.
 * Every item's action records its choice: column, options, presentation and export items write a
 * numeric tag, while calendar, background and entry items write their position and a title.
 * PopupMenu shows one menu and waits until it closes. The caller then reads Mnuindex and MnuTitre,
 * which reset on reading, or tag, which stays until setTag changes it.
 */
#include "frmPopupMenu.h"

#include "platform/forms/ModalWait.h"

#include <QMenu>

namespace fo::lists {

frmPopupMenu::frmPopupMenu(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmPopupMenu"));
    setAttribute(Qt::WA_DontShowOnScreen);

    // Column items tag "0" to "2", their position in the menu.
    Col = makeMenu(QStringLiteral("Colonnage"), QStringLiteral("Col"));
    const char* columns[] = { "&Ajouter des colonnes", "&Déplacer la colonne", "&Supprimer la colonne" };
    for (int i = 0; i < 3; ++i)
        colItems.push_back(
            addItem(Col, QString::fromUtf8(columns[i]), [this, i] { m_tag = QString::number(i); }));

    Opt = makeMenu(QStringLiteral("Options générales"), QStringLiteral("Opt"));
    // Eleven slots indexed by the Option value; values without an item stay null.
    optItems.assign(11, nullptr);
    auto option = [this](int value, const char* text) {
        optItems[size_t(value)]
            = addItem(Opt, QString::fromUtf8(text), [this, value] { m_tag = QString::number(value); });
    };
    option(OptViews, "Gestion des &vues      Ctrl");
    Opt->addSeparator();
    option(OptSelectAll, "&Tout sélectionner");
    option(OptInvert, "&Inverser la sélection");
    option(OptUnselect, "&Supprimer la sélection");
    SousOpt = makeMenu(QStringLiteral("&Présentation"), QStringLiteral("SousOpt"));
    optPresentation = Opt->addMenu(SousOpt);
    // Eight slots for presentation values 20 to 27, each stored at its value minus 20; slot 6 has
    // no item and stays null.
    presItems.assign(8, nullptr);
    const std::pair<int, const char*> presentation[] = { { PresTitle, "&Titre" }, { PresFormat, "&Format" },
        { PresFixed, "Colonne fi&xe" }, { PresColours, "C&ouleurs" }, { PresHeight, "&Hauteur ligne" },
        { PresTotal, "Tot&alisable" }, { PresFont, "&Police" } };
    for (const auto& [value, text] : presentation) {
        const int v = value;
        QAction* a = addItem(SousOpt, QString::fromUtf8(text), [this, v] { m_tag = QString::number(v); });
        // Checked items toggle their own tick when chosen.
        if (v == PresFixed || v == PresTotal)
            a->setCheckable(true);
        presItems[size_t(v - 20)] = a;
    }
    mnuExp = makeMenu(QStringLiteral("E&xport"), QStringLiteral("mnuExp"));
    optExport = Opt->addMenu(mnuExp);
    const char* exports[]
        = { "Presse-papiers", "Ascii &standard", "Ascii &délimité", "&Access 97", "E&xcel 5", "&Excel 97" };
    for (int i = 0; i < 6; ++i)
        expItems.push_back(
            addItem(mnuExp, QString::fromUtf8(exports[i]), [this, i] { m_tag = QString::number(40 + i); }));
    Opt->addSeparator();
    option(OptPrint, "Imprimer la &liste");

    // Items of these menus record their position within their menu and the title passed in, both
    // read once through Mnuindex and MnuTitre.
    auto indexed = [this](QMenu* menu, const QString& title, std::initializer_list<const char*> texts,
                       std::vector<QAction*>& items) {
        int i = 0;
        for (const char* t : texts) {
            const int index = i++;
            items.push_back(addItem(menu, QString::fromUtf8(t), [this, index, title] {
                m_index = index;
                m_title = title;
            }));
        }
    };
    MnuCalendrier = makeMenu(QStringLiteral("Calendrier"), QStringLiteral("MnuCalendrier"));
    indexed(MnuCalendrier, QStringLiteral("MnuCalendrier"),
        { "&Date du jour", "Jour férié &Légal", "Jour férié &Société", "&Informations", "&Alarme", "&Export",
            "&Quitter" },
        calendarItems);
    PFond = makeMenu(QStringLiteral("&Menu Fond"), QStringLiteral("PFond"));
    indexed(PFond, QStringLiteral("MnuCalendrier"), { "&Couleur", "&Image", "&Supprimer image" },
        backgroundItems);
    MnuSaisie = makeMenu(QStringLiteral("&Menu Saisie"), QStringLiteral("MnuSaisie"));
    indexed(MnuSaisie, QStringLiteral("MnuSaisie"),
        { "&Ajouter", "&Modifier", "&Supprimer", "Déplac. &Haut", "Déplac. &Bas" }, entryItems);
}

QMenu* frmPopupMenu::makeMenu(const QString& title, const QString& name)
{
    auto* m = new QMenu(title, this);
    m->setObjectName(name);
    return m;
}

QAction* frmPopupMenu::addItem(QMenu* menu, const QString& text, std::function<void()> chosen)
{
    QAction* a = menu->addAction(text);
    // The action's handler owns the moved callback.
    connect(a, &QAction::triggered, this, [chosen = std::move(chosen)] { chosen(); });
    return a;
}

int frmPopupMenu::Mnuindex()
{
    const int i = m_index;
    m_index = -1;
    return i;
}

QString frmPopupMenu::MnuTitre()
{
    QString t = m_title;
    m_title.clear();
    return t;
}

// popup returns at once; ModalWait keeps this call waiting while the menu is visible, with closing
// the menu as the way to end the wait.
void frmPopupMenu::PopupMenu(QMenu* menu, const QPoint& globalPosition)
{
    menu->popup(globalPosition);
    fo::forms::ModalWait::whileVisible(menu, [menu] { menu->close(); });
}

} // namespace fo::lists
