#pragma once

#include <mutex>
#include <QString>

namespace qel {

// A shared library opened when a function of it is first asked for, not when the
// program starts: for the libraries only some runs need (libpq on a SQLite node,
// libxlsxwriter until an export), whose loading at start would be paid every time.
// Opened by its SONAME; once opened it stays open. Thread-safe.
class OnDemandLibrary {
public:
    explicit OnDemandLibrary(const char* soname) : m_soname(soname) {}
    // The process's one instance for `soname`, which must stay valid (a literal).
    static OnDemandLibrary& named(const char* soname);

    // The library's function `name`. An Error when the library or the function is
    // not there.
    template <typename Function> Function function(const char* name) {
        return reinterpret_cast<Function>(address(name));
    }

private:
    void* address(const char* name);

    const char* m_soname;
    std::once_flag m_opening;
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace qel

// Defines the C function `name` of a library's header as a call of the same function
// in the library `soname`, looked up at the first call. The parameters are the
// header's (the compiler checks them against its declaration), the arguments their
// names.
#define QEL_ON_DEMAND_FUNCTION(soname, result, name, parameters, arguments)                        \
    extern "C" result name parameters {                                                            \
        static const auto real =                                                                   \
            qel::OnDemandLibrary::named(soname).function<decltype(&name)>(#name);                  \
        return real arguments;                                                                     \
    }
