/*
 * Describes the fields of two settings assets, validates the analytics values as they are read,
 * and gives cached access to both assets. Uploads turns the analytics settings into the uploader's
 * own configuration. The checks run on reading only, so values set in code bypass them.
 */
#include "services/analytics/AnalyticsSettings.h"

#include "platform/assets/AssetSystem.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/net/HttpClient.h"

namespace kl {

namespace {
// The address may carry a token, so the message never repeats it.
void CheckEndpoint(const std::string& url, ReadContext& ctx) {
    // An empty address passes because it is the way to switch the endpoint off.
    if (!url.empty() && !IsHttpUrl(url))
        ctx.Error("must be empty or an http(s) address (the value is not shown)");
}

void CheckPositive(const int& n, ReadContext& ctx) {
    if (n < 1) ctx.Error("must be 1 or more, got " + std::to_string(n));
}

void CheckSeconds(const float& s, ReadContext& ctx) {
    // Written as a negated comparison so that NaN is refused too; a test for s <= 0 would let it
    // through.
    if (!(s > 0)) ctx.Error("must be more than 0 seconds, got " + std::to_string(s));
}

// Loads the asset on first use and again if the reference has since become empty. The result is
// dereferenced without a test, so this relies on LoadOrDefault returning an object.
template <typename T>
const T& Cached(Ref<T>& loaded) {
    if (T* s = loaded.Get()) return *s;
    T* s = Resources::LoadOrDefault<T>(T::kResourcePath);
    loaded = s;
    return *s;
}
}  // namespace

KL_REGISTER_TYPE(AnalyticsSettings, "AnalyticsSettings") {
    b.Field("collectorEndpoint", &AnalyticsSettings::collectorEndpoint, &CheckEndpoint)
        .Field("collectorToken", &AnalyticsSettings::collectorToken)
        .Field("remoteConfigEndpoint", &AnalyticsSettings::remoteConfigEndpoint, &CheckEndpoint)
        .Field("outboxCapacity", &AnalyticsSettings::outboxCapacity, &CheckPositive)
        .Field("uploadBatchSize", &AnalyticsSettings::uploadBatchSize, &CheckPositive)
        .Field("retryBaseSeconds", &AnalyticsSettings::retryBaseSeconds, &CheckSeconds)
        .Field("retryMaxSeconds", &AnalyticsSettings::retryMaxSeconds, &CheckSeconds)
        .Field("requestTimeoutSeconds", &AnalyticsSettings::requestTimeoutSeconds, &CheckSeconds);
}

KL_REGISTER_TYPE(AttributionSettings, "AttributionSettings") {
    b.Field("appTokenAndroid", &AttributionSettings::appTokenAndroid)
        .Field("preinstallTracking", &AttributionSettings::preinstallTracking)
        .Field("uninstallTracking", &AttributionSettings::uninstallTracking);
}

UploaderConfig AnalyticsSettings::Uploads() const {
    UploaderConfig config;
    config.endpoint = collectorEndpoint;
    // With an empty token no header is added at all, rather than a bearer header with nothing
    // after it.
    if (!collectorToken.empty()) config.headers.emplace_back("Authorization", "Bearer " + collectorToken);
    // The lower bound of 1 comes before the cast: a batch size of -1 set in code would otherwise
    // turn into an enormous size_t.
    config.batchSize = static_cast<size_t>(std::max(1, uploadBatchSize));
    config.retryBaseSeconds = retryBaseSeconds;
    config.retryMaxSeconds = retryMaxSeconds;
    config.timeoutSeconds = requestTimeoutSeconds;
    return config;
}

const AnalyticsSettings& AnalyticsSettings::Get() {
    static Ref<AnalyticsSettings> loaded;
    return Cached(loaded);
}

const AttributionSettings& AttributionSettings::Get() {
    static Ref<AttributionSettings> loaded;
    return Cached(loaded);
}

}  // namespace kl
