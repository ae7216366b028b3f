#pragma once

#include "core/context.h"
#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "pipe/broker.h"
#include "testsupport.h"

#include <barrier>
#include <functional>
#include <gtest/gtest.h>
#include <QSqlQuery>
#include <string>
#include <thread>
#include <vector>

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

// The names of a packet's fields, in order, joined by ','.
inline QString fieldNames(const DataPacket& packet) {
    QStringList names;
    for (const FieldDef& f : packet.fields)
        names << f.name;
    return names.join(',');
}

// The texts of one column of a packet, top to bottom: by position or by name.
inline QStringList column(const DataPacket& packet, int index) {
    QStringList values;
    for (const QVariantList& row : packet.rows)
        values << row.value(index).toString();
    return values;
}
inline QStringList column(const DataPacket& packet, const QString& name) {
    return column(packet, packet.fieldIndex(name));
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

// Workstations saving at the same moment: each station sends round after round on
// a connection of its own, all stations starting together; `inStep` starts every
// round on all stations together too, so that the calls of one round meet. won[s][r]
// is 1 when station s's send of round r was stored, 0 when refused; errors[s] is the
// message of an error that stopped station s.
struct Race {
    std::vector<std::vector<int>> won;
    std::vector<std::string> errors;
};
inline Race race(const ConnectionSettings& settings, int stations, int rounds,
                 const std::function<bool(TosORBClient&, int station, int round)>& send,
                 bool inStep = false) {
    Race result{std::vector<std::vector<int>>(stations, std::vector<int>(rounds, -1)),
                std::vector<std::string>(stations)};
    std::barrier sync(stations);
    std::vector<std::thread> threads;
    for (int s = 0; s < stations; ++s) {
        threads.emplace_back([&, s] {
            try {
                TosORBClient client;
                client.SetSettings(settings);
                client.SetActive(true);
                sync.arrive_and_wait();
                for (int r = 0; r < rounds; ++r) {
                    if (inStep && r > 0)
                        sync.arrive_and_wait();
                    result.won[s][r] = send(client, s, r) ? 1 : 0;
                }
            } catch (const Error& e) {
                result.errors[s] = e.message().toStdString();
                sync.arrive_and_drop(); // the others go on without this station
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    return result;
}

} // namespace qel::test
