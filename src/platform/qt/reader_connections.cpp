#include "platform/qt/reader_connections.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QEvent>
#include <QPointer>

#include <string>

#include <unistd.h>

#include "platform/log.h"
#include "platform/shared/xdg.h"

namespace qv::qt {

namespace {

// The bridge's names: its connection to the accessibility bus, the class that runs it, the subtree its
// elements live in, the application's own element, and the subtree a reader's connection is offered
// (the elements and the bridge's cache beside them).
const QString kBridgesBus = QStringLiteral("a11y");
constexpr const char* kBridgeClass = "QSpiAccessibleBridge";
const QString kElements = QStringLiteral("/org/a11y/atspi/accessible");
const QString kApplicationElement = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kReaderSubtree = QStringLiteral("/org/a11y/atspi");
const QString kApplicationInterface = QStringLiteral("org.a11y.atspi.Application");
const QString kAddressQuestion = QStringLiteral("GetApplicationBusAddress");

// A value in a D-Bus address: bytes other than the few it allows written as %XX.
QString addressValue(const std::string& value) {
    QString out;
    for (const unsigned char c : value) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
            c == '/' || c == '.' || c == '\\' || c == '*')
            out += QChar(c);
        else out += QStringLiteral("%%%1").arg(c, 2, 16, QChar('0'));
    }
    return out;
}

// The socket's file in a listening address ("unix:path=…,guid=…"); nothing for an address of another kind.
std::filesystem::path socketPath(const QString& address) {
    const QString prefix = QStringLiteral("unix:");
    if (!address.startsWith(prefix)) return {};
    for (const QString& pair : address.mid(prefix.size()).split(QLatin1Char(','))) {
        if (!pair.startsWith(QStringLiteral("path="))) continue;
        const QByteArray value = pair.mid(5).toUtf8();
        return QByteArray::fromPercentEncoding(value).toStdString();
    }
    return {};
}

const Logger& log() {
    static const Logger logger("accessibility");
    return logger;
}

// Stands where the bridge's elements are, on the bus and on each reader's own connection. On the bus it
// answers the question for an own connection and hands every other question to the bridge. On a reader's
// connection it asks the bridge on the bus the same question as the program's own caller (the toolkit
// answers such a call in place, without the bus), since the bridge names every element it answers with by the
// connection it was asked on, and a reader must find the elements under the program's name on the bus.
class ElementsStandIn final : public QDBusVirtualObject {
public:
    explicit ElementsStandIn(QObject* parent) : QDBusVirtualObject(parent) {}

    // The bridge whose elements this stands in for; they are its one part of their kind. The bridge may make
    // them after this stands in, so they are looked for at the first question.
    void standInFor(QObject* bridge) { bridge_ = bridge; }
    void setAddress(const QString& address) { address_ = address; }

    QString introspect(const QString& path) const override {
        QDBusVirtualObject* elements = bridgeElements();
        return elements ? elements->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage& question, const QDBusConnection& asked) override {
        const QDBusConnection bus(kBridgesBus);
        const bool onBus = asked.name() == bus.name();
        if (question.path() == kApplicationElement && question.interface() == kApplicationInterface &&
            question.member() == kAddressQuestion) {
            // A reader already on its own connection is not sent to another.
            asked.send(question.createReply(onBus ? address_ : QString()));
            return true;
        }
        if (onBus) {
            QDBusVirtualObject* elements = bridgeElements();
            return elements && elements->handleMessage(question, asked);
        }
        return answerOnBehalf(question, asked, bus);
    }

private:
    QDBusVirtualObject* bridgeElements() const {
        if (!elements_ && bridge_)
            for (QObject* part : bridge_->children())
                if (auto* elements = qobject_cast<QDBusVirtualObject*>(part); elements && elements != this) {
                    elements_ = elements;
                    break;
                }
        return elements_;
    }

    static bool answerOnBehalf(const QDBusMessage& question, const QDBusConnection& asked, const QDBusConnection& bus) {
        QDBusMessage same =
            QDBusMessage::createMethodCall(bus.baseService(), question.path(), question.interface(), question.member());
        same.setArguments(question.arguments());
        const QDBusMessage answer = bus.call(same, QDBus::Block);
        if (answer.type() == QDBusMessage::ReplyMessage) asked.send(question.createReply(answer.arguments()));
        else if (answer.type() == QDBusMessage::ErrorMessage)
            asked.send(question.createErrorReply(answer.errorName(), answer.errorMessage()));
        else asked.send(question.createErrorReply(QDBusError::Failed, QStringLiteral("No answer")));
        return true;
    }

    QPointer<QObject> bridge_;
    mutable QPointer<QDBusVirtualObject> elements_;
    QString address_;
};

// Waits for the bridge to make its parts (it does so when a reader or the desktop turns it on), takes its
// elements' place on the bus before the bridge registers them, and opens the readers' socket.
class ReaderConnections final : public QObject {
public:
    ReaderConnections(std::filesystem::path folder, QObject* parent)
        : QObject(parent), folder_(std::move(folder)), standIn_(new ElementsStandIn(this)) {}
    // Not left to the toolkit: its server may outlive the program's loop, and a file left would stay until logout.
    ~ReaderConnections() override {
        if (!socket_.empty()) ::unlink(socket_.c_str());
    }

    // Watches for the bridge to make its first part, which it does before it registers its elements on the bus
    // and before it tells the registry it is there, so that no reader ever finds the elements without the
    // stand-in.
    void start() { QCoreApplication::instance()->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && watched->metaObject()->className() == kBridgeName &&
            QDBusConnection(kBridgesBus).isConnected()) {
            QCoreApplication::instance()->removeEventFilter(this);
            standIn(watched);
        }
        return false;
    }

private:
    inline static const std::string kBridgeName = kBridgeClass;

    void standIn(QObject* bridge) {
        const QString address = QStringLiteral("unix:dir=") + addressValue(folder_.string());
        server_ = new QDBusServer(address, this);
        if (!server_->isConnected()) {
            log().error("A screen reader's own connection is not offered: %{public}s",
                        server_->lastError().message().toStdString());
            return;
        }
        QDBusConnection bus(kBridgesBus);
        if (!bus.registerVirtualObject(kElements, standIn_, QDBusConnection::SubPath)) {
            log().error(
                "A screen reader's own connection is not offered: the bridge's elements could not be "
                "stood in for");
            delete server_;
            server_ = nullptr;
            return;
        }
        standIn_->standInFor(bridge);
        standIn_->setAddress(server_->address());
        socket_ = socketPath(server_->address());
        QObject::connect(server_, &QDBusServer::newConnection, this, [this](const QDBusConnection& reader) {
            QDBusConnection connection(reader);
            connection.registerVirtualObject(kReaderSubtree, standIn_, QDBusConnection::SubPath);
        });
    }

    std::filesystem::path folder_;
    std::filesystem::path socket_;
    ElementsStandIn* standIn_;
    QDBusServer* server_ = nullptr;
};

}  // namespace

void offerReadersTheirOwnConnection(const std::optional<std::filesystem::path>& folder) {
    if (!folder || !QCoreApplication::instance()) return;
    (new ReaderConnections(*folder, QCoreApplication::instance()))->start();
}

std::optional<std::filesystem::path> readerConnectionFolder() {
    const PrivatePlaceCandidates candidates = privatePlaceCandidates();
    if (!runtimeFolderIsPrivate(candidates)) {
        log().info(
            "A screen reader's own connection is not offered: XDG_RUNTIME_DIR is not a folder of this "
            "user's own that no one else may enter; readers ask through the accessibility bus");
        return std::nullopt;
    }
    const std::filesystem::path folder = std::filesystem::path(candidates.runtimeDirectory) / "quorvane";
    std::string why;
    if (!makePrivateFolder(folder, why)) {
        log().error("A screen reader's own connection is not offered: %{public}s: %{public}s", folder.string(), why);
        return std::nullopt;
    }
    return folder;
}

}  // namespace qv::qt
