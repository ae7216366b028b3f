/*
 * Resolves local file names against one folder, asking the environment at every call, so a changed
 * QEL_HOME counts at once.
 */
#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <unistd.h>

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

void ensureRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    // The user id in the name keeps users who share the temporary folder apart. If the folder
    // cannot be made, the variable stays unset.
    const QString folder =
        QDir::tempPath() + QStringLiteral("/qel-runtime-%1").arg(QString::number(getuid()));
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", folder.toLocal8Bit());
}

} // namespace qel
