/*
 * Turns a message map into bytes and back, and moves those bytes over a socket as length-prefixed
 * frames. EncodeMessage's result is what WriteFrame sends, and what ReadFrameUntil fills is what
 * DecodeMessage takes apart. Nothing is remembered between calls, so a read that fails or times
 * out can leave the stream in mid-frame, where the next bytes no longer start a length.
 */
#include "server/wire.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace pagivo::server {

namespace {

// Lowest byte first whatever the host's order: 258 goes out as 02 01 00 00.
void PutU32(std::string& Out, uint32_t V) {
  for (int I = 0; I < 4; ++I) Out += char((V >> (8 * I)) & 0xFF);
}

uint32_t GetU32(const char* P) {
  uint32_t V = 0;
  // Without the uint8_t step a signed char such as 0xFF would widen to 0xFFFFFFFF and spoil the
  // higher bytes.
  for (int I = 0; I < 4; ++I) V |= uint32_t(uint8_t(P[I])) << (8 * I);
  return V;
}

bool WriteAll(int Fd, const char* P, size_t N) {
  while (N > 0) {
    ssize_t W = ::send(Fd, P, N, MSG_NOSIGNAL);
    if (W < 0 && errno == EINTR) continue;
    if (W <= 0) return false;
    P += W;
    N -= size_t(W);
  }
  return true;
}

using Clock = std::chrono::steady_clock;

// Reads exactly N bytes; a deadline of time_point::max() waits for ever.
ReadResult ReadAll(int Fd, char* P, size_t N, Clock::time_point Deadline) {
  while (N > 0) {
    if (Deadline != Clock::time_point::max()) {
      auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
      if (Left.count() <= 0) return ReadResult::TimedOut;
      pollfd Pfd{Fd, POLLIN, 0};
      // Left is cut to whole milliseconds, so one is added: with 5.7 ms left poll waits 6, not 5.
      // The cap keeps the value within int.
      int R = ::poll(&Pfd, 1, int(std::min<int64_t>(Left.count() + 1, 1 << 30)));
      if (R < 0 && errno == EINTR) continue;
      if (R < 0) return ReadResult::Closed;
      if (R == 0) continue;
    }
    ssize_t Got = ::read(Fd, P, N);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return ReadResult::Closed;
    P += Got;
    N -= size_t(Got);
  }
  return ReadResult::Ok;
}

}  // namespace

std::string EncodeMessage(const Message& M) {
  std::string Out;
  for (auto& [K, V] : M) {
    PutU32(Out, uint32_t(K.size()));
    Out += K;
    PutU32(Out, uint32_t(V.size()));
    Out += V;
  }
  return Out;
}

bool DecodeMessage(const std::string& Bytes, Message& M) {
  M.clear();
  size_t Pos = 0;
  auto Take = [&](std::string& S) {
    // Pos never passes the size, so the subtraction cannot wrap.
    if (Bytes.size() - Pos < 4) return false;
    uint32_t N = GetU32(Bytes.data() + Pos);
    Pos += 4;
    if (Bytes.size() - Pos < N) return false;
    S.assign(Bytes, Pos, N);
    Pos += N;
    return true;
  };
  while (Pos < Bytes.size()) {
    std::string K, V;
    if (!Take(K) || !Take(V)) return false;
    M[K] = std::move(V);
  }
  return true;
}

bool WriteFrame(int Fd, const std::string& Bytes) {
  if (Bytes.size() > kMaxFrame) return false;
  std::string Head;
  PutU32(Head, uint32_t(Bytes.size()));
  return WriteAll(Fd, Head.data(), Head.size()) && WriteAll(Fd, Bytes.data(), Bytes.size());
}

ReadResult ReadFrameUntil(int Fd, std::string& Bytes, Clock::time_point Deadline) {
  char Head[4];
  ReadResult R = ReadAll(Fd, Head, 4, Deadline);
  if (R != ReadResult::Ok) return R;
  uint32_t N = GetU32(Head);
  // Checked before the buffer is sized, so a bad length cannot ask for up to 4 GiB.
  if (N > kMaxFrame) return ReadResult::Closed;
  Bytes.assign(N, '\0');
  return ReadAll(Fd, Bytes.data(), N, Deadline);
}

bool ReadFrame(int Fd, std::string& Bytes) {
  return ReadFrameUntil(Fd, Bytes, Clock::time_point::max()) == ReadResult::Ok;
}

}  // namespace pagivo::server
