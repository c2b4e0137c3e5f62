/*
 * Builds the signed requests of the service: parameters are split at "&", sorted by their bytes,
 * joined again and hashed with md5Hex together with the key appended. computeSignature gives the
 * digest alone, signFormBody puts it after the sorted, value-encoded parameters, and
 * signedTrackingUrl puts it after the parameters in their given order. A text with no "&" gives no
 * parts, so computeSignature hashes it whole while signedTrackingUrl returns nothing. The
 * remaining functions only assemble tracking parameter texts and paths and sign nothing.
 */
#include "service/Signing.h"

#include "service/Encoding.h"

#include <algorithm>
#include <vector>

namespace kelo {

namespace {

// The parameters split at every "&" (an empty last one dropped) and sorted by their bytes; none when the
// text holds no "&".
std::vector<std::string_view> sortedParts(std::string_view params)
{
    std::vector<std::string_view> parts;
    // An empty result is the callers' cue for a single parameter, not an error.
    if (params.find('&') == std::string_view::npos)
        return parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = params.find('&', begin);
        if (end == std::string_view::npos) {
            // Only a trailing empty part is dropped; an empty middle part ("a=1&&b=2") is kept and
            // sorts first.
            if (begin < params.size())
                parts.push_back(params.substr(begin));
            break;
        }
        parts.push_back(params.substr(begin, end - begin));
        begin = end + 1;
    }
    std::sort(parts.begin(), parts.end()); // string_view compares as unsigned bytes
    return parts;
}

std::string joined(const std::vector<std::string_view> &parts)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += '&';
        text += parts[i];
    }
    return text;
}

std::string digest(std::string hashText, std::string_view key)
{
    // The key goes after the text with no separator: "a=1&b=2" with key K hashes "a=1&b=2K".
    hashText += key;
    return md5Hex(hashText);
}

constexpr std::string_view kTrackingTail = "&source=PC&appType=0&platform=3";

} // namespace

std::string computeSignature(std::string_view params, std::string_view key)
{
    if (params.empty())
        return {};
    const auto parts = sortedParts(params);
    // "b=2&a=1" is hashed as "a=1&b=2" plus the key; a lone "x=1" is hashed as given.
    return digest(parts.empty() ? std::string(params) : joined(parts), key);
}

std::string signFormBody(std::string_view params, std::string_view key)
{
    if (params.empty())
        return {};
    const auto parts = sortedParts(params);
    std::string body;
    if (parts.empty()) {
        // A single parameter keeps its value unencoded.
        body = std::string(params) + '&';
    } else {
        for (const std::string_view part : parts) {
            // A part without "=" counts as all value: "x" becomes urlEncode("x").
            const size_t valueAt = part.find('=') == std::string_view::npos ? 0 : part.find('=') + 1;
            body += part.substr(0, valueAt);
            body += urlEncode(part.substr(valueAt));
            body += '&';
        }
    }
    // The digest comes from the raw params, so it matches the sorted text before encoding, not the
    // encoded body.
    return body + "signature=" + computeSignature(params, key);
}

std::optional<std::string> signedTrackingUrl(std::string_view trackingUrl, std::string_view params,
                                             std::string_view key)
{
    const auto parts = sortedParts(params);
    if (parts.empty())
        return std::nullopt;
    // The URL carries the parameters unsorted while the digest covers the sorted ones.
    return std::string(trackingUrl) + '?' + std::string(params) + "&signature=" + digest(joined(parts), key);
}

std::string signInTrackingParams(std::string_view userId)
{
    return "userId=" + std::string(userId) + std::string(kTrackingTail);
}

std::string downloadTrackingParams(std::string_view userId, std::string_view classId,
                                   std::string_view courseId)
{
    // The user id is sent twice, as userId and as studentId.
    return "userId=" + std::string(userId) + "&studentId=" + std::string(userId) + "&classId="
        + std::string(classId) + "&courseId=" + std::string(courseId) + std::string(kTrackingTail);
}

std::string downloadTrackingPath(DownloadKind kind)
{
    return kind == DownloadKind::Courseware ? "/trackClassCoursePptDownload/add"
                                            : "/trackClassCourseVideoDownload/add";
}

std::string shortDownloadTrackingUrl(std::string_view trackingDomain, DownloadKind kind,
                                     std::string_view userId, std::string_view classId, std::string_view name,
                                     std::string_view courseId)
{
    const char *nameKey = kind == DownloadKind::Courseware ? "&pptName=" : "&videoName=";
    // Only "&source=PC" of the tracking tail is added here.
    return std::string(trackingDomain) + downloadTrackingPath(kind) + "?userId=" + urlEncode(userId)
        + "&classId=" + urlEncode(classId) + nameKey + urlEncode(name) + "&courseId=" + urlEncode(courseId)
        + "&source=PC";
}

} // namespace kelo
