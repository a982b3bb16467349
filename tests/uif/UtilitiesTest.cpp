/*
 * Checks the small helpers under the UIF code, independent of each other and without an engine:
 * short coin texts, string checks, the log wrapper, enum flags, the event type and the JSON of the
 * save data. Most are tables or literal comparisons, since their exact output is what matters: the
 * JSON text is what a save holds. LogCapture collects the log lines of the scope it lives in, and
 * the event test is the one that uses threads.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "platform/core/Log.h"
#include "uif/EnumFlagsAttribute.h"
#include "uif/LongExt.h"
#include "uif/OnDoAnythingFunc.h"
#include "uif/StringExt.h"
#include "uif/UIFSaveData.h"
#include "uif/ULog.h"

namespace kl {

enum class Selection { ShowHideObject = 0, ModifyColor = 1, EnableDisableComponent = 2 };
// A specialization has to stand in a namespace that encloses the template, so this cannot move
// into the unnamed namespace below.
template <>
struct EnumFlagsInfo<Selection> {
    // values and names are read side by side: entry i of one belongs to entry i of the other, and
    // both to bit i of a mask. Keep them in the same order.
    static constexpr std::array values{Selection::ShowHideObject, Selection::ModifyColor,
                                       Selection::EnableDisableComponent};
    static constexpr std::array names{"ShowHideObject", "ModifyColor", "EnableDisableComponent"};
};

namespace {

TEST(LongExt, CoinTextTable) {
    // Shortening starts at 10000; smaller and negative amounts stay plain. The unit is chosen
    // before rounding: 999999 is still in thousands, 999.999, and rounds to 1000.0K instead of
    // moving up to 1.0M. 10250 is an exact tie at 10.25, where rounding to even would give 10.2K.
    const std::pair<int64_t, const char*> wide[] = {
        {-250, "-250"},
        {0, "0"},
        {9999, "9999"},
        {10000, "10.0K"},
        {10250, "10.3K"},  // half rounds away from zero
        {10350, "10.4K"},
        {999999, "1000.0K"},
        {1000000, "1.0M"},
        {1549999, "1.5M"},
        {999999999, "1000.0M"},
        {1000000000, "1.0B"},
        {999999999999, "1000.0B"},
        {1000000000000, "1.0T"},
        {std::numeric_limits<int64_t>::max(), "9223372.0T"},
    };
    for (const auto& [coins, text] : wide) EXPECT_EQ(LongExt::GetCoinUIString(coins), text) << coins;

    // The 32-bit overload ends in billions: its largest value, 2147483647, is 2.147 billion.
    const std::pair<int32_t, const char*> narrow[] = {
        {-1, "-1"},           {9999, "9999"},
        {10000, "10.0K"},     {999999, "1000.0K"},
        {1000000, "1.0M"},    {999999999, "1000.0M"},
        {1000000000, "1.0B"}, {std::numeric_limits<int32_t>::max(), "2.1B"},
    };
    for (const auto& [coins, text] : narrow) EXPECT_EQ(LongExt::GetCoinUIString(coins), text) << coins;
}

TEST(StringExt, ValidMeansSomethingBesidesWhitespace) {
    // The cast selects the pointer overload. A null pointer counts as not valid and is not an
    // error.
    EXPECT_FALSE(StringExt::IsStringValid(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(StringExt::IsStringValid(""));
    EXPECT_FALSE(StringExt::IsStringValid(" \t\n "));
    EXPECT_TRUE(StringExt::IsStringValid(" a "));
    EXPECT_TRUE(StringExt::IsStringValid(std::string("key")));
}

TEST(ULog, QuietUnlessTheConsoleIsOnAndFormsColourLines) {
    {
        LogCapture log;
        // Nothing has switched the console on yet, so errors are held back as well as plain text.
        ULog::Print("hello", Color(1, 0, 0, 1));
        ULog::PrintError("bad");
        EXPECT_TRUE(log.Lines().empty());
    }
    ULog::SetConsoleOutput(true);
    {
        LogCapture log;
        ULog::Print("hello", Color(1, 0.5f, 0, 1));
        // A colour with all four components at zero prints nothing, so the four calls here leave
        // three lines.
        ULog::Print("nothing", Color(0, 0, 0, 0));
        ULog::PrintWarning("careful");
        // Check runs the function and logs the exception instead of letting it out.
        ULog::Check([] { throw std::runtime_error("swallowed"); });
        ASSERT_EQ(log.Lines().size(), 3u);
        // 0.5 * 255 is 127.5 and appears as 7F (127), so the component is cut off, not rounded up
        // to 80.
        EXPECT_EQ(log.Lines()[0].second, "<color=#FF7F00>hello</color>");
        EXPECT_EQ(log.Lines()[1], std::make_pair(LogLevel::Warning, std::string("careful")));
        EXPECT_NE(log.Lines()[2].second.find("swallowed"), std::string::npos);
    }
    ULog::SetConsoleOutput(false);
}

TEST(EnumFlagsAttribute, BitIStandsForTheIthValue) {
    EXPECT_EQ(EnumFlagsAttribute::GetSelectedIndexes<Selection>(0b101), (std::vector<int>{0, 2}));
    EXPECT_EQ(EnumFlagsAttribute::GetSelectedItems<Selection>(0b110),
              (std::vector<Selection>{Selection::ModifyColor, Selection::EnableDisableComponent}));
    // -1 has every bit set; those past the third value are ignored.
    EXPECT_EQ(EnumFlagsAttribute::GetSelectedStrings<Selection>(-1),
              (std::vector<std::string>{"ShowHideObject", "ModifyColor", "EnableDisableComponent"}));
    EXPECT_TRUE(EnumFlagsAttribute::GetSelectedItems<Selection>(0b1000).empty());  // beyond the enumeration
}

TEST(OnDoAnythingFunc, SubscriptionsFromManyThreadsAreNeverLost) {
    OnDoAnythingFunc event;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const auto keep = event.Subscribe([&] { ++calls; });
                // Worth 1000 so that a handler wrongly left behind stands out. If an id removed a
                // kept handler in place of this one, the count would still be 2000, but the calls
                // would come to 1999 + 1000.
                const auto drop = event.Subscribe([&] { calls += 1000; });
                event.Unsubscribe(drop);
                (void)keep;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(event.Count(), 2000u);
    event.Invoke();
    EXPECT_EQ(calls.load(), 2000);
}

TEST(UIFMasterSave, JsonShapeIsCompactWithMembersInOrder) {
    UIFMasterSave save;
    EXPECT_EQ(save.ToJson(), R"({"data":[]})");
    // The state is not set, so the JSON below shows the default of a new record, 2 for Hidden.
    auto record = std::make_shared<UIFStateInfoInternal>();
    record->uniqueKey = "tile";
    record->nameInfo = {{"label", "Café"}, {"a", "b"}};
    save.data.push_back(record);
    save.data.push_back(
        std::make_shared<UIFStateInfoInternal>(UIFStateInfoInternal{"x", UIFState::Selected, {}}));
    const std::string json = save.ToJson();
    EXPECT_EQ(json, R"({"data":[{"uniqueKey":"tile","state":2,"nameInfo":[{"key":"label","value":"Café"},)"
                    R"({"key":"a","value":"b"}]},{"uniqueKey":"x","state":3,"nameInfo":[]}]})");

    const auto back = UIFMasterSave::FromJson(json);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->data.size(), 2u);
    EXPECT_EQ(back->ToJson(), json);

    // "null" is valid JSON and gives a null pointer, not an exception; callers have to check for
    // it.
    EXPECT_EQ(UIFMasterSave::FromJson("null"), nullptr);  // no record
    const auto sparse = UIFMasterSave::FromJson(R"({"data":[{"uniqueKey":"k"}]})");
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->data[0]->state, UIFState::Hidden);  // as a fresh record
    EXPECT_TRUE(UIFMasterSave::FromJson("{}")->data.empty());
    // Missing members fall back to defaults, but a member of the wrong type throws, as do an array
    // at the top and text that is cut short.
    for (const char* bad : {R"({"data":{}})", R"({"data":[1]})", R"({"data":[{"state":"x"}]})", "[]", "{"})
        EXPECT_THROW(UIFMasterSave::FromJson(bad), std::exception) << bad;
}

}  // namespace
}  // namespace kl
