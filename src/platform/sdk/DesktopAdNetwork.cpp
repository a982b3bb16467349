/*
 * Acts as an ad network inside the game, drawing its own test creatives as UI objects and
 * reporting the same kinds of events for them: loads, displays, clicks, revenue, rewards. Load and
 * show requests mostly set a slot's state and due time; Update then moves initialization, loads,
 * the banner and the full-screen ad forward by the clock. Post collects reports in posted_, and
 * the end of Update hands them to the caller's queue, so a click or a Show is heard of at the next
 * Update. One full-screen ad can be up at a time, tracked by showing_ and screen_.
 */
#include "platform/sdk/DesktopAdNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include <fmt/format.h>

#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace kl {

namespace {

// Splits 0xRRGGBB into channels from 0 to 1: 0xFFD23F gives 255, 210 and 63, each divided by 255.
constexpr Color Hex(uint32_t rgb, float alpha = 1) {
    return Color(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                 float(rgb & 0xFF) / 255.0f, alpha);
}

const Color kBadge = Hex(0xFFD23F);
const Color kInk = Hex(0x1B2233);
const Color kCaption = Hex(0xB9C3DA);
const Color kPlay = Hex(0x2ECC71);
const Color kShadow(0, 0, 0, 0.35f);

// The one clock behind all due times and countdowns here, so stored times can be compared with
// each other.
double Now() {
    return Time::RealtimeSinceStartup();
}

GameObject* Box(Transform* parent, const char* name, Vector2 anchor, Vector2 position, Vector2 size,
                Color color) {
    GameObject* go = GameObject::Create(name, parent);
    RectTransform::AddPinned(go, anchor, position, size);
    go->AddComponent<Image>()->color = color;
    return go;
}

Text* Label(Transform* parent, const char* name, Vector2 anchor, Vector2 position, Vector2 size,
            const std::string& text, int fontSize, Color color, FontStyle style = FontStyle::Bold,
            TextAnchor alignment = TextAnchor::MiddleCenter) {
    GameObject* go = GameObject::Create(name, parent);
    RectTransform::AddPinned(go, anchor, position, size);
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    t->fontStyle = style;
    t->alignment = alignment;
    return t;
}

Button* PushButton(Transform* parent, const char* name, Vector2 anchor, Vector2 position, Vector2 size,
                   Color color, const std::string& label, int fontSize, Color labelColor) {
    GameObject* go = Box(parent, name, anchor, position, size, color);
    auto* button = go->AddComponent<Button>();
    Text* text = Label(go->GetTransform(), "Label", {0.5f, 0.5f}, {0, 0}, size, label, fontSize, labelColor);
    // Labels in kInk get a fully transparent shadow; every other colour gets kShadow.
    text->shadowColor = labelColor == kInk ? Color(0, 0, 0, 0) : kShadow;
    return button;
}

// The yellow mark every test creative carries in its corner.
void TestAdBadge(Transform* parent, Vector2 anchor, Vector2 position, Vector2 size, int fontSize) {
    GameObject* badge = Box(parent, "Test Ad Badge", anchor, position, size, kBadge);
    Label(badge->GetTransform(), "Label", {0.5f, 0.5f}, {0, 0}, size, "TEST AD", fontSize, kInk);
}

// The two creatives the network serves: a puzzle game (interstitials) and a garden game (rewarded).
struct Creative {
    const char* id;
    const char* title;
    const char* tagline;
    const char* shortTitle;
    Color backdrop, card, sky, titleColor;
    Color tiles[5];
};

const Creative kCreatives[] = {
    {"kl-test-puzzle-pier",
     "PUZZLE PIER",
     "Match three by the sea",
     "Puzzle Pier",
     Hex(0x121A30),
     Hex(0xFFB347),
     Hex(0x6EC6FF),
     Hex(0xFFFFFF),
     {Hex(0xFF5C6C), Hex(0x3D8BFF), Hex(0x39C86A), Hex(0xFFD23F), Hex(0xA46BFF)}},
    {"kl-test-sky-garden",
     "SKY GARDEN",
     "Grow a garden in the clouds",
     "Sky Garden",
     Hex(0x0F2A24),
     Hex(0x7ED9A3),
     Hex(0x9FD8FF),
     Hex(0xFFFFFF),
     {Hex(0x2FA35B), Hex(0x57C27A), Hex(0xFF8FB1), Hex(0xFFE066), Hex(0xFFFFFF)}},
};

// Everything except Rewarded takes the first entry, so a banner's creative id also comes from the
// puzzle game.
const Creative& CreativeFor(AdFormat format) {
    return kCreatives[format == AdFormat::Rewarded ? 1 : 0];
}

// UpdateBanner compares the shown line with this one to see whether the choice has changed since
// the banner was built.
const char* BannerLine(bool personalised) {
    return personalised ? kCreatives[0].tagline : "Non-personalised test ad";
}

std::string ConsentLine(bool personalised) {
    return personalised ? "Personalised ad" : "Non-personalised ad";
}

// The creative's artwork: a sky band with the title, and a field of tiles below it.
void Artwork(Transform* card, const Creative& c, AdFormat format) {
    GameObject* sky = GameObject::Create("Sky", card);
    auto* skyRect = sky->AddComponent<RectTransform>();
    // The band is stretched over the top 44% of the card, with no extra size: about 546 of the
    // 1240 units BuildFullscreen gives it.
    skyRect->anchorMin = {0, 0.56f};
    skyRect->anchorMax = {1, 1};
    skyRect->sizeDelta = {0, 0};
    sky->AddComponent<Image>()->color = c.sky;
    if (format == AdFormat::Rewarded) {
        // Clouds with a garden on them.
        Box(sky->GetTransform(), "Cloud", {0.28f, 0.25f}, {0, 0}, {300, 70}, Hex(0xFFFFFF));
        Box(sky->GetTransform(), "Cloud Top", {0.28f, 0.25f}, {20, 55}, {180, 60}, Hex(0xFFFFFF));
        Box(sky->GetTransform(), "Cloud", {0.74f, 0.3f}, {0, 0}, {260, 60}, Hex(0xFFFFFF, 0.9f));
        Box(sky->GetTransform(), "Sprout", {0.28f, 0.25f}, {-60, 95}, {24, 90}, c.tiles[0]);
        Box(sky->GetTransform(), "Leaf", {0.28f, 0.25f}, {-85, 130}, {50, 30}, c.tiles[1]);
        Box(sky->GetTransform(), "Bloom", {0.28f, 0.25f}, {60, 130}, {60, 60}, c.tiles[2]);
    } else {
        // A sun over the sea.
        Box(sky->GetTransform(), "Sun", {0.78f, 0.45f}, {0, 0}, {130, 130}, Hex(0xFFE066));
        Box(sky->GetTransform(), "Sea", {0.5f, 0}, {0, 45}, {900, 90}, Hex(0x2F80ED));
        Box(sky->GetTransform(), "Wave", {0.5f, 0}, {0, 95}, {900, 14}, Hex(0xBFE3FF));
    }
    Text* title =
        Label(sky->GetTransform(), "Title", {0.5f, 0.8f}, {0, 0}, {880, 150}, c.title, 104, c.titleColor);
    title->shadowColor = Color(0, 0, 0, 0.3f);
    title->shadowOffset = {0, -8};

    // A 5 × 3 field of tiles, the game's board, between the tagline and the button.
    constexpr float kTile = 100, kGap = 16;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col) {
            // Moving one column shifts the colour by two and one row by one, modulo five, so no
            // two touching tiles share an index: row 0 runs 0, 2, 4, 1, 3 and row 1 runs 1, 3, 0,
            // 2, 4.
            const Color& color = c.tiles[(row + col * 2) % 5];
            // Steps of 116 put the columns at -232 to 232 and the rows at 116, 0 and -116 around
            // the centre, which is then raised by 410.
            const Vector2 at{(col - 2) * (kTile + kGap), (1 - row) * (kTile + kGap)};
            Box(card, "Tile", {0.5f, 0}, at + Vector2{0, 410}, {kTile, kTile}, color);
        }
    Label(card, "Tagline", {0.5f, 0.56f}, {0, -50}, {860, 70}, c.tagline, 48, kInk, FontStyle::Normal);
}

}  // namespace

DesktopAdNetwork::DesktopAdNetwork(DesktopAdNetworkConfig config) : config_(config), rng_(config.seed) {
    interstitial_.format = AdFormat::Interstitial;
    rewarded_.format = AdFormat::Rewarded;
}

// The overlay outlives scene changes and its buttons call back into this object, so it has to go
// with the network. It is switched off first because a destroyed object can stay pending for a
// while.
DesktopAdNetwork::~DesktopAdNetwork() {
    if (!Engine::HasCurrent()) return;
    if (GameObject* go = overlay_.Get(); go && !go->IsPendingDestroy()) {
        go->SetActive(false);
        Destroy(go);
    }
}

void DesktopAdNetwork::Initialize(const std::string& /*sdkKey*/) {
    // The test network needs no key; a second call reports the same answer again.
    if (initializing_) return;
    // Update gives the answer once initializedAt_ has passed. Calls during the wait don't restart
    // it; a call after the answer clears initialized_ and waits anew.
    initializing_ = true;
    initialized_ = false;
    initializedAt_ = Now() + config_.initializeSeconds;
}

void DesktopAdNetwork::CreateBanner(const std::string& adUnitId, const BannerOptions& options) {
    // A different unit takes the place of the old one and loses its wish to be shown. Creating the
    // same unit again keeps wanted, so that banner comes back by itself once loaded.
    if (!banner_.unitId.empty() && banner_.unitId != adUnitId) HideBanner(banner_.unitId);
    banner_.unitId = adUnitId;
    banner_.options = options;
    banner_.state = State::Loading;
    banner_.due = Now() + config_.loadSeconds;
    banner_.displayed = false;
    if (GameObject* view = banner_.view.Get()) Destroy(view);
    banner_.view = nullptr;
    // Built now and kept hidden, so the frame that first shows it builds nothing.
    BuildBanner(consent_);
    // BuildBanner leaves the view active; UpdateBanner switches it on when the banner is both
    // loaded and wanted.
    if (GameObject* view = banner_.view.Get()) view->SetActive(false);
}

// Only records the wish, so it may come before the load is done. A unit other than the one last
// created is ignored.
void DesktopAdNetwork::ShowBanner(const std::string& adUnitId) {
    if (adUnitId == banner_.unitId) banner_.wanted = true;
}

void DesktopAdNetwork::HideBanner(const std::string& adUnitId) {
    if (adUnitId != banner_.unitId) return;
    banner_.wanted = false;
    // Clearing this makes the next showing count as a new one, with its own RevenuePaid event.
    banner_.displayed = false;
    if (GameObject* view = banner_.view.Get()) view->SetActive(false);
}

bool DesktopAdNetwork::BannerVisible() const {
    GameObject* view = banner_.view.Get();
    return view && view->ActiveInHierarchy();
}

// Starts a load unless the slot is showing, or already loading or holding this unit. Asking for
// another unit drops what the slot was loading or holding and starts the wait again.
void DesktopAdNetwork::Load(Slot& slot, const std::string& unitId) {
    if (slot.state == State::Showing) return;  // the next one loads once this one is closed
    if (slot.state == State::Loading && slot.unitId == unitId) return;
    if (slot.state == State::Ready && slot.unitId == unitId) {
        // Already holds one: answers loaded again.
        Post(AdEventKind::Loaded, slot.format, unitId, Served{slot.personalised, 0});
        return;
    }
    slot.unitId = unitId;
    slot.state = State::Loading;
    slot.due = Now() + config_.loadSeconds;
}

// Decides how a finished wait ends; no value means the ad loaded. Update doesn't ask while fill is
// Off, so such loads simply stay pending.
std::optional<AdErrorInfo> DesktopAdNetwork::LoadOutcome() {
    switch (config_.fill) {
        case AdFill::Fill:
            return std::nullopt;
        case AdFill::NoFill:
            return AdErrorInfo{AdErrorCode::kNoFill, "No fill"};
        case AdFill::Offline:
            return AdErrorInfo{AdErrorCode::kNoNetwork, "The test network is set offline"};
        case AdFill::Random:
            // With randomLoadFailure at 0.3, a draw of 0.3 or more loads and a lower one goes on
            // to pick an error.
            if (rng_.Value() >= config_.randomLoadFailure) return std::nullopt;
            switch (rng_.Range(0, 4)) {
                case 0:
                    return AdErrorInfo{AdErrorCode::kNoFill, "No fill"};
                case 1:
                    return AdErrorInfo{AdErrorCode::kNoNetwork, "The test network lost its connection"};
                case 2:
                    return AdErrorInfo{AdErrorCode::kUnableToPrecache, "Unable to precache the creative"};
                // Takes every draw other than 0, 1 and 2.
                default:
                    return AdErrorInfo{AdErrorCode::kUnspecified, "Unspecified error"};
            }
        case AdFill::Off:
            break;
    }
    return std::nullopt;
}

void DesktopAdNetwork::FillInfo(AdInfo& info, AdFormat format, const std::string& unitId,
                                Served served) const {
    info.adUnitId = unitId;
    info.format = format;
    info.networkName = kMediationName;
    // Cleared and appended to, not replaced, so the string keeps its room. The result looks like
    // "kl-test-sky-garden-3".
    info.creativeId.clear();
    fmt::format_to(std::back_inserter(info.creativeId), "{}-{}", CreativeFor(format).id, served.creative);
    info.personalised = served.personalised;
    info.revenue = format == AdFormat::Banner         ? config_.bannerRevenue
                   : format == AdFormat::Interstitial ? config_.interstitialRevenue
                                                      : config_.rewardedRevenue;
}

void DesktopAdNetwork::Post(AdEventKind kind, AdFormat format, const std::string& unitId,
                            std::optional<Served> served, std::optional<AdErrorInfo> error) {
    // Filled in place in a kept record, so a report copies its texts into room it already has.
    AdEvent& e = posted_.Add(served.has_value());
    e.kind = kind;
    e.format = format;
    e.adUnitId = unitId;
    if (served) FillInfo(*e.info, format, unitId, *served);
    // Assigned even when empty, since a reused record could still carry the error of an earlier
    // event.
    e.error = std::move(error);
    if (kind == AdEventKind::ReceivedReward) e.reward = {"coins", 1};
}

// Either puts the slot's ad on screen or posts DisplayFailed. The first two refusals leave the
// slot as it was and carry no ad info, because no ad was used.
void DesktopAdNetwork::Show(Slot& slot, const std::string& unitId) {
    if (showing_) {
        Post(AdEventKind::DisplayFailed, slot.format, unitId, std::nullopt,
             AdErrorInfo{AdErrorCode::kFullscreenAdAlreadyShowing, "Another full-screen ad is showing"});
        return;
    }
    if (!slot.Ready(unitId)) {
        Post(AdEventKind::DisplayFailed, slot.format, unitId, std::nullopt,
             AdErrorInfo{AdErrorCode::kUnspecified, "No ad is loaded"});
        return;
    }
    const Served info{slot.personalised, slot.creative};
    // The fill mode is tested first, so the other modes draw no random number here.
    if (config_.fill == AdFill::Random && rng_.Value() < config_.randomDisplayFailure) {
        slot.state = State::Empty;  // the ad is spent either way
        Post(AdEventKind::DisplayFailed, slot.format, unitId, info,
             AdErrorInfo{AdErrorCode::kUnspecified, "The creative failed to play"});
        return;
    }
    // While this state lasts, Load ignores the slot. CloseFullscreen ends it.
    slot.state = State::Showing;
    showing_ = &slot;
    BuildFullscreen(slot);
    Post(AdEventKind::Displayed, slot.format, unitId, info);
    Post(AdEventKind::RevenuePaid, slot.format, unitId, info);
}

// Reads the clock once, so every step of one call judges by the same moment. Events posted since
// the last call come first in posted_, ahead of the ones added here.
void DesktopAdNetwork::Update(AdEventQueue& queue) {
    const double now = Now();
    if (initializing_ && now >= initializedAt_) {
        initializing_ = false;
        initialized_ = true;
        queue.PostInitialized(AdSdkConfiguration{config_.consentRegion});
    }
    // With fill Off, loads are never answered and a waiting banner isn't shown, but an ad already
    // on screen still runs and closes below.
    if (config_.fill != AdFill::Off) {
        for (Slot* slot : {&interstitial_, &rewarded_}) {
            if (slot->state != State::Loading || now < slot->due) continue;
            if (std::optional<AdErrorInfo> error = LoadOutcome()) {
                // A failed full-screen load is not retried here; the slot waits for another Load
                // call.
                slot->state = State::Empty;
                Post(AdEventKind::LoadFailed, slot->format, slot->unitId, std::nullopt, std::move(error));
            } else {
                slot->state = State::Ready;
                // Consent is fixed at the moment of loading; a later change doesn't alter an ad
                // the slot already holds.
                slot->personalised = consent_;
                // Numbers the slot's ads as they load, starting at 1, so each one's events carry
                // their own creative id.
                ++slot->creative;
                Post(AdEventKind::Loaded, slot->format, slot->unitId, Served{consent_, slot->creative});
            }
        }
        UpdateBanner(now);
    }
    UpdateFullscreen(now);
    queue.TakeAll(posted_);
}

void DesktopAdNetwork::UpdateBanner(double now) {
    BannerSlot& b = banner_;
    if (b.state == State::Loading && now >= b.due) {
        if (std::optional<AdErrorInfo> error = LoadOutcome()) {
            Post(AdEventKind::LoadFailed, AdFormat::Banner, b.unitId, std::nullopt, std::move(error));
            // The state stays Loading, so the banner tries again by itself: a failure at 10 s with
            // a retry time of 5 s is tried again from 15 s on. Each failure posts its own event.
            b.due = now + config_.bannerRetrySeconds;
        } else {
            b.state = State::Ready;
            b.personalised = consent_;
            Post(AdEventKind::Loaded, AdFormat::Banner, b.unitId, Served{consent_, 1});
        }
    }
    // The displayed flag stops this part after the first pass, so revenue is posted once per
    // showing and not once per frame.
    if (b.state != State::Ready || !b.wanted || b.displayed) return;
    // The view can vanish with the overlay while the banner is loading or hidden, so it is built
    // again if needed.
    if (!b.view) BuildBanner(b.personalised);
    // The view was built with the consent known at creation; the load may have finished under a
    // different one.
    if (Text* line = b.line.Get(); line && line->text != BannerLine(b.personalised))
        line->text = BannerLine(b.personalised);
    if (GameObject* view = b.view.Get()) view->SetActive(true);
    b.displayed = true;
    Post(AdEventKind::RevenuePaid, AdFormat::Banner, b.unitId, Served{b.personalised, 1});
}

// Runs the countdown of the ad on screen and closes it. In screen_, doneAt is 0 until the
// countdown ends and then holds that moment, so the ending steps happen once.
void DesktopAdNetwork::UpdateFullscreen(double now) {
    if (!showing_) return;
    ScreenState& s = screen_;
    if (!s.root) {
        // The overlay went with its scene (engine shutdown, a test's reset): the ad is over.
        s.closeRequested = true;
    }
    const double elapsed = now - s.shownAt;
    if (showing_->format == AdFormat::Interstitial) {
        const double left = config_.interstitialCloseAfter - elapsed;
        if (s.doneAt == 0 && left <= 0) {
            s.doneAt = now;
            if (GameObject* close = s.closeButton.Get()) close->SetActive(true);
            // The countdown's box lies over the button: it goes, or it would take the presses.
            if (Text* t = s.countdown.Get()) t->GetGameObject()->Parent()->SetActive(false);
        } else if (s.doneAt == 0) {
            // Rounded up, so 4.2 seconds left reads "5" and the count doesn't show 0 while there
            // is still time to wait.
            if (Text* t = s.countdown.Get()) t->text = std::to_string(int(std::ceil(left)));
        }
    } else {
        // The lower bound keeps the division below from dividing by zero when the configured time
        // is zero or negative.
        const double duration = std::max(0.01f, config_.rewardedSeconds);
        if (Image* bar = s.progress.Get()) bar->fillAmount = float(std::min(1.0, elapsed / duration));
        // This comes before the close test at the end: a press on Close in the same frame the time
        // runs out still earns the reward, and the reward is reported ahead of Hidden. Closed
        // earlier, the ad posts no reward.
        if (s.doneAt == 0 && elapsed >= duration) {
            s.doneAt = now;
            if (Text* t = s.countdown.Get()) t->text = "Reward earned \u2713";
            Post(AdEventKind::ReceivedReward, AdFormat::Rewarded, showing_->unitId,
                 Served{showing_->personalised, showing_->creative});
        } else if (s.doneAt == 0) {
            if (Text* t = s.countdown.Get())
                t->text = "Reward in " + std::to_string(int(std::ceil(duration - elapsed))) + " s";
        }
    }
    // A negative setting leaves the ad up until Close is pressed; zero closes it in the same call
    // that finishes the countdown.
    if (s.doneAt != 0 && config_.closeByItselfAfter >= 0 && now - s.doneAt >= config_.closeByItselfAfter)
        s.closeRequested = true;
    if (s.closeRequested) CloseFullscreen();
}

// Needs an ad on screen, since showing_ is dereferenced at once. The reference keeps the slot
// within reach for the Hidden event after showing_ is cleared.
void DesktopAdNetwork::CloseFullscreen() {
    Slot& slot = *showing_;
    showing_ = nullptr;
    // The ad is used up; another Load is needed before the next Show.
    slot.state = State::Empty;
    if (GameObject* root = screen_.root.Get()) {
        // Switched off first, so the ad disappears now even if its destruction is carried out
        // later.
        root->SetActive(false);
        Destroy(root);
    }
    screen_ = {};
    Post(AdEventKind::Hidden, slot.format, slot.unitId, Served{slot.personalised, slot.creative});
}

GameObject* DesktopAdNetwork::FullscreenView() const {
    return showing_ ? screen_.root.Get() : nullptr;
}

// Null while an interstitial still counts down, because its button exists but is switched off.
GameObject* DesktopAdNetwork::CloseButton() const {
    GameObject* close = showing_ ? screen_.closeButton.Get() : nullptr;
    return close && close->ActiveSelf() ? close : nullptr;
}

// ---- pictures ---------------------------------------------------------------------------------------

Transform* DesktopAdNetwork::OverlayRoot() {
    // Banner and full-screen ads share this root. One that is pending destruction is passed over
    // and replaced, so new views aren't attached to a dying parent.
    if (GameObject* go = overlay_.Get(); go && !go->IsPendingDestroy()) return go->GetTransform();
    GameObject* root = GameObject::Create("Ad Overlay");
    root->AddComponent<RectTransform>();
    root->AddComponent<Canvas>()->sortingOrder = kSortingOrder;
    root->AddComponent<CanvasScaler>();
    // Keeps the overlay, and the banner on it, through scene changes.
    DontDestroyOnLoad(root);
    overlay_ = root;
    return root->GetTransform();
}

// Builds the view from banner_'s unit and options, which therefore have to be set first, and
// leaves it active in banner_.view.
void DesktopAdNetwork::BuildBanner(bool personalised) {
    constexpr float kHeight = 170;
    GameObject* view = GameObject::Create("Banner Ad", OverlayRoot());
    auto* rect = view->AddComponent<RectTransform>();
    const BannerPosition p = banner_.options.position;
    const bool top =
        p == BannerPosition::TopLeft || p == BannerPosition::TopCenter || p == BannerPosition::TopRight;
    const bool middle =
        p == BannerPosition::Centered || p == BannerPosition::CenterLeft || p == BannerPosition::CenterRight;
    // Serves as both anchor and pivot, so the bar grows inward from its edge: at the top, 1 makes
    // it hang down from the upper border.
    const float y = top ? 1.0f : middle ? 0.5f : 0.0f;
    // An adaptive test banner spans the width wherever it sits.
    rect->anchorMin = {0, y};
    rect->anchorMax = {1, y};
    rect->pivot = {0.5f, y};
    rect->sizeDelta = {0, kHeight};
    view->AddComponent<Image>()->color = banner_.options.backgroundColor;
    auto* press = view->AddComponent<Button>();
    // Copied into the listeners, so a click names the unit this view was built for even after
    // banner_ has moved on to another.
    const std::string unit = banner_.unitId;
    press->onClick.AddListener([this, unit] {
        Post(AdEventKind::Clicked, AdFormat::Banner, unit, Served{banner_.personalised, 1});
    });

    Transform* t = view->GetTransform();
    // The stripe marks the side facing the game: the lower edge of a top banner, the upper edge of
    // the others. The offset of 3 is half its height.
    Box(t, "Edge", {0.5f, top ? 0.0f : 1.0f}, {0, top ? 3.0f : -3.0f}, {1080, 6}, kBadge);
    TestAdBadge(t, {0, 0.5f}, {95, 0}, {150, 60}, 30);
    const Creative& c = kCreatives[0];
    GameObject* icon = Box(t, "Icon", {0, 0.5f}, {255, 0}, {116, 116}, c.card);
    // Tiles 44 wide at offsets of 26 leave a gap of 8 between them.
    Box(icon->GetTransform(), "Tile", {0.5f, 0.5f}, {-26, 26}, {44, 44}, c.tiles[0]);
    Box(icon->GetTransform(), "Tile", {0.5f, 0.5f}, {26, 26}, {44, 44}, c.tiles[1]);
    Box(icon->GetTransform(), "Tile", {0.5f, 0.5f}, {-26, -26}, {44, 44}, c.tiles[2]);
    Box(icon->GetTransform(), "Tile", {0.5f, 0.5f}, {26, -26}, {44, 44}, c.tiles[3]);
    Label(t, "Title", {0, 0.5f}, {590, 28}, {500, 60}, c.shortTitle, 46, Hex(0xFFFFFF), FontStyle::Bold,
          TextAnchor::MiddleLeft);
    banner_.line = Label(t, "Line", {0, 0.5f}, {590, -30}, {500, 50}, BannerLine(personalised), 30, kCaption,
                         FontStyle::Normal, TextAnchor::MiddleLeft);
    Button* play = PushButton(t, "Play", {1, 0.5f}, {-125, 0}, {190, 96}, kPlay, "PLAY", 40, Hex(0xFFFFFF));
    play->onClick.AddListener([this, unit] {
        Post(AdEventKind::Clicked, AdFormat::Banner, unit, Served{banner_.personalised, 1});
    });
    banner_.view = view;
}

void DesktopAdNetwork::BuildFullscreen(const Slot& slot) {
    const Creative& c = CreativeFor(slot.format);
    const bool rewarded = slot.format == AdFormat::Rewarded;
    GameObject* root = GameObject::Create(rewarded ? "Rewarded Ad" : "Interstitial Ad", OverlayRoot());
    root->AddComponent<RectTransform>()->Stretch();
    // The backdrop takes every press: nothing of the game reacts while the ad is up.
    root->AddComponent<Image>()->color = c.backdrop;
    Transform* t = root->GetTransform();
    // Clears the previous ad's state, above all doneAt and closeRequested; a leftover value would
    // finish or close the new ad at once.
    screen_ = {};
    screen_.root = root;
    screen_.shownAt = Now();

    TestAdBadge(t, {0, 1}, {130, -90}, {200, 76}, 38);
    // The click listener gets copies of these, so it keeps reporting this ad whatever happens to
    // the slot.
    const std::string unit = slot.unitId;
    const AdFormat format = slot.format;
    const bool personalised = slot.personalised;
    const int creative = slot.creative;

    GameObject* card = Box(t, "Card", {0.5f, 0.5f}, {0, 40}, {900, 1240}, c.card);
    Artwork(card->GetTransform(), c, format);
    Button* cta = PushButton(card->GetTransform(), "Call To Action", {0.5f, 0}, {0, 110}, {560, 140}, kPlay,
                             rewarded ? "GET IT FREE" : "PLAY FREE", 56, Hex(0xFFFFFF));
    // A click is only reported; the ad stays up and its countdown goes on.
    cta->onClick.AddListener([this, unit, format, personalised, creative] {
        Post(AdEventKind::Clicked, format, unit, Served{personalised, creative});
    });

    // The close button: an interstitial's appears after its countdown, a rewarded ad's is always there.
    Button* close =
        PushButton(t, "Close", {1, 1}, {-100, -100}, {120, 120}, Hex(0xFFFFFF, 0.92f), "\u2715", 64, kInk);
    close->onClick.AddListener([this] {
        // Only asks for the close. UpdateFullscreen carries it out, so the button isn't torn down
        // inside its own press and a reward due in that frame is posted first.
        if (showing_) screen_.closeRequested = true;
    });
    screen_.closeButton = close->GetGameObject();
    if (rewarded) {
        GameObject* pill = Box(t, "Countdown", {0.5f, 1}, {0, -100}, {460, 90}, Color(0, 0, 0, 0.45f));
        screen_.countdown = Label(
            pill->GetTransform(), "Label", {0.5f, 0.5f}, {0, 0}, {460, 90},
            "Reward in " + std::to_string(int(std::ceil(config_.rewardedSeconds))) + " s", 42, Hex(0xFFFFFF));
        GameObject* track = Box(t, "Progress", {0.5f, 0}, {0, 250}, {900, 26}, Color(1, 1, 1, 0.2f));
        GameObject* fill = GameObject::Create("Fill", track->GetTransform());
        fill->AddComponent<RectTransform>()->Stretch();
        auto* bar = fill->AddComponent<Image>();
        bar->color = kBadge;
        bar->type = ImageType::Filled;
        bar->fillMethod = FillMethod::Horizontal;
        // Starts empty; UpdateFullscreen fills it in proportion to the time passed, up to 1.
        bar->fillAmount = 0;
        screen_.progress = bar;
    } else {
        // The countdown box built next has the same place and size as this button. When the time
        // is up, UpdateFullscreen swaps the two.
        close->GetGameObject()->SetActive(false);
        GameObject* wait = Box(t, "Countdown", {1, 1}, {-100, -100}, {120, 120}, Color(0, 0, 0, 0.45f));
        screen_.countdown =
            Label(wait->GetTransform(), "Label", {0.5f, 0.5f}, {0, 0}, {120, 120},
                  std::to_string(int(std::ceil(config_.interstitialCloseAfter))), 56, Hex(0xFFFFFF));
    }
    Label(t, "Caption", {0.5f, 0}, {0, 170}, {1000, 50},
          std::string(rewarded ? "Rewarded" : "Interstitial") + " \u00B7 " + kMediationName, 34, kCaption,
          FontStyle::Normal);
    Label(t, "Consent", {0.5f, 0}, {0, 115}, {1000, 46}, ConsentLine(personalised), 30, Hex(0x8A96B2),
          FontStyle::Normal);
}

}  // namespace kl
