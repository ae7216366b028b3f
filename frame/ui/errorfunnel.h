#pragma once

#include <exception>
#include <functional>
#include <QString>

namespace qel {

// The one way an operator's action and the host show what went wrong: our own
// Error shows its message, any other exception its what(), both in the same
// error box under the same title. Nothing escapes to end the program.

// The text an error box shows for `e`.
QString errorText(const std::exception& e);

// Shows `e` in the error box.
void showError(const std::exception& e);

// Runs `work`; whatever it throws is shown instead. False when something was.
bool runShowingErrors(const std::function<void()>& work);

} // namespace qel
