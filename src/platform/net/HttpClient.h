#pragma once
/// HTTP(S) requests on a worker thread (libcurl). `Send` only queues; the answer comes back through
/// its callback inside `Poll`, which the owner calls on the main thread once per frame, so nothing
/// here ever makes the frame wait on the network.
///
///   client.Send({.method = "POST", .url = endpoint, .body = batch}, [](const HttpResponse& r) { ... });
///   client.Poll();  // each frame: runs the callbacks of finished requests
///
/// Only http and https addresses are sent (any other scheme fails at once, as does a redirect to
/// one). Headers may carry secrets: nothing here logs a request, and errors name only the host.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kl {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// The whole exchange, connection included, may take this long (s).
    double timeoutSeconds = 10;
};

struct HttpResponse {
    /// The HTTP status; 0 when no answer came (see `error`).
    long status = 0;
    std::string body;
    /// Response headers, names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;
    /// Why no answer came: refused, timed out, connection dropped… Empty with an answer.
    std::string error;
    bool timedOut = false;

    bool Ok() const { return status >= 200 && status < 300; }
    /// The first header of that (lower-case) name, or empty.
    std::string Header(std::string_view name) const;
};

/// The host of an http(s) address, for messages (paths and queries may carry tokens); empty when
/// the address is not one.
std::string HttpHost(std::string_view url);
/// True for an http:// or https:// address with a host.
bool IsHttpUrl(std::string_view url);

class HttpClient {
public:
    using Callback = std::function<void(const HttpResponse&)>;

    HttpClient();
    /// Aborts what is in flight (its callback never runs) and joins the worker.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Queues the request; returns at once. Requests run one at a time, in order.
    void Send(HttpRequest request, Callback onDone);
    /// Runs the callbacks of the requests that finished since the last call, on this thread.
    /// Returns how many ran.
    size_t Poll();
    /// Requests queued or running whose callbacks have not run yet.
    size_t Pending() const;

private:
    struct Job {
        HttpRequest request;
        Callback onDone;
        HttpResponse response;
    };
    void WorkerLoop();
    HttpResponse Perform(const HttpRequest& request);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::vector<Job> done_;
    size_t pending_ = 0;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace kl
