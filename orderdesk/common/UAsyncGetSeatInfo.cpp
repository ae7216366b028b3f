/*
 * Runs seat queries on one background thread, so the calling thread doesn't wait for the database.
 * GetSeatInfo queues a text-only request under m_mutex; run takes requests in order, queries
 * through its own client and provider, and hands each answer to deliver, which calls back on the
 * worker or posts to this object's thread. Stop sets m_stopping, clears the queue, wakes the
 * worker and waits for it.
 */
#include "UAsyncGetSeatInfo.h"

#include "pipe/broker.h"
#include "pipe/dbpipe.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutexLocker>

namespace qel::orderdesk {

// Host and port are copied on the constructing thread, so the worker never asks ORB() itself.
TAsyncGetSeatInfo::TAsyncGetSeatInfo(int queryTimeoutMs, QObject* parent)
    : QThread(parent), m_queryTimeoutMs(queryTimeoutMs), m_host(ORB().Host()),
      m_port(ORB().Port()) {
    start();
}

TAsyncGetSeatInfo::~TAsyncGetSeatInfo() {
    Stop();
}

void TAsyncGetSeatInfo::Stop() {
    {
        // Flag and queue change under the mutex that run holds while testing them, so the wake-up
        // below can't be missed.
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_requests.clear();
    }
    requestInterruption();
    m_wake.wakeAll();
    // A running query ends within its timeout; the margin covers connecting.
    if (!wait(QDeadlineTimer(m_queryTimeoutMs + 5000))) {
        qWarning("seat loader: the running query outlasted its timeout; waiting for it");
        // Waits without limit, because destroying a QThread that still runs ends the program.
        wait();
    }
}

void TAsyncGetSeatInfo::GetSeatInfo(const QString& NodeCode, const QString& OrderCode,
                                    TGetSeatInfoEvent OnResult, QObject* receiver) {
    Request request;
    request.context = _odrHContext.AsString();
    request.nodeCode = NodeCode;
    request.orderCode = OrderCode;
    request.onResult = std::move(OnResult);
    // A QPointer turns null when its object dies; this flag tells that case from a request made
    // without a receiver.
    request.hasReceiver = receiver != nullptr;
    request.receiver = receiver;
    {
        QMutexLocker lock(&m_mutex);
        // Checked under the lock, so nothing enters the queue after Stop has cleared it.
        if (m_stopping)
            return;
        m_requests.push_back(std::move(request));
    }
    m_wake.wakeOne();
}

void TAsyncGetSeatInfo::deliver(Request& request, std::unique_ptr<TodrHSeatInfoList> list) {
    if (!request.onResult || isInterruptionRequested())
        return;
    if (!request.hasReceiver) {
        request.onResult(std::move(list));
        return;
    }
    // Posted to this object, which lives on the receiver's (the UI) thread; the
    // receiver is checked there, where it is destroyed, so the check cannot race.
    // A list whose receiver is gone, or whose call never runs, goes with the holder.
    auto holder = std::make_shared<std::unique_ptr<TodrHSeatInfoList>>(std::move(list));
    // The shared holder keeps the lambda copyable although the list itself can only be moved.
    QMetaObject::invokeMethod(
        this,
        [holder, receiver = request.receiver, onResult = std::move(request.onResult)]() {
            if (receiver)
                onResult(std::move(*holder));
        },
        Qt::QueuedConnection);
}

void TAsyncGetSeatInfo::setQueryStartedHook(QueryStartedHook hook) {
    QMutexLocker lock(&m_mutex);
    m_queryStarted = std::move(hook);
}

void TAsyncGetSeatInfo::run() {
    // Everything that talks to the database is made and freed on this thread.
    TosORBClient client;
    client.SetHost(m_host);
    client.SetPort(m_port);
    TQELContext context;
    std::unique_ptr<TodrHOrderInfoDataProvider> provider;

    while (true) {
        Request request;
        {
            QMutexLocker lock(&m_mutex);
            // A loop, since a wait can end without a request being there.
            while (m_requests.empty() && !m_stopping)
                m_wake.wait(&m_mutex);
            if (m_stopping)
                break;
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        try {
            if (!client.Active()) {
                client.SetActive(true);
                TCADBPipe2 settings(client);
                settings.ExecSQL(
                    QString(),
                    client.dialect() == Dialect::PostgreSQL
                        ? QStringLiteral("SET statement_timeout = %1").arg(m_queryTimeoutMs)
                        : QStringLiteral("PRAGMA busy_timeout = %1").arg(m_queryTimeoutMs));
            }
            if (!provider)
                provider = std::make_unique<TodrHOrderInfoDataProvider>(
                    std::make_shared<TTPDBPipe>(client), &context);
            // The provider holds this context's address, so each request's text takes effect
            // without a new provider.
            context.SetAsString(request.context);
            QueryStartedHook started;
            {
                QMutexLocker lock(&m_mutex);
                // Copied, so the hook runs unlocked and may itself call GetSeatInfo.
                started = m_queryStarted;
            }
            if (started)
                started(request.orderCode);
            deliver(request,
                    provider->SearchOrderHandlerSeatInfo(request.nodeCode, request.orderCode));
        } catch (const std::exception& e) {
            // Stop set m_stopping first, so continue leads to the loop's exit.
            if (isInterruptionRequested())
                continue;
            emit SeatInfoFailed(request.orderCode, QString::fromUtf8(e.what()));
            deliver(request, nullptr);
        }
    }
    // The provider's pipe uses the client, so it goes before the connection closes.
    provider.reset();
    client.SetActive(false);
}

} // namespace qel::orderdesk
