/*
 * Keeps one background picture choice as a fixed 259-byte record: LoadSettings unpacks the record
 * or takes the built-in values, then hands the named file to the picture object for decoding. That
 * object is made once, in the constructor, so a factory has to be installed before a TAudioImages
 * is constructed. SaveSettings packs the public fields as they stand at that moment.
 */
#include "foundation/app/audioimages.h"
#include "foundation/base/hookregistry.h"

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnsystem.h"

namespace {
TPictureFactory gPictureFactory;
}

void SetAudioImagesPictureFactory(TPictureFactory Factory) { gPictureFactory = std::move(Factory); }
VORNA_REGISTER_HOOK("SetAudioImagesPictureFactory", Program, gPictureFactory);

TAudioImages::TAudioImages()
{
  if (gPictureFactory) Picture = gPictureFactory();
}

TAudioImages::~TAudioImages() = default;

std::string TAudioImages::SettingsFileName() { return SystemDir + "Config/envImages.env"; }

std::string TAudioImages::DefaultPictureFileName()
{
  return ResolvePathNoCase(SystemDir + "MEDIA/IMAGES/BACKGROUND/synthBackground.bmp");
}

void TAudioImages::SetBuiltIn()
{
  FileName = DefaultPictureFileName();
  Tile = 1;
  Stretch = 0;
  AllForms = 0;
}

void TAudioImages::LoadSettings()
{
  TMemoryStream in;
  if (FileExists(SettingsFileName()) && in.LoadFromFile(SettingsFileName()) &&
      in.Data().size() >= kImagesSettingsSize) {
    const std::vector<Byte>& d = in.Data();
    // Byte 0 is the length and the text begins at byte 1, so even a length of 255 ends at byte
    // 255, just before Tile.
    FileName.assign(reinterpret_cast<const char*>(&d[1]), d[0]);
    Tile = d[256];
    Stretch = d[257];
    AllForms = d[258];
  } else {
    SetBuiltIn();
  }

  bool ok = false;
  std::string path = NormalizeSeparators(FileName);
  // The resolved path serves the loading below; FileName keeps the stored text.
  if (!path.empty() && !FileExists(path)) path = ResolvePathNoCase(path);
  if (!path.empty() && FileExists(path)) {
    TMemoryStream pic;
    if (!Picture) {
      ok = true;  // nothing to decode with; the name stands
    } else if (pic.LoadFromFile(path) && Picture->LoadFromBytes(pic.Data(), ExtractFileExt(path))) {
      ok = true;
      FLoaded = true;
    }
  }
  if (!ok) {
    FileName.clear();
    Tile = 1;
    Stretch = 0;
    AllForms = 0;
  }
}

bool TAudioImages::SaveSettings() const
{
  std::vector<Byte> d(kImagesSettingsSize, 0);
  // The length must fit in one byte.
  size_t n = std::min<size_t>(FileName.size(), 255);
  d[0] = static_cast<Byte>(n);
  for (size_t i = 0; i < n; ++i) d[1 + i] = static_cast<Byte>(FileName[i]);
  d[256] = Tile;
  d[257] = Stretch;
  d[258] = AllForms;
  TMemoryStream out(std::move(d));
  return out.SaveToFile(SettingsFileName());
}
