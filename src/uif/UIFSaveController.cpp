/*
 * Keeps the UI save record in static memory and moves it to and from an encrypted file. Loading
 * reads, decrypts and parses into a local, and replaces the record in memory once that has
 * succeeded; writing goes the other way and ends in an atomic file replacement. Changes come in
 * through OnModifyInternalData, which loads first if needed, and reach the file at once or with a
 * later write. The component part listens for scene loads and starts such a write one frame later.
 */
#include "uif/UIFSaveController.h"

#include <stdexcept>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/io/Files.h"
#include "uif/Crypto.h"
#include "uif/UIFSetting.h"
#include "uif/ULog.h"

namespace kl {
namespace {

constexpr const char* kNoDataText =
    "No valid UIF save data in the memory, yet the system is trying to write into device. Are you sure you "
    "have "
    "loaded from device in the first place? You must call 'UIFSaveController.LoadDataFromDevice()' before "
    "writing "
    "or actually doing any operation on UIF save data!!";

// Changes made during the rest of the frame in which the scene loaded are still part of this
// write, because the record is turned into JSON after the wait.
Routine WriteNextFrame() {
    co_await NextFrame();
    UIFSaveController::CreateModuleIfReq();
    UIFSaveController::WriteDataToDevice();
}

// A file that cannot be decrypted or parsed is moved aside, so the next load starts a fresh store
// and the old content is still there for recovery (for instance with the right key setting).
void KeepAside(const std::string& path, const std::string& reason) {
    std::string error;
    if (const auto aside = files::MoveAside(path, error))
        Log::Error("UIF save file {} is unreadable ({}); kept it as {}", path, reason, *aside);
    else
        Log::Error("UIF save file {} is unreadable ({}); {}", path, reason, error);
}

}  // namespace

std::string UIFSaveController::FilePath() {
    return Application::PersistentDataPath() + "/" + UIFSetting::UIFFileName + UIFSetting::UIFFileExtension;
}

// The load result is not checked: after a failed load saveData is still null, the caller gets that
// null, and the next call tries the file again. If the failed load moved an unreadable file aside,
// that next call finds no file and returns an empty store.
std::shared_ptr<UIFMasterSave> UIFSaveController::SaveData() {
    CreateModuleIfReq();
    if (!saveData) LoadDataFromDevice();
    return saveData;
}

bool UIFSaveController::LoadDataFromDevice() {
    try {
        CreateModuleIfReq();
        const std::string path = FilePath();
        std::string error;
        bool missing = false;
        const auto text = files::ReadWhole(path, error, &missing);
        std::shared_ptr<UIFMasterSave> loaded;
        // Starts as Authenticated so that a missing file, which never reaches the decryption, does
        // not trigger the rewrite below.
        SaveFormat format = SaveFormat::Authenticated;
        if (text) {
            const std::string& secret = UIFSetting::sharedSecret();
            try {
                loaded = UIFMasterSave::FromJson(Crypto::DecryptStringAES(*text, UIFSetting::encoding, secret,
                                                                          UIFSetting::salt(), &format));
            } catch (const std::exception& e) {
                // Without a key setting the file cannot be judged, so it stays where it is.
                if (!secret.empty()) KeepAside(path, e.what());
                throw;
            }
            if (!loaded) loaded = std::make_shared<UIFMasterSave>();
        } else if (missing) {
            loaded = std::make_shared<UIFMasterSave>();
        } else {
            // A read error other than a missing file ends here. Starting an empty store instead
            // would let the next write replace a file that may still be good.
            throw std::runtime_error(error);
        }
        // Assigned before the event, so a handler that calls SaveData gets the new record and does
        // not start another load.
        saveData = std::move(loaded);
        OnLoadFromDevice.Invoke();
        // A file of the older form, which carries no check against damage, is read this once and
        // written back in the authenticated form.
        if (format == SaveFormat::Unauthenticated && WriteDataToDevice())
            Log::Info("UIF save file {} was in the older unauthenticated form; rewrote it", path);
        return true;
    } catch (const std::exception& e) {
        ULog::PrintError(std::string("Could not read UIF save data from device. Error: ") + e.what());
        return false;
    }
}

bool UIFSaveController::WriteDataToDevice() {
    try {
        CreateModuleIfReq();
        // Refusing here keeps an existing file from being replaced by an empty store when nothing
        // was loaded.
        if (!saveData) {
            std::logic_error failure(kNoDataText);
            ULog::PrintException(failure);
            ULog::PrintError(kNoDataText);
            throw failure;
        }
        const std::string cipherText = Crypto::EncryptStringAES(
            saveData->ToJson(), UIFSetting::encoding, UIFSetting::sharedSecret(), UIFSetting::salt());
        std::string error;
        if (!Application::EnsureDataDirectory(error) ||
            !files::WriteAtomically(FilePath(), cipherText, error))
            throw std::runtime_error(error);
        OnWriteToDevice.Invoke();
        return true;
    } catch (const std::exception& e) {
        ULog::PrintError(std::string("Could not write UIF save data to device. Error: ") + e.what());
        return false;
    }
}

void UIFSaveController::OnModifyInternalData(const std::string& uniqueKey,
                                             std::shared_ptr<UIFStateInfoInternal> data) {
    CreateModuleIfReq();
    if (!data) {
        ULog::PrintWarning("UIF save data: ignored an empty record for key " + uniqueKey);
        return;
    }
    // A change before any load would otherwise have nowhere to go; load first, and drop the
    // change (logged) if the store cannot be read.
    if (!SaveData()) {
        ULog::PrintError(kNoDataText);
        return;
    }
    auto& records = saveData->data;
    bool replaced = false;
    // The match uses the uniqueKey argument, so it has to equal data->uniqueKey; otherwise the
    // next change under that key misses the record and appends another. The first match is
    // replaced in its place, which keeps the order of the records.
    for (auto& record : records) {
        if (record && record->uniqueKey == uniqueKey) {
            record = std::move(data);
            replaced = true;
            break;
        }
    }
    if (!replaced) records.push_back(std::move(data));
    if (writeOnEveryModification) WriteDataToDevice();
}

void UIFSaveController::SetWriteOnModification(bool write) {
    writeOnEveryModification = write;
}

void UIFSaveController::SetDataWritingOnLevelLoad(bool write) {
    CreateModuleIfReq();
    if (UIFSaveController* controller = instance.Get()) controller->writeOnSceneLoad = write;
}

void UIFSaveController::CreateModuleIfReq() {
    if (instance.Get() || !Engine::HasCurrent()) return;
    GameObject* holder = GameObject::Create(kObjectName, SceneManager::Current().PersistentScene());
    holder->AddComponent<UIFSaveController>();
}

void UIFSaveController::DiscardLoadedData() {
    // Changes not yet written are lost from the store. Elements that share a record keep it alive
    // through their own pointer, and a later save by such an element puts it into the reloaded
    // store.
    saveData.reset();
}

void UIFSaveController::Awake() {
    if (UIFSaveController* live = instance.Get(); live && live != this) {
        // A duplicate leaves before it registers, so registered stays false and its OnDestroy
        // removes no listener.
        Destroy(this);
        return;
    }
    DontDestroyOnLoad(GetGameObject());
    Ref<UIFSaveController> self(this);
    sceneListener_ = SceneManager::Current().sceneLoaded.Add([self](Scene* scene, LoadSceneMode) {
        if (UIFSaveController* controller = self.Get()) controller->OnSceneLoaded(scene);
    });
    registered = true;
    writeOnSceneLoad = true;
}

void UIFSaveController::OnDestroy() {
    if (registered && Engine::HasCurrent()) SceneManager::Current().sceneLoaded.Remove(sceneListener_);
    registered = false;
}

void UIFSaveController::OnSceneLoaded(Scene* scene) {
    if (!writeOnSceneLoad || !scene || scene->GetName() == UIFSetting::BootSceneName) return;
    // A write still waiting from an earlier load is dropped: a burst of loads gives one write.
    StopAllRoutines();
    StartRoutine(WriteNextFrame());
}

}  // namespace kl
