#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace appmodel {

// An event in the app model's sense: handlers are called in subscription order
// on the UI thread; an exception from a handler leaves raise() and reaches the
// code that raised the event.
template <typename Sender, typename Args>
class Event {
public:
    using Handler = std::function<void(Sender&, Args&)>;
    using Token = std::uint64_t;

    Token subscribe(Handler handler)
    {
        handlers_.push_back({++lastToken_, std::move(handler)});
        return lastToken_;
    }

    void unsubscribe(Token token)
    {
        std::erase_if(handlers_, [token](const Slot& slot) { return slot.token == token; });
    }

    void raise(Sender& sender, Args& args) const
    {
        // A copy, so a handler may subscribe or unsubscribe while it runs.
        const std::vector<Slot> current = handlers_;
        for (const Slot& slot : current) {
            slot.handler(sender, args);
        }
    }

private:
    struct Slot {
        Token token;
        Handler handler;
    };
    std::vector<Slot> handlers_;
    Token lastToken_ = 0;
};

} // namespace appmodel
