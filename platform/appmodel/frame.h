#pragma once

#include "event.h"
#include "page_type.h"
#include "platform/ui/page.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

namespace appmodel {

class Frame;

struct NavigationFailedEventArgs {
    // The full type name of the page that could not be constructed.
    QString SourcePageType;
    std::exception_ptr Exception;
    bool Handled = false;
};

// Shows one page at a time. Navigation constructs the page, shows it and then
// delivers the parameter to the page's OnNavigatedTo.
class Frame : public QWidget {
    Q_OBJECT
public:
    explicit Frame(QWidget* parent = nullptr);

    // The page shown; null until the first successful navigation.
    ui::Page* Content() const { return content_; }

    // The frame's language tag ("en-US"); empty when none was set.
    const QString& Language() const { return language_; }
    void Language(const QString& language);

    // Constructs the page and shows it in place of the current one. When the
    // construction throws, raises NavigationFailed and gives false (a handler
    // that throws leaves Navigate with its exception); otherwise true.
    bool Navigate(const PageType& pageType, std::optional<QString> parameter = std::nullopt);

    Event<Frame, NavigationFailedEventArgs> NavigationFailed;
    // After each successful navigation, with the parameter the page received.
    Event<Frame, ui::NavigationEventArgs> Navigated;

private:
    QPointer<ui::Page> content_;
    QString language_;
};

} // namespace appmodel
