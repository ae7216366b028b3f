#include "core/programfolder.h"
#include "hostapp.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    qel::ensureRuntimeFolder();
    // --help and a wrong argument are answered before there is a window to show.
    {
        QCoreApplication console(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("QELClient2"));
        if (const std::optional<int> exitCode =
                qel::host::answerWithoutWindow(QCoreApplication::arguments()))
            return *exitCode;
    }
    qel::host::HostApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QELClient2"));
    return qel::host::runHost(QApplication::arguments());
}
