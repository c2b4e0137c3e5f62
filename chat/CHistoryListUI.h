#pragma once

#include "platform/im/ImTypes.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kelo::chat {

// The message-history tab: the conversation's stored messages in compact entries, 20 at a time back to the
// start of the log (team notifications and tips left out), and a search over its stored text messages whose
// results open the history at that message.
class CHistoryListUI : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kSearchLimit = 50;

    CHistoryListUI(std::string sessionId, bool team, QWidget *parent = nullptr);

    // From the newest message again.
    void load();
    void more();
    void clear();
    // The entries shown (history or search results), top to bottom.
    QListWidget *list() const { return m_list; }
    QPushButton *moreButton() const { return m_more; }
    QLineEdit *searchBox() const { return m_search; }
    bool searching() const { return m_searching; }
    void search(const QString &keyword);
    // Shows the history from `msg` back (a search result's message selected).
    void showFrom(const im::ImMessage &msg);

signals:
    void loaded(); // after each page: the chat control's history button works again

private:
    void request(std::int64_t anchorTime, const std::string &anchorId, const std::string &select = {});
    void onPage(int code, const std::vector<im::ImMessage> &newestFirst, const std::string &select);
    void onResults(int code, const std::vector<im::ImMessage> &newestFirst);
    void addEntry(int row, const im::ImMessage &msg);
    void setMoreState(bool canLoad);

    std::string m_sessionId;
    bool m_team = false;
    QLineEdit *m_search = nullptr;
    QPushButton *m_more = nullptr;
    QListWidget *m_list = nullptr;
    std::int64_t m_anchorTime = 0;
    std::string m_anchorId;
    bool m_first = true;
    bool m_searching = false;
    std::vector<im::ImMessage> m_results;
};

} // namespace kelo::chat
