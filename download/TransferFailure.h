#pragma once

#include "platform/replay/FileTransfer.h"

#include <QString>

namespace kelo {

// Why a transfer that did not finish failed, and whether trying again later may help.
struct TransferFailure
{
    enum class Kind {
        Network, // refused, dropped, timed out, a server error (5xx): worth trying again
        Refused, // the server refused the file (4xx): trying again gives the same answer
        Disk, // the local file refused bytes (a full disk)
    };
    Kind kind = Kind::Network;
    QString reason; // for the row, translated

    static TransferFailure of(const FileTransfer::Result &result);
    static TransferFailure ofProbeStatus(long httpStatus);
    // The reason shown when the network failures outlasted the retries.
    static QString networkReason();
};

} // namespace kelo
