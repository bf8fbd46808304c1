/*
 * Tests a set of named, typed values that an owner object carries and publishes as extra reflected
 * fields of that one instance. Each value sits in a slot with bindings to fields of objects; a
 * setter stores the value and pushes it through the bindings, calling postEdit on the bound
 * objects and combining the answers. When the owner itself is bound, its postEdit takes over and
 * pushes the whole set. Cloning the owner gives the copy its own slots and type record, with
 * bindings redirected to cloned objects. The fixture publishes the field tables once and makes a
 * fresh Panel for each test.
 */
#include "lang/cloner.h"
#include "lang/editabler.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/tests/published_fields.h"
#include "platform/dialog.h"
#include "platform/unattended.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using TestFields::FieldSpec;
using TestFields::offsetOf;
using TestFields::publish;

// A bound object with a field of every type an editable can push.
class Widget : public eRefCounter {
    E_CLASS(Widget)

    Widget() = default;
    Widget(const Widget& source, eCloner& cloner) : eRefCounter(source, cloner) {}
    eObject* clone(eCloner& cloner) override { return new Widget(*this, cloner); }
    // Counts the calls and returns a preset answer, so a test can tell how often a binding was
    // pushed and whether the answer reached the caller of the setter.
    bool postEdit() override {
        ++postEdits;
        return answer;
    }

    bool flag = false;
    std::int32_t number = 0;
    std::int32_t choice = 0;
    float alpha = 0;
    ePoint2 pos{};
    ePoint3 triple{};
    ePoint4 quad{};
    eQuat turn{};
    ePoint3 colour{};
    eString text;
    eRef<eRefCounter> image;
    eObject* target = nullptr;
    std::uint32_t rgba = 0;
    // Not reflected.
    int postEdits = 0;
    bool answer = false;
};
eTypeInfo Widget::typeInfo{"Widget", 0x7E570201, &eRefCounter::typeInfo, eCreate<Widget>, noMsgHandler, 0};
[[maybe_unused]] std::uint32_t Widget::classId = 0;
// Thirteen fields are published from SetUpTestSuite and the table has one entry more; it has to
// grow along with that list.
eTypeProperty widgetTable[14];

// Stands for a UI asset: the owner of an editable set, holding its widgets.
class Panel : public eRefCounter {
public:
    static eTypeInfo typeInfo;
    static std::uint32_t classId;

    // The set needs the class record to derive from and its own distance from the object's start,
    // since the published offsets count from the eObject base.
    Panel() { editables.derive(&typeInfo, editablesOffset()); }
    // fill and widgets are not copied here. The clone test finds the cloned widgets in place once
    // cloner.clone returns, so code in this constructor must not count on them.
    Panel(const Panel& source, eCloner& cloner)
        : eRefCounter(source, cloner), editables(&typeInfo, editablesOffset(), source, cloner) {}

    // Returns the set's record instead of the static one, which is what makes the editables
    // visible to a lookup on this instance. Two panels therefore report different records with the
    // same parent.
    const eTypeInfo* getTypeInfo() const override { return editables.typeInfo(); }
    int handleMsg(eMsg* msg) override { return typeInfo.handler()(this, msg); }
    eObject* clone(eCloner& cloner) override { return new Panel(*this, cloner); }
    bool postEdit() override {
        ++postEdits;
        // The single | evaluates both sides; with || a true answer from pushAll would skip the
        // base class's postEdit.
        return editables.pushAll() | eRefCounter::postEdit();
    }

    std::int32_t editablesOffset() const {
        // Measured from the eObject base rather than from Panel, because that is the address field
        // offsets are added to.
        return std::int32_t(reinterpret_cast<const char*>(&editables) -
                            reinterpret_cast<const char*>(static_cast<const eObject*>(this)));
    }

    float fill = 0;
    eArray<eRef<eRefCounter>> widgets;
    eNgTypeEditabler editables;
    int postEdits = 0;
};
eTypeInfo Panel::typeInfo{"Panel", 0x7E570202, &eRefCounter::typeInfo, eCreate<Panel>, noMsgHandler, 0};
[[maybe_unused]] std::uint32_t Panel::classId = 0;
eTypeProperty panelTable[3];

// Stands for the bitmap class (shared by clones): only its class id matters.
class SharedBitmap : public eRefCounter {
    E_CLASS(SharedBitmap)
};
eTypeInfo SharedBitmap::typeInfo{"SharedBitmap",        0x1001,       &eRefCounter::typeInfo,
                                 eCreate<SharedBitmap>, noMsgHandler, 0};
[[maybe_unused]] std::uint32_t SharedBitmap::classId = 0;

// Gives the static entry that a binding names. The table is filled in SetUpTestSuite, so the
// lookup has to wait until a test is running.
const eTypeProperty* field(const char* name) {
    return findDataProperty(&Widget::typeInfo, name);
}
const eTypeProperty* panelField(const char* name) {
    return findDataProperty(&Panel::typeInfo, name);
}

// Writes a plain value into the slot's raw bytes without pushing it; bound fields keep their old
// values until pushAll or the owner's postEdit. Strings and object references have members of
// their own in the slot, stringValue and objectValue.
template <class T>
void store(eMasterField* slot, const T& value) {
    static_assert(sizeof(T) <= sizeof slot->value);
    std::memcpy(slot->value, &value, sizeof value);
}

// Copies the bytes out instead of casting the pointer, which avoids alignment and aliasing
// trouble. T has to be the type that was stored.
template <class T>
T load(const eMasterField* slot) {
    T value;
    std::memcpy(&value, slot->value, sizeof value);
    return value;
}

class Editabler : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        publish(Widget::typeInfo, widgetTable,
                {{PROPERTY_BOOL, "_flag", offsetOf(&Widget::flag)},
                 {PROPERTY_INT, "_number", offsetOf(&Widget::number)},
                 {PROPERTY_ENUM, "_choice", offsetOf(&Widget::choice)},
                 {PROPERTY_FLOAT, "_alpha", offsetOf(&Widget::alpha)},
                 {PROPERTY_FLOAT2, "_pos", offsetOf(&Widget::pos)},
                 {PROPERTY_FLOAT3, "_triple", offsetOf(&Widget::triple)},
                 {PROPERTY_FLOAT4, "_quad", offsetOf(&Widget::quad)},
                 {PROPERTY_QUAT, "_turn", offsetOf(&Widget::turn)},
                 {PROPERTY_COLOR3F, "_colour", offsetOf(&Widget::colour)},
                 {PROPERTY_STRING, "_text", offsetOf(&Widget::text)},
                 {PROPERTY_OBJECT_REF, "_image", offsetOf(&Widget::image)},
                 {PROPERTY_WEAK_PTR, "_target", offsetOf(&Widget::target)},
                 {PROPERTY_RGB_ALPHA_4UB, "_rgba", offsetOf(&Widget::rgba)}});
        publish(Panel::typeInfo, panelTable,
                {{PROPERTY_FLOAT, "_fill", offsetOf(&Panel::fill)},
                 {PROPERTY_OBJECT_REF | PROPERTY_ARRAY, "_widgets", offsetOf(&Panel::widgets)}});
    }

    // Makes warnings and continuable errors go to stderr, where the tests capture them. The switch
    // is global, so TearDown turns it off for the tests that follow.
    void SetUp() override { setUnattended(true); }
    void TearDown() override { setUnattended(false); }

    // What an unattended warning or continuable error prints.
    static std::string boxText(const char* kind, const std::string& text) {
        // kind brings its own leading space, so " Warning" yields the application name, then "
        // Warning: ", the text and a line break.
        return std::string(getApplicationName()) + kind + ": " + text + "\n";
    }

    eRef<Panel> panel = new Panel;
    eNgTypeEditabler& set = panel->editables;
};

TEST_F(Editabler, AddEditableTakesTheFirstFreeSlotAndPublishesItAsAField) {
    eMasterField* alpha = set.addEditable("alpha", PROPERTY_FLOAT, nullptr);
    eMasterField* title = set.addEditable("title", PROPERTY_STRING, nullptr);
    eMasterField* image = set.addEditable("image", PROPERTY_OBJECT_REF, &SharedBitmap::typeInfo);
    eMasterField* turn = set.addEditable("turn", PROPERTY_QUAT, nullptr);
    EXPECT_EQ(set.indexOf(alpha), 0);
    EXPECT_EQ(set.indexOf(turn), 3);
    EXPECT_EQ(set.count(), 4);

    const eTypeInfo* type = panel->getTypeInfo();
    EXPECT_EQ(type, set.typeInfo());
    EXPECT_EQ(type->parent(), &Panel::typeInfo);
    EXPECT_EQ(type->classId(), Panel::typeInfo.classId());
    EXPECT_STREQ(type->name(), "Panel");
    EXPECT_EQ(type->factory(), Panel::typeInfo.factory());
    // Only the four editables count here; _fill and _widgets belong to the parent record.
    EXPECT_EQ(type->propertyCount(), 4);
    EXPECT_TRUE(panel->isKindOf(&Panel::typeInfo));

    // The editables are fields of the owner, placed at their values; the class's own
    // fields are reached through the parent.
    const char* base = reinterpret_cast<const char*>(static_cast<eObject*>(panel.get()));
    struct Case {
        const char* name;
        std::int32_t type;
        const void* value;
        const void* typeDesc;
    } cases[] = {
        {"alpha", PROPERTY_FLOAT, alpha->value, nullptr},
        {"title", PROPERTY_STRING, &title->stringValue, nullptr},
        {"image", PROPERTY_OBJECT_REF, &image->objectValue, &SharedBitmap::typeInfo},
        {"turn", PROPERTY_QUAT, turn->value, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const eTypeProperty* entry = findDataProperty(panel, c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(set.isOwnProperty(entry));
        // Slot and reflection have to share one entry: a lookup by name on the owner and the
        // slot's descriptor give the same pointer.
        EXPECT_EQ(set.findEditable(c.name)->descriptor, entry);
        EXPECT_EQ(entry->type, c.type);
        EXPECT_EQ(entry->typeDesc, c.typeDesc);
        EXPECT_EQ(base + entry->offset, c.value);
    }
    EXPECT_EQ(findDataProperty(panel, "_fill"), panelField("_fill"));
    EXPECT_FALSE(set.isOwnProperty(panelField("_fill")));

    // A new rotation starts as the identity and a new float as 0, with no store in between.
    EXPECT_EQ(load<eQuat>(turn), eQuat(0, 0, 0, 1));
    EXPECT_EQ(eNgTypeEditabler::getFloat(alpha), 0.0f);
    // Names compare exactly.
    EXPECT_EQ(set.findEditable("Alpha"), nullptr);
    EXPECT_EQ(set.findEditable("alph"), nullptr);
}

TEST_F(Editabler, SeventeenthEditableIsRefused) {
    // The limit is 16, so p0 to p15 fill every slot and the next request finds none.
    for (int i = 0; i < MAX_MASTER_FIELDS; ++i)
        ASSERT_NE(set.addEditable(eString::format("p%d", i), PROPERTY_INT, nullptr), nullptr);

    testing::internal::CaptureStderr();
    eMasterField* refused = set.addEditable("extra", PROPERTY_INT, nullptr);
    std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(printed,
              boxText(" Continuable Error", "Too many editables. Max 16. [Increase MAX_MASTER_FIELDS.]"));
    EXPECT_EQ(set.count(), 16);
    EXPECT_EQ(set.findEditable("extra"), nullptr);
    EXPECT_NE(set.findEditable("p15"), nullptr);
}

TEST_F(Editabler, SetFloatPushesToEveryBindingAndOrsTheAnswers) {
    eMasterField* alpha = set.addEditable("alpha", PROPERTY_FLOAT, nullptr);
    eRef<Widget> widgets[3] = {new Widget, new Widget, new Widget};
    for (Widget* widget : widgets)
        set.bind(alpha, widget, field("_alpha"), -1, 0);

    // Only the middle widget answers true. Stopping at the first true would leave the last widget
    // unchanged, and keeping just the last answer would return false.
    widgets[1]->answer = true;
    EXPECT_TRUE(set.setFloat("alpha", 0.5f));
    for (Widget* widget : widgets) {
        EXPECT_EQ(widget->alpha, 0.5f);
        EXPECT_EQ(widget->postEdits, 1);
    }
    EXPECT_EQ(eNgTypeEditabler::getFloat(alpha), 0.5f);
    EXPECT_EQ(panel->postEdits, 0);

    widgets[1]->answer = false;
    EXPECT_FALSE(set.setFloat("alpha", 0.25f));
    EXPECT_EQ(widgets[2]->alpha, 0.25f);
}

TEST_F(Editabler, ABindingToTheOwnerHandsTheChangeToTheOwner) {
    eMasterField* alpha = set.addEditable("alpha", PROPERTY_FLOAT, nullptr);
    eMasterField* title = set.addEditable("title", PROPERTY_STRING, nullptr);
    eRef<Widget> widget = new Widget;
    widget->answer = true;
    set.bind(alpha, widget, field("_alpha"), -1, 0);
    set.bind(alpha, panel, panelField("_fill"), -1, 0);
    set.bind(title, widget, field("_text"), -1, 0);
    title->stringValue = "Stable";

    // Setting alpha finds the panel among the bindings and calls its postEdit, whose pushAll
    // writes both alpha and title. The widget's true travels back through pushAll and
    // Panel::postEdit.
    EXPECT_TRUE(set.setFloat("alpha", 0.75f));

    // Only the owner's postEdit was called directly; it pushed every editable.
    EXPECT_EQ(panel->postEdits, 1);
    EXPECT_EQ(panel->fill, 0.75f);
    EXPECT_EQ(widget->alpha, 0.75f);
    // Comparing const char* values compares addresses, so this proves the string's storage is
    // shared, not merely equal.
    EXPECT_EQ(widget->text.c_str(), title->stringValue.c_str());
    // One call for alpha and one for title, both from pushAll. A direct push on top of that would
    // make it 3, and pushAll calling the owner's postEdit again would recurse.
    EXPECT_EQ(widget->postEdits, 2);
}

TEST_F(Editabler, MissingOrMistypedParametersWarnAndChangeNothing) {
    set.addEditable("pos", PROPERTY_FLOAT2, nullptr);
    eRef<Widget> widget = new Widget;
    set.bind(set.findEditable("pos"), widget, field("_pos"), -1, 0);

    // The warning tells a missing name from a wrong type and names both types; an array flag shows
    // as [] after the element type.
    struct Case {
        const char* name;
        std::int32_t type;
        const char* warning;
    } cases[] = {
        {"pos", PROPERTY_FLOAT, "Editable param 'pos' found, but is not of type 'float' (got 'float2')."},
        {"size", PROPERTY_FLOAT, "Editable param 'size' not found."},
        {"pos", PROPERTY_STRING | PROPERTY_ARRAY,
         "Editable param 'pos' found, but is not of type 'string[]' (got 'float2')."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        testing::internal::CaptureStderr();
        EXPECT_EQ(set.findEditableParam(c.name, c.type), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), boxText(" Warning", c.warning));
    }

    // Null counts as 0, so the result of a failed findEditableParam can be passed straight in.
    EXPECT_EQ(eNgTypeEditabler::getFloat(nullptr), 0.0f);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(set.setFloat("pos", 3.0f));
    EXPECT_FALSE(set.setFloat2("size", 1.0f, 2.0f));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(widget->pos, ePoint2(0, 0));
    EXPECT_EQ(widget->postEdits, 0);

    // False here is the widget's answer and not a failure: the value arrives all the same. The
    // return value cannot tell a refused set from one that no object answered with true.
    EXPECT_FALSE(set.setFloat2("pos", 1.0f, 2.0f));
    EXPECT_EQ(widget->pos, ePoint2(1, 2));
    EXPECT_EQ(widget->postEdits, 1);
}

TEST_F(Editabler, PushCopiesEachValueTypeIntoItsField) {
    eRef<Widget> widget = new Widget;
    eRef<Widget> other = new Widget;
    eRef<SharedBitmap> bitmap = new SharedBitmap;
    widget->rgba = 0x11223344;

    // Adds a slot, binds it to the named field of widget and returns it, so the value can be
    // stored afterwards. Nothing is pushed before pushAll.
    auto add = [&](const char* name, std::int32_t type, const char* fieldName) {
        eMasterField* slot = set.addEditable(name, type, nullptr);
        set.bind(slot, widget, field(fieldName), -1, 0);
        return slot;
    };
    store(add("flag", PROPERTY_BOOL, "_flag"), true);
    store(add("number", PROPERTY_INT, "_number"), std::int32_t(-7));
    store(add("choice", PROPERTY_ENUM, "_choice"), std::int32_t(2));
    store(add("alpha", PROPERTY_FLOAT, "_alpha"), 0.5f);
    store(add("pos", PROPERTY_FLOAT2, "_pos"), ePoint2(1, 2));
    store(add("triple", PROPERTY_FLOAT3, "_triple"), ePoint3(3, 4, 5));
    store(add("quad", PROPERTY_FLOAT4, "_quad"), ePoint4(6, 7, 8, 9));
    add("turn", PROPERTY_QUAT, "_turn");
    store(add("colour", PROPERTY_COLOR3F, "_colour"), ePoint3(0.1f, 0.2f, 0.3f));
    add("text", PROPERTY_STRING, "_text")->stringValue = "Foal";
    add("image", PROPERTY_OBJECT_REF, "_image")->objectValue = bitmap.get();
    store(add("target", PROPERTY_WEAK_PTR, "_target"), static_cast<eObject*>(other.get()));
    store(add("rgba", PROPERTY_RGB_ALPHA_4UB, "_rgba"), std::uint32_t(0xFFFFFFFF));
    // A binding to a field of another type is never written.
    set.bind(set.findEditable("alpha"), widget, field("_text"), -1, 0);

    set.pushAll();

    EXPECT_TRUE(widget->flag);
    EXPECT_EQ(widget->number, -7);
    EXPECT_EQ(widget->choice, 2);
    EXPECT_EQ(widget->alpha, 0.5f);
    EXPECT_EQ(widget->pos, ePoint2(1, 2));
    EXPECT_EQ(widget->triple, ePoint3(3, 4, 5));
    EXPECT_EQ(widget->quad, ePoint4(6, 7, 8, 9));
    EXPECT_EQ(widget->turn, eQuat(0, 0, 0, 1));
    EXPECT_EQ(widget->colour, ePoint3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(widget->text.c_str(), set.findEditable("text")->stringValue.c_str());
    EXPECT_EQ(widget->image.get(), bitmap.get());
    // Three holders: the local bitmap, the slot's objectValue and widget->image, so the push has
    // to take a reference of its own.
    EXPECT_EQ(bitmap->refCount(), 3);
    EXPECT_EQ(widget->target, other.get());
    // Stored and published, but a type without a pushed value.
    EXPECT_EQ(widget->rgba, 0x11223344u);
    // Thirteen bindings from add plus the mismatched one: postEdit follows every binding, even
    // where no value was written.
    EXPECT_EQ(widget->postEdits, 14);
}

TEST_F(Editabler, FindFieldByBindingMatchesObjectFieldAndElement) {
    eMasterField* alpha = set.addEditable("alpha", PROPERTY_FLOAT, nullptr);
    eMasterField* title = set.addEditable("title", PROPERTY_STRING, nullptr);
    eRef<Widget> one = new Widget;
    eRef<Widget> two = new Widget;
    set.bind(alpha, one, field("_alpha"), -1, 0);
    set.bind(title, two, field("_text"), -1, 0);
    // Now both slots bind the _text field of two. The search goes by slot order, so it returns
    // alpha from slot 0 although title was bound first.
    set.bind(alpha, two, field("_text"), -1, 0);

    EXPECT_EQ(set.findFieldByBinding(one, field("_alpha"), -1), alpha);
    EXPECT_EQ(set.findFieldByBinding(two, field("_text"), -1), alpha);
    EXPECT_EQ(set.findFieldByBinding(one, field("_alpha"), 0), nullptr);
    // The object and the field each occur in a binding, but not in the same one.
    EXPECT_EQ(set.findFieldByBinding(two, field("_alpha"), -1), nullptr);
}

TEST_F(Editabler, CloneBindsTheClonedObjectsThroughItsOwnEntries) {
    eRef<Widget> one = new Widget;
    eRef<Widget> two = new Widget;
    // Bound below but not held by panel->widgets, so it stays outside the cloned graph.
    eRef<Widget> outsider = new Widget;
    eRef<SharedBitmap> bitmap = new SharedBitmap;
    panel->widgets.push(one.get());
    panel->widgets.push(two.get());

    eMasterField* alpha = set.addEditable("alpha", PROPERTY_FLOAT, nullptr);
    eMasterField* glow = set.addEditable("glow", PROPERTY_FLOAT, nullptr);
    eMasterField* title = set.addEditable("title", PROPERTY_STRING, nullptr);
    eMasterField* image = set.addEditable("image", PROPERTY_OBJECT_REF, &SharedBitmap::typeInfo);
    eMasterField* link = set.addEditable("link", PROPERTY_OBJECT_REF, &Widget::typeInfo);
    eMasterField* items = set.addEditable("items", PROPERTY_OBJECT_REF | PROPERTY_ARRAY, &Widget::typeInfo);
    store(alpha, 0.3f);
    title->stringValue = "Meadow";
    image->objectValue = bitmap.get();
    link->objectValue = two.get();
    // An array editable keeps a whole eArray in the slot's bytes, hence the cast.
    reinterpret_cast<eArray<eRef<eRefCounter>>*>(items->value)->push(one.get());
    set.bind(alpha, one, field("_alpha"), -1, 0);
    set.bind(alpha, two, field("_alpha"), -1, 0);
    set.bind(alpha, panel, panelField("_fill"), -1, 0);
    set.bind(glow, outsider, field("_alpha"), -1, 0);
    // As loaded: the source's fields hold its editables' values.
    panel->postEdit();

    eCloner cloner;
    eRef<Panel> copy = cloner.clone(panel);
    eNgTypeEditabler& copied = copy->editables;
    Widget* copyOne = static_cast<Widget*>(copy->widgets[0].get());
    Widget* copyTwo = static_cast<Widget*>(copy->widgets[1].get());
    ASSERT_NE(copyOne, one.get());

    // Its own record and entries, with the source's names and places.
    EXPECT_NE(copy->getTypeInfo(), panel->getTypeInfo());
    EXPECT_EQ(copy->getTypeInfo()->parent(), &Panel::typeInfo);
    EXPECT_EQ(copied.count(), set.count());
    for (int i = 0; i < copied.count(); ++i) {
        EXPECT_EQ(copied.slot(i)->descriptor, copied.entry(i));
        EXPECT_EQ(copied.entry(i)->name, set.entry(i)->name);
        // Offsets count from the owning panel, so equal numbers lead to each panel's own slots.
        EXPECT_EQ(copied.entry(i)->offset, set.entry(i)->offset);
    }
    EXPECT_EQ(findDataProperty(copy, "glow"), copied.entry(1));

    // Bindings name the clones; one outside the cloned graph keeps its object.
    const eMasterField* copyAlpha = copied.findEditable("alpha");
    ASSERT_EQ(copyAlpha->bindings.count(), 3);
    EXPECT_EQ(copyAlpha->bindings[0].object, copyOne);
    EXPECT_EQ(copyAlpha->bindings[1].object, copyTwo);
    EXPECT_EQ(copyAlpha->bindings[2].object, copy.get());
    // Fields are described by the static class record, so the clone's bindings go on using the
    // same entry.
    EXPECT_EQ(copyAlpha->bindings[0].property, field("_alpha"));
    EXPECT_EQ(copied.findEditable("glow")->bindings[0].object, outsider.get());
    // postEdit once per redirected binding, and once as a clone.
    EXPECT_EQ(copy->postEdits, 4);

    // Values: copied, strings and bitmaps shared, other objects follow the graph.
    EXPECT_EQ(eNgTypeEditabler::getFloat(copyAlpha), 0.3f);
    EXPECT_EQ(copied.findEditable("title")->stringValue.c_str(), title->stringValue.c_str());
    EXPECT_EQ(copied.findEditable("image")->objectValue.get(), bitmap.get());
    EXPECT_EQ(copied.findEditable("link")->objectValue.get(), copyTwo);
    const auto& copiedItems =
        *reinterpret_cast<const eArray<eRef<eRefCounter>>*>(copied.findEditable("items")->value);
    ASSERT_EQ(copiedItems.count(), 1);
    EXPECT_EQ(copiedItems[0].get(), copyOne);

    // The clone's editables drive the clone's objects only.
    EXPECT_EQ(copyOne->alpha, 0.3f);
    // The copy is among alpha's bindings, so this runs through its postEdit and pushAll as well.
    copied.setFloat("alpha", 0.9f);
    EXPECT_EQ(copyTwo->alpha, 0.9f);
    EXPECT_EQ(copy->fill, 0.9f);
    EXPECT_EQ(two->alpha, 0.3f);
    EXPECT_EQ(panel->fill, 0.3f);
}

} // namespace
