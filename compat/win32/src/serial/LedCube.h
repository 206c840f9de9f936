#pragma once
// The LED cube that machine.json can attach to a serial port: it takes the
// bytes written to the port, answers each whole command (see win32/comm.h for
// the protocol and the ways a test makes it misbehave) and adds a line per
// command to the port's transcript.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win32::serial {

class LedCube {
public:
    enum class Answer { Normal, Silent, Status, Short, Stalled, Unplugged, Bytes };

    // The cube a port's device description (JSON text) tells of, or null when
    // it tells of none (missing, malformed, or a device of another kind).
    static std::unique_ptr<LedCube> FromDescription(const std::string& port, const std::string& description);

    Answer answer() const { return answer_; }
    // Bytes waiting in the port's input when it opens.
    size_t pending() const { return pending_; }

    // Takes bytes written to the port and appends the answers of the commands
    // they complete.
    void Receive(const uint8_t* data, size_t size, std::vector<uint8_t>* answer);

    // Where the transcript of a port lives.
    static std::string TranscriptPath(const std::string& port);

private:
    LedCube() = default;
    void Complete(std::vector<uint8_t>* answer);
    bool Holds(const std::string& clip) const;
    void Note(const std::string& line) const;

    std::string port_;
    Answer answer_ = Answer::Normal;
    uint8_t status_ = 0;
    // What "bytes" answers every command with.
    std::vector<uint8_t> bytes_;
    // The command bytes the answer applies to; the others are answered
    // normally. Empty: all.
    std::string misbehaving_;
    size_t pending_ = 0;
    uint16_t hardwareVersion_ = 1;
    uint16_t softwareVersion_ = 1;
    int32_t serial_ = 0;
    // Up to 32 records in list order; an empty name is an empty record.
    std::vector<std::string> clips_;
    // The command being received: its byte and payload so far.
    std::vector<uint8_t> command_;
};

} // namespace win32::serial
