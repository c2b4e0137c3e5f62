#pragma once

#include "download/DownParameter.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The class materials without widgets: the list reply, what a row shows and its download.
namespace kelo::learning {

inline constexpr std::size_t kMaterialPageSize = 10;

// The four material types (the options above the list).
enum class MaterialType { Handout = 1, Aid = 2, Video = 3, Textbook = 4 };

struct MaterialRecord
{
    int classDataId = 0;
    std::string classDataTitle;
    std::string classDataExtension;
    std::string classDataSize; // shown as it comes
    std::string classDataUploadDate; // shown as it comes
    std::string classDataDownUrl;

    QString iconName() const; // by the extension, compared exactly
    // The download key "data" + classDataId, the file name title + "--资料" + the address's extension (from
    // its last "." on), the address, audit flag 0.
    DownParameter downParameter() const;
};

// The materials of one page ("class/classDataList"); nothing for an empty body, a failed reply or a
// "classDatas" that is no array (an empty array is an empty page).
std::optional<std::vector<MaterialRecord>> readMaterials(std::string_view body);

std::string classDataListPath(const std::string &userId, int classId, int dataType, int page);

// Which list a materials request belongs to; a reply for another one than the current is dropped.
struct MaterialSelection
{
    int classId = 0;
    int dataType = 0;
    bool operator==(const MaterialSelection &) const = default;
};

} // namespace kelo::learning
