#pragma once

#include "devserver/Context.h"

#include <string>
#include <vector>

namespace kelo::devserver {

struct CommandLine
{
    ServerOptions server;
    std::string clientDeploy; // where to write the client's kelo-deploy.ini; empty: nowhere
    bool help = false;
    std::string error;        // set when the arguments are not understood
};

CommandLine parseCommandLine(const std::vector<std::string> &args);
std::string helpText();

} // namespace kelo::devserver
