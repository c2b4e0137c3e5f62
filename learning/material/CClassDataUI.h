#pragma once

#include "learning/material/MaterialModel.h"

#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QListWidget;
class QPushButton;
namespace kelo::learning {
class PagedRows;
}

// The materials of a class, the class view's second page: four type options (讲义, 教辅, 视频, 教材) above
// the list "list_data", ten rows at a time with a "加载更多" row, each row with its file-type icon, size,
// date and download button (downloads go to the download manager like courseware). A reply for a class or
// type that is no longer selected is dropped.
class CClassDataUI : public QWidget
{
    Q_OBJECT
public:
    explicit CClassDataUI(QWidget *parent = nullptr);
    ~CClassDataUI() override;

    // The class whose materials a type option loads (the audited class while one is open, else the current
    // class); 0 when there is none.
    void setClassSource(std::function<int()> classId) { m_classId = std::move(classId); }
    // A new current class: the page number starts again and the other class's materials go, with the type
    // choice; nothing is loaded until a type is chosen.
    void classChanged();

    void loadClassData(int classId, int dataType, bool fresh);
    // A reply's body for a selection, on the UI thread (empty: the request failed).
    void showReply(const kelo::learning::MaterialSelection &selection, const std::string &body);
    // What a click on a row's download button does.
    void download(int row);

    QListWidget *list() const { return m_list; }
    const std::vector<kelo::learning::MaterialRecord> &records() const { return m_records; }
    // Whether the "more" row is the list's last row and visible.
    bool moreShown() const;

signals:
    void replyShown(int rows);
    void lateReplyDropped();

private:
    QWidget *buildOptions();
    QWidget *buildRow(const kelo::learning::MaterialRecord &record, int index);

    QListWidget *m_list = nullptr;
    QWidget *m_noInternet = nullptr; // in place of the list while the last request brought no answer
    std::unique_ptr<kelo::learning::PagedRows> m_rows;
    QButtonGroup *m_types = nullptr;
    std::function<int()> m_classId;
    kelo::learning::MaterialSelection m_selection;
    std::vector<kelo::learning::MaterialRecord> m_records;
    int m_page = 0;
};
