// eNodeContainer: collects scene nodes by class and name prefix when its state begins (under its
// actor, or in the whole current scene) and forwards named messages to all of them, to a random
// selection or to one chosen by index. The nodes are held counted, so that one leaving the scene is
// never reached after it was freed. Main thread only.
#pragma once

#include "engine/scene/core/node.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eNodeContainer : public Gadget {
    E_CLASS(eNodeContainer)

    static constexpr int FLAG_NODE = 0;
    static constexpr int FLAG_TRANSFORM = 1;
    static constexpr int FLAG_GROUP = 2;
    static constexpr int FLAG_TRIMESH = 4;
    static constexpr int FLAG_ACTOR = 8;
    static constexpr int FLAG_SPLINE = 16;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override { childIndex = -1; }

    void forwardMsgToAll(const eString& message);
    void forwardMsg(const eString& message);
    void forwardMsgToRnd(const eString& message);
    void forwardMsgToActor(eString message, eString nodeName);
    void setObjectIndex(int index);
    int length() { return int(nodes.size()); }
    eNode* at(int index);

    static int meta(eObject* object, eMsg* msg);

    std::vector<eRef<eNode>> nodes;
    int childIndex = -1;
    eString prefix;
    int flags = 31;
    bool localSearch = true;
    bool dumpEnabled = false;
    bool allowEmpty = false;

private:
    bool wanted(eNode* node) const;
    void collect(eNode* node);
    void forward(eNode* node, const eString& message);
};
