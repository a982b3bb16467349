#include "platform/prefs/Prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

class PrefsMemory : public ::testing::Test {
protected:
    void SetUp() override { Prefs::UseMemory(); }
    void TearDown() override { Prefs::Close(); }
};

TEST_F(PrefsMemory, AbsentKeysAndOtherTypesReadAsTheDefault) {
    EXPECT_EQ(Prefs::GetInt("_COIN_"), 0);
    EXPECT_EQ(Prefs::GetInt("curLevelNum", 1), 1);
    EXPECT_EQ(Prefs::GetFloat("volume", 0.5f), 0.5f);
    EXPECT_EQ(Prefs::GetString("name", "none"), "none");
    EXPECT_FALSE(Prefs::HasKey("_COIN_"));

    Prefs::SetInt("i", 7);
    Prefs::SetFloat("f", 2.5f);
    Prefs::SetString("s", "text");
    EXPECT_EQ(Prefs::GetInt("i", -1), 7);
    EXPECT_EQ(Prefs::GetFloat("f", -1), 2.5f);
    EXPECT_EQ(Prefs::GetString("s", "x"), "text");
    // Reading a key as another type gives the default, never a converted value.
    EXPECT_EQ(Prefs::GetInt("f", -1), -1);
    EXPECT_EQ(Prefs::GetInt("s", -1), -1);
    EXPECT_EQ(Prefs::GetFloat("i", -1), -1);
    EXPECT_EQ(Prefs::GetString("i", "d"), "d");

    // A Set of another type replaces the value and its type.
    Prefs::SetString("i", "now text");
    EXPECT_EQ(Prefs::GetInt("i", -1), -1);
    EXPECT_EQ(Prefs::GetString("i"), "now text");
}

TEST_F(PrefsMemory, DeleteKeyAndDeleteAllRemoveFromMemoryAndBackend) {
    Prefs::SetInt("a", 1);
    Prefs::SetInt("b", 2);
    EXPECT_TRUE(Prefs::DeleteKey("a"));
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_TRUE(Prefs::HasKey("b"));
    auto* backend = dynamic_cast<MemoryPrefsBackend*>(Prefs::Backend());
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->Entries().count("a"), 0u);
    EXPECT_TRUE(Prefs::DeleteAll());
    EXPECT_FALSE(Prefs::HasKey("b"));
    EXPECT_TRUE(backend->Entries().empty());
    EXPECT_TRUE(Prefs::Save());
}

class PrefsDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        Application::SetPersistentDataPath(dir.Path() + "/data");
        Prefs::Close();
    }
    void TearDown() override { Prefs::Close(); }
    std::string DbPath() const { return dir.Path() + "/data/" + Prefs::kFileName; }
    testing::ScratchDir dir;
};

TEST_F(PrefsDatabase, ValuesSurviveReopeningAndKeysAreData) {
    // Keys that would change a statement if they were pasted into SQL.
    const std::string nasty = "x'); DROP TABLE prefs; --";
    Prefs::SetInt("curLevelNum", 12);
    Prefs::SetInt("_GAME_SETTING_SOUNDS_ON_", -1);
    Prefs::SetFloat("interval", 30.25f);
    Prefs::SetFloat("whole", 3.0f);
    Prefs::SetString("_FirstUnlock_ID_cart", R"({"percents":[0.25,0.5]})");
    Prefs::SetString(nasty, "é and \"quotes\"");
    Prefs::SetInt("gone", 1);
    Prefs::DeleteKey("gone");
    Prefs::Close();

    struct stat st {};
    ASSERT_EQ(::stat((dir.Path() + "/data").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // the data directory is the user's only

    EXPECT_FALSE(Prefs::IsOpen());  // the reads below open the file again
    EXPECT_EQ(Prefs::GetInt("curLevelNum"), 12);
    EXPECT_EQ(Prefs::GetInt("_GAME_SETTING_SOUNDS_ON_"), -1);
    EXPECT_EQ(Prefs::GetFloat("interval"), 30.25f);
    EXPECT_EQ(Prefs::GetFloat("whole"), 3.0f);
    EXPECT_EQ(Prefs::GetInt("whole", -7), -7);  // a float stays a float in the file
    EXPECT_EQ(Prefs::GetString("_FirstUnlock_ID_cart"), R"({"percents":[0.25,0.5]})");
    EXPECT_EQ(Prefs::GetString(nasty), "é and \"quotes\"");
    EXPECT_FALSE(Prefs::HasKey("gone"));

    Prefs::DeleteAll();
    Prefs::Close();
    EXPECT_FALSE(Prefs::HasKey("curLevelNum"));
    EXPECT_FALSE(Prefs::HasKey(nasty));
}

TEST_F(PrefsDatabase, DamagedDatabaseIsKeptAsideAndAFreshStoreStarts) {
    struct Damage {
        const char* name;
        void (*apply)(const std::string& path);
    };
    const Damage damages[] = {
        {"not a database",
         [](const std::string& path) { testing::ScratchDir::Write(path, std::string(8192, 'z')); }},
        {"trashed schema page",
         [](const std::string& path) {
             std::string bytes = testing::ScratchDir::Read(path);
             ASSERT_GT(bytes.size(), 4096u);
             for (size_t i = 100; i < 4096; ++i) bytes[i] = static_cast<char>(0xA5);
             testing::ScratchDir::Write(path, bytes);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Prefs::Close();
        for (const auto& name : dir.Find("")) std::filesystem::remove_all(dir / name);
        Prefs::SetInt("coins", 5);
        Prefs::Close();  // folds the journal into the file
        damage.apply(DbPath());
        const std::string damagedBytes = testing::ScratchDir::Read(DbPath());

        LogCapture log;
        EXPECT_EQ(Prefs::GetInt("coins", -1), -1);  // opens: fresh store
        EXPECT_TRUE(log.Contains("is damaged"));
        const auto aside = [&] {
            std::vector<std::string> out;
            for (const auto& e : std::filesystem::directory_iterator(dir.Path() + "/data"))
                if (const std::string name = e.path().filename().string();
                    name.find(".damaged-") != std::string::npos && !name.ends_with("-wal") &&
                    !name.ends_with("-shm"))
                    out.push_back(e.path().string());
            return out;
        }();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(testing::ScratchDir::Read(aside[0]), damagedBytes);  // kept as it was, not deleted

        Prefs::SetInt("coins", 9);
        Prefs::Close();
        EXPECT_EQ(Prefs::GetInt("coins"), 9);
    }
}

TEST_F(PrefsDatabase, UnusableDataDirectoryFallsBackToMemoryAndSaysSo) {
    testing::ScratchDir::Write(dir.Path() + "/data", "a file where the directory should be");
    LogCapture log;
    EXPECT_TRUE(Prefs::SetInt("coins", 3));
    EXPECT_EQ(Prefs::GetInt("coins"), 3);
    EXPECT_EQ(Prefs::Backend()->Describe(), "memory");
    EXPECT_TRUE(log.Contains("is not a directory"));
    EXPECT_TRUE(log.Contains("will not be kept"));
}

}  // namespace
}  // namespace kl
