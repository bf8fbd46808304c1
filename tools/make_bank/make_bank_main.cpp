// make_bank <bank.xml> <bank.car> [version]: writes the customisation bank archive that the
// description gives (at the current archive version unless an older one is asked for).
#include "app/program_classes.h"
#include "customisation/customization_items.h"
#include "lang/exception.h"
#include "tools/make_bank/bank_description.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// Returns 2 when the arguments are unusable and 1 when reading, building or writing fails.
int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_bank <bank.xml> <bank.car> [version]\n");
        return 2;
    }
    int version = argc == 4 ? std::atoi(argv[3]) : BANK_CURRENT_VERSION;
    // With two arguments the default passes this check, so argv[3] is printed only when it was
    // given.
    if (version < BANK_OLDEST_VERSION || version > BANK_CURRENT_VERSION) {
        std::fprintf(stderr, "make_bank: version %s is not between %i and %i.\n", argv[3],
                     BANK_OLDEST_VERSION, BANK_CURRENT_VERSION);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_bank: cannot read '%s'.\n", argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    registerProgramClasses();
    // From here a fatal error arrives as an eException, which the catch below turns into a message
    // and exit code 1.
    installErrorfThrower();
    try {
        eRef<eCustomizationBank> bank = readBankDescription(argv[1], text);
        std::vector<std::uint8_t> bytes = bankArchiveBytes(bank.get(), version);
        // The output is opened only once all the bytes exist, so a refused description leaves an
        // earlier bank file as it was.
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Flushing here brings out a failed open or a full disk while it can still be reported.
        if (!out.flush()) {
            std::fprintf(stderr, "make_bank: cannot write '%s'.\n", argv[2]);
            return 1;
        }
    } catch (const eException& e) {
        std::fprintf(stderr, "make_bank: %s\n", e.getMessage().c_str());
        return 1;
    }
    return 0;
}
