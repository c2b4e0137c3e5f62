#pragma once

#include "learning/notice/NoticeModel.h"

#include <QWidget>

#include <memory>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;
namespace kelo::learning {
class PagedRows;
}

// The class notices of the class window ("ui_notes"): an overview with one row per class and one for the
// system messages (latest notice, its time, unread badge); opening a row shows that class's notices as cards,
// five at a time with a "加载更多" row, until "back". Notice bodies are shown as plain text in which web
// addresses are links (opened in the browser without the ticket).
class CMyNotesUI : public QWidget
{
    Q_OBJECT
public:
    explicit CMyNotesUI(QWidget *parent = nullptr);
    ~CMyNotesUI() override;

    // The overview again (each time the tab is selected).
    void loadNotes();
    void loadNoticeContent(int classId, bool reset);
    // The replies' bodies on the UI thread (empty: the request failed).
    void showOverview(const std::string &body);
    void showNotices(int classId, const std::string &body);
    // The overview row's activation; the "more" row's and the back button's clicks.
    void openRow(int row);
    void loadMore(int classId);
    void back();

    QListWidget *overview() const { return m_overview; }
    QListWidget *cards() const { return m_cards; }
    bool moreShown() const;

signals:
    void overviewShown(int rows);
    void noticesShown(int cards);

private:
    void showPanel(kelo::learning::NotesPanel panel);
    void showList(bool cards);
    QWidget *overviewRow(const kelo::learning::NoteOverviewEntry &entry);
    QWidget *card(const kelo::learning::NoticeEntry &notice);
    void addCard(const kelo::learning::NoticeEntry &notice);
    void showSystemPage();

    QWidget *m_notes = nullptr; // "ver_notes"
    QWidget *m_noClass = nullptr;
    QWidget *m_noInternet = nullptr;
    QPushButton *m_back = nullptr;
    QListWidget *m_overview = nullptr; // "list_note"
    QListWidget *m_cards = nullptr; // "list_class_note"
    std::unique_ptr<kelo::learning::PagedRows> m_rows;
    std::vector<kelo::learning::NoticeEntry> m_system; // the system notices of the last reply
    int m_page = 0;
    quint64 m_generation = 0; // replies of an earlier view state are dropped
};
