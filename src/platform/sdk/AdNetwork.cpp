#include "platform/sdk/AdNetwork.h"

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
    queue_ = {};
}

void AdNetworkService::Poll() {
    // The network stays alive for the whole delivery even if a listener replaces it.
    const std::shared_ptr<AdNetwork> network = network_;
    network->Update(queue_);
    // Listeners may make the network post more (a hidden ad loads the next): that waits a frame.
    AdEventQueue due = std::exchange(queue_, {});
    for (const AdSdkConfiguration& c : due.initialized_) initialized.Invoke(c);
    for (const AdEvent& e : due.events_) events.Invoke(e);
}

}  // namespace kl
