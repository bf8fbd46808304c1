// soundtool wave FILE [-nolimit]: the converted sample (channels, rate, bits, bytes, loop points,
// envelope, CRC-32 of the data) or the fatal text.
// soundtool mix SCRIPT OUT.wav: runs a script of voice operations through the buffers and the
// offscreen mixer, printing every value sent to a buffer and the CRC-32 of the output. Lines:
//   tone S RATE HZ MS [LOOPED]   a sample of a sine tone      load S FILE   a sample from a file
//   play V S   volume V X   pan V X   pitch V X   pause V   resume V   stop V   advance MS
// '#' starts a comment. Runs without a display or sound card.
#include "lang/exception.h"
#include "lang/ref.h"
#include "platform/fatal_error.h"
#include "sound/sample.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/voices.h"
#include "sound/waves.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Prints facts about one sound file, or runs a script of voice operations and writes the mixed
// result as a wave file. main picks the command and prepares fatal errors to arrive as exceptions,
// which both commands catch and turn into text and exit code 1. In a script run, samples and
// voices are kept by name, and output grows by one stretch for every advance line. This string is
// shared state: the voice lookup in mixCommand sets it just before an operation, and printCall
// reads it to label what that operation sends.
std::string theVoiceName;

void printCall(const char* call, std::int32_t value) {
    // rfind with position 0 is a prefix test, so a call whose name begins with "Play", like "Stop"
    // itself, prints without its value.
    if (std::string(call).rfind("Play", 0) == 0 || std::string(call) == "Stop")
        std::printf("%s: %s\n", theVoiceName.c_str(), call);
    else
        std::printf("%s: %s %d\n", theVoiceName.c_str(), call, int(value));
}

bool readBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The stream buffer iterators take every byte, white space included. An empty file still
    // counts as read and gives an empty vector.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

int waveCommand(const std::string& path, bool limit) {
    std::vector<std::uint8_t> bytes;
    if (!readBytes(path, bytes)) {
        std::printf("cannot read %s\n", path.c_str());
        return 1;
    }
    try {
        eWave wave;
        readWaveImage(wave, path.c_str(), bytes.data(), bytes.size(), limit);
        std::vector<std::int16_t> data = wave.channel;
        // Stereo arrives as two separate channels and is interleaved here as left 0, right 0, left
        // 1, right 1, so the CRC covers sample data in that order. secondChannel must be at least
        // as long as channel.
        if (wave.format.channels == 2) {
            data.clear();
            for (std::size_t i = 0; i < wave.channel.size(); ++i) {
                data.push_back(wave.channel[i]);
                data.push_back(wave.secondChannel[i]);
            }
        }
        eRef<eSample> sample(new eSample(wave, true, false));
        std::printf("channels %u\nrate %u\nbits %u\nbytes %u\nloop %u %u\n",
                    unsigned(sample->format().channels), unsigned(sample->format().samplesPerSecond),
                    unsigned(sample->format().bitsPerSample), unsigned(sample->size()),
                    unsigned(sample->loopStart()), unsigned(sample->loopEnd()));
        std::printf("envelope %d:", int(sample->envelopeCount()));
        // size() is in bytes and a value takes two, so this counts whole windows; a shorter
        // remainder at the end gets no figure.
        std::uint32_t windows = sample->size() / 2 / eSample::ENVELOPE_WINDOW;
        for (std::uint32_t i = 0; i < windows; ++i)
            std::printf(" %d", int(sample->envelope()[i]));
        std::printf("\ndata CRC-32 %08X\n", unsigned(audioCrc32(data.data(), data.size() * 2)));
    } catch (const eErrorfException& e) {
        std::printf("%s\n", e.getMessage().c_str());
        return 1;
    }
    return 0;
}

eRef<eSample> toneSample(std::uint32_t rate, double hz, std::uint32_t ms, bool looped) {
    eWave wave;
    // The product is taken in 64 bits because 44100 Hz for 100000 ms already exceeds 32. The
    // division rounds down: 44100 Hz for 250 ms gives 11025 values, hence a dataSize of 22050
    // bytes.
    auto count = std::uint32_t(std::uint64_t(rate) * ms / 1000);
    wave.channel.resize(count);
    // A peak of 16000 stays well inside the 16-bit range. At 8000 Hz a 1000 Hz tone repeats every
    // 8 values, and value 2 is the first peak. The rate must not be 0.
    for (std::uint32_t i = 0; i < count; ++i)
        wave.channel[i] = std::int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * hz * i / rate)));
    wave.dataSize = count * 2;
    wave.format.samplesPerSecond = rate;
    if (looped)
        wave.sampler.loopEnd = count;
    return eRef<eSample>(new eSample(wave, false, false));
}

int mixCommand(const std::string& scriptPath, const std::string& outPath) {
    std::ifstream script(scriptPath);
    if (!script) {
        std::printf("cannot read %s\n", scriptPath.c_str());
        return 1;
    }
    // Files named by load lines are looked up beside the script. "a/b.txt" gives "a/"; without a
    // slash npos + 1 wraps to 0 and the folder is empty, meaning the current directory.
    std::string folder = scriptPath.substr(0, scriptPath.find_last_of('/') + 1);
    std::map<std::string, eRef<eSample>> samples;
    std::map<std::string, std::unique_ptr<VirtualSound>> voices;
    std::vector<std::int16_t> output;
    setVoiceCallTrace(printCall);
    std::string line;
    int number = 0;
    try {
        while (std::getline(script, line)) {
            // Counted before blank and comment lines are skipped, so messages give the line's real
            // place in the script.
            ++number;
            line = line.substr(0, line.find('#'));
            std::istringstream in(line);
            std::string op, name;
            if (!(in >> op))
                continue;
            in >> name;
            // Each operation must reach its voice through this lookup, which also sets the name
            // that printCall prints. It relies on eErrorf throwing, since the line after it
            // dereferences the iterator.
            auto voice = [&]() -> VirtualSound& {
                auto found = voices.find(name);
                if (found == voices.end())
                    eErrorf("%s(%d): no voice %s", scriptPath.c_str(), number, name.c_str());
                theVoiceName = name;
                return *found->second;
            };
            double value = 0;
            if (op == "tone") {
                std::uint32_t rate = 0, ms = 0;
                double hz = 0;
                std::string looped;
                // A rate of 0 is refused here because toneSample divides by it.
                if (!(in >> rate >> hz >> ms) || rate == 0)
                    eErrorf("%s(%d): tone S RATE HZ MS [looped]", scriptPath.c_str(), number);
                in >> looped;
                samples[name] = toneSample(rate, hz, ms, looped == "looped");
            } else if (op == "load") {
                std::string file;
                in >> file;
                std::vector<std::uint8_t> bytes;
                if (!readBytes(folder + file, bytes))
                    eErrorf("%s(%d): cannot read %s", scriptPath.c_str(), number, file.c_str());
                eWave wave;
                readWaveImage(wave, file.c_str(), bytes.data(), bytes.size(), true);
                samples[name] = eRef<eSample>(new eSample(wave, false, false));
            } else if (op == "play") {
                std::string sample;
                in >> sample;
                // Checked with count first, as indexing the map with an unknown name would insert
                // an empty reference.
                if (!samples.count(sample))
                    eErrorf("%s(%d): no sample %s", scriptPath.c_str(), number, sample.c_str());
                // Playing on a name already in use replaces the old voice with a new object;
                // nothing set on the old one is copied over.
                voices[name] = std::make_unique<VirtualSound>(nullptr, samples[sample]);
                voice().start();
            } else if (op == "volume" && in >> value) {
                voice().setVolume(float(value));
            } else if (op == "pan" && in >> value) {
                voice().setPan(float(value));
            } else if (op == "pitch" && in >> value) {
                voice().setPitch(float(value));
            } else if (op == "pause") {
                voice().pause();
            } else if (op == "resume") {
                voice().resume();
            } else if (op == "stop") {
                voice().stop();
            } else if (op == "advance") {
                // For advance the second word, held in name, is the time in milliseconds.
                auto frames = std::uint32_t(std::stoul(name) * MIX_RATE / 1000);
                std::size_t at = output.size();
                // Two values per frame. The pointer is taken after the resize, which may move the
                // buffer.
                output.resize(at + 2 * std::size_t(frames));
                mixSoundBuffers(output.data() + at, frames);
            } else {
                eErrorf("%s(%d): cannot read \"%s\"", scriptPath.c_str(), number, line.c_str());
            }
        }
    } catch (const eErrorfException& e) {
        std::printf("%s\n", e.getMessage().c_str());
        return 1;
    }
    // The trace goes first, so tearing down the voices prints nothing through printCall.
    setVoiceCallTrace(nullptr);
    voices.clear();
    std::uint32_t crc = 0;
    if (!writeStereoWave(outPath.c_str(), output, crc)) {
        std::printf("cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%u frames, CRC-32 %08X\n", unsigned(output.size() / 2), unsigned(crc));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before either command, as their handling of bad input depends on eErrorf
    // throwing eErrorfException.
    installErrorfThrower();
    setErrorfThrows(true);
    setErrorfQuiet(true);
    setNoErrorDialog();
    std::string command = argc > 1 ? argv[1] : "";
    // The switch is recognised only directly after FILE.
    if (command == "wave" && argc >= 3)
        return waveCommand(argv[2], !(argc > 3 && std::string(argv[3]) == "-nolimit"));
    if (command == "mix" && argc == 4)
        return mixCommand(argv[2], argv[3]);
    std::printf("usage: soundtool wave FILE [-nolimit]\n       soundtool mix SCRIPT OUT.wav\n");
    return 2;
}
