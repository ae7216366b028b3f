#pragma once

#include "core/context.h"
#include "dataset/clientdataset.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

namespace qel::test {

// A login of the demo node: head office (group and owner 01001) unless told.
inline QString loginContext(const QString& owner = QStringLiteral("01001"),
                            const QString& node = QStringLiteral("01")) {
    TQELContext ctx;
    ctx.NodeCode = node;
    ctx.GroupCode = owner;
    ctx.UserCode = QStringLiteral("demo");
    ctx.UserScope = QStringLiteral("A");
    ctx.OwnerCode = owner;
    ctx.OwnerGroup = owner;
    return ctx.AsString();
}

// A fresh demo database that ORB() points at.
class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override { database.connectORB(); }

    void exec(const QString& sql) {
        QSqlQuery q(database.db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    QVariant value(const QString& sql) { return scalar(database.db(), sql); }
    int count(const QString& sql) { return value(sql).toInt(); }

    TestDatabase database{TestDatabase::Demo};
};

} // namespace qel::test
