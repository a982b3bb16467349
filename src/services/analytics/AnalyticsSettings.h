#pragma once
// Where analytics goes and how the pipeline behaves ("Settings/AnalyticsSettings"), and the
// attribution settings ("Settings/AttributionSettings"). Endpoints are deployment values: empty
// (the default) keeps events on the device and the remote defaults in force. Tokens are secrets:
// sent as headers, never logged, never spelled in code.

#include <string>

#include "platform/assets/Fields.h"
#include "platform/sdk/AnalyticsUploader.h"

namespace kl {

class AnalyticsSettings final : public Asset {
public:
    static constexpr const char* kResourcePath = "Settings/AnalyticsSettings";

    /// The event collector (http or https); empty: events stay local.
    std::string collectorEndpoint;
    /// Sent as a bearer token to the collector and the remote configuration; empty: none.
    std::string collectorToken;
    /// The remote configuration (http or https), answering a JSON object; empty: defaults only.
    std::string remoteConfigEndpoint;
    int outboxCapacity = 10000;
    int uploadBatchSize = 50;
    float retryBaseSeconds = 2;
    float retryMaxSeconds = 300;
    float requestTimeoutSeconds = 10;

    /// The uploader's configuration from these settings.
    UploaderConfig Uploads() const;

    static const AnalyticsSettings& Get();
};

class AttributionSettings final : public Asset {
public:
    static constexpr const char* kResourcePath = "Settings/AttributionSettings";

    std::string appTokenAndroid;  // a deployment value, read by the attribution service only
    bool preinstallTracking = false;
    bool uninstallTracking = true;

    static const AttributionSettings& Get();
};

}  // namespace kl
