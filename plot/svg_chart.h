// The picture: one standalone SVG, a panel per channel stacked on one UTC
// time axis, each with its title, its own y axis and grid, and its line
// drawn from the column reduction (broken where the reduction says).
#ifndef PLOT_SVG_CHART_H_
#define PLOT_SVG_CHART_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plot/reduction.h"

namespace plot {

inline constexpr int kDefaultWidth = 1200;
inline constexpr int kMinWidth = 320;
inline constexpr int kMaxWidth = 16384;
inline constexpr int kMaxHeight = 200000;

// Where everything stands, in pixels. Panel k's plot area is the pixels
// [plot_left, plot_left + plot_width) x [plotTop(k), plotTop(k) +
// plot_height); the data stand a little inside it, in the pixel columns
// [data_left, data_left + data_width), which are the reduction's columns.
struct ChartGeometry {
  int width = 0;
  int height = 0;
  int plot_left = 0;
  int plot_width = 0;
  int data_left = 0;
  int data_width = 0;
  int plot_height = 0;
  int panels_top = 0;  // top of the first panel's title band
  size_t panels = 0;
  bool top_labels = false;  // time labels above the first panel too
  // The plots' tops, and the bottoms of the plots that a row of time
  // labels follows (not the last: the time axis is below it).
  std::vector<int> plot_tops;
  std::vector<int> inner_rows;
  bool note_row = false;  // the axis note below the dates
  int plotTop(size_t panel) const;
  int axisTop() const;  // below the last panel: the time labels
};

// The layout of `panels` panels in a picture `width` wide and `height`
// high (0: as high as the panels need at their usual size), with the
// time axis's note on a row of its own when `note_row`. Rows of time
// labels repeat so that no panel is far from one. False, with *why, when
// the panels would be too small to read.
bool chartGeometry(int width, int height, size_t panels, bool note_row,
                   ChartGeometry* g, std::string* why);

// The time axis's note ("UTC, ticks every 12 h") would meet a date beside
// it: it needs a row of its own.
bool axisNoteNeedsRow(const ChartGeometry& g, int64_t begin, int64_t end);

// The width in pixels of `text` (UTF-8) in DejaVu Sans, the picture's
// first font, at `size` pixels; characters it does not know count 1 em.
double textWidth(std::string_view text, double size, bool bold);

struct ChartLabels {
  std::string title;                // "PACSAT Whole Orbit Data"
  std::string source;               // "40 rows from PA_WOD.TXT"
  std::vector<std::string> panels;  // a title per channel of the reduction
  std::vector<std::string> notes;   // beside each title; may be empty
};

// The whole SVG document. The reduction's columns are the geometry's
// pixel columns, over the times [begin, end].
std::string renderChart(const ChartGeometry& g, const ChartLabels& labels,
                        int64_t begin, int64_t end,
                        const ColumnReduction& reduction);

// Text for XML character data and attribute values: markup characters
// escaped; bytes that are not UTF-8 taken as Latin-1; control characters
// as blanks.
std::string xmlText(std::string_view text);

}  // namespace plot

#endif  // PLOT_SVG_CHART_H_
