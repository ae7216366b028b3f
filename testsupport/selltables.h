#pragma once

// The merchandise tables of node 01 as the stock tests read them back.

#include "testsupport.h"

#include <gtest/gtest.h>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace qel::test {

// A column of item `code`.
inline QVariant storedItem(QSqlDatabase& db, const char* column, const QString& code) {
    return scalar(db, QStringLiteral("select %1 from QEL_SELL_SHOW where NODECODE = '01' and "
                                     "SELLCODE = '%2'")
                          .arg(QString::fromLatin1(column), code));
}

// How many stock records item `code` has.
inline int stockRecordCount(QSqlDatabase& db, const QString& code) {
    return scalar(db, QStringLiteral("select count(*) from QEL_SELL_UP_SHOW where SELLCODE = '%1'")
                          .arg(code))
        .toInt();
}

// The newest stock record of item `code`: its `columns` '|'-joined, PRICE as a plain
// number (the same on both databases); empty when there is none.
inline QString newestStockRecord(QSqlDatabase& db, const QStringList& columns,
                                 const QString& code) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("select %1 from QEL_SELL_UP_SHOW where SELLCODE = '%2' "
                                      "order by ID desc")
                           .arg(columns.join(QStringLiteral(", ")), code)));
    if (!q.next())
        return QString();
    QStringList values;
    for (int i = 0; i < columns.size(); ++i)
        values << (columns[i] == QLatin1String("PRICE") ? QString::number(q.value(i).toDouble())
                                                        : q.value(i).toString());
    return values.join(QLatin1Char('|'));
}

} // namespace qel::test
