#pragma once

#include <optional>
#include <string>
#include <string_view>

// Request signing: an MD5 digest over the parameters sorted by their bytes, followed by the shared signing
// key, sent as "signature". The key is passed in (it comes from the deployment settings) and never logged.
namespace kelo {

// The body of a signed form: the sorted parameters with their values URL-encoded once more, then
// "signature=" and the digest. A text without "&" is signed and sent as it is; an empty text gives "".
std::string signFormBody(std::string_view params, std::string_view key);
// The digest alone, as signFormBody computes it; "" for an empty text.
std::string computeSignature(std::string_view params, std::string_view key);
// trackingUrl + "?" + the parameters as given + "&signature=" + the digest over the sorted parameters.
// Nothing (no post) for a text without "&".
std::optional<std::string> signedTrackingUrl(std::string_view trackingUrl, std::string_view params,
                                             std::string_view key);

enum class DownloadKind { Courseware, Video };

// The parameters of the signed tracking events, in the order the service reads them.
std::string signInTrackingParams(std::string_view userId);
std::string downloadTrackingParams(std::string_view userId, std::string_view classId,
                                   std::string_view courseId);
// The path of the download events under the tracking domain.
std::string downloadTrackingPath(DownloadKind kind);
// The unsigned short form of a download event, each value URL-encoded.
std::string shortDownloadTrackingUrl(std::string_view trackingDomain, DownloadKind kind,
                                     std::string_view userId, std::string_view classId, std::string_view name,
                                     std::string_view courseId);

} // namespace kelo
