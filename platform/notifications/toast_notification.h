#pragma once

#include "xml_document.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace notifications {

// A toast over its XML payload ("toast" / "visual" / "binding" with "text"
// elements and an optional "image").
class ToastNotification : public std::enable_shared_from_this<ToastNotification> {
public:
    explicit ToastNotification(std::shared_ptr<XmlDocument> content);

    const std::shared_ptr<XmlDocument>& Content() const { return content_; }

    using ActivatedHandler = std::function<void(const std::shared_ptr<ToastNotification>& sender, const std::any& args)>;
    using Token = std::uint64_t;
    // Activated is raised on a thread of its own when the user activates the
    // toast, never on the UI thread: a handler hands over before it touches
    // UI state. Subscribing and raising may happen on any thread.
    Token addActivated(ActivatedHandler handler);
    void removeActivated(Token token);
    // Runs the handlers on the calling thread.
    void raiseActivated(const std::any& args);

private:
    std::shared_ptr<XmlDocument> content_;
    std::mutex mutex_;
    std::vector<std::pair<Token, ActivatedHandler>> handlers_;
    Token lastToken_ = 0;
};

// Shows toasts as desktop notifications (org.freedesktop.Notifications).
class ToastNotifier {
public:
    // Hands the toast to the notification service without waiting for it;
    // with no service on the bus the toast is dropped with one log line.
    // Throws XmlError when the payload has no text to show.
    void Show(const std::shared_ptr<ToastNotification>& notification);
};

class ToastNotificationManager {
public:
    // The app's own notifier.
    static std::shared_ptr<ToastNotifier> CreateToastNotifier();
};

} // namespace notifications
