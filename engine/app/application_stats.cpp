/*
 * Gathers frame timings and draws the debugging overlays and the screen shown while waiting for a
 * server. recordFrameStats fills the rings that the performance graph reads and the average rate
 * that the time line prints. For the build, speed and time lines one method builds the text and
 * another draws it, with an empty text meaning that nothing is drawn. The waiting screen runs on
 * its own clock, where zero means idle.
 */
#include "engine/app/application.h"
#include "engine/app/debug_keys.h"
#include "engine/app/main_loop.h"
#include "engine/app/net_link.h"
#include "engine/app/render_link.h"
#include "engine/scene/core/scene.h"

#include <cmath>

namespace {

// Positions handed to drawOverlayText; they differ because these lines can be on screen together.
constexpr int BUILD_LINE = 60;
constexpr int FRUSTUM_LINE = 90;
constexpr int DISABLED_NODES_LINE = 120;
constexpr int ANIM_SPEED_LINE = 30;
constexpr int TIME_LINE = 4;
constexpr int TIME_LINE_BIT = 22;

// Seconds before the waiting text appears, dot period, and the time the screen stays.
constexpr float WAITING_TEXT_AFTER = 2.0f;
constexpr float WAITING_DOT_PERIOD = 0.5f;
constexpr float WAITING_HOLD = 7.0f;

} // namespace

void eApplication::recordFrameStats(float step) {
    // A step of zero or less counts as rate 0 instead of dividing by it; a step of 0.02 gives 50.
    float rate = step > 0.0f ? 1.0f / step : 0.0f;
    if (rate < _lowestRate)
        _lowestRate = rate;
    if (rate > _highestRate)
        _highestRate = rate;
    ++_blockFrames;
    _blockSeconds += step;
    if (_blockFrames == STATS_BLOCK) {
        // Frames divided by their total time, not the mean of the rates: frames of 0.01 and 0.03
        // seconds average 50, although their own rates are 100 and 33. The value changes once per
        // block.
        _averageRate = _blockSeconds > 0.0f ? float(STATS_BLOCK) / _blockSeconds : 0.0f;
        _blockFrames = 0;
        _blockSeconds = 0.0f;
    }
    // While paused the rings stand still, but the rates above keep being updated.
    if (_pauseFlags != 0)
        return;
    // The count keeps growing and the remainder picks the slot, so a full ring overwrites its
    // oldest sample.
    int slot = _statsSampleCount % STATS_RING;
    _statsRings[0][slot] = rate;
    // Series 1, 2 and 4 are in milliseconds; 3, 5 and 6 are filled with zeros.
    _statsRings[1][slot] = (drawSeconds() + simulationSeconds()) * 1000.0f;
    _statsRings[2][slot] = drawSeconds() * 1000.0f;
    _statsRings[3][slot] = 0.0f;
    _statsRings[4][slot] = simulationSeconds() * 1000.0f;
    _statsRings[5][slot] = 0.0f;
    _statsRings[6][slot] = 0.0f;
    ++_statsSampleCount;
}

eString eApplication::waitingText(const eString& message, float seconds) {
    eString text = message;
    // Cycles through 0 to 3 dots: 1.2 seconds give two, and at 2.0 seconds the cycle starts again
    // with none.
    int dots = int(seconds / WAITING_DOT_PERIOD) % 4;
    for (int i = 0; i < dots; ++i)
        text += '.';
    return text;
}

bool eApplication::stepWaitingScreen() {
    bool waiting = netManager().isWaitingForServer();
    if (!waiting && _waitingSeconds == 0.0f)
        return false;
    // The clock includes the waiting itself. If the server answers after 3 seconds the screen
    // stays for about 4 more; after a wait of 10 it goes at once. Resetting to zero makes the next
    // wait start afresh.
    if (!waiting && _waitingSeconds >= WAITING_HOLD) {
        _waitingSeconds = 0.0f;
        return false;
    }
    _waitingSeconds += frameStep;
    return true;
}

bool eApplication::drawWaitingScreen() {
    if (!stepWaitingScreen())
        return false;
    clearScreen(0.0f, 0.0f, 0.0f);
    // Until then the screen is plain black, so a short wait shows no text.
    if (_waitingSeconds > WAITING_TEXT_AFTER) {
        eString text = waitingText("mp_waiting_for_server", _waitingSeconds);
        renderLink().drawOverlayText(240, text.c_str());
    }
    return true;
}

void eApplication::drawPerformanceGraph() {
    if (_statsMode == STATS_OFF)
        return;
    const float* series[STATS_SERIES];
    for (int i = 0; i < STATS_SERIES; ++i)
        series[i] = _statsRings[i];
    int samples = _statsSampleCount < STATS_RING ? _statsSampleCount : STATS_RING;
    // The slot before the next one to be written. Adding STATS_RING first keeps the result from
    // going negative when no sample exists yet.
    int newest = (_statsSampleCount + STATS_RING - 1) % STATS_RING;
    renderLink().drawPerformanceGraph(series, STATS_SERIES, samples, newest,
                                      _statsMode == STATS_GRAPH ? 1 : 4);
}

void eApplication::drawDrawStats() {
    if (_drawStats)
        renderLink().drawDrawStats();
}

eString eApplication::buildLineText() const {
    if (!_showBuild)
        return eString();
    return eString::format("Build: May  6 2010  16:57:48  Version: %i/%i", EMPTY_LEVEL_MIN_VERSION,
                           LEVEL_VERSION);
}

void eApplication::drawBuildLine() {
    eString build = buildLineText();
    if (!build.isEmpty())
        renderLink().drawOverlayText(BUILD_LINE, build.c_str());
    // These two warnings do not depend on the build line being shown.
    if (isDebugKeyToggled('V'))
        renderLink().drawOverlayText(FRUSTUM_LINE,
                                     "WARNING: View Frustum Cull disabled. (press 'V' to deactivate).");
    if (isDebugKeyToggled('v'))
        renderLink().drawOverlayText(DISABLED_NODES_LINE,
                                     "WARNING: rendering DISABLED nodes. (press 'v' to deactivate).");
}

eString eApplication::animSpeedText() const {
    float scale = _timeScale;
    if (scale == 1.0f)
        return eString();
    // Whole factors print as "x 3" and whole fractions as "x 1/4"; others get two decimals, such
    // as 1.50.
    if (scale > 1.0f && scale == std::floor(scale))
        return eString::format("AnimSpeed x %i", int(scale));
    // Keeps a stopped world, scale 0, out of the division; it prints as 0.00.
    if (scale > 0.0f) {
        float reciprocal = 1.0f / scale;
        if (reciprocal == std::floor(reciprocal))
            return eString::format("AnimSpeed x 1/%i", int(reciprocal));
    }
    return eString::format("AnimSpeed x %6.2f", double(scale));
}

void eApplication::drawAnimSpeed() {
    eString text = animSpeedText();
    if (!text.isEmpty())
        renderLink().drawOverlayText(ANIM_SPEED_LINE, text.c_str());
}

eString eApplication::timeLineText() const {
    if (!(renderDebugFlags() & (1u << TIME_LINE_BIT)))
        return eString();
    int triangles = renderLink().trianglesPerFrame();
    float sceneTime = scene ? scene->time : 0.0f;
    // An average of 60 frames per second with 50000 triangles each prints as 3 mega-tris per
    // second.
    return eString::format(
        "Time: %6.2f || %6.2f frames per seconds | %10.6f mega-tris per sec | %8i tris per frame] ",
        double(sceneTime), double(_averageRate), double(_averageRate * float(triangles) / 1000000.0f),
        triangles);
}

void eApplication::drawTimeLine() {
    eString text = timeLineText();
    if (!text.isEmpty())
        renderLink().drawOverlayText(TIME_LINE, text.c_str());
}
