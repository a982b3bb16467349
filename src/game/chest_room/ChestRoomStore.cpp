/*
 * Reads and writes the chest loop's preference entries: a clamped key count, the mark of a level
 * key taken, and an open room as one line of text. Save writes what Serialise builds and Load
 * hands that text to Parse, so the two must agree on the order of the fields.
 */
#include "game/chest_room/ChestRoomStore.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"

namespace kl {

int ChestKeyStore::GetChestKeyCount() {
    return std::clamp(Prefs::GetInt(Chest_Number_PlayerPref_Key, 0), 0, kMaxKeys);
}

void ChestKeyStore::SetChestKeyCount(int keyNum) {
    Prefs::SetInt(Chest_Number_PlayerPref_Key, std::clamp(keyNum, 0, kMaxKeys));
}

int ChestKeyStore::AddPickedKey() {
    // With 3 keys held, min(4, 3) leaves 3, and the level's key is still marked as taken.
    const int keys = std::min(GetChestKeyCount() + 1, kMaxKeys);
    Prefs::Batch batch;
    SetChestKeyCount(keys);
    Prefs::SetInt(kLastKeyEatenKey, 1);
    return keys;
}

bool ChestKeyStore::LastKeyEaten() {
    return Prefs::GetInt(kLastKeyEatenKey, 0) != 0;
}

int ChestRoomRecord::OpenedCount() const {
    return std::popcount(opened);
}

// "1 keys opened clicks specials best cart id": the version first, the product id last.
std::string ChestRoomRecord::Serialise() const {
    std::ostringstream out;
    // Chests 0 and 2 open give opened = 5, so a coin-only room with 1 key left and 2 clicks starts
    // "1 1 5 2 0 0 0". The id comes last because it may hold spaces.
    out << 1 << ' ' << keys << ' ' << opened << ' ' << clicks << ' ' << specials << ' ' << (bestGiven ? 1 : 0)
        << ' ' << (isItCart ? 1 : 0) << ' ' << prizeID;
    return out.str();
}

std::optional<ChestRoomRecord> ChestRoomRecord::Parse(const std::string& text, std::string& error) {
    std::istringstream in(text);
    // Read wide, so a negative or too large number fails the range check instead of wrapping when
    // it is narrowed below.
    long long version = 0, keys = 0, opened = 0, clicks = 0, specials = 0, best = 0, cart = 0;
    if (!(in >> version >> keys >> opened >> clicks >> specials >> best >> cart)) {
        error = "expected seven numbers";
        return std::nullopt;
    }
    if (version != 1) {
        error = "unknown version " + std::to_string(version);
        return std::nullopt;
    }
    const auto inRange = [](long long v, long long lo, long long hi) { return v >= lo && v <= hi; };
    if (!inRange(keys, 0, 1 << 20) || !inRange(opened, 0, UINT32_MAX) || !inRange(clicks, 0, 1 << 20) ||
        !inRange(specials, 0, 1 << 20) || !inRange(best, 0, 1) || !inRange(cart, 0, 1)) {
        error = "a number out of range";
        return std::nullopt;
    }
    ChestRoomRecord r;
    r.keys = static_cast<int>(keys);
    r.opened = static_cast<uint32_t>(opened);
    r.clicks = static_cast<int>(clicks);
    r.specials = static_cast<int>(specials);
    r.bestGiven = best == 1;
    r.isItCart = cart == 1;
    in >> std::ws;
    // Takes the rest of the line, spaces included; with nothing left the id stays empty, which
    // means coins only.
    std::getline(in, r.prizeID);
    return r;
}

std::optional<ChestRoomRecord> ChestRoomRecord::Load() {
    if (!Prefs::HasKey(kKey)) return std::nullopt;
    const std::string text = Prefs::GetString(kKey);
    std::string error;
    auto record = Parse(text, error);
    if (!record) {
        Log::Error("Open chest room in the store ({}) is damaged ({}); kept aside as {}_damaged", kKey, error,
                   kKey);
        Prefs::Batch batch;
        // Moved away from kKey, so the next Load finds no room instead of the same damage. An
        // earlier damaged copy is overwritten.
        Prefs::SetString(std::string(kKey) + "_damaged", text);
        Prefs::DeleteKey(kKey);
    }
    return record;
}

void ChestRoomRecord::Save() const {
    Prefs::SetString(kKey, Serialise());
}

void ChestRoomRecord::Clear() {
    Prefs::DeleteKey(kKey);
}

}  // namespace kl
