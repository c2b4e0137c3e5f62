/*
 * Parses the devserver's command line into a CommandLine and supplies the help text. Parsing walks
 * the arguments once, lets options that take a value consume the next argument, and stops at the
 * first error, which it records in the error field instead of throwing. --help only sets a flag,
 * so the caller decides what to print and whether to start. The default state folder is built from
 * TMPDIR and the user id.
 */
#include "devserver/Options.h"

#include "devserver/DemoData.h"

#include <unistd.h>

#include <cstdlib>

namespace kelo::devserver {

namespace {

// The text must be non-empty and used up by strtol, so "80" passes while "8o" stops at 'o' and
// fails; both bounds are inclusive, and on failure out keeps its old value.
bool toInt(const std::string &text, int low, int high, int &out)
{
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < low || value > high)
        return false;
    out = int(value);
    return true;
}

// Uses TMPDIR when set and non-empty, else /tmp: user id 1000 without TMPDIR gets
// "/tmp/kelo-devserver-1000".
std::string defaultStateDir()
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/kelo-devserver-" + std::to_string(getuid());
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string> &args)
{
    CommandLine cl;
    // Set before the loop so that --state can replace it.
    cl.server.stateDir = defaultStateDir();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Advancing i makes the loop skip the consumed value; an option given as the last argument
        // records an error such as "--port needs a value".
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size()) {
                cl.error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // A bad number leaves the target at its previous value and sets the error: "--port 70000"
        // gives "--port: not a number in 0..65535".
        auto number = [&](int low, int high, int &out) {
            std::string text;
            if (!value(text))
                return;
            if (!toInt(text, low, high, out))
                cl.error = a + ": not a number in " + std::to_string(low) + ".." + std::to_string(high);
        };
        // A repeated option overrides its earlier value, and --help does not stop the parsing of
        // the rest.
        if (a == "--help" || a == "-h")
            cl.help = true;
        else if (a == "--host")
            value(cl.server.host);
        else if (a == "--port")
            number(0, 65535, cl.server.port);
        else if (a == "--state")
            value(cl.server.stateDir);
        else if (a == "--client-deploy")
            value(cl.clientDeploy);
        else if (a == "--broker-port")
            number(0, 65535, cl.server.brokerPort);
        else if (a == "--no-broker")
            cl.server.withBroker = false;
        else if (a == "--big-files")
            cl.server.bigFiles = true;
        else if (a == "--bench-courses")
            number(1, 100000, cl.server.benchCourses);
        else if (a == "--server-version")
            value(cl.server.serverVersion);
        else if (a == "--signing-key")
            value(cl.server.signingKey);
        else if (a == "--db-passphrase")
            value(cl.server.dbPassphrase);
        else
            cl.error = "unknown option " + a;
        // The first error ends parsing, and the remaining arguments are ignored.
        if (!cl.error.empty())
            break;
    }
    return cl;
}

std::string helpText()
{
    // The demo accounts text is placed between the option list and the test controls.
    return "Usage: kelo-devserver [--host 127.0.0.1] [--port N] [--state DIR] [--client-deploy FILE]\n"
           "                      [--broker-port N | --no-broker] [--big-files] [--bench-courses N]\n"
           "                      [--server-version V] [--signing-key K] [--db-passphrase P]\n"
           "\n"
           "The reference service of the 青禾直播课堂 client: client API, sign-on, tracking, web pages, files,\n"
           "replays, the update installer and an IM broker (Mosquitto), all on one port: every host of the\n"
           "client's deployment file is a path prefix (/NPcClient/, /sso/, /track/, /replay/, /files/, /web, ...).\n"
           "\n"
           "  --host H            address to listen on (default 127.0.0.1)\n"
           "  --port N            HTTP port; 0 (default) picks a free one\n"
           "  --state DIR         database, generated files, keys and broker files (default $TMPDIR/kelo-devserver-UID);\n"
           "                      generated files are kept and reused\n"
           "  --client-deploy F   write the client's kelo-deploy.ini pointing at this server (hosts, signing key,\n"
           "                      database pass phrase, update public key, broker); start the client with --deploy F\n"
           "  --broker-port N     port of the IM broker; 0 (default) picks a free one\n"
           "  --no-broker         run without IM (sign-in then hands out no IM account's broker)\n"
           "  --big-files         write the 512 MB file (big-512m.bin) at start; otherwise on its first request or\n"
           "                      with GET /__admin/files?big=1\n"
           "  --bench-courses N   courses in the class of bench@qinghe.cn (default 1000)\n"
           "  --server-version V  version named by the version file (default 1.0.0.1: no update offered)\n"
           "  --signing-key K, --db-passphrase P   default: the client's built-in values\n"
           "\n"
           "First line on stdout: \"kelo-devserver listening on http://HOST:PORT/ broker mqtt://HOST:BPORT\"\n"
           "(\"broker none\" with --no-broker). SIGTERM or SIGINT stops the server and its broker.\n"
           "\n"
           + demo::accountsHelp()
           + "\n"
             "Test controls (loopback peers only), documented in devserver/README.md:\n"
             "  GET /__admin/requests[?path=P]   POST /__admin/reset   GET /__admin/sms   GET /__admin/users\n"
             "  POST|DELETE /__admin/fault       GET /__admin/files[?big=1]   POST /__admin/version\n"
             "  POST /__admin/qr/{scan,confirm,cancel,expire}   POST /__admin/logout   POST /__admin/kick\n"
             "  POST /__admin/team/event   POST /__admin/team/announce   POST /__admin/ticket/expire\n"
             "  POST /__admin/team/mute   POST /__admin/im/account   POST /__admin/im/send\n";
}

} // namespace kelo::devserver
