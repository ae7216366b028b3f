#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>

namespace qel {

QString programFolder() {
    const QString home = qEnvironmentVariable("QEL_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString programFile(const QString& relativeName) {
    return QDir(programFolder()).filePath(relativeName);
}

QString clientConfigPath() {
    return programFile(QLatin1String(kClientConfigName));
}

} // namespace qel
