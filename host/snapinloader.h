#pragma once

#include <map>
#include <memory>
#include <QString>
#include <QStringList>
#include <vector>

class QPluginLoader;

namespace qel {
class ISnapInPlugin;
}

namespace qel::host {

// Finds the snap-in plug-ins in a folder (the "snapins" folder beside the host).
// The module list comes from each plug-in's metadata, read from the file without
// loading it; a plug-in's code is loaded when its module is first opened. A file
// that is no snap-in plug-in is kept with the reason; the others are still listed.
// Loaded plug-ins stay loaded for the loader's lifetime, so it must outlive every
// form they created.
class SnapInLoader {
public:
    struct SnapIn {
        QString fileName; // "libmerchclass.so"
        QString name;     // "merchclass"
        QString caption;  // what the navigation lists
        QString group;    // the heading it is listed under ("group" of its JSON), may be empty
        int order = 0;    // its place within the group ("order" of its JSON)
    };
    struct Failure {
        QString fileName;
        QString reason;
    };

    SnapInLoader();
    ~SnapInLoader();
    SnapInLoader(const SnapInLoader&) = delete;
    SnapInLoader& operator=(const SnapInLoader&) = delete;

    // Lists every snap-in plug-in of the folder (a missing folder lists nothing).
    void loadFolder(const QString& folder);

    // By group (票务处理, 卖品, 设置, 报表, then any other, then none), within a group
    // by order, then by caption.
    const std::vector<SnapIn>& snapIns() const { return m_snapIns; }
    // The files found at listing that are no snap-in plug-ins.
    const std::vector<Failure>& failures() const { return m_failures; }
    // By name, caption or file name; nullptr when there is none.
    const SnapIn* find(const QString& key) const;
    // "libbroken.so: reason" lines, for the user and for stderr.
    QString failureReport() const;

    // The snap-in's plug-in, loaded on the first call. nullptr when its library does
    // not load; `error` then says so for the user, with the file and the reason.
    ISnapInPlugin* plugin(const SnapIn& snapIn, QString* error = nullptr);

    // The headings of the module list, in their order.
    static const QStringList& groupOrder();

    // The "snapins" folder beside the executable.
    static QString defaultFolder();

private:
    struct Loaded {
        std::unique_ptr<QPluginLoader> loader;
        ISnapInPlugin* plugin = nullptr;
        QString error;
    };
    std::vector<SnapIn> m_snapIns;
    std::vector<Failure> m_failures;
    std::map<QString, Loaded> m_loaded; // by file name
};

} // namespace qel::host
