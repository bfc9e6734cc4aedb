#pragma once
// The pending-event queue, first in first out: events that wait until the install parameters may
// be sent and older events are gone. Records that leave the queue go to a pool and are filled
// again by later events.
//
// Where it is kept: with a key-value store on a file, one row per event in the pending-event file
// beside it (PendingEventTable), appended by Save() after Enqueue and deleted after Dequeue
// (REMOVALS_HELD at a time, or by Flush()), so saving costs the same whatever the queue's length. With a store that has no
// file (tests, tools, a store that fell back to memory) it is kept the way earlier releases kept
// it: the whole queue as JSON text under EVENTS_TO_TRACK_KEY, written and made durable by every
// Save(). Load() reads both, the text form moving into the table once.
//
// Main thread only.
#include "packages/analytics-module/Runtime/Core/PendingEventTable.h"
#include "packages/analytics-module/Runtime/Core/TrackEventCacheData.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class KeyValueStore;
}

namespace TModules::Analytics {

class TrackEventCacheDataQueue {
public:
    static constexpr std::string_view EVENTS_TO_TRACK_KEY = "Analytics_Events_To_Track";
    /// Saved text that could not be read is moved to this key (then "..._2", "..._3", ...), never
    /// overwritten, so it can still be looked at.
    static constexpr std::string_view CORRUPTED_KEY = "Analytics_Events_To_Track_Corrupted";

    /// An empty queue kept in `store` (not owned; may be null: nothing is saved).
    explicit TrackEventCacheDataQueue(engine::KeyValueStore* store = nullptr);

    int Count() const { return static_cast<int>(m_data.size() + m_unloadedCount); }
    /// Appends one event (either dictionary may be null). Saved by the next Save().
    void Enqueue(std::string_view eventName, const engine::ValueDictionary* eventData,
                 const engine::ValueDictionary* userDataDict, ETrackingEndpoint endPoint, std::string_view eventId);
    /// Removes and returns the oldest event; Count() must be at least 1. The record stays valid
    /// until the next Enqueue. Its removal is saved by the next Save().
    const TrackEventCacheData& Dequeue();
    /// Makes the events enqueued since the last Save durable; removals wait until REMOVALS_HELD
    /// have gathered (then they go in one commit). False (with one error line per failing spell)
    /// when that failed; the changes are kept and tried again by the next Save().
    bool Save();
    /// Save() with every waiting removal written too (the queue ran empty, a pause, a quit, the
    /// queue's owner going away).
    bool Flush();
    /// Removals written by neither Save nor Flush yet.
    size_t WaitingRemovals() const { return m_removedRows.size(); }
    /// Called before removals are written, to make sure the events they held are durable where
    /// they were handed on (the service clients write on threads of their own). While it answers
    /// false the removals wait, and the write goes on without them.
    void SetBeforeRemovals(std::function<bool()> beforeRemovals) { m_beforeRemovals = std::move(beforeRemovals); }
    /// Removals of events handed on that may wait for a later write. One lost to a kill hands its
    /// event on again at the next start, and the service clients keep a single row per event id.
    /// Written together they cost a frame about 4 us each, once in REMOVALS_HELD frames.
    static constexpr size_t REMOVALS_HELD = 256;
    /// Reads the queue kept in `store` (see above). Damaged text and records are reported and
    /// kept aside or dropped as described at CORRUPTED_KEY and TrackEventCacheData::FromJson;
    /// everything readable is kept. Never fails: without a store the queue is empty.
    static std::unique_ptr<TrackEventCacheDataQueue> Load(engine::KeyValueStore* store);

    /// True when the queue is kept one row per event.
    bool HasTable() const { return m_table != nullptr; }
    /// The oldest waiting events, oldest first. With a table only the first PAGE_SIZE or so are
    /// read into memory; the others are read as these leave, so start-up and every step cost the
    /// same whatever the queue's length.
    const std::deque<std::unique_ptr<TrackEventCacheData>>& data() const { return m_data; }
    static constexpr size_t PAGE_SIZE = 64;
    /// Records that left the queue, ready to be filled again.
    size_t PoolSize() const { return m_pool.size(); }

    /// The saved text form: {"m_data":[record, ...]}, compact.
    std::string ToJson() const;
    /// Reads the text form into `records`. Nothing when the text is not a queue; records that do
    /// not read are reported one error each in *dropped and left out.
    static std::optional<std::vector<std::unique_ptr<TrackEventCacheData>>> ParseJson(std::string_view text,
                                                                                      std::vector<std::string>* dropped);

private:
    std::unique_ptr<TrackEventCacheData> TakeRecord();
    void ReportSaveFailure(const std::string& reason);
    bool Write(bool allRemovals);
    // Reads up to `limit` rows beyond the records in memory.
    void LoadPage(size_t limit);

    engine::KeyValueStore* m_store;
    std::function<bool()> m_beforeRemovals;
    std::unique_ptr<PendingEventTable> m_table;
    std::deque<std::unique_ptr<TrackEventCacheData>> m_data;
    std::vector<std::unique_ptr<TrackEventCacheData>> m_pool;
    // Rows of records that left the queue and are still in the table.
    std::vector<int64_t> m_removedRows;
    // Removals gathered before they are written; more after the clients could not confirm them.
    size_t m_removeAt = REMOVALS_HELD;
    // The newest records of m_data that have no row yet.
    size_t m_unsavedCount = 0;
    // Rows after the records in memory, not read yet, and the last row that was read.
    size_t m_unloadedCount = 0;
    int64_t m_lastLoadedRow = 0;
    bool m_saveFailing = false;
    std::string m_recordText;
    std::vector<int64_t> m_newRows;
};

}  // namespace TModules::Analytics
