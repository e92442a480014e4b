// An in-memory screen that keeps what the menus showed each time they
// waited for a key, and the attribute of every cell then.
#ifndef TESTS_TLM_MENU_SCREEN_H_
#define TESTS_TLM_MENU_SCREEN_H_

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.h"
#include "core/console/key_decoder.h"

namespace tlm_test {

struct Shown {
  std::array<std::string, core::kScreenRows + 1> rows;  // 1-based
  std::array<std::array<uint8_t, core::kScreenColumns + 1>,
             core::kScreenRows + 1>
      attributes{};
  bool cursor_visible = true;

  uint8_t attributeAt(int row, int column) const {
    return attributes[row][column];
  }
};

class MenuScreen : public core::MemoryScreen {
 public:
  explicit MenuScreen(std::string keys, bool monochrome = false)
      : core::MemoryScreen({}, std::move(keys)), monochrome_(monochrome) {}

  bool monochrome() const override { return monochrome_; }
  bool readKey(core::Key* key) override {
    Shown shown;
    for (int r = 1; r <= core::kScreenRows; ++r) {
      shown.rows[r] = rowText(r);
      for (int c = 1; c <= core::kScreenColumns; ++c) {
        shown.attributes[r][c] = attributeAt(r, c);
      }
    }
    shown.cursor_visible = cursorVisible();
    shown_.push_back(std::move(shown));
    return core::MemoryScreen::readKey(key);
  }

  // One entry per key read (also the read that found no more input).
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  bool monochrome_;
  std::vector<Shown> shown_;
};

// Keys as a script sends them: DOS extended keys as a 0 byte and the scan
// code.
inline std::string ext(uint8_t scan) {
  return std::string(1, '\0') + char(scan);
}
inline const std::string kDown = ext(core::kScanDown);
inline const std::string kUp = ext(core::kScanUp);
inline const std::string kRight = ext(core::kScanRight);
inline const std::string kLeft = ext(core::kScanLeft);
inline const std::string kHome = ext(core::kScanHome);
inline const std::string kEnd = ext(core::kScanEnd);
inline const std::string kPgUp = ext(core::kScanPgUp);
inline const std::string kPgDn = ext(core::kScanPgDn);
inline const std::string kEnter = "\r";

}  // namespace tlm_test

#endif  // TESTS_TLM_MENU_SCREEN_H_
