/*
 * Fetches a flat JSON object of settings over HTTP and keeps the last good answer in memory and in
 * a cache file. Values pass through three stages: cached_ holds the last good answer, fetched_
 * waits for activation, and active_ is what Find reads. Fetch serves the cache while it is fresh
 * or sends a request whose reply goes to OnAnswer; either way Finish records the status and calls
 * back. New values reach Find only when Activate is called after a successful fetch.
 */
#include "platform/sdk/RemoteConfigSource.h"

#include "platform/core/Log.h"
#include "platform/io/Files.h"
#include "platform/net/HttpClient.h"

namespace kl {

std::string_view FetchStatusName(FetchStatus status) {
    switch (status) {
        case FetchStatus::NoFetchYet:
            return "no fetch yet";
        case FetchStatus::Pending:
            return "pending";
        case FetchStatus::Success:
            return "success";
        case FetchStatus::Failure:
            return "failure";
        case FetchStatus::Throttled:
            return "throttled";
    }
    return "unknown";
}

namespace {
// A configuration is an object of plain values; anything else is refused whole.
bool ReadValues(const nlohmann::json& doc, RemoteConfigSource::Values& out, std::string& error) {
    if (!doc.is_object()) {
        error = "the answer is not a JSON object";
        return false;
    }
    // Entries are copied as they are checked, so {"a":1,"b":null} leaves "a" in out and still
    // returns false. Callers therefore pass a local map and use it only on success.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it->is_boolean() && !it->is_number() && !it->is_string()) {
            error = "the value of \"" + it.key() + "\" is not a boolean, number or string";
            return false;
        }
        out[it.key()] = *it;
    }
    return true;
}
}  // namespace

RemoteConfigSource::RemoteConfigSource(HttpClient& http, std::string cachePath, Clock wallClock)
    : http_(http), cachePath_(std::move(cachePath)), clock_(std::move(wallClock)) {
    // This restores the cached values, their time and their etag but leaves active_ untouched; a
    // Fetch and an Activate are still needed.
    LoadCache();
}

void RemoteConfigSource::SetEndpoint(std::string url,
                                     std::vector<std::pair<std::string, std::string>> headers,
                                     double timeoutSeconds) {
    if (!url.empty() && !IsHttpUrl(url)) {
        Log::Warning("Remote config: the endpoint is not an http(s) address; the defaults stay in force");
        url.clear();
    }
    url_ = std::move(url);
    // The host is taken from url_, as url has just been moved from.
    host_ = HttpHost(url_);
    headers_ = std::move(headers);
    timeoutSeconds_ = timeoutSeconds;
}

void RemoteConfigSource::Fetch(double cacheExpirationSeconds, std::function<void(FetchStatus)> onDone) {
    if (status_ == FetchStatus::Pending) return;  // one at a time: the one in flight answers
    // A fetchTime_ of 0 means nothing was fetched yet. With a fetch at 1000 and an expiration of
    // 3600, a call at 4000 is served from the cache, while one at 4600 sends a request. On the
    // cached path onDone runs before Fetch returns.
    if (fetchTime_ > 0 && clock_() - fetchTime_ < cacheExpirationSeconds) {
        fetched_ = cached_;
        fetchedNew_ = true;
        Finish(FetchStatus::Success, {}, onDone);
        return;
    }
    if (url_.empty()) {
        Finish(FetchStatus::Failure, "no remote configuration endpoint is set", onDone);
        return;
    }
    HttpRequest request;
    request.url = url_;
    request.headers = headers_;
    request.headers.emplace_back("Accept", "application/json");
    // A 304 reply carries no body, so the etag is sent only when there are cached values to answer
    // with.
    if (!etag_.empty() && !cached_.empty()) request.headers.emplace_back("If-None-Match", etag_);
    request.timeoutSeconds = timeoutSeconds_;
    // Pending is set before Send, so that a reply delivered during Send would not have its final
    // status overwritten.
    status_ = FetchStatus::Pending;
    http_.Send(std::move(request), [this, onDone = std::move(onDone)](const HttpResponse& r) {
        OnAnswer(r.status, r.body, r.Header("etag"), r.error, r.timedOut, onDone);
    });
}

void RemoteConfigSource::OnAnswer(long status, const std::string& body, const std::string& etag,
                                  const std::string& error, bool timedOut,
                                  const std::function<void(FetchStatus)>& onDone) {
    if (status == 304 && !cached_.empty()) {
        // An unchanged configuration starts a new freshness period, and saving it lets the next
        // launch count from now too.
        fetchTime_ = clock_();
        fetched_ = cached_;
        fetchedNew_ = true;
        SaveCache();
        Finish(FetchStatus::Success, {}, onDone);
        return;
    }
    // This has to precede the general range check, which would report 429 as a plain failure.
    if (status == 429) {
        Finish(FetchStatus::Throttled, host_ + " asks to fetch less often (429)", onDone);
        return;
    }
    // Status 0 stands for no HTTP answer at all and takes its text from error; a 503 gives
    // "answered 503". A 304 without cached values also ends here.
    if (status < 200 || status >= 300) {
        Finish(FetchStatus::Failure,
               status ? host_ + " answered " + std::to_string(status)
                      : (timedOut ? "no answer in time: " : "no answer: ") + error,
               onDone);
        return;
    }
    // With exceptions turned off, a parse error yields a discarded value instead of throwing.
    const auto doc = nlohmann::json::parse(body, nullptr, false);
    Values values;
    std::string problem;
    if (doc.is_discarded()) problem = "the answer is not valid JSON";
    if (!problem.empty() || !ReadValues(doc, values, problem)) {
        Finish(FetchStatus::Failure, "the answer from " + host_ + " is malformed: " + problem, onDone);
        return;
    }
    // State changes only after the whole body has passed, so a malformed answer leaves the earlier
    // values and etag alone. The copy comes before the move, which empties values.
    cached_ = values;
    fetched_ = std::move(values);
    fetchedNew_ = true;
    etag_ = etag;
    fetchTime_ = clock_();
    SaveCache();
    Finish(FetchStatus::Success, {}, onDone);
}

void RemoteConfigSource::Finish(FetchStatus status, std::string error,
                                const std::function<void(FetchStatus)>& onDone) {
    // The status is final before onDone runs, so the callback may call Activate or start another
    // Fetch.
    status_ = status;
    error_ = std::move(error);
    if (!error_.empty())
        Log::Info("Remote config: fetch {} ({}); the values in force stay", FetchStatusName(status), error_);
    if (onDone) onDone(status);
}

bool RemoteConfigSource::Activate() {
    if (!fetchedNew_) return false;
    fetchedNew_ = false;
    // A fetch that brought the same values, such as a 304, gives false here even though it
    // succeeded.
    const bool changed = active_ != fetched_;
    active_ = fetched_;
    return changed;
}

const nlohmann::json* RemoteConfigSource::Find(std::string_view key) const {
    // The result points into active_, so use it before the next Activate replaces the map.
    const auto it = active_.find(key);
    return it == active_.end() ? nullptr : &it->second;
}

void RemoteConfigSource::LoadCache() {
    std::string error;
    bool missing = false;
    const auto text = files::ReadWhole(cachePath_, error, &missing);
    if (!text) {
        // A missing file is normal before the first save and is not logged.
        if (!missing) Log::Warning("Remote config: the cache cannot be read ({}); fetching afresh", error);
        return;
    }
    const auto doc = nlohmann::json::parse(*text, nullptr, false);
    Values values;
    std::string problem;
    // The order matters: contains and the lookup of "values" are reached only once doc is known to
    // be an object. A missing fetchTime reads as null and fails the number test.
    if (!doc.is_object() || !doc.contains("values") || !ReadValues(doc["values"], values, problem) ||
        !doc.value("fetchTime", nlohmann::json()).is_number()) {
        Log::Warning("Remote config: the cache {} is damaged; fetching afresh", cachePath_);
        return;
    }
    cached_ = std::move(values);
    fetchTime_ = doc["fetchTime"].get<double>();
    etag_ = doc.value("etag", "");
}

void RemoteConfigSource::SaveCache() {
    nlohmann::json doc;
    doc["fetchTime"] = fetchTime_;
    doc["etag"] = etag_;
    // Created explicitly so that an empty configuration is saved as {}; LoadCache refuses a file
    // without "values".
    doc["values"] = nlohmann::json::object();
    for (const auto& [key, value] : cached_) doc["values"][key] = value;
    std::string error;
    if (!files::WriteAtomically(cachePath_, doc.dump(1), error))
        Log::Warning("Remote config: the cache could not be saved ({}); the next launch fetches again",
                     error);
}

}  // namespace kl
