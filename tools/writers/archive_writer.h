#pragma once
// Writes packed archives: a folder tree laid out as the reader expects it (header, data area, then the
// header block with the name table, the file table and the folder table), every byte scrambled with the key
// by its file offset.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive.h"

// One file or folder of the tree to pack. Names are Shift-JIS bytes.
struct ArchiveNode {
  std::string name;
  bool folder = false;
  std::vector<uint8_t> contents;
  std::vector<ArchiveNode> children;
  uint64_t writeTime = 0;  // Windows file time
};

struct ArchiveWriteOptions {
  // The key string as the game's Game.dat gives it (its first 12 bytes count); empty uses the filler.
  std::string keyString;
  // A raw key used instead of the one derived from the key string.
  std::optional<archive_format::Key> key;
  // Compress files where that makes them smaller (versions 2 and 3 only).
  bool compress = true;
  uint16_t version = 3;
};

// The compressed form of `size` bytes (the 9-byte header and the codes), which DecodeArchiveLz reverses.
std::vector<uint8_t> EncodeArchiveLz(const uint8_t* data, size_t size);

// The archive image of a tree whose root folder holds the archive's top-level entries.
std::vector<uint8_t> BuildArchive(const ArchiveNode& root, const ArchiveWriteOptions& options = {});

// Reads a folder on disk into a tree (UTF-8 names converted to Shift-JIS and other names taken as Shift-JIS
// bytes, entries sorted by name, linked folders not followed, `skip` left out). False with `error` set when
// something cannot be read or a name holds a character that Shift-JIS lacks.
bool ReadFolderTree(const std::filesystem::path& folder, ArchiveNode* root, std::string* error,
                    const std::filesystem::path& skip = {});

// Packs a folder into an archive file (written beside and renamed into place). False with `error` set.
bool PackArchive(const std::filesystem::path& folder, const std::filesystem::path& archive,
                 const ArchiveWriteOptions& options, std::string* error);
