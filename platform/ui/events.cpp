/*
 * Translates Qt key codes into virtual keys in three steps: ranges whose codes are equal, the
 * function keys by offset, and the rest one by one. Codes without a match give None.
 */
#include "events.h"

#include <Qt>

namespace ui {

VirtualKey virtualKeyFromQt(int qtKey)
{
    // Letters and digits share their codes with the virtual keys.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        // Values between the named ends, such as 66 for B, have no enumerator but are valid, as
        // the enum's underlying type is fixed.
        return static_cast<VirtualKey>(qtKey);
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        // Both sides number these keys consecutively: F5 gives 112 + 4 = 116.
        return static_cast<VirtualKey>(static_cast<int>(VirtualKey::F1) + (qtKey - Qt::Key_F1));
    }
    switch (qtKey) {
    case Qt::Key_Return:
    // The keypad's Enter is a separate Qt key.
    case Qt::Key_Enter:
        return VirtualKey::Enter;
    case Qt::Key_Backspace:
        return VirtualKey::Back;
    case Qt::Key_Tab:
        return VirtualKey::Tab;
    case Qt::Key_Shift:
        return VirtualKey::Shift;
    case Qt::Key_Control:
        return VirtualKey::Control;
    case Qt::Key_Alt:
        return VirtualKey::Menu;
    case Qt::Key_Escape:
        return VirtualKey::Escape;
    case Qt::Key_Space:
        return VirtualKey::Space;
    case Qt::Key_PageUp:
        return VirtualKey::PageUp;
    case Qt::Key_PageDown:
        return VirtualKey::PageDown;
    case Qt::Key_End:
        return VirtualKey::End;
    case Qt::Key_Home:
        return VirtualKey::Home;
    case Qt::Key_Left:
        return VirtualKey::Left;
    case Qt::Key_Up:
        return VirtualKey::Up;
    case Qt::Key_Right:
        return VirtualKey::Right;
    case Qt::Key_Down:
        return VirtualKey::Down;
    case Qt::Key_Insert:
        return VirtualKey::Insert;
    case Qt::Key_Delete:
        return VirtualKey::Delete;
    default:
        return VirtualKey::None;
    }
}

} // namespace ui
