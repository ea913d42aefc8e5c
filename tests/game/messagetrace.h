// The program's --message-trace: a line "FRAME CONTAINER MESSAGE" (the ids
// in hex) for each message a container was sent.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace brisvane_test {

struct SentMessage {
  unsigned frame = 0, container = 0, message = 0;
};

inline std::vector<SentMessage> ReadMessageTrace(const std::string& text) {
  std::vector<SentMessage> sent;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    SentMessage s;
    if (std::sscanf(line.c_str(), "%u %x %x", &s.frame, &s.container, &s.message) == 3) sent.push_back(s);
  }
  return sent;
}

// The frames the container (a name id) was sent the message, in order.
inline std::vector<unsigned> FramesSent(const std::vector<SentMessage>& sent, unsigned container, unsigned message) {
  std::vector<unsigned> frames;
  for (const SentMessage& s : sent) {
    if (s.container == container && s.message == message) frames.push_back(s.frame);
  }
  return frames;
}

}  // namespace brisvane_test
