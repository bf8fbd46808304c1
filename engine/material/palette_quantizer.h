// ePaletteQuantizer: reduces 32-bit pixels (bytes R, G, B, A) to at most a given number of palette
// colours by median cut in RGBA space and maps every pixel to the nearest palette entry through
// the tree of the cuts, spreading a third of the Floyd-Steinberg error in R, G and B unless
// noDither is on. A picture with no more distinct colours than the maximum is mapped without
// loss. The result (one index byte per pixel and 256 entries of R, G, B, A) stays in the
// quantiser until the next run or its destruction. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class ePaletteQuantizer {
public:
    static constexpr int MAX_COLOURS = 256;

    // A process-wide switch: while on, no error is diffused (the font code turns it on around its
    // conversions).
    static bool noDither() noexcept;
    static void setNoDither(bool on) noexcept;

    ePaletteQuantizer();

    // width x height pixels, rows one after another; maxColours from 1 to 256.
    void quantize(const std::uint8_t* pixels, int width, int height, int maxColours);

    const std::uint8_t* indices() const noexcept { return _indices.data(); }
    // 1024 bytes: entries of R, G, B, A; those past the colour count are zero.
    const std::uint8_t* palette() const noexcept { return _palette; }
    int colourCount() const noexcept { return int(_boxes.size()); }

private:
    struct Colour {
        std::uint32_t rgba;
        std::uint32_t count;
    };
    struct Box {
        int first;
        int end;
        std::uint32_t pixels;
        std::uint8_t min[4];
        std::uint8_t max[4];
        // Product of (max - min + 1) over the channels; a product that wraps to 0 counts as
        // the largest.
        std::uint32_t volume;
        std::uint16_t splits;
        int radius;
        int leaf;
    };
    // Inner nodes hold a channel and a split value; leaves (channel < 0) a box.
    struct Node {
        int channel;
        int value;
        int upper;
        int lower;
        int box;
    };

    void buildHistogram(const std::uint8_t* pixels, std::int64_t count);
    void measure(Box& box) const;
    void split(int boxIndex);
    int chooseBox() const;
    int findLeafBox(const int value[4]) const;
    void search(int node, const int value[4], int radius, int& best, std::uint32_t& bestDistance) const;
    std::uint32_t distance(int box, const int value[4]) const;

    std::vector<Colour> _histogram;
    std::vector<Box> _boxes;
    std::vector<Node> _nodes;
    std::vector<std::uint8_t> _indices;
    std::uint8_t _palette[MAX_COLOURS * 4] = {};
};
