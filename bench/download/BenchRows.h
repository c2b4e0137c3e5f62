/*
 * Fills a user's download database with many identical-shaped finished tasks, so that benchmarks
 * can time queries over a large table. The database must already exist with its user_down table,
 * since only inserts are run. The rows go in through a separate encrypted SQLite connection opened
 * with the deployment's passphrase.
 */
#pragma once

#include "download/CDbManager.h"
#include "platform/base/DeploySettings.h"

#include <QString>

#include <sqlite3.h>

#include <string>

namespace kelo::bench {

// Writes `rows` finished tasks into the user's (existing) database in one transaction.
inline void seedFinishedRows(const std::string &user, int rows)
{
    sqlite3 *db = nullptr;
    const QString file = CDbManager::databaseFile(user);
    sqlite3_open(file.toUtf8().constData(), &db);
    // The cipher and its legacy mode are chosen before sqlite3_key, so the key is applied with
    // that cipher.
    sqlite3mc_config(db, "cipher", sqlite3mc_cipher_index("aes128cbc"));
    sqlite3mc_config_cipher(db, "aes128cbc", "legacy", 1);
    const std::string pass = DeploySettings::current().dbPassphrase();
    sqlite3_key(db, pass.data(), int(pass.size()));
    // All rows go in one transaction, so there is one commit rather than one per insert.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    // Prepared once and reused for every row; values are positional in user_down's column order,
    // and only uid, name and path vary.
    sqlite3_prepare_v2(
        db,
        "INSERT INTO user_down VALUES (?, ?, 'http://h/f.pdf', ?, 1000, 1000, 1, '2024-5-6', 's', 'l', "
        "1, 1, 1, '', 100)",
        -1, &insert, nullptr);
    for (int i = 0; i < rows; ++i) {
        // For i = 7 this gives uid "row7", name "第7讲 课程讲义--课件.pdf" and the path with that name
        // appended to the folder.
        const std::string uid = QStringLiteral("row%1").arg(i).toStdString();
        const std::string name = QStringLiteral("第%1讲 课程讲义--课件.pdf").arg(i).toStdString();
        const std::string path
            = QStringLiteral("/home/u/kelo/download/%1").arg(QString::fromStdString(name)).toStdString();
        // SQLITE_TRANSIENT makes SQLite copy the text, because the strings are destroyed at the
        // end of each iteration.
        sqlite3_bind_text(insert, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // Reset so the same statement can be stepped again with the next row's bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace kelo::bench
