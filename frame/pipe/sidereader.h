#pragma once

// A second connection of the same login, on a thread of its own (internal): a
// statement that does not wait for another's rows (a master's details, whose keys a
// statement of their own gives) runs on the server beside it instead of after it.

#include "connection.h"
#include "dataset/datapacket.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <QByteArray>
#include <QString>
#include <thread>

namespace qel::detail {

class SideReader {
public:
    explicit SideReader(const ConnectionSettings& settings);
    ~SideReader();
    SideReader(const SideReader&) = delete;
    SideReader& operator=(const SideReader&) = delete;

    const ConnectionSettings& settings() const { return m_settings; }

    // The rows of `sql` read in the snapshot that another connection of the same
    // database exported (beginSharedSnapshot); nothing when the side connection could
    // not be opened or could not read them. Reads run one after another.
    std::future<std::optional<DataPacket>> read(const QString& sql, const QByteArray& snapshot);

private:
    void work();
    std::optional<DataPacket> readNow(const QString& sql, const QByteArray& snapshot);

    const ConnectionSettings m_settings;
    const QString m_name;
    std::unique_ptr<DatabaseConnection> m_connection; // the worker's alone
    bool m_unreachable = false;                       // the worker's alone

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace qel::detail
