/*
 * Finds a small set of colours to stand for a picture and gives each pixel the number of one of
 * them. A run counts the distinct colours, cuts ranges of that histogram (boxes) in two while
 * growing a binary tree of the cuts, averages each box into a palette entry, and last looks every
 * pixel up through the tree. A box's number is also its palette entry and the index byte of its
 * pixels, so boxes must keep their positions. Quantisers share the dither switch and a constant
 * table of squares; the rest is rebuilt by each run.
 */
#include "engine/material/palette_quantizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool theNoDither = false;

} // namespace

bool ePaletteQuantizer::noDither() noexcept {
    return theNoDither;
}

// Holds for later runs of all quantisers until it is set again, so a caller that turns it on for
// its own pictures has to turn it back.
void ePaletteQuantizer::setNoDither(bool on) noexcept {
    theNoDither = on;
}

namespace {

// Entry (a, b) is (a - b) squared: distances are summed from it.
const std::uint32_t* squaredDifferences() {
    // Built on the first call and kept. The largest entry is 255 * 255 = 65025, so a sum over four
    // channels is at most 260100 and cannot overflow.
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(256 * 256);
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                t[std::size_t(a * 256 + b)] = std::uint32_t((a - b) * (a - b));
        return t;
    }();
    return table.data();
}

int channelOf(std::uint32_t rgba, int channel) {
    return int(rgba >> (8 * channel) & 0xFF);
}

// Channels compared for the widest range: ties go to blue, then green, then red, then alpha.
constexpr int SPLIT_PREFERENCE[4] = {2, 1, 0, 3};

} // namespace

ePaletteQuantizer::ePaletteQuantizer() {
    // Builds the shared table here, so that no run has to pay for it at its first distance.
    squaredDifferences();
}

void ePaletteQuantizer::buildHistogram(const std::uint8_t* pixels, std::int64_t count) {
    std::vector<std::uint32_t> colours(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels + 4 * i;
        colours[std::size_t(i)] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                  std::uint32_t(p[3]) << 24;
    }
    // Equal colours end up side by side, so the loop below compares with the last entry only: B,
    // A, B sorts to B, B, A when B is larger and gives (B, 2), (A, 1).
    std::sort(colours.begin(), colours.end(), std::greater<>());
    _histogram.clear();
    for (std::uint32_t colour : colours) {
        if (!_histogram.empty() && _histogram.back().rgba == colour)
            ++_histogram.back().count;
        else
            _histogram.push_back(Colour{colour, 1});
    }
}

// Derives pixels, bounds, volume and radius from the range first..end and leaves splits and leaf
// alone. The range must hold at least one colour, else min stays above max.
void ePaletteQuantizer::measure(Box& box) const {
    box.pixels = 0;
    for (int c = 0; c < 4; ++c) {
        box.min[c] = 255;
        box.max[c] = 0;
    }
    for (int i = box.first; i < box.end; ++i) {
        const Colour& colour = _histogram[std::size_t(i)];
        box.pixels += colour.count;
        for (int c = 0; c < 4; ++c) {
            auto v = std::uint8_t(channelOf(colour.rgba, c));
            box.min[c] = std::min(box.min[c], v);
            box.max[c] = std::max(box.max[c], v);
        }
    }
    std::uint32_t volume = 1;
    int squares = 0;
    for (int c = 0; c < 4; ++c) {
        int range = box.max[c] - box.min[c];
        volume *= std::uint32_t(range + 1);
        squares += range * range;
    }
    // Only four full ranges wrap: 256^4 is 2^32, which is 0 in 32 bits.
    box.volume = volume == 0 ? std::numeric_limits<std::uint32_t>::max() : volume;
    // Half the box's diagonal, rounded down: ranges 6, 8, 0, 0 give sqrt(100) / 2 = 5.
    box.radius = int(std::sqrt(double(squares)) / 2.0);
}

// Picks the next box to cut, or -1 when each holds a single colour. With 3, 6, 9... boxes the one
// cut least often is taken, otherwise the largest volume; both tests are strict, so the earliest
// box wins a tie.
int ePaletteQuantizer::chooseBox() const {
    bool leastSplit = _boxes.size() % 3 == 0;
    int chosen = -1;
    for (int i = 0; i < int(_boxes.size()); ++i) {
        const Box& box = _boxes[std::size_t(i)];
        if (box.end - box.first < 2)
            continue;
        if (chosen < 0) {
            chosen = i;
            continue;
        }
        const Box& best = _boxes[std::size_t(chosen)];
        if (leastSplit ? box.splits < best.splits : box.volume > best.volume)
            chosen = i;
    }
    return chosen;
}

void ePaletteQuantizer::split(int boxIndex) {
    Box& box = _boxes[std::size_t(boxIndex)];
    int channel = SPLIT_PREFERENCE[0];
    for (int c : SPLIT_PREFERENCE)
        if (box.max[c] - box.min[c] > box.max[channel] - box.min[channel])
            channel = c;
    auto first = _histogram.begin() + box.first;
    auto end = _histogram.begin() + box.end;
    // Sorts only this box's part of the histogram, largest channel value first, so the ranges of
    // the other boxes stay valid.
    std::stable_sort(first, end, [channel](const Colour& a, const Colour& b) {
        return channelOf(a.rgba, channel) > channelOf(b.rgba, channel);
    });
    // The walked colours stay; never all of them.
    std::uint32_t half = box.pixels / 2;
    // Walks until half the pixels are passed. Counts 5, 1, 1, 1 make half 4 and cut after the
    // first colour; counts 1, 1, 6 stop before the last one with a sum of 2. A box with two
    // colours has at least two pixels, so half is at least 1 and neither side ends up empty.
    std::uint32_t sum = 0;
    int cut = box.first;
    while (cut < box.end - 1 && sum < half)
        sum += _histogram[std::size_t(cut++)].count;

    Box lower{};
    lower.first = cut;
    lower.end = box.end;
    box.end = cut;
    ++box.splits;
    // Both halves carry the same number, the count of cuts that led to them.
    lower.splits = box.splits;
    measure(box);
    measure(lower);

    // The leaf of the box becomes a split: its upper side keeps the box, the lower side takes the
    // new one, whose first colour carries the split value.
    int splitValue = channelOf(_histogram[std::size_t(cut)].rgba, channel);
    int node = box.leaf;
    int upper = int(_nodes.size());
    _nodes.push_back(Node{-1, 0, -1, -1, boxIndex});
    int lowerLeaf = int(_nodes.size());
    // The new box is appended at the end of this method, so the present size is already its
    // number.
    _nodes.push_back(Node{-1, 0, -1, -1, int(_boxes.size())});
    _nodes[std::size_t(node)] = Node{channel, splitValue, upper, lowerLeaf, -1};
    _boxes[std::size_t(boxIndex)].leaf = upper;
    lower.leaf = lowerLeaf;
    // Must come last: growing the vector may move the boxes and leave the reference taken at the
    // top dangling.
    _boxes.push_back(lower);
}

// Goes down one path only, and a value equal to the split goes to the lower side. The result
// merely supplies a search radius; the nearest entry may lie in another box.
int ePaletteQuantizer::findLeafBox(const int value[4]) const {
    int node = 0;
    while (_nodes[std::size_t(node)].channel >= 0) {
        const Node& n = _nodes[std::size_t(node)];
        node = value[n.channel] > n.value ? n.upper : n.lower;
    }
    return _nodes[std::size_t(node)].box;
}

// The values index the table directly, so each has to be within 0 to 255.
std::uint32_t ePaletteQuantizer::distance(int box, const int value[4]) const {
    const std::uint32_t* squares = squaredDifferences();
    const std::uint8_t* entry = _palette + 4 * box;
    std::uint32_t sum = 0;
    for (int c = 0; c < 4; ++c)
        sum += squares[value[c] * 256 + entry[c]];
    return sum;
}

// Visits the leaves on each side of a cut that the radius reaches and keeps the closest entry; on
// equal distances the first one found stays.
void ePaletteQuantizer::search(int node, const int value[4], int radius, int& best,
                               std::uint32_t& bestDistance) const {
    const Node& n = _nodes[std::size_t(node)];
    if (n.channel < 0) {
        std::uint32_t d = distance(n.box, value);
        if (d < bestDistance) {
            bestDistance = d;
            best = n.box;
        }
        return;
    }
    // Colours with the split value can lie on both sides of the cut, so a value equal to it enters
    // both even at radius 0. As the radius is never negative, at least one side is entered and a
    // leaf is always reached.
    int v = value[n.channel];
    if (v - radius <= n.value)
        search(n.lower, value, radius, best, bestDistance);
    if (!(v + radius < n.value))
        search(n.upper, value, radius, best, bestDistance);
}

void ePaletteQuantizer::quantize(const std::uint8_t* pixels, int width, int height, int maxColours) {
    std::int64_t count = std::int64_t(std::max(width, 0)) * std::max(height, 0);
    maxColours = std::clamp(maxColours, 1, MAX_COLOURS);
    _boxes.clear();
    _nodes.clear();
    std::memset(_palette, 0, sizeof _palette);
    _indices.assign(std::size_t(count), 0);
    // An empty picture leaves no boxes, a zero palette and no indices, and the pixels are not
    // read.
    if (count == 0)
        return;

    buildHistogram(pixels, count);
    Box all{};
    all.first = 0;
    all.end = int(_histogram.size());
    all.leaf = 0;
    measure(all);
    _boxes.push_back(all);
    // The root is node 0, where both lookups start; it is a leaf for box 0 until the first cut.
    _nodes.push_back(Node{-1, 0, -1, -1, 0});
    while (int(_boxes.size()) < maxColours) {
        int chosen = chooseBox();
        if (chosen < 0)
            break;
        split(chosen);
    }

    for (std::size_t b = 0; b < _boxes.size(); ++b) {
        const Box& box = _boxes[b];
        std::uint64_t sums[4] = {};
        for (int i = box.first; i < box.end; ++i)
            for (int c = 0; c < 4; ++c)
                sums[c] += std::uint64_t(channelOf(_histogram[std::size_t(i)].rgba, c)) *
                           _histogram[std::size_t(i)].count;
        // The mean is weighted by pixel count and rounded down: 10 three times and 13 once give 43
        // / 4 = 10. A box of one colour gets exactly that colour.
        for (int c = 0; c < 4; ++c)
            _palette[4 * b + std::size_t(c)] = std::uint8_t(sums[c] / box.pixels);
    }

    // The diffused error of each pixel in R, G and B.
    bool dither = !theNoDither;
    std::vector<float> error(dither ? std::size_t(count) * 3 : 0, 0.0f);
    // Error that would fall outside the picture is dropped.
    auto spread = [&](int x, int y, const float* e, float weight) {
        if (x < 0 || x >= width || y >= height)
            return;
        float* to = &error[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
        for (int c = 0; c < 3; ++c)
            to[c] += e[c] * weight;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const std::uint8_t* p = pixels + 4 * i;
            int value[4] = {p[0], p[1], p[2], p[3]};
            if (dither)
                for (int c = 0; c < 3; ++c)
                    value[c] = std::clamp(int(float(value[c]) + error[3 * i + std::size_t(c)]), 0, 255);
            // Half the box's radius narrows the search, trading exactness for speed: a radius of 5
            // searches within 2.
            int radius = _boxes[std::size_t(findLeafBox(value))].radius / 2;
            int best = 0;
            std::uint32_t bestDistance = std::numeric_limits<std::uint32_t>::max();
            search(0, value, radius, best, bestDistance);
            _indices[i] = std::uint8_t(best);
            if (dither) {
                float e[3];
                // Measured from the clamped value, so whatever the clamp cut off is not passed on.
                for (int c = 0; c < 3; ++c)
                    e[c] = float(value[c] - _palette[4 * std::size_t(best) + std::size_t(c)]);
                // The weights go only to pixels still to be visited and add up to 16/48: an error
                // of 48 gives 7 to the right, then 3, 5 and 1 in the row below.
                spread(x + 1, y, e, 7.0f / 48.0f);
                spread(x - 1, y + 1, e, 3.0f / 48.0f);
                spread(x, y + 1, e, 5.0f / 48.0f);
                spread(x + 1, y + 1, e, 1.0f / 48.0f);
            }
        }
    }
}
