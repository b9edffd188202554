// The register model of an expansion unit's chip in the simulated appliance
// (include/platform/pm_gpio.h): it logs every word, keeps the chip's
// registers beside its GPIO file and answers reads there.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "model_int.h"
#include "mtd/mtd_int.h"
#include "pm_gpio_int.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

namespace platform::internal {

namespace {

// How long the power button must be held to switch a unit that is on off.
constexpr uint64_t kHoldOffMs = 4000;

// The monotonic clock doesn't jump when the wall time is set, so a press time stored by one
// process can be compared with the release time read by another.
uint64_t NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// The chip's state folder for the length of one request.
class Chip {
public:
    // For "a/b/gpio" the host folder is "a/b" and the state folder "a/b/gpio_model"; a bare file
    // name uses the current folder.
    explicit Chip(const std::string &gpioFile) : gpioFile_(gpioFile)
    {
        const std::size_t slash = gpioFile.rfind('/');
        hostDir_ = slash == std::string::npos ? std::string(".") : gpioFile.substr(0, slash);
        dir_ = hostDir_ + "/gpio_model";
    }

    // Makes the folder and takes its lock: one request at a time per chip,
    // whichever process sends it.
    bool Open()
    {
        if (mkdir(dir_.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        lock_.reset(open((dir_ + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        if (!lock_ || flock(lock_.get(), LOCK_EX) != 0) {
            return false;
        }
        std::string info;
        // The result isn't checked: a key that is absent gives an empty string, and an empty
        // device id selects the 3xxx handling.
        ReadText(hostDir_ + "/vexa_pm_info", info);
        deviceId_ = PmInfoValue(info, "deviceid");
        unique_ = PmInfoValue(info, "Unique");
        emid_ = PmInfoValue(info, "EMID");
        return true;
    }

    // True (errno set) when the fault file asks this request to fail.
    bool Injected()
    {
        std::string text;
        if (!ReadText(dir_ + "/fail", text)) {
            return false;
        }
        int count = 0;
        int err = EIO;
        int after = 0;
        // The file holds "count errno after": `after` requests pass first, then `count` requests
        // fail. With "2 5 1" the first request passes and leaves "2 5 0", the next two fail with
        // errno 5, and "0 5 0" then injects nothing. Missing fields default to EIO and 0.
        if (std::sscanf(text.c_str(), "%d %d %d", &count, &err, &after) < 1 || count <= 0) {
            return false;
        }
        const bool fails = after <= 0;
        if (fails) {
            --count;
        } else {
            --after;
        }
        WriteText(dir_ + "/fail",
                  std::to_string(count) + " " + std::to_string(err) + " " + std::to_string(after) + "\n");
        if (fails) {
            // Set after the file is rewritten, so that the write can't replace the injected error.
            errno = err > 0 ? err : EIO;
        }
        return fails;
    }

    // Runs after Injected() and before the word is decoded, so an injected failure leaves no line
    // while a word refused as invalid does.
    bool Log(uint32_t word)
    {
        const vlibc::UniqueFd fd(open((dir_ + "/requests").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
        char line[16];
        const int n = std::snprintf(line, sizeof(line), "0x%x\n", word);
        return fd && write(fd.get(), line, static_cast<size_t>(n)) == n;
    }

    bool Is9705() const { return deviceId_.find("9705") != std::string::npos; }
    // The GPIO whose inputs carry the disk LEDs of a 3xxx chip.
    int StatusGpio() const
    {
        // An empty EMID also differs from "0", so a listed model without one uses GPIO 6.
        const bool multiChipModel = unique_ == "QF3433rp" || unique_ == "QF3433" || unique_ == "QE3433";
        return multiChipModel && emid_ != "0" ? 6 : 3;
    }

    // A register without a file reads as 0 and succeeds, so a new chip needs no setup; text that
    // doesn't parse is EINVAL.
    bool Read(const std::string &name, uint32_t &value) const
    {
        std::string text;
        value = 0;
        if (!ReadText(dir_ + "/" + name, text)) {
            return errno == ENOENT;
        }
        if (!ParseRegisterText(text, value)) {
            errno = EINVAL;
            return false;
        }
        return true;
    }
    bool Write(const std::string &name, uint32_t value) const
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%x\n", value);
        return WriteText(dir_ + "/" + name, text);
    }
    bool Gpio(int n, uint32_t &value) const { return Read("gpio" + std::to_string(n), value); }
    bool SetGpio(int n, uint32_t value) const { return Write("gpio" + std::to_string(n), value); }

    // Only the text "off" means off; with no power file the unit is on.
    bool PoweredOn() const
    {
        std::string text;
        return !ReadText(dir_ + "/power", text) || vlibc::TrimBlank(text) != "off";
    }
    bool SetPowered(bool on) const { return WriteText(dir_ + "/power", on ? "on\n" : "off\n"); }

    // The power button went down (pressed) or up (released).
    bool Button(bool pressed) const
    {
        if (pressed) {
            return WriteText(dir_ + "/press", std::to_string(NowMs()) + "\n");
        }
        // A release without a recorded press changes nothing and succeeds.
        uint64_t since = 0;
        if (!ReadNumber(dir_ + "/press", since)) {
            return true;
        }
        unlink((dir_ + "/press").c_str());
        if (!PoweredOn()) {
            return SetPowered(true);
        }
        // A unit that is off comes on at release after a press of any length, but one that is on
        // goes off only from 4000 ms; at 3999 ms the left side is true and no state is written.
        return NowMs() - since < kHoldOffMs || SetPowered(false);
    }

    bool Answer(uint32_t value) const
    {
        char text[24];
        std::snprintf(text, sizeof(text), "gpio=0x%x\n", value);
        return WriteText(gpioFile_, text);
    }

private:
    std::string gpioFile_;
    std::string hostDir_;
    std::string dir_;
    vlibc::UniqueFd lock_;
    std::string deviceId_;
    std::string unique_;
    std::string emid_;
};

// The stored register supplies the bits a test may set; those derived from the power state and the
// last output word replace the stored ones on each read.
bool Read3xxx(const Chip &chip, int n, uint32_t &value)
{
    uint32_t out = 0;
    if (!chip.Gpio(n, value) || !chip.Read("outputs", out)) {
        return false;
    }
    if (n == 1 || n == 3 || n == 4 || n == 6) {
        // Bit 0x02 is active low: clear while the unit is on.
        value = (value & ~0x02u) | (chip.PoweredOn() ? 0u : 0x02u);
    }
    if (n == chip.StatusGpio()) {
        // Output bits 0 to 4 appear as input bits 2 to 6, so outputs 0x05 read back as 0x14.
        value = (value & ~0x7Cu) | ((out & 0x1Fu) << 2);
    }
    if (n == 4) {
        value = (value & ~0x18u) | ((out & 0x20u) ? 0x08u : 0u) | ((out & 0x400u) ? 0x10u : 0u);
    }
    if (n == 5) {
        // Output bits 11, 12 and 15 move to bits 2, 3 and 4: outputs 0x9800 give 0x1C.
        value = (value & ~0x1Cu) | ((out >> 9) & 0x0Cu) | ((out & 0x8000u) ? 0x10u : 0u);
    }
    return true;
}

bool Take3xxx(const Chip &chip, uint32_t word)
{
    // A nonzero word with nothing outside bits 7 to 9 is a read of that GPIO: 0x180 reads GPIO 3.
    // Zero is an output word that clears all outputs.
    if (word != 0 && (word & ~0x380u) == 0) {
        uint32_t value = 0;
        return Read3xxx(chip, static_cast<int>(word >> 7), value) && chip.Answer(value);
    }
    uint32_t previous = 0;
    if (!chip.Read("outputs", previous) || !chip.Write("outputs", word)) {
        return false;
    }
    // Only a change of bit 0x40 is a button event, so repeating a word doesn't restart the press
    // time.
    const bool wasDown = previous & 0x40u;
    const bool isDown = word & 0x40u;
    return wasDown == isDown || chip.Button(isDown);
}

bool Take9705(const Chip &chip, uint32_t word)
{
    // Both strobes are active low, and the bits from 10 up select GPIO 16 to 30. Word 0x1100 reads
    // GPIO 20; 0x1210 writes 0x10 to it.
    const bool writeStrobe = !(word & 0x100u);
    const bool readStrobe = !(word & 0x200u);
    const uint32_t index = word >> 10;
    if ((writeStrobe && readStrobe) || index > 14) {
        errno = EINVAL;
        return false;
    }
    const int n = static_cast<int>(index) + 16;
    uint32_t value = 0;
    if (!chip.Gpio(n, value)) {
        return false;
    }
    if (readStrobe) {
        if (n == 18) {
            value = (value & ~0x20u) | (chip.PoweredOn() ? 0x20u : 0u);
        }
        return chip.Answer(value);
    }
    // With neither strobe low nothing happens; writes to GPIO 18 and 19 are accepted but dropped.
    if (!writeStrobe || n == 18 || n == 19) {
        return true;
    }
    const uint32_t data = word & 0xFFu;
    if (!chip.SetGpio(n, data)) {
        return false;
    }
    // `value` still holds the register from before SetGpio(), which is what makes the edge on GPIO
    // 20 visible.
    const bool wasDown = value & 0x10u;
    const bool isDown = data & 0x10u;
    return n != 20 || wasDown == isDown || chip.Button(isDown);
}

} // namespace

std::string PmInfoValue(std::string_view text, std::string_view key)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || vlibc::TrimBlank(line.substr(0, eq)) != key) {
            continue;
        }
        return std::string(vlibc::TrimQuoted(line.substr(eq + 1)));
    }
    return {};
}

bool ParseRegisterText(std::string_view text, uint32_t &value)
{
    const std::string digits(vlibc::TrimBlank(text));
    // strtoull would accept a sign and wrap a negative number, so signs are refused first.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) {
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// Open() must come first: it takes the lock that covers the later file updates and loads the ids
// that choose the protocol.
int PmGpioModelRequest(const char *gpioFile, unsigned int word)
{
    Chip chip(gpioFile);
    if (!chip.Open()) {
        return -1;
    }
    if (chip.Injected()) {
        return -1;
    }
    if (!chip.Log(word)) {
        return -1;
    }
    const bool taken = chip.Is9705() ? Take9705(chip, word) : Take3xxx(chip, word);
    if (!taken && errno == 0) {
        errno = EIO;
    }
    return taken ? 0 : -1;
}

} // namespace platform::internal
