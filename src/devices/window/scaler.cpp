/*
 * Works out which screen pixels each output pixel shows, then writes any rectangle of the output
 * from that. The Scaler constructor fits the picture and builds a table of taps for each axis;
 * outputOf goes the other way, from changed screen pixels to the output pixels to redraw.
 * scalePicture gives scaleRows a function that scales one screen row across, and scaleRows blends
 * pairs of such rows down the picture. The SSE2 loops and the plain ones use the same weights and
 * rounding, so they give equal pixels.
 */
#include "devices/window/scaler.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace devices::window {

int prescaleFactor(int sources, int outputs) {
  if (outputs <= sources) return 1;
  // Rounded up, so that an enlarged picture is only ever smoothed down from its prescaled size:
  // 640 to 1280 gives 2, and so does 640 to 1000.
  return outputs % sources == 0 ? outputs / sources : outputs / sources + 1;
}

Scaler::Axis Scaler::mapAxis(int sources, int outputs, int factor) {
  Axis axis;
  axis.taps.resize(static_cast<std::size_t>(std::max(0, outputs)));
  const long long prescaled = static_cast<long long>(sources) * factor;
  for (int o = 0; o < outputs; ++o) {
    // The centre of output pixel o in prescaled pixels, less a half: the
    // prescaled pixel i at or left of it and the fraction towards i + 1,
    // as (2o + 1) * prescaled / (2 outputs) - 1/2.
    long long numerator = (2LL * o + 1) * prescaled - outputs;
    // Where the factor is whole, prescaled equals outputs, the numerator is 2 * o * outputs and
    // the remainder is 0, so nothing blends.
    long long denominator = 2LL * outputs;
    Tap tap;
    // An output centre at or before the centre of the first prescaled pixel keeps the default tap,
    // screen pixel 0 alone.
    if (numerator > 0) {
      long long i = numerator / denominator;
      long long remainder = numerator % denominator;
      // Nothing lies beyond the last prescaled pixel, so the fraction is dropped; otherwise a tap
      // could blend with a screen pixel past the end.
      if (i >= prescaled - 1) {
        i = prescaled - 1;
        remainder = 0;
      }
      tap.source = static_cast<int>(i / factor);
      // Only the last prescaled pixel of a screen pixel blends with another.
      if ((i + 1) % factor == 0 && remainder > 0) {
        // Rounds remainder / denominator to the nearest 1/256. For 640 to 1000, output 1 has
        // numerator 2840 over 2000: i is 1, the remainder 840 and the weight 108, so it shows
        // screen pixel 0 with 108/256 of pixel 1.
        tap.weight =
            static_cast<int>((remainder * kWeightOne * 2 + denominator) / (2 * denominator));
        // A fraction that rounds up to a full share is the next pixel alone, which keeps weights
        // within 0 to 255.
        if (tap.weight >= kWeightOne) {
          tap.source += 1;
          tap.weight = 0;
        }
      }
    }
    axis.taps[static_cast<std::size_t>(o)] = tap;
  }
  // The last screen pixel each output pixel depends on never goes down.
  axis.firstTouching.resize(static_cast<std::size_t>(sources) + 1);
  axis.firstShowing.resize(static_cast<std::size_t>(sources) + 1);
  int touching = 0;
  int showing = 0;
  // Both marks only move forward, so one pass over the outputs serves all s. For 640 to 1000,
  // output 1 blends pixels 0 and 1 and output 2 shows pixel 1, so firstTouching[1] is 1 and
  // firstShowing[1] is 2.
  for (int s = 0; s <= sources; ++s) {
    while (touching < outputs) {
      const Tap& t = axis.taps[static_cast<std::size_t>(touching)];
      if (t.source + (t.weight > 0 ? 1 : 0) >= s) break;
      ++touching;
    }
    while (showing < outputs && axis.taps[static_cast<std::size_t>(showing)].source < s) ++showing;
    axis.firstTouching[static_cast<std::size_t>(s)] = touching;
    axis.firstShowing[static_cast<std::size_t>(s)] = showing;
  }
  return axis;
}

Scaler::Scaler(int outputWidth, int outputHeight)
    : outputWidth_(std::max(0, outputWidth)), outputHeight_(std::max(0, outputHeight)) {
  // The largest 4:3 rectangle inside the output.
  if (outputWidth_ * 3 <= outputHeight_ * 4) {
    // The width is the limit here: an 800 x 900 output gets an 800 x 600 picture with 150
    // letterbox rows above and below.
    picture_.w = outputWidth_;
    picture_.h = outputWidth_ * 3 / 4;
  } else {
    picture_.h = outputHeight_;
    picture_.w = outputHeight_ * 4 / 3;
  }
  picture_.x = (outputWidth_ - picture_.w) / 2;
  picture_.y = (outputHeight_ - picture_.h) / 2;
  factorX_ = prescaleFactor(console::kScreenWidth, picture_.w);
  factorY_ = prescaleFactor(console::kScreenHeight, picture_.h);
  columns_ = mapAxis(console::kScreenWidth, picture_.w, factorX_);
  rows_ = mapAxis(console::kScreenHeight, picture_.h, factorY_);
}

Rect Scaler::outputOf(Rect source) const {
  // A default-made Scaler has empty tables, which must not be indexed.
  if (columns_.firstShowing.empty()) return {};
  auto at = [](const std::vector<int>& v, int i) { return v[static_cast<std::size_t>(i)]; };
  int x0 = std::clamp(source.x, 0, console::kScreenWidth);
  // With x0 as the lower bound, a rectangle off the screen or of negative width collapses to an
  // empty one.
  int x1 = std::clamp(source.x + source.w, x0, console::kScreenWidth);
  int y0 = std::clamp(source.y, 0, console::kScreenHeight);
  int y1 = std::clamp(source.y + source.h, y0, console::kScreenHeight);
  if (x1 == x0 || y1 == y0) return {};
  Rect out;
  out.x = picture_.x + at(columns_.firstTouching, x0);
  out.y = picture_.y + at(rows_.firstTouching, y0);
  // Starts at the first output that blends x0 in and stops before the first whose own pixel is x1
  // or later. For 640 to 1000, screen column 1 alone gives output columns 1 to 3 of the picture.
  out.w = std::max(0, at(columns_.firstShowing, x1) - at(columns_.firstTouching, x0));
  out.h = std::max(0, at(rows_.firstShowing, y1) - at(rows_.firstTouching, y0));
  return out;
}

namespace {

template <typename T>
T* advanced(T* row, std::ptrdiff_t bytes) {
  // The pitch is in bytes, so the step is taken on a byte pointer; on a T* it would count whole
  // pixels.
  return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(row) + bytes);
}

// n pixels of row a blended with row b by weight / kWeightOne, as
// blendPixels blends them; four at a time where SSE2 is there, each channel
// widened to 16 bits (255 * 256 + 128 still fits).
void blendRow(const std::uint32_t* a, const std::uint32_t* b, int weight, int n,
              std::uint32_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
  const __m128i v = _mm_set1_epi16(static_cast<short>(kWeightOne - weight));
  const __m128i half = _mm_set1_epi16(0x80);
  for (; i + 4 <= n; i += 4) {
    __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    auto mix = [&](__m128i x, __m128i y) {
      __m128i sum =
          _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, v), _mm_mullo_epi16(y, w)), half);
      // The shift must be logical: a sum can reach 65408, which is negative as a signed 16-bit
      // number.
      return _mm_srli_epi16(sum, 8);
    };
    __m128i low = mix(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
    __m128i high = mix(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
#endif
  // Finishes the up to three pixels the SSE2 loop leaves, or does the whole row without SSE2.
  for (; i < n; ++i) out[i] = a[i] == b[i] ? a[i] : blendPixels(a[i], b[i], weight);
}

}  // namespace

// The columns must lie inside the picture, as the taps are looked up without a range check.
AcrossScaler::AcrossScaler(const Scaler& scaler, int left, int right) {
  const auto n = static_cast<std::size_t>(std::max(0, right - left));
  first_.resize(n);
  second_.resize(n);
  weights_.resize(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const Tap& tap = scaler.column(left + static_cast<int>(i));
    first_[i] = tap.source;
    // Repeating the pixel lets the SSE2 loop load both without a test; at the last screen column,
    // source + 1 would be past the row.
    second_[i] = tap.weight == 0 ? tap.source : tap.source + 1;
    for (std::size_t c = 0; c < 4; ++c) {
      weights_[4 * i + c] = static_cast<std::uint16_t>(tap.weight);
    }
  }
}

void AcrossScaler::scale(const std::uint32_t* in, std::uint32_t* out) const {
  const std::size_t n = first_.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(kWeightOne);
  const __m128i half = _mm_set1_epi16(0x80);
  for (; i + 4 <= n; i += 4) {
    const int* f = first_.data() + i;
    const int* s = second_.data() + i;
    // _mm_set_epi32 takes the highest lane first, hence the order 3 to 0 for output pixel i to
    // land lowest.
    __m128i pa = _mm_set_epi32(static_cast<int>(in[f[3]]), static_cast<int>(in[f[2]]),
                               static_cast<int>(in[f[1]]), static_cast<int>(in[f[0]]));
    __m128i pb = _mm_set_epi32(static_cast<int>(in[s[3]]), static_cast<int>(in[s[2]]),
                               static_cast<int>(in[s[1]]), static_cast<int>(in[s[0]]));
    const auto* w = reinterpret_cast<const __m128i*>(weights_.data() + 4 * i);
    // Each register holds the weights of two pixels, matching the unpacked low and high halves.
    __m128i wLow = _mm_loadu_si128(w);
    __m128i wHigh = _mm_loadu_si128(w + 1);
    auto mix = [&](__m128i x, __m128i y, __m128i weight) {
      __m128i sum =
          _mm_add_epi16(_mm_mullo_epi16(x, _mm_sub_epi16(one, weight)), _mm_mullo_epi16(y, weight));
      return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    __m128i low = mix(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero), wLow);
    __m128i high = mix(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero), wHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
#endif
  for (; i < n; ++i) {
    std::uint32_t p = in[first_[i]];
    int weight = weights_[4 * i];
    out[i] = weight == 0 ? p : blendPixels(p, in[second_[i]], weight);
  }
}

void scalePicture(const std::uint32_t* source, const Scaler& scaler, std::uint32_t letterbox,
                  Rect area, std::uint32_t* target, int pitch) {
  // Made at the first row asked for, since scaleRows works out left and right; they stay the same
  // for the whole area.
  std::optional<AcrossScaler> taps;
  scaleRows(
      [&](int sy, int left, int right, std::uint32_t* out) {
        if (!taps) taps.emplace(scaler, left, right);
        taps->scale(source + static_cast<std::size_t>(sy) * console::kScreenWidth, out);
      },
      scaler, letterbox, area, target, pitch);
}

void scaleRows(const RowAcross& rowAcross, const Scaler& scaler, std::uint32_t letterbox, Rect area,
               std::uint32_t* target, int pitch) {
  const Rect& picture = scaler.picture();
  // The columns of the area left of, inside and right of the picture.
  int left = std::clamp(picture.x, area.x, area.x + area.w);
  // An area wholly beside the picture gives right == left, so inside is 0.
  int right = std::clamp(picture.x + picture.w, left, area.x + area.w);
  int inside = right - left;

  // The screen rows scaled across, for the columns inside: a screen row and
  // the one below it are never in the same slot.
  std::vector<std::uint32_t> across(2 * static_cast<std::size_t>(std::max(0, inside)));
  int held[2] = {-1, -1};
  auto scaledRow = [&](int sy) -> const std::uint32_t* {
    std::uint32_t* row = across.data() + static_cast<std::size_t>(sy & 1) * inside;
    // Output rows that show the same screen rows reuse them. Going from rows 6 and 7 to rows 7 and
    // 8, row 7 stays in slot 1 and only slot 0 is scaled again.
    if (held[sy & 1] == sy) return row;
    held[sy & 1] = sy;
    rowAcross(sy, left, right, row);
    return row;
  };

  for (int y = area.y; y < area.y + area.h; ++y) {
    std::uint32_t* out = advanced(target, static_cast<std::ptrdiff_t>(y - area.y) * pitch);
    if (y < picture.y || y >= picture.y + picture.h) {
      std::fill(out, out + area.w, letterbox);
      continue;
    }
    std::fill(out, out + (left - area.x), letterbox);
    std::fill(out + (right - area.x), out + area.w, letterbox);
    // With no columns inside, the two fills above have already covered the whole row.
    if (inside <= 0) continue;
    const Tap& tap = scaler.row(y);
    const std::uint32_t* upper = scaledRow(tap.source);
    std::uint32_t* into = out + (left - area.x);
    // An unblended row must not ask for the one below, which does not exist under the last screen
    // row.
    if (tap.weight == 0) {
      std::copy(upper, upper + inside, into);
      continue;
    }
    // Scaling the lower row leaves upper intact, because neighbouring rows differ in parity and so
    // in slot.
    blendRow(upper, scaledRow(tap.source + 1), tap.weight, inside, into);
  }
}

}  // namespace devices::window
