// The program with a probe of the cutscene test level at a fixed step. While the cutscene plays it
// prints, at the first frame its clock shows, at its middle frame and once its clock has reached
// the end, the frame shown, the dancer's play records (track, frames played, weight), the world
// poses of the dancer, of its right upper arm (which the cutscene drives), of its left thigh (which
// its clips drive) and of the cutscene camera, with a checksum of the world poses of the dancer and
// of every bone below it, and where the level's path camera, following the dancer since the
// cutscene began, stands on its path; and once more at the end of the first whole frame after the
// one in which the cutscene stopped, when the level's own poses are back.
#include "app/tests/probe_host.h"
#include "engine/anim/animate.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/path_cam_ctrl.h"
#include "gadgets/actor/rtc_file.h"
#include "lang/crc32.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void addSRP(std::uint32_t& crc, const eSRP& srp) {
    for (float value : {srp.scale, srp.rotation.x, srp.rotation.y, srp.rotation.z, srp.rotation.w,
                        srp.position.x, srp.position.y, srp.position.z}) {
        std::uint32_t word;
        std::memcpy(&word, &value, 4);
        crc32AddWord(crc, word);
    }
}

// The world poses of a node and of every transform below it, depth first.
void addPose(std::uint32_t& crc, eNode* node) {
    if (node->isKindOf(&eTransform::typeInfo))
        addSRP(crc, static_cast<eTransform*>(node)->getWorldSRP());
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i)
        addPose(crc, group->child(i));
}

// What the game camera will hand the level's path camera: the dancer's place.
class DancerPoint : public eILookAtTarget {
public:
    ePoint3 getLookAtPoint() override {
        return dancer ? dancer->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
    }
    eTransform* dancer = nullptr;
};

class RtcProbe : public ePostTickCallback {
public:
    explicit RtcProbe(eApplication* application) : _application(application) {}

    void onPostTick() override {
        probe::holdFixedStep(_application);
        eRtcFile* cutscene = eRtcFile::playingNow();
        if (cutscene && !cutscene->isStarting()) {
            if (!_seen)
                startPathCamera();
            _seen = true;
            if (_pathCam)
                _pathCam->eval(_view, probe::FIXED_STEP);
            const int frames = cutscene->header()->frameCount();
            const int shown = std::min(int(std::floor(cutscene->time)), frames - 1);
            if (!_first)
                _first = print("first", shown, cutscene->blend);
            if (!_middle && shown >= frames / 2)
                _middle = print("middle", shown, cutscene->blend);
            if (!_last && cutscene->isEnding())
                _last = print("last", shown, cutscene->blend);
        } else if (!cutscene && _seen && !_restored && ++_after == 2) {
            _restored = print("restored", -1, 0.0f);
        }
    }

private:
    // The level's path camera follows the dancer from the path's point nearest the view, as the
    // game camera cutting to it would.
    void startPathCamera() {
        eScene* scene = _application->scene;
        _dancerPoint.dancer =
            static_cast<eTransform*>(findNodeByNameAndType(scene, eString("Dancer"), &eTransform::typeInfo));
        auto* camera =
            static_cast<eCamera*>(findNodeByNameAndType(scene, eString("pathCam"), &eCamera::typeInfo));
        eCameraCtrl* ctrl = camera ? camera->getCameraCtrl() : nullptr;
        if (!ctrl || !ctrl->isKindOf(&ePathCamCtrl::typeInfo) || !_dancerPoint.dancer) {
            std::printf("no path camera to follow the dancer\n");
            return;
        }
        _pathCam = static_cast<ePathCamCtrl*>(ctrl);
        _view = new eObserver;
        _pathCam->setMaster(&_dancerPoint);
        _pathCam->reset(_view, 1);
    }

    bool print(const char* what, int shown, float blend) {
        eScene* scene = _application->scene;
        if (shown >= 0)
            std::printf("%s: cutscene frame %d, blend %.3f\n", what, shown, double(blend));
        else
            std::printf("%s\n", what);
        auto* dancer =
            static_cast<ePivot*>(findNodeByNameAndType(scene, eString("Dancer"), &ePivot::typeInfo));
        if (dancer)
            std::printf("  plays: %s\n", probe::playRecords(dancer->animation()).c_str());
        probe::printWorldPoses(scene, {"Dancer", "r_upper", "l_thigh", "RTC_Camera:rtc01"});
        std::uint32_t crc;
        crc32Reset(crc);
        if (dancer)
            addPose(crc, dancer);
        if (_pathCam) {
            const ePoint3 at = _view->getPosition();
            std::printf("  pathCam: along %.4f position (%.2f, %.2f, %.2f)\n", double(_pathCam->pathPos),
                        double(at.x), double(at.y), double(at.z));
        }
        crc32Finish(crc);
        std::printf("  dancer digest %08x\n", crc);
        std::fflush(stdout);
        return true;
    }

    eApplication* _application;
    DancerPoint _dancerPoint;
    ePathCamCtrl* _pathCam = nullptr;
    eRef<eObserver> _view;
    bool _seen = false;
    bool _first = false;
    bool _middle = false;
    bool _last = false;
    bool _restored = false;
    int _after = 0;
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static RtcProbe probe(application);
    application->addPostTickCallback(&probe);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}
