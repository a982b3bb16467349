#pragma once
// Reports the list of SDKs in the build to the game-analytics service once per app version, as
// design events. The list is the text resource "SdkReport-Android": a JSON wrapper whose one field
// `sdkDetails` holds the entries separated by ";".

#include <string>
#include <vector>

namespace kl {

struct SdkReportWrapper {
    std::string sdkDetails;

    std::string ToJson() const;
    /// False with `error` when the text is not such a wrapper.
    static bool FromJson(const std::string& text, SdkReportWrapper& out, std::string& error);
    /// The non-empty entries.
    std::vector<std::string> Entries() const;
};

class SdkReporter {
public:
    static constexpr const char* kResourcePath = "resources/SdkReport-Android.txt";
    static constexpr const char* kReportedVersionKey = "GASDKDetailsEntry";

    /// Sends the list unless this version already did; true when it was sent now.
    static bool ReportIfNeeded();
};

}  // namespace kl
