// Prints "first" and keeps running as the first instance, or prints "running" and exits 0.
#include "app/SingleApplication.h"

#include <cstdio>

int main(int argc, char *argv[]) {
    SingleApplication app(argc, argv, QStringLiteral("VantorelleBanlv"));
    if (app.alreadyRunning()) {
        std::puts("running");
        return 0;
    }
    std::puts("first");
    std::fflush(stdout);
    return app.exec();
}
