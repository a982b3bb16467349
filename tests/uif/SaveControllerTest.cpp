/*
 * Drives the static UIF save store against a scratch directory and checks both the data in memory
 * and the file on disk. SaveData loads on first use, or starts an empty store if there is no file;
 * records change through OnModifyInternalData or the shared pointers handed out; WriteDataToDevice
 * encrypts the JSON into the file. A failed load should end in one of two ways: damaged content is
 * kept aside, while an unusable key setting leaves the file where it is. Because store, settings
 * and events are static, DiscardLoadedData and ResetConfiguration separate the tests and the
 * phases within them.
 */
#include "uif/UIFSaveController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/crypto/Cipher.h"
#include "support/ScratchDir.h"
#include "uif/Crypto.h"
#include "uif/UIFSetting.h"
#include "uif/ULog.h"

namespace kl {
namespace {

constexpr const char* kSaveSecret = "Tst6k9";
constexpr const char* kSaveSalt = "TestSalt14chrs";

class UIFSaveStore : public ::testing::Test {
protected:
    // The data path comes first because the save file and the settings file lie under it. Then the
    // keys are set and a store left by an earlier test is dropped. The events are subscribed after
    // that, so the counts hold only what the test itself causes.
    void SetUp() override {
        Application::SetPersistentDataPath(dir.Path());
        std::string error;
        ASSERT_TRUE(UIFSetting::Configure(kSaveSecret, kSaveSalt, error)) << error;
        UIFSaveController::DiscardLoadedData();
        UIFSaveController::SetWriteOnModification(false);
        loads = UIFSaveController::OnLoadFromDevice.Subscribe([this] { ++loadCount; });
        writes = UIFSaveController::OnWriteToDevice.Subscribe([this] { ++writeCount; });
        ULog::SetConsoleOutput(true);
    }
    // The handlers capture this and the events are static, so they must be unsubscribed before the
    // fixture is destroyed.
    void TearDown() override {
        UIFSaveController::OnLoadFromDevice.Unsubscribe(loads);
        UIFSaveController::OnWriteToDevice.Unsubscribe(writes);
        UIFSaveController::DiscardLoadedData();
        UIFSetting::ResetConfiguration();
        ULog::SetConsoleOutput(false);
    }
    std::string File() const { return UIFSaveController::FilePath(); }
    // Decrypts with the test's own keys and without the controller, so a check on the file does
    // not depend on the loading code.
    std::string DecryptFile() const {
        return Crypto::DecryptStringAES(test::ScratchDir::Read(File()), EncodingType::UTF_8, kSaveSecret,
                                        kSaveSalt);
    }
    static std::shared_ptr<UIFStateInfoInternal> Record(const std::string& key, UIFState state) {
        return std::make_shared<UIFStateInfoInternal>(UIFStateInfoInternal{key, state, {}});
    }

    // Declared before engine and therefore destroyed after it, so the directory is still there
    // while the engine goes down.
    test::ScratchDir dir;
    Engine engine;
    OnDoAnythingFunc::Id loads = 0, writes = 0;
    int loadCount = 0, writeCount = 0;
};

TEST_F(UIFSaveStore, FirstAccessWithoutAFileGivesAnEmptyStoreAndNoFile) {
    const auto save = UIFSaveController::SaveData();
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->data.empty());
    // A missing file counts as a load as well: listeners hear of the empty store.
    EXPECT_EQ(loadCount, 1);
    EXPECT_EQ(UIFSaveController::SaveData(), save);  // loaded once
    EXPECT_EQ(loadCount, 1);
    EXPECT_FALSE(test::ScratchDir::Read(File()).size());
    // Nothing here created the controller explicitly; the first access to the data did.
    ASSERT_TRUE(UIFSaveController::instance.Get());
    EXPECT_EQ(UIFSaveController::instance->GetGameObject()->name, "uif_obj");
    // A persistent scene survives scene changes. The writes that follow a scene load depend on
    // this, since the controller must outlive the scene that was replaced.
    EXPECT_TRUE(UIFSaveController::instance->GetGameObject()->GetScene()->IsPersistent());
}

TEST_F(UIFSaveStore, WritesAreEncryptedUserOnlyAndRoundTrip) {
    UIFSaveController::SaveData();
    // A write needs a loaded store, hence the SaveData call before it, even though its result is
    // not used.
    ASSERT_TRUE(UIFSaveController::WriteDataToDevice());
    EXPECT_EQ(DecryptFile(), R"({"data":[]})");
    const crypto::Bytes bytes = crypto::Base64Decode(test::ScratchDir::Read(File()));
    EXPECT_EQ(crypto::Bytes(bytes.begin(), bytes.begin() + 8),
              (crypto::Bytes{'u', 'i', 'f', '2', 0x10, 0, 0, 0}));
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    // The mask removes the file type bits; 0600 lets the owner read and write and gives nobody
    // else access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(dir.Find("uif.styx.tmp").empty());

    UIFSaveController::OnModifyInternalData("tile", Record("tile", UIFState::Selected));
    UIFSaveController::SaveData()->data[0]->nameInfo.push_back({"label", "Café"});  // shared with the store
    const std::string before = test::ScratchDir::Read(File());
    ASSERT_TRUE(UIFSaveController::WriteDataToDevice());
    // A fresh IV alone would make the two files differ. That the record really is in the new one
    // is shown by the reload below.
    EXPECT_NE(test::ScratchDir::Read(File()), before);
    // Two explicit writes. The modification between them adds none, because SetUp switched writing
    // on modification off.
    EXPECT_EQ(writeCount, 2);

    // Without this, SaveData would return the object still in memory and the file would not be
    // read.
    UIFSaveController::DiscardLoadedData();
    const auto loaded = UIFSaveController::SaveData();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->data.size(), 1u);
    EXPECT_EQ(loaded->data[0]->state, UIFState::Selected);
    EXPECT_EQ(loaded->data[0]->nameInfo, (std::vector<StringState>{{"label", "Café"}}));
}

TEST_F(UIFSaveStore, ModifyReplacesAKnownKeyInPlaceAndAppendsANewOne) {
    UIFSaveController::SaveData();
    UIFSaveController::OnModifyInternalData("a", Record("a", UIFState::Normal));
    UIFSaveController::OnModifyInternalData("b", Record("b", UIFState::Locked));
    UIFSaveController::OnModifyInternalData("a", Record("a", UIFState::Selected));
    // The pointer returned is a temporary; the reference stays valid because the store itself
    // holds the object. Do not keep it across DiscardLoadedData.
    const auto& data = UIFSaveController::SaveData()->data;
    // Three calls, two records: the second "a" takes over index 0 and "b" stays at index 1.
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0]->uniqueKey, "a");
    EXPECT_EQ(data[0]->state, UIFState::Selected);
    EXPECT_EQ(data[1]->uniqueKey, "b");
    EXPECT_EQ(writeCount, 0);

    UIFSaveController::SetWriteOnModification(true);
    UIFSaveController::OnModifyInternalData("c", Record("c", UIFState::Hidden));
    // The write has happened by the time the modifying call returns; no frame has to run.
    EXPECT_EQ(writeCount, 1);
    EXPECT_NE(DecryptFile().find(R"("uniqueKey":"c")"), std::string::npos);
}

TEST_F(UIFSaveStore, WriteWithoutALoadedRecordWritesNothing) {
    LogCapture log;
    // Creates the controller without loading anything. A write from this state could replace a
    // save that was never read, so it has to be refused and leave no file.
    UIFSaveController::CreateModuleIfReq();
    EXPECT_FALSE(UIFSaveController::WriteDataToDevice());
    EXPECT_TRUE(log.Contains("You must call 'UIFSaveController.LoadDataFromDevice()' before writing"));
    EXPECT_TRUE(log.Contains("Could not write UIF save data to device. Error: No valid UIF save data"));
    EXPECT_TRUE(test::ScratchDir::Read(File()).empty());
}

TEST_F(UIFSaveStore, UnreadableFilesAreReportedKeptAsideAndAFreshStoreFollows) {
    struct Case {
        const char* name;
        std::string content;
        const char* failure;
    };
    const std::string otherKey =
        Crypto::EncryptStringAES(R"({"data":[]})", EncodingType::UTF_8, "Other9", kSaveSalt);
    // This one decrypts correctly and fails only in the JSON parser, so content counts as
    // unreadable after a good decryption too.
    const std::string notJson =
        Crypto::EncryptStringAES("{data:", EncodingType::UTF_8, kSaveSecret, kSaveSalt);
    crypto::Bytes longPrefix = crypto::Base64Decode(otherKey);
    // Changing the second byte breaks the "uif2" mark, so the data is taken for the older form and
    // its first four bytes for the IV length: 0x75, 0x10, 0x66, 0x32 with the low byte first is
    // 0x32661075, about 845 million bytes, far more than there are.
    longPrefix[1] = 0x10;
    const Case cases[] = {
        {"garbage", "this is not base64 at all", "not a valid Base-64"},
        {"wrong key", otherKey, "failed its authentication check"},
        {"bad length prefix", crypto::Base64Encode(longPrefix), "Did not read byte array properly"},
        {"not JSON", notJson, "parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the save and the copy kept aside by the previous case, so that exactly one copy
        // can be expected below.
        for (const auto& name : dir.Find("uif.styx")) std::filesystem::remove(dir / name);
        UIFSaveController::DiscardLoadedData();
        test::ScratchDir::Write(File(), c.content);
        // The previous case ended with a fresh store, which counted as a load.
        loadCount = 0;

        LogCapture log;
        // The failing access returns null and raises no load event. It also takes the file out of
        // the way, so the access after it finds none and starts empty.
        EXPECT_EQ(UIFSaveController::SaveData(), nullptr);
        EXPECT_EQ(loadCount, 0);
        EXPECT_TRUE(log.Contains(std::string("Could not read UIF save data from device. Error: ")));
        EXPECT_TRUE(log.Contains(c.failure));
        const auto aside = dir.Find("uif.styx.damaged-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(test::ScratchDir::Read(dir / aside[0]), c.content);

        const auto fresh = UIFSaveController::SaveData();
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh->data.empty());
    }
}

TEST_F(UIFSaveStore, EverySingleBitFlipIsRefusedAndKeptAside) {
    UIFSaveController::SaveData();
    ASSERT_TRUE(UIFSaveController::WriteDataToDevice());
    const std::string good = test::ScratchDir::Read(File());
    ASSERT_FALSE(good.empty());

    LogCapture quiet;
    std::vector<std::string> accepted, notKept;
    // The empty store is sealed in 72 bytes, which are 96 Base64 characters, so 768 variants are
    // tried.
    for (size_t byte = 0; byte < good.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = good;
            // The result may be another Base64 character, which changes the decoded bytes, or one
            // outside the alphabet: J (0x4A) with bit 6 flipped is a line feed. Damage to the mark
            // sends the data to the older form, which has no tag; there the mark's bytes, read as
            // a length, go far beyond the data and are refused as well.
            flipped[byte] = static_cast<char>(flipped[byte] ^ (1 << bit));
            const std::string where = std::to_string(byte) + "." + std::to_string(bit);
            test::ScratchDir::Write(File(), flipped);
            UIFSaveController::DiscardLoadedData();
            if (UIFSaveController::SaveData()) accepted.push_back(where);
            const auto aside = dir.Find("uif.styx.damaged-");
            // The copy must hold the flipped text byte for byte. It is removed at the end of the
            // round, so a count other than 1 belongs to this flip.
            if (aside.size() != 1 || test::ScratchDir::Read(dir / aside[0]) != flipped)
                notKept.push_back(where);
            for (const auto& name : aside) std::filesystem::remove(dir / name);
        }
    }
    // The streamed message is evaluated only when the expectation fails, so accepted[0] is not
    // read from an empty vector.
    EXPECT_TRUE(accepted.empty()) << accepted.size() << " flips loaded, the first at " << accepted[0];
    EXPECT_TRUE(notKept.empty()) << notKept.size() << " flips not kept aside, the first at " << notKept[0];

    // A line end after the text, as an editor leaves it, is no damage.
    for (const char* end : {"\n", "\r\n"}) {
        test::ScratchDir::Write(File(), good + end);
        UIFSaveController::DiscardLoadedData();
        EXPECT_TRUE(UIFSaveController::SaveData()) << std::strlen(end);
        EXPECT_TRUE(dir.Find("uif.styx.damaged-").empty());
    }
}

TEST_F(UIFSaveStore, AFileOfTheOlderFormLoadsOnceAndIsRewrittenAuthenticated) {
    // Written by the openssl command line in the older form, with the keys of this test.
    const std::string old =
        test::ScratchDir::Read(std::string(KARTLINE_SOURCE_DIR) + "/tests/uif/fixtures/openssl_written.styx");
    ASSERT_FALSE(old.empty());
    test::ScratchDir::Write(File(), old);
    const auto loaded = UIFSaveController::SaveData();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->data.size(), 1u);
    EXPECT_EQ(loaded->data[0]->uniqueKey, "shop_tile_7");
    // No write was asked for: loading the older form causes this one by itself.
    EXPECT_EQ(writeCount, 1);

    const std::string rewritten = test::ScratchDir::Read(File());
    EXPECT_NE(rewritten, old);
    SaveFormat format = SaveFormat::Unauthenticated;
    // The new file must hold the same JSON as the store that was loaded, so the change of form
    // loses no data.
    EXPECT_EQ(Crypto::DecryptStringAES(rewritten, EncodingType::UTF_8, kSaveSecret, kSaveSalt, &format),
              loaded->ToJson());
    EXPECT_EQ(format, SaveFormat::Authenticated);
    UIFSaveController::DiscardLoadedData();
    ASSERT_TRUE(UIFSaveController::SaveData());
    EXPECT_EQ(writeCount, 1);  // the new form is not written again on load
}

TEST_F(UIFSaveStore, APlantedLinkAtTheOldTemporaryNameIsNotFollowed) {
    const std::string victim = dir / "victim";
    test::ScratchDir::Write(victim, "keep me");
    // Writing to this fixed name would follow the link and overwrite the victim file. The writer
    // therefore has to use another name for its temporary.
    std::filesystem::create_symlink(victim, File() + ".tmp");
    UIFSaveController::SaveData();
    ASSERT_TRUE(UIFSaveController::WriteDataToDevice());
    EXPECT_EQ(test::ScratchDir::Read(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(File() + ".tmp"));
    // Renaming the planted link onto the save file would leave a link here, pointing at the
    // victim.
    EXPECT_FALSE(std::filesystem::is_symlink(File()));
    EXPECT_EQ(DecryptFile(), R"({"data":[]})");
    // Only the link that was planted is left beside the file: no temporary of its own.
    EXPECT_EQ(dir.Find("uif.styx.tmp"), std::vector<std::string>{"uif.styx.tmp"});
}

TEST_F(UIFSaveStore, WithoutAKeySettingTheFileIsLeftAlone) {
    UIFSaveController::SaveData();
    ASSERT_TRUE(UIFSaveController::WriteDataToDevice());
    const std::string good = test::ScratchDir::Read(File());
    // The order matters: the good file is written while the keys are valid, then the keys set by
    // Configure are dropped so that the settings file is consulted. Its secret has five characters
    // where six are required.
    UIFSetting::ResetConfiguration();
    test::ScratchDir::Write(dir / "uif_settings.json", R"({"sharedSecret":"short","salt":"TestSalt14chrs"})");
    UIFSaveController::DiscardLoadedData();

    LogCapture log;
    EXPECT_EQ(UIFSaveController::SaveData(), nullptr);
    EXPECT_TRUE(log.Contains("\"sharedSecret\" must be 6 ASCII letters and digits"));
    EXPECT_TRUE(log.Contains("Invalid shared secret. Did you properly use the UIF setting editor? "));
    EXPECT_FALSE(log.Contains(kSaveSecret));
    // A bad setting says nothing about the state of the file. It must stay in place, unchanged, so
    // that it can still be opened once the right keys are back.
    EXPECT_EQ(test::ScratchDir::Read(File()), good);
    EXPECT_TRUE(dir.Find("uif.styx.damaged-").empty());
}

TEST_F(UIFSaveStore, AMissingKeySettingIsMadeOnceAndKept) {
    UIFSetting::ResetConfiguration();
    LogCapture log;
    // The scratch directory has no settings file, so the first request has to make the keys and
    // store them.
    const std::string secret = UIFSetting::sharedSecret();
    const std::string salt = UIFSetting::salt();
    EXPECT_EQ(secret.size(), 6u);
    EXPECT_EQ(salt.size(), 14u);
    EXPECT_FALSE(log.Contains(secret));
    EXPECT_FALSE(log.Contains(salt));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "uif_settings.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Drops the keys from memory. Equal values afterwards can then only come from the file that
    // was written.
    UIFSetting::ResetConfiguration();
    EXPECT_EQ(UIFSetting::sharedSecret(), secret);
    EXPECT_EQ(UIFSetting::salt(), salt);
}

TEST_F(UIFSaveStore, SceneLoadsWriteOneFrameLaterExceptTheBootScene) {
    auto provider = std::make_shared<CodeSceneProvider>();
    for (const char* name : {"boot", "level1", "level2"}) provider->Add(name, [](Scene&) {});
    engine.Scenes().SetProvider(provider);
    // Creates the controller, which listens for scene loads, and gives it a store; without a store
    // the write would be refused.
    UIFSaveController::SaveData();

    engine.Scenes().LoadScene("boot");
    // Three frames are enough for a write to show: the one for level1 below comes in the second.
    engine.RunFrames(3);
    EXPECT_EQ(writeCount, 0);

    engine.Scenes().LoadScene("level1");
    engine.Frame();  // loaded at the end of this frame
    EXPECT_EQ(writeCount, 0);
    engine.Frame();
    EXPECT_EQ(writeCount, 1);

    // A burst of loads finishing together: each drops the pending write, so one write follows.
    engine.Scenes().LoadScene("level2", LoadSceneMode::Additive);
    engine.Scenes().LoadScene("level1", LoadSceneMode::Additive);
    engine.Frame();
    // level1 is loaded twice and level2 once. The count of 3 proves that both additive loads ended
    // in this one frame, which is the burst that is meant.
    EXPECT_EQ(engine.Scenes().SceneCount(), 3);
    EXPECT_EQ(writeCount, 1);
    engine.RunFrames(3);
    EXPECT_EQ(writeCount, 2);

    UIFSaveController::SetDataWritingOnLevelLoad(false);
    engine.Scenes().LoadScene("level2");
    engine.RunFrames(3);
    EXPECT_EQ(writeCount, 2);
}

TEST_F(UIFSaveStore, ASecondControllerDestroysItselfAndDoesNotListen) {
    UIFSaveController::CreateModuleIfReq();
    UIFSaveController* first = UIFSaveController::instance.Get();
    ASSERT_TRUE(first);
    // Taken after the first controller exists, so its own subscription is already included.
    const size_t listeners = engine.Scenes().sceneLoaded.Count();
    GameObject* other = GameObject::Create("late scene controller");
    Ref<UIFSaveController> second = other->AddComponent<UIFSaveController>();
    // The frame lets the destruction take effect. The Ref then reads as null, where a plain
    // pointer would be left dangling.
    engine.Frame();
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_EQ(UIFSaveController::instance.Get(), first);
    EXPECT_EQ(engine.Scenes().sceneLoaded.Count(), listeners);
}

}  // namespace
}  // namespace kl
