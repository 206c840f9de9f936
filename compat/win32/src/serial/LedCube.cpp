#include "serial/LedCube.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "machine/JsonFields.h"
#include "machine/MachineRoot.h"

namespace win32::serial {
namespace {

using nlohmann::json;
namespace fields = valtor::machine::fields;

constexpr size_t kNameBytes = 20;
constexpr size_t kRecordBytes = 24;
constexpr size_t kRecords = 32;
// Status bytes of the one-byte answers.
constexpr uint8_t kOk = 0;
constexpr uint8_t kUnknownCommand = 1;
constexpr uint8_t kNoSuchClip = 4;

// Bytes a command carries after its command byte.
size_t PayloadOf(uint8_t command) {
    switch (command) {
    case 'a': return kNameBytes + 1;
    case 'r': return kNameBytes;
    default: return 0;
    }
}

uint16_t Version(const json& object, const char* key) {
    const int value = fields::Int(object, key, 1);
    return value < 0 || value > 0xFFFF ? 1 : static_cast<uint16_t>(value);
}

// The name a 20-byte field holds, printable for the transcript.
std::string NameOf(const uint8_t* field) {
    std::string name;
    for (size_t i = 0; i < kNameBytes && field[i] != 0; ++i) {
        name.push_back(std::isprint(field[i]) ? static_cast<char>(field[i]) : '?');
    }
    return name;
}

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The longest answer "bytes" gives: more than any command's.
constexpr size_t kMostAnswerBytes = 4096;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void PutLittle(std::vector<uint8_t>* out, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

std::unique_ptr<LedCube> LedCube::FromDescription(const std::string& port, const std::string& description) {
    const json doc = json::parse(description, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object() || fields::Text(doc, "kind") != "ledCube") return nullptr;
    std::unique_ptr<LedCube> cube(new LedCube());
    cube->port_ = port;
    const std::string answer = fields::Text(doc, "answer", "normal");
    static const struct {
        const char* name;
        Answer answer;
    } kAnswers[] = {{"silent", Answer::Silent},   {"status", Answer::Status},       {"short", Answer::Short},
                    {"stalled", Answer::Stalled}, {"unplugged", Answer::Unplugged}, {"bytes", Answer::Bytes}};
    for (const auto& a : kAnswers) {
        if (answer == a.name) cube->answer_ = a.answer;
    }
    cube->misbehaving_ = fields::Text(doc, "commands");
    const std::string hex = fields::Text(doc, "bytes");
    for (size_t i = 0; i + 1 < hex.size() && cube->bytes_.size() < kMostAnswerBytes; i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) break;
        cube->bytes_.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    const int status = fields::Int(doc, "status", 0);
    cube->status_ = status < 0 || status > 0xFF ? 0 : static_cast<uint8_t>(status);
    const int pending = fields::Int(doc, "pending", 0);
    cube->pending_ = pending < 0 ? 0 : static_cast<size_t>(pending > 4096 ? 4096 : pending);
    cube->hardwareVersion_ = Version(doc, "hardwareVersion");
    cube->softwareVersion_ = Version(doc, "softwareVersion");
    cube->serial_ = fields::Int(doc, "serial", 0);
    for (const json& clip : fields::Array(doc, "clips")) {
        if (cube->clips_.size() == kRecords) break;
        // A record holds at most 19 characters and its terminator.
        std::string name = clip.is_string() ? clip.get<std::string>() : std::string();
        if (name.size() >= kNameBytes) name.resize(kNameBytes - 1);
        cube->clips_.push_back(std::move(name));
    }
    return cube;
}

std::string LedCube::TranscriptPath(const std::string& port) {
    return (valtor::machine::Folder("serial") / (port + ".log")).string();
}

void LedCube::Receive(const uint8_t* data, size_t size, std::vector<uint8_t>* answer) {
    for (size_t i = 0; i < size; ++i) {
        command_.push_back(data[i]);
        if (command_.size() == 1 + PayloadOf(command_[0])) {
            Complete(answer);
            command_.clear();
        }
    }
}

bool LedCube::Holds(const std::string& clip) const {
    if (clip.empty()) return false;
    for (const std::string& stored : clips_) {
        if (SameNoCase(stored, clip)) return true;
    }
    return false;
}

void LedCube::Complete(std::vector<uint8_t>* answer) {
    std::vector<uint8_t> reply;
    const uint8_t command = command_[0];
    switch (command) {
    case 'i':
        Note("i");
        PutLittle(&reply, hardwareVersion_, 2);
        PutLittle(&reply, softwareVersion_, 2);
        PutLittle(&reply, static_cast<uint32_t>(serial_), 4);
        break;
    case 'l':
        Note("l");
        reply.assign(kRecords * kRecordBytes, 0);
        for (size_t i = 0; i < clips_.size(); ++i) {
            std::memcpy(&reply[i * kRecordBytes], clips_[i].data(), clips_[i].size());
        }
        break;
    case 'a': {
        const std::string name = NameOf(&command_[1]);
        Note("a " + name + " " + std::to_string(command_[1 + kNameBytes]));
        reply.push_back(Holds(name) ? kOk : kNoSuchClip);
        break;
    }
    case 'r': {
        const std::string name = NameOf(&command_[1]);
        Note("r " + name);
        reply.push_back(Holds(name) ? kOk : kNoSuchClip);
        break;
    }
    case 's':
        Note("s");
        reply.push_back(kOk);
        break;
    default: {
        char text[8];
        std::snprintf(text, sizeof(text), "? %02x", command);
        Note(text);
        reply.push_back(kUnknownCommand);
        break;
    }
    }
    const bool misbehaves = misbehaving_.empty() || misbehaving_.find(static_cast<char>(command)) != std::string::npos;
    switch (misbehaves ? answer_ : Answer::Normal) {
    case Answer::Silent: return;
    case Answer::Status: answer->push_back(status_); return;
    case Answer::Bytes: answer->insert(answer->end(), bytes_.begin(), bytes_.end()); return;
    case Answer::Short:
        if (reply.size() > 1) reply.resize(reply.size() / 2);
        break;
    default: break;
    }
    answer->insert(answer->end(), reply.begin(), reply.end());
}

void LedCube::Note(const std::string& line) const {
    // One write per line with O_APPEND, so lines of two processes never mix.
    const int fd = ::open(TranscriptPath(port_).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

} // namespace win32::serial
