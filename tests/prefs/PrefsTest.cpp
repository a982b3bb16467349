/*
 * Exercises the key-value store through its static interface over three backends: plain memory,
 * one that records the calls it gets, and the SQLite file in a scratch directory. A last test
 * checks the memory allocator given to SQLite. The store is shared by the whole process, so the
 * tests that use it close it at the end, and closing is also how they simulate a restart: the next
 * read or write opens it again. Tests that need a process to die or to lose its rights fork a
 * child, and they close the store first so that the child opens a connection of its own.
 */
#include "platform/prefs/Prefs.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/prefs/SqliteMemory.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

class PrefsMemory : public ::testing::Test {
protected:
    // The backend is chosen before the first access, so these tests don't open the database file.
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
    // The defaults passed here differ from the stored values, so a write that was lost cannot pass
    // as a successful read.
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
    // The 7 stored earlier is gone: a key holds one value with one type, not one value per type.
    EXPECT_EQ(Prefs::GetInt("i", -1), -1);
    EXPECT_EQ(Prefs::GetString("i"), "now text");
}

TEST_F(PrefsMemory, DeleteKeyAndDeleteAllRemoveFromMemoryAndBackend) {
    Prefs::SetInt("a", 1);
    Prefs::SetInt("b", 2);
    EXPECT_TRUE(Prefs::DeleteKey("a"));
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_TRUE(Prefs::HasKey("b"));
    // HasKey answers for the store, so the backend's own entries are inspected too; otherwise a
    // delete that stopped in the store would go unnoticed. The cast gives null for any other
    // backend, and the assertion stops the test before that is dereferenced.
    auto* backend = dynamic_cast<MemoryPrefsBackend*>(Prefs::Backend());
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->Entries().count("a"), 0u);
    EXPECT_TRUE(Prefs::DeleteAll());
    EXPECT_FALSE(Prefs::HasKey("b"));
    EXPECT_TRUE(backend->Entries().empty());
    EXPECT_TRUE(Prefs::Save());
}

// Records what the store asks of its backend; Put fails for the key "refused".
class RecordingBackend final : public PrefsBackend {
public:
    // Keeps a reference, so the test's vector has to outlive the backend, whose ownership passes
    // to the store.
    explicit RecordingBackend(std::vector<std::string>& calls) : calls_(calls) {}
    std::map<std::string, PrefsValue, std::less<>> LoadAll() override { return {}; }
    bool Put(std::string_view key, const PrefsValue&, std::string& error) override {
        calls_.push_back("put " + std::string(key));
        if (key != "refused") return true;
        // The text set here is what the test later looks for in the log, which shows that the
        // backend's reason is passed on.
        error = "refused by the test";
        return false;
    }
    bool Remove(std::string_view key, std::string&) override {
        // The comma operator drops the result of emplace_back and returns true, so a removal is
        // recorded and reported as successful.
        return calls_.emplace_back("remove " + std::string(key)), true;
    }
    bool RemoveAll(std::string&) override { return calls_.emplace_back("remove all"), true; }
    bool Flush(std::string&) override { return true; }
    bool Begin(std::string&) override { return calls_.emplace_back("begin"), true; }
    bool Commit(std::string&) override { return calls_.emplace_back("commit"), true; }
    void Rollback() override { calls_.push_back("rollback"); }
    std::string Describe() const override { return "recording"; }

private:
    std::vector<std::string>& calls_;
};

TEST(PrefsBatch, ChangesCommitOnceAtTheOutermostEndOrAllRollBack) {
    using Calls = std::vector<std::string>;
    Calls calls;
    Prefs::UseBackend(std::make_unique<RecordingBackend>(calls));
    {
        Prefs::Batch outer;
        Prefs::SetInt("a", 1);
        {
            Prefs::Batch inner;
            Prefs::SetInt("b", 2);
            // The inner batch reports success, yet it adds no "commit" of its own to the list;
            // that comes from the outer one.
            EXPECT_TRUE(inner.Commit());
        }
        Prefs::DeleteKey("a");
        EXPECT_TRUE(outer.Commit());
    }
    // Two nested batches give one "begin" and one "commit", with the removal in its place among
    // the puts.
    EXPECT_EQ(calls, (Calls{"begin", "put a", "put b", "remove a", "commit"}));

    // One refused change: what came before is rolled back, nothing after reaches the backend,
    // and the batch reports the failure; the values still read back for the session.
    calls.clear();
    LogCapture log;
    // Starts as true so that the false checked below can only have come from Commit.
    bool committed = true;
    {
        Prefs::Batch batch;
        Prefs::SetInt("c", 3);
        EXPECT_FALSE(Prefs::SetInt("refused", 4));
        // The backend would accept "d"; it is refused because the batch has already failed, and so
        // no "put d" appears in the calls.
        EXPECT_FALSE(Prefs::SetInt("d", 5));
        committed = batch.Commit();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(calls, (Calls{"begin", "put c", "put refused", "rollback"}));
    EXPECT_TRUE(log.Contains("refused by the test"));
    EXPECT_EQ(Prefs::GetInt("d"), 5);

    // The next batch starts clean.
    calls.clear();
    {
        // No Commit is called here: leaving the scope ends the batch and commits it, as the
        // recorded calls show.
        Prefs::Batch batch;
        Prefs::SetInt("e", 6);
    }
    EXPECT_EQ(calls, (Calls{"begin", "put e", "commit"}));
    // There is no fixture to close the store after this test, so it does so itself.
    Prefs::Close();
}

class PrefsDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        Application::SetPersistentDataPath(dir.Path() + "/data");
        // Drops whatever an earlier test left open, so that the next access uses the path just
        // set. The "data" directory is not made here, because one test checks the mode it is
        // created with and another puts a file in its place.
        Prefs::Close();
    }
    void TearDown() override { Prefs::Close(); }
    std::string DbPath() const { return dir.Path() + "/data/" + Prefs::kFileName; }
    // As a member it is destroyed after TearDown, so the store is closed before the scratch
    // directory object goes.
    test::ScratchDir dir;
};

TEST_F(PrefsDatabase, ValuesSurviveReopeningAndKeysAreData) {
    // Keys that would change a statement if they were pasted into SQL.
    const std::string nasty = "x'); DROP TABLE prefs; --";
    Prefs::SetInt("curLevelNum", 12);
    Prefs::SetInt("_GAME_SETTING_SOUNDS_ON_", -1);
    Prefs::SetFloat("interval", 30.25f);
    // A whole number is the hard case for a float: without its type in the file it could come back
    // as the integer 3. Both floats here are exact in binary, so they can be compared for
    // equality.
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

    // Closing after the delete makes the next two checks read the file, so a delete that only
    // cleared memory would fail.
    Prefs::DeleteAll();
    Prefs::Close();
    EXPECT_FALSE(Prefs::HasKey("curLevelNum"));
    EXPECT_FALSE(Prefs::HasKey(nasty));
}

TEST_F(PrefsDatabase, KeysAddedDeletedAndAddedAgainReadBackAfterReopening) {
    // More new keys than the store keeps entries for ahead, some deleted and their entries taken
    // again by other keys, short and long.
    std::vector<std::string> keys;
    // Every third key is short, such as "key3"; the others are 60 equal letters and the index. The
    // letter repeats after 26, so 2 and 28 both use 'c', and the number at the end keeps their
    // keys apart.
    for (int i = 0; i < 100; ++i)
        keys.push_back(i % 3 == 0 ? "key" + std::to_string(i)
                                  : std::string(60, char('a' + i % 26)) + std::to_string(i));
    for (size_t i = 0; i < keys.size(); ++i) Prefs::SetInt(keys[i], static_cast<int>(i));
    for (size_t i = 0; i < keys.size(); i += 2) Prefs::DeleteKey(keys[i]);
    // After the three passes, multiples of 4 hold strings, the other even indexes are absent and
    // odd ones keep their integer: 4 reads "again …", 6 is missing and 5 is still 5.
    for (size_t i = 0; i < keys.size(); i += 4) Prefs::SetString(keys[i], "again " + keys[i]);
    Prefs::SetFloat("fresh", 2.5f);

    // The same checks run first on the open store and then on what was written to the file, so a
    // difference between the two shows up under its own trace.
    for (bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "this session");
        if (reopened) Prefs::Close();
        for (size_t i = 0; i < keys.size(); ++i) {
            // Tested before the even case, since multiples of 4 are even as well but were added
            // again.
            if (i % 4 == 0) {
                EXPECT_EQ(Prefs::GetString(keys[i]), "again " + keys[i]) << keys[i];
                EXPECT_EQ(Prefs::GetInt(keys[i], -1), -1) << "a string now";
            } else if (i % 2 == 0) {
                EXPECT_FALSE(Prefs::HasKey(keys[i])) << keys[i];
            } else {
                EXPECT_EQ(Prefs::GetInt(keys[i], -1), static_cast<int>(i)) << keys[i];
            }
        }
        EXPECT_EQ(Prefs::GetFloat("fresh"), 2.5f);
        EXPECT_FALSE(Prefs::HasKey("")) << "no entry made ahead is ever a key";
    }
}

TEST_F(PrefsDatabase, DamagedDatabaseIsKeptAsideAndAFreshStoreStarts) {
    struct Damage {
        const char* name;
        void (*apply)(const std::string& path);
    };
    const Damage damages[] = {
        {"not a database",
         [](const std::string& path) { test::ScratchDir::Write(path, std::string(8192, 'z')); }},
        {"trashed schema page",
         [](const std::string& path) {
             std::string bytes = test::ScratchDir::Read(path);
             ASSERT_GT(bytes.size(), 4096u);
             // SQLite's file header takes the first 100 bytes and is left intact, so the file
             // still presents itself as a database while the rest of its first 4096 bytes is junk.
             // The size check above keeps the loop inside the string.
             for (size_t i = 100; i < 4096; ++i) bytes[i] = static_cast<char>(0xA5);
             test::ScratchDir::Write(path, bytes);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Prefs::Close();
        // Clears the files of the previous case; its set-aside database would otherwise break the
        // count of exactly one below. The store is closed first, so no open file is removed.
        for (const auto& name : dir.Find("")) std::filesystem::remove_all(dir / name);
        Prefs::SetInt("coins", 5);
        Prefs::Close();  // folds the journal into the file
        damage.apply(DbPath());
        // Taken after the damage and before the store opens the file, to compare with the copy set
        // aside.
        const std::string damagedBytes = test::ScratchDir::Read(DbPath());

        LogCapture log;
        EXPECT_EQ(Prefs::GetInt("coins", -1), -1);  // opens: fresh store
        EXPECT_TRUE(log.Contains("is damaged"));
        // Collects the set-aside databases by name and leaves out their -wal and -shm companions,
        // so the count below is one per damaged database whether or not those exist.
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
        EXPECT_EQ(test::ScratchDir::Read(aside[0]), damagedBytes);  // kept as it was, not deleted

        // The replacement must be a working store on disk, not just an empty one: 9 has to survive
        // a close.
        Prefs::SetInt("coins", 9);
        Prefs::Close();
        EXPECT_EQ(Prefs::GetInt("coins"), 9);
    }
}

TEST_F(PrefsDatabase, UnusableDataDirectoryFallsBackToMemoryAndSaysSo) {
    test::ScratchDir::Write(dir.Path() + "/data", "a file where the directory should be");
    LogCapture log;
    // The write counts as successful although it lives in memory for this session, unlike a write
    // to a read-only database, which returns false.
    EXPECT_TRUE(Prefs::SetInt("coins", 3));
    EXPECT_EQ(Prefs::GetInt("coins"), 3);
    EXPECT_EQ(Prefs::Backend()->Describe(), "memory");
    EXPECT_TRUE(log.Contains("is not a directory"));
    EXPECT_TRUE(log.Contains("will not be kept"));
}

TEST_F(PrefsDatabase, ABatchLandsWholeOrNotAtAll) {
    // A writer process stops right after its batch ended, or in the middle of it.
    for (const bool ended : {true, false}) {
        SCOPED_TRACE(ended ? "batch ended" : "stopped inside the batch");
        // Puts all three back to 1, because the first pass leaves them at 2. The close that
        // follows matters too: an SQLite connection must not be carried across a fork.
        for (const char* key : {"a", "b", "c"}) Prefs::SetInt(key, 1);
        Prefs::Close();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Log::SetMinimumLevel(LogLevel::Off);
            Prefs::Batch batch;
            Prefs::SetInt("a", 2);
            Prefs::SetInt("b", 2);
            Prefs::SetInt("c", 2);
            // Without this call the batch is still open at the exit below. Its destructor, which
            // would commit it, does not run, so the parent must find the old values.
            if (ended) batch.Commit();
            ::_exit(0);  // no destructors: the process simply ends here
        }
        int status = 0;
        // Waits for the child to end before the parent opens the database, so the reads see its
        // final state.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const int expected = ended ? 2 : 1;
        EXPECT_EQ(Prefs::GetInt("a"), expected);
        EXPECT_EQ(Prefs::GetInt("b"), expected);
        EXPECT_EQ(Prefs::GetInt("c"), expected);
        Prefs::Close();
    }
}

TEST_F(PrefsDatabase, IntegersBeyondTheIntRangeReadAsTheNearestInt) {
    // Any write would do: it creates the file and the table that the plain INSERT below relies on.
    Prefs::SetInt("seed", 1);  // makes the database
    Prefs::Close();
    struct Case {
        const char* key;
        sqlite3_int64 stored;
        int read;
        bool warned;
    };
    // The first two lie outside int: 4294967298 reads as 2147483647, and -1099511627776 as
    // -2147483648. INT_MAX and INT_MIN themselves fit, so they must come back unchanged and
    // without a warning.
    const Case cases[] = {
        {"curLevelNum", (sqlite3_int64{1} << 32) + 2, INT_MAX, true},  // once cut to 2
        {"_COIN_", -(sqlite3_int64{1} << 40), INT_MIN, true},
        {"top", INT_MAX, INT_MAX, false},
        {"bottom", INT_MIN, INT_MIN, false},
        {"plain", 7, 7, false},
    };
    // The rows go in through SQLite directly, which allows values wider than the int that GetInt
    // returns.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO prefs (key, kind, value) VALUES (?1, 0, ?2)", -1, &insert,
                                 nullptr),
              SQLITE_OK);
    for (const Case& c : cases) {
        // SQLITE_STATIC tells SQLite not to copy the text, which works because the keys are string
        // literals that outlive the statement.
        sqlite3_bind_text(insert, 1, c.key, -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, c.stored);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // A statement that has been stepped must be reset before new values can be bound for the
        // next row.
        sqlite3_reset(insert);
    }
    // Comes before the close, since sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(insert);
    sqlite3_close(db);

    // Set up before the first read, which opens the store, so a warning is caught whether it is
    // given while loading or while reading.
    LogCapture log(LogLevel::Warning);
    for (const Case& c : cases) {
        EXPECT_EQ(Prefs::GetInt(c.key), c.read) << c.key;
        // Compares in both directions: a missing warning fails, and so does one for a value that
        // fits.
        EXPECT_EQ(log.Contains("\"" + std::string(c.key) + "\" holds"), c.warned) << c.key;
    }
}

TEST_F(PrefsDatabase, TheDatabaseAndItsJournalAreTheUsersOnly) {
    Prefs::SetInt("coins", 1);
    // The store stays open here on purpose: closing it folds the journal into the database, and
    // the -wal file would be gone.
    for (const std::string& file : {DbPath(), DbPath() + "-wal"}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

// Runs `check` in a child process that cannot write where it is not allowed to: as root, which
// writes through any mode, the child becomes "nobody" first. Returns what the child reported.
std::string RunWithoutPrivileges(const std::function<std::string()>& check) {
    int fds[2];
    // Failures to set up come back as text, so a caller that expects an empty report fails instead
    // of passing unchecked.
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(fds[0]);
        std::string report;
        // The order matters: groups and group id go first, because after setuid the process no
        // longer has the right to change them.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            report = "skip: cannot give up root";
        else
            report = check();
        (void)!::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[512];
    // Reads until end of file, which arrives once the child exits, because the parent has closed
    // its own writing end. Reading before waiting also keeps a long report from blocking the child
    // on a full pipe.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that died from a signal may have reported nothing, which would look like success
    // without this text.
    if (!WIFEXITED(status)) report += " (the check crashed)";
    return report;
}

TEST_F(PrefsDatabase, AStoreThatCannotBeWrittenIsReadAndSaysNothingWillBeSaved) {
    struct Case {
        const char* name;
        mode_t directory, file;
        bool journalLeft;  // the last writer was killed: the newest values are only in the journal
    };
    const Case cases[] = {
        {"read-only directory", 0555, 0644, false},
        {"read-only file", 0755, 0444, false},
        {"read-only directory and file, journal left by a kill", 0555, 0444, true},
    };
    const std::string data = dir.Path() + "/data";
    // The child may be "nobody": it must reach the scratch directory and own the data.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::Close();
        ::chmod(data.c_str(), 0700);
        std::filesystem::remove_all(data);
        Prefs::SetInt("curLevelNum", 7);
        Prefs::SetString("name", "kept");
        Prefs::Close();  // folds the journal into the file
        if (c.journalLeft) {
            const pid_t writer = ::fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                // The database file still holds 7 after this; the 8 is in the journal, which the
                // exit leaves beside it.
                Prefs::SetInt("curLevelNum", 8);
                ::_exit(0);  // no close, no checkpoint
            }
            ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
            ASSERT_TRUE(std::filesystem::exists(DbPath() + "-wal"));
        }
        // Reading 7 in the last case would mean that the journal was ignored.
        const int expectedLevel = c.journalLeft ? 8 : 7;
        if (::geteuid() == 0) {
            // As root the check runs as user 65534, so the files are handed to that user. Mode
            // 0755 lets just the owner write, and without this the "read-only file" case would
            // have a read-only directory as well.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
                ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        }
        // Covers the journal files too where a case has left them, not just the database.
        for (const auto& entry : std::filesystem::directory_iterator(data))
            ASSERT_EQ(::chmod(entry.path().c_str(), c.file), 0);
        ASSERT_EQ(::chmod(data.c_str(), c.directory), 0);
        const std::string before = test::ScratchDir::Read(DbPath());
        const auto names = [&] {
            std::set<std::string> out;
            for (const auto& entry : std::filesystem::directory_iterator(data))
                out.insert(entry.path().filename());
            return out;
        };
        const std::set<std::string> namesBefore = names();

        // The child works on a copy of this process's memory, so the captured variables are
        // readable there, but a test failure recorded in it would be lost. Problems are therefore
        // gathered as text and checked by the parent.
        const std::string report = RunWithoutPrivileges([&]() -> std::string {
            LogCapture log(LogLevel::Warning);
            std::string problems;
            if (Prefs::GetInt("curLevelNum") != expectedLevel)
                problems += "level read as " + std::to_string(Prefs::GetInt("curLevelNum")) + "; ";
            if (Prefs::GetString("name") != "kept") problems += "name lost; ";
            if (!log.Contains("nothing will be saved")) problems += "no warning; ";
            if (log.Count(LogLevel::Error) != 0) problems += "an error: " + log.Lines()[0].second + "; ";
            // The write has to return false, since it is not saved, and still be readable for the
            // session, as the next check shows.
            if (Prefs::SetInt("curLevelNum", 9)) problems += "a write reported as saved; ";
            if (Prefs::GetInt("curLevelNum") != 9) problems += "the write does not read back; ";
            Prefs::Close();
            return problems;
        });
        if (report.rfind("skip:", 0) == 0) GTEST_SKIP() << report;
        EXPECT_EQ(report, "");
        ::chmod(data.c_str(), 0700);
        // Equal bytes show that the refused 9 did not reach the file and, in the last case, that
        // the journal was not folded into it.
        EXPECT_EQ(test::ScratchDir::Read(DbPath()), before);
        EXPECT_EQ(names(), namesBefore);  // nothing made beside it either
    }
    Prefs::Close();
}

TEST(SqliteMemory, BlocksKeepTheirSizeAndContentAcrossReuseGrowthAndThreads) {
    // The checks below go through SQLite's public functions and hold with either allocator.
    sqlite_memory::Install();  // in use unless SQLite already started (or a sanitizer build)
    // Sizes on both sides of the size classes' edges and of the largest pooled block.
    for (const int size : {1, 63, 64, 65, 1023, 1024, 1025, 5000}) {
        SCOPED_TRACE(size);
        for (int round = 0; round < 2; ++round) {  // the second round takes the freed blocks
            auto* p = static_cast<unsigned char*>(sqlite3_malloc(size));
            ASSERT_NE(p, nullptr);
            // An allocator may round a request up, so the block has to be at least as large as
            // asked, not equal.
            EXPECT_GE(sqlite3_msize(p), static_cast<sqlite3_uint64>(size));
            // The pattern i * 7, cut to a byte, repeats only after 256 positions, so shifted or
            // lost content is noticed: index 37 gives 259, stored as 3.
            for (int i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(i * 7);
            // Tripling makes the block outgrow its old size, for example 64 to 192. After success
            // the old pointer must not be used, so the rest works on the new one.
            auto* grown = static_cast<unsigned char*>(sqlite3_realloc(p, size * 3));
            ASSERT_NE(grown, nullptr);
            EXPECT_GE(sqlite3_msize(grown), static_cast<sqlite3_uint64>(size * 3));
            // Counts matching bytes, so a damaged block gives one failure and not thousands.
            int same = 0;
            for (int i = 0; i < size; ++i) same += grown[i] == static_cast<unsigned char>(i * 7);
            EXPECT_EQ(same, size);
            // A block freed on another thread goes to that thread's lists.
            if (round == 0)
                std::thread([grown] { sqlite3_free(grown); }).join();
            else
                sqlite3_free(grown);
        }
    }
}

}  // namespace
}  // namespace kl
