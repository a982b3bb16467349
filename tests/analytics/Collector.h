/*
 * Accepts loopback connections on one thread and serves each on a thread of its own, so a delayed
 * answer does not hold up the next connection. A serving thread reads the whole request, then
 * takes the next reply and stores the request under the mutex, and writes the answer after letting
 * the lock go. The script, the stored requests and the stop flag are shared under that mutex, and
 * tests get copies of the requests. The destructor raises the flag, wakes delayed answers and ends
 * the accept before it joins the threads.
 */
#pragma once
// A collector of the tests' own on 127.0.0.1: a small HTTP/1.1 server that answers each request as
// the next scripted reply says (a status, a delay, or dropping the connection) and keeps every
// request it read. The last reply repeats once the script runs out.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kl::test {

struct Reply {
    int status = 200;
    std::string body = "{}";
    std::vector<std::pair<std::string, std::string>> headers;
    double delaySeconds = 0;
    bool drop = false;  // read the request, then close without a word
};

struct ReceivedRequest {
    std::string method, path, body;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    int answeredWith = 0;  // the status written back; 0 while waiting, or dropped
    // The comparison is exact, so pass the name in lower case; the first match wins, and an absent
    // header reads as an empty string.
    std::string Header(const std::string& name) const {
        for (const auto& [k, v] : headers)
            if (k == name) return v;
        return {};
    }
};

class Collector {
public:
    explicit Collector(std::vector<Reply> script = {Reply{}}) : script_(script.begin(), script.end()) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so collectors can run side by side; getsockname
        // reads the choice back for Url.
        addr.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, because the loop uses the listening socket at once.
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~Collector() {
        {
            // The flag changes under the mutex so that a delayed Serve cannot check it, miss the
            // notify and then sleep out its full delay.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        // The acceptor is joined first: after that nothing adds to connections_, and the loop can
        // walk it without the lock.
        acceptor_.join();
        for (auto& t : connections_) t.join();
    }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    std::string Url(const std::string& path = "/events") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Replaces the replies still to come; requests already read keep the one they took. The new
    // script needs at least one reply, since Serve takes the front unchecked.
    void SetScript(std::vector<Reply> script) {
        std::lock_guard lock(mutex_);
        script_.assign(script.begin(), script.end());
    }
    std::vector<ReceivedRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t RequestCount() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    /// Waits (bounded) until `count` requests were read; false if they did not come.
    bool WaitForRequests(size_t count, double seconds = 10) const {
        // The count runs from the collector's start, not from this call, and includes a request as
        // soon as it is read, even while its delayed reply is pending.
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return requests_.size() >= count; });
    }

private:
    void AcceptLoop() {
        for (;;) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            // Shutting the socket down in the destructor makes accept fail, which is how the loop
            // normally ends.
            if (fd < 0) return;
            std::lock_guard lock(mutex_);
            if (stop_) {
                ::close(fd);
                return;
            }
            connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // False means the peer closed or the read failed before the request was complete; Serve then
    // stores nothing and uses up no reply.
    static bool ReadRequest(int fd, ReceivedRequest& r) {
        std::string data;
        char buf[4096];
        size_t headerEnd = std::string::npos;
        // A read can end anywhere, even inside the blank line, so the whole text is searched again
        // after each one.
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, size_t(n));
        }
        const std::string head = data.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        r.method = first.substr(0, first.find(' '));
        // In "POST /events HTTP/1.1" the method has 4 characters and the last space is at 12, so
        // the path starts at 5 and is 12 - 4 - 1 = 7 long.
        r.path = first.substr(r.method.size() + 1, first.rfind(' ') - r.method.size() - 1);
        size_t length = 0;
        while (lineEnd != std::string::npos) {
            const size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line =
                head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            // Moves on before the colon check, so that continue cannot meet the same line again;
            // npos after the last header ends the loop.
            lineEnd = next;
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            if (name == "content-length") length = std::stoul(value);
            r.headers.emplace_back(name, value);
        }
        // The reads above may have brought part of the body along, so only the bytes missing from
        // Content-Length are still waited for.
        r.body = data.substr(headerEnd + 4);
        while (r.body.size() < length) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            r.body.append(buf, size_t(n));
        }
        return true;
    }

    void Serve(int fd) {
        ReceivedRequest request;
        if (!ReadRequest(fd, request)) {
            ::close(fd);
            return;
        }
        Reply reply;
        size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            // The reply is taken and the request stored under one lock, so requests pair with
            // replies in the order they are stored. The last reply stays in the deque, which is
            // what makes it repeat.
            reply = script_.front();
            if (script_.size() > 1) script_.pop_front();
            index = requests_.size();
            requests_.push_back(request);
            arrived_.notify_all();
            // Waiting gives up the mutex, so other requests are served during the delay, and stop_
            // cuts it short.
            if (reply.delaySeconds > 0)
                wake_.wait_for(lock, std::chrono::duration<double>(reply.delaySeconds),
                               [this] { return stop_; });
            if (stop_) reply.drop = true;
        }
        if (!reply.drop) {
            std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                              " Scripted\r\nContent-Length: " + std::to_string(reply.body.size()) +
                              "\r\nConnection: close\r\n";
            for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
            out += "\r\n" + reply.body;
            size_t sent = 0;
            while (sent < out.size()) {
                // One send may take only part of the text. MSG_NOSIGNAL turns a client that has
                // gone into an error, where SIGPIPE would end the test process.
                const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            std::lock_guard lock(mutex_);
            // Looked up by index, because requests_ may have grown and moved its elements while
            // the lock was released.
            if (sent == out.size()) requests_[index].answeredWith = reply.status;
        }
        ::close(fd);
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::condition_variable wake_;
    std::deque<Reply> script_;
    std::vector<ReceivedRequest> requests_;
    bool stop_ = false;
};

}  // namespace kl::test
