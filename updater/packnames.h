#pragma once

#include <optional>
#include <QString>

namespace qel::updater {

// The two kinds of pack on the update server: system packs "sysup<n>.zip" and user
// packs "pack<n>.zip", numbered from 1 in decimal.
enum class PackKind { System, User };

inline constexpr const char* kSystemPackPrefix = "sysup";
inline constexpr const char* kUserPackPrefix = "pack";
inline constexpr const char* kPackSuffix = ".zip";

QString packPrefix(PackKind kind);

// The number of a pack name ("sysup12" -> 12): the text after the kind's prefix
// length, ASCII decimal digits only. Empty when that text is not a decimal number
// (or too large), so a broken name is never guessed at.
std::optional<qint64> packNumber(PackKind kind, const QString& name);

// The file to ask the server for, from the name and state recorded in "update.ini":
// state "0" the name itself, state "1" the next number, any other state the name
// unchanged; an empty user pack name asks for the first user pack. Empty when state
// "1" meets a name whose number is not decimal.
std::optional<QString> wantedFile(PackKind kind, const QString& name, const QString& state);

// The pack name recorded for a downloaded file: the file name without ".zip".
QString recordedName(const QString& fileName);

// A file name that could leave the download folder ("../x", "a/b") is never fetched.
bool isPlainFileName(const QString& name);

} // namespace qel::updater
