#pragma once
// An accessibility interface that forwards to the simulated desktop while a benchmark sets its scene up,
// and during the timed loop answers the per-event calls itself at no cost, so the figures are the program's
// own work. What a read answers while standing in is the benchmark's choice.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/accessibility.h"

namespace qv::bench {

class StandInAccessibility : public Accessibility {
public:
    explicit StandInAccessibility(Accessibility& desktop) : desktop_(desktop) {}
    bool standingIn = false;

    AXElement systemWide() override { return desktop_.systemWide(); }
    AXElement application(int32_t pid) override { return desktop_.application(pid); }
    AXError copyAttributeValue(AXElement e, const std::string& attribute, std::optional<AXValue>& out) override {
        if (!standingIn) return desktop_.copyAttributeValue(e, attribute, out);
        out = answer(attribute);
        return ax::kSuccess;
    }
    AXError copyMultipleAttributeValues(AXElement e, std::span<const std::string> attributes,
                                        std::vector<AXAttributeResult>& out) override {
        if (!standingIn) return desktop_.copyMultipleAttributeValues(e, attributes, out);
        out.clear();
        for (const std::string& attribute : attributes) out.push_back({ax::kSuccess, answer(attribute)});
        return ax::kSuccess;
    }
    AXError setAttributeValue(AXElement e, const std::string& attribute, const AXValue& value) override {
        if (!standingIn) return desktop_.setAttributeValue(e, attribute, value);
        written(attribute);
        return ax::kSuccess;
    }
    AXError isAttributeSettable(AXElement e, const std::string& a, bool& settable) override {
        return desktop_.isAttributeSettable(e, a, settable);
    }
    AXError performAction(AXElement e, const std::string& action) override {
        return standingIn ? ax::kSuccess : desktop_.performAction(e, action);
    }
    AXError copyElementAtPosition(AXElement root, float x, float y, AXElement& out) override {
        return desktop_.copyElementAtPosition(root, x, y, out);
    }
    AXError getPid(AXElement e, int32_t& pid) override { return desktop_.getPid(e, pid); }
    AXError setMessagingTimeout(AXElement e, float seconds) override {
        return standingIn ? ax::kSuccess : desktop_.setMessagingTimeout(e, seconds);
    }
    std::optional<AXValue> createValue(Point p) override {
        return standingIn ? std::optional<AXValue>(p) : desktop_.createValue(p);
    }
    std::optional<AXValue> createValue(Size s) override {
        return standingIn ? std::optional<AXValue>(s) : desktop_.createValue(s);
    }
    bool hasWindowNumberLookup() const override { return desktop_.hasWindowNumberLookup(); }
    AXError windowNumber(AXElement e, uint32_t& number) override { return desktop_.windowNumber(e, number); }
    bool isProcessTrusted(bool prompt) override { return desktop_.isProcessTrusted(prompt); }
    AXError createObserver(int32_t pid, AXObserverCallback cb, std::unique_ptr<AXObserver>& out) override {
        return desktop_.createObserver(pid, std::move(cb), out);
    }

protected:
    // The value of `attribute` while standing in (none: the attribute has no value).
    virtual std::optional<AXValue> answer(const std::string& attribute) = 0;
    virtual void written(const std::string& /*attribute*/) {}

private:
    Accessibility& desktop_;
};

}  // namespace qv::bench
