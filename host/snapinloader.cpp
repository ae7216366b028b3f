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
        // The metadata is read from the file; the library is not loaded for it.
        auto loader = std::make_unique<QPluginLoader>(dir.absoluteFilePath(file));
        const QJsonObject all = loader->metaData();
        if (all.isEmpty()) {
            m_failures.push_back({file, loader->errorString()});
            continue;
        }
        if (all.value(QStringLiteral("IID")).toString() != QLatin1String(QEL_SNAPIN_IID)) {
            m_failures.push_back(
                {file,
                 QStringLiteral("不是 QEL 模块 (缺少接口 %1)").arg(QLatin1String(QEL_SNAPIN_IID))});
            continue;
        }
        const QJsonObject meta = all.value(QStringLiteral("MetaData")).toObject();
        SnapIn s{file, meta.value(QStringLiteral("name")).toString(),
                 meta.value(QStringLiteral("caption")).toString(),
                 meta.value(QStringLiteral("group")).toString(),
                 meta.value(QStringLiteral("order")).toInt()};
        if (s.name.isEmpty() || s.caption.isEmpty()) {
            m_failures.push_back({file, QStringLiteral("模块说明缺少 name 或 caption")});
            continue;
        }
        if (find(s.name)) {
            m_failures.push_back({file, QStringLiteral("模块 %1 已由另一个文件加载").arg(s.name)});
            continue;
        }
        m_loaded[file].loader = std::move(loader);
        m_snapIns.push_back(std::move(s));
    }
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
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

ISnapInPlugin* SnapInLoader::plugin(const SnapIn& snapIn, QString* error) {
    const auto found = m_loaded.find(snapIn.fileName);
    if (found == m_loaded.end())
        return nullptr; // not one of this loader's
    Loaded& loaded = found->second;
    if (!loaded.plugin && loaded.error.isEmpty()) {
        QObject* instance = loaded.loader->instance();
        auto* plugin = qobject_cast<ISnapInPlugin*>(instance);
        if (!instance)
            loaded.error = loaded.loader->errorString();
        else if (!plugin || plugin->name() != snapIn.name)
            loaded.error = QStringLiteral("不是其说明所写的模块 %1").arg(snapIn.name);
        else
            loaded.plugin = plugin;
    }
    if (!loaded.plugin && error)
        *error = QStringLiteral("模块 %1 未能加载:\n%2: %3")
                     .arg(snapIn.caption, snapIn.fileName, loaded.error);
    return loaded.plugin;
}

QString SnapInLoader::failureReport() const {
    QStringList lines;
    for (const Failure& f : m_failures)
        lines << QStringLiteral("%1: %2").arg(f.fileName, f.reason);
    return lines.join(QLatin1Char('\n'));
}

} // namespace qel::host
