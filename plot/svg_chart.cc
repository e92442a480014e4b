#include "plot/svg_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/calendar/calendar.h"
#include "plot/time_axis.h"
#include "plot/value_axis.h"

namespace plot {
namespace {

constexpr int kMarginLeft = 84;
constexpr int kMarginRight = 28;
constexpr int kHeadingBand = 66;  // the picture's title and its details
// Rows of time labels repeat above the first panel and between panels so
// that no panel lies farther than this from one.
constexpr int kMaxLabelDistance = 640;
constexpr int kTopLabelBand = 18;
constexpr int kInnerLabelBand = 18;
// The axis note on a row of its own, where a date leaves it no room.
constexpr int kNoteRowBand = 16;
constexpr int kTitleBand = 22;  // a panel's title above its plot
constexpr int kPanelGap = 14;
constexpr int kAxisBand = 48;  // time labels and dates under the last panel
// The first and last rows stand off the frame by this much.
constexpr int kDataInset = 6;
constexpr int kUsualPlotHeight = 120;
constexpr int kMinPlotHeight = 40;
// Pixels a time label and a value label need.
constexpr int kTimeLabelPitch = 110;
constexpr int kValueLabelPitch = 26;
constexpr int kDateIndent = 15;

// Advance widths of the printable ASCII characters in DejaVu Sans and
// DejaVu Sans Bold, in 1/2048 em.
constexpr uint16_t kRegularWidths[95] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716,
    651,  739,  651,  690,  1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303,
    1303, 1303, 690,  690,  1716, 1716, 1716, 1087, 2048, 1401, 1405, 1430,
    1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,
    690,  799,  1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260, 721,  1300,
    1298, 569,  569,  1186, 569,  1995, 1298, 1253, 1300, 1300, 842,  1067,
    803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716,
};
constexpr uint16_t kBoldWidths[95] = {
    713,  934,  1067, 1716, 1425, 2052, 1786, 627,  936,  936,  1071, 1716,
    778,  850,  778,  748,  1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425,
    1425, 1425, 819,  819,  1716, 1716, 1716, 1188, 2048, 1585, 1561, 1503,
    1700, 1399, 1399, 1681, 1714, 762,  762,  1587, 1305, 2038, 1714, 1741,
    1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579, 1483, 1485, 936,
    748,  936,  1716, 1024, 1024, 1382, 1466, 1214, 1466, 1389, 891,  1466,
    1458, 702,  702,  1362, 702,  2134, 1458, 1407, 1466, 1466, 1010, 1219,
    979,  1458, 1335, 1892, 1321, 1335, 1192, 1458, 748,  1458, 1716,
};

// Room kept between two texts on one line, and from the picture's edge.
constexpr double kTextGap = 6;
constexpr double kEdgeGap = 4;

// Dark enough to stand out from the grid in grey as well as in colour.
constexpr const char* kLineColours[] = {"#1f5fa8", "#b03a2e", "#1e7b45",
                                        "#7d3c98", "#9c5200", "#117a8b",
                                        "#4d5656"};
constexpr const char* kGridColour = "#dcdcdc";
constexpr const char* kFrameColour = "#8c8c8c";

// A coordinate with at most one decimal: "84", "86.5".
std::string coord(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
    s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

// Path numbers in tenths of a pixel, written short ("-3.4", "12", ".5")
// with a blank only where the number would run into the one before.
void appendTenths(std::string* d, int64_t tenths) {
  uint64_t magnitude = tenths < 0 ? 0 - static_cast<uint64_t>(tenths)
                                  : static_cast<uint64_t>(tenths);
  if (tenths < 0) {
    d->push_back('-');
  } else if (!d->empty()) {
    char before = d->back();
    if ((before >= '0' && before <= '9') || before == '.') d->push_back(' ');
  }
  char text[24];
  char* end = text;
  if (magnitude >= 10) end = std::to_chars(text, text + 20, magnitude / 10).ptr;
  if (magnitude % 10 != 0) {
    *end++ = '.';
    *end++ = static_cast<char>('0' + magnitude % 10);
  } else if (magnitude < 10) {
    *end++ = '0';
  }
  d->append(text, end);
}

void appendCommand(std::string* d, char command, int64_t a) {
  d->push_back(command);
  appendTenths(d, a);
}

void appendCommand(std::string* d, char command, int64_t a, int64_t b) {
  appendCommand(d, command, a);
  appendTenths(d, b);
}

std::string spanText(int64_t begin, int64_t end) {
  std::string from = core::isoDate(core::dayOf(begin)) + " " +
                     core::clockText(core::secondOfDay(begin), true);
  std::string to = core::clockText(core::secondOfDay(end), true);
  if (core::dayOf(end) != core::dayOf(begin))
    to = core::isoDate(core::dayOf(end)) + " " + to;
  return from + " \u2013 " + to + " UTC";
}

// The length of the UTF-8 sequence that `text` starts with, 0 when it
// starts with none that XML takes (overlong forms, surrogates, U+FFFE and
// U+FFFF are refused).
size_t utf8Length(std::string_view text) {
  auto byte = [&](size_t i) {
    return i < text.size()
               ? static_cast<unsigned>(static_cast<unsigned char>(text[i]))
               : 0u;
  };
  auto follows = [&](size_t i, unsigned lo, unsigned hi) {
    return byte(i) >= lo && byte(i) <= hi;
  };
  unsigned c = byte(0);
  if (c >= 0xC2 && c <= 0xDF) return follows(1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    if (!follows(1, lo, hi) || !follows(2, 0x80, 0xBF)) return 0;
    bool non_character = c == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE;
    return non_character ? 0 : 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return follows(1, lo, hi) && follows(2, 0x80, 0xBF) &&
                   follows(3, 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

struct PanelBox {
  int left, top, width, height;
};

// The line of one channel: a subpath from each column that starts a line,
// each column's first, extreme and last values as a vertical stroke, and
// dots where the rows are sparse or a single row stands between breaks.
void drawChannel(std::string* svg, const PanelBox& box, const ValueAxis& axis,
                 const ColumnReduction& reduction, size_t channel,
                 const char* colour) {
  const double scale = box.height / (axis.high - axis.low);
  auto y10 = [&](double v) {
    return static_cast<int64_t>(
        std::lround((box.top + box.height - (v - axis.low) * scale) * 10));
  };
  // The columns with a value of this channel, and whether the line joins
  // each to the one before: only where no row step between them breaks it.
  struct Point {
    int column;
    bool joined;
  };
  std::vector<Point> points;
  bool broken = true;
  for (int c = 0; c < reduction.columns(); ++c) {
    if (!reduction.hasData(c)) continue;
    broken = broken || reduction.startsLine(c);
    if (!reduction.hasValue(c, channel)) continue;
    points.push_back({c, !broken});
    broken = false;
  }
  const bool sparse =
      static_cast<int>(points.size()) * 8 <= reduction.columns();
  std::string line, dots;
  int64_t pen_x = 0, pen_y = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const int c = points[i].column;
    const ColumnReduction::Cell& cell = reduction.cell(c, channel);
    int64_t x = (box.left + c) * 10 + 5;
    int64_t first = y10(cell.first);
    if (points[i].joined) {
      appendCommand(&line, 'l', x - pen_x, first - pen_y);
    } else {
      appendCommand(&line, 'M', x, first);
    }
    int64_t low = y10(cell.low), high = y10(cell.high);
    // The nearer extreme first, so the stroke does not double back.
    if (std::llabs(high - first) < std::llabs(low - first))
      std::swap(low, high);
    int64_t y = first;
    for (int64_t to : {low, high, y10(cell.last)}) {
      if (to != y) appendCommand(&line, 'v', to - y);
      y = to;
    }
    pen_x = x;
    pen_y = y;
    bool alone =
        !points[i].joined && (i + 1 == points.size() || !points[i + 1].joined);
    if (sparse || (alone && cell.low == cell.high)) {
      appendCommand(&dots, 'M', x, first);
      dots += "h0";
    }
  }
  *svg += "<path fill=\"none\" stroke=\"";
  *svg += colour;
  *svg +=
      "\" stroke-width=\"1.25\" stroke-linejoin=\"round\" "
      "stroke-linecap=\"round\" d=\"" +
      line + "\"/>\n";
  if (!dots.empty()) {
    *svg += "<path fill=\"none\" stroke=\"";
    *svg += colour;
    *svg +=
        "\" stroke-width=\"4\" stroke-linecap=\"round\" d=\"" + dots + "\"/>\n";
  }
}

void text(std::string* svg, double x, double y, std::string_view attributes,
          std::string_view content) {
  *svg += "<text x=\"" + coord(x) + "\" y=\"" + coord(y) + "\"";
  if (!attributes.empty()) {
    *svg += ' ';
    *svg += attributes;
  }
  *svg += '>';
  *svg += xmlText(content);
  *svg += "</text>\n";
}

}  // namespace

int ChartGeometry::plotTop(size_t panel) const { return plot_tops[panel]; }

int ChartGeometry::axisTop() const { return plot_tops.back() + plot_height; }

namespace {

// Places the panels in `groups` groups of nearly equal size, with a row of
// time labels above the first (when `top`) and between the groups.
void placePanels(int n, int plot_height, bool top, int groups,
                 ChartGeometry* g) {
  int y = kHeadingBand + (top ? kTopLabelBand : 0);
  g->panels_top = y;
  g->top_labels = top;
  g->plot_tops.clear();
  g->inner_rows.clear();
  int k = 0;
  for (int group = 0; group < groups; ++group) {
    const int size = n / groups + (group < n % groups ? 1 : 0);
    for (int i = 0; i < size; ++i, ++k) {
      g->plot_tops.push_back(y + kTitleBand);
      y += kTitleBand + plot_height + kPanelGap;
    }
    if (group + 1 < groups) {
      g->inner_rows.push_back(g->plot_tops.back() + plot_height);
      y += kInnerLabelBand;
    }
  }
}

// How far the panel farthest from a row of time labels is from its nearest.
int farthestFromLabels(const ChartGeometry& g) {
  // The rows from the top down, as the panels stand.
  std::vector<int> rows;
  if (g.top_labels) rows.push_back(g.panels_top);
  rows.insert(rows.end(), g.inner_rows.begin(), g.inner_rows.end());
  rows.push_back(g.axisTop());
  int farthest = 0;
  size_t below = 0;  // the first row under the panel
  for (int top : g.plot_tops) {
    const int bottom = top + g.plot_height;
    while (below + 1 < rows.size() && rows[below] < bottom) ++below;
    int nearest = rows[below] - bottom;
    if (below > 0) nearest = std::min(nearest, top - rows[below - 1]);
    farthest = std::max(farthest, nearest);
  }
  return farthest;
}

// The height the bands and gaps take beside the panels' title bands and
// plots.
int bandsHeight(int n, bool top, int groups, bool note_row) {
  return kHeadingBand + (top ? kTopLabelBand : 0) +
         (groups - 1) * kInnerLabelBand + kAxisBand +
         (note_row ? kNoteRowBand : 0) + (n - 1) * kPanelGap;
}

// The fewest rows of time labels that keep every panel near one, for
// plots `plot_height` high or, when `height` is not 0, as high as it
// leaves them. False when they would be lower than kMinPlotHeight.
bool arrangePanels(int n, int height, int plot_height, bool note_row,
                   ChartGeometry* g) {
  // Whether the layout in `groups` groups keeps every panel near a row.
  auto near = [&](int groups, bool top) {
    if (height != 0) {
      plot_height =
          (height - bandsHeight(n, top, groups, note_row)) / n - kTitleBand;
    }
    g->plot_height = plot_height;
    placePanels(n, plot_height, top, groups, g);
    return farthestFromLabels(*g) <= kMaxLabelDistance;
  };
  if (!near(1, false) && !near(1, true)) {
    // More groups bring every panel nearer a row: the fewest that do.
    int low = 1, high = n;
    while (high - low > 1) {
      const int middle = low + (high - low) / 2;
      (near(middle, true) ? high : low) = middle;
    }
    near(high, true);
  }
  return plot_height >= kMinPlotHeight;
}

int pictureHeight(const ChartGeometry& g) {
  return g.axisTop() + kAxisBand + (g.note_row ? kNoteRowBand : 0);
}

}  // namespace

bool chartGeometry(int width, int height, size_t panels, bool note_row,
                   ChartGeometry* g, std::string* why) {
  if (width < kMinWidth || width > kMaxWidth) {
    *why = "--width must lie between " + std::to_string(kMinWidth) + " and " +
           std::to_string(kMaxWidth) + " pixels";
    return false;
  }
  const int n = static_cast<int>(panels);
  g->panels = panels;
  g->note_row = note_row;
  if (height != 0) {
    if (height > kMaxHeight || !arrangePanels(n, height, 0, note_row, g)) {
      // The lowest: the lowest plots, in the layout they take.
      ChartGeometry lowest = *g;
      arrangePanels(n, 0, kMinPlotHeight, note_row, &lowest);
      if (pictureHeight(lowest) > kMaxHeight) {
        *why = "too many panels for one picture; choose some with --channels";
        return false;
      }
      *why = "--height must lie between " +
             std::to_string(pictureHeight(lowest)) + " and " +
             std::to_string(kMaxHeight) + " pixels for " + std::to_string(n) +
             (n == 1 ? " panel" : " panels");
      return false;
    }
    g->height = height;
  } else {
    arrangePanels(n, 0, kUsualPlotHeight, note_row, g);
    g->height = pictureHeight(*g);
    if (g->height > kMaxHeight) {
      *why = "too many panels for one picture; choose some with --channels";
      return false;
    }
  }
  g->width = width;
  g->plot_left = kMarginLeft;
  g->plot_width = width - kMarginLeft - kMarginRight;
  g->data_left = g->plot_left + kDataInset;
  g->data_width = g->plot_width - 2 * kDataInset;
  return true;
}

namespace {

constexpr double kAxisFont = 11;

// Where the time axis's texts stand: a label at each tick whose label
// keeps clear of the one before (the grid line stays at every tick), the
// dates under the first tick of each day, within the picture, and the
// note at the right end of the dates' row.
struct AxisTexts {
  TimeAxis time;
  std::vector<double> x;       // each tick's
  std::vector<bool> labelled;  // its label is drawn
  std::vector<double> date_x;  // where its date starts, if it has one
  std::string note;
  bool note_clear = true;  // no date meets the note on the dates' row
};

AxisTexts axisTexts(const ChartGeometry& g, int64_t begin, int64_t end) {
  AxisTexts a;
  a.time = timeAxis(begin, end, g.data_width / kTimeLabelPitch);
  const double per_second =
      static_cast<double>(g.data_width) / static_cast<double>(end - begin);
  const double right = g.plot_left + g.plot_width;
  a.note = "UTC, ticks every " + a.time.step;
  const double note_left = right - textWidth(a.note, kAxisFont, false);
  double label_end = -std::numeric_limits<double>::infinity();
  for (const TimeTick& tick : a.time.ticks) {
    const double x =
        std::floor(g.data_left +
                   static_cast<double>(tick.seconds - begin) * per_second) +
        0.5;
    a.x.push_back(x);
    const double half = textWidth(tick.label, kAxisFont, false) / 2;
    const bool clear = x - half >= label_end + kTextGap;
    a.labelled.push_back(clear);
    if (clear) label_end = x + half;
    double date_x = 0;
    if (!tick.date.empty()) {
      const double width = textWidth(tick.date, kAxisFont, true);
      // Starts where the time label above it starts, inside the picture.
      date_x = std::min(x - kDateIndent, g.width - kEdgeGap - width);
      if (date_x + width + kTextGap > note_left) a.note_clear = false;
    }
    a.date_x.push_back(date_x);
  }
  return a;
}

// A row of time labels whose baseline is at `y`, with tick marks from
// `marks_top` when it is not negative.
void timeLabelRow(std::string* svg, std::string* marks, const AxisTexts& a,
                  double y, double marks_top, const char* colour) {
  const std::string attributes = std::string("font-size=\"11\" fill=\"") +
                                 colour + "\" text-anchor=\"middle\"";
  for (size_t i = 0; i < a.time.ticks.size(); ++i) {
    if (marks_top >= 0) {
      *marks += "M" + coord(a.x[i]) + " " + coord(marks_top) + "v5";
    }
    if (a.labelled[i]) text(svg, a.x[i], y, attributes, a.time.ticks[i].label);
  }
}

}  // namespace

bool axisNoteNeedsRow(const ChartGeometry& g, int64_t begin, int64_t end) {
  return !axisTexts(g, begin, end).note_clear;
}

double textWidth(std::string_view text, double size, bool bold) {
  const uint16_t* widths = bold ? kBoldWidths : kRegularWidths;
  int64_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      units += widths[c - 0x20];
      ++i;
      continue;
    }
    size_t length = c < 0x80 ? 1 : utf8Length(text.substr(i));
    std::string_view sequence = text.substr(i, length == 0 ? 1 : length);
    if (sequence == "\u00b7") {
      units += bold ? 778 : 651;
    } else if (sequence == "\u2013") {
      units += 1024;
    } else {
      units += 2048;
    }
    i += sequence.size();
  }
  return static_cast<double>(units) * size / 2048;
}

std::string renderChart(const ChartGeometry& g, const ChartLabels& labels,
                        int64_t begin, int64_t end,
                        const ColumnReduction& reduction) {
  std::string svg;
  const std::string w = std::to_string(g.width), h = std::to_string(g.height);
  const std::string span = spanText(begin, end);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
         "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
         "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" "
         "font-size=\"12\">\n";
  svg += "<title>" + xmlText(labels.title + ", " + span) + "</title>\n";
  svg += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
  text(&svg, g.plot_left, 28,
       "font-size=\"18\" font-weight=\"bold\" fill=\"#111111\"", labels.title);
  text(&svg, g.plot_left, 50, "font-size=\"13\" fill=\"#444444\"",
       span + " \u00b7 " + labels.source);

  const AxisTexts axis_texts = axisTexts(g, begin, end);
  const int right = g.plot_left + g.plot_width;
  for (size_t k = 0; k < g.panels; ++k) {
    const int top = g.plotTop(k);
    const int bottom = top + g.plot_height;
    const ValueAxis axis = valueAxis(reduction.low(k), reduction.high(k),
                                     g.plot_height / kValueLabelPitch);
    svg += "<g>\n";
    // The note follows the title in the same text, placed by the renderer.
    svg += "<text x=\"" + coord(g.plot_left) + "\" y=\"" + coord(top - 6) +
           "\" font-size=\"13\" font-weight=\"bold\" fill=\"#222222\">" +
           xmlText(labels.panels[k]);
    double title_width = textWidth(labels.panels[k], 13, true);
    if (k < labels.notes.size() && !labels.notes[k].empty()) {
      svg +=
          "<tspan dx=\"8\" font-size=\"11\" font-weight=\"normal\" "
          "fill=\"#666666\">" +
          xmlText(labels.notes[k]) + "</tspan>";
      title_width += 8 + textWidth(labels.notes[k], 11, false);
    }
    svg += "</text>\n";
    const std::string extremes =
        reduction.anyValue(k)
            ? "min " + formatValue(reduction.low(k), 4) + " \u00b7 max " +
                  formatValue(reduction.high(k), 4)
            : std::string("no values");
    // Left out where the title leaves no room for it.
    if (g.plot_left + title_width + kTextGap <=
        right - textWidth(extremes, 11, false)) {
      text(&svg, right, top - 6,
           "font-size=\"11\" fill=\"#555555\" text-anchor=\"end\"", extremes);
    }
    // Grid: value lines and time lines, on whole pixels.
    std::string grid;
    const double scale = g.plot_height / (axis.high - axis.low);
    for (double v : axis.ticks) {
      double y = std::floor(bottom - (v - axis.low) * scale) + 0.5;
      grid += "M" + coord(g.plot_left) + " " + coord(y) + "H" + coord(right);
      text(&svg, g.plot_left - 6, y + 4,
           "font-size=\"11\" fill=\"#333333\" text-anchor=\"end\"",
           formatValue(v, axis.decimals));
    }
    for (double x : axis_texts.x) {
      grid += "M" + coord(x) + " " + coord(top) + "V" + coord(bottom);
    }
    svg += "<path fill=\"none\" stroke=\"";
    svg += kGridColour;
    svg += "\" stroke-width=\"1\" d=\"" + grid + "\"/>\n";
    drawChannel(&svg, {g.data_left, top, g.data_width, g.plot_height}, axis,
                reduction, k, kLineColours[k % std::size(kLineColours)]);
    // The frame lies just outside the plot's pixels.
    svg += "<rect class=\"frame\" x=\"" + coord(g.plot_left - 0.5) + "\" y=\"" +
           coord(top - 0.5) + "\" width=\"" + std::to_string(g.plot_width + 1) +
           "\" height=\"" + std::to_string(g.plot_height + 1) +
           "\" fill=\"none\" stroke=\"";
    svg += kFrameColour;
    svg += "\" stroke-width=\"1\"/>\n</g>\n";
  }
  // The time labels under the last panel, the date under the first of
  // each day.
  const int axis_top = g.axisTop();
  std::string marks;
  for (size_t i = 0; i < axis_texts.time.ticks.size(); ++i) {
    const TimeTick& tick = axis_texts.time.ticks[i];
    marks += "M" + coord(axis_texts.x[i]) + " " + coord(axis_top + 1) + "v5";
    if (axis_texts.labelled[i]) {
      text(&svg, axis_texts.x[i], axis_top + 19,
           "font-size=\"11\" fill=\"#333333\" text-anchor=\"middle\"",
           tick.label);
    }
    if (!tick.date.empty()) {
      text(&svg, axis_texts.date_x[i], axis_top + 35,
           "font-size=\"11\" font-weight=\"bold\" fill=\"#333333\"", tick.date);
    }
  }
  // The rows repeated between panels, with their own tick marks.
  for (int row : g.inner_rows) {
    timeLabelRow(&svg, &marks, axis_texts, row + 19, row + 1, "#555555");
  }
  svg += "<path stroke=\"";
  svg += kFrameColour;
  svg += "\" stroke-width=\"1\" d=\"" + marks + "\"/>\n";
  if (g.top_labels) {
    timeLabelRow(&svg, &marks, axis_texts, kHeadingBand + 8, -1, "#555555");
  }
  text(&svg, right, axis_top + (g.note_row ? 35 + kNoteRowBand : 35),
       "font-size=\"11\" fill=\"#555555\" text-anchor=\"end\"",
       axis_texts.note);
  svg += "</svg>\n";
  return svg;
}

std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto latin1 = [&out](unsigned char c) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  };
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
      }
      ++i;
      continue;
    }
    // A whole, well-formed UTF-8 sequence is kept as it is.
    size_t length = utf8Length(text.substr(i));
    bool whole = length > 0;
    if (whole) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      latin1(c);
      ++i;
    }
  }
  return out;
}

}  // namespace plot
