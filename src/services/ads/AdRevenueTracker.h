#pragma once
// Reports paid ad impressions to the app-analytics service as "ad_impression" events. The
// app-analytics controller starts it once the service is ready and revenue reporting is on. A debug
// build sends nothing and writes one log line per impression instead (never the ad unit id).

#include "platform/core/Component.h"
#include "platform/core/Implementers.h"
#include "platform/sdk/AdNetwork.h"

namespace kl {

class AdRevenueTracker final : public Behaviour {
public:
    static inline Published<AdRevenueTracker> instance;

    /// Starts the reporting once, beside the ads facade (made if needed). Returns the tracker.
    static AdRevenueTracker* Initialize();

    void OnEnable() override;
    void OnDisable() override;
    void DeclareImplementations(Implementations& out) override { out.Add<AdRevenueTracker>(this); }

private:
    void OnAdEvent(const AdEvent& e);
    ListenerId listener_ = 0;
};

}  // namespace kl
