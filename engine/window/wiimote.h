// eWiimote: one Wii Remote on Linux's raw HID interface. findWiimotes opens the present remotes
// (at most ten); start sets one up and starts its reader thread, which parses each input report
// into atomic fields; updatePad copies them into a pad record on the main thread, so one frame may
// mix two successive reports. Output reports are one write each, from either thread. A remote
// whose device goes away ends its reader; close stops the reader within one 300 ms wait.
#pragma once

#include "engine/window/pads.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace hidraw {
class Device;
}

class eWiimote {
public:
    static constexpr std::uint16_t VENDOR_ID = 0x057E;
    static constexpr std::uint16_t PRODUCT_ID = 0x0306;
    static constexpr int MAX_REMOTES = 10;
    // The output report buffer; writes are cut to it.
    static constexpr int OUTPUT_BUFFER_SIZE = 22;
    static constexpr int READ_BUFFER_SIZE = 256;
    static constexpr int READ_WAIT_MS = 300;

    // Registers of the remote's memory the set-up uses.
    static constexpr std::uint32_t ACCEL_CALIBRATION = 0x0016;
    static constexpr std::uint32_t EXTENSION_INIT = 0x04A40040;
    static constexpr std::uint32_t EXTENSION_CALIBRATION = 0x04A40020;

    // A remote without a device: every write fails and no reader starts (the report parser's
    // own tests and fuzzing).
    eWiimote();
    ~eWiimote();
    eWiimote(const eWiimote&) = delete;
    eWiimote& operator=(const eWiimote&) = delete;

    // Appends the present remotes, opened, each with its index (position in the list plus
    // one); the list holds at most MAX_REMOTES.
    static void findWiimotes(std::vector<std::unique_ptr<eWiimote>>& list);

    void start();
    // Main thread: ORs the buttons into the record and sets its sticks, pointer and motion.
    void updatePad(PadState* state, bool paused);

    // Each writes one output report; false when the write failed.
    bool setRumble(bool on);
    bool enableIRCamera();
    bool disableIRCamera();
    bool setReportingMode(bool continuous, std::uint8_t mode);
    bool setLEDs(bool led1, bool led2, bool led3, bool led4);
    // At most 16 bytes.
    bool writeMemory(std::uint32_t address, int size, const std::uint8_t* data);
    bool readMemory(std::uint32_t address, std::uint16_t size);

    // Ends the reader thread (within one wait).
    void stop();
    // Switches the camera off when it is on, stops and closes the device.
    void close();

    // One input report of `length` bytes as read, dispatched on its id; a report shorter than
    // its kind is dropped. Runs on the reader thread.
    void handleReport(const std::uint8_t* report, std::size_t length);

    int index() const noexcept { return _index; }
    // False once the reader found the device gone.
    bool isConnected() const noexcept { return _connected; }
    bool isExtensionReady() const noexcept { return _extensionReady; }
    bool isIrReady() const noexcept { return _irReady; }
    int readResponses() const noexcept { return _readResponses; }

private:
    template <class T>
    using Shared = std::atomic<T>;

    bool send(const std::uint8_t* report, std::size_t size);
    void readLoop();
    void parseButtons(const std::uint8_t* report);
    void parseAccel(const std::uint8_t* report);
    void parseInfrared(const std::uint8_t* bytes);
    void parseNunchuk(const std::uint8_t* bytes);
    void parseReadData(const std::uint8_t* report);
    bool initExtension();
    void updatePointer(PadState* state);

    int _index = -1;
    int _inputReportLength = 0;
    int _outputReportLength = 0;
    std::unique_ptr<hidraw::Device> _device;
    std::thread _reader;
    Shared<bool> _running{false};
    Shared<bool> _connected{false};

    Shared<bool> _extensionReady{false};
    Shared<bool> _irReady{false};
    // ORed into the first data byte of the reports that carry it; never set.
    bool _rumbleBit = false;

    // Bytes 1 and 2 of the last report, byte 2 in the high half.
    Shared<std::uint16_t> _buttons{0};
    Shared<std::uint8_t> _accelRaw[3] = {};
    // Decoded Nunchuk bytes: stick x and y, then accelerometer x, y, z.
    Shared<std::uint8_t> _nunchukRaw[5] = {};
    Shared<bool> _nunchukC{false};
    Shared<bool> _nunchukZ{false};
    // Infrared spots 1 and 2: x and y 0-1023, size 0-15.
    Shared<std::uint16_t> _spotX[2] = {};
    Shared<std::uint16_t> _spotY[2] = {};
    Shared<std::uint8_t> _spotSize[2] = {};
    Shared<bool> _spotVisible[2] = {};

    Shared<std::uint8_t> _accelZero[3] = {};
    Shared<std::uint8_t> _accelOneG[3] = {};
    Shared<std::uint8_t> _nunchukZero[3] = {};
    Shared<std::uint8_t> _nunchukOneG[3] = {};
    // Per stick axis (x, y): minimum, centre, maximum.
    Shared<std::uint8_t> _stickCalibration[2][3] = {};
    Shared<int> _readResponses{0};

    // Main thread: half the distance between the two spots when both were last seen, and
    // where spot 2 lay then.
    float _halfSpotDX = 0.0f;
    float _halfSpotDY = 0.0f;
    bool _spot2Right = false;
    bool _spot2Below = false;
};
