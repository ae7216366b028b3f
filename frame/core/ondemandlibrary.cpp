#include "ondemandlibrary.h"

#include "errors.h"

#include <dlfcn.h>
#include <map>
#include <string>

namespace qel {

OnDemandLibrary& OnDemandLibrary::named(const char* soname) {
    static std::mutex guard;
    static std::map<std::string, OnDemandLibrary> libraries;
    const std::lock_guard lock(guard);
    return libraries.try_emplace(soname, soname).first->second;
}

void* OnDemandLibrary::address(const char* name) {
    std::call_once(m_opening, [this] {
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            m_error = QString::fromLocal8Bit(dlerror());
    });
    if (!m_handle)
        throw Error(QStringLiteral("无法加载 %1: %2").arg(QLatin1String(m_soname), m_error));
    void* function = dlsym(m_handle, name);
    if (!function)
        throw Error(
            QStringLiteral("%1 中没有 %2").arg(QLatin1String(m_soname), QLatin1String(name)));
    return function;
}

} // namespace qel
