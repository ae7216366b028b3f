#include "testsupport.h"
#include "ui/recordingmessagesink.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>

namespace qel::test {
bool usingPostgres() {
    return qEnvironmentVariable("QEL_TEST_DB") == QLatin1String("postgres");
}

ProgramFolder::ProgramFolder() : m_previous(qgetenv("QEL_HOME")) {
    qputenv("QEL_HOME", m_dir.path().toUtf8());
}

ProgramFolder::~ProgramFolder() {
    if (m_previous.isEmpty())
        qunsetenv("QEL_HOME");
    else
        qputenv("QEL_HOME", m_previous);
}

QString ProgramFolder::file(const QString& name) const {
    return m_dir.filePath(name);
}

} // namespace qel::test

// One main for every test program: a QApplication (tests run offscreen), then
// GoogleTest. A PostgreSQL run without a server exits 77, which CTest reports as
// skipped.
int main(int argc, char** argv) {
    // A test program run by hand (build/tests/NAME) behaves as under ctest: offscreen,
    // and without Qt's warning about a missing runtime folder.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray runtime = QDir::tempPath().toUtf8() + "/qel-test-runtime";
        QDir().mkpath(QString::fromUtf8(runtime));
        QFile::setPermissions(QString::fromUtf8(runtime),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
    QApplication app(argc, argv);
    if (qel::test::usingPostgres() && qEnvironmentVariableIsEmpty("QEL_TEST_PG")) {
        std::fprintf(stderr, "QEL_TEST_PG is not set: no PostgreSQL server for this run\n");
        return 77;
    }
    // A box that no test expected must not block the run on a modal dialog nobody
    // can close: it is printed and answered "Yes" instead.
    class UnexpectedBoxes : public qel::RecordingMessageSink {
    public:
        void show(qel::MessageKind kind, const QString& text, const QString& title) override {
            std::fprintf(stderr, "unexpected message box [%s]: %s\n", qPrintable(title),
                         qPrintable(text));
            RecordingMessageSink::show(kind, text, title);
        }
        int confirm(const QString& text, const QString& title) override {
            std::fprintf(stderr, "unexpected confirmation [%s]: %s\n", qPrintable(title),
                         qPrintable(text));
            return RecordingMessageSink::confirm(text, title);
        }
    } unexpected;
    qel::ScopedMessageSink fallback(unexpected);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
