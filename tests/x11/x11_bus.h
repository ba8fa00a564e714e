#pragma once
// A message bus of the test's own, as a desktop session has one: a bus daemon started for the test and
// stopped with it, so that nothing on the machine's buses sees the test, or is seen by it.

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <string>

namespace qv::x11test {

class PrivateBus {
public:
    // Empty `error` on success.
    explicit PrivateBus(std::string& error) {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")});
        daemon_.start();
        if (!daemon_.waitForStarted()) {
            error = "dbus-daemon did not start";
            return;
        }
        // The daemon prints its address once it listens.
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead()) {
                error = "dbus-daemon named no address";
                return;
            }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }
    // A connection of its own, as another process would have: `name` tells the process's connections apart.
    QDBusConnection connect(const QString& name) {
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace qv::x11test
