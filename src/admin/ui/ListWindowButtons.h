// Buttons of the administration's list windows.
#pragma once

#include <QString>
#include <array>
#include <functional>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace fo::admin {

// A button showing the caption's text before ";" (the key after it), named as its control array
// with its index, and keeping the whole caption.
QPushButton* CaptionButton(QWidget* parent, const QString& caption, const char* name, int index);
// The row "Créer", "Modifier", "Suppr.", "Quitter" (Bouton 1, 3, 2, 0) under a list; "Quitter"
// closes the window.
void AddListButtons(QWidget* window, QBoxLayout* layout, std::array<QPushButton*, 4>& bouton,
    const QString& modifyCaption, const std::function<void()>& create, const std::function<void()>& modify,
    const std::function<void()>& remove);

} // namespace fo::admin
