/*
 * Turns a command-line argument into a search extension and filters the names an index already
 * holds, keeping their order.
 */
#include "core/files/file_scan.h"

#include "core/files/dos_files.h"

namespace core {

std::string searchExtension(const std::vector<std::string>& args,
                            std::string_view fallback) {
  if (args.empty()) return std::string(fallback);
  // "RAW1" gives "RAW" and "A" stays "A"; an empty argument gives an empty extension, not the
  // fallback.
  return args[0].substr(0, 3);
}

std::vector<std::string> scanDirectory(const DirectoryIndex& index,
                                       std::string_view extension) {
  std::vector<std::string> names;
  if (extension.find('/') != std::string_view::npos) return names;
  const std::string pattern = "*." + std::string(extension);
  for (const std::string& entry : index.namesAsRead()) {
    if (isFoundBySearch(index.directory(), pattern, entry)) {
      names.push_back(entry);
    }
  }
  return names;
}

}  // namespace core
