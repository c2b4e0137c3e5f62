#pragma once

#include "devserver/AdminState.h"
#include "devserver/Crypto.h"
#include "devserver/FileStore.h"
#include "devserver/ImService.h"
#include "devserver/Store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kelo::devserver {

struct ServerOptions
{
    std::string host = "127.0.0.1";
    int port = 0;
    std::string stateDir;
    bool withBroker = true;
    int brokerPort = 0;
    bool bigFiles = false;                      // write the lazy (512 MB) files at start
    std::string signingKey = "Qh#pc2018!kelo&sign"; // the client's built-in default
    std::string dbPassphrase = "kelo@db";       // the client's built-in default
    std::string serverVersion = "1.0.0.1";
    std::int64_t ticketLifetimeSeconds = 30 * 24 * 3600;
    int benchCourses = 1000; // courses of the bench account's class
};

// Everything the routes share. Owned by the server; the routes hold a reference.
struct Context
{
    explicit Context(const ServerOptions &o)
        : options(o)
        , files(o.stateDir + "/files")
    {
    }
    ServerOptions options;
    std::string base; // "http://HOST:PORT", known once the port is bound
    Store store;
    FileStore files;
    AdminState admin;
    crypto::SigningKey updateKey;
    std::unique_ptr<ImService> im;

    std::string url(std::string_view path) const { return base + std::string(path); }
};

} // namespace kelo::devserver
