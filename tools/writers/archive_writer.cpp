/*
 * Packs a tree of files and folders into a scrambled archive image and writes it to disk.
 * ReadFolderTree turns a folder on disk into ArchiveNode values. BuildArchive lays them out behind
 * a header as a data area, a name table, a file table and a folder table, and calls
 * EncodeArchiveLz on each file worth compressing. PackArchive chains the two and moves the result
 * into place through a temporary file.
 */
#include "writers/archive_writer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <fstream>
#include <system_error>

#include "common/sjis.h"

using namespace archive_format;

namespace {

// Little-endian writers; Set32 overwrites four bytes already present, to patch a size once it is
// known.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies cost 3 to 6 bytes; the chains are walked only this deep.
constexpr int kChainDepth = 48;
// Distances are stored as distance - 1 in at most three bytes, so 1 << 24 is the farthest copy.
constexpr uint32_t kMaxDistance = 1u << 24;
constexpr int kHashBits = 16;

// Multiplicative hash of the next three bytes, keeping the top kHashBits bits as a chain-head
// index; three bytes must remain at p.
uint32_t Hash3(const uint8_t* p) {
  const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Bytes that distance - 1 needs: distances 1 to 256 take one, up to 65536 take two, the rest take
// three; distance 300 gives 299, which takes two.
uint32_t DistanceWidth(uint32_t distance) {
  const uint32_t v = distance - 1;
  return v < 0x100 ? 1 : v < 0x10000 ? 2 : 3;
}

// The escape and the code byte, a length byte when length - 4 exceeds 31, then the distance bytes.
// Length 10 at distance 300 costs 2 + 0 + 2 = 4. Length must be at least 4, since length - 4 is
// unsigned.
uint32_t CopyCost(uint32_t length, uint32_t distance) {
  return 2 + (length - 4 > 31 ? 1 : 0) + DistanceWidth(distance);
}

}  // namespace

std::vector<uint8_t> EncodeArchiveLz(const uint8_t* data, size_t size) {
  std::array<size_t, 256> counts{};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  // The rarest byte value becomes the escape, the lowest one among ties, so doubled literals stay
  // few; for empty input it is 0.
  const auto escape = static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 16);
  Put32(out, static_cast<uint32_t>(size));
  Put32(out, 0);  // the stored size, once known
  out.push_back(escape);
  // head holds the newest position for each hash, and previous links each position to the older
  // one with the same hash, so a chain runs from near to far; -1 ends it.
  std::vector<int64_t> head(size_t{1} << kHashBits, -1);
  std::vector<int64_t> previous(size, -1);
  auto insert = [&](size_t at) {
    if (at + 3 > size) return;
    const uint32_t h = Hash3(data + at);
    previous[at] = head[h];
    head[h] = static_cast<int64_t>(at);
  };
  size_t i = 0;
  while (i < size) {
    uint32_t bestLength = 0, bestDistance = 0;
    // With fewer than four bytes left no copy is tried, and the byte goes out as a literal.
    if (i + 4 <= size) {
      const size_t limit = std::min<size_t>(kLzMaxCopy, size - i);
      int64_t candidate = head[Hash3(data + i)];
      for (int depth = 0; candidate >= 0 && depth < kChainDepth; ++depth, candidate = previous[candidate]) {
        const size_t distance = i - static_cast<size_t>(candidate);
        // Chains fall in position, so once one candidate is too far, every later one is too.
        if (distance > kMaxDistance) break;
        size_t length = 0;
        while (length < limit && data[candidate + length] == data[i + length]) ++length;
        // Only a strictly longer match replaces the best, so among equal lengths the nearest wins;
        // hash collisions just fail to beat it.
        if (length > bestLength) {
          bestLength = static_cast<uint32_t>(length);
          bestDistance = static_cast<uint32_t>(distance);
          if (length == limit) break;
        }
      }
    }
    // A copy is taken only when it is shorter than the bytes it replaces: length 4 at distance 1
    // costs 3 and is taken, length 4 at distance 300 costs 4 and is not.
    if (bestLength >= 4 && CopyCost(bestLength, bestDistance) < bestLength) {
      const uint32_t n = bestLength - 4;
      const uint32_t low = n & 31, high = n >> 5;
      const uint32_t width = DistanceWidth(bestDistance);
      // Bits 3 to 7 hold the low five bits of length - 4, bit 2 says a high byte follows, and bits
      // 0 and 1 hold the width minus one. At most this is 254.
      const uint32_t e = (low << 3) | (high ? 4u : 0u) | (width - 1);
      out.push_back(escape);
      // Codes at or above the escape go up by one, so the byte after an escape equals it only for
      // a doubled literal. Length 10 at distance 300 gives code 49, written as 50 with escape 20.
      out.push_back(static_cast<uint8_t>(e >= escape ? e + 1 : e));
      if (high) out.push_back(static_cast<uint8_t>(high));
      for (uint32_t b = 0; b < width; ++b) out.push_back(static_cast<uint8_t>((bestDistance - 1) >> (8 * b)));
      // Every position inside the copy joins the chains, so later matches can start there.
      for (uint32_t k = 0; k < bestLength; ++k) insert(i + k);
      i += bestLength;
      continue;
    }
    out.push_back(data[i]);
    if (data[i] == escape) out.push_back(escape);
    insert(i);
    ++i;
  }
  // The stored size counts the nine header bytes too.
  Set32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> BuildArchive(const ArchiveNode& root, const ArchiveWriteOptions& options) {
  // Versions above kMaxVersion are written as kMaxVersion; only a 44-byte entry carries the stored
  // size.
  const uint16_t version = std::min<uint16_t>(options.version, kMaxVersion);
  const size_t entrySize = FileEntrySize(version);
  std::vector<uint8_t> names, files, folders, data;
  // A name record is the units and sum from MakeArchiveSearchName, the padded search form, then
  // the name zero-filled to the same length; the record's offset goes into the file entry.
  auto addName = [&](const std::string& name) {
    const auto at = static_cast<uint32_t>(names.size());
    const SearchName search = MakeArchiveSearchName(name);
    Put16(names, search.units);
    Put16(names, search.sum);
    names.insert(names.end(), search.padded.begin(), search.padded.end());
    std::string stored = name;
    stored.resize(search.padded.size(), '\0');
    names.insert(names.end(), stored.begin(), stored.end());
    return at;
  };
  // The address is a data-area offset for a file and a folder-table offset for a folder; the size
  // is 0 for folders.
  auto addEntry = [&](const ArchiveNode& node, uint32_t address, uint32_t storedSize) {
    const auto at = static_cast<uint32_t>(files.size());
    Put32(files, addName(node.name));
    Put32(files, node.folder ? kDirectoryAttribute : 0x20);
    for (int t = 0; t < 3; ++t) {
      Put32(files, static_cast<uint32_t>(node.writeTime));
      Put32(files, static_cast<uint32_t>(node.writeTime >> 32));
    }
    Put32(files, address);
    Put32(files, node.folder ? 0 : static_cast<uint32_t>(node.contents.size()));
    if (entrySize == 44) Put32(files, storedSize);
    return at;
  };
  // Folders are laid out breadth first: each folder's entries follow one another in the file table.
  struct Pending {
    const ArchiveNode* node;
    uint32_t ownEntry;
    uint32_t parent;
  };
  std::deque<Pending> queue;
  queue.push_back({&root, addEntry(root, 0, kStoredPlain), kNoParent});
  // Child folders get folder-table offsets in the order they are queued, and records are written
  // in the order they leave the queue. So each address is where its record lands, as long as
  // kDirectorySize is the four words written per record.
  uint32_t nextFolder = 1;
  uint32_t folderIndex = 0;
  while (!queue.empty()) {
    const Pending current = queue.front();
    queue.pop_front();
    // All of this folder's child entries are added in the loop below, so they follow on from first
    // without a gap.
    const auto first = static_cast<uint32_t>(files.size());
    Put32(folders, current.ownEntry);
    Put32(folders, current.parent);
    Put32(folders, static_cast<uint32_t>(current.node->children.size()));
    Put32(folders, first);
    const uint32_t self = folderIndex++ * static_cast<uint32_t>(kDirectorySize);
    for (const ArchiveNode& child : current.node->children) {
      if (child.folder) {
        const uint32_t address = nextFolder++ * static_cast<uint32_t>(kDirectorySize);
        queue.push_back({&child, addEntry(child, address, kStoredPlain), self});
        continue;
      }
      const auto address = static_cast<uint32_t>(data.size());
      uint32_t stored = kStoredPlain;
      std::vector<uint8_t> packed;
      // Empty files and versions below 2 stay plain. A packed form is kept only when strictly
      // smaller, and its size then replaces kStoredPlain in the entry.
      if (options.compress && version >= 2 && !child.contents.empty())
        packed = EncodeArchiveLz(child.contents.data(), child.contents.size());
      if (!packed.empty() && packed.size() < child.contents.size()) {
        stored = static_cast<uint32_t>(packed.size());
        data.insert(data.end(), packed.begin(), packed.end());
      } else {
        data.insert(data.end(), child.contents.begin(), child.contents.end());
      }
      addEntry(child, address, stored);
    }
  }
  std::vector<uint8_t> image;
  Put16(image, kMagic);
  Put16(image, version);
  // Size of the header block, then the offsets of the data area and the header block, then the
  // file and folder tables' offsets within that block.
  Put32(image, static_cast<uint32_t>(names.size() + files.size() + folders.size()));
  Put32(image, static_cast<uint32_t>(kHeaderSize));
  Put32(image, static_cast<uint32_t>(kHeaderSize + data.size()));
  Put32(image, static_cast<uint32_t>(names.size()));
  Put32(image, static_cast<uint32_t>(names.size() + files.size()));
  image.insert(image.end(), data.begin(), data.end());
  image.insert(image.end(), names.begin(), names.end());
  image.insert(image.end(), files.begin(), files.end());
  image.insert(image.end(), folders.begin(), folders.end());
  const Key key = options.key ? *options.key : DeriveArchiveKey(options.keyString);
  // Scrambling starts at offset 0, so the header is scrambled too.
  ApplyArchiveKey(image.data(), image.size(), 0, key);
  return image;
}

namespace {

uint64_t WindowsFileTime(const std::filesystem::file_time_type& time) {
  // Windows counts 100 ns ticks from 1601; the Unix epoch is 11644473600 seconds later.
  const auto since = std::chrono::file_clock::to_sys(time).time_since_epoch();
  const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return static_cast<uint64_t>(ticks + int64_t{116444736000000000});
}

}  // namespace

bool ReadFolderTree(const std::filesystem::path& folder, ArchiveNode* root, std::string* error,
                    const std::filesystem::path& skip) {
  namespace fs = std::filesystem;
  std::error_code ec;
  root->folder = true;
  std::vector<fs::directory_entry> entries;
  // Entries are gathered first, so a listing error fails the call before any child is read.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) {
    if (error) *error = folder.string() + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& entry : entries) {
    // PackArchive passes the archive path here, so the output is not packed into itself.
    if (!skip.empty() && fs::equivalent(entry.path(), skip, ec)) continue;
    ArchiveNode node;
    // Names are spelt as the player looks them up: UTF-8 names in Shift-JIS, others as the bytes they are.
    bool exact = true;
    node.name = HostTextToSjis(entry.path().filename().string(), &exact);
    if (!exact) {
      if (error) *error = entry.path().string() + ": the name holds a character that Shift-JIS lacks";
      return false;
    }
    const fs::file_time_type time = entry.last_write_time(ec);
    if (!ec) node.writeTime = WindowsFileTime(time);
    // A linked folder fails both tests and is dropped; a link to a regular file is read as that
    // file. A failure below leaves the tree partly filled.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      if (!ReadFolderTree(entry.path(), &node, error, skip)) return false;
    } else if (entry.is_regular_file(ec)) {
      std::ifstream in(entry.path(), std::ios::binary);
      node.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) {
        if (error) *error = entry.path().string() + ": cannot be read";
        return false;
      }
    } else {
      continue;  // sockets, devices and linked folders are not packed
    }
    root->children.push_back(std::move(node));
  }
  // std::string compares bytes as unsigned, so children end up in Shift-JIS byte order.
  std::sort(root->children.begin(), root->children.end(),
            [](const ArchiveNode& a, const ArchiveNode& b) { return a.name < b.name; });
  return true;
}

bool PackArchive(const std::filesystem::path& folder, const std::filesystem::path& archive,
                 const ArchiveWriteOptions& options, std::string* error) {
  namespace fs = std::filesystem;
  ArchiveNode root;
  if (!ReadFolderTree(folder, &root, error, archive)) return false;
  const std::vector<uint8_t> image = BuildArchive(root, options);
  // Header offsets are 32-bit, so larger images cannot be addressed.
  if (image.size() > 0xFFFFFFFFu) {
    if (error) *error = "the folder is too large for one archive (4 GiB)";
    return false;
  }
  // The existing archive is replaced only by the rename, after the whole image is written; a
  // failed write or rename removes the temporary file.
  const fs::path temporary = archive.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.flush();
    if (!out) {
      if (error) *error = temporary.string() + ": cannot be written";
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, archive, ec);
  if (ec) {
    if (error) *error = archive.string() + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}
