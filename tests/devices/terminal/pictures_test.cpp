// The terminal's pictures on their own: the encoders (sixel, kitty), the
// scaling to the cell size, and the bookkeeping that sends only the changed
// columns.
#include "devices/terminal/pictures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/test_device.h"

namespace {

namespace term = devices::terminal;

// ============================================================================
// Helpers
// ============================================================================

term::Colours defaultColours() {
  // A screen nobody has touched still has the default palette, so the expected colours need no
  // table of their own here.
  console::Screen screen;
  return term::coloursOf(screen);
}

// A picture whose pixel (x, y) is pattern(x, y).
template <typename Pattern>
term::Picture pictureOf(int width, int height, Pattern pattern) {
  // The pixels are stored row by row, and pattern is called in that same order, once per pixel. A
  // pattern that keeps state, such as the noise of the kitty test, relies on this to give the same
  // picture each run.
  term::Picture picture;
  picture.width = width;
  picture.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.pixels.push_back(static_cast<std::uint8_t>(pattern(x, y)));
  }
  return picture;
}

// A sixel decoder, as much of one as the encoder's output needs: raster
// attributes, colour definitions in RGB percent, colour selection, repeats,
// carriage return and new line. Pixels never painted stay -1; a pixel
// painted twice is a fault of the encoder and fails the test.
struct DecodedSixel {
  int width = 0;
  int height = 0;
  std::map<int, console::Rgb> registers;
  std::vector<int> pixels;  // register numbers
  // True only if both places that state the pixel shape agree: the first DCS parameter and the
  // equal pair in the raster attributes.
  bool squarePixels = false;
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Reads digits from i on and leaves i at the first byte that is not one; with no digit there the
// result is 0. The separators are left to the caller, which is why the calls below have a ++i
// between them.
int numberAt(const std::string& text, std::size_t& i) {
  int n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') n = n * 10 + (text[i++] - '0');
  return n;
}

// Walks the bytes once with a pen: colour is the selected register, x the column and band the
// strip of six rows being painted. The raster attributes must come before any data, because they
// give the pixel store its size.
DecodedSixel decodeSixel(const std::string& text) {
  DecodedSixel image;
  EXPECT_EQ(text.rfind("\x1bP", 0), 0u) << "a DCS";
  std::size_t i = 2;
  int p1 = numberAt(text, i);
  image.squarePixels = p1 >= 7 && p1 <= 9;
  while (i < text.size() && text[i] != 'q') ++i;
  ++i;
  int colour = 0;
  int x = 0;
  int band = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\x1b') break;
    if (c == '"') {
      ++i;
      int pan = numberAt(text, i);
      ++i;
      int pad = numberAt(text, i);
      // The first parameter alone is not enough, as these attributes can state another aspect
      // ratio; both have to say square.
      image.squarePixels = image.squarePixels && pan == pad;
      ++i;
      image.width = numberAt(text, i);
      ++i;
      image.height = numberAt(text, i);
      image.pixels.assign(static_cast<std::size_t>(image.width * image.height), -1);
      continue;
    }
    if (c == '#') {
      ++i;
      // A number alone selects a register. If a semicolon follows, the register is defined as
      // well, and it stays selected afterwards.
      colour = numberAt(text, i);
      if (i < text.size() && text[i] == ';') {
        ++i;
        EXPECT_EQ(numberAt(text, i), 2) << "RGB colour space";
        int rgb[3];
        for (int& channel : rgb) {
          // Steps over the semicolon in front of each channel, since numberAt() stopped on it.
          ++i;
          channel = numberAt(text, i);
        }
        auto level = [](int percent) {
          // Turns percent into 0..255, rounded to the nearest: 67 gives (17085 + 50) / 100 = 171,
          // and 100 gives 255.
          return static_cast<std::uint8_t>((percent * 255 + 50) / 100);
        };
        image.registers[colour] = {level(rgb[0]), level(rgb[1]), level(rgb[2])};
      }
      continue;
    }
    if (c == '$') {
      // Back to the left edge of the same band, so that the next colour can fill the columns and
      // rows the last one left out.
      x = 0;
      ++i;
      continue;
    }
    if (c == '-') {
      x = 0;
      ++band;
      ++i;
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      ++i;
      repeat = numberAt(text, i);
      // The byte after the count is the sixel to repeat, so "!5~" is handled like five "~" in a
      // row.
      c = text[i];
    }
    EXPECT_TRUE(c >= '?' && c <= '~') << "sixel data byte " << int(c);
    // The six low bits are the six rows of one column, the lowest bit on top: "~" is 63, all six
    // rows, "@" is 1, the top row only, and "?" is 0, which paints nothing but still moves x on.
    int bits = c - '?';
    for (int n = 0; n < repeat; ++n, ++x) {
      for (int r = 0; r < 6; ++r) {
        if (!(bits & (1 << r))) continue;
        int y = band * 6 + r;
        // The last band may reach below the picture. At a height of 20, band 3 stands for rows 18
        // to 23, and the encoder must leave the bits of rows 20 to 23 clear.
        if (x >= image.width || y >= image.height) {
          ADD_FAILURE() << "pixel outside the raster at " << x << "," << y;
          continue;
        }
        int& pixel = image.pixels[static_cast<std::size_t>(y * image.width + x)];
        EXPECT_EQ(pixel, -1) << "pixel painted twice at " << x << "," << y;
        pixel = colour;
      }
    }
    ++i;
  }
  EXPECT_EQ(text.substr(text.size() - 2), "\x1b\\") << "ends with ST";
  return image;
}

// The kitty commands of `text`: each one's control keys and payload.
struct KittyCommand {
  std::map<std::string, std::string> keys;
  std::string payload;
};

// Cuts out each stretch from ESC _ G to the next ST and splits it at the first semicolon:
// key=value pairs before it, base64 after it. Bytes between commands, such as cursor moves, are
// skipped, so a whole update can be passed in.
std::vector<KittyCommand> kittyCommands(const std::string& text) {
  std::vector<KittyCommand> commands;
  std::size_t at = 0;
  while ((at = text.find("\x1b_G", at)) != std::string::npos) {
    std::size_t end = text.find("\x1b\\", at);
    std::string body = text.substr(at + 3, end - at - 3);
    KittyCommand command;
    std::size_t semicolon = body.find(';');
    // Without a semicolon the position is npos, and substr() then takes the whole body as control
    // keys.
    std::string control = body.substr(0, semicolon);
    if (semicolon != std::string::npos) command.payload = body.substr(semicolon + 1);
    for (std::size_t k = 0; k < control.size();) {
      std::size_t comma = control.find(',', k);
      if (comma == std::string::npos) comma = control.size();
      std::string pair = control.substr(k, comma - k);
      std::size_t eq = pair.find('=');
      command.keys[pair.substr(0, eq)] = pair.substr(eq + 1);
      k = comma + 1;
    }
    commands.push_back(command);
    at = end + 2;
  }
  return commands;
}

// Gathers six bits per character and gives out a byte whenever eight are there. For "Zg==", Z is
// 25 and g is 32, so value is 1632 with 12 bits; 1632 >> 4 is 102, the letter f, and the four bits
// left over are dropped.
std::string unbase64(const std::string& text) {
  std::string out;
  int bits = 0;
  std::uint32_t value = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    // The padding has no value and adds no bits.
    if (v < 0) continue;
    // Old bits run off the top of the unsigned value, which does no harm: fewer than 14 low bits
    // are ever still needed.
    value = (value << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// ============================================================================
// Encoders
// ============================================================================

TEST(SixelEncoder, SmallPictureHasTheExactForm) {
  // Two columns, seven rows: column 0 red over its top six rows, column 1
  // light blue; the seventh row, in the second band, black.
  term::Picture picture = pictureOf(2, 7, [](int x, int y) { return y == 6 ? 0 : x == 0 ? 4 : 9; });
  std::string out;
  term::appendSixel(picture, defaultColours(), out);
  // In the first band colour 4 fills column 0, "$" goes back, and colour 9 skips column 0 with "?"
  // before it fills column 1. After "-" the seventh row is the top row of the next band, hence "@"
  // for both columns. Only the three colours used are defined.
  EXPECT_EQ(out,
            "\x1bP9;1q\"1;1;2;7"
            "#0;2;0;0;0#4;2;67;0;0#9;2;33;33;100"
            "#4~$#9?~"
            "-#0@@"
            "\x1b\\");
}

TEST(SixelEncoder, EveryPixelIsPaintedOnceInItsColour) {
  // All 16 colours, runs long and short, and a height that is no multiple
  // of six.
  term::Picture picture =
      pictureOf(37, 20, [](int x, int y) { return (x / 5 + y / 3 + (x == 36 ? 7 : 0)) % 16; });
  // The pattern adds 7 in column 36 alone, so each row ends in a run one pixel wide.
  term::Colours colours = defaultColours();
  colours[3] = {0x12, 0x34, 0x56};  // a colour away from the default palette
  std::string out;
  term::appendSixel(picture, colours, out);
  DecodedSixel image = decodeSixel(out);
  EXPECT_TRUE(image.squarePixels);
  ASSERT_EQ(image.width, 37);
  ASSERT_EQ(image.height, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 37; ++x) {
      int reg = image.at(x, y);
      // Must come before the register lookup: -1 is no register, and operator[] would quietly add
      // an entry for it.
      ASSERT_NE(reg, -1) << "unpainted pixel at " << x << "," << y;
      const console::Rgb& want = colours[picture.at(x, y)];
      const console::Rgb& got = image.registers[reg];
      // Percent steps lose at most half a percent of 255.
      EXPECT_NEAR(got.r, want.r, 2) << x << "," << y;
      EXPECT_NEAR(got.g, want.g, 2) << x << "," << y;
      EXPECT_NEAR(got.b, want.b, 2) << x << "," << y;
    }
  }
  // Looking up a register that was never defined would have added it to the map in the loop above,
  // so this also counts any register that was painted with but not defined.
  EXPECT_EQ(image.registers.size(), 16u) << "one register per colour used";
}

TEST(KittyEncoder, PixelsSurviveCompressionAndChunks) {
  // Noise compresses badly, so the payload needs several chunks.
  std::uint32_t seed = 1;
  // The seed is captured by reference so that each pixel moves it on; the unsigned arithmetic
  // wraps, and the fixed start gives the same noise in each run. With about 4 bits in each of 6400
  // pixels, some 3200 bytes are left after packing, or about 4270 in base64, just over one chunk.
  term::Picture picture = pictureOf(64, 100, [&seed](int, int) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % 16;
  });
  term::Colours colours = defaultColours();
  std::string out;
  term::appendKitty(picture, colours, 7345, 3, 18, out);
  std::vector<KittyCommand> commands = kittyCommands(out);
  ASSERT_GT(commands.size(), 1u) << "more than 4096 bytes of payload";
  const auto& first = commands.front().keys;
  const std::map<std::string, std::string> want = {
      {"a", "T"}, {"f", "24"}, {"o", "z"}, {"s", "64"}, {"v", "100"}, {"i", "7345"},
      {"c", "3"}, {"r", "18"}, {"C", "1"}, {"q", "2"},  {"m", "1"},
  };
  // The maps are compared whole, so a key too many fails as well as a missing or wrong one. The id
  // 7345 and the 3 by 18 cells come back as i, c and r.
  EXPECT_EQ(first, want);
  std::string payload;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    EXPECT_LE(commands[i].payload.size(), 4096u) << "chunk " << i;
    if (i > 0) {
      EXPECT_EQ(commands[i].keys.size(), 1u) << "later chunks carry only m: chunk " << i;
      // A 1 says that more chunks follow, a 0 closes the image.
      EXPECT_EQ(commands[i].keys.at("m"), i + 1 == commands.size() ? "0" : "1") << "chunk " << i;
    }
    // The chunks are cuts of one base64 text, so they are joined before anything is decoded.
    payload += commands[i].payload;
  }
  std::string packed = unbase64(payload);
  std::string rgb(64 * 100 * 3, '\0');
  // Goes in as the room in rgb and comes back as the number of bytes unpacked, which is why it is
  // checked again after the call.
  uLongf size = static_cast<uLongf>(rgb.size());
  ASSERT_EQ(
      uncompress(reinterpret_cast<Bytef*>(rgb.data()), &size,
                 reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())),
      Z_OK);
  ASSERT_EQ(size, rgb.size());
  for (std::size_t p = 0; p < picture.pixels.size(); ++p) {
    const console::Rgb& c = colours[picture.pixels[p]];
    // A plain char may be signed; without the cast a channel above 127 could compare as negative.
    ASSERT_EQ(static_cast<unsigned char>(rgb[3 * p]), c.r) << "pixel " << p;
    ASSERT_EQ(static_cast<unsigned char>(rgb[3 * p + 1]), c.g) << "pixel " << p;
    ASSERT_EQ(static_cast<unsigned char>(rgb[3 * p + 2]), c.b) << "pixel " << p;
  }
}

TEST(KittyEncoder, UniformColumnIsOneSmallCommand) {
  term::Picture picture = pictureOf(8, 252, [](int, int) { return 5; });
  std::string out;
  term::appendKitty(picture, defaultColours(), 7301, 1, 18, out);
  EXPECT_EQ(kittyCommands(out).size(), 1u);
  EXPECT_EQ(out.find("m="), std::string::npos) << "one chunk needs no m: " << out;
  // The raw pixels are 8 * 252 * 3 = 6048 bytes, or 8064 in base64, so neither this bound nor the
  // single chunk could hold without compression.
  EXPECT_LT(out.size(), 200u) << "compressed";
}

TEST(Base64, KnownVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\x00\xFF\x10", 3), "AP8Q"},
  };
  // The lengths cover each remainder modulo three, hence two, one and no padding signs. The last
  // input needs its explicit length, as it starts with a zero byte that would otherwise end the
  // string.
  for (const auto& [bytes, text] : cases) EXPECT_EQ(term::base64(bytes), text) << text;
}

TEST(PictureScaling, ColumnsCoverTheirCellsAtAnyCellSize) {
  console::Screen screen;
  // A line at pixel column 13 (cell 2, its right half) and one at 16 (cell 3).
  for (int y = 0; y <= 250; ++y) {
    // Written straight into the screen's pixels, so the test rests on the scaling alone and not on
    // how lines are drawn.
    screen.pixels[static_cast<std::size_t>(y * console::kScreenWidth + 13)] = 4;
    screen.pixels[static_cast<std::size_t>(y * console::kScreenWidth + 16)] = 9;
  }
  // Cells of 16 x 28: every screen pixel becomes 2 x 2.
  term::Picture big = term::pictureOfColumns(screen, 2, 3, 16, 28);
  ASSERT_EQ(big.width, 32);
  ASSERT_EQ(big.height, 18 * 28);
  for (int x = 0; x < big.width; ++x) {
    // Cells count from 1 and are 8 screen pixels wide, so cell 2 starts at pixel column 8. Column
    // 13 becomes (13 - 8) * 2 = 10 and 11, column 16 becomes 16 and 17.
    int want = x == 10 || x == 11 ? 4 : x == 16 || x == 17 ? 9 : 0;
    EXPECT_EQ(big.at(x, 0), want) << "x " << x;
    EXPECT_EQ(big.at(x, 250 * 2), want) << "x " << x << " at the lines' last row";
    EXPECT_EQ(big.at(x, 251 * 2), 0) << "x " << x << ": row 251 holds no line";
  }
  // The screen's own size: the pixels as they are.
  term::Picture same = term::pictureOfColumns(screen, 1, 80, 8, 14);
  EXPECT_EQ(same.width, 640);
  EXPECT_EQ(same.height, 252);
  EXPECT_EQ(same.at(13, 100), 4);
  EXPECT_EQ(same.at(16, 100), 9);
  EXPECT_EQ(same.at(14, 100), 0);
}

// Whatever cell size a picture is asked for, its pixels stay bounded: a
// terminal that says its cells are huge gets no huge allocation.
TEST(PictureScaling, PicturesStayBoundedWhateverTheCellSize) {
  console::Screen screen;
  const term::Picture clamped = term::pictureOfColumns(screen, 1, 1, 30000, 30000);
  // The cell size is cut down, not refused: one column still gives a picture, at the largest size
  // allowed.
  EXPECT_EQ(clamped.width, term::kMostCellPixels);
  EXPECT_EQ(clamped.height, term::kPictureRows * term::kMostCellPixels);
  // An update of every column at the largest cell size: each image within
  // the bound.
  testing_support::TestDevice device;
  console::Console console(device, device);
  console.clearScreen();
  console.setGraphicsScreen();
  // One line in each of the 80 cells, so that no column is blank and can be left out.
  for (int x = 0; x < console::kScreenWidth; x += 8) console.drawLine(x, 0, x, 250, 5);
  term::PictureShown shown;
  std::string out;
  const term::PicturePlacement placement{term::Graphics::Sixel, term::kMostCellPixels,
                                         term::kMostCellPixels, 0, 0};
  // The budget is far too large to run out, so the whole screen must go in this one call.
  ASSERT_TRUE(term::appendPictureUpdate(console.screen(), placement, shown, 1u << 30, out));
  std::size_t images = 0;
  for (std::size_t at = out.find("\x1bP"); at != std::string::npos;
       at = out.find("\x1bP", at + 1)) {
    // The slice runs from ESC P to the end of its ST, two bytes past where the ST was found,
    // because decodeSixel() checks for both ends.
    const DecodedSixel image = decodeSixel(out.substr(at, out.find("\x1b\\", at) + 2 - at));
    EXPECT_LE(std::size_t(image.width) * std::size_t(image.height), term::kMostPicturePixels)
        << "image " << images;
    ++images;
  }
  // The integer division gives 26, so the columns may not be packed into fewer images than that.
  EXPECT_GE(images, 80u / 3) << "every column sent, a few at a time";
}

// ============================================================================
// Sending only what changed
// ============================================================================

class PictureUpdates : public ::testing::Test {
 protected:
  PictureUpdates() {
    console.clearScreen();
    console.setGraphicsScreen();
  }
  // Cells of 10 x 20 with the grid's origin at 3 rows down and 10 columns across: cell column 13
  // is therefore expected at row 4, column 23. The result of the call goes into complete, and
  // shown carries over, so each call sends only what differs from the ones before.
  std::string update(term::Graphics graphics, std::size_t budget = 1 << 20) {
    term::PicturePlacement placement{graphics, 10, 20, 3, 10};
    std::string out;
    complete = term::appendPictureUpdate(console.screen(), placement, shown, budget, out);
    return out;
  }
  // Members are built in the order they are declared, so the device has to stand before the
  // console that is given it.
  testing_support::TestDevice device;
  console::Console console{device, device};
  term::PictureShown shown;
  bool complete = false;
};

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(PictureUpdates, SixelSendsTheChangedCellsOnly) {
  EXPECT_EQ(update(term::Graphics::Sixel), "") << "a blank area needs no image";
  EXPECT_TRUE(complete);
  console.drawLine(100, 0, 100, 250, 12);  // cell column 13
  std::string out = update(term::Graphics::Sixel);
  // Placed at the cell, offset by the grid's origin, the cursor kept.
  EXPECT_EQ(out.rfind("\x1b"
                      "7\x1b[4;23H\x1bP",
                      0),
            0u)
      << out;
  EXPECT_EQ(out.substr(out.size() - 2),
            "\x1b"
            "8");
  EXPECT_EQ(count(out, "\x1bP"), 1u);
  // The last two bytes, ESC 8, restore the cursor and are cut off so that the text ends with the
  // ST.
  DecodedSixel image =
      decodeSixel(out.substr(out.find("\x1bP"), out.size() - out.find("\x1bP") - 2));
  EXPECT_EQ(image.width, 10) << "one cell of 10 x 20";
  EXPECT_EQ(image.height, 360);
  EXPECT_EQ(update(term::Graphics::Sixel), "") << "nothing changed";

  // Two neighbouring cells go as one image, a cell apart as another.
  console.drawLine(104, 0, 104, 250, 2);  // cell 14
  console.drawLine(200, 0, 200, 250, 3);  // cell 26
  out = update(term::Graphics::Sixel);
  EXPECT_EQ(count(out, "\x1bP"), 2u) << out;
  // The image starts at cell 14, not 13: the older neighbour has not changed and is not sent
  // again.
  EXPECT_NE(out.find("\x1b[4;24H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[4;36H"), std::string::npos);

  // A palette change recolours every image sent so far, and only those.
  console.setPalette(2, 4);
  out = update(term::Graphics::Sixel);
  // Cell 26 holds only colour 3, yet it goes again: a change to any palette entry counts for each
  // image sent. Cells 13 and 14 are now both due, so they share an image.
  EXPECT_EQ(count(out, "\x1bP"), 2u) << "cells 13..14 and 26: " << out;
  EXPECT_NE(out.find("#2;2;67;0;0"), std::string::npos) << "green is now red: " << out;
}

TEST_F(PictureUpdates, BudgetLeavesTheRestForTheNextFrame) {
  // The colours run from 1 to 15 and never reach 0, the blank background, so all 80 columns have
  // something to send.
  for (int x = 0; x < 640; x += 8) console.drawLine(x, 0, x, 250, 1 + x / 8 % 15);
  std::string first = update(term::Graphics::Sixel, 2000);
  EXPECT_FALSE(complete);
  // Even a small budget must let one image out, or the update would never get on.
  EXPECT_GE(count(first, "\x1bP"), 1u);
  std::string rest;
  int frames = 1;
  // The limit of 100 turns an update that never completes into a failure instead of an endless
  // loop.
  while (!complete && frames < 100) {
    rest += update(term::Graphics::Sixel, 2000);
    ++frames;
  }
  EXPECT_TRUE(complete);
  EXPECT_GT(frames, 2);
  EXPECT_EQ(update(term::Graphics::Sixel), "") << "all of it sent";
}

TEST_F(PictureUpdates, KittySendsOneImagePerColumnByItsId) {
  console.drawLine(100, 0, 100, 250, 12);  // cell 13
  console.drawLine(104, 0, 104, 250, 2);   // cell 14
  std::string out = update(term::Graphics::Kitty);
  std::vector<KittyCommand> commands = kittyCommands(out);
  ASSERT_EQ(commands.size(), 2u) << out;
  EXPECT_EQ(commands[0].keys["i"], std::to_string(term::kKittyFirstId + 13));
  EXPECT_EQ(commands[1].keys["i"], std::to_string(term::kKittyFirstId + 14));
  // A sixel image would be 10 x 360 here. Kitty gets the unscaled 8 x 252 and is told the cells to
  // fill by c and r.
  EXPECT_EQ(commands[0].keys["s"], "8") << "the screen's own pixels, scaled by the terminal";
  EXPECT_EQ(commands[0].keys["v"], "252");
  EXPECT_EQ(commands[0].keys["c"], "1");
  EXPECT_EQ(commands[0].keys["r"], "18");
  EXPECT_NE(out.find("\x1b[4;23H"), std::string::npos);
  // Pixel column 101 lies in cell 13 as well, which covers 96 to 103, so only that image is due,
  // under the id it had before.
  console.drawLine(101, 0, 101, 250, 5);
  commands = kittyCommands(update(term::Graphics::Kitty));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].keys["i"], std::to_string(term::kKittyFirstId + 13)) << "replaces";
}

// A terminal one row short draws the area into 17 rows: the images cover
// 17 cells, each pixel the one under its centre, the lines' last pixel row
// still in them.
TEST_F(PictureUpdates, OneRowShortTheImagesCoverOneRowLess) {
  console.drawLine(100, 0, 100, 250, 12);  // cell 13
  const term::PicturePlacement placement{term::Graphics::Sixel, 10, 20, 0, 0, 17};
  std::string out;
  ASSERT_TRUE(term::appendPictureUpdate(console.screen(), placement, shown, 1 << 20, out));
  DecodedSixel image =
      decodeSixel(out.substr(out.find("\x1bP"), out.find("\x1b\\") + 2 - out.find("\x1bP")));
  EXPECT_EQ(image.height, 17 * 20);
  // Pixel x 5 of the image shows screen column 100; pixel row y shows screen
  // row (2y + 1) * 252 / (2 * 340): the line ends at 250, which rows 337
  // and 338 show.
  EXPECT_EQ(image.at(5, 0), 12);
  // For y 337 the formula gives 675 * 252 / 680 = 250 after rounding down; for y 339 it gives 679
  // * 252 / 680 = 251, just past the line.
  EXPECT_EQ(image.at(5, 337), 12) << "screen row 250";
  EXPECT_EQ(image.at(5, 339), 0) << "screen row 251 holds no line";

  // A record of its own, since shown already holds this column as sent by the sixel update above.
  term::PictureShown kittyShown;
  out.clear();
  const term::PicturePlacement kitty{term::Graphics::Kitty, 10, 20, 0, 0, 17};
  ASSERT_TRUE(term::appendPictureUpdate(console.screen(), kitty, kittyShown, 1 << 20, out));
  std::vector<KittyCommand> commands = kittyCommands(out);
  ASSERT_EQ(commands.size(), 1u) << out;
  EXPECT_EQ(commands[0].keys["v"], "252") << "the screen's own pixels";
  // Only the number of cells changes with the missing row; the pixels sent stay the same.
  EXPECT_EQ(commands[0].keys["r"], "17") << "scaled by the terminal over 17 rows";
}

TEST(PictureArea, TextInTheAreaMakesItText) {
  testing_support::TestDevice device;
  console::Console console(device, device);
  console.clearScreen();
  console.setGraphicsScreen();
  console.drawLine(5, 0, 5, 250, 3);
  // A drawn line leaves pixels, not characters, so it does not count as text.
  EXPECT_FALSE(term::areaHoldsText(console.screen()));
  console.setTextWindow(19, 25);
  console.printLine("Below the area");
  console.printText("   ");
  EXPECT_FALSE(term::areaHoldsText(console.screen())) << "rows 19..25 are not the area";
  // The window now takes in the area, so what is printed next can land there. The blanks have to
  // come before the letter: once the letter stands in the area, it would hide whether blanks
  // count.
  console.setTextWindow(1, 25);
  console.printText("   ");
  EXPECT_FALSE(term::areaHoldsText(console.screen())) << "printed blanks show nothing";
  console.printText("A");
  EXPECT_TRUE(term::areaHoldsText(console.screen()));
}

}  // namespace
