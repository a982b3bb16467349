#pragma once
/// The encrypted save store of UI element states: one master record in memory, loaded from
/// `uif.styx` in the data directory on first use and written back after every scene load (the
/// boot scene excepted) and, when switched on, after every change. No failure reaches the
/// caller: load and write catch everything and log it through ULog.
///
/// The store's data is static (one store per process); the component only carries the scene-load
/// listening. Every static operation first makes sure a controller exists.

#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "uif/OnDoAnythingFunc.h"
#include "uif/UIFSaveData.h"

namespace kl {

class UIFSaveController final : public Behaviour {
public:
    static constexpr const char* kObjectName = "uif_obj";

    /// Loads the file if no record is in memory; none if loading failed.
    static std::shared_ptr<UIFMasterSave> SaveData();
    /// Re-reads the file and replaces the record in memory. True when a record was loaded.
    static bool LoadDataFromDevice();
    /// Encrypts the record and replaces the file atomically. True when the file was written.
    static bool WriteDataToDevice();
    static void OnModifyInternalData(const std::string& uniqueKey,
                                     std::shared_ptr<UIFStateInfoInternal> data);
    static void SetWriteOnModification(bool write);
    static void SetDataWritingOnLevelLoad(bool write);
    /// Creates the persistent "uif_obj" carrying a controller if none is live (needs a running engine).
    static void CreateModuleIfReq();

    /// Where the store lives: the data directory's "uif" + ".styx".
    static std::string FilePath();
    /// Forgets the record in memory; the next `SaveData` loads the file again.
    static void DiscardLoadedData();

    /// The one controller (a later copy destroys itself, so it is never found).
    static inline Published<UIFSaveController> instance;
    static inline bool writeOnEveryModification = false;
    static inline OnDoAnythingFunc OnWriteToDevice;
    static inline OnDoAnythingFunc OnLoadFromDevice;

    bool registered = false;
    bool writeOnSceneLoad = true;

    void DeclareImplementations(Implementations& out) override { out.Add<UIFSaveController>(this); }
    void Awake() override;
    void OnDestroy() override;

private:
    void OnSceneLoaded(Scene* scene);

    static inline std::shared_ptr<UIFMasterSave> saveData;
    ListenerId sceneListener_ = 0;
};

}  // namespace kl
