#pragma once
/// An event without arguments whose subscription and unsubscription may come from any thread:
/// the handler list is replaced by an atomic compare-and-swap, never locked. Raising it walks the
/// list as it stood when the call began.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kl {

class OnDoAnythingFunc {
public:
    using Handler = std::function<void()>;
    using Id = uint32_t;

    OnDoAnythingFunc() : list_(std::make_shared<const List>()) {}

    Id Subscribe(Handler handler) {
        const Id id = nextId_.fetch_add(1);
        Update([&](List& list) { list.push_back({id, handler}); });
        return id;
    }
    void Unsubscribe(Id id) {
        Update([&](List& list) { std::erase_if(list, [id](const Entry& e) { return e.id == id; }); });
    }
    void Clear() {
        Update([](List& list) { list.clear(); });
    }
    size_t Count() const { return list_.load()->size(); }
    void Invoke() const {
        const std::shared_ptr<const List> list = list_.load();
        for (const Entry& e : *list)
            if (e.handler) e.handler();
    }

private:
    struct Entry {
        Id id;
        Handler handler;
    };
    using List = std::vector<Entry>;

    template <typename F>
    void Update(F change) {
        std::shared_ptr<const List> current = list_.load();
        for (;;) {
            auto next = std::make_shared<List>(*current);
            change(*next);
            if (list_.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next)))) return;
        }
    }

    std::atomic<std::shared_ptr<const List>> list_;
    std::atomic<Id> nextId_{1};
};

}  // namespace kl
