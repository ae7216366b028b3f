#pragma once

#include <QStringList>

namespace qel::host {

// The whole host program, in-process: options, client configuration, database,
// plug-ins, login and workspace. Needs a QApplication. Returns the exit code.
//
//   --demo                 a demo installation in the program folder (made on first
//                          use), logged in as its demo operator without a prompt
//   --screenshot FILE      open the workspace, save a PNG of it and exit
//   --open NAME            also open this snap-in (repeatable)
//   --snapins FOLDER       load the snap-ins from there, not from "snapins" beside the program
int runHost(const QStringList& arguments);

} // namespace qel::host
