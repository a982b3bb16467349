#pragma once
// The player's A/B variant: drawn once per install by weight, stored, and read back on every later
// launch. The variant named for the evaluated test sets `enableMetaFeatures` and, once the
// analytics services are up, the game-analytics custom dimension.

#include <string>
#include <vector>

#include "platform/assets/Fields.h"
#include "platform/core/Component.h"
#include "platform/core/Implementers.h"
#include "platform/routine/Routine.h"

namespace kl {

struct AbVariant {
    std::string variantName;
    int variantProbability = 0;  // a weight
    bool enableMetaFeatures = false;
    static void Describe(FieldBuilder<AbVariant>& b);
};

struct AbGroup {
    std::string abGroupName;
    bool iOSEnabled = false;
    bool androidEnabled = false;
    std::vector<AbVariant> abVariants;
    bool IsActive() const { return androidEnabled; }
    static void Describe(FieldBuilder<AbGroup>& b);
};

class AbManager final : public Behaviour {
public:
    static constexpr const char* kFirstInstalledVersion = "firstInstalledVersion";

    bool abTestingEnabled = false;
    bool includeExistingUsers = false;
    std::vector<AbGroup> abGroups;
    std::string _preferenceNamePrefix = "AssignedGroup_";
    std::string _currentTestName = "TestA_MetaFeatures";
    bool enableMetaFeatures = false;

    /// The one instance (null before it is made).
    static inline Published<AbManager> instance;
    static AbManager* Instance() { return instance.Get(); }

    /// The variant of the named test: the stored one, else (for a new player, or every player with
    /// includeExistingUsers) a weighted draw that is stored. Null when testing is off, the test is
    /// unknown or not enabled here, the stored name is no longer a variant, or the player is excluded.
    const AbVariant* GetCurrentAbVariant(const std::string& testName);

    void Awake() override;
    void Start() override;
    void DeclareImplementations(Implementations& out) override { out.Add<AbManager>(this); }

private:
    Routine ReportDimension(std::string variantName);
    bool duplicate_ = false;
};

}  // namespace kl
