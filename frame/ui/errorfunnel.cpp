/*
 * Turns exceptions into error boxes: runShowingErrors catches what the work throws, errorText
 * picks the wording and ShowErrorMessage displays it.
 */
#include "errorfunnel.h"

#include "core/errors.h"
#include "core/texts.h"
#include "ui/qeldialog.h"

namespace qel {

QString errorText(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Error*>(&e))
        return own->message();
    // what() gives plain bytes; they are read in the local 8-bit encoding.
    return QString::fromLocal8Bit(e.what());
}

void showError(const std::exception& e) {
    ShowErrorMessage(errorText(e), texts::kErrorTitle);
}

bool runShowingErrors(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        showError(e);
    } catch (...) {
        ShowErrorMessage(texts::kSystemErrorRetry, texts::kErrorTitle);
    }
    return false;
}

} // namespace qel
