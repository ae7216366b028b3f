#pragma once

#include <memory>
#include <QString>
#include <QStringList>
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
        QString group;    // the heading it is listed under ("group" of its JSON), may be empty
        int order = 0;    // its place within the group ("order" of its JSON)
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

    // By group (票务处理, 卖品, 设置, 报表, then any other, then none), within a group
    // by order, then by caption.
    const std::vector<SnapIn>& snapIns() const { return m_snapIns; }
    const std::vector<Failure>& failures() const { return m_failures; }
    // By name, caption or file name; nullptr when there is none.
    const SnapIn* find(const QString& key) const;
    // "libbroken.so: reason" lines, for the user and for stderr.
    QString failureReport() const;

    // The headings of the module list, in their order.
    static const QStringList& groupOrder();

    // The "snapins" folder beside the executable.
    static QString defaultFolder();

private:
    std::vector<std::unique_ptr<QPluginLoader>> m_loaders;
    std::vector<SnapIn> m_snapIns;
    std::vector<Failure> m_failures;
};

} // namespace qel::host
