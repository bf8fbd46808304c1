// eXmlFileReadCallBack: the bytes irrXML reads, from a whole file loaded through the file
// layer (or from a copy of bytes in memory). irrXML asks for the size once and then reads
// the input from the start; the stream refuses any read past the end.
#pragma once

#include "io/input_stream.h"
#include "xml/internal/irr_xml_bridge.h"

class eXmlFileReadCallBack : public eXmlByteSource {
public:
    explicit eXmlFileReadCallBack(const char* path) : _stream(path) {}
    eXmlFileReadCallBack(const char* name, const void* data, int size) : _stream(name, data, size) {}

    // Copies the next n bytes and returns n.
    int read(void* buffer, int sizeToRead) override {
        _stream.read(buffer, sizeToRead);
        return sizeToRead;
    }
    long getSize() const override { return _stream.size(); }

private:
    InputStream _stream;
};
