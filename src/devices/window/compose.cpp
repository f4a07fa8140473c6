/*
 * Turns the screen's palette indices into pixel values, either at the screen's own size or scaled
 * straight into an output area. The scaling class does its costly work at construction: it notes
 * each output column's source pixel and blend table, then blends each pair of colours once per
 * weight. Scaling a row is then a pass to colour numbers followed by lookups. Both routes must
 * colour text and cursor alike, because the scaler falls back to composing whole rows when the
 * columns have too many weights.
 */
#include "devices/window/compose.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "devices/window/geometry.h"

namespace devices::window {

void composeScreen(const console::Screen& screen, const Colours& colours, const CursorLook& cursor,
                   int firstRow, int endRow, std::uint32_t* target, int pitch) {
  Rect cursorCell = cellRect(cursor.row, cursor.column);
  int cursorTop = cursorCell.y + kCursorTop;
  std::uint32_t cursorColour = colours.attribute[static_cast<std::size_t>(cursor.attribute & 0x0F)];
  for (int y = firstRow; y < endRow; ++y) {
    // The pitch counts bytes, so the step is taken on a byte pointer before the cast. Target rows
    // count from firstRow while source rows count from the screen's top: with firstRow 14, y 16 is
    // written 2 * pitch bytes in.
    auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(target) +
                                                 static_cast<std::ptrdiff_t>(y - firstRow) * pitch);
    const std::uint8_t* in =
        screen.pixels.data() + static_cast<std::size_t>(y) * console::kScreenWidth;
    // The text window's glyphs have colours of their own (the background
    // does not); they differ only in a calm run.
    std::array<std::uint32_t, 16> look =
        y >= console::kTextPalettePixelRow ? colours.text : colours.attribute;
    look[0] = colours.attribute[0];
    for (int x = 0; x < console::kScreenWidth; ++x) out[x] = look[in[x] & 0x0F];
    if (cursor.visible && y >= cursorTop && y < cursorTop + kCursorLines) {
      // Nothing clips the cell here, so a visible cursor has to lie within the screen.
      std::fill(out + cursorCell.x, out + cursorCell.x + cursorCell.w, cursorColour);
    }
  }
}

// The colour tables are filled here but the pixels are read in scale, so screen, colours and
// cursor must stay unchanged and alive between the two.
ScreenScaler::ScreenScaler(const console::Screen& screen, const Colours& colours,
                           const CursorLook& cursor, const Scaler& scaler, Rect columns)
    : screen_(screen), colours_(colours), cursor_(cursor), scaler_(scaler) {
  const Rect& picture = scaler.picture();
  const int left = std::clamp(picture.x, columns.x, columns.x + columns.w);
  // Taking left as the lower bound keeps the count from going negative. For columns 0 to 100 and a
  // picture starting at 200, both ends become 100 and there are no columns to scale.
  const int right = std::clamp(picture.x + picture.w, left, columns.x + columns.w);
  const auto n = static_cast<std::size_t>(right - left);
  first_.resize(n);
  table_.resize(n);
  std::vector<int> weights;
  for (std::size_t i = 0; i < n; ++i) {
    const Tap& tap = scaler.column(left + static_cast<int>(i));
    first_[i] = tap.source;
    table_[i] = 0;
    if (tap.weight == 0) continue;
    auto found = std::find(weights.begin(), weights.end(), tap.weight);
    if (found == weights.end()) {
      // A fifth distinct weight ends the setup early, with colour_ and pairs_ left unfilled. That
      // is why scale must test fallback_ before it calls across.
      if (weights.size() == kMostWeights) {
        fallback_.emplace(scaler, left, right);
        return;
      }
      found = weights.insert(weights.end(), tap.weight);
    }
    table_[i] = static_cast<std::uint8_t>(found - weights.begin() + 1);
  }
  for (std::size_t c = 0; c < 16; ++c) {
    colour_[c] = colours.attribute[c];
    colour_[16 + c] = colours.text[c];
  }
  pairs_.resize(weights.size() * kPairs);
  for (std::size_t w = 0; w < weights.size(); ++w) {
    for (std::size_t a = 0; a < kColours; ++a) {
      for (std::size_t b = 0; b < kColours; ++b) {
        // The left pixel's colour picks the row of 32 and its right neighbour's the place in it,
        // the order across relies on.
        pairs_[w * kPairs + a * kColours + b] = blendPixels(colour_[a], colour_[b], weights[w]);
      }
    }
  }
}

void ScreenScaler::scale(Rect area, std::uint32_t* target, int pitch) const {
  // Both row buffers belong to this call, so threads scaling the same frame share only data that
  // is read.
  std::array<std::uint8_t, console::kScreenWidth> index{};
  std::array<std::uint32_t, console::kScreenWidth> composed{};
  scaleRows(
      [&](int sy, int /*left*/, int /*right*/, std::uint32_t* out) {
        if (fallback_) {
          composeScreen(screen_, colours_, cursor_, sy, sy + 1, composed.data(),
                        console::kScreenWidth * 4);
          fallback_->scale(composed.data(), out);
          return;
        }
        indexRow(sy, index);
        across(index.data(), out);
      },
      scaler_, colours_.letterbox, area, target, pitch);
}

void ScreenScaler::across(const std::uint8_t* index, std::uint32_t* __restrict out) const {
  // Read through locals: `out` is known to be none of these.
  const int* first = first_.data();
  const std::uint8_t* table = table_.data();
  const std::uint32_t* colour = colour_.data();
  const std::uint32_t* pairs = pairs_.data();
  const std::size_t n = first_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t a = index[first[i]];
    const unsigned t = table[i];
    // The neighbour is read only for a blended column, so an unblended one may show the last pixel
    // of the row. With t 2, colour 3 and neighbour 17, the entry is 1024 + 96 + 17 = 1137.
    out[i] = t == 0 ? colour[a] : pairs[(t - 1) * kPairs + a * kColours + index[first[i] + 1]];
  }
}

void ScreenScaler::indexRow(int sy, std::array<std::uint8_t, console::kScreenWidth>& index) const {
  const std::uint8_t* in =
      screen_.pixels.data() + static_cast<std::size_t>(sy) * console::kScreenWidth;
  const std::uint8_t text = sy >= console::kTextPalettePixelRow ? 16 : 0;
  std::size_t x = 0;
#if defined(__SSE2__)
  // Sixteen at a time: the attribute, and the text's 16 added where it is
  // not the background.
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i zero = _mm_setzero_si128();
  const __m128i textColours = _mm_set1_epi8(static_cast<char>(text));
  for (; x + 16 <= index.size(); x += 16) {
    __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), low);
    __m128i background = _mm_cmpeq_epi8(a, zero);
    a = _mm_add_epi8(a, _mm_andnot_si128(background, textColours));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index.data() + x), a);
  }
#endif
  for (; x < index.size(); ++x) {
    const std::uint8_t a = in[x] & 0x0F;
    // Background stays 0 in both parts of the screen, as look[0] does in composeScreen. Text pixel
    // 7 becomes 23, and the highest, 15, becomes 31, the last of the 32 colours.
    index[x] = a == 0 ? 0 : static_cast<std::uint8_t>(a + text);
  }
  if (!cursor_.visible) return;
  const Rect cell = cellRect(cursor_.row, cursor_.column);
  if (sy < cell.y + kCursorTop || sy >= cell.y + kCursorTop + kCursorLines) return;
  // Written last so that it covers the glyphs, and without the text offset, since composeScreen
  // also takes the cursor's colour from the attribute set.
  std::fill(index.begin() + cell.x, index.begin() + cell.x + cell.w,
            static_cast<std::uint8_t>(cursor_.attribute & 0x0F));
}

void scaleScreen(const console::Screen& screen, const Colours& colours, const CursorLook& cursor,
                 const Scaler& scaler, Rect area, std::uint32_t* target, int pitch) {
  ScreenScaler(screen, colours, cursor, scaler, area).scale(area, target, pitch);
}

}  // namespace devices::window
