#pragma once

#include "chat/model/Outgoing.h"

#include <QWidget>

#include <optional>
#include <vector>

class QListWidget;

namespace kelo::chat {

// The @-picker: a small list of the team's managers under the caret, filtered as the user types. It never
// takes the keyboard: the input box keeps typing and hands it Up, Down and Enter. Closing only hides it.
class CAtListWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 30;
    static constexpr int kWidth = 160;

    explicit CAtListWnd(QWidget *parent = nullptr);

    // Fills the list with the candidates matching `filter` (first row selected); false when none matches.
    bool fill(const std::vector<MentionCandidate> &all, const QString &filter);
    // Shows the list with its top-left corner at `global`, one row per candidate.
    void showAt(const QPoint &global);
    int rows() const;
    void moveSelection(int step);
    std::optional<MentionCandidate> selected() const;

signals:
    void chosen(const kelo::chat::MentionCandidate &candidate);

private:
    QListWidget *m_list = nullptr;
    std::vector<MentionCandidate> m_shown;
};

} // namespace kelo::chat
