/*
 * Turns a class/classDataList reply into MaterialRecord values, builds that request's path, and
 * derives each record's icon and download parameters. readMaterials returns nothing for an empty
 * body, a code other than 200 or a "classDatas" that is no array.
 */
#include "learning/material/MaterialModel.h"

#include "platform/base/Json.h"
#include "service/Formats.h"
#include "service/ServiceReply.h"

#include <QUrl>

namespace kelo::learning {

QString MaterialRecord::iconName() const
{
    return fileTypeIcon(classDataExtension);
}

DownParameter MaterialRecord::downParameter() const
{
    // The extension of the address's last path segment: a host name or query never becomes part of a file
    // name.
    const QString path = QUrl(QString::fromStdString(classDataDownUrl)).path();
    // Example: for ".../files/a.b/notes.pdf?x=1" the path is "/files/a.b/notes.pdf", the segment
    // "notes.pdf" and the extension ".pdf"; a segment without a dot gives no extension.
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : segment.mid(dot);
    DownParameter param;
    param.key = QStringLiteral("data") + QString::number(classDataId);
    param.fileName = QString::fromStdString(classDataTitle) + QStringLiteral("--资料") + extension;
    param.address = QString::fromStdString(classDataDownUrl);
    param.audit = false;
    return param;
}

std::optional<std::vector<MaterialRecord>> readMaterials(std::string_view body)
{
    if (body.empty())
        return std::nullopt;
    const ClientApiReply reply = readClientApiReply(body);
    // Each element adds one record in reply order; missing fields come back from the json helpers
    // as their defaults.
    const Json::Value &list = json::arrayOf(reply.result, "classDatas");
    if (reply.code != 200 || !list.isArray())
        return std::nullopt;
    std::vector<MaterialRecord> materials;
    for (const Json::Value &e : list) {
        materials.push_back({json::intOf(e, "classDataId"), json::textOf(e, "classDataTitle"),
                             json::textOf(e, "classDataExtension"), json::textOf(e, "classDataSize"),
                             json::textOf(e, "classDataUploadDate"), json::textOf(e, "classDataDownUrl")});
    }
    return materials;
}

std::string classDataListPath(const std::string &userId, int classId, int dataType, int page)
{
    // pageNo is passed as given, 0 for the first page; pageSize is kMaterialPageSize.
    return "class/classDataList?userId=" + userId + "&classId=" + std::to_string(classId)
        + "&dataType=" + std::to_string(dataType) + "&pageNo=" + std::to_string(page)
        + "&pageSize=" + std::to_string(kMaterialPageSize);
}

} // namespace kelo::learning
