#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelo::devserver {

// The downloadable files: courseware, replays, videos and test files of fixed sizes, generated into the
// state folder with deterministic pseudo-random content (so their SHA-256 never changes). Files marked
// lazy (the 512 MB one) are written on first request, or at start with --big-files. Uploaded IM
// attachments and the installer live here too.
class FileStore
{
public:
    struct Entry
    {
        std::string name;
        std::uint64_t size = 0;
        bool lazy = false;
    };
    struct Listing
    {
        std::string name;
        std::uint64_t size = 0;
        std::string sha256; // empty for a lazy file not generated yet (unless asked)
        bool generated = false;
    };

    static const std::vector<Entry> &catalogue();

    explicit FileStore(std::string folder);
    // Writes every missing eager file (and the lazy ones when `withLazy`).
    bool prepare(bool withLazy, std::string *error);
    // The path of a file ready to serve (a lazy file is generated first); nothing for an unknown name.
    std::optional<std::string> pathOf(const std::string &name);
    // Stores bytes under a name of the store's choosing within `prefix/`; returns that name.
    std::string addBytes(const std::string &prefix, const std::string &extension, const std::string &bytes);
    bool putFile(const std::string &name, const std::string &bytes);
    std::vector<Listing> list(bool includeLazy);
    std::string folder() const { return m_folder; }

private:
    bool generate(const Entry &entry, std::string *error);
    std::string shaOf(const std::string &name);
    std::string m_folder;
    std::mutex m_mutex;                          // generation and the digest cache
    std::map<std::string, std::string> m_sha256; // name -> digest
    std::map<std::string, std::uint64_t> m_extra; // added files: name -> size
};

// The bytes of a generated file: a fast generator seeded by the name.
void fillDeterministic(const std::string &name, std::uint64_t offset, char *out, size_t size);

} // namespace kelo::devserver
