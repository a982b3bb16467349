/*
 * Runs queued HTTP requests one after another on a worker thread and hands the answers to
 * whichever thread polls. A job goes from Send into queue_, through WorkerLoop and Perform into
 * done_, and leaves through Poll, which runs its callback. One mutex guards both containers and
 * the pending count, and is not held during transfers or callbacks. stop_ is atomic as well,
 * because curl's progress callback reads it without that lock.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kl {

namespace {

// Larger answers are refused rather than held in memory: nothing we fetch comes near this.
constexpr size_t kMaxResponseBytes = 4u << 20;

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Returns a view into the caller's text, so that text must outlive it. For header lines this also
// removes the closing CR LF.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// What the curl callbacks share for one request. It only points at the response and the stop flag,
// and lives on Perform's stack for the duration of the transfer.
struct Transfer {
    HttpResponse* response;
    const std::atomic<bool>* stop;
    bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Checked before appending, so the body never grows past the limit. The flag lets Perform tell
    // this case from other write errors.
    if (t->response->body.size() + n > kMaxResponseBytes) {
        t->tooLarge = true;
        return 0;  // curl ends the transfer with a write error
    }
    t->response->body.append(data, n);
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        t->response->headers.clear();  // a new answer (after a 100 Continue) starts afresh
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        t->response->headers.emplace_back(Lower(Trim(line.substr(0, colon))),
                                          std::string(Trim(line.substr(colon + 1))));
    }
    // curl takes any other count as a failure, so lines without a colon, such as the blank one
    // ending the headers, are reported as consumed too.
    return size * count;
}

// Lets the destructor end a transfer that is waiting on a slow server.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop->load() ? 1 : 0;
}

void GlobalInit() {
    // A function-local static is initialised once even if several clients are constructed at the
    // same time.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

}  // namespace

std::string HttpResponse::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

std::string HttpHost(std::string_view url) {
    if (!IsHttpUrl(url)) return {};
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    if (curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return {};
    // curl allocated the host string, so it is copied and then released with curl_free. A port or
    // user name in the address is not part of it.
    std::string out(host);
    curl_free(host);
    return out;
}

bool IsHttpUrl(std::string_view url) {
    const std::string lower = Lower(url.substr(0, 8));
    const size_t schemeEnd = lower.rfind("http://", 0) == 0 ? 7 : lower.rfind("https://", 0) == 0 ? 8 : 0;
    if (schemeEnd == 0 || url.size() <= schemeEnd) return false;
    const char first = url[schemeEnd];
    return first != '/' && first != '?' && first != '#' && first != '@';
}

HttpClient::HttpClient() {
    GlobalInit();
    worker_ = std::thread([this] { WorkerLoop(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the worker cannot check the flag, miss the change and then sleep
        // through the notification.
        stop_ = true;
    }
    wake_.notify_all();
    // The worker uses the members, so it must end before they are destroyed. Jobs still queued or
    // not yet polled are dropped without their callbacks.
    worker_.join();
}

void HttpClient::Send(HttpRequest request, Callback onDone) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Job{std::move(request), std::move(onDone), {}});
        ++pending_;
    }
    wake_.notify_one();
}

size_t HttpClient::Poll() {
    std::vector<Job> finished;
    {
        std::lock_guard lock(mutex_);
        if (done_.empty()) return 0;
        // Taking the whole batch out lets callbacks run without the lock, so they may call Send,
        // Pending or even Poll; holding it would deadlock.
        finished.swap(done_);
    }
    for (Job& job : finished) {
        {
            std::lock_guard lock(mutex_);
            // Lowered before the callback, which therefore no longer sees its own request in
            // Pending.
            --pending_;
        }
        if (job.onDone) job.onDone(job.response);
    }
    return finished.size();
}

size_t HttpClient::Pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

void HttpClient::WorkerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Tested before the queue, so shutdown does not work through the remaining requests.
            if (stop_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs unlocked, so Send and Poll do not wait for the network.
        job.response = Perform(job.request);
        std::lock_guard lock(mutex_);
        if (stop_) return;
        done_.push_back(std::move(job));
    }
}

HttpResponse HttpClient::Perform(const HttpRequest& request) {
    HttpResponse response;
    const std::string host = HttpHost(request.url);
    if (host.empty()) {
        response.error = "not an http(s) address";
        return response;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        response.error = "the HTTP library could not start a request";
        return response;
    }
    Transfer transfer{&response, &stop_};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);

    CURL* c = curl.get();
    // curl reads a timeout of 0 as no limit, so 0.0004 s, which truncates to 0 ms, is raised to 1
    // ms.
    const long timeoutMs = std::max(1L, static_cast<long>(request.timeoutSeconds * 1000));
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back to the caller as an ordinary answer with its 3xx status.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // Without this curl would wait for a body that a HEAD answer does not carry.
    if (request.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        // curl keeps only the pointer, so request.body must stay unchanged until the transfer
        // ends. The explicit size allows zero bytes in it.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // Progress reporting is off by default, and OnProgress would then not be called to stop a
    // transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        response.status = 0;
        // Part of the body may have arrived before the failure; callers do not get to see it.
        response.body.clear();
        response.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        response.error = transfer.tooLarge ? "the answer from " + host + " is larger than allowed"
                                           : std::string(curl_easy_strerror(rc)) + " (" + host + ")";
        return response;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace kl
