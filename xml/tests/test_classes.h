// A small class set for the object-file tests and the object-file fuzz target: nodes with a
// field of every value type, groups with arrays, effects with weak pointers, a panel asset
// with editables (stored as a file of its own and referred to by name), a bitmap asset
// without editables, and a node that refers to a panel. Everything is inline so that both
// the tests and the fuzz target can include it. registerTestClasses registers the program's
// class table and then these; registerTestClassesOnly adds these to what is registered.
#pragma once

#include "lang/attributes.h"
#include "lang/editabler.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/registration.h"
#include "lang/tests/published_fields.h"
#include "lang/type_property.h"
#include "xml/asset_type_registry.h"
#include "xml/object_xml.h"
#include "xml/xml_classes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace XmlTest {

using TestFields::FieldSpec;
using TestFields::offsetOf;
using TestFields::publish;

// The names of the objects whose postEdit ran, in order.
inline std::vector<std::string> thePostEdits;

// The count 3 passed to theAlignEnum must match the number of strings here, so a new item means
// changing both lines.
inline const char* const ALIGN_ITEMS[] = {"LEFT", "CENTER", "RIGHT"};
inline const eNgSimpleRangedEnum theAlignEnum("TestAlign", 3, ALIGN_ITEMS);

// A bitmap asset: only its file name matters.
class TestBitmap : public eRefCounter {
    E_CLASS(TestBitmap)

    eString fileName;
};
inline eTypeInfo TestBitmap::typeInfo{"TestBitmap",        0x7E571001,   &eRefCounter::typeInfo,
                                      eCreate<TestBitmap>, noMsgHandler, eTypeInfo::CONCRETE};
inline std::uint32_t TestBitmap::classId = 0;
// Counts calls of loadBitmap, failed ones included. Nothing in this header sets it back to zero,
// so a test compares it with the value it had before.
inline int theBitmapLoads = 0;

class TestPanel;

// One field for each value type, plus object references. TestGroup and TestXref derive from this
// class and inherit its postEdit, so they also appear in thePostEdits under their _name.
class TestNode : public eRefCounter {
    E_CLASS(TestNode)

    bool postEdit() override {
        // Logs the name as it stands at the time of the call, so _name must already be filled in
        // for the entry to be useful. An unnamed node adds an empty string.
        thePostEdits.push_back(_name.c_str());
        return false;
    }

    bool _flag = false;
    std::int32_t _count = 0;
    eQuat _turn{0, 0, 0, 1};
    float _alpha = 0;
    ePoint2 _pos{};
    ePoint3 _triple{};
    ePoint4 _quad{};
    eString _name;
    eRef<eRefCounter> _child;
    std::int32_t _align = 0;
    // A plain pointer published as PROPERTY_WEAK_PTR: unlike _child it does not keep the object
    // alive, so something else must own the target.
    eObject* _target = nullptr;
    std::uint32_t _rgba = 0;
    // Same C++ type as _triple, but published as PROPERTY_COLOR3F instead of PROPERTY_FLOAT3. The
    // kind of value comes from the property table, not from the member's type; _rgba and _align,
    // both plain integers here, work the same way.
    ePoint3 _colour{};
    eRef<eRefCounter> _bitmap;
    std::int32_t _old = 0;
    eRef<eRefCounter> _any;
};
inline eTypeInfo TestNode::typeInfo{"TestNode",        0x7E571002,   &eRefCounter::typeInfo,
                                    eCreate<TestNode>, noMsgHandler, eTypeInfo::CONCRETE};
inline std::uint32_t TestNode::classId = 0;
// One slot more than the 16 fields that registerTestClassesOnly publishes for TestNode. A field
// added there needs a larger array here; the other tables below follow the same pattern, such as 5
// slots for the 4 fields of TestGroup.
inline eTypeProperty theNodeTable[17];

class TestGroup : public TestNode {
    E_CLASS(TestGroup)

    eArray<eRef<eRefCounter>> _children;
    // Plain pointers, so the group does not own its targets, while the references in _children do
    // hold their objects.
    eArray<eObject*> _targets;
    eArray<float> _values;
    eArray<eString> _labels;
};
inline eTypeInfo TestGroup::typeInfo{"TestGroup",        0x7E571003,   &TestNode::typeInfo,
                                     eCreate<TestGroup>, noMsgHandler, eTypeInfo::CONCRETE};
inline std::uint32_t TestGroup::classId = 0;
inline eTypeProperty theGroupTable[5];

class TestEffect : public eRefCounter {
    E_CLASS(TestEffect)

    bool postEdit() override {
        // An effect has no name field, so every effect logs the same text and a test can tell only
        // how many ran and where they fall in the order.
        thePostEdits.push_back("effect");
        return false;
    }

    eObject* _node = nullptr;
    float _duration = 0;
};
inline eTypeInfo TestEffect::typeInfo{"TestEffect",        0x7E571004,   &eRefCounter::typeInfo,
                                      eCreate<TestEffect>, noMsgHandler, eTypeInfo::CONCRETE};
inline std::uint32_t TestEffect::classId = 0;
inline eTypeProperty theEffectTable[3];

// Stands for a UI asset: a file of its own, with editables.
class TestPanel : public eRefCounter {
public:
    static eTypeInfo typeInfo;
    static std::uint32_t classId;

    // Gives the editables member the static type as its base and its own place inside the object.
    // This has to happen in the constructor, since getTypeInfo answers from editables from then
    // on.
    TestPanel() { editables.derive(&typeInfo, editablesOffset()); }

    // Answers with the type held by this panel's editables rather than the static typeInfo, so
    // code that needs the class itself should compare with TestPanel::typeInfo with care. Messages
    // still go to the static type's handler.
    const eTypeInfo* getTypeInfo() const override { return editables.typeInfo(); }
    int handleMsg(eMsg* msg) override { return typeInfo.handler()(this, msg); }
    bool postEdit() override {
        thePostEdits.push_back("panel " + std::string(_title.c_str()));
        // The panel logs itself first, then pushes its editables, then runs the base class step.
        // The |= does not short-circuit, so eRefCounter::postEdit runs even when pushAll has
        // already returned true.
        bool changed = editables.pushAll();
        changed |= eRefCounter::postEdit();
        return changed;
    }

    std::int32_t editablesOffset() const {
        // Measured in bytes from the eObject base, not from the TestPanel pointer, because a base
        // subobject need not start at the same address as the whole object.
        return std::int32_t(reinterpret_cast<const char*>(&editables) -
                            reinterpret_cast<const char*>(static_cast<const eObject*>(this)));
    }

    eString _title;
    eArray<eRef<eRefCounter>> _nodes;
    eArray<eRef<eRefCounter>> _effects;
    eNgTypeEditabler editables;
    // Not in the published table: loadPanel fills it in after loading, and panelName reads it back
    // when the asset has to be referred to by name.
    eString fileName;
};
inline eTypeInfo TestPanel::typeInfo{"TestPanel",        0x7E571005,   &eRefCounter::typeInfo,
                                     eCreate<TestPanel>, noMsgHandler, eTypeInfo::CONCRETE};
inline std::uint32_t TestPanel::classId = 0;
inline eTypeProperty thePanelTable[4];

// Stands for a node that shows another UI asset.
class TestXref : public TestNode {
    E_CLASS(TestXref)

    eRef<eRefCounter> _asset;
};
inline eTypeInfo TestXref::typeInfo{"TestXref",        0x7E571006,   &TestNode::typeInfo,
                                    eCreate<TestXref>, noMsgHandler, eTypeInfo::CONCRETE};
inline std::uint32_t TestXref::classId = 0;
inline eTypeProperty theXrefTable[2];

// Abstract through its type information alone: eCreateNothing stands where the other classes have
// eCreate, which gives tests a registered class that cannot be instantiated by name.
class TestAbstract : public eRefCounter {
    E_CLASS(TestAbstract)
};
inline eTypeInfo TestAbstract::typeInfo{"TestAbstract", 0x7E571007,   &eRefCounter::typeInfo,
                                        eCreateNothing, noMsgHandler, eTypeInfo::ABSTRACT};
inline std::uint32_t TestAbstract::classId = 0;

inline eRef<eRefCounter> loadBitmap(const eString& fileName, const eTypeInfo*) {
    // Counted before the name is checked, so a request for "missing.tbm" raises the count too. No
    // file is opened: any other name yields a new TestBitmap that just remembers it.
    ++theBitmapLoads;
    if (fileName == "missing.tbm")
        return nullptr;
    TestBitmap* bitmap = new TestBitmap;
    bitmap->fileName = fileName;
    return bitmap;
}
inline eString bitmapName(eRefCounter* asset) {
    return static_cast<TestBitmap*>(asset)->fileName;
}

// How many panel files may be loading inside one another; a panel beyond that is not found.
inline int thePanelFileLimit = 1 << 30;
// The current nesting depth, not a total. With thePanelFileLimit at 1, an outer panel loads at
// depth 0, and a panel requested while it loads sees depth 1 and gets null.
inline int thePanelFilesLoading = 0;

inline eRef<eRefCounter> loadPanel(const eString& fileName, const eTypeInfo* type) {
    if (thePanelFilesLoading >= thePanelFileLimit)
        return nullptr;
    // Scope guard: the depth goes back down on every way out of loadPanel, including an exception
    // from the loader, so one failed file does not use up the limit for later ones.
    struct Loading {
        Loading() { ++thePanelFilesLoading; }
        ~Loading() { --thePanelFilesLoading; }
    } loading;
    eRef<eRefCounter> panel = loadObjectFromXml(fileName.c_str(), type);
    if (panel)
        static_cast<TestPanel*>(panel.get())->fileName = fileName;
    return panel;
}
inline eString panelName(eRefCounter* asset) {
    return static_cast<TestPanel*>(asset)->fileName;
}
// Points into the asset itself, so the result is valid only as long as the panel lives.
inline eNgTypeEditabler* panelEditables(eRefCounter* asset) {
    return &static_cast<TestPanel*>(asset)->editables;
}

// Registers the test classes after the classes registered so far (at least the core ones),
// with their tables, enumeration and asset types. Once.
inline void registerTestClassesOnly() {
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a nested call returns at once instead of publishing the
    // tables twice.
    done = true;
    // The tables are published before the classes are registered below. The last entry of an
    // object field is the type it accepts: _child takes a TestNode, whereas _any takes any
    // eRefCounter, although both members are declared as eRef<eRefCounter>.
    publish(TestNode::typeInfo, theNodeTable,
            {{PROPERTY_BOOL, "_flag", offsetOf(&TestNode::_flag)},
             {PROPERTY_INT, "_count", offsetOf(&TestNode::_count)},
             {PROPERTY_QUAT, "_turn", offsetOf(&TestNode::_turn)},
             {PROPERTY_FLOAT, "_alpha", offsetOf(&TestNode::_alpha)},
             {PROPERTY_FLOAT2, "_pos", offsetOf(&TestNode::_pos)},
             {PROPERTY_FLOAT3, "_triple", offsetOf(&TestNode::_triple)},
             {PROPERTY_FLOAT4, "_quad", offsetOf(&TestNode::_quad)},
             {PROPERTY_STRING, "_name", offsetOf(&TestNode::_name)},
             {PROPERTY_OBJECT_REF, "_child", offsetOf(&TestNode::_child), &TestNode::typeInfo},
             {PROPERTY_ENUM, "_align", offsetOf(&TestNode::_align), &theAlignEnum},
             {PROPERTY_WEAK_PTR, "_target", offsetOf(&TestNode::_target), &TestNode::typeInfo},
             {PROPERTY_RGB_ALPHA_4UB, "_rgba", offsetOf(&TestNode::_rgba)},
             {PROPERTY_COLOR3F, "_colour", offsetOf(&TestNode::_colour)},
             {PROPERTY_OBJECT_REF, "_bitmap", offsetOf(&TestNode::_bitmap), &TestBitmap::typeInfo},
             {PROPERTY_INT, "_old", offsetOf(&TestNode::_old), nullptr, new eDeprecatedAttribute},
             {PROPERTY_OBJECT_REF, "_any", offsetOf(&TestNode::_any), &eRefCounter::typeInfo}});
    publish(TestGroup::typeInfo, theGroupTable,
            {{PROPERTY_OBJECT_REF | PROPERTY_ARRAY, "_children", offsetOf(&TestGroup::_children),
              &TestNode::typeInfo},
             {PROPERTY_WEAK_PTR | PROPERTY_ARRAY, "_targets", offsetOf(&TestGroup::_targets),
              &TestNode::typeInfo},
             {PROPERTY_FLOAT | PROPERTY_ARRAY, "_values", offsetOf(&TestGroup::_values)},
             {PROPERTY_STRING | PROPERTY_ARRAY, "_labels", offsetOf(&TestGroup::_labels)}});
    publish(TestEffect::typeInfo, theEffectTable,
            {{PROPERTY_WEAK_PTR, "_node", offsetOf(&TestEffect::_node), &TestNode::typeInfo},
             {PROPERTY_FLOAT, "_duration", offsetOf(&TestEffect::_duration)}});
    publish(
        TestPanel::typeInfo, thePanelTable,
        {{PROPERTY_STRING, "_title", offsetOf(&TestPanel::_title)},
         {PROPERTY_OBJECT_REF | PROPERTY_ARRAY, "_nodes", offsetOf(&TestPanel::_nodes), &TestNode::typeInfo},
         {PROPERTY_OBJECT_REF | PROPERTY_ARRAY, "_effects", offsetOf(&TestPanel::_effects),
          &TestEffect::typeInfo}});
    publish(TestXref::typeInfo, theXrefTable,
            {{PROPERTY_OBJECT_REF, "_asset", offsetOf(&TestXref::_asset), &TestPanel::typeInfo}});

    // Base classes come before those derived from them: TestNode precedes TestGroup and TestXref.
    // Keep that order when adding a class.
    for (const eClassRegistration& registration :
         {eRegistrationOf<TestBitmap>(), eRegistrationOf<TestNode>(), eRegistrationOf<TestGroup>(),
          eRegistrationOf<TestEffect>(), eRegistrationOf<TestPanel>(), eRegistrationOf<TestXref>(),
          eRegistrationOf<TestAbstract>()})
        Object::registerClass(registration);
    // Comes after publishing and registration, when theAlignEnum can be reached through the table
    // of TestNode.
    collectEnumDescriptors();

    // Registered without an editables function, unlike the panel type below, which passes
    // panelEditables; this gives tests one asset type of each sort.
    theAssetTypeRegistry.registerType(&TestBitmap::typeInfo, "Test Bitmap Files", "*.tbm", loadBitmap,
                                      bitmapName);
    theAssetTypeRegistry.registerType(&TestPanel::typeInfo, "Test Panel File", "*.tpn", loadPanel, panelName,
                                      panelEditables);
}

// The program's whole class table with this library's classes bound, then the test classes.
inline void registerTestClasses() {
    static bool done = false;
    if (done)
        return;
    // This flag is separate from the one in registerTestClassesOnly. A later call to that function
    // does nothing, as its own flag is set by the call below.
    done = true;
    ClassTable::release();
    bindXmlClasses();
    ClassTable::registerAll();
    registerTestClassesOnly();
}

} // namespace XmlTest
