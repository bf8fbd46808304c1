// picture_gen <media folder>: writes the sample pictures of the loading screen, the frames of the
// drawn test level's flame flip-book, the mission pictures and category icons of the mission
// screens, the plates and the arrow of the UI's cursor, tooltip and test menu, the nine-slice
// frames, button faces and gauge bar of the UI widgets, the camera's steering icon, a turret's sight, and the
// pictures of the game screens (start menu, infobox, load-game screen, medals, radar and maps),
// the dressage figures' symbols, the notes book's page mark, paper and shadows, the options
// screen's rows and knobs, the cross menu's buttons, the actors' energy bars, the grass scatter's
// colour key and the trees' painted shadow under the folder, each drawn from a few shapes so that every build
// writes the same bytes.
#include "io/image_data.h"
#include "io/image_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

using Shader = std::function<Rgba(int x, int y, int w, int h)>;

std::vector<std::uint8_t> paint(int w, int h, const Shader& shader) {
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba c = shader(x, y, w, h);
            std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    return pixels;
}

std::uint8_t mix(int from, int to, int step, int steps) {
    return std::uint8_t(from + (to - from) * step / (steps > 1 ? steps - 1 : 1));
}

// A pale sky over a meadow.
Rgba background(int, int y, int, int h) {
    if (y < h * 2 / 3)
        return {mix(150, 230, y, h * 2 / 3), mix(190, 240, y, h * 2 / 3), 250, 255};
    return {mix(120, 70, y - h * 2 / 3, h / 3), mix(180, 130, y - h * 2 / 3, h / 3), 80, 255};
}

// Hills against an evening sky: the stand-in for a level's own picture.
Rgba levelPicture(int x, int y, int w, int h) {
    float hill = float(h) * (0.6f + 0.12f * std::sin(float(x) * 6.2831853f / float(w) * 1.5f));
    if (float(y) > hill)
        return {60, mix(150, 90, y, h), 60, 255};
    return {mix(250, 200, y, h), mix(170, 120, y, h), mix(90, 160, y, h), 255};
}

// A horseshoe of a brown disc with a clear middle and clear corners.
Rgba logo(int x, int y, int w, int h) {
    float dx = (float(x) + 0.5f - float(w) / 2) / (float(w) / 2);
    float dy = (float(y) + 0.5f - float(h) / 2) / (float(h) / 2);
    float r = std::sqrt(dx * dx + dy * dy);
    if (r > 0.95f || (r < 0.55f) || (dy > 0.2f && std::fabs(dx) < 0.35f))
        return {0, 0, 0, 0};
    return {150, 90, 40, 255};
}

// Blocks standing for the letters of a caption, one pattern per language.
Shader caption(int seed) {
    return [seed](int x, int y, int w, int h) -> Rgba {
        int letters = 8;
        int cell = w / letters;
        int letter = x / cell;
        int inX = x % cell;
        bool gap = inX < cell / 6 || inX >= cell - cell / 6 || y < h / 5 || y >= h - h / 5;
        bool notch = ((letter * 5 + seed) % 3 == 0) && y > h / 2 && inX > cell / 3 && inX < cell * 2 / 3;
        if (gap || notch)
            return {0, 0, 0, 0};
        return {40, 40, std::uint8_t(90 + seed * 40), 255};
    };
}

// A maker's or publisher's mark: a ring, or a square standing on its corner, on white.
Shader legalLogo(bool ring) {
    return [ring](int x, int y, int w, int h) -> Rgba {
        float dx = (float(x) + 0.5f - float(w) / 2) / (float(h) / 2);
        float dy = (float(y) + 0.5f - float(h) / 2) / (float(h) / 2);
        bool inside = ring ? std::fabs(std::sqrt(dx * dx + dy * dy) - 0.6f) < 0.15f
                           : std::fabs(dx) + std::fabs(dy) < 0.7f;
        if (inside)
            return ring ? Rgba{30, 60, 140, 255} : Rgba{170, 40, 40, 255};
        return {255, 255, 255, 255};
    };
}

// One frame of a flame: a soft tongue, yellow at its core and red at its rim, that sways and
// grows with the frame number.
Shader flame(int frame) {
    return [frame](int x, int y, int w, int h) -> Rgba {
        float sway = 0.12f * float(frame % 2 == 0 ? 1 : -1);
        float dx = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f - sway * (float(y) / float(h));
        float dy = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
        float width = (0.55f + 0.05f * float(frame)) * (1.0f - dy) * 0.5f + 0.1f;
        float r = std::fabs(dx) / width;
        if (r >= 1.0f || dy > 0.95f)
            return {0, 0, 0, 0};
        float heat = 1.0f - r;
        return {255, std::uint8_t(80 + 170 * heat), std::uint8_t(40 * heat),
                std::uint8_t(255 * std::sqrt(heat))};
    };
}

// A mission's picture: a landscape band of the mission's own colour over a field, with the
// mission's number as that many small posts, so that every picture differs.
Shader missionPicture(int mission) {
    return [mission](int x, int y, int, int h) -> Rgba {
        std::uint8_t tint = std::uint8_t(40 + mission * 12);
        if (y < h / 2)
            return {tint, std::uint8_t(200 - mission * 8), 230, 255};
        int post = x / 2;
        if (y > h * 3 / 4 && post % 2 == 0 && post / 2 <= mission)
            return {90, 60, 30, 255};
        return {70, std::uint8_t(120 + mission * 5), 60, 255};
    };
}

// A backpack category icon: a disc of the category's colour on clear ground.
Shader categoryIcon(Rgba colour) {
    return [colour](int x, int y, int w, int h) -> Rgba {
        float dx = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f;
        float dy = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
        return dx * dx + dy * dy < 0.8f ? colour : Rgba{0, 0, 0, 0};
    };
}

// The binoculars' mask: black over the whole screen but for two overlapping round lenses, whose
// rims fade over a few pixels. The picture's sides are powers of two, as every texture's must be,
// and it is stretched over a 4:3 screen: the lenses are measured in screen proportions so that
// they show round.
Rgba binocularsMask(int x, int y, int w, int h) {
    const float stretch = float(h) * 4.0f / 3.0f / float(w);
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    float radius = float(h) * 0.42f;
    float nearest = 1e9f;
    for (float cx : {float(w) * 0.34f, float(w) * 0.66f}) {
        const float dx = (px - cx) * stretch, dy = py - float(h) / 2;
        nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
    }
    float edge = std::clamp((nearest - radius) / 3.0f, 0.0f, 1.0f);
    return {0, 0, 0, std::uint8_t(edge * 255.0f + 0.5f)};
}

// A rain drop's ripple: a thin pale ring, clear inside and out, its edges soft.
Rgba rippleRing(int x, int y, int w, int h) {
    const float dx = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f;
    const float dy = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
    const float fromRim = std::fabs(std::sqrt(dx * dx + dy * dy) - 0.8f);
    const float a = std::clamp(1.0f - fromRim / 0.12f, 0.0f, 1.0f);
    return {220, 230, 240, std::uint8_t(a * 200.0f + 0.5f)};
}

// A drop of the hose's stream: a pale blue disc, denser at its middle and clear at its rim.
Rgba waterDrop(int x, int y, int w, int h) {
    const float dx = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f;
    const float dy = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
    const float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
    return {200, 225, 250, std::uint8_t(a * 230.0f + 0.5f)};
}

// White, to be tinted by the node that shows it: a flat fill, or a plate with a darker rim.
Shader whitePlate(bool rim) {
    return [rim](int x, int y, int w, int h) -> Rgba {
        bool edge = rim && (x == 0 || y == 0 || x == w - 1 || y == h - 1);
        return edge ? Rgba{150, 150, 150, 255} : Rgba{255, 255, 255, 255};
    };
}

// The pointer's arrow: white with a dark outline, its tip at the top left.
Rgba cursorArrow(int x, int y, int, int) {
    auto inside = [](int px, int py) {
        return px >= 0 && py >= 0 && px <= py && px + py / 2 <= 12 && py < 15;
    };
    if (inside(x, y))
        return inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1)
                   ? Rgba{255, 255, 255, 255}
                   : Rgba{20, 20, 20, 255};
    return {0, 0, 0, 0};
}

// The camera's steering-impossible icon: a white camera with a dark outline, crossed out in red, on
// clear ground; the game camera tints and fades it.
Rgba cameraIcon(int x, int y, int w, int h) {
    float u = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f;
    float v = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
    if (std::fabs(u + v) < 0.14f && std::fabs(u) < 0.85f)
        return {210, 30, 30, 255};
    float lensU = u - 0.02f, lensV = v - 0.08f;
    float lens = std::sqrt(lensU * lensU + lensV * lensV);
    bool body = std::fabs(u) < 0.75f && v > -0.4f && v < 0.6f;
    bool hump = std::fabs(u + 0.3f) < 0.2f && v > -0.6f && v <= -0.4f;
    if (!body && !hump)
        return {0, 0, 0, 0};
    bool rim = std::fabs(u) > 0.65f || v < -0.3f || v > 0.5f || hump || (lens > 0.24f && lens < 0.34f);
    return rim ? Rgba{25, 25, 25, 255} : Rgba{245, 245, 245, 255};
}

// A turret's sight: a ring with a cross whose arms stop short of the centre, and a dot in it, in
// white with a dark rim on clear ground.
Rgba sightPicture(int x, int y, int w, int h) {
    const float u = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f;
    const float v = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
    const float r = std::sqrt(u * u + v * v);
    const auto mark = [&](float grow) {
        const bool ring = std::fabs(r - 0.7f) < 0.05f + grow;
        const bool arm = (std::fabs(u) < 0.035f + grow || std::fabs(v) < 0.035f + grow) && r > 0.25f - grow &&
                         r < 0.95f + grow;
        return ring || arm || r < 0.07f + grow;
    };
    if (mark(0.0f))
        return {255, 255, 255, 255};
    if (mark(0.05f))
        return {20, 20, 20, 200};
    return {0, 0, 0, 0};
}

// One slice of a nine-slice frame, row r and column k (0 top or left, 2 bottom or right): a fill
// inside a rounded rim; the corners round the rim about the inner corner, the edges run it along
// their outer side and the centre is fill alone.
struct FrameStyle {
    Rgba fill, rim;
    // The rim fades inwards (a glow) instead of ending sharply.
    bool glow;
};

Shader frameSlice(int r, int k, FrameStyle style) {
    return [r, k, style](int x, int y, int w, int h) -> Rgba {
        const float ox = k == 0 ? float(w - 1 - x) : k == 2 ? float(x) : -1.0f;
        const float oy = r == 0 ? float(h - 1 - y) : r == 2 ? float(y) : -1.0f;
        const float d = ox >= 0.0f && oy >= 0.0f ? std::sqrt(ox * ox + oy * oy) : std::max({ox, oy, 0.0f});
        const float outer = float(w) - 1.5f;
        if (d > outer)
            return {0, 0, 0, 0};
        if (style.glow) {
            const float t = std::clamp((d - outer * 0.5f) / (outer * 0.5f), 0.0f, 1.0f);
            return {style.rim.r, style.rim.g, style.rim.b, std::uint8_t(float(style.rim.a) * t)};
        }
        return d > outer - 3.0f ? style.rim : style.fill;
    };
}

// The frame's inner overlays: a white colour mask and a soft woven pattern that tiles.
Rgba frameColorMask(int, int, int, int) {
    return {255, 255, 255, 96};
}

Rgba framePattern(int x, int y, int w, int h) {
    const bool warp = ((x * 4 / w) + (y * 4 / h)) % 2 == 0;
    const int shade = warp ? 70 + (y % 8) * 4 : 50 + (x % 8) * 4;
    return {std::uint8_t(shade + 30), std::uint8_t(shade + 15), std::uint8_t(shade), 160};
}

// A button face with rounded ends (its ends are the texture-cut slices): a vertical gradient
// between two colours inside a one-pixel rim.
Shader buttonFace(Rgba top, Rgba bottom, Rgba rim) {
    return [top, bottom, rim](int x, int y, int w, int h) -> Rgba {
        const float radius = float(h) / 2.0f;
        const float cx = std::clamp(float(x) + 0.5f, radius, float(w) - radius);
        const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - radius;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d > radius)
            return {0, 0, 0, 0};
        if (d > radius - 1.5f)
            return rim;
        return {mix(top.r, bottom.r, y, h), mix(top.g, bottom.g, y, h), mix(top.b, bottom.b, y, h), 255};
    };
}

// A gauge's fill: green to yellow to red from left to right, lighter along its top.
Rgba gaugeBar(int x, int y, int w, int h) {
    const int half = w / 2;
    const std::uint8_t red = x < half ? mix(40, 230, x, half) : 230;
    const std::uint8_t green = x < half ? 200 : mix(200, 40, x - half, w - half);
    const std::uint8_t light = y < h / 3 ? 40 : 0;
    return {std::uint8_t(std::min(255, red + light)), std::uint8_t(std::min(255, green + light)), light, 255};
}

bool write(const std::filesystem::path& folder, const char* name, int w, int h, const Shader& shader) {
    std::filesystem::path path = folder / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::vector<std::uint8_t> pixels = paint(w, h, shader);
    ImageView view;
    view.width = w;
    view.height = h;
    view.format = ImageFormat::RGBA8;
    view.pixels = pixels.data();
    if (path.extension() == ".bmp")
        bmpSaveFile(path.string().c_str(), view);
    else
        tgaSave(path.string().c_str(), view);
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "picture_gen: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

// A medal: a disc of the metal with a lighter rim and a ribbon above it; no medal is a grey ring.
Shader medal(Rgba metal, bool won) {
    return [metal, won](int x, int y, int w, int h) -> Rgba {
        float dx = (float(x) + 0.5f - float(w) / 2) / (float(w) / 2);
        float dy = (float(y) + 0.5f - float(h) * 0.6f) / (float(h) * 0.4f);
        float r = std::sqrt(dx * dx + dy * dy);
        if (won && y < h / 4 && std::fabs(dx) < 0.3f)
            return {200, 40, 40, 255};
        if (r > 1.0f || (!won && r < 0.75f))
            return {0, 0, 0, 0};
        if (!won)
            return {120, 120, 120, 255};
        auto light = [](std::uint8_t c) { return std::uint8_t(std::min(255, c + 50)); };
        if (r > 0.8f)
            return {light(metal.r), light(metal.g), light(metal.b), 255};
        return metal;
    };
}

// The medals of the contest screens and the result board.
bool writeContestPictures(const std::filesystem::path& media) {
    return write(media, "ui/hud/medals/gold.tga", 32, 32, medal({234, 200, 40, 255}, true)) &&
           write(media, "ui/hud/medals/silver.tga", 32, 32, medal({190, 195, 210, 255}, true)) &&
           write(media, "ui/hud/medals/bronze.tga", 32, 32, medal({166, 110, 60, 255}, true)) &&
           write(media, "ui/loadgame/no_medal.tga", 32, 32, medal({0, 0, 0, 255}, false));
}

// The infobox's and the load-game screen's pictures: option plates and the highlight glow, the
// slot rows, separator lines, the selection marker, medals and the two buttons.
Shader disc(Rgba colour, Rgba rim) {
    return [colour, rim](int x, int y, int w, int h) -> Rgba {
        float dx = (float(x) + 0.5f - float(w) / 2) / (float(w) / 2);
        float dy = (float(y) + 0.5f - float(h) / 2) / (float(h) / 2);
        float r = std::sqrt(dx * dx + dy * dy);
        if (r > 0.95f)
            return {0, 0, 0, 0};
        return r > 0.75f ? rim : colour;
    };
}

Rgba glow(int x, int y, int w, int h) {
    float dx = (float(x) + 0.5f - float(w) / 2) / (float(w) / 2);
    float dy = (float(y) + 0.5f - float(h) / 2) / (float(h) / 2);
    float r = std::min(1.0f, std::sqrt(dx * dx * 0.6f + dy * dy));
    return {255, 240, 170, std::uint8_t(200.0f * (1.0f - r))};
}

Shader plate(Rgba top, Rgba bottom) {
    return [top, bottom](int, int y, int, int h) -> Rgba {
        return {mix(top.r, bottom.r, y, h), mix(top.g, bottom.g, y, h), mix(top.b, bottom.b, y, h),
                mix(top.a, bottom.a, y, h)};
    };
}

Rgba okButton(int x, int y, int w, int h) {
    Rgba base = disc({70, 150, 70, 255}, {30, 80, 30, 255})(x, y, w, h);
    // A tick across the middle.
    int u = x * 16 / w, v = y * 16 / h;
    bool tick = (u >= 3 && u <= 6 && v == u + 4) || (u >= 6 && u <= 12 && v == 16 - u);
    return base.a != 0 && tick ? Rgba{255, 255, 255, 255} : base;
}

Rgba backButton(int x, int y, int w, int h) {
    Rgba base = disc({150, 70, 60, 255}, {80, 30, 30, 255})(x, y, w, h);
    // An arrow pointing left.
    int u = x * 16 / w, v = y * 16 / h;
    bool arrow =
        (v == 8 && u >= 4 && u <= 12) || (u >= 4 && u <= 8 && (v == 8 - (u - 4) || v == 8 + (u - 4)));
    return base.a != 0 && arrow ? Rgba{255, 255, 255, 255} : base;
}

bool writeScreenPictures(const std::filesystem::path& media) {
    const Rgba white{255, 255, 255, 255};
    const struct {
        const char* name;
        int w, h;
        Shader shader;
    } pictures[] = {
        {"ui/menu/option.tga", 64, 16, plate({90, 80, 60, 200}, {60, 50, 40, 200})},
        {"ui/menu/option_gora.tga", 64, 8, plate({110, 100, 80, 200}, {90, 80, 60, 200})},
        {"ui/menu/option_dol.tga", 64, 8, plate({60, 50, 40, 200}, {40, 30, 20, 200})},
        {"ui/menu/option_kwadrat.tga", 16, 16, plate({90, 80, 60, 200}, {60, 50, 40, 200})},
        {"ui/menu/option_selected.tga", 64, 16, plate({220, 180, 90, 230}, {180, 130, 50, 230})},
        {"ui/menu/option_selected_gora.tga", 64, 8, plate({240, 210, 120, 230}, {220, 180, 90, 230})},
        {"ui/menu/option_selected_dol.tga", 64, 8, plate({180, 130, 50, 230}, {140, 100, 30, 230})},
        {"ui/menu/selection.tga", 64, 16, glow},
        {"ui/menu/shadow_option_selected.tga", 64, 16, plate({0, 0, 0, 90}, {0, 0, 0, 90})},
        {"ui/menu/shadow_option_selected_gora.tga", 64, 8, plate({0, 0, 0, 40}, {0, 0, 0, 90})},
        {"ui/menu/shadow_option_selected_dol.tga", 64, 8, plate({0, 0, 0, 90}, {0, 0, 0, 40})},
        {"ui/infobox/enlightenment.tga", 64, 32, glow},
        {"ui/loadgame/white_line_v.tga", 64, 4, plate(white, white)},
        {"ui/loadgame/white_line.tga", 4, 64, plate(white, white)},
        {"ui/loadgame/selekcja.tga", 64, 16, glow},
        {"ui/loadgame/kropka.tga", 16, 16, disc({250, 220, 90, 255}, {180, 130, 40, 255})},
        {"ui/loadgame/tlo1_slot.tga", 64, 16, plate({70, 60, 90, 180}, {50, 40, 70, 180})},
        {"ui/loadgame/tlo2_slot.tga", 64, 16, plate({90, 80, 110, 180}, {70, 60, 90, 180})},
        {"ui/loadgame/ok_button.tga", 32, 32, okButton},
        {"ui/loadgame/back.tga", 32, 32, backButton},
        {"ui/loadgame/medal_gold.tga", 16, 16, disc({240, 200, 60, 255}, {170, 130, 20, 255})},
        {"ui/loadgame/medal_silver.tga", 16, 16, disc({210, 210, 220, 255}, {140, 140, 150, 255})},
        {"ui/loadgame/medal_brown.tga", 16, 16, disc({190, 120, 60, 255}, {120, 70, 30, 255})},
    };
    for (const auto& p : pictures)
        if (!write(media, p.name, p.w, p.h, p.shader))
            return false;
    return true;
}

// The radar's pictures: the contest maps of the hub (2:1), their black backdrop, the stand-in for
// a level without a map, the disc mask, the player's arrow, and contest01's top-down map. contest01 spans x
// -2000 to 2000 and y -29000 to 3000 (its misc.ini corners); the picture's top row is the largest y.
bool writeRadarPictures(const std::filesystem::path& media) {
    bool ok = true;
    for (int i = 0; i < 8 && ok; ++i)
        ok = write(media, ("ui/hub/maps/map" + std::to_string(i) + ".tga").c_str(), 64, 32,
                   [i](int x, int y, int w, int h) -> Rgba {
                       // A meadow with a sand ring whose place moves from map to map.
                       const int cx = w * (2 + i % 4) / 7, cy = h * (1 + i / 4) / 3;
                       const int d2 = (x - cx) * (x - cx) + 4 * (y - cy) * (y - cy);
                       if (d2 > 20 && d2 < 48)
                           return {210, 180, 120, 255};
                       return {std::uint8_t(60 + 12 * i), std::uint8_t(140 - 6 * i), 70, 255};
                   });
    ok = ok && write(media, "ui/hub/maps/black_background.tga", 8, 8, [](int, int, int, int) -> Rgba {
             return {0, 0, 0, 255};
         });
    ok = ok && write(media, "ui/radar/placeholder.tga", 64, 64, [](int x, int y, int, int) -> Rgba {
             return ((x / 8 + y / 8) % 2) != 0 ? Rgba{90, 90, 90, 255} : Rgba{120, 120, 120, 255};
         });
    ok = ok && write(media, "ui/radar/radar_alpha.tga", 64, 64, [](int x, int y, int w, int h) -> Rgba {
             // Opaque inside the disc, a two-pixel soft rim, clear outside.
             const float dx = float(x) + 0.5f - float(w) / 2.0f, dy = float(y) + 0.5f - float(h) / 2.0f;
             const float edge = float(w) / 2.0f - std::sqrt(dx * dx + dy * dy);
             const float a = std::clamp(edge / 2.0f, 0.0f, 1.0f);
             return {255, 255, 255, std::uint8_t(a * 255.0f)};
         });
    ok = ok && write(media, "ui/radar/point.tga", 16, 16, [](int x, int y, int w, int h) -> Rgba {
             // The player's arrow, pointing up.
             const int half = (y + 1) * w / (2 * h);
             const bool inside = std::abs(2 * x + 1 - w) <= 2 * half;
             return inside ? Rgba{255, 255, 255, 255} : Rgba{255, 255, 255, 0};
         });
    ok = ok && write(media, "levels/contest01/map.tga", 64, 512, [](int x, int y, int w, int h) -> Rgba {
             const float wx = -2000.0f + (float(x) + 0.5f) * 4000.0f / float(w);
             const float wy = 3000.0f - (float(y) + 0.5f) * 32000.0f / float(h);
             for (float obstacle : {0.0f, -2000.0f, -3000.0f, -5500.0f, -8000.0f, -10500.0f, -11500.0f,
                                    -14000.0f, -16500.0f, -19000.0f, -22450.0f})
                 if (std::fabs(wy - obstacle) < 70.0f && std::fabs(wx) < 160.0f)
                     return {230, 230, 220, 255};
             if (std::fabs(wx) < 400.0f && wy > -24700.0f && wy < 1800.0f)
                 return {205, 180, 130, 255};
             return {100, 155, 75, 255};
         });
    return ok;
}

// The customisation banks' texture layers (64 x 64, "_sa" companions where a layer has one): whole
// skins and coats, layers opaque only where they paint (hair, a badge and a blaze worth cropping,
// the horse's saddles), the rider's saddle leather with a dark rim, and a grey shade that a multiply
// layer darkens with.
bool writeCustomisationLayers(const std::filesystem::path& media) {
    const auto solid = [](Rgba c) { return Shader([c](int, int, int, int) { return c; }); };
    const auto band = [](Rgba c, int y0, int y1) {
        return Shader([=](int, int y, int, int) { return y >= y0 && y < y1 ? c : Rgba{0, 0, 0, 0}; });
    };
    const auto patch = [](Rgba c, int x0, int x1, int y0, int y1) {
        return Shader([=](int x, int y, int, int) {
            return x >= x0 && x <= x1 && y >= y0 && y <= y1 ? c : Rgba{0, 0, 0, 0};
        });
    };
    const Shader stripes = [](int, int y, int, int) {
        return (y / 4) % 2 ? Rgba{240, 240, 240, 255} : Rgba{40, 90, 200, 255};
    };
    const Shader stripesAlpha = [](int x, int, int w, int) {
        return Rgba{255, 255, 255, std::uint8_t(x < w / 2 ? 255 : 60)};
    };
    const Shader shade = [](int x, int, int w, int) {
        return Rgba{mix(255, 120, x, w), mix(255, 120, x, w), mix(255, 120, x, w), 255};
    };
    const Shader saddle = [](int x, int y, int w, int h) -> Rgba {
        const bool rim = x < 6 || y < 6 || x >= w - 6 || y >= h - 6;
        return rim ? Rgba{70, 40, 20, 255} : Rgba{170, 105, 55, 255};
    };
    const std::string girl = "characters/Girl_avatar/_customization/";
    const std::string boy = "characters/Boy_avatar/_customization/";
    const std::string horse = "characters/Dovid/_customization/";
    const struct {
        std::string name;
        Shader shader;
    } layers[] = {
        {girl + "skin.tga", solid({230, 190, 160, 255})},
        {girl + "hair.tga", band({120, 70, 30, 255}, 0, 20)},
        {girl + "shirt.tga", stripes},
        {girl + "shirt_sa.tga", stripesAlpha},
        {girl + "badge.tga", patch({250, 210, 40, 255}, 20, 30, 36, 44)},
        {girl + "shade.tga", shade},
        {girl + "saddle.tga", saddle},
        {boy + "skin.tga", solid({210, 170, 140, 255})},
        {boy + "hair.tga", band({40, 30, 20, 255}, 0, 16)},
        {horse + "coat.tga", solid({150, 90, 50, 255})},
        {horse + "blaze.tga", patch({250, 250, 250, 255}, 28, 35, 2, 20)},
        {horse + "leather.tga", patch({160, 100, 60, 255}, 8, 55, 24, 40)},
        {horse + "western.tga", patch({190, 140, 80, 255}, 4, 59, 20, 44)},
    };
    for (const auto& layer : layers)
        if (!write(media, layer.name.c_str(), 64, 64, layer.shader))
            return false;
    return true;
}

// The start menu's pictures: a tall evening picture behind the column and two banner logos; the
// entries' highlight glow is the screens' "ui/menu/selection.tga".
bool writeStartMenuPictures(const std::filesystem::path& media) {
    const Shader banner = [](int x, int y, int w, int h) -> Rgba {
        const bool rim = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
        const bool stripe = (x / 8 + y / 8) % 2 == 0;
        if (rim)
            return {90, 50, 20, 255};
        return stripe ? Rgba{230, 190, 90, 255} : Rgba{200, 140, 60, 255};
    };
    return write(media, "ui/startmenu/tlo_menu.tga", 64, 128, levelPicture) &&
           write(media, "ui/startmenu/quv_logo.tga", 128, 64, banner) &&
           write(media, "ui/startmenu/sel_vrin_logo.tga", 128, 64, logo);
}

// The contest choice's carousel arrows: a light triangle pointing left or right on a clear ground.
bool writeContestChoicePictures(const std::filesystem::path& media) {
    auto arrow = [](bool right) {
        return [right](int x, int y, int w, int h) -> Rgba {
            const int across = right ? x : w - 1 - x;
            const int half = std::abs(2 * y - (h - 1));
            if (across >= w / 8 && across < w - w / 8 &&
                half * (w - w / 4) <= (w - w / 8 - across) * (h - h / 4))
                return {240, 230, 200, 255};
            return {0, 0, 0, 0};
        };
    };
    return write(media, "ui/startmenu/left.tga", 32, 32, arrow(false)) &&
           write(media, "ui/startmenu/right.tga", 32, 32, arrow(true));
}

// The dressage figures' symbols: a light sign on a dark round plate. An arrow points along
// (dx, dy) in picture coordinates (y down), or both ways along that axis; a turn is a ring with one
// head at its top; the answers are a green plate with a light ring and a red one with a cross.
enum class DressageSign { ARROW, BOTH_WAYS, TURN, SUCCESS, FAIL };

Shader dressageIcon(DressageSign sign, int dx, int dy) {
    return [=](int x, int y, int w, int h) -> Rgba {
        const float u = float(2 * x + 1) / float(w) - 1.0f;
        const float v = float(2 * y + 1) / float(h) - 1.0f;
        const float r = std::hypot(u, v);
        if (r > 0.95f)
            return {0, 0, 0, 0};
        const Rgba light{245, 240, 220, 255};
        if (sign == DressageSign::SUCCESS)
            return r > 0.5f && r < 0.7f ? light : Rgba{40, 150, 60, 220};
        if (sign == DressageSign::FAIL)
            return r < 0.7f && (std::abs(u - v) < 0.2f || std::abs(u + v) < 0.2f) ? light
                                                                                  : Rgba{170, 40, 40, 220};
        const Rgba plate{30, 40, 70, 200};
        if (sign == DressageSign::TURN) {
            // The head sits on the ring's top and points the way of the turn (dx).
            const float along = u * float(dx);
            const float across = std::abs(v + 0.52f);
            if (along > -0.1f && along < 0.3f && across < (0.3f - along) * 1.1f)
                return light;
            return r > 0.42f && r < 0.62f && !(v < 0.0f && std::abs(u) < 0.1f) ? light : plate;
        }
        float along = u * float(dx) + v * float(dy);
        const float across = std::abs(-u * float(dy) + v * float(dx));
        if (sign == DressageSign::BOTH_WAYS)
            along = std::abs(along);
        const bool shaft = along > -0.6f && along < 0.15f && across < 0.12f;
        const bool head = along >= 0.15f && along < 0.7f && across < (0.7f - along) * 0.9f;
        return shaft || head ? light : plate;
    };
}

// Every mode's symbols, each a picture of its own beside its image list (the lists are media).
bool writeDressagePictures(const std::filesystem::path& media) {
    using S = DressageSign;
    const struct {
        const char* name;
        DressageSign sign;
        int dx, dy;
    } icons[] = {
        {"pc/left/left.tga", S::ARROW, -1, 0},
        {"pc/right/right.tga", S::ARROW, 1, 0},
        {"pc/up/up.tga", S::ARROW, 0, -1},
        {"pc/down/down.tga", S::ARROW, 0, 1},
        {"galka_krecenie_ps2/rotate_left.tga", S::TURN, -1, 0},
        {"galka_krecenie_ps2/rotate_right.tga", S::TURN, 1, 0},
        {"Galka_boki_ps2/moveLeftRight.tga", S::BOTH_WAYS, 1, 0},
        {"Galka_przod_tyl_ps2/moveUpDown.tga", S::BOTH_WAYS, 0, 1},
        {"galka_krecenie/rotate_left.tga", S::TURN, -1, 0},
        {"galka_krecenie/rotate_right.tga", S::TURN, 1, 0},
        {"Galka_boki/moveLeftRight.tga", S::BOTH_WAYS, 1, 0},
        {"Galka_przod_tyl/moveUpDown.tga", S::BOTH_WAYS, 0, 1},
        {"wii/gora.tga", S::ARROW, 0, -1},
        {"wii/dol.tga", S::ARROW, 0, 1},
        {"wii/lewo.tga", S::ARROW, -1, 0},
        {"wii/prawo.tga", S::ARROW, 1, 0},
        {"success/success.tga", S::SUCCESS, 0, 0},
        {"fail/fail.tga", S::FAIL, 0, 0},
    };
    bool ok = true;
    for (const auto& icon : icons)
        ok = ok && write(media, ("ui/hud/dressage/Events/" + std::string(icon.name)).c_str(), 64, 64,
                         dressageIcon(icon.sign, icon.dx, icon.dy));
    return ok;
}

// The sample notes page's paper: warm cream with faint ruled lines and a margin, a little darker
// at the edges, so that a folded page's front, back and the page under it read apart.
Rgba bookPaper(int x, int y, int w, int h) {
    const int edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
    const int shade = edge < 2 ? 24 : (edge < 4 ? 10 : 0);
    if (y > h / 8 && y % 8 == 0)
        return {std::uint8_t(200 - shade), std::uint8_t(205 - shade), std::uint8_t(220 - shade), 255};
    if (x == w / 8)
        return {std::uint8_t(220 - shade), std::uint8_t(170 - shade), std::uint8_t(160 - shade), 255};
    return {std::uint8_t(246 - shade), std::uint8_t(238 - shade), std::uint8_t(214 - shade), 255};
}

// The book's page material marks the half of the spread a turning page has left in depth only:
// clear white.
Rgba bookPageMark(int, int, int, int) {
    return {255, 255, 255, 0};
}

// The book's shadow colour: black throughout, for the shadows take their opacity from their mask
// and their vertices.
Rgba bookShadow(int, int, int, int) {
    return {0, 0, 0, 255};
}

// The shadows' opacity mask: opaque, with clean (unfaded) edges; a shadow's fall-off across its
// width is carried by its own vertices.
Rgba bookShadowMask(int, int, int, int) {
    return {255, 255, 255, 255};
}

bool writeBookPictures(const std::filesystem::path& media) {
    return write(media, "ui/quiz/material.tga", 8, 8, bookPageMark) &&
           write(media, "ui/test/notes_paper.tga", 64, 64, bookPaper) &&
           write(media, "ui/quiz/shadow.tga", 8, 8, bookShadow) &&
           write(media, "ui/quiz/notes_alpha_clean.tga", 8, 8, bookShadowMask);
}

// The options screen's row plate: a dark track with a lighter groove along its middle.
Rgba optionsRow(int, int y, int, int h) {
    const int mid = h / 2;
    if (y >= mid - h / 8 && y <= mid + h / 8)
        return {150, 160, 180, 255};
    return {30, 40, 60, 200};
}

// A slider's knob: a disc of its own colour with a light rim.
Shader sliderKnob(Rgba colour) {
    return [colour](int x, int y, int w, int h) -> Rgba {
        const float dx = (float(x) + 0.5f - float(w) / 2) / (float(w) / 2);
        const float dy = (float(y) + 0.5f - float(h) / 2) / (float(h) / 2);
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r > 1.0f)
            return {0, 0, 0, 0};
        return r > 0.8f ? Rgba{240, 240, 240, 255} : colour;
    };
}

// The cross menu's press button: a round face with a mark on its left half (the mouse's left
// button) or in its middle (the action button); the disabled faces are grey.
Shader pressButton(bool mouse, bool enabled) {
    return [mouse, enabled](int x, int y, int w, int h) -> Rgba {
        const float dx = (float(x) + 0.5f - float(w) / 2) / (float(w) / 2);
        const float dy = (float(y) + 0.5f - float(h) / 2) / (float(h) / 2);
        if (dx * dx + dy * dy > 1.0f)
            return {0, 0, 0, 0};
        const bool mark = mouse ? (dx < 0.0f && dy < 0.0f) : (dx * dx + dy * dy < 0.3f);
        if (mark)
            return enabled ? Rgba{250, 210, 60, 255} : Rgba{150, 150, 150, 255};
        return enabled ? Rgba{50, 70, 130, 255} : Rgba{90, 90, 90, 255};
    };
}

// An actor's energy bar: a fill from red to green, and its frame: a clear middle in a gold rim.
Rgba energyBar(int x, int, int w, int) {
    return {mix(220, 40, x, w), mix(40, 210, x, w), 40, 255};
}

Rgba energyFrame(int x, int y, int w, int h) {
    const bool rim = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
    return rim ? Rgba{220, 180, 60, 255} : Rgba{0, 0, 0, 0};
}

bool writeOptionsAndMenuPictures(const std::filesystem::path& media) {
    const Rgba knobs[] = {{200, 80, 60, 255}, {60, 160, 80, 255}, {70, 110, 200, 255}, {190, 170, 60, 255}};
    bool ok = write(media, "ui/options/background.tga", 128, 16, optionsRow);
    for (int i = 0; i < 4 && ok; ++i)
        ok = write(media, ("ui/options/slider" + std::to_string(i) + ".tga").c_str(), 16, 16,
                   sliderKnob(knobs[i]));
    return ok && write(media, "ui/crossMenu/LMB.tga", 32, 32, pressButton(true, true)) &&
           write(media, "ui/crossMenu/LMB_disabled.tga", 32, 32, pressButton(true, false)) &&
           write(media, "ui/crossMenu/actionButton.tga", 32, 32, pressButton(false, true)) &&
           write(media, "ui/crossMenu/actionButton_disabled.tga", 32, 32, pressButton(false, false)) &&
           write(media, "menu/UserInterface/AuraEnergy/pasek-aura.tga", 64, 8, energyBar) &&
           write(media, "menu/UserInterface/AuraEnergy/powerbarramka.tga", 64, 8, energyFrame);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_gen <media folder>\n");
        return 2;
    }
    std::filesystem::path media(argv[1]);
    bool ok = write(media, "ui/loading/background.tga", 64, 64, background) &&
              write(media, "ui/loading/loadingLevel.bmp", 128, 64, levelPicture) &&
              write(media, "ui/loading/loc/en/logo.tga", 64, 64, logo) &&
              write(media, "ui/loading/loc/en/loading_text.tga", 128, 32, caption(0)) &&
              write(media, "ui/loading/loc/de/loading_text.tga", 128, 32, caption(1)) &&
              write(media, "ui/legal/publisherLogo.bmp", 256, 128, legalLogo(true)) &&
              write(media, "ui/legal/velkLogo.bmp", 256, 128, legalLogo(false)) &&
              write(media, "ui/gadgets/white.tga", 8, 8, whitePlate(false)) &&
              write(media, "ui/test/button.tga", 64, 16, whitePlate(true)) &&
              write(media, "ui/cursor.tga", 16, 16, cursorArrow);
    for (int frame = 0; frame < 4 && ok; ++frame)
        ok = write(media, ("levels/draw01/flame" + std::to_string(frame) + ".tga").c_str(), 32, 32,
                   flame(frame));
    for (int mission = 0; mission < 16 && ok; ++mission)
        ok = write(media, ("ui/missionSelect/pictures/" + std::to_string(mission) + ".tga").c_str(), 32, 16,
                   missionPicture(mission));
    // The binoculars' overlay mask.
    ok = ok && write(media, "objects/binoculars/binoculars.tga", 128, 128, binocularsMask);
    // The ripple of the rain's drop splashes.
    ok = ok && write(media, "fx/rain/ripple.tga", 32, 32, rippleRing);
    // The drops of the hose's stream.
    ok = ok && write(media, "particle/textures/szlauf_woda_01.tga", 16, 16, waterDrop);
    const struct {
        const char* name;
        Rgba colour;
    } icons[] = {{"championship", {200, 160, 40, 255}},
                 {"crosscountry", {60, 140, 60, 255}},
                 {"dressage", {120, 60, 160, 255}},
                 {"jumping", {40, 90, 180, 255}}};
    for (const auto& icon : icons)
        ok = ok && write(media, ("ui/backpack/" + std::string(icon.name) + ".tga").c_str(), 16, 16,
                         categoryIcon(icon.colour));
    // The girl avatar's part icons on the top customisation screen.
    const struct {
        const char* part;
        Rgba colour;
    } parts[] = {{"Body", {230, 190, 160, 255}},
                 {"Hair", {120, 70, 30, 255}},
                 {"Shirt", {40, 90, 200, 255}},
                 {"Saddle", {160, 100, 60, 255}}};
    for (const auto& part : parts)
        ok = ok && write(media, ("ui/customizator/Girl_avatar/" + std::string(part.part) + ".tga").c_str(),
                         16, 16, categoryIcon(part.colour));
    ok = ok && write(media, "misc/camera.tga", 32, 32, cameraIcon);
    // The grass scatter's colour key: one 10 x 10 cell per line of "objects/px_scatter.TXT", in its
    // order (the grass, a poppy, a daisy).
    ok = ok && write(media, "objects/px_scatter.tga", 30, 10, [](int x, int, int, int) {
             const Rgba keys[3] = {{40, 170, 40, 255}, {220, 30, 30, 255}, {230, 220, 40, 255}};
             return keys[x / 10];
         });
    // The trees' painted shadow: light above, darker towards the ground and the middle.
    ok = ok && write(media, "objects/drzewo/shadow.tga", 32, 32, [](int x, int y, int w, int h) {
             const int across = std::abs(2 * x - w) * 40 / w;
             const std::uint8_t light = std::uint8_t(std::min(255, 120 + 100 * (h - y) / h + across));
             return Rgba{light, light, light, 255};
         });
    ok = ok && write(media, "menu/interfejs3/celownik.tga", 64, 64, sightPicture);
    // The electric strips' glow: white along the strip's middle, blue towards its edges, black
    // (nothing, when added) at them.
    for (const char* name : {"misc/shaft.bmp", "particle/textures/shaft.bmp"})
        ok = ok && write(media, name, 64, 16, [](int, int y, int, int h) {
                 const float across = std::abs((float(y) + 0.5f) / float(h) * 2.0f - 1.0f);
                 const float glow = std::max(0.0f, 1.0f - across);
                 const float core = glow * glow * glow;
                 auto channel = [](float value) { return std::uint8_t(std::min(255.0f, value * 255.0f)); };
                 return Rgba{channel(0.3f * glow + 0.7f * core), channel(0.5f * glow + 0.5f * core),
                             channel(glow), 255};
             });
    // The cannon's target marker: a yellow square frame on clear ground.
    ok = ok &&
         write(media, "menu/UserInterface/cannonCursor_frame.tga", 32, 32, [](int x, int y, int w, int h) {
             const bool edge = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
             return edge ? Rgba{255, 220, 40, 255} : Rgba{0, 0, 0, 0};
         });
    // The tip box of the story level: a portrait (a face on blue) and the box's three pieces.
    ok = ok && write(media, "menu/UserInterface/hint/samFishorHead.tga", 32, 32, [](int x, int y, int, int) {
             const int dx = x - 16, dy = y - 16;
             return dx * dx + dy * dy < 100 ? Rgba{230, 190, 150, 255} : Rgba{40, 60, 120, 255};
         });
    for (const char* piece : {"left", "center", "right"})
        ok = ok && write(media, ("menu/UserInterface/hint/" + std::string(piece) + ".tga").c_str(), 16, 16,
                         [](int, int, int, int) {
                             return Rgba{20, 30, 60, 200};
                         });
    // The code-built frames: "frame" (with its pattern), "frame2" and the flash laid over both.
    const struct {
        const char* folder;
        FrameStyle style;
    } frames[] = {{"ui/frame/", {{40, 30, 20, 200}, {200, 160, 60, 255}, false}},
                  {"ui/frame2/", {{30, 40, 60, 220}, {220, 220, 230, 255}, false}},
                  {"ui/frame_flash/", {{0, 0, 0, 0}, {255, 255, 240, 255}, true}}};
    for (const auto& frame : frames) {
        for (int r = 0; r < 3 && ok; ++r)
            for (int k = 0; k < 3 && ok; ++k)
                ok = write(
                    media,
                    (std::string(frame.folder) + std::to_string(r) + std::to_string(k) + ".tga").c_str(), 16,
                    16, frameSlice(r, k, frame.style));
        ok = ok && write(media, (std::string(frame.folder) + "colorMask.tga").c_str(), 8, 8, frameColorMask);
    }
    ok = ok && write(media, "ui/frame/pattern.tga", 32, 32, framePattern) &&
         write(media, "ui/button/normal.tga", 128, 32,
               buttonFace({90, 120, 180, 255}, {40, 60, 110, 255}, {20, 30, 60, 255})) &&
         write(media, "ui/button/pressed.tga", 128, 32,
               buttonFace({40, 60, 110, 255}, {90, 120, 180, 255}, {20, 30, 60, 255})) &&
         write(media, "ui/button/selected.tga", 128, 32,
               buttonFace({240, 200, 90, 255}, {180, 120, 40, 255}, {90, 60, 20, 255})) &&
         write(media, "ui/gauge/bar.tga", 64, 16, gaugeBar);
    ok = ok && writeContestPictures(media);

    ok = ok && writeScreenPictures(media);

    ok = ok && writeRadarPictures(media);

    ok = ok && writeStartMenuPictures(media);

    ok = ok && writeCustomisationLayers(media);

    ok = ok && writeContestChoicePictures(media);

    ok = ok && writeDressagePictures(media);

    ok = ok && writeBookPictures(media);

    ok = ok && writeOptionsAndMenuPictures(media);
    return ok ? 0 : 1;
}
