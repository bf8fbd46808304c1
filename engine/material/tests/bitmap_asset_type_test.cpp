/*
 * Checks how the bitmap references of an object are loaded from and saved to XML by name. A small
 * class with two eBitmap fields is registered before each test, and the fixture writes the
 * pictures and the image list its fields refer to. readPicture wraps property lines in an object
 * file and loads it; the tests then compare the two fields with each other and with
 * loadSharedBitmap. The factory and the class table are global state, so both are emptied again
 * after each test.
 */
#include "engine/material/bitmap.h"
#include "engine/material/ifl_bitmap.h"
#include "io/resource_cache.h"
#include "lang/registration.h"
#include "lang/type_property.h"
#include "testing/file_layer_test.h"
#include "xml/asset_type_registry.h"
#include "xml/object_xml.h"

#include <fstream>
#include <sstream>

namespace {

// An object with two bitmap fields, as the user-interface images and materials publish them.
class TestPicture : public eRefCounter {
    E_CLASS(TestPicture)

    eRef<eBitmap> _bitmap;
    eRef<eBitmap> _second;
};

eTypeInfo TestPicture::typeInfo{"TestPicture",        0x7E572001,   &eRefCounter::typeInfo,
                                eCreate<TestPicture>, noMsgHandler, eTypeInfo::CONCRETE};
std::uint32_t TestPicture::classId = 0;

eTypeProperty thePictureTable[2];

// Applies the member pointer to aligned storage in which no object is constructed and subtracts
// addresses. The result counts from the eObject base, not from the start of TestPicture.
std::int32_t fieldOffset(eRef<eBitmap> TestPicture::*member) {
    alignas(TestPicture) static unsigned char storage[sizeof(TestPicture)];
    auto* object = reinterpret_cast<TestPicture*>(storage);
    return std::int32_t(reinterpret_cast<char*>(&(object->*member)) -
                        reinterpret_cast<char*>(static_cast<eObject*>(object)));
}

// The test class alone is registered, and only for the test: the class table's own
// registration stays free for the tests that make it.
void registerTestPicture() {
    const char* names[] = {"_bitmap", "_second"};
    eRef<eBitmap> TestPicture::*members[] = {&TestPicture::_bitmap, &TestPicture::_second};
    for (int i = 0; i < 2; ++i) {
        thePictureTable[i].kind = PROPERTY_DATA;
        thePictureTable[i].type = PROPERTY_OBJECT_REF;
        thePictureTable[i].name = names[i];
        thePictureTable[i].offset = fieldOffset(members[i]);
        thePictureTable[i].typeDesc = &eBitmap::typeInfo;
    }
    TestPicture::typeInfo.setPropertyTable(thePictureTable, 2);
    Object::registerClass(eRegistrationOf<TestPicture>());
    // TearDown releases the class table, so the class is registered again for each test, while
    // this flag has the asset type registered once per process.
    static bool assetTypeRegistered = false;
    if (!assetTypeRegistered)
        registerBitmapAssetType();
    assetTypeRegistered = true;
}

// Builds an uncompressed greyscale TGA: an 18-byte header, then one byte of 0x80 per pixel. Just
// the low byte of each side is written, so neither side may exceed 255.
Bytes greyTga(int width, int height) {
    Bytes b(18);
    b[2] = 3;
    b[12] = std::uint8_t(width);
    b[14] = std::uint8_t(height);
    b[16] = 8;
    b[17] = 0x20;
    b.resize(b.size() + std::size_t(width * height), 0x80);
    return b;
}

class BitmapAssetType : public FileLayerTest {
protected:
    void SetUp() override {
        registerTestPicture();
        // A bitmap left in the shared cache by an earlier test could otherwise be found in place
        // of the files written below.
        theFactory.clear();
        put("remote/pics/stone.tga", greyTga(4, 2));
        put("remote/anim/a.tga", greyTga(1, 1));
        put("remote/anim/list.ifl", "a.tga\n");
    }
    void TearDown() override {
        theFactory.clear();
        ClassTable::release();
    }

    eRef<TestPicture> readPicture(const std::string& properties) {
        put("remote/picture.xml", "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
                                  "<object type=\"TestPicture\">\n" +
                                      properties + "</object>\n");
        eRef<eRefCounter> object = loadObjectFromXml("picture.xml", &eRefCounter::typeInfo);
        // The returned reference is taken before the local one is dropped, so the object survives
        // the return. A null result stays null through the cast, which the callers assert against.
        return static_cast<TestPicture*>(object.get());
    }
};

TEST_F(BitmapAssetType, BitmapsAndImageListsAreFilesOfTheirOwn) {
    const eAssetType* type = theAssetTypeRegistry.findType(&eBitmap::typeInfo);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description.c_str(), "Bitmap Files");
    EXPECT_STREQ(type->filePattern.c_str(), "*.bmp;*.tga;*.dds;*.ifl");
    EXPECT_EQ(type->editablesOf, nullptr);
    // The derived class has to find the very same entry as eBitmap, not an equal one.
    EXPECT_EQ(theAssetTypeRegistry.findType(&eIflBitmap::typeInfo), type);
}

TEST_F(BitmapAssetType, ObjectFileLoadsItsBitmapsByNameThroughTheSharedCache) {
    // The file was written as pics/stone.tga: the lookup ignores the capitals and the kind of
    // slash, while getName keeps the spelling of the property.
    eRef<TestPicture> picture =
        readPicture("  <property name=\"_bitmap\" type=\"objectRef\" value=\"pics\\Stone.TGA\"/>\n"
                    "  <property name=\"_second\" type=\"objectRef\" value=\"pics\\Stone.TGA\"/>\n");
    ASSERT_NE(picture.get(), nullptr);
    ASSERT_NE(picture->_bitmap.get(), nullptr);
    EXPECT_EQ(picture->_bitmap->getWidth(), 4);
    EXPECT_EQ(picture->_bitmap->getHeight(), 2);
    EXPECT_STREQ(picture->_bitmap->getName().c_str(), "pics\\Stone.TGA");
    // Both fields and any later user share the one bitmap of that name.
    EXPECT_EQ(picture->_second.get(), picture->_bitmap.get());
    EXPECT_EQ(loadSharedBitmap("pics\\Stone.TGA").get(), picture->_bitmap.get());
}

TEST_F(BitmapAssetType, EachUserOfAnImageListRunsItsOwnCopy) {
    eRef<TestPicture> picture =
        readPicture("  <property name=\"_bitmap\" type=\"objectRef\" value=\"anim/list.ifl\"/>\n"
                    "  <property name=\"_second\" type=\"objectRef\" value=\"anim/list.ifl\"/>\n");
    ASSERT_NE(picture.get(), nullptr);
    ASSERT_TRUE(picture->_bitmap && picture->_bitmap->isKindOf(&eIflBitmap::typeInfo));
    ASSERT_TRUE(picture->_second);
    // Unlike a plain picture, a list named twice gives two objects, though both carry the name
    // they were loaded by.
    EXPECT_NE(picture->_second.get(), picture->_bitmap.get());
    EXPECT_STREQ(picture->_second->getName().c_str(), "anim/list.ifl");
}

TEST_F(BitmapAssetType, WrittenBackAsTheNameItWasLoadedFrom) {
    eRef<TestPicture> picture = new TestPicture;
    picture->_bitmap = loadSharedBitmap("pics\\Stone.TGA");
    ASSERT_TRUE(saveObjectToXml("saved.xml", picture));
    std::ifstream file(root + "/local/saved.xml");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("name=\"_bitmap\" type=\"objectRef\" value=\"pics\\Stone.TGA\""),
              std::string::npos)
        << text.str();
    // A null reference is written out as the word null rather than left out of the file.
    EXPECT_NE(text.str().find("name=\"_second\" type=\"objectRef\" value=\"null\""), std::string::npos);

    eRef<eRefCounter> again = loadObjectFromXml("saved.xml", &eRefCounter::typeInfo);
    ASSERT_NE(again.get(), nullptr);
    // The first picture still holds its bitmap, so the reloaded object must share that instance
    // through the cache.
    EXPECT_EQ(static_cast<TestPicture*>(again.get())->_bitmap.get(), picture->_bitmap.get());
}

} // namespace
