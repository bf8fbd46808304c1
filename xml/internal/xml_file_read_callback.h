// eXmlFileReadCallBack: the bytes irrXML reads, from a whole file loaded through the file
// layer (an InputStream, also made over bytes in memory). irrXML asks for the size once and
// then reads the input from the start; the stream refuses any read past the end.
#pragma once

#include "io/input_stream.h"
#include "xml/internal/irr_xml_bridge.h"

#include <memory>

class eXmlFileReadCallBack final : public eXmlByteSource {
public:
    explicit eXmlFileReadCallBack(const char* path) : _stream(std::make_unique<InputStream>(path)) {}
    explicit eXmlFileReadCallBack(std::unique_ptr<InputStream> stream) : _stream(std::move(stream)) {}

    // Copies the next n bytes and returns n.
    int read(void* buffer, int sizeToRead) override {
        _stream->read(buffer, sizeToRead);
        return sizeToRead;
    }
    long getSize() const override { return _stream->size(); }

private:
    std::unique_ptr<InputStream> _stream;
};
