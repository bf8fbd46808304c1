/*
 * Puts three directional lights and an ambient colour onto the draw context and takes them off
 * again. apply and restore go around the drawing of a model, but restore does not bring back
 * lights that were on before: it switches the slots off and works out the ambient from the current
 * scene and the context's environment.
 */
#include "engine/scene/nodes/model_light_setup.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/nodes/environment.h"

void eModelLightSetup::setDefaults() {
    ambient = ePoint4(0.1f, 0.1f, 0.1f, 0.0f);
    diffuse[0] = ePoint4(0.582f, 0.505f, 0.423f, 0.0f);
    diffuse[1] = ePoint4(0.671f, 0.588f, 0.465f, 0.0f);
    diffuse[2] = ePoint4(1.5f, 1.5f, 1.5f, 0.0f);
    // These are not unit vectors: the first is about 98 long, so code reading them must not assume
    // length 1.
    direction[0] = ePoint4(-0.402f, -94.0004f, -28.059f, 0.0f);
    direction[1] = ePoint4(63.329f, 58.9264f, 19.145f, 0.0f);
    direction[2] = ePoint4(-51.026f, 0.0f, 27.598f, 0.0f);
}

void eModelLightSetup::apply(eSceneDraw& context) const {
    const ePoint4 black(0.0f, 0.0f, 0.0f, 0.0f);
    // The identity frame hands the directions to the draw layer as they stand.
    const eMatrix4 unchanged = eMatrix4::identity();
    for (int i = 0; i < 3; ++i) {
        context.loadLight(i, diffuse[i], black, black, &direction[i], unchanged);
        context.enableLight(i, true);
    }
    context.enableLight(3, false);
    context.setAmbientColor(ambient);
}

void eModelLightSetup::restore(eSceneDraw& context) const {
    for (int i = 0; i < 4; ++i)
        context.enableLight(i, false);
    eEnvironment* environment = context.getEnvironment();
    eScene* scene = eScene::current();
    // The scene is tested because its ambient is read. An environment without lights counts the
    // same as no environment.
    if (scene && environment && environment->lightCount() > 0)
        context.setAmbientColor(scene->ambientColor);
    else
        context.setAmbientColor(ePoint4(0.0f, 0.0f, 0.0f, 0.0f));
}

void eModelLightSetup::dump(std::ostream& os) const {
    auto point = [&os](const ePoint4& p) {
        os << "(" << p.x << ", " << p.y << ", " << p.z << ", " << p.w << ")";
    };
    os << "amb: ";
    point(ambient);
    os << "\n";
    for (int i = 0; i < 3; ++i) {
        os << "dl" << i << ": dir: ";
        point(direction[i]);
        os << ", dfs: ";
        point(diffuse[i]);
        os << "\n";
    }
}
