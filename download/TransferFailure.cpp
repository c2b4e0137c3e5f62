/*
 * Sorts a failed transfer into one of three kinds, each with a translated reason. A write failure
 * comes first, then any 4xx status, and everything else counts as a network failure.
 */
#include "download/TransferFailure.h"

#include <QCoreApplication>

namespace kelo {

namespace {

// The texts of this file, in their own translation context.
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(TransferFailure)
};

bool refusedStatus(long httpStatus)
{
    // Only 400–499 counts as refused; 5xx and any other status, such as 0, fall through to
    // Network.
    return httpStatus >= 400 && httpStatus < 500;
}

QString refusedReason(long httpStatus)
{
    return Text::tr("服务器拒绝下载 (HTTP %1)").arg(httpStatus);
}

} // namespace

TransferFailure TransferFailure::of(const FileTransfer::Result &result)
{
    // A write failure wins even when the result also carries a 4xx status; the text names the
    // error when there is one.
    if (result.writeFailed)
        return {Kind::Disk, result.error.isEmpty() ? Text::tr("无法写入文件") : Text::tr("无法写入文件: %1").arg(result.error)};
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
    return Text::tr("网络连接失败");
}

} // namespace kelo
