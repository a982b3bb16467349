#pragma once
// What the chest loop keeps in the preference store: the keys held, the key of this level taken,
// and the state of a room while it is open, so that a kill at any moment of the room loses no key
// and pays nothing twice. Every change of the room is one batch with what it pays.

#include <cstdint>
#include <optional>
#include <string>

namespace kl {

class ChestKeyStore {
public:
    static constexpr const char* Chest_Number_PlayerPref_Key = "_LuckyChestNum_";
    static constexpr const char* kLastKeyEatenKey = "_Last_Key_Eaten";
    static constexpr int kMaxKeys = 3;

    /// Keys held, 0..3 (a stored value outside is read clamped).
    static int GetChestKeyCount();
    static void SetChestKeyCount(int keyNum);
    /// One more key, capped at three, and this level's key marked as taken; one batch.
    static int AddPickedKey();
    static bool LastKeyEaten();
};

/// A room that is open: its keys left, which chests are open, the reward rule's counters and the
/// prize. Absent while no room is open.
struct ChestRoomRecord {
    static constexpr const char* kKey = "_LuckyChestRoom_";

    int keys = 0;
    uint32_t opened = 0;  // bit i: chest i was tapped open
    int clicks = 0;
    int specials = 0;
    bool bestGiven = false;
    bool isItCart = false;
    std::string prizeID;  // empty: coins only

    int OpenedCount() const;
    bool IsOpened(int chest) const { return chest >= 0 && chest < 32 && (opened >> chest & 1u); }

    std::string Serialise() const;
    /// Null for a text that is not a record; `error` says why.
    static std::optional<ChestRoomRecord> Parse(const std::string& text, std::string& error);

    /// The stored room, if one is open. A damaged record is reported, kept aside under
    /// kKey + "_damaged" and not resumed.
    static std::optional<ChestRoomRecord> Load();
    void Save() const;
    static void Clear();
};

}  // namespace kl
