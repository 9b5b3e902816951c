// render_icon SVG NAME THEME_DIR OUTPUT SIZE...
//
// A build-time tool: draws the product's icon from its SVG at each SIZE
// (square, in pixels), writes each drawing as THEME_DIR/<n>x<n>/apps/NAME.png
// for the installed icon theme, and writes OUTPUT, a C++ source that defines
// `shell::product_icon_images()` with the same drawings as raw RGBA, so that
// the program shows its icon without the theme being installed.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Drawing {
    int size = 0;
    std::vector<std::uint8_t> rgba;
};

// Straight (not premultiplied) RGBA, rows top down with no padding: what
// both the StatusNotifier conversion and GdkPixbuf expect back.
bool draw(const std::string& svg, int size, const fs::path& png, Drawing& drawing) {
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file_at_scale(svg.c_str(), size, size, FALSE, &error);
    if (loaded == nullptr) {
        std::cerr << "render_icon: " << svg << ": " << (error ? error->message : "unreadable")
                  << "\n";
        if (error) g_error_free(error);
        return false;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    bool ok = gdk_pixbuf_get_width(pixbuf) == size && gdk_pixbuf_get_height(pixbuf) == size;
    if (!ok) std::cerr << "render_icon: " << svg << " did not draw at " << size << "\n";
    std::error_code made;
    fs::create_directories(png.parent_path(), made);
    if (ok && !gdk_pixbuf_save(pixbuf, png.c_str(), "png", &error, nullptr)) {
        std::cerr << "render_icon: " << png << ": " << error->message << "\n";
        g_error_free(error);
        ok = false;
    }
    if (ok) {
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        drawing.size = size;
        for (int row = 0; row < size; ++row) {
            const guchar* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
            drawing.rgba.insert(drawing.rgba.end(), line, line + 4 * size);
        }
    }
    g_object_unref(pixbuf);
    return ok;
}

void write_source(std::ostream& out, const std::vector<Drawing>& drawings) {
    out << "// Made by tools/render_icon.cpp from the product's SVG; do not edit.\n"
        << "#include \"shell/product_icon.h\"\n\n#include <array>\n\nnamespace shell {\n\n"
        << "namespace {\n\n";
    for (const auto& d : drawings) {
        out << "constexpr std::array<std::uint8_t, " << d.rgba.size() << "> kRgba" << d.size
            << " = {";
        for (std::size_t i = 0; i < d.rgba.size(); ++i) {
            out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(d.rgba[i]) << ",";
        }
        out << "\n};\n\n";
    }
    out << "constexpr std::array<IconImage, " << drawings.size() << "> kImages = {{\n";
    for (const auto& d : drawings) out << "    {" << d.size << ", kRgba" << d.size << "},\n";
    out << "}};\n\n}  // namespace\n\n"
        << "std::span<const IconImage> product_icon_images() { return kImages; }\n\n"
        << "}  // namespace shell\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: render_icon SVG NAME THEME_DIR OUTPUT SIZE...\n";
        return 2;
    }
    const std::string svg = argv[1];
    const std::string name = argv[2];
    const fs::path theme = argv[3];
    std::vector<Drawing> drawings;
    for (int i = 5; i < argc; ++i) {
        const int size = std::stoi(argv[i]);
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        Drawing drawing;
        if (!draw(svg, size, theme / folder / "apps" / (name + ".png"), drawing)) return 1;
        drawings.push_back(std::move(drawing));
    }
    // Written beside and then renamed, so an interrupted build leaves no
    // half source that looks current.
    const fs::path output = argv[4];
    const fs::path partial = output.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        write_source(out, drawings);
        if (!out.flush()) {
            std::cerr << "render_icon: cannot write " << partial << "\n";
            return 1;
        }
    }
    std::error_code renamed;
    fs::rename(partial, output, renamed);
    if (renamed) {
        std::cerr << "render_icon: " << output << ": " << renamed.message() << "\n";
        return 1;
    }
    return 0;
}
