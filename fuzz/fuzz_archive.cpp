// Feeds arbitrary bytes to the packed-archive reader: the header, the header block, every folder and file
// entry reachable through the listing, and the decoder of every compressed file. The bytes are also decoded
// as one compressed stream on their own.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "support/fuzz_setup.h"

namespace {

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      current += path.substr(i, 2);
      ++i;
    } else if (c == '\\') {
      parts.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(c);
    }
  }
  parts.push_back(current);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  if (size >= archive_format::kLzHeaderSize) {
    uint32_t declared = 0;
    std::memcpy(&declared, data, 4);
    std::vector<uint8_t> out;
    archive_format::DecodeArchiveLz(data, size, declared, &out);
  }
  const int fd = memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  std::unique_ptr<ArchiveImage> image = ArchiveImage::Open(fd, "");
  if (!image) return 0;
  std::vector<uint8_t> buffer;
  for (const std::string& path : image->ListFiles()) {
    ArchiveImage::Entry entry;
    if (image->FindFile(Split(path), &entry) != ArchiveImage::Find::Found || !image->ContentsFit(entry)) continue;
    const bool compressed = image->version() >= 2 && entry.storedSize != archive_format::kStoredPlain;
    buffer.resize(compressed ? entry.storedSize : entry.size);
    if (!image->ReadData(entry.dataAddress, buffer.data(), buffer.size()) || !compressed) continue;
    std::vector<uint8_t> decoded;
    archive_format::DecodeArchiveLz(buffer.data(), buffer.size(), entry.size, &decoded);
  }
  return 0;
}
