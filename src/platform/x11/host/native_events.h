#pragma once
// The toolkit's events from the window system, handed to the platform's watches that read them (the
// compositing manager's, the system tray's): the toolkit reads the window system's connection itself.

#include <QAbstractNativeEventFilter>
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <string_view>

class QObject;

namespace qv {
class SystemTrayWatch;
}  // namespace qv

namespace qv::qt {

// Hands every event to `take`, as the toolkit names its kind, before the toolkit handles it; takes none away.
class NativeEventFeed final : public QAbstractNativeEventFilter {
public:
    using Taker = std::function<void(std::string_view kind, const void* event)>;
    explicit NativeEventFeed(Taker take);
    ~NativeEventFeed() override;
    NativeEventFeed(const NativeEventFeed&) = delete;
    NativeEventFeed& operator=(const NativeEventFeed&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    Taker take_;
};

// Feeds a system tray watch the toolkit's events, and the events of its own as they arrive (in work of
// `context`'s). The watch must outlive it.
class SystemTrayEvents {
public:
    SystemTrayEvents(SystemTrayWatch& watch, QObject* context);

private:
    SystemTrayWatch& watch_;
    NativeEventFeed feed_;
    std::unique_ptr<QSocketNotifier> colors_;
};

}  // namespace qv::qt
