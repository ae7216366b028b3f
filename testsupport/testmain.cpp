#include "testsupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <QApplication>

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
    QApplication app(argc, argv);
    if (qel::test::usingPostgres() && qEnvironmentVariableIsEmpty("QEL_TEST_PG")) {
        std::fprintf(stderr, "QEL_TEST_PG is not set: no PostgreSQL server for this run\n");
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
