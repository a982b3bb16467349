// Whatever the network reports after a rewarded request, the request ends in exactly one of its
// caller's callbacks: for every sequence of up to four events (from an alphabet of network reports,
// a second request and a wait), with an ad loaded at the request or not. After the sequence the ad
// on screen, if any, is closed and the explicit failure has had its time.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AdsFixture.h"

namespace kl {
namespace {

using test::AdsContent;
using test::AdsWorld;

enum class Step { Loaded, LoadFailed, Displayed, DisplayFailed, Hidden, Reward, SecondRequest, Wait };
constexpr Step kSteps[] = {Step::Loaded, Step::LoadFailed, Step::Displayed,     Step::DisplayFailed,
                           Step::Hidden, Step::Reward,     Step::SecondRequest, Step::Wait};
const char* const kStepNames[] = {"loaded", "load-failed", "displayed", "display-failed",
                                  "hidden", "reward",      "request",   "wait"};

struct Outcome {
    int hidden = 0;
    int failed = 0;
};

// Requests a rewarded ad the way every offer in the game does, counting into `out`.
void Request(AdsWorld& w, Outcome& out) {
    w.ads->ShowRewardedWithCallback()
        .OnRewardedAdHidden([&out](const std::string&, const std::optional<AdInfo>&) { ++out.hidden; })
        .OnRewardedAdDisplayFailed([&out](const std::string&, const std::optional<AdErrorInfo>&,
                                          const std::optional<AdInfo>&) { ++out.failed; });
}

std::string Describe(bool loaded, const std::vector<Step>& steps) {
    std::string s = loaded ? "loaded, request" : "nothing loaded, request";
    for (Step step : steps) s += std::string(", ") + kStepNames[static_cast<int>(step)];
    return s;
}

void RunSequence(bool loaded, const std::vector<Step>& steps) {
    AdsWorld w(AdsContent{.analytics = false});
    w.Verify();
    if (loaded) w.Raise(AdEventKind::Loaded, AdFormat::Rewarded);
    std::vector<Outcome> requests(1 + std::count(steps.begin(), steps.end(), Step::SecondRequest));
    size_t next = 0;
    Request(w, requests[next++]);
    for (Step step : steps) {
        switch (step) {
            case Step::Loaded:
                w.Raise(AdEventKind::Loaded, AdFormat::Rewarded);
                break;
            case Step::LoadFailed:
                w.Raise(AdEventKind::LoadFailed, AdFormat::Rewarded, AdErrorCode::kNoFill);
                break;
            case Step::Displayed:
                w.Raise(AdEventKind::Displayed, AdFormat::Rewarded);
                break;
            case Step::DisplayFailed:
                w.Raise(AdEventKind::DisplayFailed, AdFormat::Rewarded, AdErrorCode::kUnspecified);
                break;
            case Step::Hidden:
                w.Raise(AdEventKind::Hidden, AdFormat::Rewarded);
                break;
            case Step::Reward:
                w.Raise(AdEventKind::ReceivedReward, AdFormat::Rewarded);
                break;
            case Step::SecondRequest:
                Request(w, requests[next++]);
                w.engine->Frame();
                break;
            case Step::Wait:
                w.Seconds(0.2);
                break;
        }
    }
    w.Raise(AdEventKind::Hidden, AdFormat::Rewarded);
    w.Seconds(0.2);

    for (size_t i = 0; i < requests.size(); ++i) {
        const Outcome& o = requests[i];
        ASSERT_LE(o.hidden + o.failed, 1) << "request " << i + 1 << " answered twice";
    }
    const Outcome& last = requests.back();
    ASSERT_EQ(last.hidden + last.failed, 1) << "the last request was never answered";
}

TEST(AdsExactlyOnce, EverySequenceOfUpToFourEventsEndsARequestOnce) {
    std::vector<std::vector<Step>> sequences{{}};
    for (size_t begin = 0, length = 1; length <= 4; ++length) {
        const size_t end = sequences.size();
        for (size_t i = begin; i < end; ++i)
            for (Step step : kSteps) {
                std::vector<Step> longer = sequences[i];
                longer.push_back(step);
                sequences.push_back(std::move(longer));
            }
        begin = end;
    }
    ASSERT_EQ(sequences.size(), 1u + 8 + 64 + 512 + 4096);
    for (bool loaded : {true, false})
        for (const auto& steps : sequences) {
            SCOPED_TRACE(Describe(loaded, steps));
            RunSequence(loaded, steps);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

}  // namespace
}  // namespace kl
