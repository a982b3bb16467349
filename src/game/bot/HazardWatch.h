#pragma once
// What the bot knows of the hazards near the train: every part of a kart obstacle that it has seen
// on the stretch of road ahead, where it was on each frame, and from that where it will be. Moving
// parts repeat their motion, so the bot finds each one's period by comparing what it saw with
// itself shifted in time, as a player learns a rhythm by watching it.

#include <deque>
#include <unordered_map>
#include <vector>

#include "game/bot/RoadView.h"
#include "platform/core/Object.h"

namespace kl {

class Collider;

/// One hazard part's place at a frame, around the road point nearest to it: how far along the
/// road, how far to the side of the centre line (to its near edge), and its bottom and top over
/// the road.
struct HazardPlace {
    float along = 0;
    float side = 0;
    float low = 0, high = 0;
    float half = 0;  // its half length along the road
};

class HazardTrack {
public:
    static constexpr int kLongest = 1080;  // frames kept: 18 s, two of the slowest rhythms
    static constexpr int kShortestPeriod = 12;
    static constexpr int kLongestPeriod = kLongest / 2;
    /// A part that has not moved for this long is taken to stay; before, it may be resting.
    static constexpr int kStillAfter = 300;

    void Add(const HazardPlace& place);
    /// Where the part will be `ahead` frames from the last one seen. False when the bot cannot tell
    /// yet: no rhythm has shown and it has not watched the part for long.
    bool Predict(int ahead, HazardPlace& out) const;
    /// Every place seen so far, merged: what the part may cover while its rhythm is unknown.
    HazardPlace Envelope() const;
    int Period() const { return period_; }
    bool Still() const { return still_; }
    int Seen() const { return int(seen_.size()); }
    float LastAlong() const { return seen_.empty() ? 0 : seen_.back().along; }
    int64_t lastSeen = -1;

private:
    void EstimatePeriod();

    std::deque<HazardPlace> seen_;
    // For each shift, the summed squared distance of every seen place to the one that shift
    // earlier, kept up to date as places come and go so that a rhythm costs little to find.
    std::vector<double> mismatch_ = std::vector<double>(kLongestPeriod + 1, 0.0);
    HazardPlace lo_, hi_;   // the box of every place seen, while it may still be still
    HazardPlace envelope_;  // all it has covered since it came in sight
    float envelopeFrom_ = 0, envelopeTo_ = 0;
    int period_ = 0;  // frames; 0 while unknown
    bool still_ = false, moved_ = false;
    int sinceEstimate_ = 0;
};

class HazardWatch {
public:
    /// Looks along the road stretch [from, to] for kart-obstacle parts and notes where each is.
    void Observe(const RoadView& road, float from, float to, int64_t frame);
    void Clear() {
        tracks_.clear();
        parts_.clear();
        nextLook_ = 0;
    }
    const std::unordered_map<ObjectHandle, HazardTrack, ObjectHandleHash>& Tracks() const { return tracks_; }

private:
    std::unordered_map<ObjectHandle, HazardTrack, ObjectHandleHash> tracks_;
    std::vector<Ref<Collider>> parts_;  // every part of the level's obstacles
    int64_t nextLook_ = 0;
};

}  // namespace kl
