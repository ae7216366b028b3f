#pragma once

#include <QString>
#include <stdexcept>

namespace qel {

// The one error hierarchy of the system. Callers catch `Error` where a message is
// shown and show `message()`; the subclasses say where the fault came from.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The database refused a statement or could not be reached.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// A row that a write matched by its original values was changed or deleted by
// another workstation meanwhile; the screen reloads and the operator decides again.
class RowChangedError : public DatabaseError {
public:
    RowChangedError() : DatabaseError(QStringLiteral("记录已被其他用户修改或删除")) {}
};

// Another workstation holds the database's write lock: nothing was changed and the
// same call may be made again in a moment.
class DatabaseBusyError : public DatabaseError {
public:
    DatabaseBusyError() : DatabaseError(QStringLiteral("数据库正忙，请稍后重试")) {}
};

// The server dropped the connection (a restart, a killed session). Nothing of the
// call was stored; the next call connects again.
class ConnectionLostError : public DatabaseError {
public:
    ConnectionLostError() : DatabaseError(QStringLiteral("与数据库的连接已中断，请重试")) {}
};

// A local file (client configuration, settings) is missing or unreadable.
class ConfigError : public Error {
public:
    using Error::Error;
};

} // namespace qel
