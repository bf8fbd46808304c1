#include "particle/grass_scatter.h"

#include "data/text_file_reader.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace {

const char* const KEY_IMAGE = "objects\\px_scatter.tga";
const char* const KEY_LIST = "objects/px_scatter.TXT";
constexpr int LINE_SIZE = 1024;

} // namespace

eScatterGrid::eScatterGrid(float minX, float minY, float maxX, float maxY)
    : _minX(minX), _minY(minY), _extentX(maxX - minX), _extentY(maxY - minY),
      _cells(std::size_t(CELLS * CELLS)) {}

int eScatterGrid::cellOf(float c, float minimum, float extent) const {
    // A flat or inverted rectangle has one usable column; a NaN or huge value must not reach the
    // integer conversion.
    if (!(extent > 0.0f))
        return 0;
    const float cell = (c - minimum) * float(CELLS) / extent;
    if (!(cell >= 0.0f))
        return 0;
    if (cell >= float(CELLS - 1))
        return CELLS - 1;
    return int(cell);
}

bool eScatterGrid::isFree(const ePoint3& position, float radius) const {
    const int x0 = cellOf(position.x - radius, _minX, _extentX),
              x1 = cellOf(position.x + radius, _minX, _extentX);
    const int y0 = cellOf(position.y - radius, _minY, _extentY),
              y1 = cellOf(position.y + radius, _minY, _extentY);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (const eGrassScatterObject* other : _cells[std::size_t(y * CELLS + x)]) {
                const float reach = std::max(radius, other->radius);
                const ePoint3 d = other->position - position;
                if (d.x * d.x + d.y * d.y + d.z * d.z < reach * reach)
                    return false;
            }
    return true;
}

void eScatterGrid::insert(const eGrassScatterObject* object) {
    const ePoint3& p = object->position;
    const float r = object->radius;
    const int x0 = cellOf(p.x - r, _minX, _extentX), x1 = cellOf(p.x + r, _minX, _extentX);
    const int y0 = cellOf(p.y - r, _minY, _extentY), y1 = cellOf(p.y + r, _minY, _extentY);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            _cells[std::size_t(y * CELLS + x)].push_back(object);
}

E_TABLE_CLASS_RECORD(eGrassScatter, Gadget, eCreate<eGrassScatter>, eGrassScatter::meta);

Actor* eGrassScatter::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    const auto started = std::chrono::steady_clock::now();
    if (owner)
        build(owner);
    std::printf("time:%5.2f s.\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return owner;
}

void eGrassScatter::build(Actor* owner) {
    std::printf("%-30s: ", owner->getName().c_str());
    std::fflush(stdout);
    setAreaFromOwner(owner);
    randomSeed = 77;
    loadScatterConfig();
    warningf("eGrassScatter: scattering over the terrain is not available; nothing is placed.");
}

void eGrassScatter::makeAreaColorTexture(eBitmap* bitmap) {
    fillBlackWithAverage(*bitmap);
    eRef<eTexture> texture(new eTexture(bitmap));
    texture->flags |= eTexture::CLAMP_U | eTexture::CLAMP_V;
    _areaColorTexture = texture;
}

void eGrassScatter::setArea(const ePoint4& origin, const ePoint4& u, const ePoint4& v) {
    _areaOrigin = origin;
    _areaU = u;
    _areaV = v;
}

void eGrassScatter::setDegradation(float start, float range) noexcept {
    _degradationStart = start;
    _degradationRange = range;
}

int eGrassScatter::addInstance(const eString& name, float radius, float nodeSize, bool isGrass) {
    Instance added;
    added.name = name;
    added.radius = radius;
    added.nodeSize = nodeSize;
    added.isGrass = isGrass;
    _instances.push_back(added);
    return int(_instances.size()) - 1;
}

eMultiTransform* eGrassScatter::createInstanceNode(int index, eTriMesh* mesh, int room, eGroup* parent) {
    Instance& model = _instances.at(std::size_t(index));
    eRef<eMultiTransform> node(new eMultiTransform());
    node->setFade(_degradationStart, _degradationRange);
    node->attachChild(mesh);
    node->setInstanceCount(room);
    node->setTag(index);
    node->setSwayFactor(model.nodeSize);
    node->setName(eString("mx: ") + model.name);
    node->setTexGen(_areaOrigin, _areaU, _areaV);
    if (parent)
        parent->attachChild(node.get());
    model.node = node;
    model.placedCount = 0;
    return node.get();
}

void eGrassScatter::placeCopy(int index, const eMatrix4& transform) {
    Instance& model = _instances.at(std::size_t(index));
    if (!model.node)
        errorf("eGrassScatter: '%s' has no node to place copies in.", model.name.c_str());
    model.node->setInstance(model.placedCount, transform);
    ++model.placedCount;
}

void eGrassScatter::finishNodes() {
    for (Instance& model : _instances) {
        if (!model.node)
            continue;
        model.node->setInstanceCount(model.placedCount);
        model.node->prepare();
    }
}

void eGrassScatter::loadScatterConfig() {
    eRef<eBitmap> keys = eBitmap::load(KEY_IMAGE);
    const int width = keys->getWidth(), height = keys->getHeight();
    if (width % 10 != 0 || height != 10)
        errorf(
            "%s: kolory powinny być rozłożone w kratkach 10x10 obok siebie. Teraz wielość bitamy to %ix%i.",
            KEY_IMAGE, width, height);
    const int colors = width / 10;

    _instances.clear();
    _grassInstance = -1;
    _degradationStart = 0.0f;
    _degradationRange = 0.0f;
    _minShadow = 0.6f;

    TextFileReader reader(KEY_LIST, false);
    char line[LINE_SIZE];
    int grassLines = 0;
    bool flowerSeen = false;
    while (reader.readLine(line, LINE_SIZE)) {
        if (strcasecmp(line, "-verbose") == 0)
            continue;
        if (strncasecmp(line, "-degradation", 12) == 0) {
            if (std::sscanf(line + 12, "%f / %f", &_degradationStart, &_degradationRange) != 2)
                reader.error("parse error. '-degradation <degradationStart> / <degradationRange>' required.");
            continue;
        }
        if (strncasecmp(line, "-minShadow", 10) == 0) {
            if (std::sscanf(line + 10, "%f", &_minShadow) != 1)
                reader.error("parse error. '-minShadow 0.6' or similar required.");
            continue;
        }
        char name[LINE_SIZE];
        float radius = 0.0f, nodeSize = 0.0f;
        if (std::sscanf(line, "%1023s %f %f", name, &radius, &nodeSize) != 3)
            reader.error("parse error. 'object_name radius' expected.");
        eString objectName(name);
        const bool isGrass = strncasecmp(name, "grass:", 6) == 0;
        if (isGrass) {
            ++grassLines;
            if (flowerSeen)
                errorf("%s: Instancje trawy muszą się znajdować przed kwiatkami, ponieważ wszystkie używają "
                       "jednego "
                       "pokoju.",
                       KEY_IMAGE);
            // Only the chosen grass line takes a colour cell.
            if (grassLines != grassChoice)
                continue;
            objectName = eString(trimSpaces(name + 6));
        } else {
            flowerSeen = true;
        }
        const int k = int(_instances.size());
        if (k >= colors)
            errorf("Wpisów jest więcej niż zdefiniowanych kolorów w pliku '%s'.", KEY_IMAGE);
        const std::uint32_t key = keys->getPixel(10 * k + 5, 5, false, false);
        for (const Instance& retained : _instances)
            if (retained.keyColor == key)
                errorf("%s: Kolor o indeksie %i (licząc od zera) powtarza się. Pradopodobnie zapomniałeś "
                       "dodać tutaj "
                       "nową kratkę.",
                       KEY_IMAGE, k);
        Instance added;
        added.name = objectName;
        added.radius = radius;
        added.nodeSize = nodeSize;
        added.isGrass = isGrass;
        added.keyColor = key;
        rgbToHsv(float(key & 0xff) / 255.0f, float((key >> 8) & 0xff) / 255.0f,
                 float((key >> 16) & 0xff) / 255.0f, added.hue, added.saturation, added.value);
        _instances.push_back(added);
    }
    // Stable, so equal hues keep the list's order and a build is repeatable.
    std::stable_sort(_instances.begin(), _instances.end(),
                     [](const Instance& a, const Instance& b) { return a.hue < b.hue; });
    for (std::size_t i = 0; i < _instances.size(); ++i)
        if (_instances[i].isGrass) {
            _grassInstance = int(i);
            break;
        }
    if (_grassInstance < 0)
        errorf("%s: Potrzebna jest jedna klasa roślin w nazwie posiadająca 'grass', która będzie rozrzucana "
               "wszędzie.",
               reader.name().c_str());
}

int eGrassScatter::chooseInstance(float hue, bool grassPass) {
    ++_instanceQueries;
    if (grassPass)
        return _grassInstance;
    const int n = int(_instances.size());
    for (int i = 0; i < n; ++i) {
        const int next = i + 1 < n ? i + 1 : 0;
        const float lower = _instances[std::size_t(i)].hue;
        const float upper = i + 1 < n ? _instances[std::size_t(next)].hue : _instances[0].hue + 360.0f;
        if (!(lower <= hue && hue < upper))
            continue;
        float up = upper - hue;
        if (up >= 360.0f)
            up -= 360.0f;
        const float down = hue - lower;
        const float gap = up + down;
        int chosen;
        if (up < 0.1f * gap)
            chosen = next;
        else if (down < 0.1f * gap)
            chosen = i;
        else
            chosen = gap * randomRange(0.0f, 1.0f) <= down ? i : next;
        return chosen == _grassInstance ? -1 : chosen;
    }
    return -1;
}

void eGrassScatter::dumpScatterInstances() const {
    setConsoleColorGreen();
    std::printf("// ----------------------------------------------------------------------------\n");
    std::printf("// Scatter Instances:\n");
    for (const Instance& model : _instances)
        std::printf(" - %-20s  rad=%3.f  rgb=%3i,%3i,%3i   hsv=%5.1f,%.2f,%.2f\n", model.name.c_str(),
                    model.radius, int(model.keyColor & 0xff), int((model.keyColor >> 8) & 0xff),
                    int((model.keyColor >> 16) & 0xff), model.hue, model.saturation, model.value);
    std::printf("// ----------------------------------------------------------------------------\n");
    std::fflush(stdout);
    setConsoleColorDefault();
}

void eGrassScatter::setAreaFromOwner(Actor* owner) {
    const eSRP& world = owner->getWorldSRP();
    const ePoint3 u = world.rotation.rotate(ePoint3(width, 0.0f, 0.0f));
    const ePoint3 v = world.rotation.rotate(ePoint3(0.0f, -length, 0.0f));
    const ePoint3 origin = world.position - u * 0.5f - v * 0.5f;
    setArea(ePoint4(origin.x, origin.y, origin.z, 1.0f), ePoint4(u.x, u.y, u.z, 0.0f),
            ePoint4(v.x, v.y, v.z, 0.0f));
}

void eGrassScatter::setAreaColorTexture(eTexture* texture) {
    _areaColorTexture = texture;
}

void eGrassScatter::prepareInstanceMesh(eTriMesh* mesh, const eString& name) {
    eMaterial* material = mesh->getMaterial();
    if (!material)
        errorf("%s: Mesh musi mieć materiał.", name.c_str());
    const int layers = material->layers.count();
    if (!(layers == 2 && material->layers[1].get() == _areaColorTexture.get())) {
        if (layers != 1)
            errorf("%s: Mesh musi mieć materiał z jedną teksturą (teraz ma %i).", name.c_str(), layers);
        eCloner cloner;
        eRef<eMaterial> copy(static_cast<eMaterial*>(cloner.clone(material)));
        copy->setNumTextures(2);
        copy->layers[1] = _areaColorTexture;
        copy->flags |= eMaterial::LIGHT_MAP;
        mesh->setMaterial(copy.get());
    }
    eGeoSet* set = mesh->getGeoSet();
    if (set && !(set->numTexCoordArrays == 2 && set->texCoords[0].get() == set->texCoords[1].get())) {
        eCloner cloner;
        eRef<eGeoSet> copy(static_cast<eGeoSet*>(cloner.clone(set)));
        copy->texCoords[1] = copy->texCoords[0];
        copy->numTexCoordArrays = 2;
        mesh->setGeoSet(copy.get());
    }
}

void eGrassScatter::fillBlackWithAverage(eBitmap& bitmap) {
    const int width = bitmap.getWidth(), height = bitmap.getHeight();
    double sums[3] = {0.0, 0.0, 0.0};
    long long counted = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = bitmap.getPixel(x, y, false, false);
            if ((c & 0xffffffu) == 0)
                continue;
            for (int k = 0; k < 3; ++k)
                sums[k] += double((c >> (8 * k)) & 0xff);
            ++counted;
        }
    if (counted == 0)
        return;
    std::uint32_t average = 0xff000000u;
    for (int k = 0; k < 3; ++k)
        average |= std::uint32_t(sums[k] / double(counted)) << (8 * k);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((bitmap.getPixel(x, y, false, false) & 0xffffffu) == 0)
                bitmap.setPixel(x, y, average);
}

int eGrassScatter::areaBitmapSide(const ePoint4& edge, float pixelSize) {
    const float length = std::sqrt(edge.x * edge.x + edge.y * edge.y + edge.z * edge.z + edge.w * edge.w);
    const float wanted = length / pixelSize;
    long long side = 1;
    while (side < wanted && side <= (1LL << 30))
        side *= 2;
    return int(std::min(side, 128LL));
}

std::uint32_t eGrassScatter::averageSampleColor(const float sums[3], int count) {
    if (count < 1)
        return 0xff000000u;
    float s[3] = {sums[0], sums[1], sums[2]};
    if (randomColorVariation)
        for (int c = 2; c >= 0; --c)
            s[c] *= randomRange(0.9f, 1.0f);
    const float inverse = 1.0f / float(count);
    std::uint32_t color = 0xff000000u;
    for (int c = 0; c < 3; ++c)
        color |= (std::uint32_t(int(s[c] * inverse)) & 0xff) << (8 * c);
    return color;
}

std::uint32_t eGrassScatter::shadeColor(float light, std::uint32_t, const ePoint4& vertexColor) {
    const float channels[3] = {vertexColor.x, vertexColor.y, vertexColor.z};
    std::uint32_t color = 0xff000000u;
    for (int c = 0; c < 3; ++c) {
        const float full = randomColorVariation ? randomRange(229.0f, 255.0f) : 255.0f;
        color |= (std::uint32_t(int(light * full * channels[c])) & 0xff) << (8 * c);
    }
    return color;
}

int eGrassScatter::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("width", propertyOffset(&eGrassScatter::width), 10000.0f);
        e->enumFloatProp("length", propertyOffset(&eGrassScatter::length), 10000.0f);
        e->enumFloatProp("height", propertyOffset(&eGrassScatter::height), 1000.0f);
        e->enumIntProp("numFlowers", propertyOffset(&eGrassScatter::numFlowers), 500);
        e->enumIntProp("numGrasses", propertyOffset(&eGrassScatter::numGrasses), 5000);
        e->enumBoolProp("useOnlyScatter", propertyOffset(&eGrassScatter::useOnlyScatter), false);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
