// The user's background picture for the rack window and its three display
// options, kept in "Config/envImages.env" (259 bytes: the file name as a
// 256-byte short string, then the Tile, Stretch and AllForms bytes).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"

constexpr size_t kImagesSettingsSize = 259;

// Makes the picture object the settings load into (the ui installs one
// that decodes through its picture classes); without one no picture is
// decoded and only the settings are kept.
using TPictureFactory = std::function<std::unique_ptr<TStreamPicture>()>;
void SetAudioImagesPictureFactory(TPictureFactory Factory);

class TAudioImages {
 public:
  TAudioImages();
  virtual ~TAudioImages();

  ShortString FileName;  // at most 255 characters; empty: no picture
  Byte Tile = 1;
  Byte Stretch = 0;
  Byte AllForms = 0;
  // The loaded picture (nullptr without a picture factory).
  std::unique_ptr<TStreamPicture> Picture;
  bool PictureLoaded() const { return FLoaded; }

  void Reload() { LoadSettings(); }
  // Reads the settings file (the built-in settings when it is missing or
  // shorter than 259 bytes), then loads the picture it names; a picture
  // file that is missing or cannot be decoded clears the name and puts
  // the options back to Tile 1, Stretch 0, AllForms 0.
  void LoadSettings();
  // Writes the 259 bytes through a temporary file.
  bool SaveSettings() const;

  static std::string SettingsFileName();
  static std::string DefaultPictureFileName();

 private:
  void SetBuiltIn();
  bool FLoaded = false;
};
