/*
 * Saves bytes or text below a root folder, creating missing folders first; the text form copies
 * its characters into a byte vector and uses the byte form.
 */
#include "tools/discwriter/discfolder.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/os.h"

namespace discwriter {

bool WriteDiscFile(const std::string& root, const std::string& relativePath, const std::vector<u8>& bytes) {
  const std::filesystem::path path = std::filesystem::path(root) / relativePath;
  std::error_code ec;
  // With an error_code a failure is reported instead of thrown, and a folder that already exists
  // is no error.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    OSReport("discwriter: cannot make the folder %s: %s\n", path.parent_path().c_str(), ec.message().c_str());
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, so one check covers a failed open, write or final flush.
  if (!out) {
    OSReport("discwriter: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool WriteDiscFile(const std::string& root, const std::string& relativePath, const std::string& text) {
  return WriteDiscFile(root, relativePath, std::vector<u8>(text.begin(), text.end()));
}

}  // namespace discwriter
