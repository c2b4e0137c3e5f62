// What the buttons of a course row do: the classroom and replay pages, the courseware and replay downloads,
// the homework pages and window, the upgrade window and the instalment notice.
#include "controls/CMessageBoxWnd.h"
#include "learning/DownloadFiles.h"
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "learning/audit/CClassUpdateWnd.h"
#include "learning/course/CCourseListUI.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/Encoding.h"
#include "service/ServiceReply.h"
#include "service/ServiceRequest.h"

#include <json/writer.h>

#include <QFileInfo>
#include <QUrl>

namespace kelo {

namespace {

// Recorded lessons go to their players; other files do nothing here.
void playLesson(const QString &path)
{
    // The suffix is taken without its dot and compared case-sensitively, so a file ending in ".GR"
    // is not played.
    const QString extension = QFileInfo(path).suffix();
    if (extension == QLatin1String("gr") || extension == QLatin1String("ccr"))
        CSessionManager::instance().playRecording(path);
}

void report(DownloadKind kind, const DownParameter &param)
{
    // Each download start is tracked twice with the user manager: once by class and course, and
    // once more with the file name converted to a standard string.
    CUserManager &user = CUserManager::instance();
    user.trackDownload(kind, param.classId, param.courseId);
    user.trackDownloadShort(kind, param.classId, param.fileName.toStdString(), param.courseId);
}

std::string styled(const Json::Value &value)
{
    // Both the inner track object and the outer body of reportCourseware go through this writer,
    // so the base64 text there encodes the indented form, not a compact one.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    return Json::writeString(builder, value);
}

std::optional<Json::Value> objectWithSuccess(const http::HttpReply &reply)
{
    // An answer counts only when the transfer succeeded, the body parses as a JSON object and its
    // "success" member reads 200. Every other case yields nullopt, and the homework handlers then
    // leave it to tellNoAnswer whether a message appears.
    if (!reply.succeeded()) { // a transfer that broke after the body's end is no answer either
        KLOG_WARN << "请求服务器失败.";
        return std::nullopt;
    }
    auto root = json::parseObject(reply.body);
    if (!root || json::intOf(*root, "success") != 200)
        return std::nullopt;
    return root;
}

// The on-demand replay address names a file on a web server; anything else (a cut or foreign body) is no
// answer.
bool isFileAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty() && !url.fileName().isEmpty();
}

} // namespace

void CCourseListUI::press(bool audit, int r, Button button)
{
    const CourseListModel &list = audit ? m_audit : m_own;
    // The row number comes from the view or the key handler and is checked against the chosen
    // list's size and the row's kind first, so a chapter row or an out-of-range number does
    // nothing.
    if (r < 0 || r >= list.rowCount() || list.row(r).kind != CourseRow::Kind::Course)
        return;
    const CourseRow row = list.row(r); // a copy: an action may rebuild the list
    // The check is repeated here because the keyboard path emits clicked without calling
    // takesClick.
    if (!takesClick(row, button))
        return;
    // Only the courseware and replay download buttons call holdOff. They do so on the list the row
    // came from, and before act runs, because act sees only the copy.
    if (button == Button::Ppt || button == Button::Down)
        (audit ? m_audit : m_own).holdOff(r, button);
    act(row, button);
}

void CCourseListUI::act(const CourseRow &row, Button button)
{
    // Each case passes its handler only the part of the row it needs: the button's own download
    // parameter, the course's homework record, or the whole row for upgrade, which reads the
    // state's pay page.
    switch (button) {
    case Button::Play:
        play(row.state.play.param);
        break;
    case Button::Ppt:
        courseware(row.state.ppt.param);
        break;
    case Button::Homework:
        homework(row.course.homework);
        break;
    case Button::Down:
        replayDownload(row.state.down.param);
        break;
    case Button::Upgrade:
        upgrade(row);
        break;
    }
}

void CCourseListUI::play(const DownParameter &param)
{
    // The file name field picks the route. "1" opens the address. "2" first looks for a finished
    // download under the key and falls back to the address. Any other value does nothing.
    if (param.fileName == QLatin1String("1")) {
        CSessionManager::instance().SafeOpenUrl(param.address);
    } else if (param.fileName == QLatin1String("2")) {
        if (const auto file = finishedDownloadFile(param.key)) {
            const QString extension = QFileInfo(*file).suffix();
            // Recorded lessons go to playLesson; any other finished file goes to openDocument.
            if (extension == QLatin1String("gr") || extension == QLatin1String("ccr"))
                playLesson(*file);
            else
                CSessionManager::instance().openDocument(*file);
        } else {
            CSessionManager::instance().SafeOpenUrl(param.address);
        }
    }
}

bool CCourseListUI::plannedAndSaid(const DownParameter &param)
{
    // Only an audit-list download whose key already has a record with fileStatus 0 is stopped
    // here, with a message box about the download plan. Own-list rows, and records with any other
    // status, return false and carry on.
    const auto record = downloadRowWithFile(param.key);
    if (!param.audit || !record || record->fileStatus != 0)
        return false;
    CMessageBoxWnd::ShowMessageBox(false, tr("已添加到下载计划,请到下载中查看!"), tr("确定"), window(), 1);
    return true;
}

bool CCourseListUI::heldBack(const DownParameter &param)
{
    // The checks run in this order. A row without a key never acts. classFenqiIndex 303 emits
    // fenqiPay with the pay page instead of downloading. Only after that is a planned audit
    // download caught. A true result makes the caller stop.
    if (param.key.isEmpty())
        return true;
    if (param.classFenqiIndex == 303) {
        emit fenqiPay(QString::fromStdString(param.payUrl));
        return true;
    }
    return plannedAndSaid(param);
}

void CCourseListUI::courseware(const DownParameter &param)
{
    if (heldBack(param))
        return;
    // A finished file under the key is opened instead of being downloaded again. With no file and
    // no address nothing happens; otherwise the start is tracked and queued with provider 1 and no
    // live id.
    if (const auto file = finishedDownloadFile(param.key)) {
        CSessionManager::instance().openDocument(*file);
        return;
    }
    if (param.address.isEmpty())
        return;
    report(DownloadKind::Courseware, param);
    addDownload(param, 1, {});
}

void CCourseListUI::replayDownload(const DownParameter &param)
{
    if (heldBack(param))
        return;
    // A finished replay goes only through playLesson, so a finished file whose suffix is neither
    // gr nor ccr opens nothing from this button.
    if (const auto file = finishedDownloadFile(param.key)) {
        playLesson(*file);
        return;
    }
    startCourseDownload(param);
}

void CCourseListUI::startCourseDownload(const DownParameter &param)
{
    // replayType picks the source. 1 first asks the server for the address, which answers later. 2
    // with a live download id queues with provider 2 and that id. Any other value queues the row's
    // own address with provider 1, if there is one.
    if (param.replayType == 1) {
        askReplayAddress(param);
    } else if (param.replayType == 2 && !param.liveDownId.empty()) {
        report(DownloadKind::Video, param);
        addDownload(param, 2, param.liveDownId);
    } else if (!param.address.isEmpty()) {
        report(DownloadKind::Video, param);
        addDownload(param, 1, {});
    }
}

void CCourseListUI::askReplayAddress(const DownParameter &param)
{
    // the reply comes back to the UI thread with its own copy of the record
    service::send(service::clientApiJsonCall(
        "course/getCcLiveDownUrl?courseId=" + param.courseId, onUiThread([this, param](const http::HttpReply &reply) {
            // The whole trimmed body is the address. A failed transfer, or a body that is not an
            // http(s) file address, marks the download failed under the key with the network
            // message.
            const QString address = QString::fromStdString(reply.body).trimmed();
            if (!reply.succeeded() || !isFileAddress(address)) {
                onDownFailed(param.key, tr("网络不给力，请稍后重试"));
                return;
            }
            DownParameter record = param;
            // The saved name keeps its stem and takes the new address's extension. For example, if
            // extensionOf gives ".flv" for the old address and ".mp4" for the reply, "L1.flv"
            // becomes "L1.mp4". A name that does not end in the old extension keeps it and only
            // gains the new one.
            const QString oldExtension = extensionOf(param.address);
            if (!oldExtension.isEmpty() && record.fileName.endsWith(oldExtension))
                record.fileName.chop(oldExtension.size());
            record.fileName += extensionOf(address);
            record.address = address;
            report(DownloadKind::Courseware, record);
            addDownload(record, 1, {});
        })));
}

void CCourseListUI::addDownload(const DownParameter &param, int provider, const std::string &liveDownId)
{
    // Every call in this file passes provider 1 for address downloads and 2 for live-id downloads;
    // only the latter passes a live id.
    CDownManager::instance().AddDownTask(param.fileName, param.key, param.address, param.scheduleSerialNum,
                                         param.lectureSerialNum, param.currentScheduleId, param.isStandardClass,
                                         provider, liveDownId);
}

void CCourseListUI::upgrade(const CourseRow &row)
{
    // A row with an upgrade pay page sends the student to pay instead. Otherwise the upgrade
    // window opens for the current class, m_class rather than the row's, and runs modally until it
    // closes.
    if (!row.state.upgradePayUrl.isEmpty()) {
        emit fenqiPay(row.state.upgradePayUrl);
        return;
    }
    CClassUpdateWnd window(m_class.classId, this->window());
    window.exec();
}

void CCourseListUI::homework(const HomeWorkParam &h)
{
    // homeworkTime 0 together with playType 1 first asks the server whether the course has
    // finished; every other homework opens at once.
    if (h.homeworkTime == 0 && h.playType == 1)
        checkFinished(h);
    else
        openHomework(h);
}

void CCourseListUI::openHomework(const HomeWorkParam &h)
{
    // aiStatus 1 goes through the AI request, which may itself end at the homework window. Status
    // 100 opens the homework window with its analysis title. Anything else opens the practice
    // page.
    if (h.aiStatus == 1)
        aiHomework(h);
    else if (h.doTestPaperStatus == 100)
        emit homeworkWindow(h, tr("直播课作业解析"));
    else
        openPractice(h);
}

void CCourseListUI::checkFinished(const HomeWorkParam &h)
{
    // Only the date and end time pass through urlEncode; the other values are numbers written with
    // to_string.
    const std::string path = "course/findFinishStatus?classId=" + std::to_string(h.classId) + "&courseId="
        + std::to_string(h.courseId) + "&courseDate=" + urlEncode(h.courseDate) + "&courseEndTime="
        + urlEncode(h.courseEndTime) + "&playType=" + std::to_string(h.playType);
    service::send(service::clientApiJsonCall(path, onUiThread([this, h](const http::HttpReply &reply) {
        const auto root = objectWithSuccess(reply);
        if (!root) {
            tellNoAnswer(reply);
            return;
        }
        // Any result value other than 1 shows the must-wait-for-the-end message. A result of 1
        // re-enters openHomework with the homework captured at the click.
        if (json::intOf(*root, "result") != 1)
            emit homeworkMessage(tr("课程结束后才能做作业"));
        else
            openHomework(h);
    })));
}

void CCourseListUI::aiHomework(const HomeWorkParam &h)
{
    const std::string path = "course/aiHomeWork?classId=" + std::to_string(h.classId) + "&userId="
        + CUserManager::instance().user().userId + "&courseId=" + std::to_string(h.courseId);
    service::send(service::clientApiJsonCall(path, onUiThread([this, h](const http::HttpReply &reply) {
        const auto root = objectWithSuccess(reply);
        // A missing object and a missing or null "result" both end in tellNoAnswer. That shows a
        // message only when the transfer failed or noServiceAnswer judges the body so; otherwise
        // nothing is shown.
        const Json::Value &result = root ? json::member(*root, "result") : Json::Value::nullSingleton();
        if (result.isNull()) {
            tellNoAnswer(reply);
            return;
        }
        // The reply's status and paper id go on a copy of the homework, with the status also kept
        // as text; the captured h stays unchanged.
        HomeWorkParam updated = h;
        updated.doTestPaperStatus = json::intOf(result, "doTestPaperStatus");
        updated.doTestPaperId = json::textOf(result, "doTestPaperId");
        updated.doTestPaperStatusText = std::to_string(updated.doTestPaperStatus);
        if (updated.doTestPaperStatus == 100) {
            emit homeworkWindow(updated, tr("直播课作业解析"));
            return;
        }
        // Any status other than 100 opens the AI practice page, built from the user's domain path
        // and the updated record.
        const std::string page = aiPracticePage(CUserManager::instance().user().tkDomainPath, updated);
        KLOG_INFO << "AI 直播 url:[" << page << "]";
        CSessionManager::instance().SafeOpenUrl(QString::fromStdString(page));
    })));
}

void CCourseListUI::tellNoAnswer(const http::HttpReply &reply)
{
    if (!reply.succeeded() || noServiceAnswer(reply.body))
        emit homeworkMessage(tr("网络不给力，请稍后重试"));
}

void CCourseListUI::openPractice(const HomeWorkParam &h)
{
    const std::string page = practicePage(CUserManager::instance().user().tkDomainPath, h);
    KLOG_INFO << "非AI 打开试卷 url:[" << page << "]";
    CSessionManager::instance().SafeOpenUrl(QString::fromStdString(page));
}

void CCourseListUI::reportCourseware(const QString &key)
{
    // The record is read back by its key, and a record without a schedule serial number is not
    // reported.
    const DownTaskRecord record = CDbManager::instance().GetDownRecord(key.toStdString());
    if (record.scheduleSerialNum.empty())
        return;
    const UserModel user = CUserManager::instance().user();
    // The signature is computed over this query, whose fields and order match the JSON object
    // below; keep the two in step when adding or changing a field.
    const std::string query = "scheduleSerialNum=" + record.scheduleSerialNum + "&lectureSerialNum="
        + record.lectureSerialNum + "&currentScheduleId=" + std::to_string(record.currentScheduleId)
        + "&isStandardClass=" + std::to_string(record.isStandardClass) + "&userId=" + user.userId;
    Json::Value inner;
    inner["scheduleSerialNum"] = record.scheduleSerialNum;
    inner["lectureSerialNum"] = record.lectureSerialNum;
    inner["currentScheduleId"] = Json::Int64(record.currentScheduleId);
    inner["isStandardClass"] = record.isStandardClass;
    inner["userId"] = user.userId;
    inner["signature"] = CUserManager::instance().computeSignature(query);
    Json::Value outer;
    // The indented inner JSON is base64-encoded into the single "track" field of the outer body.
    outer["track"] = QByteArray::fromStdString(styled(inner)).toBase64().toStdString();
    const std::string body = styled(outer);
    KLOG_INFO << "bodyJsonString:[" << body << "]";
    // The completion ignores the reply, so the report is sent once, with no retry and no message.
    http::HttpRequest request(user.aiRoutingDomain + "/rule/api/downloadCourseware/000000001", body,
                              [](const http::HttpReply &) {});
    request.addHeader("Content-Type", "application/json").addHeader("charset", "utf-8");
    service::send(std::move(request));
}

} // namespace kelo
