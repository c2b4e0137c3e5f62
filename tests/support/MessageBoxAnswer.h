#pragma once

#include "controls/CMessageBoxWnd.h"

#include <QTimer>

namespace kelo::testing {

// Answers the next message box with `result` as soon as it shows, and keeps its text in `*text`.
inline void answerNextMessageBox(int result, QString *text)
{
    QTimer::singleShot(10, [=] {
        CMessageBoxWnd *box = CMessageBoxWnd::current();
        if (!box) {
            answerNextMessageBox(result, text);
            return;
        }
        if (auto *content = box->findChild<QWidget *>("msg_content"))
            *text = content->property("plainText").toString();
        box->done(result);
    });
}

} // namespace kelo::testing
