#include "plot/svg_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "plot/calendar.h"
#include "plot/time_axis.h"
#include "plot/value_axis.h"

namespace plot {
namespace {

constexpr int kMarginLeft = 84;
constexpr int kMarginRight = 28;
constexpr int kHeadingBand = 66;  // the picture's title and its details
// A picture of this many panels repeats the time labels above the first,
// in a band of its own.
constexpr size_t kPanelsForTopLabels = 6;
constexpr int kTopLabelBand = 18;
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
  std::string from =
      isoDate(dayOf(begin)) + " " + clockText(secondOfDay(begin), true);
  std::string to = clockText(secondOfDay(end), true);
  if (dayOf(end) != dayOf(begin)) to = isoDate(dayOf(end)) + " " + to;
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

int ChartGeometry::plotTop(size_t panel) const {
  return panels_top + static_cast<int>(panel) * panel_pitch + kTitleBand;
}

int ChartGeometry::axisTop() const { return plotTop(panels - 1) + plot_height; }

bool chartGeometry(int width, int height, size_t panels, ChartGeometry* g,
                   std::string* why) {
  if (width < kMinWidth || width > kMaxWidth) {
    *why = "--width must lie between " + std::to_string(kMinWidth) + " and " +
           std::to_string(kMaxWidth) + " pixels";
    return false;
  }
  const int n = static_cast<int>(panels);
  const bool top_labels = panels >= kPanelsForTopLabels;
  const int heading = kHeadingBand + (top_labels ? kTopLabelBand : 0);
  const int fixed = heading + kAxisBand + (n - 1) * kPanelGap;
  auto heightFor = [&](int64_t plot_height) {
    return fixed + n * (kTitleBand + plot_height);
  };
  int plot_height = kUsualPlotHeight;
  if (height != 0) {
    plot_height = (height - fixed) / n - kTitleBand;
    if (plot_height < kMinPlotHeight || height > kMaxHeight) {
      *why = "--height must lie between " +
             std::to_string(heightFor(kMinPlotHeight)) + " and " +
             std::to_string(kMaxHeight) + " pixels for " + std::to_string(n) +
             (n == 1 ? " panel" : " panels");
      return false;
    }
  } else if (heightFor(plot_height) > kMaxHeight) {
    *why = "too many panels for one picture; choose some with --channels";
    return false;
  }
  g->width = width;
  g->height = height != 0 ? height : static_cast<int>(heightFor(plot_height));
  g->plot_left = kMarginLeft;
  g->plot_width = width - kMarginLeft - kMarginRight;
  g->data_left = g->plot_left + kDataInset;
  g->data_width = g->plot_width - 2 * kDataInset;
  g->plot_height = plot_height;
  g->panels_top = heading;
  g->top_labels = top_labels;
  g->panel_pitch = kTitleBand + plot_height + kPanelGap;
  g->panels = panels;
  return true;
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

  const TimeAxis time = timeAxis(begin, end, g.data_width / kTimeLabelPitch);
  const double per_second =
      static_cast<double>(g.data_width) / static_cast<double>(end - begin);
  auto timeX = [&](int64_t t) {
    return std::floor(g.data_left +
                      static_cast<double>(t - begin) * per_second) +
           0.5;
  };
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
    if (k < labels.notes.size() && !labels.notes[k].empty()) {
      svg +=
          "<tspan dx=\"8\" font-size=\"11\" font-weight=\"normal\" "
          "fill=\"#666666\">" +
          xmlText(labels.notes[k]) + "</tspan>";
    }
    svg += "</text>\n";
    text(&svg, right, top - 6,
         "font-size=\"11\" fill=\"#555555\" text-anchor=\"end\"",
         reduction.anyValue(k)
             ? "min " + formatValue(reduction.low(k), 4) + " \u00b7 max " +
                   formatValue(reduction.high(k), 4)
             : std::string("no values"));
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
    for (const TimeTick& tick : time.ticks) {
      grid += "M" + coord(timeX(tick.seconds)) + " " + coord(top) + "V" +
              coord(bottom);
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
  for (const TimeTick& tick : time.ticks) {
    double x = timeX(tick.seconds);
    marks += "M" + coord(x) + " " + coord(axis_top + 1) + "v5";
    text(&svg, x, axis_top + 19,
         "font-size=\"11\" fill=\"#333333\" text-anchor=\"middle\"",
         tick.label);
    if (!tick.date.empty()) {
      // Starts where the time label above it starts.
      text(&svg, x - kDateIndent, axis_top + 35,
           "font-size=\"11\" font-weight=\"bold\" fill=\"#333333\"", tick.date);
    }
  }
  svg += "<path stroke=\"";
  svg += kFrameColour;
  svg += "\" stroke-width=\"1\" d=\"" + marks + "\"/>\n";
  if (g.top_labels) {
    for (const TimeTick& tick : time.ticks) {
      text(&svg, timeX(tick.seconds), kHeadingBand + 8,
           "font-size=\"11\" fill=\"#555555\" text-anchor=\"middle\"",
           tick.label);
    }
  }
  text(&svg, right, axis_top + 35,
       "font-size=\"11\" fill=\"#555555\" text-anchor=\"end\"",
       "UTC, ticks every " + time.step);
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
