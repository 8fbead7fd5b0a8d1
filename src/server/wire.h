// The messages between the server and its worker processes: a frame is a 32-bit length and
// that many bytes; a message is a list of (name, value) pairs, each a 32-bit length and bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace pagivo::server {

using Message = std::map<std::string, std::string>;

std::string EncodeMessage(const Message& M);
// False for bytes that are not a whole message.
bool DecodeMessage(const std::string& Bytes, Message& M);

// Largest frame either side accepts (a rendered document travels in one).
constexpr uint32_t kMaxFrame = 1u << 30;

// Blocking writes and reads of one frame; false when the peer is gone or the frame is bad.
bool WriteFrame(int Fd, const std::string& Bytes);
bool ReadFrame(int Fd, std::string& Bytes);

// Reads one frame before Deadline. Answers Ok, Closed (the peer ended or sent garbage) or
// TimedOut.
enum class ReadResult { Ok, Closed, TimedOut };
ReadResult ReadFrameUntil(int Fd, std::string& Bytes,
                          std::chrono::steady_clock::time_point Deadline);

}  // namespace pagivo::server
