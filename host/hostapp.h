#pragma once

#include <functional>
#include <optional>
#include <QApplication>
#include <QStringList>

namespace qel::host {

// Runs one event delivery. An error that a snap-in's handler lets through is shown
// in an error box, as the host always did, instead of ending the program.
bool deliverGuarded(const std::function<bool()>& deliver);

// The host's application object: every event is delivered through deliverGuarded.
class HostApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// The whole host program, in-process: options, client configuration, database,
// plug-ins, login and workspace. Needs a QApplication. Returns the exit code.
//
//   --demo                 a demo installation in the program folder (made on first
//                          use), logged in as its demo operator without a prompt
//   --screenshot FILE      open the workspace, save a PNG of it and exit
//   --open NAME            also open this snap-in (repeatable)
//   --snapins FOLDER       load the snap-ins from there, not from "snapins" beside the program
//
// Exit codes: 0 done, 1 not logged in, 2 client configuration, 3 database, 4 screenshot,
// 5 a module to open is not there or does not load, 64 a wrong argument.
int runHost(const QStringList& arguments);

// What the program answers before it opens a window (so without a display): --help,
// and a wrong argument. nullopt: go on with runHost. Needs a QCoreApplication.
std::optional<int> answerWithoutWindow(const QStringList& arguments);

} // namespace qel::host
