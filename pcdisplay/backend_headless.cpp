// The headless display: shows nothing and takes its keys from the keys script.
#include "backend.h"

#include "key_script.h"

#include <cstddef>
#include <vector>

namespace {

class HeadlessBackend : public DisplayBackend {
public:
    explicit HeadlessBackend(std::vector<KeyStroke> keys) : keys_(std::move(keys)) {}

    void set_mode(std::uint8_t) override {}
    void present(const std::uint8_t*, const Palette&) override {}

    // When the script has run out, every key is ESC, so that a program waiting for one ends.
    KeyStroke wait_key() override
    {
        if (next_ < keys_.size()) {
            return keys_[next_++];
        }
        return KeyStroke::character(key_esc);
    }

    // There is always a key: the next of the script, or the ESC that follows it.
    bool key_waiting(int) override { return true; }

private:
    std::vector<KeyStroke> keys_;
    std::size_t next_ = 0;
};

}  // namespace

StartedDisplay start_headless_backend(const DisplaySettings& settings)
{
    KeyScriptError error;
    std::optional<std::vector<std::uint8_t>> codes = parse_key_script(settings.keys, &error);
    if (!codes) {
        return display_not_started(describe_key_script_error(error));
    }
    return StartedDisplay(std::make_unique<HeadlessBackend>(keystrokes_from_codes(*codes)));
}
