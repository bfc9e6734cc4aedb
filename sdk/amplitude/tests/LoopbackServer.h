#pragma once
// A tiny HTTP server on 127.0.0.1 (a free port the kernel picks) for the upload tests. Each
// request is answered by the next entry of the script, the last entry repeating: a status code
// and a delay before answering. It keeps every request body it read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace uploadtest {

struct Answer {
    int status = 200;
    int delayMilliseconds = 0;
};

class LoopbackServer {
public:
    explicit LoopbackServer(std::vector<Answer> script) : m_script(std::move(script)) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 16);
        socklen_t length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        m_stop = true;
        m_thread.join();
        for (std::thread& t : m_answering) t.join();
        close(m_listen);
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/batch"; }
    std::vector<std::string> Bodies() const {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    int Requests() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_bodies.size());
    }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept(m_listen, nullptr, nullptr);
            if (client < 0) continue;
            // Each request on a thread of its own, so a slow answer does not hold up the next.
            m_answering.emplace_back([this, client] { Respond(client); });
        }
    }
    void Respond(int client) {
        {
            std::string request = ReadRequest(client);
            uploadtest::Answer answer;
            {
                std::lock_guard lock(m_mutex);
                answer = m_script.empty() ? uploadtest::Answer{} : m_script[std::min(m_next, m_script.size() - 1)];
                ++m_next;
                const size_t bodyAt = request.find("\r\n\r\n");
                m_bodies.push_back(bodyAt == std::string::npos ? std::string() : request.substr(bodyAt + 4));
            }
            // A slow answer: wait (polling the stop flag) before writing anything.
            for (int waited = 0; waited < answer.delayMilliseconds && !m_stop; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::string response = "HTTP/1.1 " + std::to_string(answer.status) +
                                         " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!write(client, response.data(), response.size());
            close(client);
        }
    }
    static std::string ReadRequest(int client) {
        std::string data;
        char buffer[4096];
        size_t expected = std::string::npos;
        while (true) {
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            data.append(buffer, static_cast<size_t>(n));
            const size_t headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos && expected == std::string::npos) {
                size_t length = 0;
                const size_t at = data.find("Content-Length: ");
                if (at != std::string::npos && at < headerEnd) length = std::stoul(data.substr(at + 16));
                expected = headerEnd + 4 + length;
            }
            if (expected != std::string::npos && data.size() >= expected) break;
        }
        return data;
    }

    std::vector<Answer> m_script;
    size_t m_next = 0;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_bodies;
    std::thread m_thread;
    std::vector<std::thread> m_answering;  // touched by the accepting thread only
};

}  // namespace uploadtest
