#pragma once
// The product-analytics service's client: events, identifies (user properties) and revenue go to
// its outbox ("amplitude.sqlite"); UploadEvents hands what is stored to the service in batches.
//
// Upload address: none by default, and then an upload only marks the stored rows uploaded (what
// leaves the device is in the outbox for anyone to read). With an address, set by
// SetUploadConfig or read once by Instance() from the environment
//   TRAYFUL_AMPLITUDE_UPLOAD_URL   http:// or https:// address the batches are POSTed to
// each batch is POSTed as {"api_key": ..., "events": [payload, ...]} (the client's own "init" rows
// stay local and are marked with their batch); a batch is marked uploaded
// only when the server answers 2xx, and is retried with doubling waits otherwise. Rows keep
// their event id (the payload's "insert_id"), so a server that got a batch twice can dedupe it.
// Uploads run on a thread of the client's own; nothing on the main thread waits for the network.
#include "engine/serial/ValueDictionary.h"
#include "sdk/outbox/Outbox.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace sdk::amplitude {

/// How uploads go. Every field has a usable default.
struct UploadConfig {
    std::string url;                     ///< empty: rows are only marked uploaded
    size_t batchSize = 100;              ///< rows per batch (at least 1)
    int maxAttempts = 5;                 ///< tries per batch in one UploadEvents, then the rows wait
    double firstRetrySeconds = 1.0;      ///< wait before the second try; doubles after each failure
    double maxRetrySeconds = 60.0;       ///< longest wait between tries
    long timeoutMilliseconds = 15000;    ///< one request, connection included
};

/// The calls the product-analytics adapter makes. Main thread.
class IAmplitudeClient {
public:
    virtual ~IAmplitudeClient() = default;
    /// Switches the client's own log lines on or off.
    virtual void SetLogging(bool enabled) = 0;
    /// Which device facts the client leaves out ("disableCity" = true, ...), in the given order.
    /// Set before Init they are part of the start; set later they apply from the next row on, and
    /// an "options" row in the outbox records the change.
    virtual void SetTrackingOptions(const std::vector<std::pair<std::string, bool>>& options) = 0;
    /// Starts the client with the project's API key. Calls before Init are refused (logged).
    virtual void Init(std::string_view apiKey) = 0;
    /// The user id every later row carries.
    virtual void SetUserId(std::string_view userId) = 0;
    /// One identify: sets `set` and removes `unset` among the user's properties, keeping all
    /// others. True when handed to the outbox (durable after Flush).
    virtual bool Identify(const engine::ValueDictionary& set, const std::vector<std::string>& unset) = 0;
    /// One event with its properties (nullptr: none). True when handed to the outbox.
    virtual bool LogEvent(std::string_view eventType, const engine::ValueDictionary* eventProperties) = 0;
    /// One revenue row. True when handed to the outbox.
    virtual bool LogRevenue(std::string_view productId, int quantity, double price) = 0;
    /// Starts an upload of everything stored; returns at once.
    virtual void UploadEvents() = 0;
    /// Blocks until every row the calls above handed over is in the outbox's file (they return
    /// once the row is handed to the outbox's writer). False when a write failed (logged).
    virtual bool Flush() { return true; }
};

class AmplitudeClient : public IAmplitudeClient {
public:
    using Lookup = std::function<const char*(const char* name)>;

    /// The shared client: outbox sdk::OutboxFile("amplitude"), upload address from
    /// the environment. Made on first use.
    static AmplitudeClient& Instance();
    /// A client on its own outbox file (tests, tools).
    explicit AmplitudeClient(const std::filesystem::path& outboxFile, UploadConfig upload = {});
    /// Stops the upload thread; an upload in flight is abandoned and its rows stay stored.
    ~AmplitudeClient() override;
    AmplitudeClient(const AmplitudeClient&) = delete;
    AmplitudeClient& operator=(const AmplitudeClient&) = delete;

    void SetLogging(bool enabled) override;
    void SetTrackingOptions(const std::vector<std::pair<std::string, bool>>& options) override;
    void Init(std::string_view apiKey) override;
    void SetUserId(std::string_view userId) override;
    bool Identify(const engine::ValueDictionary& set, const std::vector<std::string>& unset) override;
    bool LogEvent(std::string_view eventType, const engine::ValueDictionary* eventProperties) override;
    bool LogRevenue(std::string_view productId, int quantity, double price) override;
    void UploadEvents() override;
    bool Flush() override;

    /// Replaces the upload settings from the next batch on. An address that is not http:// or
    /// https:// is refused with one error line; uploads then keep every row stored.
    void SetUploadConfig(UploadConfig upload);
    /// The settings the variables above give (defaults for the rest).
    static UploadConfig UploadConfigFromEnvironment(const Lookup& lookup);
    /// Blocks until every upload asked for so far has ended (tests, shutdown).
    void WaitForUploads();
    /// Batches POSTed and accepted since the client was made.
    int64_t AcceptedBatches() const;

    bool IsInitialized() const { return m_initialized; }
    Outbox& outbox() { return *m_outbox; }

private:
    bool Store(std::string_view kind, std::string_view name, nlohmann::ordered_json payload);
    void UploadLoop();
    // Uploads stored rows batch by batch until none is left, one fails, or the client stops.
    void UploadStored();
    bool Post(const std::string& url, const std::string& body, long timeoutMilliseconds, std::string& failure);
    bool SleepUnlessStopped(double seconds);

    std::unique_ptr<Outbox> m_outbox;
    bool m_logging = false;
    bool m_initialized = false;
    std::string m_userId;
    std::vector<std::pair<std::string, bool>> m_pendingOptions;
    std::vector<std::pair<std::string, bool>> m_options;
    bool m_refusedLogged = false;

    // Shared with the upload thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    UploadConfig m_upload;
    bool m_uploadUsable = true;
    std::string m_apiKey;
    int64_t m_requested = 0;
    int64_t m_finished = 0;
    int64_t m_acceptedBatches = 0;
    bool m_stop = false;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

}  // namespace sdk::amplitude
