#pragma once

// The demo node behind the order desk's units, for the dialogs that read and write
// orders and shows; on SQLite and PostgreSQL.

#include "Uorderhandlercommon.h"

#include "core/context.h"
#include "core/errors.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QWidget>

namespace dialogtest {

inline void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw qel::DatabaseError(sql + QStringLiteral(": ") + query.lastError().text());
}

// Types text as keystrokes, Chinese included (QTest::keyClicks takes ASCII only).
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

inline qel::TQELContext demoContext() {
    return qel::test::headOfficeLogin();
}

class DemoNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.connectORB();
        qel::orderdesk::_odrHContext = demoContext();
    }
    void TearDown() override {
        qel::orderdesk::FinalizeOrderUnits();
        qel::orderdesk::_odrHContext = qel::TQELContext();
    }
    QString text(const QString& sql) { return qel::test::scalar(db.db(), sql).toString(); }

    qel::test::ProgramFolder folder;
    qel::test::TestDatabase db;
};

} // namespace dialogtest
