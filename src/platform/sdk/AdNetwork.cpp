#include "platform/sdk/AdNetwork.h"

#include <utility>

namespace kl {

namespace {
// After the UI event system (order 0), so a close pressed this frame is reported this frame.
constexpr int kPollOrder = 100;
}  // namespace

std::string_view AdFormatName(AdFormat format) {
    return EnumName(format);
}

std::string_view AdEventKindName(AdEventKind kind) {
    return EnumName(kind);
}

AdEventQueue::AdEventQueue() {
    // Room for the ids and names of a frame's reports.
    constexpr size_t kTextRoom = 48;
    initialized_.reserve(1);
    events_.resize(kReserved);
    for (AdEvent& e : events_) {
        e.adUnitId.reserve(kTextRoom);
        AdInfo& info = e.info.emplace();
        info.adUnitId.reserve(kTextRoom);
        info.networkName.reserve(kTextRoom);
        info.creativeId.reserve(kTextRoom);
    }
}

AdEvent& AdEventQueue::Next() {
    if (count_ == events_.size()) events_.emplace_back();
    return events_[count_++];
}

AdEvent& AdEventQueue::Add(bool withInfo) {
    AdEvent& e = Next();
    e.kind = AdEventKind::Loaded;
    e.format = AdFormat::Banner;
    e.adUnitId.clear();
    e.error.reset();
    e.reward.label.clear();
    e.reward.amount = 0;
    if (!withInfo) {
        e.info.reset();
    } else if (!e.info) {
        e.info.emplace();
    } else {
        AdInfo& info = *e.info;
        info.adUnitId.clear();
        info.format = AdFormat::Banner;
        info.networkName.clear();
        info.creativeId.clear();
        info.revenue = 0;
        info.personalised = true;
    }
    return e;
}

void AdEventQueue::TakeAll(AdEventQueue& from) {
    for (size_t i = 0; i < from.count_; ++i) std::swap(Next(), from.events_[i]);
    initialized_.insert(initialized_.end(), from.initialized_.begin(), from.initialized_.end());
    from.Clear();
}

AdNetworkService::AdNetworkService(Engine& engine)
    : engine_(engine), network_(std::make_shared<NullAdNetwork>()) {
    hook_ = engine_.AddStageHook(
        FrameStage::BeforeUpdate, [this] { Poll(); }, kPollOrder);
}

AdNetworkService::~AdNetworkService() {
    engine_.RemoveStageHook(hook_);
}

void AdNetworkService::SetNetwork(std::shared_ptr<AdNetwork> network) {
    network_ = network ? std::move(network) : std::make_shared<NullAdNetwork>();
    queue_.Clear();
}

void AdNetworkService::Poll() {
    // The network stays alive for the whole delivery even if a listener replaces it.
    const std::shared_ptr<AdNetwork> network = network_;
    network->Update(queue_);
    // Listeners may make the network post more (a hidden ad loads the next): that waits a frame.
    std::swap(queue_, delivering_);
    for (const AdSdkConfiguration& c : delivering_.initialized_) initialized.Invoke(c);
    for (const AdEvent& e : delivering_.Events()) events.Invoke(e);
    delivering_.Clear();
}

}  // namespace kl
