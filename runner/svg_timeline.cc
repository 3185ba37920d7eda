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
                  "\" fill=\"" + fill + "\">";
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
      "\" width=\"3\" height=\"" + std::to_string(kLaneHeight - 4) + "\" fill=\"" + fill +
      "\"><title>" + xml(title) + "</title></rect>");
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
         "<text x=\"8\" y=\"20\" font-size=\"14\" font-weight=\"bold\">vantrel-sim: the run's "
         "timeline (hover a mark for its text)</text>\n" +
         body_ + "</svg>\n";
}

bool starts_with(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

/// The light: green while RTS is dropped, red while raised, grey while the PC is off.
void draw_light(Picture& p, const std::vector<TimelineEvent>& events, int64_t span) {
  int64_t since = 0;
  const char* colour = "#2e9d3a";
  for (const TimelineEvent& e : events) {
    const char* next = e.text == "rts 1"       ? "#d62f2f"
                       : e.text == "rts 0"     ? "#2e9d3a"
                       : e.text == "power off" ? "#bbbbbb"
                                               : nullptr;
    if (!next)
      continue;
    p.rect(since, e.time, kLight, colour, "");
    since = e.time;
    colour = next;
  }
  p.rect(since, span, kLight, colour, "");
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
    if (!starts_with(e.text, "timer ") && e.text != "power off")
      continue;
    band(e.time);
    since = e.time;
    period = e.text == "power off" ? "" : e.text.substr(6);
  }
  band(span);
}

void draw_marks(Picture& p, const std::vector<TimelineEvent>& events) {
  for (const TimelineEvent& e : events) {
    if (starts_with(e.text, "log ")) {
      p.mark(e.time, kLog, "#333", time_label(e.time) + ": " + first_text(e.text.substr(4)));
    } else if (starts_with(e.text, "rts ") || starts_with(e.text, "dtr ") ||
               starts_with(e.text, "timer ")) {
      continue;
    } else {
      const char* fill = e.text == "power off" ? "#d62f2f" : "#c77d00";
      p.mark(e.time, kEvents, fill, time_label(e.time) + ": " + e.text);
    }
  }
}

}  // namespace

std::string render_timeline(const std::vector<TimelineEvent>& events, int64_t end) {
  int64_t span = std::max<int64_t>(end, 1000);
  for (const TimelineEvent& e : events) span = std::max(span, e.time);
  Picture p(span);
  draw_light(p, events, span);
  draw_levels(p, events, "dtr ", kDtr, "#7a3db8");
  draw_levels(p, events, "cts ", kCts, "#c77d00");
  draw_timer(p, events, span);
  draw_marks(p, events);
  p.axis();
  return p.document(lane_top(kLanes) + 24);
}

}  // namespace runner
