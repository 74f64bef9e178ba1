// Prints every pendant frame file the engine's definitions name, one per line:
// kind <tab> set (0 base, 1 high) <tab> place in the sequence <tab> sequence length <tab> path.
// The art generator draws exactly these files.
#include "effects/PendantDefinitions.h"

#include <cstdio>

int main() {
    for (int kind = 0; kind < PendantDefinitions::kPendantCount; ++kind) {
        for (int high = 0; high < 2; ++high) {
            const auto files = PendantDefinitions::frameFiles(kind, high != 0);
            for (std::size_t i = 0; i < files.size(); ++i)
                std::printf("%d\t%d\t%zu\t%zu\t%s\n", kind, high, i, files.size(),
                            files[i].c_str());
        }
    }
    return 0;
}
