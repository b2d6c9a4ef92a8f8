// tolvex-draw: draws the builder's pictures, so the repository holds their
// recipe rather than opaque binaries.
//
//   tolvex-draw OUTDIR   writes tolvex.ico (101, the program), history.ico
//                        (102, a history document), arrow.ico (103, the
//                        menu-button glyph) and side.bmp (104, the pages'
//                        side picture)
//
// The motif is a closed cardboard box seen from above at an angle. Shapes
// are filled polygons, sampled 4 x 4 per pixel for smooth edges.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Color {
  double r, g, b, a;
};

struct Point {
  double x, y;
};

// An RGBA canvas with y pointing down; polygons are given in unit
// coordinates (0..1) and scaled to the canvas.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(width * height, Color{0, 0, 0, 0}) {}
  int width() const { return width_; }
  int height() const { return height_; }
  Color& at(int x, int y) { return pixels_[y * width_ + x]; }
  const Color& at(int x, int y) const { return pixels_[y * width_ + x]; }

  void fill(const std::vector<Point>& polygon, Color color) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        int inside = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            inside += contains(polygon, (x + (sx + 0.5) / 4) / width_, (y + (sy + 0.5) / 4) / height_);
        if (inside) blend(at(x, y), color, inside / 16.0);
      }
    }
  }

  void gradient(Color top, Color bottom) {
    for (int y = 0; y < height_; ++y) {
      double t = height_ > 1 ? static_cast<double>(y) / (height_ - 1) : 0;
      Color c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t, 1};
      for (int x = 0; x < width_; ++x) at(x, y) = c;
    }
  }

 private:
  static bool contains(const std::vector<Point>& p, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
      if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
        in = !in;
    }
    return in;
  }

  static void blend(Color& under, Color over, double coverage) {
    double a = over.a * coverage;
    double outA = a + under.a * (1 - a);
    if (outA <= 0) return;
    under.r = (over.r * a + under.r * under.a * (1 - a)) / outA;
    under.g = (over.g * a + under.g * under.a * (1 - a)) / outA;
    under.b = (over.b * a + under.b * under.a * (1 - a)) / outA;
    under.a = outA;
  }

  int width_, height_;
  std::vector<Color> pixels_;
};

constexpr Color boxTop{0.93, 0.74, 0.45, 1};
constexpr Color boxLeft{0.80, 0.58, 0.30, 1};
constexpr Color boxRight{0.66, 0.45, 0.21, 1};
constexpr Color tape{0.96, 0.90, 0.72, 1};
constexpr Color outline{0.30, 0.19, 0.07, 1};

// A box drawn in its own unit square, which `p` maps onto the canvas.
template <typename Map>
void drawBoxMapped(Canvas& c, Map p) {
  // Outline first, a little larger, then the three faces over it.
  c.fill({p(0.5, 0.02), p(0.98, 0.26), p(0.98, 0.76), p(0.5, 0.99), p(0.02, 0.76), p(0.02, 0.26)}, outline);
  c.fill({p(0.5, 0.07), p(0.93, 0.28), p(0.5, 0.49), p(0.07, 0.28)}, boxTop);
  c.fill({p(0.07, 0.32), p(0.48, 0.53), p(0.48, 0.94), p(0.07, 0.74)}, boxLeft);
  c.fill({p(0.52, 0.53), p(0.93, 0.32), p(0.93, 0.74), p(0.52, 0.94)}, boxRight);
  // Tape along the top and down the front edge of the left face.
  c.fill({p(0.26, 0.18), p(0.34, 0.14), p(0.76, 0.35), p(0.68, 0.39)}, tape);
  c.fill({p(0.68, 0.43), p(0.76, 0.39), p(0.76, 0.50), p(0.68, 0.54)}, tape);
}

// A box inside the square [x0, x0+s] x [y0, y0+s] of the canvas.
void drawBox(Canvas& c, double x0, double y0, double s) {
  drawBoxMapped(c, [&](double x, double y) { return Point{x0 + x * s, y0 + y * s}; });
}

// A sheet of paper with a folded corner and the box drawn small on it.
void drawDocument(Canvas& c) {
  c.fill({{0.14, 0.02}, {0.66, 0.02}, {0.88, 0.24}, {0.88, 0.98}, {0.14, 0.98}}, outline);
  c.fill({{0.18, 0.06}, {0.64, 0.06}, {0.84, 0.26}, {0.84, 0.94}, {0.18, 0.94}}, {1, 1, 1, 1});
  c.fill({{0.64, 0.06}, {0.84, 0.26}, {0.64, 0.26}}, {0.80, 0.84, 0.90, 1});
  for (int line = 0; line < 3; ++line) {
    double y = 0.34 + line * 0.09;
    c.fill({{0.26, y}, {0.76, y}, {0.76, y + 0.035}, {0.26, y + 0.035}}, {0.55, 0.62, 0.75, 1});
  }
  drawBox(c, 0.40, 0.56, 0.42);
}

// A small solid triangle pointing right: "this button opens a menu".
void drawArrow(Canvas& c) {
  c.fill({{0.34, 0.22}, {0.72, 0.5}, {0.34, 0.78}}, {0, 0, 0, 1});
}

void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}
uint8_t channel(double v) {
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return static_cast<uint8_t>(std::lround(v * 255));
}

// One icon image: a BITMAPINFOHEADER, 32-bit BGRA rows bottom-up, then the
// 1-bit AND mask (set where the image is transparent).
std::string iconImage(const Canvas& c) {
  std::string s;
  put32(s, 40);
  put32(s, c.width());
  put32(s, c.height() * 2);
  put16(s, 1);
  put16(s, 32);
  put32(s, 0);
  put32(s, 0);
  put32(s, 0);
  put32(s, 0);
  put32(s, 0);
  put32(s, 0);
  for (int y = c.height() - 1; y >= 0; --y) {
    for (int x = 0; x < c.width(); ++x) {
      const Color& p = c.at(x, y);
      s += static_cast<char>(channel(p.b));
      s += static_cast<char>(channel(p.g));
      s += static_cast<char>(channel(p.r));
      s += static_cast<char>(channel(p.a));
    }
  }
  int maskRow = ((c.width() + 31) / 32) * 4;
  for (int y = c.height() - 1; y >= 0; --y) {
    std::string row(maskRow, '\0');
    for (int x = 0; x < c.width(); ++x)
      if (c.at(x, y).a < 0.5) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    s += row;
  }
  return s;
}

std::string iconFile(const std::vector<Canvas>& images) {
  std::string s;
  put16(s, 0);
  put16(s, 1);
  put16(s, static_cast<uint32_t>(images.size()));
  std::vector<std::string> data;
  for (const Canvas& c : images) data.push_back(iconImage(c));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    s += static_cast<char>(images[i].width() & 0xff);
    s += static_cast<char>(images[i].height() & 0xff);
    s += '\0';
    s += '\0';
    put16(s, 1);
    put16(s, 32);
    put32(s, static_cast<uint32_t>(data[i].size()));
    put32(s, offset);
    offset += static_cast<uint32_t>(data[i].size());
  }
  for (const std::string& d : data) s += d;
  return s;
}

// A 24-bit bottom-up BMP file.
std::string bitmapFile(const Canvas& c) {
  int rowSize = (c.width() * 3 + 3) / 4 * 4;
  uint32_t pixelBytes = static_cast<uint32_t>(rowSize * c.height());
  std::string s = "BM";
  put32(s, 54 + pixelBytes);
  put32(s, 0);
  put32(s, 54);
  put32(s, 40);
  put32(s, c.width());
  put32(s, c.height());
  put16(s, 1);
  put16(s, 24);
  put32(s, 0);
  put32(s, pixelBytes);
  put32(s, 2835);
  put32(s, 2835);
  put32(s, 0);
  put32(s, 0);
  for (int y = c.height() - 1; y >= 0; --y) {
    std::string row(rowSize, '\0');
    for (int x = 0; x < c.width(); ++x) {
      const Color& p = c.at(x, y);
      row[x * 3] = static_cast<char>(channel(p.b));
      row[x * 3 + 1] = static_cast<char>(channel(p.g));
      row[x * 3 + 2] = static_cast<char>(channel(p.r));
    }
    s += row;
  }
  return s;
}

bool writeFile(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return false;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "tolvex-draw: cannot write %s\n", path.c_str());
  return ok;
}

template <typename Draw>
std::vector<Canvas> iconSizes(std::initializer_list<int> sizes, Draw draw) {
  std::vector<Canvas> images;
  for (int size : sizes) {
    Canvas c(size, size);
    draw(c);
    images.push_back(c);
  }
  return images;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolvex-draw OUTDIR\n");
    return 2;
  }
  std::string dir = argv[1];
  auto box = [](Canvas& c) { drawBox(c, 0, 0, 1); };
  bool ok = writeFile(dir + "/tolvex.ico", iconFile(iconSizes({16, 32, 48}, box)));
  ok = writeFile(dir + "/history.ico", iconFile(iconSizes({16, 32, 48}, drawDocument))) && ok;
  ok = writeFile(dir + "/arrow.ico", iconFile(iconSizes({16}, drawArrow))) && ok;

  // The side picture: a night-blue gradient with the box near the top and
  // two smaller boxes stacked below it, as if packed and ready to ship.
  Canvas side(121, 230);
  side.gradient({0.05, 0.12, 0.36, 1}, {0.33, 0.55, 0.82, 1});
  // Boxes centred at (cx, cy), square in pixels: y is scaled by the aspect.
  const double aspect = 121.0 / 230.0;
  auto sideBox = [&](double cx, double cy, double size) {
    drawBoxMapped(side, [&](double x, double y) {
      return Point{cx + (x - 0.5) * size, cy + (y - 0.5) * size * aspect};
    });
  };
  sideBox(0.5, 0.26, 0.78);
  sideBox(0.30, 0.66, 0.44);
  sideBox(0.70, 0.70, 0.44);
  sideBox(0.50, 0.86, 0.40);
  ok = writeFile(dir + "/side.bmp", bitmapFile(side)) && ok;
  return ok ? 0 : 1;
}
