/*
 * Opens Wii Remotes as raw HID devices, sets them up and turns their input reports into pad state.
 * Work is split over two threads: the reader loops over device reads and hands each report to
 * handleReport, which splits it into atomic fields, while updatePad on the main thread turns those
 * fields into buttons, sticks, pointer and motion. Output reports from either thread go through
 * send. The reader must have ended before the device is released.
 */
#include "engine/window/wiimote.h"

#include "data/global_settings.h"

#include "engine/window/internal/hidraw.h"
#include "platform/console_color.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Input report ids and the length of each kind, its id byte included.
constexpr std::uint8_t REPORT_STATUS = 0x20;
constexpr std::uint8_t REPORT_READ_DATA = 0x21;
constexpr std::uint8_t REPORT_ACKNOWLEDGE = 0x22;
constexpr std::uint8_t REPORT_BUTTONS = 0x30;
constexpr std::uint8_t REPORT_BUTTONS_ACCEL = 0x31;
constexpr std::uint8_t REPORT_BUTTONS_ACCEL_IR = 0x33;
constexpr std::uint8_t REPORT_BUTTONS_ACCEL_EXT = 0x35;
constexpr std::uint8_t REPORT_BUTTONS_ACCEL_IR_EXT = 0x37;

struct ReportKind {
    std::uint8_t id;
    std::size_t length;
};
// handleReport drops anything shorter than the length given here and the parsers read without
// further checks, so each length must cover the furthest byte parsed. The Nunchuk part after the
// infrared one starts at byte 16 and takes six bytes, ending at byte 21, hence 22.
constexpr ReportKind REPORT_KINDS[] = {
    {REPORT_STATUS, 7},
    {REPORT_READ_DATA, 22},
    {REPORT_ACKNOWLEDGE, 5},
    {REPORT_BUTTONS, 3},
    {REPORT_BUTTONS_ACCEL, 6},
    {REPORT_BUTTONS_ACCEL_IR, 18},
    {REPORT_BUTTONS_ACCEL_EXT, 22},
    {REPORT_BUTTONS_ACCEL_IR_EXT, 22},
};

// Output report ids.
constexpr std::uint8_t OUT_LEDS = 0x11;
constexpr std::uint8_t OUT_REPORTING_MODE = 0x12;
constexpr std::uint8_t OUT_CAMERA = 0x13;
constexpr std::uint8_t OUT_WRITE_MEMORY = 0x16;
constexpr std::uint8_t OUT_READ_MEMORY = 0x17;
constexpr std::uint8_t OUT_CAMERA_2 = 0x1A;

// Where the parts of a report start.
constexpr std::size_t ACCEL_AT = 3;
constexpr std::size_t INFRARED_AT = 6;
constexpr std::size_t NUNCHUK_AT = 6;
constexpr std::size_t NUNCHUK_AFTER_INFRARED_AT = 16;
constexpr std::size_t READ_ERROR_AT = 3;
constexpr std::size_t READ_DATA_AT = 6;

// The remote's own report lengths, for a device whose descriptor gives none.
constexpr int DEFAULT_REPORT_LENGTH = 22;

// Button bits: report byte 1 in the low half, byte 2 in the high half.
constexpr std::uint16_t BUTTON_LEFT = 0x0001;
constexpr std::uint16_t BUTTON_RIGHT = 0x0002;
constexpr std::uint16_t BUTTON_DOWN = 0x0004;
constexpr std::uint16_t BUTTON_UP = 0x0008;
constexpr std::uint16_t BUTTON_PLUS = 0x0010;
constexpr std::uint16_t BUTTON_TWO = 0x0100;
constexpr std::uint16_t BUTTON_ONE = 0x0200;
constexpr std::uint16_t BUTTON_B = 0x0400;
constexpr std::uint16_t BUTTON_A = 0x0800;
constexpr std::uint16_t BUTTON_MINUS = 0x1000;
constexpr std::uint16_t BUTTON_HOME = 0x8000;
constexpr std::uint16_t BUTTON_MASK = BUTTON_LEFT | BUTTON_RIGHT | BUTTON_DOWN | BUTTON_UP | BUTTON_PLUS |
                                      BUTTON_TWO | BUTTON_ONE | BUTTON_B | BUTTON_A | BUTTON_MINUS |
                                      BUTTON_HOME;
static_assert(BUTTON_MASK == 0x9F1F);

// Pseudo bits for the Nunchuk's buttons in the table below.
constexpr std::uint32_t NUNCHUK_Z = 0x10000;
// Both pseudo bits lie above the 16 bits a report can fill, so updatePad can merge them with the
// real buttons in one 32-bit word.
constexpr std::uint32_t NUNCHUK_C = 0x20000;

struct ButtonMapping {
    std::uint32_t button;
    int functions[3];
};
constexpr int NONE = -1;
constexpr ButtonMapping BUTTON_MAPPINGS[] = {
    {BUTTON_A, {KF_ACCEPT, KF_JUMP, KF_SKIP}},        {BUTTON_B, {KF_CANCEL, KF_SPEED, KF_CIRCLE}},
    {NUNCHUK_Z, {KF_BRAKE, KF_CROSS, NONE}},          {NUNCHUK_C, {KF_QUAD, KF_DEBUG5, NONE}},
    {BUTTON_UP, {KF_TRIANGLE, KF_DPAD_UP, NONE}},     {BUTTON_PLUS, {KF_START, KF_R2, NONE}},
    {BUTTON_TWO, {KF_START, KF_R1, KF_L2}},           {BUTTON_MINUS, {KF_R2, KF_L2, NONE}},
    {BUTTON_ONE, {KF_DEBUG4, KF_SELECT, NONE}},       {BUTTON_LEFT, {KF_DPAD_LEFT, KF_DEBUG2, NONE}},
    {BUTTON_RIGHT, {KF_DPAD_RIGHT, KF_DEBUG3, NONE}}, {BUTTON_DOWN, {KF_DPAD_DOWN, KF_DEBUG1, NONE}},
};

// The extension's encoding of its data and calibration bytes.
std::uint8_t decodeExtensionByte(std::uint8_t raw) {
    // The cast keeps the low eight bits, so the sum wraps: 0x00 gives 0x17 + 0x17 = 0x2E, while
    // 0xE8 gives 0xFF + 0x17 = 0x116, stored as 0x16.
    return std::uint8_t((raw ^ 0x17) + 0x17);
}

// -1..1 around the calibrated centre; 0 on a side whose calibration has no extent.
float stickAxis(float value, float minimum, float centre, float maximum) {
    // Each side is scaled by its own extent. With minimum 30, centre 130 and maximum 210, a value
    // of 80 gives 50 / 100 - 1 = -0.5 and 170 gives 40 / 80 = 0.5. Nothing is clamped, so a value
    // outside the calibrated range goes beyond 1 in size.
    if (value < centre)
        return centre == minimum ? 0.0f : (value - minimum) / (centre - minimum) - 1.0f;
    return maximum == centre ? 0.0f : (value - centre) / (maximum - centre);
}

void limitToUnitLength(float& x, float& y) {
    float length = std::sqrt(x * x + y * y);
    // Only longer vectors are scaled, which keeps the direction and lets small deflections through
    // unchanged: (1, 1) becomes about (0.71, 0.71).
    if (length > 1.0f) {
        x /= length;
        y /= length;
    }
}

void printRed(const char* text) {
    setConsoleColorRed();
    std::printf("%s\n", text);
    setConsoleColorDefault();
    std::fflush(stdout);
}

} // namespace

eWiimote::eWiimote() = default;

eWiimote::~eWiimote() {
    close();
}

void eWiimote::findWiimotes(std::vector<std::unique_ptr<eWiimote>>& list) {
    for (const hidraw::DeviceEntry& entry : hidraw::listDevices()) {
        // Remotes already in the list count towards the limit and the numbering.
        if (list.size() >= std::size_t(MAX_REMOTES))
            return;
        if (entry.vendor != VENDOR_ID || entry.product != PRODUCT_ID)
            continue;
        std::unique_ptr<hidraw::Device> device = hidraw::Device::open(entry);
        if (!device) {
            char line[160];
            std::snprintf(line, sizeof line, "Wiimote: cannot open %s (%s)", entry.name.c_str(),
                          std::strerror(errno));
            printRed(line);
            continue;
        }
        auto remote = std::make_unique<eWiimote>();
        const HidReportLengths& lengths = device->lengths();
        remote->_inputReportLength = lengths.input > 0 ? lengths.input : DEFAULT_REPORT_LENGTH;
        remote->_outputReportLength = lengths.output > 0 ? lengths.output : DEFAULT_REPORT_LENGTH;
        remote->_device = std::move(device);
        remote->_connected = true;
        remote->_index = int(list.size()) + 1;
        list.push_back(std::move(remote));
    }
}

void eWiimote::start() {
    if (_device) {
        // Set before the thread starts, since readLoop leaves as soon as it finds the flag false.
        // The reader in turn starts before the first request goes out, so that it is there to take
        // the reply.
        _running = true;
        _reader = std::thread(&eWiimote::readLoop, this);
    }
    // The seven bytes are three zero values, one byte that is skipped and three one-g values;
    // parseReadData unpacks them when the reply arrives.
    readMemory(ACCEL_CALIBRATION, 7);
    // True means that the write went through, not that an extension answered. It picks the report
    // mode with or without extension bytes.
    _extensionReady = initExtension();
    if (_extensionReady) {
        if (setReportingMode(true, REPORT_BUTTONS_ACCEL_IR_EXT))
            _irReady = enableIRCamera();
    } else {
        if (setReportingMode(true, REPORT_BUTTONS_ACCEL_IR))
            _irReady = enableIRCamera();
    }
    setLEDs(false, false, false, false);
}

bool eWiimote::initExtension() {
    const std::uint8_t zero = 0x00;
    return writeMemory(EXTENSION_INIT, 1, &zero);
}

bool eWiimote::send(const std::uint8_t* report, std::size_t size) {
    if (!_device)
        return false;
    // The device gets a report of the full output length, with zeros after the caller's bytes: two
    // bytes for a remote with 22-byte reports are written as 22. The clamp keeps that length
    // inside the buffer.
    std::uint8_t buffer[OUTPUT_BUFFER_SIZE] = {};
    std::memcpy(buffer, report, std::min(size, sizeof buffer));
    std::size_t length = std::size_t(std::clamp(_outputReportLength, 1, OUTPUT_BUFFER_SIZE));
    return _device->write(buffer, length);
}

bool eWiimote::setRumble(bool on) {
    const std::uint8_t report[] = {OUT_CAMERA, std::uint8_t(on ? 1 : 0)};
    return send(report, sizeof report);
}

bool eWiimote::enableIRCamera() {
    const std::uint8_t on = std::uint8_t(0x04 | (_rumbleBit ? 1 : 0));
    const std::uint8_t first[] = {OUT_CAMERA, on};
    const std::uint8_t second[] = {OUT_CAMERA_2, on};
    return send(first, sizeof first) && send(second, sizeof second);
}

bool eWiimote::disableIRCamera() {
    const std::uint8_t off = std::uint8_t(_rumbleBit ? 1 : 0);
    const std::uint8_t first[] = {OUT_CAMERA, off};
    const std::uint8_t second[] = {OUT_CAMERA_2, off};
    bool written = send(first, sizeof first) && send(second, sizeof second);
    if (written)
        _irReady = false;
    return written;
}

bool eWiimote::setReportingMode(bool continuous, std::uint8_t mode) {
    const std::uint8_t report[] = {OUT_REPORTING_MODE,
                                   std::uint8_t((continuous ? 0x04 : 0x00) | (_rumbleBit ? 1 : 0)), mode};
    return send(report, sizeof report);
}

bool eWiimote::setLEDs(bool led1, bool led2, bool led3, bool led4) {
    const std::uint8_t report[] = {OUT_LEDS, std::uint8_t((led1 ? 0x10 : 0) | (led2 ? 0x20 : 0) |
                                                          (led3 ? 0x40 : 0) | (led4 ? 0x80 : 0))};
    return send(report, sizeof report);
}

bool eWiimote::writeMemory(std::uint32_t address, int size, const std::uint8_t* data) {
    // Six header bytes plus 16 of data fill the 22-byte buffer exactly; a larger size would
    // overrun it.
    if (size < 0 || size > 16)
        return false;
    std::uint8_t report[OUTPUT_BUFFER_SIZE] = {OUT_WRITE_MEMORY,
                                               std::uint8_t((address >> 24) | (_rumbleBit ? 1 : 0)),
                                               std::uint8_t(address >> 16),
                                               std::uint8_t(address >> 8),
                                               std::uint8_t(address),
                                               std::uint8_t(size)};
    std::memcpy(report + 6, data, std::size_t(size));
    return send(report, sizeof report);
}

bool eWiimote::readMemory(std::uint32_t address, std::uint16_t size) {
    // Bit 0 of the top address byte is cleared to make room for the rumble bit. Address and size
    // go high byte first, so a size of 16 is sent as 00 10.
    const std::uint8_t report[] = {OUT_READ_MEMORY,
                                   std::uint8_t(((address >> 24) & 0xFE) | (_rumbleBit ? 1 : 0)),
                                   std::uint8_t(address >> 16),
                                   std::uint8_t(address >> 8),
                                   std::uint8_t(address),
                                   std::uint8_t(size >> 8),
                                   std::uint8_t(size)};
    return send(report, sizeof report);
}

void eWiimote::stop() {
    // The reader looks at the flag between reads, so the join may have to wait for a read to time
    // out. The reader thread itself must not call this, as a thread cannot join itself.
    _running = false;
    if (_reader.joinable())
        _reader.join();
}

void eWiimote::close() {
    // The order matters: the camera reports need the open device, and readLoop uses _device
    // without a check, so the thread must be joined before the device is reset. A second call,
    // such as the destructor's after an explicit close, finds nothing left to do.
    if (_irReady && _connected)
        disableIRCamera();
    stop();
    _device.reset();
    _connected = false;
}

void eWiimote::readLoop() {
    std::size_t length = std::size_t(std::clamp(_inputReportLength, 1, READ_BUFFER_SIZE));
    while (_running) {
        std::uint8_t buffer[READ_BUFFER_SIZE] = {};
        int error = 0;
        int count = _device->read(buffer, length, READ_WAIT_MS, &error);
        if (count == 0)
            continue;
        // A negative count ends the reader for good. The fields keep their last parsed values,
        // which updatePad goes on using; _connected is what tells the owner.
        if (count < 0) {
            char line[160];
            std::snprintf(line, sizeof line, "Wiimote: %s is gone (%s)", _device->path().c_str(),
                          error ? std::strerror(error) : "closed");
            printRed(line);
            _connected = false;
            return;
        }
        handleReport(buffer, std::size_t(count));
    }
}

void eWiimote::handleReport(const std::uint8_t* report, std::size_t length) {
    if (length == 0)
        return;
    std::uint8_t id = report[0];
    const ReportKind* kind = nullptr;
    for (const ReportKind& candidate : REPORT_KINDS)
        if (candidate.id == id)
            kind = &candidate;
    char line[96];
    if (!kind) {
        std::snprintf(line, sizeof line, "Wiimote: unknown report received (0x%x)", id);
        printRed(line);
        return;
    }
    if (length < kind->length) {
        std::snprintf(line, sizeof line, "Wiimote: short report dropped (0x%x, %zu bytes)", id, length);
        printRed(line);
        return;
    }
    switch (id) {
    case REPORT_STATUS:
        parseButtons(report);
        // An extension was plugged in or out: it is initialised again; the mode stays as it was.
        _extensionReady = initExtension();
        break;
    case REPORT_READ_DATA:
        parseButtons(report);
        parseReadData(report);
        break;
    case REPORT_ACKNOWLEDGE:
        break;
    case REPORT_BUTTONS:
        parseButtons(report);
        break;
    case REPORT_BUTTONS_ACCEL:
        parseButtons(report);
        parseAccel(report);
        break;
    case REPORT_BUTTONS_ACCEL_IR:
        parseButtons(report);
        parseAccel(report);
        parseInfrared(report + INFRARED_AT);
        break;
    case REPORT_BUTTONS_ACCEL_EXT:
        parseButtons(report);
        parseAccel(report);
        parseNunchuk(report + NUNCHUK_AT);
        break;
    case REPORT_BUTTONS_ACCEL_IR_EXT:
        parseButtons(report);
        parseAccel(report);
        parseInfrared(report + INFRARED_AT);
        parseNunchuk(report + NUNCHUK_AFTER_INFRARED_AT);
        break;
    default:
        break;
    }
}

void eWiimote::parseButtons(const std::uint8_t* report) {
    _buttons = std::uint16_t((report[1] | (report[2] << 8)) & BUTTON_MASK);
}

void eWiimote::parseAccel(const std::uint8_t* report) {
    for (int i = 0; i < 3; ++i)
        _accelRaw[i] = report[ACCEL_AT + std::size_t(i)];
}

void eWiimote::parseInfrared(const std::uint8_t* bytes) {
    for (int spot = 0; spot < 2; ++spot) {
        const std::uint8_t* b = bytes + 3 * spot;
        _spotX[spot] = std::uint16_t((b[0] << 2) | ((b[2] >> 4) & 3));
        _spotY[spot] = std::uint16_t((b[1] << 2) | (b[2] >> 6));
        _spotSize[spot] = std::uint8_t(b[2] & 0x0F);
        // Three bytes of 0xFF mark a spot that is not seen. Its position is stored all the same,
        // so updatePointer has to check this flag first.
        _spotVisible[spot] = !(b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF);
    }
}

void eWiimote::parseNunchuk(const std::uint8_t* bytes) {
    for (int i = 0; i < 5; ++i)
        _nunchukRaw[i] = decodeExtensionByte(bytes[i]);
    std::uint8_t flags = decodeExtensionByte(bytes[5]);
    // The button bits are active low: a clear bit means pressed.
    _nunchukZ = (flags & 0x01) == 0;
    _nunchukC = (flags & 0x02) == 0;
}

void eWiimote::parseReadData(const std::uint8_t* report) {
    // The low four bits carry the error. Returning here leaves _readResponses alone, so a failed
    // read is not counted as a reply.
    if (report[READ_ERROR_AT] & 0x0F) {
        printRed("Wiimote: read error!");
        return;
    }
    const std::uint8_t* data = report + READ_DATA_AT;
    // Replies are told apart by their order alone, not by address: the first is taken as the
    // accelerometer calibration requested by start, the second as the extension calibration
    // requested below. Another readMemory call in between would shift that order and have its data
    // stored as calibration.
    int response = ++_readResponses;
    if (response == 1) {
        for (int i = 0; i < 3; ++i) {
            _accelZero[i] = data[i];
            _accelOneG[i] = data[4 + i];
        }
        if (_extensionReady)
            readMemory(EXTENSION_CALIBRATION, 16);
    } else if (response == 2) {
        for (int i = 0; i < 3; ++i) {
            _nunchukZero[i] = decodeExtensionByte(data[i]);
            _nunchukOneG[i] = decodeExtensionByte(data[4 + i]);
        }
        for (int axis = 0; axis < 2; ++axis) {
            // The three bytes of an axis come as maximum, minimum, centre, while the table holds
            // minimum, centre, maximum; hence the indices 1, 2, 0.
            const std::uint8_t* stick = data + 8 + 3 * axis;
            _stickCalibration[axis][0] = decodeExtensionByte(stick[1]);
            _stickCalibration[axis][1] = decodeExtensionByte(stick[2]);
            _stickCalibration[axis][2] = decodeExtensionByte(stick[0]);
        }
    } else {
        printRed("Wiimote: unknown read request!");
    }
}

void eWiimote::updatePad(PadState* state, bool paused) {
    // Read once, so the whole update works from one value even if the reader stores a new one
    // meanwhile. Buttons are only set to 1 and never cleared, and the sticks are added to, so the
    // record must come in with the values to build on.
    std::uint32_t buttons = _buttons;
    if (_nunchukZ)
        buttons |= NUNCHUK_Z;
    if (_nunchukC)
        buttons |= NUNCHUK_C;
    for (const ButtonMapping& mapping : BUTTON_MAPPINGS) {
        if (!(buttons & mapping.button))
            continue;
        for (int function : mapping.functions)
            if (function != NONE)
                state->buttons[function] = 1;
    }

    auto held = [&](std::uint32_t button) { return (buttons & button) ? 1.0f : 0.0f; };
    float dX = held(BUTTON_DOWN) - held(BUTTON_RIGHT);
    float dY = held(BUTTON_UP) - held(BUTTON_LEFT);

    bool extension = _extensionReady;
    float nX = 0.0f;
    float nY = 0.0f;
    if (extension) {
        nX = stickAxis(_nunchukRaw[0], _stickCalibration[0][0], _stickCalibration[0][1],
                       _stickCalibration[0][2]);
        nY = stickAxis(_nunchukRaw[1], _stickCalibration[1][0], _stickCalibration[1][1],
                       _stickCalibration[1][2]);
    }
    if (paused) {
        state->leftX += dX + nX;
        state->leftY += dY + nY;
        state->rightX += nX;
        state->rightY += nY;
    } else {
        state->rightX += dX;
        state->rightY += dY;
        state->leftX += nX;
        state->leftY += nY;
    }
    // The sums can pass 1, as when a held button and a fully tilted stick add up to 2, so the
    // limit comes after all additions.
    limitToUnitLength(state->leftX, state->leftY);
    limitToUnitLength(state->rightX, state->rightY);

    updatePointer(state);

    auto calibrate = [](float* out, const Shared<std::uint8_t>* raw, const Shared<std::uint8_t>* zero,
                        const Shared<std::uint8_t>* oneG) {
        float values[3];
        for (int i = 0; i < 3; ++i) {
            float z = zero[i];
            float g = oneG[i];
            // One axis without extent zeroes all three and avoids a division by zero. This is also
            // the case before any calibration has arrived, when both values are still 0.
            if (g == z) {
                out[0] = out[1] = out[2] = 0.0f;
                return;
            }
            // The result is in units of g: with zero at 128 and one g at 154, a raw 141 gives 13 /
            // 26 = 0.5.
            values[i] = (float(raw[i]) - z) / (g - z);
        }
        std::memcpy(out, values, sizeof values);
    };
    calibrate(state->accel, _accelRaw, _accelZero, _accelOneG);
    if (extension)
        calibrate(state->accel2, _nunchukRaw + 2, _nunchukZero, _nunchukOneG);
    else
        state->accel2[0] = state->accel2[1] = state->accel2[2] = 0.0f;

    // Swapped last, once both are filled. Without an extension the remote's motion therefore ends
    // up in accel2 and accel is zero.
    if (theGlobalSettings.isLeftHandedControl())
        for (int i = 0; i < 3; ++i)
            std::swap(state->accel[i], state->accel2[i]);
}

void eWiimote::updatePointer(PadState* state) {
    bool infrared = _irReady;
    bool seen1 = infrared && _spotVisible[0];
    bool seen2 = infrared && _spotVisible[1];
    float x1 = float(_spotX[0]) / 1024.0f;
    float y1 = float(_spotY[0]) / 1024.0f;
    float x2 = float(_spotX[1]) / 1024.0f;
    float y2 = float(_spotY[1]) / 1024.0f;
    // The pointer is the midpoint of the two spots, and the offset to it is kept for when one
    // drops out. Spots at x 400 and 600 give 500 / 1024 and a half distance of 100 / 1024; if only
    // spot 1 is seen next, at 410, the pointer moves to 510 / 1024 instead of jumping to the spot.
    if (seen1 && seen2) {
        state->pointerX = (x1 + x2) / 2.0f;
        state->pointerY = (y1 + y2) / 2.0f;
        _halfSpotDX = std::fabs(x2 - x1) / 2.0f;
        _halfSpotDY = std::fabs(y2 - y1) / 2.0f;
        _spot2Right = x2 > x1;
        _spot2Below = y2 > y1;
    } else if (seen1) {
        // Until both spots have been seen together the half distances are 0, so the pointer sits
        // on the single spot.
        state->pointerX = x1 + (_spot2Right ? _halfSpotDX : -_halfSpotDX);
        state->pointerY = y1 + (_spot2Below ? _halfSpotDY : -_halfSpotDY);
    } else if (seen2) {
        // Spot 2 lies on the opposite side of the midpoint, so the remembered offset is applied
        // with the other sign.
        state->pointerX = x2 - (_spot2Right ? _halfSpotDX : -_halfSpotDX);
        state->pointerY = y2 - (_spot2Below ? _halfSpotDY : -_halfSpotDY);
    } else {
        state->pointerX = 0.0f;
        state->pointerY = 0.0f;
    }
}
