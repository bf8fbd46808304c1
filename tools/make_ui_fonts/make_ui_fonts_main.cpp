// make_ui_fonts <media folder>: writes "ui/fonts/TextFontArchivePC.ar", "TextFontArchive.ar" and
// "digitalFontArchive.ar" under the folder, each the program's built-in UI font, so that no font
// binary is kept in the source tree.
#include "app/program_classes.h"
#include "ui/built_in_font.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ui_fonts <media folder>\n");
        return 2;
    }
    registerProgramClasses();
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "ui" / "fonts";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<std::uint8_t> image = builtInFontImage();
    for (const char* name : {"TextFontArchivePC.ar", "TextFontArchive.ar", "digitalFontArchive.ar"}) {
        const std::string path = (folder / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "make_ui_fonts: cannot write '%s'.\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
