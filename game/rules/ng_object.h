// Node graphs: small pieces of gameplay logic as objects whose named outputs are wired to named
// inputs of other objects. eNgObject is the root of every kind (game/rules/ng_kinds.h); its class's
// property table lists the data fields, inputs and outputs, and reading, writing and wiring go
// through that table only. eNgInteraction is one graph, kept in a ".vfd" file: objects in index
// order, then one event line per connection. An interaction holds a reference on each of its
// objects; an object's outputs own their connections, whose targets are plain pointers. A host
// calls reset, begin, then update every frame beside theNgEventSys's advance. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "lang/type_property.h"

class eXmlDocument;
struct eXmlNode;

class eNgObject : public eRefCounter {
    E_CLASS(eNgObject)

    eNgObject() = default;
    // Takes the object's pending events out of the queue.
    ~eNgObject() override;

    virtual void reset() {}
    virtual void begin() {}
    // dt in the host's time unit, the unit of the queue's clock and of the timers' periods.
    virtual void update(float) {}
    virtual const eString& getName() const { return _name; }
    virtual void setName(const eString& name) { _name = name; }
    // Shown under the object in an editor.
    virtual eWString getDescription() const { return eWString(); }
    // The object's title: its name, widened.
    virtual eWString getCaption() const { return eWString(_name); }
    // Whether an input or output is in use now; an editor greys out the others.
    virtual bool isConnectorActive(const eTypeProperty&) const { return true; }

    eString _name;
};

// Told of what an editor keeps beside the graph in the same elements (node positions, say).
class eNgInteractionListener {
public:
    // After the object was read and added; before its properties are written.
    virtual void object(eXmlNode* element, eNgObject* object) = 0;
    // Reading: a connection just made. Writing: after the event's four attributes were set
    // (the other arguments are then -1 and null).
    virtual void event(eXmlNode* element, int sourceIndex, int targetIndex, const eTypeProperty* output,
                       eNgOutput* record, const eNgOutput::Node* connection, const eTypeProperty* input) = 0;

protected:
    ~eNgInteractionListener() = default;
};

class eNgInteraction : public eNgObject {
    E_CLASS(eNgInteraction)

    static constexpr const char* ENCODING = "windows-1250";

    eNgInteraction() = default;

    // Every object in index order.
    void reset() override;
    void begin() override;
    void update(float dt) override;

    // Appends with a new reference; the new index.
    int addObject(eNgObject* object);
    int indexOfObject(const eObject* object) const;
    // Removes the first occurrence and releases it; later objects move down.
    void removeObject(eNgObject* object);
    int objectCount() const noexcept { return _objects.count(); }
    eNgObject* object(int index) const { return static_cast<eNgObject*>(_objects[index].get()); }

    // False, after the reader's continuable error or tag message, when the XML cannot be read,
    // an element is misnamed or an object cannot be made; objects read before stay. A bad
    // event line is skipped with its warning. The listener may be null.
    bool readInteraction(const char* path, eNgInteractionListener* listener);
    // The same over a document already read; path names it in the messages.
    bool readDocument(const eXmlDocument& document, const char* path, eNgInteractionListener* listener);
    // Objects, their data fields, then every connection; the save's result.
    bool writeInteraction(const char* path, eNgInteractionListener* listener);
    // The document writeInteraction saves.
    eString toText(eNgInteractionListener* listener);

    const eString& sourcePath() const noexcept { return _sourcePath; }
    void setSourcePath(const eString& path) { _sourcePath = path; }

    eArray<eRef<eRefCounter>> _objects;

private:
    eString _sourcePath;
};

// The asset loader: a read interaction with its source path, or null when the read failed.
eRef<eNgInteraction> loadInteraction(const char* path);
// Enters eNgInteraction into the asset type registry as "Visual Flow Diagram" (*.vfd); once.
void registerInteractionAssetType();

// Connects output record (of an output entry of source) to the input of target: the new
// connection, last in the record's list.
const eNgOutput::Node* connectOutput(eNgOutput& record, eObject* target, const eTypeProperty* input);
