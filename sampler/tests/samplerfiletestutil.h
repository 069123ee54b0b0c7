// Shared by the sampler's file tests: the error box caught, and a home
// folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qntypes.h"
#include "sampler/files/samplerdialogs.h"

// The whole of a file; empty when it cannot be read.
inline std::vector<Byte> FileBytes(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(F), {});
}

// Catches the error box and answers questions with Answer while it lives.
class TCaughtMessages {
 public:
  explicit TCaughtMessages(bool Answer = false) {
    SetErrorMessageHandler([this](const std::string& T) { Texts.push_back(T); });
    SetConfirmationHandler([this, Answer](const std::string& T) {
      Questions.push_back(T);
      return Answer;
    });
  }
  ~TCaughtMessages() {
    SetErrorMessageHandler({});
    SetConfirmationHandler({});
    SamplerDialogs() = TSamplerDialogs{};
  }
  bool Saw(const std::string& Part) const {
    for (const auto& T : Texts)
      if (T.find(Part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Texts;
  std::vector<std::string> Questions;
};

// Good with Bytes written over it from At: a damaged copy of a file.
inline std::vector<Byte> WithBytes(const std::vector<Byte>& Good, size_t At, const std::vector<Byte>& Bytes) {
  std::vector<Byte> B = Good;
  std::copy(Bytes.begin(), Bytes.end(), B.begin() + At);
  return B;
}

// Builds a file image little-endian, field by field.
struct TLEBytes {
  std::vector<Byte> B;
  void Id(const char* X) { B.insert(B.end(), X, X + 4); }
  void U16(uint32_t V) {
    B.push_back(Byte(V));
    B.push_back(Byte(V >> 8));
  }
  void U32(uint32_t V) {
    U16(V & 0xFFFF);
    U16(V >> 16);
  }
};

inline std::filesystem::path TestFolder(const std::string& Name) {
  auto P = std::filesystem::temp_directory_path() /
           ("vorna-sampler-" + Name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            std::to_string(::getpid()));
  std::filesystem::remove_all(P);
  std::filesystem::create_directories(P);
  return P;
}
