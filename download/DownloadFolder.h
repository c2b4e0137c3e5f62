#pragma once

#include <string>

namespace kelo {

// Settles the user's download folder: the settings store first, then (with syncDatabase) the user's database,
// then the default folder; whichever is used is written back to the others. Answers end in "/".
class DownloadFolder
{
public:
    static std::string CheckDownloadPath(bool syncDatabase);

    // The default folder, created when missing (the fallback folder when it cannot be); empty when neither
    // can be created.
    static std::string GetDefaultDownloadPath();

    // Whether the path names an existing folder (an empty path names none).
    static bool isFolder(const std::string &path);
};

} // namespace kelo
