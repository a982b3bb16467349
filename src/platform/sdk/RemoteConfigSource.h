#pragma once
/// Remote configuration fetched over HTTP(S): the endpoint answers a JSON object of key → value
/// (booleans, numbers, strings). The last good answer is cached in a file with its fetch time and
/// validator (ETag): a fetch younger than the cache expiration is answered from the cache without a
/// request, an older one asks again (a 304 keeps the cached values). A failed, throttled (429) or
/// malformed fetch changes nothing: the values in force stay, and the log says why (naming only the
/// host). Fetched values take effect only on `Activate`.
///
/// Main thread: the answer arrives through the HTTP client's `Poll`; the clock is injected (wall
/// seconds, as the cache outlives the process).

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kl {

class HttpClient;

enum class FetchStatus { NoFetchYet, Pending, Success, Failure, Throttled };
std::string_view FetchStatusName(FetchStatus status);

class RemoteConfigSource {
public:
    using Clock = std::function<double()>;
    using Values = std::map<std::string, nlohmann::json, std::less<>>;

    /// `cachePath`: the cache file (read now, if any).
    RemoteConfigSource(HttpClient& http, std::string cachePath, Clock wallClock);

    /// Only http(s) addresses; any other is refused (logged) and fetches fail.
    void SetEndpoint(std::string url, std::vector<std::pair<std::string, std::string>> headers = {},
                     double timeoutSeconds = 10);
    /// Fetches unless the cache is younger than `cacheExpirationSeconds`; `onDone` runs on the main
    /// thread with the outcome (at once for a fresh cache or no endpoint). Ignored while a fetch is
    /// in flight.
    void Fetch(double cacheExpirationSeconds, std::function<void(FetchStatus)> onDone);
    /// Puts the fetched values in force; false when there were none new.
    bool Activate();

    /// The active value of `key`, or null.
    const nlohmann::json* Find(std::string_view key) const;
    const Values& Active() const { return active_; }
    FetchStatus LastFetchStatus() const { return status_; }
    const std::string& LastFetchError() const { return error_; }
    /// Wall time of the last good fetch (0: never).
    double FetchTime() const { return fetchTime_; }

private:
    void OnAnswer(long status, const std::string& body, const std::string& etag, const std::string& error,
                  bool timedOut, const std::function<void(FetchStatus)>& onDone);
    void Finish(FetchStatus status, std::string error, const std::function<void(FetchStatus)>& onDone);
    void LoadCache();
    void SaveCache();

    HttpClient& http_;
    std::string cachePath_;
    Clock clock_;
    std::string url_, host_;
    std::vector<std::pair<std::string, std::string>> headers_;
    double timeoutSeconds_ = 10;
    Values cached_, fetched_, active_;
    bool fetchedNew_ = false;
    std::string etag_;
    double fetchTime_ = 0;
    FetchStatus status_ = FetchStatus::NoFetchYet;
    std::string error_;
};

}  // namespace kl
