/*
 * Keeps a toast's activation handlers under a mutex and runs them on the thread that raises the
 * activation; showing goes to the shared DesktopNotifications instance.
 */
#include "toast_notification.h"

#include "desktop_notifications.h"

namespace notifications {

ToastNotification::ToastNotification(std::shared_ptr<XmlDocument> content) : content_(std::move(content)) {}

ToastNotification::Token ToastNotification::addActivated(ActivatedHandler handler)
{
    const std::lock_guard lock(mutex_);
    // Tokens start at 1 and are not reused, so 0 is free to mean no subscription.
    handlers_.emplace_back(++lastToken_, std::move(handler));
    return lastToken_;
}

void ToastNotification::removeActivated(Token token)
{
    const std::lock_guard lock(mutex_);
    std::erase_if(handlers_, [token](const auto& slot) { return slot.first == token; });
}

void ToastNotification::raiseActivated(const std::any& args)
{
    std::vector<std::pair<Token, ActivatedHandler>> current;
    {
        const std::lock_guard lock(mutex_);
        // The handlers run from a copy, outside the lock, so they may subscribe or unsubscribe
        // without deadlock. One removed meanwhile can still run this once.
        current = handlers_;
    }
    // Needs a toast owned by a shared_ptr, else this throws std::bad_weak_ptr; it also keeps the
    // toast alive while the handlers run.
    const std::shared_ptr<ToastNotification> self = shared_from_this();
    for (const auto& slot : current) {
        slot.second(self, args);
    }
}

void ToastNotifier::Show(const std::shared_ptr<ToastNotification>& notification)
{
    DesktopNotifications::instance().show(notification);
}

std::shared_ptr<ToastNotifier> ToastNotificationManager::CreateToastNotifier()
{
    return std::make_shared<ToastNotifier>();
}

} // namespace notifications
