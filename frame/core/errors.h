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

// A local file (client configuration, settings) is missing or unreadable.
class ConfigError : public Error {
public:
    using Error::Error;
};

} // namespace qel
