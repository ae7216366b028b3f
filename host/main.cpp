#include "hostapp.h"

int main(int argc, char** argv) {
    qel::host::HostApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QELClient2"));
    return qel::host::runHost(QApplication::arguments());
}
