#pragma once
/// An analytics event's parameters as a caller gives them: keys with a text, a whole number, a real
/// number or a yes/no. Texts are views; the pipeline copies what it keeps before `Record` returns,
/// so a caller builds its parameters on the stack and nothing is allocated.
///
///   const EventParam params[] = {{"status", "Start"}, {"progression01", name}};
///   pipeline.Record("game-analytics", "progression", params);

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kl {

class EventValue {
public:
    enum class Kind : uint8_t { Text, Flag, Integer, Unsigned, Real };

    EventValue(const char* text) : kind_(Kind::Text), text_(text) {}
    EventValue(std::string_view text) : kind_(Kind::Text), text_(text) {}
    EventValue(const std::string& text) : kind_(Kind::Text), text_(text) {}
    EventValue(bool flag) : kind_(Kind::Flag), flag_(flag) {}
    template <std::signed_integral T>
    EventValue(T n) : kind_(Kind::Integer), integer_(n) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) EventValue(T n) : kind_(Kind::Unsigned), unsigned_(n) {}
    EventValue(double x) : kind_(Kind::Real), real_(x) {}
    EventValue(float x) : kind_(Kind::Real), real_(x) {}

    Kind GetKind() const { return kind_; }
    std::string_view Text() const { return text_; }
    bool Flag() const { return flag_; }
    int64_t Integer() const { return integer_; }
    uint64_t Unsigned() const { return unsigned_; }
    double Real() const { return real_; }

private:
    Kind kind_;
    std::string_view text_;
    union {
        bool flag_;
        int64_t integer_;
        uint64_t unsigned_;
        double real_ = 0;
    };
};

struct EventParam {
    std::string_view key;
    EventValue value;
};

using EventParams = std::span<const EventParam>;

}  // namespace kl
