/*
 * Reads an XML description into a customisation bank, and writes a bank to archive bytes.
 * DescriptionReader goes through the document once, node by node: read() tracks the open elements
 * in _path, and child() makes each object from the attributes of the current element and hangs it
 * on the part or group opened last. Bitmaps and colours go into maps by key, from which predefs
 * pick them up, so they must be declared before they are used. Anything unexpected goes to fail(),
 * which does not return.
 */
#include "tools/make_bank/bank_description.h"

#include "customisation/customization_bitmap.h"
#include "lang/archive.h"
#include "platform/fatal_error.h"
#include "xml/xml_reader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Meant for a single read(): the path, the key maps and the XML position are not reset.
class DescriptionReader {
public:
    DescriptionReader(const std::string& name, const std::string& text)
        : _name(name), _reader(name.c_str(), text.data(), int(text.size())) {}

    // The first element must be the bank and sets it up; every later one goes to child(). At the
    // end the bank must exist and _path must be empty.
    eRef<eCustomizationBank> read() {
        eRef<eCustomizationBank> bank;
        while (_reader.read()) {
            int type = _reader.getNodeType();
            if (type == eXmlReader::ELEMENT) {
                eString element(_reader.getNodeName());
                bool empty = _reader.isEmptyElement();
                if (!bank) {
                    if (!(element == "bank"))
                        fail("the root element is <%s>, not <bank>", element.c_str());
                    bank = new eCustomizationBank;
                    item(*bank, {"modelFolder"});
                    bank->_modelFolder = text("modelFolder", "");
                    // The root is pushed even when it is empty, unlike other elements; the test
                    // after the branch takes it off again.
                    _path.push_back("bank");
                } else {
                    // Runs before the push, so that the end of _path is still the parent: for a
                    // mesh in a group it is "group". An empty element is not pushed, as no closing
                    // tag is expected for it.
                    child(*bank, element);
                    if (!empty)
                        _path.push_back(element.c_str());
                }
                // Only an empty root gets here, because child() refuses a <bank> inside the bank.
                if (empty && _path.size() == 1 && element == "bank")
                    _path.pop_back();
            } else if (type == eXmlReader::ELEMENT_END) {
                // Only the depth is checked here; the closing name is not compared with the one on
                // the stack.
                if (_path.empty())
                    fail("</%s> closes nothing", _reader.getNodeName());
                _path.pop_back();
            } else if (type == eXmlReader::TEXT) {
                // Indentation and line breaks between elements are let through; any other
                // character is an error, since all data sits in attributes.
                for (const char* c = _reader.getNodeData(); *c; ++c)
                    if (!std::strchr(" \t\r\n", *c))
                        fail("text outside an attribute");
            }
        }
        if (!bank)
            fail("no <bank> element");
        if (!_path.empty())
            fail("<%s> is not closed", _path.back().c_str());
        return bank;
    }

private:
    // Must not return: flag() ends with this call and has no return value after it. In the format
    // attribute the hidden "this" is argument 1, so fmt is 2 and the values start at 3.
    [[noreturn]] void fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, fmt);
        eString what = eString::formatV(fmt, args);
        va_end(args);
        eErrorf("%s: %s.", _name.c_str(), what.c_str());
    }

    // Refuses attributes that are neither the item's own (name, id, key) nor among allowed.
    void checkAttributes(std::initializer_list<const char*> allowed) {
        for (int i = 0; i < _reader.getAttributeCount(); ++i) {
            const char* attribute = _reader.getAttributeName(i);
            bool known = !std::strcmp(attribute, "name") || !std::strcmp(attribute, "id") ||
                         !std::strcmp(attribute, "key");
            for (const char* a : allowed)
                known = known || !std::strcmp(attribute, a);
            if (!known)
                fail("<%s> has an unknown attribute '%s'", _reader.getNodeName(), attribute);
        }
    }
    // The part common to all bank items. A missing name or id leaves what the constructor set.
    void item(eCustomizationItem& target, std::initializer_list<const char*> allowed) {
        checkAttributes(allowed);
        if (const char* name = _reader.getAttributeValue("name"))
            target.setName(eString(name));
        target._id = integer("id", target._id);
    }
    // The fallback stands in only for a missing attribute; one given as "" stays empty.
    eString text(const char* attribute, const char* fallback) {
        const char* value = _reader.getAttributeValue(attribute);
        return eString(value ? value : fallback);
    }
    // Accepts a value only if strtol uses all of it: "12a" stops at the "a" and "" has no digits,
    // so both are refused. errno is cleared first because strtol sets it on overflow but never
    // resets it. The explicit limits matter where long has 64 bits: 3000000000 fits there but is
    // above INT32_MAX.
    std::int32_t parseInteger(const char* attribute, const char* value) {
        char* end = nullptr;
        errno = 0;
        long parsed = std::strtol(value, &end, 10);
        if (end == value || *end || errno || parsed < INT32_MIN || parsed > INT32_MAX)
            fail("<%s> %s=\"%s\" is not a whole number", _reader.getNodeName(), attribute, value);
        return std::int32_t(parsed);
    }
    // Only a missing attribute gives the fallback; an empty one reaches parseInteger and is an
    // error.
    std::int32_t integer(const char* attribute, std::int32_t fallback) {
        const char* value = _reader.getAttributeValue(attribute);
        return value ? parseInteger(attribute, value) : fallback;
    }
    bool flag(const char* attribute, bool fallback) {
        const char* value = _reader.getAttributeValue(attribute);
        if (!value)
            return fallback;
        if (!std::strcmp(value, "1") || !std::strcmp(value, "true"))
            return true;
        if (!std::strcmp(value, "0") || !std::strcmp(value, "false"))
            return false;
        fail("<%s> %s=\"%s\" is not 0 or 1", _reader.getNodeName(), attribute, value);
    }
    float decimal(const char* attribute, float fallback) {
        const char* value = _reader.getAttributeValue(attribute);
        if (!value)
            return fallback;
        char* end = nullptr;
        // As with whole numbers, the entire value must be used: "1.5x" is refused.
        float parsed = std::strtof(value, &end);
        if (end == value || *end)
            fail("<%s> %s=\"%s\" is not a number", _reader.getNodeName(), attribute, value);
        return parsed;
    }
    // Reads from the current element, so it can be called again for an error message as long as
    // the reader has not moved on.
    std::string key() {
        const char* value = _reader.getAttributeValue("key");
        if (!value || !*value)
            fail("<%s> has no key", _reader.getNodeName());
        return value;
    }
    // A missing or empty attribute gives null, meaning the predef has none. A key that is not in
    // the map is an error, also when its element comes later in the document. Predefs that use the
    // same key get the same object.
    template <class Item>
    Item* lookUp(std::map<std::string, eRef<Item>>& known, const char* attribute) {
        const char* value = _reader.getAttributeValue(attribute);
        if (!value || !*value)
            return nullptr;
        auto found = known.find(value);
        if (found == known.end())
            fail("<predef> names the undeclared %s '%s'", attribute, value);
        return found->second.get();
    }
    // Also catches an element after the closed root, when _path is empty.
    void expectParent(const char* parent) {
        if (_path.empty() || _path.back() != parent)
            fail("<%s> belongs inside <%s>", _reader.getNodeName(), parent);
    }

    // Each branch checks the parent first, then the attributes, and then adds the object. The
    // parent check is what makes last() valid below: inside an open part or group, the last one
    // added is the open one.
    void child(eCustomizationBank& bank, const eString& element) {
        if (element == "bitmap") {
            expectParent("bank");
            eRef<eCustomizationBitmap> bitmap(new eCustomizationBitmap);
            item(*bitmap, {"blendMode", "hasSecondary", "x", "y", "width", "height"});
            bitmap->_blendMode = integer("blendMode", 0);
            bitmap->_hasSecondary = flag("hasSecondary", false);
            bitmap->_x = integer("x", 0);
            bitmap->_y = integer("y", 0);
            bitmap->_width = integer("width", 0);
            bitmap->_height = integer("height", 0);
            // emplace leaves the map unchanged when the key is taken and reports that in "second".
            // The bitmap is not added to the bank itself, so one that no predef names is dropped
            // with the reader.
            if (!_bitmaps.emplace(key(), bitmap).second)
                fail("a second <bitmap> with key '%s'", key().c_str());
        } else if (element == "hls") {
            expectParent("bank");
            eRef<eCustomizationHLS> hls(new eCustomizationHLS);
            item(*hls, {"hue", "lightness", "saturation"});
            hls->_hue = decimal("hue", 0.0f);
            hls->_lightness = decimal("lightness", 100.0f);
            hls->_saturation = decimal("saturation", 100.0f);
            if (!_colours.emplace(key(), hls).second)
                fail("a second <hls> with key '%s'", key().c_str());
        } else if (element == "actor") {
            expectParent("bank");
            // The actor is a plain record and not a bank item, so item() is not used and the name
            // is read by hand.
            checkAttributes({"prefix", "bodyScale", "headScale", "values"});
            CustomizationActor record;
            record.name = text("name", "");
            record.prefix = text("prefix", "");
            record.bodyScale = integer("bodyScale", 100);
            record.headScale = integer("headScale", 100);
            actorValues(record);
            // Pushed only when all its fields and values are filled in.
            bank._actors.push(record);
        } else if (element == "part") {
            expectParent("bank");
            eRef<eCustomizationPart> part(new eCustomizationPart);
            item(*part, {"showMeshes", "requireCamera"});
            part->_showMeshes = flag("showMeshes", true);
            part->_requireCamera = flag("requireCamera", true);
            bank._parts.push(part);
        } else if (element == "group") {
            expectParent("part");
            eRef<eCustomizationGroup> group(new eCustomizationGroup);
            item(*group, {"layerOrder"});
            group->_layerOrder = integer("layerOrder", 0);
            // An empty <part/> never enters _path, so it cannot be the parent here.
            bank._parts.last()->_groups.push(group);
        } else if (element == "mesh") {
            expectParent("group");
            eRef<eCustomizationMesh> mesh(new eCustomizationMesh);
            item(*mesh, {});
            bank._parts.last()->_groups.last()->_meshes.push(mesh);
        } else if (element == "predef") {
            expectParent("group");
            eRef<eCustomizationPredef> predef(new eCustomizationPredef);
            item(*predef, {"bitmap", "hls", "private"});
            predef->_bitmap = lookUp(_bitmaps, "bitmap");
            predef->_hls = lookUp(_colours, "hls");
            predef->_private = flag("private", false);
            bank._parts.last()->_groups.last()->_predefs.push(predef);
        } else {
            fail("unknown element <%s>", element.c_str());
        }
    }

    // Splits the list at spaces: "10  -5 7" fills values 0 to 2 with 10, -5 and 7. Extra spaces do
    // no harm, but a tab does not separate. Without the attribute, or past the last number, the
    // values stay as the record was made.
    void actorValues(CustomizationActor& record) {
        const char* values = _reader.getAttributeValue("values");
        if (!values)
            return;
        int count = 0;
        const char* at = values;
        while (*at) {
            while (*at == ' ')
                ++at;
            if (!*at)
                break;
            const char* end = std::strchr(at, ' ');
            // Each word is copied out so that it ends with a null; parseInteger would refuse the
            // space and the numbers after it.
            std::string word(at, end ? std::size_t(end - at) : std::strlen(at));
            // Tested before the write, so a list of exactly MAX_VALUES passes and one more number
            // is refused before it could land past the array.
            if (count == CustomizationActor::MAX_VALUES)
                fail("<actor> '%s' has more than %i values", record.name.c_str(),
                     CustomizationActor::MAX_VALUES);
            record.values[count++] = parseInteger("values", word.c_str());
            at += word.size();
        }
    }

    std::string _name;
    eXmlReader _reader;
    // Names of the open elements, outermost first, such as "bank", "part", "group".
    std::vector<std::string> _path;
    // Bitmaps seen so far by key; together with the colours below it lives only as long as the
    // reader.
    std::map<std::string, eRef<eCustomizationBitmap>> _bitmaps;
    std::map<std::string, eRef<eCustomizationHLS>> _colours;
};

} // namespace

// The reader is a temporary, gone once the bank is returned.
eRef<eCustomizationBank> readBankDescription(const std::string& name, const std::string& text) {
    return DescriptionReader(name, text).read();
}

// Writes the bank as the archive's root object in the given version and returns the bytes.
std::vector<std::uint8_t> bankArchiveBytes(eCustomizationBank* bank, int version) {
    Archive archive;
    archive.beginWrite(version, false);
    eObject* root = bank;
    archive.serializeObject(root);
    archive.endWrite();
    // Copied out because the archive and its buffer end with this function, and taken after
    // endWrite so that the data is complete.
    return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
}
