// Prints "first" and keeps running as the first instance, or prints "running" and exits 0.
// Arguments: [key] [message]; a copy that finds another running posts the message to it.
#include "app/SingleApplication.h"

#include <cstdio>

int main(int argc, char *argv[]) {
    const QString key = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("VantorelleBanlv");
    const QString message = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    SingleApplication app(argc, argv, key);
    if (app.alreadyRunning()) {
        if (!message.isEmpty() && !app.postToRunningInstance(message)) {
            std::puts("unposted");
            return 1;
        }
        std::puts("running");
        return 0;
    }
    std::puts("first");
    std::fflush(stdout);
    return app.exec();
}
