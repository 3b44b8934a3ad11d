// zelnet: shares a board's headlines with the other boards of a league over echomail, through
// the message base that the board's tosser scans and tosses into.
#include <getopt.h>

#include <cstring>
#include <iostream>
#include <string>

#include "zelnet/exchange.h"

namespace {

constexpr const char* kUsage =
    "Usage: zelnet [-d DIR] export|import|status\n"
    "  export  the headlines callers added since the last export become messages\n"
    "          of the league's echo area\n"
    "  import  the area's messages from other boards become lines of ZELGART.DAT\n"
    "  status  what was exported and imported, and when, and the failures in the\n"
    "          mailer's and the tosser's logs\n"
    "  -d DIR, --dir DIR  the door directory with zelnet.cfg (default: the current)\n"
    "  -h, --help         this help\n"
    "  -V, --version      the version\n";

}  // namespace

int main(int argc, char** argv) {
    std::string dir = ".";
    const option longOptions[] = {{"dir", required_argument, nullptr, 'd'},
                                  {"help", no_argument, nullptr, 'h'},
                                  {"version", no_argument, nullptr, 'V'},
                                  {nullptr, 0, nullptr, 0}};
    for (int opt; (opt = ::getopt_long(argc, argv, "+d:hV", longOptions, nullptr)) != -1;) {
        switch (opt) {
        case 'd':
            dir = optarg;
            break;
        case 'h':
            std::cout << kUsage;
            return 0;
        case 'V':
            std::cout << "zelnet " ZEL_VERSION "\n";
            return 0;
        default:
            std::cerr << kUsage;
            return 2;
        }
    }
    if (optind + 1 != argc) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[optind];
    if (command != "export" && command != "import" && command != "status") {
        std::cerr << "zelnet: unknown command " << command << "\n" << kUsage;
        return 2;
    }
    try {
        zel::net::Board board(dir);
        if (command == "status") return zel::net::Status(board);
        board.LockRun();
        return command == "export" ? zel::net::Export(board) : zel::net::Import(board);
    } catch (const zel::net::RunError& error) {
        std::cerr << "zelnet: " << error.message << "\n";
        return error.status;
    } catch (const std::exception& error) {
        std::cerr << "zelnet: " << error.what() << "\n";
        return zel::net::kExitFailure;
    }
}
