#pragma once
// Zips made in a test, good or hostile, with libzip: entries with any name, unix mode and
// content, and the byte patches that make what libzip itself would never write (a name twice,
// a declared size that lies).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fc::testing {

struct ZipEntry {
  std::string name;
  std::string data;
  std::uint32_t mode = S_IFREG | 0644;  // a folder's name ends in '/'
  bool stored = false;                  // else deflated
  const char* password = nullptr;       // encrypted with it (traditional PKWARE encryption)
};

inline std::string readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Writes the zip `file` holding `entries`, in their order.
inline void makeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
  int code = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr) << code;
  for (const ZipEntry& e : entries) {
    zip_int64_t i = -1;
    if (e.name.ends_with('/')) {
      i = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
      i = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    }
    ASSERT_GE(i, 0) << e.name << ": " << zip_strerror(z);
    const auto index = static_cast<zip_uint64_t>(i);
    ASSERT_EQ(zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, e.mode << 16), 0);
    if (e.password) {
      ASSERT_EQ(zip_file_set_encryption(z, index, ZIP_EM_TRAD_PKWARE, e.password), 0) << zip_strerror(z);
    }
    if (e.stored) {
      ASSERT_EQ(zip_set_file_compression(z, index, ZIP_CM_STORE, 0), 0);
    }
  }
  ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

// Every `from` in the bytes of `file` made `to` (of the same length): the names in the local
// and the central headers, which no checksum covers.
inline void patchZip(const std::filesystem::path& file, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  std::string bytes = readBytes(file);
  std::size_t n = 0;
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()), ++n)
    bytes.replace(at, from.size(), to);
  ASSERT_GT(n, 0u) << from;
  writeBytes(file, bytes);
}

// The uncompressed size the local and the central header of entry `name` declare, set to
// `size`.
inline void patchDeclaredSize(const std::filesystem::path& file, const std::string& name, std::uint32_t size) {
  std::string bytes = readBytes(file);
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                << 8);
  };
  int patched = 0;
  for (std::size_t at = 0; at + 46 < bytes.size(); ++at) {
    const bool local = bytes.compare(at, 4, "PK\x03\x04") == 0, central = bytes.compare(at, 4, "PK\x01\x02") == 0;
    if (!local && !central) continue;
    const std::size_t nameAt = at + (local ? 30 : 46), nameLength = u16(at + (local ? 26 : 28));
    if (bytes.compare(nameAt, nameLength, name) != 0 || nameLength != name.size()) continue;
    std::memcpy(&bytes[at + (local ? 22 : 24)], &size, 4);  // little-endian, as the format is
    ++patched;
  }
  ASSERT_EQ(patched, 2) << name;
  writeBytes(file, bytes);
}

}  // namespace fc::testing
