// Renders the 256 code-page-437 glyphs of a pixel-outline TrueType font into 8x8 bitmaps and
// writes them as the C++ table racer::kFont8x8.
//
// Usage: fontgen <font.ttf> <output.cpp>
//
// The font draws every pixel as a square outline, so monochrome rendering at 8 px reproduces the
// original bitmaps exactly. The output is checked against a few known glyphs before it is written.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/shared/CodePage437.h"

namespace {

using racer::kCp437ToUnicode;

constexpr int kCell = 8;
using Glyph = std::array<std::uint8_t, kCell>;
using Font = std::array<Glyph, 256>;

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

void check(FT_Error error, const std::string& what) {
    if (error != 0) {
        throw std::runtime_error(what + " failed (FreeType error " + std::to_string(error) + ")");
    }
}

std::string hex(unsigned value, int digits) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%0*X", digits, value);
    return text.data();
}

std::string describe(std::size_t code) {
    return "0x" + hex(static_cast<unsigned>(code), 2) + " (U+" +
           hex(static_cast<unsigned>(kCp437ToUnicode[code]), 4) + ")";
}

// Renders one glyph and copies its pixels into the cell. The bitmap is positioned by its left
// bearing and by its top relative to the ascender, so every glyph shares one baseline.
Glyph renderGlyph(FT_Face face, FT_UInt index, int ascender, std::size_t code) {
    // The outlines already lie on the pixel grid; hinting could only move them.
    check(FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING),
          "Loading glyph " + describe(code));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.rows > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
        throw std::runtime_error("Glyph " + describe(code) + " did not render as monochrome");
    }
    const int top = ascender - slot->bitmap_top;
    const int left = slot->bitmap_left;
    const int rows = static_cast<int>(bitmap.rows);
    const int width = static_cast<int>(bitmap.width);

    Glyph glyph{};
    for (int y = 0; y < rows; ++y) {
        const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        for (int x = 0; x < width; ++x) {
            const bool set = (line[x / 8] & (0x80 >> (x % 8))) != 0;
            if (!set) {
                continue;
            }
            const int cellY = top + y;
            const int cellX = left + x;
            if (cellY < 0 || cellY >= kCell || cellX < 0 || cellX >= kCell) {
                throw std::runtime_error("Glyph " + describe(code) + " has a pixel outside its " +
                                         "8x8 cell at row " + std::to_string(cellY) + ", column " +
                                         std::to_string(cellX));
            }
            auto& row = glyph[static_cast<std::size_t>(cellY)];
            row = static_cast<std::uint8_t>(row | (0x80 >> cellX));
        }
    }
    return glyph;
}

Font renderFont(const std::string& fontPath) {
    FT_Library rawLibrary = nullptr;
    check(FT_Init_FreeType(&rawLibrary), "Initialising FreeType");
    const LibraryPtr library(rawLibrary);

    FT_Face rawFace = nullptr;
    check(FT_New_Face(library.get(), fontPath.c_str(), 0, &rawFace), "Opening " + fontPath);
    const FacePtr face(rawFace);
    check(FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE), "Selecting the Unicode cmap");
    check(FT_Set_Pixel_Sizes(face.get(), 0, kCell), "Setting the pixel size");

    // The ascender is the cell row where glyph tops are measured from. It must be a whole pixel
    // (26.6 fixed point) or the rows would not line up.
    const FT_Pos ascender26 = face->size->metrics.ascender;
    if (ascender26 % 64 != 0) {
        throw std::runtime_error(
            "The ascender at 8 px is not a whole pixel: " + std::to_string(ascender26) + "/64");
    }
    const int ascender = static_cast<int>(ascender26 / 64);

    // Every code is looked up before any is rendered so that all gaps are reported at once.
    std::array<FT_UInt, 256> indices{};
    std::string missing;
    for (std::size_t code = 1; code < indices.size(); ++code) {
        indices[code] = FT_Get_Char_Index(face.get(), kCp437ToUnicode[code]);
        if (indices[code] == 0) {
            missing += "\n  " + describe(code);
        }
    }
    if (!missing.empty()) {
        throw std::runtime_error("The font has no glyph for:" + missing);
    }

    Font font{};
    for (std::size_t code = 1; code < font.size(); ++code) {
        font[code] = renderGlyph(face.get(), indices[code], ascender, code);
    }
    return font;
}

std::string rowsText(const Glyph& glyph) {
    std::string text;
    for (const std::uint8_t row : glyph) {
        // Two appends rather than " " + hex(...), which trips a false -Wrestrict in GCC 12.
        text += ' ';
        text += hex(row, 2);
    }
    return text;
}

// Guards against placement mistakes (a glyph shifted by a row or a column) and a wrong font.
void verify(const Font& font) {
    struct Expected {
        std::size_t code;
        Glyph rows;
    };
    const std::array<Expected, 6> expected = {{
        {0x41, {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},  // 'A'
        {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // full block
        {0xDC, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},  // lower half block
        {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},  // upper half block
        {0x20, {}},                                                // space
        {0xFF, {}},                                                // no-break space
    }};
    std::string failures;
    for (const Expected& e : expected) {
        if (font[e.code] != e.rows) {
            failures += "\n  " + describe(e.code) + ": got" + rowsText(font[e.code]) +
                        ", expected" + rowsText(e.rows);
        }
    }
    if (!failures.empty()) {
        throw std::runtime_error("Rendered glyphs do not match:" + failures);
    }
}

std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string sourceText(const Font& font, const std::string& fontPath) {
    std::ostringstream out;
    out << "// The 8x8 code-page-437 text font, generated by tools/fontgen. Do not edit by hand.\n"
           "//\n"
           "// Source: "
        << fileName(fontPath)
        << " from the Debian package fonts-pc-extra,\n"
           "// the Ultimate Oldschool PC Font Pack by VileR, "
           "https://int10h.org/oldschool-pc-fonts/\n"
           "// Copyright 2015-2016 VileR. Licensed under Creative Commons Attribution-ShareAlike "
           "4.0\n"
           "// International (CC BY-SA 4.0); see platform/shared/Font8x8.LICENSE.txt.\n"
           "// Each glyph is the font's outline rendered monochrome at 8 pixels, unmodified.\n"
           "//\n"
           "// Regenerate with:\n"
           "//   cmake --preset tools && cmake --build --preset tools --target regenerate-font\n"
           "\n"
           "#include \"platform/shared/Font8x8.h\"\n"
           "\n"
           "namespace racer {\n"
           "\n"
           "// One glyph per line, indexed by code-page-437 code: 8 rows from the top, the "
           "leftmost\n"
           "// pixel in the top bit. The comment gives the code and the Unicode character drawn.\n"
           "const std::array<std::array<std::uint8_t, 8>, 256> kFont8x8 = {{\n";
    for (std::size_t code = 0; code < font.size(); ++code) {
        out << "    {";
        for (std::size_t y = 0; y < font[code].size(); ++y) {
            out << (y == 0 ? "" : ", ") << "0x" << hex(font[code][y], 2);
        }
        out << "},  // " << describe(code) << "\n";
    }
    out << "}};\n"
           "\n"
           "}  // namespace racer\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() != 3) {
        std::cerr << "Usage: fontgen <font.ttf> <output.cpp>\n";
        return 2;
    }
    try {
        const Font font = renderFont(args[1]);
        verify(font);
        std::ofstream output(args[2], std::ios::binary | std::ios::trunc);
        output << sourceText(font, args[1]);
        if (!output.flush()) {
            throw std::runtime_error("Writing " + args[2] + " failed");
        }
        std::cout << "Wrote 256 glyphs from " << fileName(args[1]) << " to " << args[2] << "\n";
    } catch (const std::exception& error) {
        std::cerr << "fontgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
