// The extra curve of the on-screen performance graph: any subsystem may publish one labelled
// value per frame; the graph draws whatever was published last. Main thread only.
#pragma once

struct ePerfGraphProbe {
    const char* label = nullptr;
    float value = 0.0f;
};

inline ePerfGraphProbe perfGraphProbe;
