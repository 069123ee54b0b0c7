// Exports a song offline to a 16-bit stereo WAV in Dir and gives back its
// left channel, as the instrument tests that play songs through cards read
// their results.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sequencer/export/audioexport.h"
#include "sequencer/song/sequencer.h"

inline std::vector<Single> ExportLeft16(TSequencer& Song, const std::filesystem::path& Dir, Integer LastTick) {
  TExportRequest R;
  R.FileName = (Dir / "song.wav").string();
  R.Format = MakePCMExportFormat(2, 44100, 16);
  R.FirstTick = 0;
  R.LastTick = LastTick;
  std::string Error;
  EXPECT_TRUE(Song.ExportToAudio(R, [](const TExportProgress&) { return true; }, &Error)) << Error;
  std::ifstream F(R.FileName, std::ios::binary);
  std::vector<char> Bytes((std::istreambuf_iterator<char>(F)), {});
  std::vector<Single> Left;
  for (size_t I = 44; I + 3 < Bytes.size(); I += 4)
    Left.push_back(static_cast<int16_t>(static_cast<uint8_t>(Bytes[I]) | (static_cast<uint8_t>(Bytes[I + 1]) << 8)));
  return Left;
}
