#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

struct PropertyChangedEventArgs {
    QString PropertyName;
};

// The property-change event: subscribers are replaced as a whole list with a
// compare-and-swap loop, so subscribing and unsubscribing are atomic with
// respect to each other; raising calls the list subscribed at that moment.
template <typename Sender>
class PropertyChangedEvent {
public:
    using Handler = std::function<void(Sender&, const PropertyChangedEventArgs&)>;
    using Token = std::uint64_t;

    Token subscribe(Handler handler)
    {
        const Token token = nextToken_.fetch_add(1) + 1;
        // Copied, not moved: a lost compare-and-swap runs the change again.
        update([&](List& list) { list.push_back({token, handler}); });
        return token;
    }

    void unsubscribe(Token token)
    {
        update([&](List& list) {
            std::erase_if(list, [token](const Slot& slot) { return slot.token == token; });
        });
    }

    bool empty() const
    {
        auto list = std::atomic_load(&list_);
        return !list || list->empty();
    }

    void raise(Sender& sender, const PropertyChangedEventArgs& args) const
    {
        // Holding the loaded list keeps its handlers alive during the loop. A handler may
        // therefore unsubscribe itself or others safely for the iteration, but those removed are
        // still called in this round.
        const auto list = std::atomic_load(&list_);
        if (!list) {
            return;
        }
        for (const Slot& slot : *list) {
            slot.handler(sender, args);
        }
    }

private:
    struct Slot {
        Token token;
        Handler handler;
    };
    using List = std::vector<Slot>;

    template <typename Change>
    void update(Change change)
    {
        auto current = std::atomic_load(&list_);
        for (;;) {
            auto next = current ? std::make_shared<List>(*current) : std::make_shared<List>();
            change(*next);
            std::shared_ptr<const List> replacement = next;
            if (std::atomic_compare_exchange_weak(&list_, &current, replacement)) {
                return;
            }
        }
    }

    // Null until the first change. A published list is never altered, only replaced, which is what
    // lets raise walk it without a lock.
    std::shared_ptr<const List> list_;
    std::atomic<Token> nextToken_{0};
};

} // namespace ui
