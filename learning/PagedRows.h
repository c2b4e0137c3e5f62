#pragma once

#include <QString>

#include <functional>

class QListWidget;
class QWidget;

// The pieces the paged lists and the empty states of the learning views share.
namespace kelo::learning {

// A list of row widgets that may end in a "加载更多" row (`moreRowName`, a centred 64-pixel button
// `buttonName`, 40 pixels high).
class PagedRows
{
public:
    PagedRows(QListWidget *list, QString moreRowName)
        : m_list(list)
        , m_moreRowName(std::move(moreRowName))
    {
    }

    void addMoreRow(const QString &buttonName, std::function<void()> onClick);
    // Hides the "more" row when it is the last row.
    void hideMore();
    bool lastRowIsMore() const;
    bool moreShown() const;
    // A row of `height` pixels just above the "more" row when that is the last row, otherwise at the end.
    void insertRow(QWidget *row, int height);

private:
    void keepMoreLast(QWidget *row);

    QListWidget *m_list;
    QString m_moreRowName;
};

// A panel that says why there is nothing to show: a picture above a centred text.
QWidget *messagePanel(const QString &name, const QString &picture, const QString &text);

} // namespace kelo::learning
