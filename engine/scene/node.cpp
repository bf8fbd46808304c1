/*
 * Gives a scene node its default behaviour; many hooks do nothing here and are left to derived
 * classes. Bounds are lazy: a change sets a dirty bit that climbs to the ancestors, and getBound
 * recomputes only when it finds that bit. Culling and drawing go through the context, and the name
 * search runs as a visitor over traverse.
 */
#include "engine/scene/node.h"

#include "engine/scene/group.h"
#include "engine/scene/scene_draw.h"
#include "lang/registration.h"
#include "lang/text_utils.h"

bool dumpNodeVisibility = false;
bool dumpTransformControllers = false;
bool dumpTransformMatrices = false;

E_TABLE_CLASS_RECORD(eNode, eRefCounter, eCreate<eNode>, noMsgHandler);

void eNode::dump(std::FILE* stream, int) {
    std::fprintf(stream, "%s '%s'\n", getTypeInfo()->name(), _name.c_str());
}

eString eNode::getFullName() const {
    if (!_parent)
        return _name;
    return _parent->getFullName() + "/" + _name;
}

void eNode::registerObject() {}
void eNode::unregisterObject() {}
void eNode::launch() {}

void beginScene(eNode* root) {
    if (root)
        root->registerObject();
}

void endScene(eNode* root) {
    if (root)
        root->unregisterObject();
}

void eNode::update(eAnimate*) {}

void eNode::draw(eSceneDraw&) {}

void eNode::drawNode(eSceneDraw& context) {
    if (_alpha >= 0.999999f) {
        draw(context);
        return;
    }
    if (_alpha <= 0.0f)
        return;
    // Fades nest: an alpha of 0.5 under a context fade of 0.8 draws at 0.4. The earlier value is
    // put back afterwards so that siblings do not inherit it.
    float previous = context.multiplyFade(_alpha);
    draw(context);
    context.setFade(previous);
}

int eNode::cull(eSceneDraw& context) {
    return context.testSphere(getBound());
}

void eNode::computeBound() {
    _bound.radius = -1.0f;
}

const eSphere& eNode::getBound() {
    if (_flags & BOUND_DIRTY) {
        computeBound();
        _flags &= ~BOUND_DIRTY;
    }
    return _bound;
}

void eNode::setBoundSphere(const ePoint3& centre, float radius) {
    _bound = eSphere(centre, radius);
    // Clearing the bit keeps the given sphere; left set, the next getBound would replace it
    // through computeBound.
    _flags &= ~BOUND_DIRTY;
    if (_parent)
        _parent->markBoundDirty();
}

void eNode::markBoundDirty() {
    for (eNode* node = this; node; node = node->_parent) {
        // A dirty node is taken to have marked its ancestors already, so the climb can end there;
        // a static one shields what lies above it.
        if (node->_flags & (STATIC_BOUND | BOUND_DIRTY))
            return;
        node->_flags |= BOUND_DIRTY;
    }
}

int eNode::traverse(eNodeVisitor& visitor) {
    int answer = visitor.visit(this);
    if (answer == VISIT_DETACH)
        detach();
    // Only the local answer is read here, as detaching may have dropped the last reference to this
    // node. Skip and detach both go up as continue, so the walk goes on.
    return answer == VISIT_STOP ? VISIT_STOP : VISIT_CONTINUE;
}

void eNode::restoreInitialState(eAnimate*) {}

bool eNode::detach() {
    if (!_parent)
        return false;
    return _parent->detachChild(this);
}

namespace {

class FindByNameStart : public eNodeVisitor {
public:
    FindByNameStart(const char* text, const eTypeInfo* nodeClass) : _text(text), _class(nodeClass) {}

    int visit(eNode* node) override {
        if ((!_class || node->isKindOf(_class)) && strStartsWithNoCase(node->getName().c_str(), _text)) {
            found = node;
            return VISIT_STOP;
        }
        return VISIT_CONTINUE;
    }

    eNode* found = nullptr;

private:
    const char* _text;
    const eTypeInfo* _class;
};

} // namespace

eNode* findNodeByNameStartsWith(eNode* node, const char* text, const eTypeInfo* nodeClass) {
    if (!node)
        return nullptr;
    FindByNameStart finder(text, nodeClass);
    node->traverse(finder);
    return finder.found;
}
