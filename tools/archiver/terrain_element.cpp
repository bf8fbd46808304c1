/*
 * Turns a "terrain" element into a flat plane whose material has five texture layers and whose
 * vertices have two texture mappings. The attributes are checked first; then the surface material
 * supplies layer 0 and the named pictures are appended behind it. The plane's own vertices are
 * finally rewritten with both mappings and the emission colour. Bad values end in an exception
 * that carries the file name.
 */
#include "tools/archiver/terrain_element.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/material/texture.h"
#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "io/image_file.h"
#include "tools/archiver/content_elements.h"
#include "tools/archiver/element_values.h"

#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* TERRAIN_SHADER = "Terrain3+s_RGB";
// Layers 1 to 4 follow the drawn layer 0.
constexpr int FURTHER_LAYERS = 4;

// Only builds the exception; callers throw it themselves.
std::runtime_error refused(const std::string& file, const std::string& what) {
    return std::runtime_error(file + ": element 'terrain': " + what);
}

std::vector<std::string> layerFiles(const eXmlNode* element, const std::string& file) {
    eString text;
    element->getAttribute("layers", text);
    std::vector<std::string> names;
    std::istringstream words(text.c_str());
    for (std::string word; words >> word;)
        names.push_back(word);
    // The count must be exact, since a picture's place in the list decides which layer it becomes.
    if (names.size() != FURTHER_LAYERS)
        throw refused(file, "layers must name " + std::to_string(FURTHER_LAYERS) +
                                " pictures (layers 1 to 4), " + std::to_string(names.size()) + " given");
    return names;
}

eRef<eTexture> layerTexture(const std::string& file, const std::string& name) {
    // Picture names are relative to the description: "maps/a.xml" with "snow.tga" gives
    // "maps/snow.tga". A file name without a slash leaves the picture's name as it stands.
    std::string::size_type slash = file.find_last_of('/');
    const std::string path = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + name;
    eRef<eBitmap> bitmap(new eBitmap(tgaLoad(path.c_str())));
    // The device takes only sides that are powers of 2.
    const auto powerOf2 = [](int side) { return side > 0 && (side & (side - 1)) == 0; };
    // A power of 2 shares no bit with the number below it: 256 & 255 is 0 and passes, while 384 &
    // 383 is 256 and is refused.
    if (!powerOf2(bitmap->getWidth()) || !powerOf2(bitmap->getHeight()))
        throw refused(file, "layer picture '" + name + "' is " + std::to_string(bitmap->getWidth()) + "x" +
                                std::to_string(bitmap->getHeight()) + ": its sides must be powers of 2");
    // Without a name the pixels go into the archive, where the footprints sample them.
    bitmap->setName(eString());
    return eRef<eTexture>(new eTexture(bitmap));
}

} // namespace

eRef<eNode> makeTerrainElement(const eXmlNode* element, const std::string& file) {
    if (element->name != "terrain")
        return eRef<eNode>();
    const eParallelogram sides = readParallelogram(element, file);
    const ePoint3 &corner = sides.corner, &edge1 = sides.edge1, &edge2 = sides.edge2;
    // Parallel or zero edges have a zero cross product. Refusing them also keeps the squared
    // lengths used as divisors below from being zero.
    if (!(edge1.cross(edge2).length() > 0.0f))
        throw refused(file, "edge1 and edge2 span no area");
    float tile = 1.0f;
    if (readNumbers(element, "tile", 1, &tile, file) && !(tile > 0.0f))
        throw refused(file, "tile must be above 0");
    // The water fix-up would take layer 1 for a normal map.
    if (element->getAttribute("water", eString("0")) == "1")
        throw refused(file, "a terrain cannot be water");
    const std::vector<std::string> layers = layerFiles(element, file);

    eRef<eMaterial> material = readSurfaceMaterial(element, file);
    // Pushing in list order puts the pictures at layers 1 to 4, so the surface material must
    // already hold layer 0.
    for (const std::string& name : layers)
        material->layers.push(layerTexture(file, name));
    material->setShaderData(new eShaderData(new eShaderDesc(TERRAIN_SHADER)));

    eRef<egeo::Plane> patch(new egeo::Plane(corner, edge1, edge2, true));
    patch->setMaterial(material);
    patch->setName(eString("terrain"));
    eGeoSet* set = patch->getGeoSet();
    // The second mapping spans the patch once, (0, 0) at the corner; the first repeats it.
    const float along1 = edge1.dot(edge1), along2 = edge2.dot(edge2);
    eRef<eGeoArray<ePoint2>> second(new eGeoArray<ePoint2>(set->points[0]->count));
    for (int i = 0; i < set->points[0]->count; ++i) {
        const ePoint4& p = (*set->points[0])[i];
        const ePoint3 offset = ePoint3(p.x, p.y, p.z) - corner;
        // Projecting the offset on an edge and dividing by its squared length gives the fraction
        // along that edge. For an edge of (200, 0, 0), a vertex 50 along x gives 10000 / 40000 =
        // 0.25; with tile 8 the first mapping gets 2.
        const ePoint2 uv(offset.dot(edge1) / along1, offset.dot(edge2) / along2);
        (*second)[i] = uv;
        (*set->texCoords[0])[i] = ePoint2(uv.x * tile, uv.y * tile);
    }
    // The set is told of two arrays before the second slot is filled.
    set->setNumTexCoordArrays(2);
    set->texCoords[1] = second;
    // Drawn colours are the emission, as on the archiver's other surfaces.
    ePoint4 emission(0.0f, 0.0f, 0.0f, 1.0f);
    // A material without a state gives black, and alpha is forced to 1 whatever the state holds.
    if (material->materialState)
        emission = material->materialState->emissive;
    emission.w = 1.0f;
    if (set->colors)
        for (int i = 0; i < set->colors->count; ++i)
            (*set->colors)[i] = emission;
    return eRef<eNode>(patch.get());
}
