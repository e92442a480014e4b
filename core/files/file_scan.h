// The directory scan of ORBSIFT and RETITLE: the search extension from the
// command line and the captures of the current directory that bear it.
#ifndef CORE_FILES_FILE_SCAN_H_
#define CORE_FILES_FILE_SCAN_H_

#include <string>
#include <string_view>
#include <vector>

namespace core {

class DirectoryIndex;

// The first three characters of the first argument (args excludes the
// program name), `fallback` without one.
std::string searchExtension(const std::vector<std::string>& args,
                            std::string_view fallback);

// The ordinary files of the index's directory that match "*." and the
// extension, in the order the directory yielded them when the index read
// it. They are all taken before the caller changes anything: a file
// renamed or copied meanwhile must not come round again. An extension
// holding "/" matches nothing, as no DOS name holds one.
std::vector<std::string> scanDirectory(const DirectoryIndex& index,
                                       std::string_view extension);

}  // namespace core

#endif  // CORE_FILES_FILE_SCAN_H_
