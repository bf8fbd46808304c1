// The stream trace: with the environment variable QUILL_STREAM_TRACE naming a file, loading
// groups are served from loose files instead of their level streams, and every group's opening
// order is appended to that file in the packer's list syntax ("group <name>", then "item
// <name>" per file opened and "exists <name>" per existence test that found a file), closed by
// an existence marker that nothing asks for: a stream must end with a header, so that a file
// missing from it is reported at the end of the stream. Building the streams from such lists
// keeps them in the order the loader reads. Main thread only.
#pragma once

class FileBackEnd;

namespace StreamTrace {

constexpr const char* END_MARKER = "end_of_stream";

// True when QUILL_STREAM_TRACE is set (read once).
bool isOn();
FileBackEnd& backEnd();

} // namespace StreamTrace
