#pragma once

#include <memory>
#include <QString>
#include <vector>

class QPluginLoader;

namespace qel {
class ISnapInPlugin;
}

namespace qel::host {

// Finds the snap-in plug-ins in a folder (the "snapins" folder beside the host)
// and loads each one. A file that fails is kept with the loader's reason; the
// others still load. The plug-ins stay loaded for the loader's lifetime, so it
// must outlive every form they created.
class SnapInLoader {
public:
    struct SnapIn {
        QString fileName; // "libmerchclass.so"
        QString name;     // "merchclass"
        QString caption;  // what the navigation lists
        ISnapInPlugin* plugin = nullptr;
    };
    struct Failure {
        QString fileName;
        QString reason;
    };

    SnapInLoader();
    ~SnapInLoader();
    SnapInLoader(const SnapInLoader&) = delete;
    SnapInLoader& operator=(const SnapInLoader&) = delete;

    // Loads every shared library of the folder (a missing folder loads nothing).
    void loadFolder(const QString& folder);

    // Sorted by caption.
    const std::vector<SnapIn>& snapIns() const { return m_snapIns; }
    const std::vector<Failure>& failures() const { return m_failures; }
    // By name, caption or file name; nullptr when there is none.
    const SnapIn* find(const QString& key) const;
    // "libbroken.so: reason" lines, for the user and for stderr.
    QString failureReport() const;

    // The "snapins" folder beside the executable.
    static QString defaultFolder();

private:
    std::vector<std::unique_ptr<QPluginLoader>> m_loaders;
    std::vector<SnapIn> m_snapIns;
    std::vector<Failure> m_failures;
};

} // namespace qel::host
