#pragma once

#include "devserver/Context.h"
#include "devserver/Router.h"

namespace kelo::devserver {

void registerSignOn(Router &router, Context &ctx);    // "/sso/": sign-in, QR code, logout, page opener, pages
void registerClientApi(Router &router, Context &ctx); // "/NPcClient/"
void registerLearning(Router &router, Context &ctx);  // "/NPcClient/course|class|note|video/…"
void registerFiles(Router &router, Context &ctx);     // "/files/", "/replay/", "/pic/", "/im/", "/update/"
void registerWeb(Router &router, Context &ctx);       // web pages, tracking, the rule service
void registerAdmin(Router &router, Context &ctx);     // "/__admin/"

// Signs the user in: a new ticket, and the IM account provisioned with a fresh token.
Json::Value signInResult(Context &ctx, const DemoUser &user);
// Publishes the installer of `version`, its detached signature and the version file that names it.
bool publishUpdate(Context &ctx, const std::string &version);
// The demo teams, their members and the name cards in the IM service.
void provisionIm(Context &ctx);
// Re-creates the demo users (their flows, mobiles and passwords) as the devserver starts with them.
void resetDemoUsers(Context &ctx);

} // namespace kelo::devserver
