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

namespace {

constexpr int kCell = 8;
using Glyph = std::array<std::uint8_t, kCell>;
using Font = std::array<Glyph, 256>;

// Unicode code point of each code-page-437 code. 0x00 stays blank and is not looked up; the
// control range 0x01..0x1F and 0x7F carry the symbols the PC displays for them.
// clang-format off
constexpr std::array<char32_t, 256> kCp437ToUnicode = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 0x78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};
// clang-format on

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
