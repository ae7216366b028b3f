#pragma once

#include <QString>

namespace qel {

// The folder every local file is looked up in: the folder of the running program,
// or the folder that the environment variable QEL_HOME names (tests give each case
// its own).
QString programFolder();

// programFolder() joined with a relative name ("CONFIGURE.CONF", "images/splash.jpg").
QString programFile(const QString& relativeName);

// The client configuration file of the installation.
inline constexpr const char* kClientConfigName = "QELClient.ini";
QString clientConfigPath();

// Gives the process a private runtime folder when XDG_RUNTIME_DIR is not set (a root
// shell, a container), so Qt does not warn about it at every start. Call before the
// QApplication.
void ensureRuntimeFolder();

} // namespace qel
