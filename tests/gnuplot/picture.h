// What the plot script drew, read back from its pictures: the SVG copy
// (each plot's group with its title, line colours, markers and texts; the
// axes' ranges and the plot area, which gnuplot writes for its mouse code)
// and the PNG's pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifdef TW_HAVE_LIBPNG
#include <png.h>
#endif

namespace twp {

struct Marker {
  double x = 0, y = 0;  // pixels, from the top left corner
  std::string colour;   // as gnuplot writes it: "rgb(227, 119, 194)"
};

struct Text {
  double x = 0, y = 0;
  std::string anchor;  // start, middle or end
  std::string text;    // the tspans joined, entities decoded
};

struct Group {
  std::string title;
  std::vector<std::string> strokes;  // one per path drawn
  std::vector<Marker> markers;
  std::vector<Text> texts;
};

struct Svg {
  std::vector<Group> groups;  // gnuplot_plot_1, _2, ... in order
  std::vector<Text> texts;    // every text of the picture
  double xmin = 0, xmax = 0, ybot = 0, ytop = 0;                  // plot area, pixels
  double axis_xmin = 0, axis_xmax = 0, axis_ymin = 0, axis_ymax = 0;
  bool logx = false, logy = false;

  // Where a point of the map lands, in pixels.
  double px(double x) const {
    return xmin + (xmax - xmin) * (logx ? std::log(x / axis_xmin) / std::log(axis_xmax / axis_xmin)
                                        : (x - axis_xmin) / (axis_xmax - axis_xmin));
  }
  double py(double y) const {
    return ybot - (ybot - ytop) * (logy ? std::log(y / axis_ymin) / std::log(axis_ymax / axis_ymin)
                                        : (y - axis_ymin) / (axis_ymax - axis_ymin));
  }
  // And back.
  double data_x(double p) const {
    double f = (p - xmin) / (xmax - xmin);
    return logx ? axis_xmin * std::pow(axis_xmax / axis_xmin, f) : axis_xmin + f * (axis_xmax - axis_xmin);
  }
  double data_y(double p) const {
    double f = (ybot - p) / (ybot - ytop);
    return logy ? axis_ymin * std::pow(axis_ymax / axis_ymin, f) : axis_ymin + f * (axis_ymax - axis_ymin);
  }
  // The group whose title starts with these words, or is exactly them.
  const Group* group(const std::string& title_start, bool exact = false) const {
    for (const auto& g : groups)
      if (exact ? g.title == title_start : g.title.rfind(title_start, 0) == 0) return &g;
    return nullptr;
  }
};

// "#1f77b4" as gnuplot's SVG writes it: "rgb( 31, 119, 180)".
inline std::string svg_rgb(const std::string& hex) {
  unsigned v = static_cast<unsigned>(std::strtoul(hex.c_str() + 1, nullptr, 16));
  char buf[32];
  std::snprintf(buf, sizeof buf, "rgb(%3u, %3u, %3u)", v >> 16, (v >> 8) & 255, v & 255);
  return buf;
}

namespace detail {

inline std::string decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '<') {  // a tspan's tags
      std::size_t e = s.find('>', i);
      i = e == std::string::npos ? s.size() : e + 1;
      continue;
    }
    if (s[i] == '&') {
      static const char* const ent[][2] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"},
                                           {"&quot;", "\""}, {"&apos;", "'"}};
      bool done = false;
      for (const auto& e : ent) {
        if (s.compare(i, std::string(e[0]).size(), e[0]) == 0) {
          out += e[1];
          i += std::string(e[0]).size();
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out += s[i++];
  }
  return out;
}

inline double number_after(const std::string& s, const std::string& key) {
  std::size_t at = s.find(key);
  return at == std::string::npos ? NAN : std::strtod(s.c_str() + at + key.size(), nullptr);
}

// The markers and texts in [from, to).
inline void scan(const std::string& s, std::size_t from, std::size_t to, std::vector<Marker>* markers,
                 std::vector<Text>* texts, std::vector<std::string>* strokes) {
  for (std::size_t at = s.find("<use xlink:href='#gpPt", from); at < to;
       at = s.find("<use xlink:href='#gpPt", at + 1)) {
    std::size_t end = s.find("/>", at);
    std::string tag = s.substr(at, end - at);
    Marker m;
    std::size_t t = tag.find("translate(");
    if (t == std::string::npos) continue;
    m.x = std::strtod(tag.c_str() + t + 10, nullptr);
    m.y = std::strtod(tag.c_str() + tag.find(',', t) + 1, nullptr);
    std::size_t c = tag.find("color='");
    if (c != std::string::npos) m.colour = tag.substr(c + 7, tag.find('\'', c + 7) - c - 7);
    markers->push_back(m);
  }
  for (std::size_t at = s.find("<g transform=\"translate(", from); at < to;
       at = s.find("<g transform=\"translate(", at + 1)) {
    std::size_t open = s.find("<text", at), close = s.find("</text>", at), next = s.find("<g ", at + 1);
    if (open == std::string::npos || close == std::string::npos || (next != std::string::npos && next < open))
      continue;
    Text t;
    t.x = std::strtod(s.c_str() + at + 24, nullptr);
    t.y = std::strtod(s.c_str() + s.find(',', at + 24) + 1, nullptr);
    std::size_t a = s.find("text-anchor=\"", at);
    if (a < open) t.anchor = s.substr(a + 13, s.find('"', a + 13) - a - 13);
    std::size_t body = s.find('>', open) + 1;
    t.text = decode(s.substr(body, close - body));
    texts->push_back(t);
  }
  if (strokes) {
    for (std::size_t at = s.find("<path stroke='", from); at < to; at = s.find("<path stroke='", at + 1))
      strokes->push_back(s.substr(at + 14, s.find('\'', at + 14) - at - 14));
  }
}

}  // namespace detail

inline Svg parse_svg(const std::string& s) {
  Svg svg;
  const std::string head = "<g id=\"gnuplot_plot_";
  std::vector<std::size_t> starts;
  for (std::size_t at = s.find(head); at != std::string::npos; at = s.find(head, at + 1)) {
    std::size_t p = at + head.size();
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    if (s.compare(p, 3, "\" >") == 0) starts.push_back(at);
  }
  // The last group ends where the drawing of the border and the labels
  // begins, at a group that is not a plot's.
  std::size_t last = s.find("\n\t</g>\n<g ", starts.empty() ? 0 : starts.back());
  if (last == std::string::npos) last = s.size();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    std::size_t to = i + 1 < starts.size() ? starts[i + 1] : last;
    Group g;
    std::size_t t = s.find("<title>", starts[i]);
    if (t < to) g.title = detail::decode(s.substr(t + 7, s.find("</title>", t) - t - 7));
    detail::scan(s, starts[i], to, &g.markers, &g.texts, &g.strokes);
    svg.groups.push_back(g);
  }
  std::vector<Marker> unused;
  detail::scan(s, 0, s.size(), &unused, &svg.texts, nullptr);
  svg.xmin = detail::number_after(s, "gnuplot_svg.plot_xmin = ");
  svg.xmax = detail::number_after(s, "gnuplot_svg.plot_xmax = ");
  svg.ybot = detail::number_after(s, "gnuplot_svg.plot_ybot = ");
  svg.ytop = detail::number_after(s, "gnuplot_svg.plot_ytop = ");
  svg.axis_xmin = detail::number_after(s, "gnuplot_svg.plot_axis_xmin = ");
  svg.axis_xmax = detail::number_after(s, "gnuplot_svg.plot_axis_xmax = ");
  svg.axis_ymin = detail::number_after(s, "gnuplot_svg.plot_axis_ymin = ");
  svg.axis_ymax = detail::number_after(s, "gnuplot_svg.plot_axis_ymax = ");
  svg.logx = detail::number_after(s, "gnuplot_svg.plot_logaxis_x = ") == 1;
  svg.logy = detail::number_after(s, "gnuplot_svg.plot_logaxis_y = ") == 1;
  return svg;
}

// The boundaries of the map, taken back from TWOPHMAP.out (blocks E, G, F,
// H, J) and TWOPHMAP.plp, and the flow pattern they give a point: what the
// picture is judged by, written here apart from the program's own rules.
struct Bounds {
  double ugse = 0, umt = 0, u0 = 0, ugsj = 0, umh = 0;
  double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
  int larg = 0;
  bool ok = false;  // five blocks read
};

namespace detail {

inline std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string l = bytes.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
    at = end + 1;
  }
  return out;
}

}  // namespace detail

inline Bounds bounds_of(const std::string& out, const std::string& plp) {
  std::vector<std::vector<std::pair<double, double>>> blocks(1);
  int empties = 0;
  for (const auto& l : detail::lines_of(out)) {
    if (l.empty()) {
      if (++empties == 2 && !blocks.back().empty()) blocks.emplace_back();
      continue;
    }
    empties = 0;
    double a, b;
    if (std::sscanf(l.c_str(), "%lf %lf", &a, &b) == 2) blocks.back().emplace_back(a, b);
  }
  if (blocks.back().empty()) blocks.pop_back();
  Bounds r;
  if (blocks.size() != 5) return r;
  r.ok = true;
  const auto& E = blocks[0];
  const auto& F = blocks[2];
  const auto& H = blocks[3];
  const auto& J = blocks[4];
  r.ugse = E[0].first;
  for (auto p : E) r.ugse = std::max(r.ugse, p.first);
  auto mean_sum = [](const std::vector<std::pair<double, double>>& v) {
    double s = 0;
    for (auto p : v) s += p.first + p.second;
    return s / static_cast<double>(v.size());
  };
  r.umt = mean_sum(F);
  r.umh = mean_sum(H);
  r.u0 = (4.0 * r.ugse - r.umt) / std::pow(0.75, 1.5);
  r.ugsj = J[0].first;
  for (auto p : J) r.ugsj = std::min(r.ugsj, p.first);
  for (const auto& l : detail::lines_of(plp)) {
    std::sscanf(l.c_str(), " set xrange[%lf:%lf]", &r.xlo, &r.xhi);
    std::sscanf(l.c_str(), " set yrange[%lf:%lf]", &r.ylo, &r.yhi);
    std::sscanf(l.c_str(), " larg=%d", &r.larg);
  }
  return r;
}

// The gas velocity on the line of gas fraction a at liquid velocity y.
inline double xfrac(const Bounds& b, double a, double y) {
  return (std::pow(1 - a, 1.5) * b.u0 + y) * (a / (1 - a));
}

// The first rule that holds wins.
inline std::string pattern(const Bounds& b, double x, double y) {
  if (x >= b.ugsj) return "annulaire";
  if (x + y >= b.umt && x < xfrac(b, 0.52, y)) return "bulles dispersées";
  if (b.larg == 3 && x < xfrac(b, 0.25, y)) return "bulles";
  if (x + y < b.umh) return "bouchons";
  return "agité";
}

#ifdef TW_HAVE_LIBPNG
// The PNG's pixels as 0xRRGGBB; empty when it cannot be read.
struct Pixels {
  unsigned width = 0, height = 0;
  std::vector<unsigned> rgb;
  std::size_t count(const std::string& hex) const {
    unsigned v = static_cast<unsigned>(std::strtoul(hex.c_str() + 1, nullptr, 16));
    std::size_t n = 0;
    for (unsigned p : rgb) n += p == v;
    return n;
  }
};

inline Pixels read_png(const std::string& bytes) {
  Pixels px;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return px;
  img.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return px;
  px.width = img.width;
  px.height = img.height;
  for (std::size_t i = 0; i + 2 < buf.size(); i += 3)
    px.rgb.push_back(unsigned(buf[i]) << 16 | unsigned(buf[i + 1]) << 8 | buf[i + 2]);
  return px;
}
#endif

}  // namespace twp
