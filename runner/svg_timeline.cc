// The timeline picture of a run: the light, DTR, CTS, the timer period and the log messages.
#include "runner/svg_timeline.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "runner/scenario_lex.h"

namespace runner {
namespace {

constexpr int kLeft = 96;   // room for the lane names
constexpr int kPlot = 880;  // width of the time axis
constexpr int kLaneHeight = 22;
constexpr int kLaneGap = 14;
constexpr int kTop = 34;
constexpr const char* kRed = "#d62f2f";
constexpr const char* kGreen = "#2e9d3a";
constexpr const char* kOff = "#bbbbbb";

enum Lane { kLight, kDtr, kCts, kTimer, kLog, kEvents, kLanes };
const char* const kLaneNames[kLanes] = {"light (RTS)", "DTR", "CTS", "timer", "log", "events"};

int lane_top(int lane) {
  return kTop + lane * (kLaneHeight + kLaneGap);
}

/// Text safe inside an XML element or attribute; bytes that are not plain ASCII become '?'.
std::string xml(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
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
      case '\n':
        out += "&#10;";
        break;
      default:
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
  }
  return out;
}

/// The events' texts after the kind word, with the first quoted text unescaped.
std::string first_text(std::string_view rest) {
  size_t open = rest.find('"');
  if (open == std::string_view::npos)
    return std::string(rest);
  size_t close = open + 1;
  while (close < rest.size() && rest[close] != '"') close += rest[close] == '\\' ? 2 : 1;
  std::string out, error;
  if (close > rest.size() || !unescape(rest.substr(open + 1, close - open - 1), &out, &error))
    return std::string(rest);
  return out;
}

std::string time_label(int64_t ms) {
  if (ms == 0)
    return "0";
  if (ms % 1000 != 0)
    return std::to_string(ms) + "ms";
  int64_t s = ms / 1000;
  std::string out;
  if (s >= 3600)
    out += std::to_string(s / 3600) + "h";
  if (s % 3600 >= 60)
    out += std::to_string(s % 3600 / 60) + "m";
  if (s % 60 != 0)
    out += std::to_string(s % 60) + "s";
  return out;
}

/// A step between axis ticks that gives about eight to twelve of them.
int64_t tick_step(int64_t span) {
  static const int64_t steps[] = {100,    250,    500,     1000,    2000,    5000,
                                  10000,  15000,  30000,   60000,   120000,  300000,
                                  600000, 900000, 1800000, 3600000, 7200000, 21600000};
  for (int64_t step : steps) {
    if (span / step <= 12)
      return step;
  }
  return 43200000;
}

class Picture {
 public:
  explicit Picture(int64_t span) : span_(span) {}
  double x(int64_t time) const {
    return kLeft + static_cast<double>(std::clamp<int64_t>(time, 0, span_)) * kPlot / span_;
  }
  void add(const std::string& element) { body_ += element + "\n"; }
  void rect(int64_t from, int64_t to, int lane, const char* fill, const std::string& title);
  void step_line(const std::vector<std::pair<int64_t, bool>>& levels, int lane, const char* colour);
  void mark(int64_t time, int lane, const char* fill, const std::string& title);
  void axis();
  std::string document(int lanes_height) const;

 private:
  int64_t span_;
  std::string body_;
};

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

void Picture::rect(int64_t from, int64_t to, int lane, const char* fill, const std::string& title) {
  double x0 = x(from), x1 = x(to);
  if (x1 <= x0)
    return;
  std::string r = "<rect x=\"" + number(x0) + "\" y=\"" + std::to_string(lane_top(lane)) +
                  "\" width=\"" + number(x1 - x0) + "\" height=\"" + std::to_string(kLaneHeight) +
                  "\" stroke=\"none\" fill=\"" + fill + "\">";
  if (!title.empty())
    r += "<title>" + xml(title) + "</title>";
  add(r + "</rect>");
}

void Picture::step_line(const std::vector<std::pair<int64_t, bool>>& levels, int lane,
                        const char* colour) {
  int top = lane_top(lane) + 3, bottom = lane_top(lane) + kLaneHeight - 3;
  bool level = false;
  std::string points = number(x(0)) + "," + std::to_string(bottom);
  for (const auto& [time, high] : levels) {
    if (high == level)
      continue;
    points += " " + number(x(time)) + "," + std::to_string(level ? top : bottom);
    points += " " + number(x(time)) + "," + std::to_string(high ? top : bottom);
    level = high;
  }
  points += " " + number(x(span_)) + "," + std::to_string(level ? top : bottom);
  add("<polyline fill=\"none\" stroke=\"" + std::string(colour) +
      "\" stroke-width=\"2\" points=\"" + points + "\"/>");
}

void Picture::mark(int64_t time, int lane, const char* fill, const std::string& title) {
  add("<rect x=\"" + number(x(time) - 1.5) + "\" y=\"" + std::to_string(lane_top(lane) + 2) +
      "\" width=\"3\" height=\"" + std::to_string(kLaneHeight - 4) + "\" stroke=\"none\" fill=\"" +
      fill + "\"><title>" + xml(title) + "</title></rect>");
}

void Picture::axis() {
  int y = lane_top(kLanes) - kLaneGap / 2;
  add("<line x1=\"" + number(x(0)) + "\" y1=\"" + std::to_string(y) + "\" x2=\"" +
      number(x(span_)) + "\" y2=\"" + std::to_string(y) + "\" stroke=\"#444\"/>");
  int64_t step = tick_step(span_);
  for (int64_t t = 0; t <= span_; t += step) {
    std::string px = number(x(t));
    add("<line x1=\"" + px + "\" y1=\"" + std::to_string(kTop - 4) + "\" x2=\"" + px + "\" y2=\"" +
        std::to_string(y + 4) + "\" stroke=\"#ddd\" stroke-width=\"1\"/>");
    add("<text x=\"" + px + "\" y=\"" + std::to_string(y + 18) +
        "\" text-anchor=\"middle\" font-size=\"11\">" + time_label(t) + "</text>");
  }
  for (int lane = 0; lane < kLanes; ++lane) {
    add("<text x=\"8\" y=\"" + std::to_string(lane_top(lane) + kLaneHeight / 2 + 4) +
        "\" font-size=\"12\">" + kLaneNames[lane] + "</text>");
  }
}

std::string Picture::document(int height) const {
  std::string width = std::to_string(kLeft + kPlot + 24);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         width + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + width + " " +
         std::to_string(height) +
         "\" font-family=\"sans-serif\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
         "<text x=\"8\" y=\"20\" font-size=\"14\" font-weight=\"bold\">vantrel-sim timeline. "
         "Light: "
         "red, green, striped = blinking. Log marks are numbered as in the list below.</text>\n" +
         body_ + "</svg>\n";
}

bool starts_with(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

/// One stretch of the light in one colour.
struct LightPhase {
  int64_t from, to;
  const char* colour;
};

std::vector<LightPhase> light_phases(const std::vector<TimelineEvent>& events, int64_t span) {
  std::vector<LightPhase> phases;
  int64_t since = 0;
  const char* colour = kGreen;
  for (const TimelineEvent& e : events) {
    const char* next = e.text == "rts 1"       ? kRed
                       : e.text == "rts 0"     ? kGreen
                       : e.text == "power off" ? kOff
                                               : nullptr;
    if (!next)
      continue;
    if (e.time > since)
      phases.push_back({since, e.time, colour});
    since = std::max(since, e.time);
    colour = next;
  }
  if (span > since)
    phases.push_back({since, span, colour});
  return phases;
}

/// Red and green stripes, drawn one by one so that every renderer shows them.
void draw_blinking(Picture& p, int64_t from, int64_t to, size_t phases) {
  p.rect(from, to, kLight, kRed, "blinking, " + std::to_string(phases) + " phases");
  double x0 = p.x(from), x1 = p.x(to);
  for (double x = x0 + 3; x < x1; x += 6) {
    double width = std::min(3.0, x1 - x);
    p.add("<rect x=\"" + number(x) + "\" y=\"" + std::to_string(lane_top(kLight)) + "\" width=\"" +
          number(width) + "\" height=\"" + std::to_string(kLaneHeight) +
          "\" stroke=\"none\" fill=\"" + kGreen + "\"/>");
  }
}

/// The light: green while RTS is dropped, red while raised, grey while the PC is off. Phases
/// too short to see on the axis are drawn together as one striped stretch: blinking.
void draw_light(Picture& p, const std::vector<TimelineEvent>& events, int64_t span) {
  std::vector<LightPhase> phases = light_phases(events, span);
  auto narrow = [&](const LightPhase& phase) {
    return phase.colour != kOff && p.x(phase.to) - p.x(phase.from) < 4.0;
  };
  for (size_t i = 0; i < phases.size();) {
    size_t j = i;
    while (j < phases.size() && narrow(phases[j])) ++j;
    if (j - i >= 2) {
      draw_blinking(p, phases[i].from, phases[j - 1].to, j - i);
      i = j;
    } else {
      p.rect(phases[i].from, phases[i].to, kLight, phases[i].colour, "");
      ++i;
    }
  }
}

void draw_levels(Picture& p, const std::vector<TimelineEvent>& events, std::string_view kind,
                 int lane, const char* colour) {
  std::vector<std::pair<int64_t, bool>> levels;
  for (const TimelineEvent& e : events) {
    if (starts_with(e.text, kind))
      levels.emplace_back(e.time, e.text.back() == '1');
  }
  p.step_line(levels, lane, colour);
}

/// The timer's period as bands, darker the faster it ticks.
void draw_timer(Picture& p, const std::vector<TimelineEvent>& events, int64_t span) {
  int64_t since = 0;
  std::string period;
  auto band = [&](int64_t until) {
    if (period.empty())
      return;
    const char* fill = period == "250" ? "#5b6fd6" : period == "1000" ? "#9aa8ea" : "#d9def7";
    p.rect(since, until, kTimer, fill, "period " + period + " ms");
    double width = p.x(until) - p.x(since);
    if (width > 8.0 * (period.size() + 3))
      p.add("<text x=\"" + number(p.x(since) + 3) + "\" y=\"" +
            std::to_string(lane_top(kTimer) + 15) + "\" font-size=\"11\">" + period + " ms</text>");
  };
  for (const TimelineEvent& e : events) {
    // Leaving Windows ends the timer with the program; so does the supply switching off.
    bool stops =
        e.text == "power off" || (starts_with(e.text, "exitwindows ") && e.text.size() > 3 &&
                                  e.text.compare(e.text.size() - 3, 3, " ok") == 0);
    if (!starts_with(e.text, "timer ") && !stops)
      continue;
    band(e.time);
    since = e.time;
    period = stops ? "" : e.text.substr(6);
  }
  band(span);
}

/// A log message's first line without the stars and blank lines that lead into it.
std::string message_line(const TimelineEvent& e) {
  std::string text = first_text(e.text.substr(4));
  size_t first = text.find_first_not_of("\n* ");
  text = first == std::string::npos ? std::string() : text.substr(first);
  size_t cut = text.find_first_of("\r\n");
  if (cut != std::string::npos)
    text.resize(cut);
  return text;
}

/// A short name for a mark of the events lane: the event's kind.
std::string mark_label(const TimelineEvent& e) {
  if (e.text == "power off")
    return e.text;
  return e.text.substr(0, e.text.find(' '));
}

/// One mark of a lane: the events that fall on the same spot of the axis, drawn as one.
struct Mark {
  int64_t time;
  const char* fill;
  std::string title, label;
  int events = 1;
  std::string legend;  ///< a log mark's line in the list below the lanes
};

/// The marks of the log lane and of the events lane, each in time order. A long run's many
/// messages thus give at most a few marks per pixel of the axis.
void gather_marks(const Picture& p, const std::vector<TimelineEvent>& events,
                  std::vector<Mark> (&lanes)[kLanes]) {
  constexpr int kTitleEntries = 8;
  for (const TimelineEvent& e : events) {
    if (starts_with(e.text, "rts ") || starts_with(e.text, "dtr ") || starts_with(e.text, "cts ") ||
        starts_with(e.text, "timer "))
      continue;
    bool log = starts_with(e.text, "log ");
    std::vector<Mark>& lane = lanes[log ? kLog : kEvents];
    std::string entry = time_label(e.time) + ": " + (log ? first_text(e.text.substr(4)) : e.text);
    const char* fill = log ? "#333" : e.text == "power off" ? kRed : "#c77d00";
    if (!lane.empty() && p.x(e.time) - p.x(lane.back().time) < 1.0) {
      Mark& m = lane.back();
      if (++m.events <= kTitleEntries)
        m.title += "\n" + entry;
      if (fill == kRed)
        m.fill = kRed;
      continue;
    }
    if (!lane.empty() && lane.back().events > kTitleEntries)
      lane.back().title += "\n(" + std::to_string(lane.back().events - kTitleEntries) + " more)";
    if (log)
      lane.push_back({e.time, fill, entry, std::to_string(lane.size() + 1), 1, message_line(e)});
    else
      lane.push_back({e.time, fill, entry, mark_label(e)});
  }
  for (std::vector<Mark>& lane : lanes) {
    if (!lane.empty() && lane.back().events > kTitleEntries)
      lane.back().title += "\n(" + std::to_string(lane.back().events - kTitleEntries) + " more)";
  }
}

constexpr int kLegendTop = 34;   // below the lanes' time labels
constexpr int kLegendLine = 15;  // one numbered log mark a line
constexpr int kLegendRows = 40;  // then the rest is only counted
constexpr size_t kLegendText = 120;

/// A time of the run as minutes, seconds and tenths: 3:42.5.
std::string clock_label(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(ms / 60000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms / 100 % 10));
  return text;
}

/// The numbered log marks with their time and first message, one a line below the lanes, so
/// that the picture reads without hovering (an image in a page shows no titles).
int draw_legend(Picture& p, const std::vector<Mark>& marks) {
  int y = lane_top(kLanes) + kLegendTop;
  int rows = 0;
  for (const Mark& m : marks) {
    if (rows == kLegendRows) {
      p.add("<text x=\"8\" y=\"" + std::to_string(y) + "\" font-size=\"11\" fill=\"#555\">(" +
            std::to_string(marks.size() - kLegendRows) + " more log marks: hover them)</text>");
      y += kLegendLine;
      break;
    }
    std::string text =
        m.legend.size() > kLegendText ? m.legend.substr(0, kLegendText - 2) + ".." : m.legend;
    if (m.events > 1)
      text += " (and " + std::to_string(m.events - 1) + " more)";
    std::string at = "\" y=\"" + std::to_string(y) + "\" font-size=\"11\"";
    p.add("<text x=\"8" + at + " font-weight=\"bold\">" + m.label + "</text>");
    p.add("<text x=\"34" + at + ">" + clock_label(m.time) + "</text>");
    p.add("<text x=\"96" + at + ">" + xml(text) + "</text>");
    y += kLegendLine;
    ++rows;
  }
  return y;
}

/// Each mark with its label, cut to the room before the lane's next mark; the legend below.
/// Returns the height that the picture needs.
int draw_marks(Picture& p, const std::vector<TimelineEvent>& events) {
  constexpr double kCharWidth = 6.0;
  std::vector<Mark> lanes[kLanes];
  gather_marks(p, events, lanes);
  for (int lane = 0; lane < kLanes; ++lane) {
    const std::vector<Mark>& marks = lanes[lane];
    for (size_t i = 0; i < marks.size(); ++i) {
      const Mark& m = marks[i];
      p.mark(m.time, lane, m.fill, m.title);
      double x = p.x(m.time) + 3;
      double room = (i + 1 < marks.size() ? p.x(marks[i + 1].time) - 3 : kLeft + kPlot + 20) - x;
      size_t fits = room > 0 ? static_cast<size_t>(room / kCharWidth) : 0;
      std::string label = m.label;
      if (label.size() > fits)
        label = fits >= 5 ? label.substr(0, fits - 2) + ".." : std::string();
      if (label.empty())
        continue;
      p.add("<text x=\"" + number(x) + "\" y=\"" + std::to_string(lane_top(lane) + 15) +
            "\" font-size=\"10\" fill=\"#555\">" + xml(label) + "</text>");
    }
  }
  return draw_legend(p, lanes[kLog]);
}

}  // namespace

std::string render_timeline(const std::vector<TimelineEvent>& events, int64_t end) {
  int64_t span = std::max<int64_t>(end, 1000);
  for (const TimelineEvent& e : events) span = std::max(span, e.time);
  Picture p(span);
  p.axis();  // first, so that the grid lies under the lanes
  draw_light(p, events, span);
  draw_levels(p, events, "dtr ", kDtr, "#7a3db8");
  draw_levels(p, events, "cts ", kCts, "#c77d00");
  draw_timer(p, events, span);
  int height = draw_marks(p, events);
  return p.document(std::max(lane_top(kLanes) + 24, height));
}

}  // namespace runner
