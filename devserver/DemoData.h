#pragma once

#include "devserver/Store.h"

#include <ctime>
#include <string>
#include <vector>

// The demo users and the demo documents, generated relative to the start time so that a class always has a
// course starting within minutes, one live now and finished ones with replays.
namespace kelo::devserver::demo {

constexpr const char *kPassword = "kelo123";
constexpr const char *kMainAccount = "13800000001";
constexpr const char *kExpiredTicket = "TKexpired-demo-ticket";

std::vector<DemoUser> users(const std::string &base);
std::vector<Store::Document> documents(const std::string &base, std::time_t now, int benchCourses);

// The help text's table of demo accounts.
std::string accountsHelp();

// "yyyy-mm-dd" and "HH:MM" of a local time.
std::string dateText(std::time_t t);
std::string clockText(std::time_t t);
std::string dateTimeText(std::time_t t); // "yyyy-mm-dd HH:MM:SS"

} // namespace kelo::devserver::demo
