#pragma once

#include "platform/im/ImTypes.h"
#include "service/CSessionManager.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

// The tray's and the new-message pop-up's decisions, without widgets.
namespace kelo::tray {

constexpr int kPopupWidth = 220;
constexpr int kPopupRowHeight = 44;
constexpr int kPopupChrome = 70; // caption and buttons
constexpr int kPopupMaxRows = 10;

// Where the pop-up goes for `sessions` entries: n = min(sessions, 10) rows, 44 n + 70 high, 220 wide; left
// edge 110 pixels left of the cursor, or 230 pixels left of the work area's right edge when the cursor is
// within 140 pixels of it; its bottom on the bottom of the work area (the panel's top), or its top on the top
// of the work area when the cursor is in the upper half of the screen (a panel at the top). Kept inside the
// work area horizontally.
QRect popupGeometry(int sessions, const QPoint &cursor, const QRect &workArea);

// The pop-up's caption "新消息(%d)".
QString popupCaption(int sessions);
// An entry's name: for a team the cached team name or else the entry's name, for a person the entry's
// name; when empty, "来自青禾群组" for a team and "来自青禾老师" for a person.
QString entryName(const UnreadSession &entry, const QString &cachedTeamName);
// An entry's avatar: its file, or the default team or person picture.
QString entryAvatar(const UnreadSession &entry);

// The tray's tip: the client's name, and "N 个下载中" below it while downloads transfer.
QString trayTip(const QString &base, int runningDownloads);

// The tray menu's sound item: "关闭声音" while the sound is on, else "打开声音".
QString soundMenuLabel(bool soundOn);

// Whether a received message adds to the unread list: chat messages of teams and persons from someone else;
// not the service's commands, not team notifications, not my own messages from another device.
bool countsAsUnread(const im::ImMessage &msg, const std::string &myAccount);
// The entry of the message's session after it: the existing entry with its count raised, or a new entry
// with count 1. `name` and `avatarFile` replace the entry's when they are not empty.
UnreadSession unreadAfter(const std::vector<UnreadSession> &list, const im::ImMessage &msg,
                          const QString &name, const QString &avatarFile);

} // namespace kelo::tray
