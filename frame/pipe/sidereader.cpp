#include "sidereader.h"

#include "core/errors.h"
#include "resultreader.h"

#include <QAtomicInt>
#include <QSqlDatabase>

namespace qel::detail {

namespace {
QString nextSideName() {
    static QAtomicInt counter;
    return QStringLiteral("qel_side_%1").arg(counter.fetchAndAddRelaxed(1));
}
} // namespace

SideReader::SideReader(const ConnectionSettings& settings)
    : m_settings(settings), m_name(nextSideName()), m_worker([this] { work(); }) {}

SideReader::~SideReader() {
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

std::future<std::optional<DataPacket>> SideReader::read(const QString& sql,
                                                        const QByteArray& snapshot) {
    auto job = std::make_shared<std::packaged_task<std::optional<DataPacket>()>>(
        [this, sql, snapshot] { return readNow(sql, snapshot); });
    std::future<std::optional<DataPacket>> result = job->get_future();
    {
        const std::lock_guard lock(m_lock);
        m_jobs.emplace_back([job] { (*job)(); });
    }
    m_wake.notify_one();
    return result;
}

void SideReader::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
    // The connection was opened on this thread and is closed on it.
    m_connection.reset();
}

std::optional<DataPacket> SideReader::readNow(const QString& sql, const QByteArray& snapshot) {
    if (m_unreachable)
        return std::nullopt;
    try {
        if (m_connection && connectionLost(m_connection->db()))
            m_connection.reset();
        if (!m_connection)
            m_connection = std::make_unique<DatabaseConnection>(
                m_settings, m_name, DatabaseConnection::OpenMode::MustExist);
        return readRowsInSnapshot(m_connection->db(), sql, snapshot);
    } catch (const Error&) {
        // A login the server refuses a second time (too many connections) is not
        // tried at every read: the main connection reads alone.
        if (!m_connection || connectionLost(m_connection->db()))
            m_unreachable = true;
        m_connection.reset();
        return std::nullopt;
    }
}

} // namespace qel::detail
