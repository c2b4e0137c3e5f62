#pragma once

#include <string>

// Tools of the IM layer: digests, ids and the data folders.
namespace kelo::im::tools {

std::string md5(const std::string &text);          // 32 lower-case hex digits
std::string fileMd5(const std::string &path);       // empty when the file cannot be read
std::string uuid();                                 // 32 lower-case hex digits, no braces or dashes

// "<data>/KeloDataApp/" for an empty account, "<data>/KeloDataApp/<account>/" for a safe account, and empty for
// an account that may not name a folder. The folder is created.
std::string userAppDataDir(const std::string &account);
std::string localAppDataDir();                      // the client's local data folder

// A file name the layer makes for a received file: the digest of the message id and, when it is safe, the
// extension of the wire name (letters and digits, at most 8). Never a path from the wire.
std::string generatedFileName(const std::string &clientMsgId, const std::string &wireName);

} // namespace kelo::im::tools
