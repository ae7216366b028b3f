#pragma once

// The shape every command-line tool of ours has: `TOOL COMMAND ARGS...`. "--help",
// "-h" and the tool's other help words print its help on standard output; no
// command, or one it does not know, prints its usage; an Error a command raises is
// said on standard error after the tool's name.

#include <functional>
#include <QString>
#include <QStringList>
#include <vector>

namespace qel {

struct ToolCommand {
    const char* name;
    std::function<int(const QStringList& args)> run; // gives the exit status
};

struct CommandLineTool {
    const char* name;
    QStringList helpWords; // beyond "--help" and "-h"
    QString helpText;
    std::function<int()> usage; // prints the usage on standard error, gives its exit status
    int errorStatus;            // after an Error
    bool namesUnknownCommands;  // says which command it does not know before the usage
    std::vector<ToolCommand> commands;
};

// Runs the command `arguments` (the program's name left out) name; gives the exit
// status.
int runCommandLine(QStringList arguments, const CommandLineTool& tool);

// Says `text` on standard error as "TOOL: text".
void sayError(const char* tool, const QString& text);

} // namespace qel
