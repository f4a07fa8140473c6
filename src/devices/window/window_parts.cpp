/*
 * Decides how the window is drawn and turns the screen's attribute pixels into colours at the
 * window's size. A Scaler works out the picture's place and its lookup tables once, when it is
 * constructed; outputOf then turns a screen rectangle into the output rectangle that shows it, in
 * the coordinates compose takes as its area. cursorLook gives the cursor's state for a moment in
 * time, and compose lays that over the pixels as it scales them. Nothing here keeps state between
 * calls except the Scaler's tables.
 */
#include "devices/window/window_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace devices::window {

// ============================================================================
// The render path
// ============================================================================

namespace {

// An empty value counts as unset, so the choice falls through to the next rule.
bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

// A set variable counts as "yes" unless it spells out a no, as GL drivers
// read their boolean variables.
bool saysYes(const char* value) {
  if (!isSet(value)) return false;
  std::string_view text = value;
  // The whole text must match: "off" or "00" still counts as yes.
  for (std::string_view no : {"0", "false", "FALSE", "False", "no", "NO", "No", "n", "N"}) {
    if (text == no) return false;
  }
  return true;
}

}  // namespace

// The whole factor that fits both ways: 1920 x 1080 gives 3 across and (1080 - 30) / 480 = 2 down,
// so 2. A display too small for 640 x 480 still gets 1.
int windowScale(int usableWidth, int usableHeight) {
  int across = usableWidth / kLogicalWidth;
  int down = (usableHeight - kDecorationHeight) / kLogicalHeight;
  return std::max(1, std::min(across, down));
}

RenderPath chooseRenderPath(const RenderEnvironment& environment) {
  // Tested first, so that an explicit driver wins even without a GPU render node.
  if (isSet(environment.renderDriver)) {
    return std::string_view(environment.renderDriver) == "software" ? RenderPath::Software
                                                                    : RenderPath::Accelerated;
  }
  if (!environment.gpuRenderNode || saysYes(environment.alwaysSoftware)) {
    return RenderPath::Software;
  }
  if (isSet(environment.galliumDriver)) {
    std::string_view driver = environment.galliumDriver;
    if (driver == "llvmpipe" || driver == "softpipe" || driver == "swr") {
      return RenderPath::Software;
    }
  }
  return RenderPath::Accelerated;
}

// ============================================================================
// Scaling
// ============================================================================

namespace {

// The source index under the centre of each of `outputs` pixels that show
// `sources` pixels, and for each source index (and one past the last) the
// first output that shows it or a later one.
void mapAxis(int sources, int outputs, std::vector<int>& sourceOf, std::vector<int>& start) {
  sourceOf.resize(static_cast<std::size_t>(std::max(0, outputs)));
  for (int o = 0; o < outputs; ++o) {
    // The centre of output o lies at (2o + 1) / 2 output pixels; doubling both sides keeps the sum
    // in integers. With 350 sources on 480 outputs, outputs 0 to 3 show sources 0, 1, 1 and 2.
    long long centre = (2LL * o + 1) * sources;
    sourceOf[static_cast<std::size_t>(o)] =
        std::min(sources - 1, static_cast<int>(centre / (2LL * outputs)));
  }
  start.resize(static_cast<std::size_t>(sources) + 1);
  int o = 0;
  // sourceOf never decreases, so o only moves forward. Source s is shown by outputs start[s] up to
  // start[s + 1], an empty span when shrinking skips it; start[sources] equals outputs. In the
  // example above start[1] is 1 and start[2] is 3.
  for (int s = 0; s <= sources; ++s) {
    while (o < outputs && sourceOf[static_cast<std::size_t>(o)] < s) ++o;
    start[static_cast<std::size_t>(s)] = o;
  }
}

}  // namespace

Scaler::Scaler(int outputWidth, int outputHeight)
    : outputWidth_(std::max(0, outputWidth)), outputHeight_(std::max(0, outputHeight)) {
  // The largest 4:3 rectangle inside the output.
  if (outputWidth_ * 3 <= outputHeight_ * 4) {
    picture_.w = outputWidth_;
    picture_.h = outputWidth_ * 3 / 4;
  } else {
    picture_.h = outputHeight_;
    picture_.w = outputHeight_ * 4 / 3;
  }
  // An output of 1366 x 768 gives a picture of 1024 x 768 at x 171. An odd pixel left over goes to
  // the right or bottom border.
  picture_.x = (outputWidth_ - picture_.w) / 2;
  picture_.y = (outputHeight_ - picture_.h) / 2;
  mapAxis(console::kScreenWidth, picture_.w, sourceColumn_, columnStart_);
  mapAxis(console::kScreenHeight, picture_.h, sourceRow_, rowStart_);
}

Rect Scaler::outputOf(Rect source) const {
  // A default-constructed Scaler has no tables to index.
  if (columnStart_.empty()) return {};
  int x0 = std::clamp(source.x, 0, console::kScreenWidth);
  // With x0 as the lower bound, a negative width or a rectangle off the screen comes out empty
  // rather than reversed.
  int x1 = std::clamp(source.x + source.w, x0, console::kScreenWidth);
  int y0 = std::clamp(source.y, 0, console::kScreenHeight);
  int y1 = std::clamp(source.y + source.h, y0, console::kScreenHeight);
  Rect out;
  out.x = picture_.x + columnStart_[static_cast<std::size_t>(x0)];
  out.y = picture_.y + rowStart_[static_cast<std::size_t>(y0)];
  out.w = columnStart_[static_cast<std::size_t>(x1)] - columnStart_[static_cast<std::size_t>(x0)];
  out.h = rowStart_[static_cast<std::size_t>(y1)] - rowStart_[static_cast<std::size_t>(y0)];
  return out;
}

// ============================================================================
// The cursor
// ============================================================================

CursorLook cursorLook(const console::Screen& screen, double sinceMoved) {
  CursorLook look;
  int row = screen.cursorRow;
  int column = screen.cursorColumn;
  bool inside =
      row >= 1 && row <= console::kTextRows && column >= 1 && column <= console::kTextColumns;
  // Time before the move counts as 0. At 0.2 s the phase is past 8/60 s and the cursor is off; at
  // 0.3 s it has wrapped to about 0.03 s and is on again.
  double phase = std::fmod(std::max(0.0, sinceMoved), 2.0 * kBlinkHalfPeriod);
  // A hidden cursor is returned with its default fields, so any two hidden looks compare equal.
  if (!screen.typing || !inside || phase >= kBlinkHalfPeriod) return look;
  look.visible = true;
  look.row = row;
  look.column = column;
  look.attribute = 7;
  if (column > 1 && screen.cell(row, column - 1).printed) {
    look.attribute = screen.cell(row, column - 1).attribute & 0x0F;
  }
  return look;
}

double nextBlink(double sinceMoved) {
  // The floor plus one gives the next boundary, not the current one: 0.2 s is 1.5 half periods, so
  // the answer is 2 of them, about 0.267 s.
  return (std::floor(std::max(0.0, sinceMoved) / kBlinkHalfPeriod) + 1.0) * kBlinkHalfPeriod;
}

Rect cellRect(int row, int column) {
  return Rect{(column - 1) * console::kCellWidth, (row - 1) * console::kCellHeight,
              console::kCellWidth, console::kCellHeight};
}

// ============================================================================
// Composing
// ============================================================================

void compose(const console::Screen& screen, const Scaler& scaler, const Colours& colours,
             const CursorLook& cursor, Rect area, std::uint32_t* target, int pitch) {
  const Rect& picture = scaler.picture();
  // The columns of the area left of, inside and right of the picture.
  int left = std::clamp(picture.x, area.x, area.x + area.w);
  // With left as the lower bound, an area wholly beside the picture gets left == right, and the
  // two fills below cover its whole row with letterbox.
  int right = std::clamp(picture.x + picture.w, left, area.x + area.w);
  Rect cursorCell = cellRect(cursor.row, cursor.column);
  // In screen pixels, not output pixels, so the underline scales with the picture.
  int cursorTop = cursorCell.y + kCursorTop;
  std::uint32_t cursorColour = colours.attribute[static_cast<std::size_t>(cursor.attribute & 0x0F)];

  for (int y = area.y; y < area.y + area.h; ++y) {
    // out[i] is output pixel (area.x + i, y).
    auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(target) +
                                                 static_cast<std::ptrdiff_t>(y - area.y) * pitch);
    // Rows above and below the picture have no screen row to look up, so they must be finished
    // before sourceY is called.
    if (y < picture.y || y >= picture.y + picture.h) {
      std::fill(out, out + area.w, colours.letterbox);
      continue;
    }
    std::fill(out, out + (left - area.x), colours.letterbox);
    std::fill(out + (right - area.x), out + area.w, colours.letterbox);
    int sy = scaler.sourceY(y);
    const std::uint8_t* in =
        screen.pixels.data() + static_cast<std::size_t>(sy) * console::kScreenWidth;
    // The text window's glyphs have colours of their own (the background
    // does not); they differ only in a calm run.
    const auto& glyphs = sy >= console::kTextPalettePixelRow ? colours.text : colours.attribute;
    bool cursorRow = cursor.visible && sy >= cursorTop && sy < cursorTop + kCursorLines;
    for (int x = left; x < right; ++x) {
      int sx = scaler.sourceX(x);
      bool underCursor = cursorRow && sx >= cursorCell.x && sx < cursorCell.x + cursorCell.w;
      std::uint8_t a = in[sx] & 0x0F;
      // The cursor covers glyph and background alike. Attribute 0 is the background and takes its
      // colour from the main palette even in the text window.
      out[x - area.x] = underCursor ? cursorColour : a == 0 ? colours.attribute[0] : glyphs[a];
    }
  }
}

}  // namespace devices::window
