#include "packages/analytics-module/Runtime/Core/TrackEventCacheDataQueue.h"

#include "engine/platform/Sha256.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-debug/AnalyticsDebug.h"
#include "sdk/outbox/Outbox.h"

#include <set>

namespace TModules::Analytics {

namespace {

constexpr size_t kInitialCapacity = 10;

// The first of CORRUPTED_KEY, CORRUPTED_KEY_2, ... that holds nothing.
std::string FreeCorruptedKey(const engine::KeyValueStore& store) {
    std::string key(TrackEventCacheDataQueue::CORRUPTED_KEY);
    for (int n = 2; store.HasKey(key); ++n) key = std::string(TrackEventCacheDataQueue::CORRUPTED_KEY) + "_" + std::to_string(n);
    return key;
}

}  // namespace

TrackEventCacheDataQueue::TrackEventCacheDataQueue(engine::KeyValueStore* store) : m_store(store) {
    m_pool.reserve(kInitialCapacity);
}

std::unique_ptr<TrackEventCacheData> TrackEventCacheDataQueue::TakeRecord() {
    if (m_pool.empty()) return std::make_unique<TrackEventCacheData>();
    std::unique_ptr<TrackEventCacheData> record = std::move(m_pool.back());
    m_pool.pop_back();
    return record;
}

void TrackEventCacheDataQueue::Enqueue(std::string_view eventName, const engine::ValueDictionary* eventData,
                                       const engine::ValueDictionary* userDataDict, ETrackingEndpoint endPoint,
                                       std::string_view eventId) {
    std::unique_ptr<TrackEventCacheData> record = TakeRecord();
    record->Fill(eventName, eventData, userDataDict, endPoint, eventId);
    m_data.push_back(std::move(record));
    ++m_unsavedCount;
}

const TrackEventCacheData& TrackEventCacheDataQueue::Dequeue() {
    std::unique_ptr<TrackEventCacheData> record = std::move(m_data.front());
    m_data.pop_front();
    if (m_unsavedCount > m_data.size()) m_unsavedCount = m_data.size();
    if (record->rowId != 0) m_removedRows.push_back(record->rowId);
    // One row in for each record out keeps every step's cost the same. Read before the record
    // goes to the pool, which the row would take it from.
    if (m_unloadedCount > 0) LoadPage(1);
    m_pool.push_back(std::move(record));
    return *m_pool.back();
}

void TrackEventCacheDataQueue::LoadPage(size_t limit) {
    std::vector<std::pair<int64_t, std::string>> rows;
    // Rows that do not read are dropped; when they were all a page had, the next one is read.
    for (bool first = true; m_table && m_unloadedCount > 0 && (first || m_data.empty()); first = false) {
        std::string error;
        if (!m_table->ReadPage(m_lastLoadedRow, limit, rows, &error) || rows.empty()) {
            // The rows stay in the table for the next start.
            ANALYTICS_DEBUG_LOG_ERROR("Pending events not read: " + (error.empty() ? "fewer rows than counted" : error));
            m_unloadedCount = 0;
            return;
        }
        for (const auto& [seq, text] : rows) {
            m_lastLoadedRow = seq;
            if (m_unloadedCount > 0) --m_unloadedCount;
            std::unique_ptr<TrackEventCacheData> record = TakeRecord();
            nlohmann::ordered_json json = nlohmann::ordered_json::parse(text, nullptr, false);
            std::string why = "not JSON";
            if (!json.is_discarded() && record->FromJson(json, &why)) {
                record->rowId = seq;
                m_data.push_back(std::move(record));
            } else {
                ANALYTICS_DEBUG_LOG_ERROR("Pending event row " + std::to_string(seq) + " dropped: " + why);
                std::string ignored;
                m_table->Remove(seq, &ignored);
                m_pool.push_back(std::move(record));
            }
        }
    }
}

void TrackEventCacheDataQueue::ReportSaveFailure(const std::string& reason) {
    if (!m_saveFailing) ANALYTICS_DEBUG_LOG_ERROR("Pending events not saved: " + reason);
    m_saveFailing = true;
}

bool TrackEventCacheDataQueue::Save() { return Write(/*allRemovals=*/false); }

// Without a table every Save wrote everything already.
bool TrackEventCacheDataQueue::Flush() { return !m_table || Write(/*allRemovals=*/true); }

bool TrackEventCacheDataQueue::Write(bool allRemovals) {
    if (!m_table) {
        if (!m_store) return false;
        m_store->SetString(EVENTS_TO_TRACK_KEY, ToJson());
        // The store logs its own failure; the queue is saved again with the next change.
        return m_store->Save();
    }
    // Removals wait and go together, once REMOVALS_HELD have gathered or when asked to (the queue
    // ran empty, a pause, the end): a removal lost to a kill only hands an event on again, and the
    // clients keep one row per id. An append alone stays one statement.
    bool removeNow = (allRemovals || m_removedRows.size() >= m_removeAt) && !m_removedRows.empty();
    // A row goes only once its event is in the client's file: a kill before that replays the event
    // under its own id, which the client keeps once. Refused, the removals wait for another batch
    // (or a Flush) before asking again, so a failing client is not waited for in every frame.
    if (removeNow && m_beforeRemovals && !m_beforeRemovals()) {
        removeNow = false;
        m_removeAt = m_removedRows.size() + REMOVALS_HELD;
    }
    const size_t removals = removeNow ? m_removedRows.size() : 0;
    const size_t firstUnsaved = m_data.size() - m_unsavedCount;
    if (removals + m_unsavedCount == 0) return true;
    const bool transaction = removals + m_unsavedCount > 1;
    std::string error;
    auto fail = [&] {
        if (transaction) m_table->Rollback();
        ReportSaveFailure(error);
        return false;
    };
    if (transaction && !m_table->Begin(&error)) return fail();
    // Removals first: a row is deleted only after the event it holds was handed on.
    for (size_t i = 0; i < removals; ++i)
        if (!m_table->Remove(m_removedRows[i], &error)) return fail();
    m_newRows.clear();
    for (size_t i = firstUnsaved; i < m_data.size(); ++i) {
        m_recordText.clear();
        m_data[i]->AppendJson(m_recordText);
        const int64_t row = m_table->Append(m_recordText, &error);
        if (row == 0) return fail();
        m_newRows.push_back(row);
    }
    if (transaction && !m_table->Commit(&error)) return fail();
    // Only a committed write changes the records: a failed one is tried again whole.
    m_removedRows.erase(m_removedRows.begin(), m_removedRows.begin() + static_cast<std::ptrdiff_t>(removals));
    if (removals > 0) m_removeAt = REMOVALS_HELD;
    for (size_t i = 0; i < m_newRows.size(); ++i) m_data[firstUnsaved + i]->rowId = m_newRows[i];
    m_unsavedCount = 0;
    // Behind rows not read yet, new events wait in the table too, read when their turn comes.
    while (m_unloadedCount > 0 && !m_data.empty() && m_data.back()->rowId > m_lastLoadedRow) {
        m_pool.push_back(std::move(m_data.back()));
        m_data.pop_back();
        ++m_unloadedCount;
    }
    m_saveFailing = false;
    return true;
}

std::string TrackEventCacheDataQueue::ToJson() const {
    std::string out = "{\"m_data\":[";
    for (size_t i = 0; i < m_data.size(); ++i) {
        if (i > 0) out += ',';
        m_data[i]->AppendJson(out);
    }
    out += "]}";
    return out;
}

std::optional<std::vector<std::unique_ptr<TrackEventCacheData>>> TrackEventCacheDataQueue::ParseJson(
    std::string_view text, std::vector<std::string>* dropped) {
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    std::vector<std::unique_ptr<TrackEventCacheData>> records;
    auto data = json.find("m_data");
    if (data == json.end() || data->is_null()) return records;
    if (!data->is_array()) return std::nullopt;
    records.reserve(data->size());
    size_t index = 0;
    for (const auto& item : *data) {
        auto record = std::make_unique<TrackEventCacheData>();
        std::string error;
        if (record->FromJson(item, &error))
            records.push_back(std::move(record));
        else
            dropped->push_back("Pending event " + std::to_string(index) + " dropped: " + error);
        ++index;
    }
    return records;
}

std::unique_ptr<TrackEventCacheDataQueue> TrackEventCacheDataQueue::Load(engine::KeyValueStore* store) {
    auto queue = std::make_unique<TrackEventCacheDataQueue>(store);
    if (!store) return queue;

    if (store->IsPersistent()) {
        std::string error;
        queue->m_table = PendingEventTable::Open(PendingEventTable::FileBeside(store->File()),
                                                 store->Settings().busyTimeoutMilliseconds, &error);
        if (!queue->m_table)
            ANALYTICS_DEBUG_LOG_ERROR("Pending events are kept in memory only: " + error);
    }

    if (queue->m_table) {
        std::string error;
        const int64_t rows = queue->m_table->CountAfter(0, &error);
        if (rows < 0) {
            // The rows stay where they are for the next start; this run queues in memory.
            ANALYTICS_DEBUG_LOG_ERROR("Pending events are kept in memory only: " + error);
            queue->m_table.reset();
        } else {
            queue->m_unloadedCount = static_cast<size_t>(rows);
            queue->LoadPage(PAGE_SIZE);
        }
    }

    const std::string text = store->GetString(EVENTS_TO_TRACK_KEY);
    if (text.empty()) return queue;

    std::vector<std::string> dropped;
    auto records = ParseJson(text, &dropped);
    if (!records) {
        ANALYTICS_DEBUG_LOG_ERROR("Saved data is corrupted, creating new Queue");
        const std::string aside = FreeCorruptedKey(*store);
        store->SetString(aside, text);
        store->DeleteKey(EVENTS_TO_TRACK_KEY);
        if (store->Save()) ANALYTICS_DEBUG_LOG_WARNING("The unreadable pending-event text was kept under \"" + aside + "\"");
        return queue;
    }
    for (const std::string& line : dropped) ANALYTICS_DEBUG_LOG_ERROR(line);
    // Records from before event ids get one made from the text and their place in it: the same
    // each time the text is read, so the clients and the check below recognise them.
    const std::string textHash = engine::Sha256::Hex(text).substr(0, 24);
    for (size_t i = 0; i < records->size(); ++i)
        if ((*records)[i]->eventId.empty()) (*records)[i]->eventId = textHash + "-" + std::to_string(i);
    // Text next to rows: an earlier start moved it but could not delete it, or a run that could
    // not use the table saved its whole queue as text. An event already in a row is not taken twice.
    if (queue->m_table && queue->Count() > 0) {
        std::vector<std::string> ids;
        std::string error;
        if (!queue->m_table->ReadEventIds(ids, &error)) ANALYTICS_DEBUG_LOG_ERROR("Pending events not compared: " + error);
        std::set<std::string, std::less<>> inRows(ids.begin(), ids.end());
        std::erase_if(*records, [&](const auto& record) { return inRows.count(record->eventId) != 0; });
    }

    if (queue->m_table) {
        std::vector<std::string> texts;
        texts.reserve(records->size());
        for (const auto& record : *records) record->AppendJson(texts.emplace_back());
        std::vector<int64_t> seqs;
        std::string error;
        if (queue->m_table->AppendAll(texts, &seqs, &error)) {
            for (size_t i = 0; i < records->size(); ++i) (*records)[i]->rowId = seqs[i];
            // A kill before this save leaves the text for the next start, which finds its events
            // in the rows already. A store that cannot save keeps it the same way.
            store->DeleteKey(EVENTS_TO_TRACK_KEY);
            store->Save();
            if (queue->m_unloadedCount > 0) {
                // Behind rows not read yet: they are read when their turn comes.
                queue->m_unloadedCount += records->size();
                return queue;
            }
        } else {
            // The text stays in the store untouched for the next start; this run keeps its events
            // in memory only.
            ANALYTICS_DEBUG_LOG_ERROR("Pending events are kept in memory only: " + error);
            queue->m_table.reset();
        }
    }
    for (auto& record : *records) queue->m_data.push_back(std::move(record));
    return queue;
}

}  // namespace TModules::Analytics
