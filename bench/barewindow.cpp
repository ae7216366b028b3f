// The bare baseline of the client's start: a Qt Widgets program that shows one window
// and says on standard output when it has first painted, then ends.
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>

namespace {
QElapsedTimer g_clock;

struct FirstPaint : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            std::printf("painted %lld ms after the start\n", g_clock.elapsed());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return false;
    }
};
} // namespace

int main(int argc, char** argv) {
    g_clock.start();
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("窗口"));
    window.resize(1366, 768);
    FirstPaint watcher;
    app.installEventFilter(&watcher);
    window.show();
    return app.exec();
}
