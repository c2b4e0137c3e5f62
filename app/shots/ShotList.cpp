#include "app/shots/ShotList.h"

#include "app/CUpdateKeloChat.h"
#include "controls/CMessageBoxWnd.h"
#include "main/CAboutWnd.h"
#include "main/CFeedBackWnd.h"
#include "platform/desktop/DesktopOpener.h"
#include "app/shots/Gallery.h"

// Every window of the client, one line each. A new window adds its line here, its header above and its
// library to shots/CMakeLists.txt.

namespace kelo::shots {

namespace {

std::unique_ptr<QWidget> messageBox(bool deleteOption, const QString &text, const QString &caption, int icon)
{
    auto box = std::make_unique<CMessageBoxWnd>();
    box->setContent(deleteOption, text, caption, icon);
    return box;
}

} // namespace

const std::vector<Shot> &allShots()
{
    static const std::vector<Shot> shots = {
        {QStringLiteral("Controls_Gallery"), controlsGallery},
        {QStringLiteral("Skin_Pictures"), skinPictures},
        {QStringLiteral("MessageBox_Wnd-error"),
         [] {
             return messageBox(false, QStringLiteral("文件已删除或移动位置!"), QStringLiteral("确定"), 0);
         }},
        {QStringLiteral("MessageBox_Wnd-delete"),
         [] {
             return messageBox(true, QStringLiteral("您确定要删除此项吗？"), QStringLiteral("确定"), 3);
         }},
        {QStringLiteral("MessageBox_Wnd-info"),
         [] {
             return messageBox(false, QStringLiteral("已添加到下载计划,请到下载中查看!"),
                               QStringLiteral("确定"), 4);
         }},
        {QStringLiteral("MessageBox_Wnd-question"),
         [] {
             return messageBox(false, QStringLiteral("您的VIP已过期，是否立即续费？"),
                               QStringLiteral("立即支付"), 2);
         }},
        {QStringLiteral("MessageBox_Wnd-long"),
         [] {
             return messageBox(
                 false,
                 QStringLiteral("升级失败，请到官网下载最新版本。下载地址：https://www.example.com/"
                                "download/client/latest/kelo-setup-1.0.0.1.exe 如果问题仍然存在，"
                                "请联系客服并提供日志文件 <b>KeloClientChat.log</b>，我们会尽快处理。"),
                 QStringLiteral("确定"), 4);
         }},
        {QStringLiteral("AboutUS_Wnd"), make<CAboutWnd>},
        {QStringLiteral("FeedBack_Wnd"), make<CFeedBackWnd>},
        {QStringLiteral("App_Update"),
         [] {
             // a window whose download has not begun: the progress as it first shows
             return std::make_unique<CUpdateKeloChat>(update::UpdateTarget {}, CUpdateKeloChat::Hooks {},
                                                      DesktopOpener::system());
         }},
    };
    return shots;
}

} // namespace kelo::shots
