// A WOD channel list as the archives keep it in text: the ids in decimal,
// one blank between them ("14 31 19").
#ifndef ARCHIVE_STORE_CHANNEL_IDS_H_
#define ARCHIVE_STORE_CHANNEL_IDS_H_

#include <string>
#include <string_view>
#include <vector>

namespace archive {

inline std::string idsText(const std::vector<int>& ids) {
  std::string text;
  for (int id : ids) {
    if (!text.empty()) text += ' ';
    text += std::to_string(id);
  }
  return text;
}

inline std::vector<int> idsFrom(std::string_view text) {
  std::vector<int> ids;
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ' ') {
      if (any) ids.push_back(value);
      value = 0;
      any = false;
    } else {
      value = value * 10 + (c - '0');
      any = true;
    }
  }
  if (any) ids.push_back(value);
  return ids;
}

}  // namespace archive

#endif  // ARCHIVE_STORE_CHANNEL_IDS_H_
