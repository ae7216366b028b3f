#pragma once

#include "pipe/connection.h"

#include <QString>

namespace qel::host {

// What the host reads from the installation's client configuration
// (QELClient.ini in the program folder).
struct ClientConfig {
    QString path;
    ConnectionSettings database; // section "DATABASE"
    QString nodeCode;            // section "NODE", key "CODE"
    // A demo installation (one with a "DEMO" section and an SQLite database, as
    // --demo writes it) lets --demo log in as this user without a password; any
    // other installation never does.
    bool demoInstallation = false;
    QString demoUser; // section "DEMO", key "USER", default "demo"

    // Throws ConfigError naming the file and the key that is missing or wrong.
    static ClientConfig load(const QString& path);
};

// Writes a demo installation into the program folder unless there is one: a
// client configuration pointing at the SQLite database "demo.db" beside it, and
// that database with the schema and the demo data. Throws ConfigError or
// DatabaseError.
void ensureDemoInstallation();

} // namespace qel::host
