// Bytes as what an ingest server answers on the control channel, read as the
// kit reads them: one answer a line (a carriage return before the line end
// dropped), its three-digit code, the challenge's hex after "200 " and the
// media port after the last space. The server is outside input: any answer
// gives a code, a port or a refusal in range, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ControlChannel.h"
#include "KeyProof.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;

        const int code = ftl::ControlChannel::AnswerCode(line);
        if (code < -1 || code > 999) std::abort();
        const long port = ftl::ControlChannel::TrailingNumber(line);
        if (port < -1 || port > 65535) std::abort();
        if (line.size() >= 5) {
            std::vector<uint8_t> challenge;
            const std::string hex = line.substr(4);
            if (ftl::FromHexText(hex, &challenge)) {
                if (challenge.size() * 2 != hex.size()) std::abort();
                if (ftl::KeyProof("secret", challenge.data(), challenge.size()).size() != 128) std::abort();
            }
        }
    }
    return 0;
}
