#include "services/ads/Singleton.h"

#include <exception>

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Log.h"

namespace kl {

KL_REGISTER_TYPE(PersistentObject, "PersistentObject") {}

void PersistentObject::Awake() {
    GameObject* go = GetGameObject();
    if (!go->Parent()) DontDestroyOnLoad(go);
}

namespace detail {

std::string SingletonName(const std::type_info& type) {
    std::string name = TypeNameOf(type);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

bool AdoptSingleton(Behaviour& self, std::string_view typeName, bool anotherLives) {
    GameObject* go = self.GetGameObject();
    GameObject* holder = nullptr;
    try {
        holder = GameObject::Find(kSingletonHolderName);
        if (!holder) {
            holder = GameObject::Create(kSingletonHolderName);
            holder->AddComponent<PersistentObject>();
        }
        if (go != holder) go->GetTransform()->SetParent(holder->GetTransform(), false);
    } catch (const std::exception& e) {
        Log::Warning("Exception generated while generating object : {}", e.what());
        DontDestroyOnLoad(go->GetTransform()->Root()->GetGameObject());
    }
    // One authored on the holder itself keeps the holder's name, and a duplicate there takes only
    // itself away, not the holder and everything under it.
    if (anotherLives) {
        if (go == holder)
            Destroy(&self);
        else
            Destroy(go);
        return false;
    }
    if (go != holder) go->name = std::string(typeName);
    return true;
}

}  // namespace detail
}  // namespace kl
