#pragma once

// The background seat loader: a worker thread with its own broker client,
// connection and order-info provider. Nothing of the main thread's pipes or
// context objects is touched off the main thread; a request carries text only.

#include "Uorderhandlercommon.h"

#include <deque>
#include <functional>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

namespace qel::orderdesk {

class TAsyncGetSeatInfo : public QThread {
    Q_OBJECT
public:
    // `queryTimeoutMs` bounds one seat query on the worker's connection (statement
    // timeout on PostgreSQL, lock wait on SQLite), and so how long stopping waits.
    explicit TAsyncGetSeatInfo(int queryTimeoutMs = 15000, QObject* parent = nullptr);
    // Stops the worker: a request not yet started is dropped, a running query is
    // waited for (bounded by the timeout) and its answer dropped.
    ~TAsyncGetSeatInfo() override;

    // Queues a request and wakes the worker. The context text of _odrHContext is
    // copied now, on the calling thread. With a receiver (an object of the
    // loader's own thread, the UI thread), OnResult runs there and only while the
    // receiver lives; without one it runs on
    // the worker thread. The list is the receiver's; it is null when the query
    // failed (the failure is also told by SeatInfoFailed).
    void GetSeatInfo(const QString& NodeCode, const QString& OrderCode, TGetSeatInfoEvent OnResult,
                     QObject* receiver = nullptr);

    // Stops the worker as the destructor does; later requests are refused.
    void Stop();

    // Called on the worker thread as it starts the query of a request (its order
    // code), so that a test can act while a query runs instead of sleeping.
    using QueryStartedHook = std::function<void(const QString& orderCode)>;
    void setQueryStartedHook(QueryStartedHook hook);

signals:
    void SeatInfoFailed(const QString& orderCode, const QString& message);

protected:
    void run() override;

private:
    struct Request {
        QString context;
        QString nodeCode;
        QString orderCode;
        TGetSeatInfoEvent onResult;
        bool hasReceiver = false;
        QPointer<QObject> receiver;
    };
    void deliver(Request& request, std::unique_ptr<TodrHSeatInfoList> list);

    const int m_queryTimeoutMs;
    const QString m_host;
    const int m_port;
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Request> m_requests;
    bool m_stopping = false;
    QueryStartedHook m_queryStarted;
};

} // namespace qel::orderdesk
