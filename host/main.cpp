#include "hostapp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QELClient2"));
    return qel::host::runHost(QApplication::arguments());
}
