/*
 * Sends the bundled SDK list as one design event per entry, then stores the app version so that
 * the same version is not reported again. ReportIfNeeded reads the file, FromJson unwraps it and
 * Entries splits it. A missing or unusable file leaves the stored version alone, so the next call
 * tries again.
 */
#include "services/analytics/SdkReporter.h"

#include <nlohmann/json.hpp>

#include "platform/assets/ContentPath.h"
#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "services/analytics/AnalyticsServices.h"

namespace kl {

std::string SdkReportWrapper::ToJson() const {
    return nlohmann::json{{"sdkDetails", sdkDetails}}.dump();
}

bool SdkReportWrapper::FromJson(const std::string& text, SdkReportWrapper& out, std::string& error) {
    // With exceptions off, broken text gives a discarded value, which is_object also refuses.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) {
        error = "is not a JSON object";
        return false;
    }
    const auto it = doc.find("sdkDetails");
    if (it == doc.end() || !it->is_string()) {
        error = "has no \"sdkDetails\" text";
        return false;
    }
    out.sdkDetails = it->get<std::string>();
    return true;
}

std::vector<std::string> SdkReportWrapper::Entries() const {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= sdkDetails.size()) {
        // For "a;;b" the ends are 1, 2 and 4: "a" is kept, the empty middle skipped, "b" kept, and
        // start 5 ends the loop.
        const size_t end = std::min(sdkDetails.find(';', start), sdkDetails.size());
        if (end > start) out.push_back(sdkDetails.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool SdkReporter::ReportIfNeeded() {
    const std::string& version = Application::Version();
    if (Prefs::GetString(kReportedVersionKey) == version) return false;
    if (!Content::Exists(kResourcePath)) return false;
    std::string text, error;
    SdkReportWrapper wrapper;
    if (!Content::ReadText(kResourcePath, text, error) || !SdkReportWrapper::FromJson(text, wrapper, error)) {
        Log::Warning("SDK report: {} {}; nothing is reported", kResourcePath, error);
        return false;
    }
    for (const std::string& entry : wrapper.Entries()) GameAnalytics::NewDesignEvent(entry);
    Prefs::SetString(kReportedVersionKey, version);
    return true;
}

}  // namespace kl
