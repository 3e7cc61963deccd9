#pragma once

#include <QPointF>

namespace ui {

// Arguments of the element events. Handlers take the sender and these.
struct RoutedEventArgs {};

struct EventArgs {};

struct DoubleTappedRoutedEventArgs : RoutedEventArgs {
    QPointF position;  // in the coordinates of the element that raised it
    bool Handled = false;  // stops the event from bubbling to enclosing elements
};

// Key codes as the platform numbers them (Enter is 13).
enum class VirtualKey : int {
    None = 0,
    Back = 8,
    Tab = 9,
    Enter = 13,
    Shift = 16,
    Control = 17,
    Menu = 18,
    Escape = 27,
    Space = 32,
    PageUp = 33,
    PageDown = 34,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    Insert = 45,
    Delete = 46,
    Number0 = 48,
    Number9 = 57,
    A = 65,
    Z = 90,
    F1 = 112,
    F12 = 123,
};

// The virtual key of a Qt key code; None for keys without one.
VirtualKey virtualKeyFromQt(int qtKey);

struct KeyRoutedEventArgs : RoutedEventArgs {
    VirtualKey Key = VirtualKey::None;
    bool Handled = false;
};

} // namespace ui
