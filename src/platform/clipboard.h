#pragma once
// The general clipboard, as text fields use it: plain text only. The Qt host answers with the system's
// clipboard; the simulated desktop keeps one of its own (`MemoryClipboard`), so tests and script runs
// neither read nor overwrite the user's.

#include <optional>
#include <string>

namespace qv {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The plain text on the clipboard (UTF-8); none when it holds no text.
    virtual std::optional<std::string> text() const = 0;
    // Replaces what the clipboard holds with `text`.
    virtual void setText(const std::string& text) = 0;
};

class MemoryClipboard final : public Clipboard {
public:
    std::optional<std::string> text() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }
    void clear() { text_.reset(); }

private:
    std::optional<std::string> text_;
};

}  // namespace qv
