// Draws the recording host's own pictures for its image resources (ids 103
// to 158, each at the size the toolbar, indicator and chat panel expect)
// into the resource folders named on the command line, as
// "png-<id>.png". Plain symbols: a shape or a few letters on a tile.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Draw has one case for each shape, though Tile and Letters share theirs. Only Ring, Square, Tile
// and Letters go on to draw the row's text.
enum class Shape { Pointer, Check, Arrow, Cross, Dot, Square, Tile, Letters, Gradient, Strip, Ring, Bars };

struct Picture {
    int id;
    int width;
    int height;
    Shape shape;
    // Packed as 0xRRGGBB. Gradient brings its own colours and ignores this.
    unsigned rgb;
    // Ring and Square draw these too, as the numbered rows do. A row without text holds "" and not
    // null, because the text helper reads the first character unchecked.
    const char* letters; // for Letters and Tile
    // Lowers the opacity from 1.0 to 0.35; the colour itself stays the same.
    bool faint;
};

// clang-format off
constexpr Picture kPictures[] = {
    {103, 32, 32, Shape::Pointer, 0xFFFFFF, "", false},   {104, 64, 64, Shape::Check, 0xFFFFFF, "", false},
    {105, 64, 64, Shape::Arrow, 0xFFFFFF, "", false},     {106, 64, 64, Shape::Cross, 0xFFFFFF, "", false},
    {107, 48, 48, Shape::Dot, 0xE02020, "", false},       {108, 48, 48, Shape::Ring, 0x8040C0, "", false},
    {109, 300, 300, Shape::Letters, 0x9146FF, "Tw", false}, {110, 1024, 1024, Shape::Letters, 0xFF0000, "Yt", false},
    {111, 48, 48, Shape::Square, 0x20C040, "", false},    {112, 64, 64, Shape::Check, 0xFFFFFF, "", false},
    {113, 64, 64, Shape::Ring, 0xFFFFFF, "", false},      {114, 64, 64, Shape::Ring, 0xFFFFFF, "", true},
    {115, 48, 48, Shape::Ring, 0xF0D020, "", false},      {116, 64, 64, Shape::Ring, 0xFFFFFF, "", false},
    {117, 64, 64, Shape::Dot, 0xFFFFFF, "", true},        {118, 64, 64, Shape::Square, 0xFFFFFF, "", false},
    {119, 64, 64, Shape::Square, 0xFFFFFF, "1", false},   {120, 64, 64, Shape::Square, 0xFFFFFF, "2", false},
    {121, 64, 64, Shape::Square, 0xFFFFFF, "3", false},   {122, 64, 64, Shape::Square, 0xFFFFFF, "4", false},
    {123, 64, 64, Shape::Square, 0xFFFFFF, "", true},     {124, 64, 64, Shape::Ring, 0xFFFFFF, "1", false},
    {125, 64, 64, Shape::Ring, 0xFFFFFF, "2", false},     {126, 64, 64, Shape::Ring, 0xFFFFFF, "3", false},
    {127, 64, 64, Shape::Ring, 0xFFFFFF, "4", false},     {128, 64, 64, Shape::Ring, 0xFFFFFF, "", true},
    {129, 64, 64, Shape::Bars, 0xFFFFFF, "", false},      {130, 64, 64, Shape::Bars, 0xFFFFFF, "", true},
    {131, 64, 64, Shape::Bars, 0xFFFFFF, "", false},      {132, 64, 64, Shape::Ring, 0xC0C0C0, "", false},
    {133, 64, 64, Shape::Letters, 0xD01818, "V", false},  {134, 64, 64, Shape::Square, 0xFFFFFF, "9", false},
    {135, 64, 64, Shape::Letters, 0xE03030, "!", false},  {136, 64, 64, Shape::Letters, 0xF0C020, "!", false},
    {137, 64, 64, Shape::Square, 0xFFFFFF, "", false},    {138, 64, 64, Shape::Square, 0x808080, "", true},
    {139, 64, 64, Shape::Square, 0xFFFFFF, "_", false},   {140, 64, 64, Shape::Square, 0xFFFFFF, "-", false},
    {141, 64, 64, Shape::Square, 0xFFFFFF, "^", false},   {142, 48, 48, Shape::Square, 0xE02020, "", false},
    {143, 48, 48, Shape::Square, 0x8040C0, "", false},    {144, 128, 128, Shape::Letters, 0x2080F0, "St", false},
    {145, 128, 128, Shape::Letters, 0xFFFFFF, "Qvx", true}, {146, 445, 394, Shape::Letters, 0x1FBAED, "Mx", false},
    {147, 64, 64, Shape::Letters, 0xE6162D, "Wb", false}, {148, 32, 32, Shape::Square, 0xFFFFFF, "", false},
    {149, 32, 32, Shape::Dot, 0xFFFFFF, "", false},       {150, 64, 64, Shape::Tile, 0xF08020, "R", false},
    {151, 64, 64, Shape::Tile, 0xD02020, "M", false},     {152, 64, 64, Shape::Tile, 0x8040C0, "C", false},
    {153, 64, 64, Shape::Tile, 0x20A0A0, "K", false},     {154, 250, 250, Shape::Letters, 0x1877F2, "f", false},
    {155, 200, 64, Shape::Gradient, 0x000000, "", false}, {156, 4, 100, Shape::Strip, 0xE02020, "", false},
    {157, 4, 100, Shape::Strip, 0x2070E0, "", false},     {158, 268, 268, Shape::Letters, 0x30A0F0, "Qm", false},
};
// clang-format on

void Rgb(cairo_t* c, unsigned rgb, double alpha) {
    // Cairo takes channels from 0 to 1, so each byte is shifted down and divided by 255: 0xE02020
    // gives about 0.88, 0.13, 0.13.
    cairo_set_source_rgba(c, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
}

// Centres the visible ink of the text on (cx, cy), not its baseline or advance width. The bearings
// are the offset from the pen position to the ink box, so they are subtracted: with cx 32, width
// 20 and x_bearing 2 the pen starts at 20 and the ink runs from 22 to 42.
void Letters(cairo_t* c, const char* text, double size, double cx, double cy) {
    if (!*text) return;
    cairo_select_font_face(c, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(c, size);
    cairo_text_extents_t e;
    // Measures with the font and size currently set on the context, so both must be chosen before
    // this call.
    cairo_text_extents(c, text, &e);
    cairo_move_to(c, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
    cairo_show_text(c, text);
}

void Draw(cairo_t* c, const Picture& p) {
    // m, the shorter side, sizes circles, line widths and text so that they fit a picture that is
    // not square: at 445 by 394 a radius of 0.48 * m is about 189, inside the half height of 197.
    const double w = p.width, h = p.height, m = std::min(w, h), cx = w / 2, cy = h / 2;
    const double alpha = p.faint ? 0.35 : 1.0;
    cairo_set_line_width(c, m / 10);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
    // Set before the switch because most cases draw with this source as it stands; those that need
    // another colour replace it themselves.
    Rgb(c, p.rgb, alpha);
    switch (p.shape) {
    case Shape::Pointer:
        cairo_move_to(c, 2, 2);
        cairo_line_to(c, 2, h - 6);
        cairo_line_to(c, w * 0.35, h * 0.7);
        cairo_line_to(c, w * 0.7, h * 0.7);
        cairo_close_path(c);
        // Keeps the path after filling so that the same outline can be stroked in black below; a
        // plain fill would clear it and leave nothing to stroke.
        cairo_fill_preserve(c);
        cairo_set_source_rgb(c, 0, 0, 0);
        cairo_set_line_width(c, 1.5);
        cairo_stroke(c);
        break;
    case Shape::Check:
        cairo_move_to(c, w * 0.2, h * 0.55);
        cairo_line_to(c, w * 0.42, h * 0.75);
        cairo_line_to(c, w * 0.8, h * 0.28);
        cairo_stroke(c);
        break;
    case Shape::Arrow:
        cairo_move_to(c, w * 0.75, cy);
        cairo_line_to(c, w * 0.25, cy);
        // Starts a second subpath for the arrow head. Without the move, the shaft's end would be
        // joined to the head's first point.
        cairo_move_to(c, w * 0.45, h * 0.3);
        cairo_line_to(c, w * 0.25, cy);
        cairo_line_to(c, w * 0.45, h * 0.7);
        cairo_stroke(c);
        break;
    case Shape::Cross:
        cairo_move_to(c, w * 0.25, h * 0.25);
        cairo_line_to(c, w * 0.75, h * 0.75);
        cairo_move_to(c, w * 0.75, h * 0.25);
        cairo_line_to(c, w * 0.25, h * 0.75);
        cairo_stroke(c);
        break;
    case Shape::Dot:
        cairo_arc(c, cx, cy, m * 0.36, 0, 2 * M_PI);
        cairo_fill(c);
        break;
    case Shape::Ring:
        cairo_arc(c, cx, cy, m * 0.34, 0, 2 * M_PI);
        cairo_stroke(c);
        Letters(c, p.letters, m * 0.35, cx, cy);
        break;
    case Shape::Square:
        // The stroke is centred on this outline. At 64 pixels the box runs from 12.8 to 51.2 and
        // the line is 6.4 wide, which leaves 32 clear pixels inside for text of size 19.2.
        cairo_rectangle(c, w * 0.2, h * 0.2, w * 0.6, h * 0.6);
        cairo_stroke(c);
        Letters(c, p.letters, m * 0.3, cx, cy);
        break;
    case Shape::Bars:
        cairo_move_to(c, w * 0.38, h * 0.25);
        cairo_line_to(c, w * 0.38, h * 0.75);
        cairo_move_to(c, w * 0.62, h * 0.25);
        cairo_line_to(c, w * 0.62, h * 0.75);
        cairo_stroke(c);
        break;
    case Shape::Tile:
    case Shape::Letters:
        if (p.shape == Shape::Tile) {
            cairo_rectangle(c, 0, 0, w, h);
            cairo_fill(c);
            cairo_set_source_rgba(c, 1, 1, 1, alpha);
        } else {
            cairo_arc(c, cx, cy, m * 0.48, 0, 2 * M_PI);
            cairo_fill(c);
            // White text goes over the coloured disc with the same alpha. In the faint white row
            // (145) the letters stand out by opacity alone: 0.35 over 0.35 gives about 0.58.
            cairo_set_source_rgba(c, 1, 1, 1, alpha);
        }
        Letters(c, p.letters, m * 0.42, cx, cy);
        break;
    case Shape::Gradient: {
        // The axis runs along x only, so each column has one colour, from black at 0.85 opacity on
        // the left to dark grey at 0.6 on the right.
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
        cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0.85);
        cairo_pattern_add_color_stop_rgba(g, 1, 0.15, 0.15, 0.15, 0.6);
        cairo_set_source(c, g);
        cairo_paint(c);
        // The context holds its own reference to the pattern, so this drops only the one taken at
        // creation.
        cairo_pattern_destroy(g);
        break;
    }
    // Fills the whole surface with the colour set before the switch.
    case Shape::Strip: cairo_paint(c); break;
    }
}

} // namespace

// Writes the full set into each folder in turn and stops at the first picture that fails, so
// folders and pictures finished before it stay in place.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <resource folder>...\n", argv[0]);
        return 2;
    }
    for (int a = 1; a < argc; ++a) {
        std::error_code ec;
        std::filesystem::create_directories(argv[a], ec);
        for (const Picture& p : kPictures) {
            // A new ARGB surface starts fully transparent, so whatever a shape does not cover
            // stays see-through in the PNG.
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
            cairo_t* c = cairo_create(surface);
            Draw(c, p);
            cairo_destroy(c);
            const std::string file = std::string(argv[a]) + "/png-" + std::to_string(p.id) + ".png";
            // Written under another name in the same folder and then renamed, so the final name
            // never holds a half-written picture.
            const std::string temporary = file + ".new";
            const bool written = cairo_surface_write_to_png(surface, temporary.c_str()) == CAIRO_STATUS_SUCCESS;
            cairo_surface_destroy(surface);
            // The rename runs only after a successful write. The comma then tests ec as the rename
            // left it, so an earlier error from creating the folder does not count here.
            if (!written || (std::filesystem::rename(temporary, file, ec), ec)) {
                std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.c_str());
                return 1;
            }
        }
    }
    return 0;
}
