/*
 * Turns analytics calls into outbox rows and posts them in batches from one background thread.
 * Init, Identify, LogEvent and LogRevenue all end in Store, which refuses rows until Init has run.
 * UploadEvents only raises m_requested; UploadLoop wakes, lets UploadStored drain the outbox
 * through Post, then raises m_finished, which WaitForUploads watches. Posted rows are marked
 * uploaded only after the server accepts them, so a failed batch is tried again at a later
 * request. m_mutex guards the counters, the key and the upload configuration.
 */
#include "sdk/amplitude/AmplitudeClient.h"

#include "engine/log/Log.h"
#include "sdk/outbox/PayloadJson.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

namespace sdk::amplitude {

namespace {

constexpr std::string_view kTag = "Amplitude: ";

bool IsHttpAddress(std::string_view url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// The address as log lines show it: credentials in it are hidden.
std::string ShownAddress(const std::string& url) {
    // Looks between the scheme and the first slash, question mark or hash, and hides everything up
    // to the last @ there: after the scheme, u:p@host/x becomes ***@host/x. An @ found only in the
    // path is left alone.
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t hostStart = scheme + 3;
    const size_t pathStart = url.find_first_of("/?#", hostStart);
    const size_t at = url.rfind('@', pathStart == std::string::npos ? url.size() : pathStart);
    if (at == std::string::npos || at < hostStart) return url;
    return url.substr(0, hostStart) + "***@" + url.substr(at + 1);
}

void CurlGlobalInit() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// The full size must be returned even though the body is dropped: libcurl takes any other count as
// a write error and fails the transfer.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// A nonzero return makes libcurl abort the transfer, which Post then reports as a failure.
int AbortWhenStopping(void* stopFlag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(stopFlag)->load() ? 1 : 0;
}

}  // namespace

AmplitudeClient& AmplitudeClient::Instance() {
    static AmplitudeClient client(OutboxFile("amplitude"),
                                  UploadConfigFromEnvironment([](const char* name) { return std::getenv(name); }));
    return client;
}

AmplitudeClient::AmplitudeClient(const std::filesystem::path& outboxFile, UploadConfig upload)
    : m_outbox(Outbox::Open(outboxFile)) {
    // The configuration is in place before the thread that reads it starts.
    SetUploadConfig(std::move(upload));
    m_thread = std::thread([this] { UploadLoop(); });
}

AmplitudeClient::~AmplitudeClient() {
    {
        // m_stop changes under the lock so that a waiter cannot test it and then miss the wake-up.
        // m_stopping carries the same news to a running transfer, which reads it without the lock.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopping = true;
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void AmplitudeClient::SetLogging(bool enabled) { m_logging = enabled; }

void AmplitudeClient::SetTrackingOptions(const std::vector<std::pair<std::string, bool>>& options) {
    // Before Init the options are only kept, and Init picks them up. Afterwards an unchanged list
    // writes no row; the lists are compared as vectors, so a new order counts as a change.
    m_pendingOptions = options;
    if (!m_initialized || options == m_options) return;
    // A started client follows new options from its next row on (a consent answer changed), and
    // its outbox says so.
    m_options = options;
    nlohmann::ordered_json shown = nlohmann::ordered_json::object();
    for (const auto& [name, on] : m_options) shown[name] = on;
    Store("options", "", {{"tracking_options", shown}});
}

void AmplitudeClient::Init(std::string_view apiKey) {
    {
        // The upload thread copies the key for each batch, so it changes under the lock.
        std::lock_guard lock(m_mutex);
        m_apiKey = std::string(apiKey);
    }
    m_options = m_pendingOptions;
    // Must be set before the call to Store, which would otherwise refuse the init row.
    m_initialized = true;
    nlohmann::ordered_json options = nlohmann::ordered_json::object();
    for (const auto& [name, on] : m_options) options[name] = on;
    // The key itself stays out of the outbox; only the upload request carries it.
    Store("init", "", {{"api_key_set", !apiKey.empty()}, {"tracking_options", options}});
    if (m_logging) engine::Log::Info(std::string(kTag) + "initialized");
}

void AmplitudeClient::SetUserId(std::string_view userId) { m_userId = std::string(userId); }

bool AmplitudeClient::Store(std::string_view kind, std::string_view name, nlohmann::ordered_json payload) {
    if (!m_initialized) {
        if (!m_refusedLogged)
            engine::Log::Warning(std::string(kTag) + "a " + std::string(kind) + " before Init was not stored");
        m_refusedLogged = true;
        return false;
    }
    std::string id = OutboxEventIdScope::RowId(kind);
    if (id.empty()) id = Outbox::NewEventId();
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    if (!name.empty()) row["event_type"] = std::string(name);
    if (!m_userId.empty()) row["user_id"] = m_userId;
    row["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The same id keys the outbox row and travels in the payload, so a batch posted again carries
    // the ids it had before.
    row["insert_id"] = id;
    // Payload keys go in last, so one that shares a name with a common key above would replace its
    // value.
    for (auto& [key, value] : payload.items()) row[key] = std::move(value);
    const std::string text = PayloadText(row);
    TraceServiceCall("amplitude", kind, name);
    const AppendResult result = m_outbox->Append(kind, name, text, id);
    if (m_logging && result == AppendResult::Accepted)
        engine::Log::Info(std::string(kTag) + "stored " + std::string(kind) + " " + std::string(name));
    return result != AppendResult::Failed;
}

bool AmplitudeClient::Flush() { return m_outbox->WaitStored(); }

bool AmplitudeClient::Identify(const engine::ValueDictionary& set, const std::vector<std::string>& unset) {
    nlohmann::ordered_json properties = nlohmann::ordered_json::object();
    // Each section is written only when it has something in it. Removed keys map to "-", so
    // unsetting "a" gives {"$unset":{"a":"-"}}.
    if (!set.Empty()) properties["$set"] = ToJson(set);
    if (!unset.empty()) {
        nlohmann::ordered_json removed = nlohmann::ordered_json::object();
        for (const std::string& key : unset) removed[key] = "-";
        properties["$unset"] = removed;
    }
    return Store("identify", "$identify", {{"user_properties", properties}});
}

bool AmplitudeClient::LogEvent(std::string_view eventType, const engine::ValueDictionary* eventProperties) {
    // A null pointer is stored as an empty object, not as null.
    return Store("event", eventType,
                 {{"event_properties", eventProperties ? ToJson(*eventProperties) : nlohmann::ordered_json::object()}});
}

bool AmplitudeClient::LogRevenue(std::string_view productId, int quantity, double price) {
    // The total is worked out here: 2 at 4.5 gives a $revenue of 9.
    nlohmann::ordered_json properties = {{"$productId", std::string(productId)}, {"$quantity", quantity}, {"$price", price},
                                         {"$revenue", price * quantity}};
    return Store("revenue", "revenue_amount", {{"event_properties", properties}});
}

void AmplitudeClient::UploadEvents() {
    {
        // A counter rather than a flag, so WaitForUploads can wait for a given request and one
        // made during an upload is not lost.
        std::lock_guard lock(m_mutex);
        ++m_requested;
    }
    m_wake.notify_all();
}

void AmplitudeClient::SetUploadConfig(UploadConfig upload) {
    // Values below 1 are raised to 1; with no attempts, UploadStored would reach its failure path
    // without posting.
    upload.batchSize = std::max<size_t>(upload.batchSize, 1);
    upload.maxAttempts = std::max(upload.maxAttempts, 1);
    // An empty address counts as usable: UploadStored then marks rows uploaded without posting
    // them. With an unusable one it returns before it reads a row.
    const bool usable = upload.url.empty() || IsHttpAddress(upload.url);
    if (!usable)
        engine::Log::Error(std::string(kTag) + "upload address '" + ShownAddress(upload.url) +
                           "' is not an http:// or https:// address; stored rows stay stored");
    std::lock_guard lock(m_mutex);
    m_upload = std::move(upload);
    m_uploadUsable = usable;
}

UploadConfig AmplitudeClient::UploadConfigFromEnvironment(const Lookup& lookup) {
    UploadConfig config;
    if (const char* url = lookup("TRAYFUL_AMPLITUDE_UPLOAD_URL")) config.url = url;
    return config;
}

void AmplitudeClient::WaitForUploads() {
    std::unique_lock lock(m_mutex);
    // Only requests made before this call are waited for. A failed upload also counts as finished,
    // and a stop ends the wait.
    const int64_t target = m_requested;
    m_wake.wait(lock, [&] { return m_finished >= target || m_stop; });
}

int64_t AmplitudeClient::AcceptedBatches() const {
    std::lock_guard lock(m_mutex);
    return m_acceptedBatches;
}

void AmplitudeClient::UploadLoop() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [&] { return m_stop || m_requested > m_finished; });
        if (m_stop) return;
        // Requests made while an upload runs are served by that upload's later batches.
        const int64_t serving = m_requested;
        lock.unlock();
        UploadStored();
        lock.lock();
        // Uses the count read before the upload: if that was 2 and a third request came in
        // meanwhile, 3 > 2 starts another pass, which picks up rows stored late.
        m_finished = serving;
        m_wake.notify_all();
    }
}

bool AmplitudeClient::SleepUnlessStopped(double seconds) {
    std::unique_lock lock(m_mutex);
    // The predicate tests only m_stop, so an UploadEvents call does not cut the wait short. True
    // means the full time passed.
    return !m_wake.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_stop; });
}

void AmplitudeClient::UploadStored() {
    while (true) {
        UploadConfig upload;
        std::string apiKey;
        bool usable;
        {
            // Read afresh for each batch, so a new address or key takes effect at the next one,
            // while retries of this batch keep the old.
            std::lock_guard lock(m_mutex);
            if (m_stop) return;
            upload = m_upload;
            apiKey = m_apiKey;
            usable = m_uploadUsable;
        }
        if (!usable) return;
        std::vector<OutboxRow> batch = m_outbox->Stored(upload.batchSize);
        if (batch.empty()) return;
        std::vector<int64_t> seqs;
        for (const OutboxRow& row : batch) seqs.push_back(row.seq);

        // The client's own start and options rows record its configuration; only what the service
        // takes is posted.
        nlohmann::ordered_json events = nlohmann::ordered_json::array();
        for (const OutboxRow& row : batch) {
            // Their seqs stay in the list above, so these rows are marked uploaded with the rest
            // and do not come back in a later batch.
            if (row.kind == "init" || row.kind == "options") continue;
            // With exceptions off, text that does not parse gives a discarded value; it is sent as
            // a plain JSON string so that one bad row does not hold up the batch.
            nlohmann::ordered_json payload = nlohmann::ordered_json::parse(row.payload, nullptr, false);
            events.push_back(payload.is_discarded() ? nlohmann::ordered_json(row.payload) : std::move(payload));
        }
        if (!upload.url.empty() && !events.empty()) {
            const std::string body = PayloadText({{"api_key", apiKey}, {"events", events}});
            std::string failure;
            bool accepted = false;
            double wait = upload.firstRetrySeconds;
            // The wait doubles up to maxRetrySeconds: a first wait of 1 s, a limit of 3 s and four
            // attempts give waits of 1, 2 and 3 s, with none after the last attempt.
            for (int attempt = 1; attempt <= upload.maxAttempts; ++attempt) {
                if (Post(upload.url, body, upload.timeoutMilliseconds, failure)) {
                    accepted = true;
                    break;
                }
                if (attempt == upload.maxAttempts) break;
                // A shutdown leaves here with the batch unmarked, so its rows stay stored.
                if (!SleepUnlessStopped(wait)) return;
                wait = std::min(wait * 2, upload.maxRetrySeconds);
            }
            if (!accepted) {
                engine::Log::Warning(std::string(kTag) + "upload to " + ShownAddress(upload.url) + " failed " +
                                     std::to_string(upload.maxAttempts) + " times (" + failure + "); " +
                                     "the rows stay stored for the next upload");
                return;
            }
            std::lock_guard lock(m_mutex);
            ++m_acceptedBatches;
        }
        // Going on after a failed mark would read and post the same rows again.
        if (!m_outbox->MarkUploaded(seqs)) return;
        // A short batch means no more rows were there when it was read; 250 rows in batches of 100
        // take three rounds.
        if (batch.size() < upload.batchSize) return;
    }
}

bool AmplitudeClient::Post(const std::string& url, const std::string& body, long timeoutMilliseconds, std::string& failure) {
    CurlGlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        failure = "libcurl could not start a request";
        return false;
    }
    struct curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed, so its 3xx answer reaches the status test below and counts as a
    // failure.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy this buffer, so body must stay alive until curl_easy_perform returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMilliseconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Progress is off by default; without this line AbortWhenStopping would not be called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenStopping);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_stopping);  // a shutdown never waits out a slow server
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        // The buffer can be empty after an error; the general text for the code then takes its
        // place.
        failure = error[0] ? error : curl_easy_strerror(rc);
        return false;
    }
    // A transfer that ends with an error status such as 500 still gives CURLE_OK, so the status
    // needs its own test.
    if (status < 200 || status > 299) {
        failure = "the server answered " + std::to_string(status);
        return false;
    }
    return true;
}

}  // namespace sdk::amplitude
