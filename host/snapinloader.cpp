/*
 * Turns the shared libraries of a folder into a sorted module list and a list of failures.
 * loadFolder() takes each file through the suffix, loading, interface and duplicate checks, and
 * the first one it fails decides whether it is skipped or recorded with a reason. find() and
 * failureReport() then read the two lists. An accepted file's loader is kept beside its entry,
 * whose plugin pointer refers to the object that loader created.
 */
#include "snapinloader.h"

#include "ui/snapinplugin.h"

#include <algorithm>
#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

namespace qel::host {

SnapInLoader::SnapInLoader() = default;
SnapInLoader::~SnapInLoader() = default;

// Beside the executable, not in QEL_HOME: plug-ins are code that comes with the
// program, while QEL_HOME only moves the local files (configuration, settings).
QString SnapInLoader::defaultFolder() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("snapins"));
}

void SnapInLoader::loadFolder(const QString& folder) {
    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files) {
        if (!QLibrary::isLibrary(file))
            continue;
        auto loader = std::make_unique<QPluginLoader>(dir.absoluteFilePath(file));
        QObject* instance = loader->instance();
        if (!instance) {
            m_failures.push_back({file, loader->errorString()});
            continue;
        }
        auto* plugin = qobject_cast<ISnapInPlugin*>(instance);
        if (!plugin) {
            m_failures.push_back(
                {file,
                 QStringLiteral("不是 QEL 模块 (缺少接口 %1)").arg(QLatin1String(QEL_SNAPIN_IID))});
            // Destroying a QPluginLoader leaves its library in memory, so a library of the wrong
            // kind is unloaded by hand.
            loader->unload();
            continue;
        }
        // Files come in name order, so the first of two plug-ins with one name wins. find()
        // compares captions and file names as well, so a name equal to an earlier caption is
        // refused too.
        if (find(plugin->name())) {
            m_failures.push_back(
                {file, QStringLiteral("模块 %1 已由另一个文件加载").arg(plugin->name())});
            continue;
        }
        const QJsonObject meta = loader->metaData().value(QStringLiteral("MetaData")).toObject();
        m_snapIns.push_back({file, plugin->name(), plugin->caption(),
                             meta.value(QStringLiteral("group")).toString(),
                             meta.value(QStringLiteral("order")).toInt(), plugin});
        m_loaders.push_back(std::move(loader));
    }
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    // Known headings rank 0 to 3 (设置 is 2), an unknown one 4, none 5; unknown headings share a
    // rank and are told apart by name below.
    const auto rank = [](const SnapIn& s) {
        if (s.group.isEmpty())
            return int(groupOrder().size()) + 1;
        const qsizetype known = groupOrder().indexOf(s.group);
        return known < 0 ? int(groupOrder().size()) : int(known);
    };
    std::stable_sort(m_snapIns.begin(), m_snapIns.end(), [&](const SnapIn& a, const SnapIn& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        if (a.group != b.group)
            return collator.compare(a.group, b.group) < 0;
        if (a.order != b.order)
            return a.order < b.order;
        return collator.compare(a.caption, b.caption) < 0;
    });
}

const QStringList& SnapInLoader::groupOrder() {
    static const QStringList order = {QStringLiteral("票务处理"), QStringLiteral("卖品"),
                                      QStringLiteral("设置"), QStringLiteral("报表")};
    return order;
}

// The pointer leads into m_snapIns, so another loadFolder() may leave it dangling.
const SnapInLoader::SnapIn* SnapInLoader::find(const QString& key) const {
    for (const SnapIn& s : m_snapIns)
        if (s.name == key || s.caption == key || s.fileName == key)
            return &s;
    return nullptr;
}

QString SnapInLoader::failureReport() const {
    QStringList lines;
    for (const Failure& f : m_failures)
        lines << QStringLiteral("%1: %2").arg(f.fileName, f.reason);
    return lines.join(QLatin1Char('\n'));
}

} // namespace qel::host
