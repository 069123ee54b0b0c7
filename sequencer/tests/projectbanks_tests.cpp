// The sampler's part of a project: a ".cmw" carries its banks whole and
// restores them into their slots; a ".cmc" reloads them from their files.
#include <gtest/gtest.h>

#include "sampler/files/bankfile.h"
#include "sampler/model/sampler.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/tests/songtestutil.h"

namespace {

std::unique_ptr<TSamplerSample> Sample(const std::string& Name, Integer Frames) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->Count = Frames;
  S->Data.assign(static_cast<size_t>(Frames) + kSampleDataPadValues, 0);
  for (Integer I = 0; I < Frames; ++I) S->Data[size_t(I)] = static_cast<SmallInt>(I * 3);
  return S;
}

}  // namespace

TEST(ProjectBanks, ACmwCarriesItsBanksAndACmcReloadsThemFromTheirFiles) {
  TempHome home;
  SetErrorMessageHandler([](const std::string&) {});
  TSampler sampler;
  TSequencer song;
  song.SetSampler(&sampler);
  song.NewSong();
  ASSERT_TRUE(sampler.NewBank(0));
  const Word id = sampler.AddSample(0, Sample("kick", 500))->Id;
  sampler.AddInstrument(0, 4);
  TSamplerZone z = MakeDefaultZone();
  z.SampleId = id;
  sampler.AddZone(0, 4, z);
  ASSERT_TRUE(sampler.NewBank(6));
  sampler.AddSample(6, Sample("snare", 40));
  // The bank of slot 6 lives in a file for the ".cmc".
  const std::string bankPath = (home.Dir() / "snare.wbf").string();
  {
    // WriteBank goes to a stream and is given no file name, so the path is set on the bank by hand
    // once the image is on disk.
    TMemoryStream image;
    ASSERT_TRUE(WriteBank(sampler, image, 6));
    ASSERT_TRUE(image.SaveToFile(bankPath));
    sampler.BankAt(6)->Path = bankPath;
  }

  std::string error;
  const std::string cmw = (home.Dir() / "song.cmw").string();
  ASSERT_TRUE(song.SaveToFile(cmw, true, &error)) << error;
  TSampler back;
  // A bank the project lacks, put in before loading: it has to be gone afterwards, which shows
  // that a load replaces the sampler's banks and does not merge into them.
  ASSERT_TRUE(back.NewBank(50));
  TSequencer other;
  other.SetSampler(&back);
  ASSERT_TRUE(other.LoadFromFile(cmw, &error)) << error;
  EXPECT_EQ(back.BankAt(50), nullptr);
  ASSERT_NE(back.BankAt(0), nullptr);
  ASSERT_NE(back.BankAt(6), nullptr);
  EXPECT_EQ(back.BankAt(0)->Samples[0]->Data, sampler.BankAt(0)->Samples[0]->Data);
  const TSamplerInstrument* instr = back.InstrumentAt(0, 4);
  ASSERT_NE(instr, nullptr);
  ASSERT_EQ(instr->Zones.size(), 1u);
  // Compares addresses: the zone's sample ID must be resolved to the sample object inside the
  // loading sampler.
  EXPECT_EQ(instr->Zones[0]->SampleRef, back.BankAt(0)->Samples[0].get());
  // The embedded bank's path is its bare name inside the bank folder.
  EXPECT_EQ(back.BankAt(6)->Path.substr(back.BankAt(6)->Path.size() - 9), "snare.wbf");
  EXPECT_NE(back.BankAt(6)->Path, bankPath);

  // Bank 0 was given no file here, and a ".cmc" finds its banks by path, so only slot 6 is left
  // for this half.
  sampler.FreeBank(0);
  const std::string cmc = (home.Dir() / "song.cmc").string();
  ASSERT_TRUE(song.SaveToFile(cmc, true, &error)) << error;
  TSampler fromFiles;
  TSequencer third;
  third.SetSampler(&fromFiles);
  ASSERT_TRUE(third.LoadFromFile(cmc, &error)) << error;
  ASSERT_NE(fromFiles.BankAt(6), nullptr);
  EXPECT_EQ(fromFiles.BankAt(6)->Path, bankPath);
  EXPECT_EQ(fromFiles.BankAt(6)->Samples[0]->Name.Str(), "snare");
  SetErrorMessageHandler({});
}
