// A program that needs one of the on-first-use modules, for test_module_loading: run from a copy in
// a prepared folder, it starts the flow that needs the module and prints what that flow showed.
//     module_probe camera <log folder>   opens the scanner's camera
//     module_probe grpc <log folder>     broadcasts a transaction to 127.0.0.1:1
// It prints "toast: <text>" for every toast, "error: <text>" for the flow's error (empty when there
// was none), and writes the file log into <log folder>.
#include "app/base/config/app_config.h"
#include "app/base/utils/file_logger.h"
#include "app/base/utils/toaster.h"
#include "app/core/cosmos/tx_broadcaster.h"
#include "app/core/keys/crypto_library.h"
#include "app/core/languages/translations.h"
#include "app/modules/scan/camera_library.h"
#include "app/modules/scan/frame_source.h"

#include <QCoroTask>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {

class PrintingToaster : public Toaster {
public:
    void show(int, const QString& text) override {
        std::printf("toast: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    }
    void hide(int) override {}
};

// The broadcast's error; awaited inside a task of its own, which does not throw (QCoro::waitFor
// never returns from a task that throws).
QCoro::Task<QString> broadcastError() {
    Cosmos::GrpcTxBroadcaster broadcaster(ChainEndpoint{QStringLiteral("http://127.0.0.1"), 1, false}, 2000);
    try {
        QCoro::Task<Cosmos::TxResponse> sending =
            broadcaster.broadcast(QByteArray("tx"), Cosmos::BroadcastMode::sync);
        co_await std::move(sending);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

int main(int argc, char** argv) {
    CryptoLibrary::initialiseForProcess();
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    QCoro::waitFor(fLogger().init(args.at(2)));
    Toaster::setCurrent(std::make_shared<PrintingToaster>());
    // The language of the device, as the application's start sets it for a user who chose none.
    Translations::instance().updateLocale(Translations::deviceLocale());
    QString error;
    if (args.at(1) == QLatin1String("camera")) {
        const CameraFrameSource camera;
        error = CameraLibrary::entryPoints().error;
    } else if (args.at(1) == QLatin1String("grpc")) {
        error = QCoro::waitFor(broadcastError());
    } else {
        return 2;
    }
    std::printf("error: %s\n", error.toUtf8().constData());
    fLogger().flush();
    fLogger().close();
    return 0;
}
