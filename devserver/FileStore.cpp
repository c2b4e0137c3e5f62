/*
 * Generates, stores and lists the downloadable files of one folder. A fixed catalogue of names and
 * sizes is written with content computed from the name alone, so every run yields the same bytes
 * and digests; putFile and addBytes add other files, recorded in m_extra. One mutex guards
 * generation and the digest cache: the public methods take it, while generate and shaOf expect the
 * caller to hold it. Writes go to a ".part" file that is renamed into place, so a partly written
 * file never carries the final name.
 */
#include "devserver/FileStore.h"

#include "devserver/Crypto.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kelo::devserver {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * 1024;
// Size of the buffer used both to generate and to digest files: 1 MiB.
constexpr size_t kBlock = 1 << 20;

// Folds each byte of the name into a 64-bit seed, so a name gives the same seed on every run.
std::uint64_t seedOf(const std::string &name)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : name)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Spreads the bits of one 64-bit value into another; called once per 8-byte word.
std::uint64_t splitmix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

} // namespace

// Each 8-byte word depends only on the name and its index, so any range can be produced on its own.
void fillDeterministic(const std::string &name, std::uint64_t offset, char *out, size_t size)
{
    const std::uint64_t seed = seedOf(name);
    size_t done = 0;
    while (done < size) {
        const std::uint64_t pos = offset + done;
        // The word index is pos/8 and the byte within it is pos%8, so a fill starting at offset 13
        // begins at word 1, byte 5, giving the same bytes a fill from 0 would have there.
        const std::uint64_t word = splitmix(seed ^ (pos / 8));
        const size_t skip = size_t(pos % 8);
        // take stops at the word's end or at size: 3 bytes at offset 6 take 2 bytes from word 0,
        // then 1 from word 1.
        const size_t take = std::min<size_t>(8 - skip, size - done);
        for (size_t i = 0; i < take; ++i)
            out[done + i] = char((word >> (8 * (skip + i))) & 0xff);
        done += take;
    }
}

const std::vector<FileStore::Entry> &FileStore::catalogue()
{
    // Built once on first call; sizes such as 300 KiB + 17 give files that are not whole blocks,
    // and only the last entry is lazy.
    static const std::vector<Entry> entries = {
        {"sample-100.bin", 100, false},
        {"sample-162.bin", 162, false},
        {"sample-163.bin", 163, false},
        {"sample-4k.bin", 4 * KiB, false},
        {"courseware-small.pptx", 48 * KiB, false},
        {"courseware.pdf", 300 * KiB + 17, false},
        {"handout.docx", 120 * KiB + 5, false},
        {"第一讲 课件.pdf", 20 * KiB + 3, false},
        {"exercise.xlsx", 64 * KiB, false},
        {"textbook.pdf", 1 * MiB + 123, false},
        {"audio.mp3", 700 * KiB, false},
        {"replay-small.mp4", 2 * MiB + 1, false},
        {"replay.ccr", 6 * MiB + 77, false},
        {"replay-sdk.gr", 5 * MiB + 11, false},
        {"video-16m.mp4", 16 * MiB, false},
        {"big-512m.bin", 512 * MiB, true},
    };
    return entries;
}

FileStore::FileStore(std::string folder)
    : m_folder(std::move(folder))
{
}

bool FileStore::prepare(bool withLazy, std::string *error)
{
    std::error_code ec;
    // A failure to create the folder shows up when generate cannot open its file.
    fs::create_directories(m_folder, ec);
    std::lock_guard lock(m_mutex);
    for (const Entry &e : catalogue()) {
        // Lazy entries are skipped unless asked for; the first failure stops the loop with error
        // set.
        if (e.lazy && !withLazy)
            continue;
        if (!generate(e, error))
            return false;
    }
    return true;
}

// Writes the file to a temporary name and renames it, digesting it on the way. Caller holds m_mutex.
bool FileStore::generate(const Entry &entry, std::string *error)
{
    const fs::path target = fs::path(m_folder) / entry.name;
    std::error_code ec;
    // A file already present with the catalogue size is kept unread; its digest is computed later
    // by shaOf.
    if (fs::exists(target, ec) && fs::file_size(target, ec) == entry.size)
        return true;
    const fs::path temp = target.string() + ".part";
    // The deleter closes the file on every early return.
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(temp.c_str(), "wb"), &std::fclose);
    if (!file) {
        *error = "cannot write " + temp.string();
        return false;
    }
    crypto::Sha256 sha;
    std::string block(kBlock, '\0');
    // A 5 MiB + 11 entry takes five full blocks, then one of 11 bytes; each is hashed as written,
    // so the file is never read back.
    for (std::uint64_t offset = 0; offset < entry.size; offset += kBlock) {
        const size_t n = size_t(std::min<std::uint64_t>(kBlock, entry.size - offset));
        fillDeterministic(entry.name, offset, block.data(), n);
        sha.add(block.data(), n);
        if (std::fwrite(block.data(), 1, n, file.get()) != n) {
            *error = "cannot write " + temp.string();
            return false;
        }
    }
    // Closing before the rename flushes the buffered bytes into the file.
    file.reset();
    // Caching the digest here spares list and shaOf a read of the file.
    m_sha256[entry.name] = sha.hexDigest();
    fs::rename(temp, target, ec);
    if (ec) {
        *error = "cannot rename " + temp.string();
        return false;
    }
    return true;
}

std::optional<std::string> FileStore::pathOf(const std::string &name)
{
    // An empty name, a name containing "..", or one starting with '/' is refused before any
    // lookup.
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/')
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    for (const Entry &e : catalogue()) {
        if (e.name != name)
            continue;
        std::string error;
        // generate returns at once when the file has its size; a lazy file is written here on
        // first request, under the lock, so concurrent callers wait.
        if (!generate(e, &error))
            return std::nullopt;
        return (fs::path(m_folder) / name).string();
    }
    // m_extra lives in memory, so only files put during this run are found here.
    if (m_extra.count(name))
        return (fs::path(m_folder) / name).string();
    return std::nullopt;
}

bool FileStore::putFile(const std::string &name, const std::string &bytes)
{
    const fs::path target = fs::path(m_folder) / name;
    std::error_code ec;
    // Creates folders named in the path, such as "im/" or "update/".
    fs::create_directories(target.parent_path(), ec);
    const fs::path temp = target.string() + ".part";
    {
        // The scope closes the stream before the rename; a failed write returns false and leaves
        // the ".part" file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out)
            return false;
    }
    fs::rename(temp, target, ec);
    if (ec)
        return false;
    // The lock covers only the bookkeeping; the write itself runs unlocked.
    std::lock_guard lock(m_mutex);
    m_extra[name] = bytes.size();
    m_sha256[name] = crypto::sha256Hex(bytes);
    return true;
}

std::string FileStore::addBytes(const std::string &prefix, const std::string &extension, const std::string &bytes)
{
    // The name is the prefix plus the first 32 hex digits of the SHA-256, such as "im/" then 32
    // digits then ".png"; identical bytes map to the same file.
    std::string name = prefix + "/" + crypto::sha256Hex(bytes).substr(0, 32);
    if (!extension.empty())
        name += "." + extension;
    return putFile(name, bytes) ? name : std::string();
}

// Caller holds m_mutex. Digests a file on disk once and remembers it.
std::string FileStore::shaOf(const std::string &name)
{
    if (auto it = m_sha256.find(name); it != m_sha256.end())
        return it->second;
    std::ifstream in(fs::path(m_folder) / name, std::ios::binary);
    crypto::Sha256 sha;
    std::string block(kBlock, '\0');
    // The last, partial read still counts its gcount bytes; a file that cannot be opened yields
    // the digest of no bytes.
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        sha.add(block.data(), size_t(in.gcount()));
    }
    return m_sha256[name] = sha.hexDigest();
}

std::vector<FileStore::Listing> FileStore::list(bool includeLazy)
{
    std::vector<Listing> out;
    std::lock_guard lock(m_mutex);
    for (const Entry &e : catalogue()) {
        std::error_code ec;
        const fs::path path = fs::path(m_folder) / e.name;
        // A file present with the right size counts as generated; with includeLazy, every missing
        // file is written before it is listed.
        bool generated = fs::exists(path, ec) && fs::file_size(path, ec) == e.size;
        if (!generated && includeLazy) {
            std::string error;
            generated = generate(e, &error);
        }
        // Entries not generated get an empty digest and are not read.
        out.push_back({e.name, e.size, generated ? shaOf(e.name) : std::string(), generated});
    }
    // Added files follow the catalogue, in name order.
    for (const auto &[name, size] : m_extra)
        out.push_back({name, size, shaOf(name), true});
    return out;
}

} // namespace kelo::devserver
