#pragma once
// A plant for the gateway's benchmarks: converters of rq270-sim, each with modules 1 to N on its
// bus at one speed keeping the line's time, and the inventory file that names them
// ([mC-A] with its link, address and speed, and whatever keys the caller adds).
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "tests/support/SimProcess.h"

struct SimPlant {
    std::vector<std::unique_ptr<SimProcess>> Converters;

    // False (said on standard output) when a converter does not start.
    bool Start(int converters, int modulesEach, uint32_t rate, const std::string& inventory,
               const std::function<std::string(int converter, int address)>& moreKeys = {}) {
        uint8_t code = 0;
        rqlink::TryBaudRateToCode(rate, code);
        std::ofstream file(inventory);
        for (int c = 0; c < converters; ++c) {
            std::vector<std::string> args = {"--wire-time", "--address", "1", "--baud-code",
                                             std::to_string(code)};
            for (int a = 2; a <= modulesEach; ++a)
                args.insert(args.end(), {"--module", std::to_string(a)});
            Converters.push_back(std::make_unique<SimProcess>());
            if (!Converters.back()->Start(args)) {
                std::printf("rq270-sim: %s\n", Converters.back()->Error().c_str());
                return false;
            }
            for (int a = 1; a <= modulesEach; ++a)
                file << "[m" << c << "-" << a
                     << "]\nkind = lan\nip = 127.0.0.1\nudp-port = " << Converters.back()->Port()
                     << "\naddress = " << a << "\nbaud = " << rate << "\n"
                     << (moreKeys ? moreKeys(c, a) : std::string()) << "\n";
        }
        return true;
    }
};
