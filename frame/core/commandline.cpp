/*
 * Picks the command named by the first argument, runs it with the remaining ones and turns the
 * outcome into an exit status.
 */
#include "core/commandline.h"

#include "core/errors.h"

#include <cstdio>

namespace qel {

void sayError(const char* tool, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", tool, qPrintable(text));
}

int runCommandLine(QStringList arguments, const CommandLineTool& tool) {
    if (arguments.isEmpty())
        return tool.usage();
    const QString command = arguments.takeFirst();
    // Tested before the commands, so a help word hides a command of the same name.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        tool.helpWords.contains(command)) {
        std::fprintf(stdout, "%s", qPrintable(tool.helpText));
        return 0;
    }
    try {
        // The first match wins; exceptions other than Error pass through to the caller.
        for (const ToolCommand& c : tool.commands)
            if (command == QLatin1String(c.name))
                return c.run(arguments);
    } catch (const Error& e) {
        sayError(tool.name, e.message());
        return tool.errorStatus;
    }
    if (tool.namesUnknownCommands)
        sayError(tool.name, QStringLiteral("未知命令 \"%1\"").arg(command));
    return tool.usage();
}

} // namespace qel
