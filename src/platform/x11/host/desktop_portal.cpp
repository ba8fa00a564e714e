/*
 * Keeps one colour scheme word in step with the portal's setting. The constructor subscribes to
 * the change signal and then asks for the current value; the answer and later signals both end in
 * `take`, which strips variants, maps the number to a word and calls the change callback only if
 * the word differs.
 */
#include "platform/x11/host/desktop_portal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace qv::qt {

namespace {

constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";

}  // namespace

PortalColorScheme::PortalColorScheme(const QDBusConnection& bus)
    : bus_(bus), receiver_(std::make_unique<PortalReceiver>(*this)) {
    if (!bus_.isConnected()) return;
    // Subscribed before asking, so a change made while the question is under way is still heard.
    bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                 QStringLiteral("SettingChanged"), receiver_.get(), SLOT(settingChanged(QDBusMessage)));
    ask("ReadOne");
}

PortalColorScheme::~PortalColorScheme() {
    if (bus_.isConnected())
        bus_.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                        QStringLiteral("SettingChanged"), receiver_.get(), SLOT(settingChanged(QDBusMessage)));
}

void PortalColorScheme::ask(const char* method) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QString::fromLatin1(method));
    call << QString::fromLatin1(kAppearanceNamespace) << QString::fromLatin1(kColorSchemeKey);
    // The receiver is the watcher's parent and the handler's context, so once it is destroyed no
    // late answer reaches the captured `this`.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), receiver_.get());
    // Only the first question may fall back to the older method; a failed Read ends there, and the
    // word stays as it was.
    const bool first = QLatin1String(method) == QLatin1String("ReadOne");
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver_.get(),
                     [this, first](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         const QDBusPendingReply<QDBusVariant> reply = *answered;
                         if (!reply.isError()) {
                             take(reply.value().variant());
                         } else if (first && reply.error().type() == QDBusError::UnknownMethod) {
                             ask("Read");
                         }
                     });
}

void PortalReceiver::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The signal carries namespace, key and value, and is shared by the portal's other settings.
    if (args.size() == 3 && args[0].toString() == QLatin1String(kAppearanceNamespace) &&
        args[1].toString() == QLatin1String(kColorSchemeKey))
        scheme_.take(args[2]);
}

void PortalColorScheme::take(const QVariant& value) {
    // Read wraps the value in a second variant.
    QVariant inner = value;
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool isNumber = false;
    const uint scheme = inner.toUInt(&isNumber);
    ColorSchemeWord word = ColorSchemeWord::none;
    // Any other value, such as 0, 3 or a text that is no number, leaves the word at none.
    if (isNumber && scheme == 1) word = ColorSchemeWord::dark;
    else if (isNumber && scheme == 2) word = ColorSchemeWord::light;
    if (word == word_) return;
    word_ = word;
    if (changed_) changed_();
}

}  // namespace qv::qt
