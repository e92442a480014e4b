// VALTAB's two menus: "Processing Options" (all channels or a choice) and
// the channel menu, in which the user picks up to 16 channels one after the
// other. Item k of the channel menu is coefficient line k - 1, that is
// telemetry channel k - 1; the last item is DONE.
//
// The item texts left behind, with their "**" markers, are the column
// labels of the table; the table writer edits them further.
//
// Up to 67 items stand in the three columns of 22 rows (the 67th on row
// 25). A longer list is laid out on pages of 66 items each in the same
// three columns, so that every channel can be reached.
#ifndef TLM_CHANNEL_SELECTION_H_
#define TLM_CHANNEL_SELECTION_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/status.h"
#include "tlm/pick_list.h"

namespace core {
class Console;
struct CoefficientTable;
}  // namespace core

namespace tlm {

inline constexpr int kMaxPickedChannels = 16;
inline constexpr char kDoneText[] = "       *** DONE ***";
inline constexpr char kPickMarker[] = "**";

struct ChannelSelection {
  // Item numbers in the order chosen, entries 1..selection_count; room for
  // an all-channels run over the largest coefficient file.
  std::array<int16_t, kMenuCapacity + 1> selected{};
  int16_t selection_count = 0;
};

// The item text of coefficient line `line` in an all-channels run: the
// text its column title is made from.
std::string allChannelsItemText(const core::CoefficientTable& coefficients,
                                int line);

// The screen position of item i of the channel menu in a list of `count`.
MenuItem channelItemPosition(int i, int count);

// Runs "Processing Options" and fills the selection: every line of the
// coefficient table for choice 1, the channel menu for choice 2. Colours
// grey on blue while the menus are up; afterwards `start_attribute` again
// and a cleared screen. End of input in a menu: InputEnded.
core::Status chooseProcessingOption(core::Console& console, PickList& pick_list,
                                    const core::CoefficientTable& coefficients,
                                    std::string_view satellite_name,
                                    uint8_t start_attribute,
                                    ChannelSelection* selection);

// The channel menu, until DONE or the 16th channel is chosen.
core::Status selectChannels(core::Console& console, PickList& pick_list,
                            const core::CoefficientTable& coefficients,
                            std::string_view satellite_name,
                            uint8_t start_attribute,
                            ChannelSelection* selection);

}  // namespace tlm

#endif  // TLM_CHANNEL_SELECTION_H_
