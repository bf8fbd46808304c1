// A benchmark level as one vertex and index list that both sides of a comparison read: a wavy
// floor of square cells centred on the origin, quads, and walls with both faces (a sphere response
// answers the front face only).
#pragma once

#include "lang/math/point.h"

#include <cmath>
#include <vector>

namespace bench {

struct LevelTriangles {
    // cells x cells squares of the given size, each corner at wave * sin(0.7 i) cos(0.5 j) - 8.
    void floor(int cells, float cell, float wave) {
        const int side = cells + 1;
        const float half = float(cells) * cell / 2.0f;
        int first = int(points.size());
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                points.push_back(ePoint4(float(i) * cell - half, float(j) * cell - half,
                                         wave * std::sin(float(i) * 0.7f) * std::cos(float(j) * 0.5f) - 8.0f,
                                         0.0f));
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                int a = first + j * side + i, b = a + 1, c = a + side, d = c + 1;
                for (int v : {a, b, d, a, d, c})
                    indices.push_back(v);
            }
    }
    void quad(const ePoint3& a, const ePoint3& b, const ePoint3& c, const ePoint3& d) {
        int first = int(points.size());
        for (const ePoint3& p : {a, b, c, d})
            points.push_back(ePoint4(p.x, p.y, p.z, 0.0f));
        for (int v : {0, 1, 2, 0, 2, 3})
            indices.push_back(first + v);
    }
    // From -50 to 400 high, both faces.
    void wall(float x0, float y0, float x1, float y1) {
        quad({x0, y0, -50}, {x1, y1, -50}, {x1, y1, 400}, {x0, y0, 400});
        quad({x0, y0, -50}, {x0, y0, 400}, {x1, y1, 400}, {x1, y1, -50});
    }

    std::vector<ePoint4> points;
    std::vector<int> indices;
};

} // namespace bench
