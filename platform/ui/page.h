#pragma once

#include "element.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace ui {

struct NavigationEventArgs {
    // The navigation parameter, when one was given.
    std::optional<QString> Parameter;
};

// A page a frame shows. Navigation constructs it, shows it and then calls
// OnNavigatedTo with the parameter.
class Page : public Element<QWidget> {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);
    virtual void OnNavigatedTo(const NavigationEventArgs& e) { (void)e; }
};

} // namespace ui
