#include "testsupport.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>

namespace qel::test {
bool usingPostgres() { return qEnvironmentVariable("QEL_TEST_DB") == QLatin1String("postgres"); }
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
