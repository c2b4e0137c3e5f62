#pragma once

#include "learning/model/HomeWorkParam.h"
#include "platform/ui/SkinWindow.h"

#include <optional>

// The homework window ("Homework_Wnd"). With a homework record it offers the three exercise pages of a
// handed-in paper (analysis, wrong questions, favourites); without one it shows a message and one "确 定"
// button. Every button closes it, after opening its page where it has one. It keeps its own copy of the
// record.
class CHomeWorkWmd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    explicit CHomeWorkWmd(QWidget *owner = nullptr);

    // Runs the window modally over `owner` and returns when it closed.
    static void Show(QWidget *owner, bool withParam, const kelo::learning::HomeWorkParam *param,
                     const QString &message);

    // Everything Show does before the modal run.
    void setContent(bool withParam, const kelo::learning::HomeWorkParam *param, const QString &message);

protected:
    QString layoutName() const override { return QStringLiteral("Homework_Wnd"); }
    void initWindow() override;

private:
    void openPageAndClose(int page);

    bool m_withParam = false;
    std::optional<kelo::learning::HomeWorkParam> m_param;
};
