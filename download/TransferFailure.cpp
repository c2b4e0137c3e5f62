#include "download/TransferFailure.h"

#include <QCoreApplication>

namespace kelo {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TransferFailure", text);
}

bool refusedStatus(long httpStatus)
{
    return httpStatus >= 400 && httpStatus < 500;
}

QString refusedReason(long httpStatus)
{
    return tr("服务器拒绝下载 (HTTP %1)").arg(httpStatus);
}

} // namespace

TransferFailure TransferFailure::of(const FileTransfer::Result &result)
{
    if (result.writeFailed)
        return {Kind::Disk, result.error.isEmpty() ? tr("无法写入文件") : tr("无法写入文件: %1").arg(result.error)};
    if (refusedStatus(result.httpStatus))
        return {Kind::Refused, refusedReason(result.httpStatus)};
    return {Kind::Network, networkReason()};
}

TransferFailure TransferFailure::ofProbeStatus(long httpStatus)
{
    if (refusedStatus(httpStatus))
        return {Kind::Refused, refusedReason(httpStatus)};
    return {Kind::Network, networkReason()};
}

QString TransferFailure::networkReason()
{
    return tr("网络连接失败");
}

} // namespace kelo
