/*
 * Assigns the player to one variant of a configured test and applies that variant's settings.
 * Start asks GetCurrentAbVariant for the variant, copies its flag, then leaves a routine waiting
 * to report its name. The assignment lives in Prefs under the prefix plus the group name, so
 * changing either one leads to a new evaluation.
 */
#include "services/analytics/AbManager.h"

#include <cmath>
#include <utility>

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/prefs/Prefs.h"
#include "services/analytics/AnalyticsServices.h"
#include "services/analytics/AppUtils.h"
#include "services/analytics/SdkManager.h"

namespace kl {

void AbVariant::Describe(FieldBuilder<AbVariant>& b) {
    b.Field("variantName", &AbVariant::variantName)
        .Field("variantProbability", &AbVariant::variantProbability,
               [](const int& weight, ReadContext& ctx) {
                   // Zero is allowed and keeps a variant configured without it ever being drawn.
                   if (weight < 0) ctx.Error("must be 0 or more, got " + std::to_string(weight));
               })
        .Field("enableMetaFeatures", &AbVariant::enableMetaFeatures);
}

void AbGroup::Describe(FieldBuilder<AbGroup>& b) {
    b.Field("abGroupName", &AbGroup::abGroupName)
        .Field("iOSEnabled", &AbGroup::iOSEnabled)
        .Field("androidEnabled", &AbGroup::androidEnabled)
        .Field("abVariants", &AbGroup::abVariants);
}

KL_REGISTER_TYPE(AbManager, "AbManager") {
    b.Field("abTestingEnabled", &AbManager::abTestingEnabled)
        .Field("includeExistingUsers", &AbManager::includeExistingUsers)
        .Field("abGroups", &AbManager::abGroups)
        .Field("_preferenceNamePrefix", &AbManager::_preferenceNamePrefix)
        .Field("_currentTestName", &AbManager::_currentTestName)
        .Field("enableMetaFeatures", &AbManager::enableMetaFeatures);
}

void AbManager::Awake() {
    AbManager* live = instance.Get();
    if (live && live != this) {
        // Start checks this flag, so a duplicate waiting to be destroyed neither draws a variant
        // nor reports one.
        duplicate_ = true;
        Destroy(GetGameObject());
        return;
    }
    DontDestroyOnLoad(GetGameObject());
}

void AbManager::Start() {
    if (duplicate_) return;
    const AbVariant* v = GetCurrentAbVariant(_currentTestName);
    if (!v) return;
    enableMetaFeatures = v->enableMetaFeatures;
    StartRoutine(ReportDimension(v->variantName));
}

// The name is taken by value because the routine outlives the call that started it. The wait
// matters because SetCustomDimension01 ignores calls made before game analytics is initialised.
Routine AbManager::ReportDimension(std::string variantName) {
    co_await WaitUntil([] { return SdkManager::Initialized(); });
    GameAnalytics::SetCustomDimension01(variantName);
}

const AbVariant* AbManager::GetCurrentAbVariant(const std::string& testName) {
    if (!abTestingEnabled) return nullptr;
    AbGroup* group = nullptr;
    for (AbGroup& g : abGroups)
        if (g.abGroupName == testName) {
            group = &g;
            break;
        }
    if (!group || !group->IsActive()) return nullptr;

    const std::string key = _preferenceNamePrefix + group->abGroupName;
    if (Prefs::HasKey(key)) {
        const std::string stored = Prefs::GetString(key);
        for (const AbVariant& v : group->abVariants)
            if (v.variantName == stored) return &v;
        // A stored name that matches nothing is not redrawn, and the stored value stays as it was.
        return nullptr;
    }

    const float current = AppUtils::GetApplicationVersion();
    // With no first version stored, the default is the current one, so the player counts as new.
    // The tolerance absorbs float rounding: 1.2 against 1.2 is new, 1.2 against 1.3 is not.
    const bool newPlayer = std::fabs(Prefs::GetFloat(kFirstInstalledVersion, current) - current) < 0.0001f;
    if (!includeExistingUsers && !newPlayer) return nullptr;

    // Each variant's index as often as its weight, shuffled, then one entry drawn.
    std::vector<int> draws;
    // Weights 1 and 3 give the entries 0, 1, 1, 1, so the second variant has three chances in
    // four. The clamp to 0 matters because a negative weight cast to size_t would become a huge
    // count.
    for (size_t i = 0; i < group->abVariants.size(); ++i)
        draws.insert(draws.end(), static_cast<size_t>(std::max(0, group->abVariants[i].variantProbability)),
                     static_cast<int>(i));
    if (draws.empty()) return nullptr;
    const int count = static_cast<int>(draws.size());
    // Each position swaps with itself or a later one. The indexing relies on Range leaving out its
    // upper bound, count.
    for (int i = 1; i < count; ++i)
        std::swap(draws[size_t(i - 1)], draws[size_t(Random::Range(i - 1, count))]);
    const AbVariant& chosen = group->abVariants[size_t(draws[size_t(Random::Range(0, count))])];
    Prefs::SetString(key, chosen.variantName);
    return &chosen;
}

}  // namespace kl
