/*
 * Hands the toolkit's native events to a callback while the feed lives, and wakes a tray watch
 * when the descriptor it names has something to read.
 */
#include "platform/x11/host/native_events.h"

#include <QCoreApplication>

#include <utility>

#include "platform/system_tray.h"

namespace qv::qt {

NativeEventFeed::NativeEventFeed(Taker take) : take_(std::move(take)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

NativeEventFeed::~NativeEventFeed() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool NativeEventFeed::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    take_(std::string_view(type.constData(), static_cast<size_t>(type.size())), message);
    // False lets the toolkit go on to handle the event itself.
    return false;
}

SystemTrayEvents::SystemTrayEvents(SystemTrayWatch& watch, QObject* context)
    : watch_(watch), feed_([&watch](std::string_view kind, const void* event) { watch.heard(kind, event); }) {
    const int colors = watch.colorEvents();
    // Without a descriptor there is nothing to poll, and `colors_` stays null.
    if (colors < 0) return;
    colors_ = std::make_unique<QSocketNotifier>(colors, QSocketNotifier::Read);
    QObject::connect(colors_.get(), &QSocketNotifier::activated, context, [this] {
        watch_.readColorEvents();
        // The notifier still holds the old descriptor number, so it must stop once the watch
        // reports none.
        if (watch_.colorEvents() < 0) colors_->setEnabled(false);
    });
}

}  // namespace qv::qt
