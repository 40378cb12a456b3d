/*
 * Builds the push buttons of the administration's list windows from captions of the form
 * "text;key", and lays out their standard row under a list. AddListButtons creates the four
 * buttons in one layout, connects Create, Modify and Delete to the caller's callbacks and Quit to
 * closing the window.
 */
#include "admin/ui/ListWindowButtons.h"

#include <QBoxLayout>
#include <QPushButton>

namespace fo::admin {

QPushButton* CaptionButton(QWidget* parent, const QString& caption, const char* name, int index)
{
    // Only the text before the first ';' is shown: "&Créer;F9" shows "&Créer", and a caption
    // without ';' is shown whole.
    auto* b = new QPushButton(QString(caption).section(QLatin1Char(';'), 0, 0), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("index", index);
    b->setProperty("caption", caption);
    return b;
}

void AddListButtons(QWidget* window, QBoxLayout* layout, std::array<QPushButton*, 4>& bouton,
    const QString& modifyCaption, const std::function<void()>& create, const std::function<void()>& modify,
    const std::function<void()>& remove)
{
    auto* buttons = new QHBoxLayout;
    bouton[1] = CaptionButton(window, QStringLiteral("&Créer;F9"), "Bouton", 1);
    bouton[3] = CaptionButton(window, modifyCaption, "Bouton", 3);
    bouton[2] = CaptionButton(window, QStringLiteral("&Suppr.;F10"), "Bouton", 2);
    bouton[0] = CaptionButton(window, QStringLiteral("&Quitter;Ech"), "Bouton", 0);
    // Laid out left to right as Create, Modify, Delete, Quit, which is index order 1, 3, 2, 0.
    for (int i : { 1, 3, 2, 0 })
        buttons->addWidget(bouton[size_t(i)]);
    layout->addLayout(buttons);
    QObject::connect(bouton[1], &QPushButton::clicked, window, create);
    QObject::connect(bouton[3], &QPushButton::clicked, window, modify);
    QObject::connect(bouton[2], &QPushButton::clicked, window, remove);
    QObject::connect(bouton[0], &QPushButton::clicked, window, &QWidget::close);
}

} // namespace fo::admin
