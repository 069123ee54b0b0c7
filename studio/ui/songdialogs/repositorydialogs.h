// The song's SoundFont slots ("SoundFont Banks") and its audio repository
// ("Audio File Repository" with its picker and entry editor): the WAV
// files that the notes of audio tracks name by key.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>

#include "sequencer/project/soundfonts.h"
#include "sequencer/song/audiorepository.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

extern const char* const kAudioFilesAboutText;
extern const char* const kNoAudioFileText;
constexpr Integer kRepositoryKeys = 16384;

class TAForm_SoundFonts : public QWidget {
  Q_OBJECT
 public:
  // Changed runs after every change of the slots (the song is modified).
  TAForm_SoundFonts(TSoundFonts* Fonts, std::function<void()> Changed, QWidget* Parent = nullptr);
  ~TAForm_SoundFonts() override;
  void RefreshSlots();
  // The slot of the current row, -1 when none.
  Integer CurrentSlot() const;

  QTableWidget* sgFonts;
  QPushButton* btnAssign;
  QPushButton* btnClear;
  QPushButton* btnDelAll;
  QPushButton* btnSetDefault;
  QPushButton* btnLoadDefault;
  QComboBox* cmbxPresets;

 private:
  void Initialize();
  void WriteLayout() const;
  TSoundFonts* FFonts;
  std::function<void()> FChanged;
  std::unique_ptr<TSoundFontPresetFile> FPresets;
  std::string FFolder;
};

// Opens the slots' window (one per song; shown again when it exists).
TAForm_SoundFonts* ShowSoundFontsEditor(TSoundFonts* Fonts, std::function<void()> Changed, QWidget* Parent);

class TAForm_AudioFiles : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_AudioFiles(TAudioFilesList* Repository, QWidget* Parent = nullptr);
  ~TAForm_AudioFiles() override;
  // The visible rows again (row r is key r).
  void FillGrid();
  void ShowFileFormat();
  Integer CurrentKey() const;
  // The menu commands, for the menus and for tests.
  void SetFileClick();
  void ClearFilesClick();
  void EditFileClick();
  // "Edit File/s": the files of the selected rows to the wave editor.
  void EditFilesClick();
  void ImportClick();
  void ExportClick();
  void ClearClick();
  bool Changed() const { return FChanged; }

  QTableWidget* sgFiles;
  QLabel* lblSampleRate;
  QLabel* lblChannels;
  QLabel* lblBits;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnHelp;

 protected:
  void showEvent(QShowEvent* Event) override;
  void reject() override;

 private:
  TAudioFilesList* FRepository;
  std::unique_ptr<TAudioFilesList> FCopy;
  bool FChanged = false;
};

class TAForm_SelAudioFile : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_SelAudioFile(const TAudioFilesList* Repository, QWidget* Parent = nullptr);
  Integer Result() const { return FResult; }
  QListWidget* lbFiles;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 private:
  std::vector<Integer> FKeys;
  Integer FResult = -1;
};

class TAForm_EditAudioFile : public QDialog {
  Q_OBJECT
 public:
  TAForm_EditAudioFile(TAudioFilesList* Repository, Integer Key, QWidget* Parent = nullptr);
  void ShowEntry(Integer Key);
  Integer Key() const { return FKey; }

  QSpinBox* aeTune;
  QSpinBox* aeFine;
  QSpinBox* aeStartOffset;
  QSpinBox* aeEndOffset;
  QLineEdit* edtCaption;
  QLabel* lblFilename;
  QPushButton* btnChange;
  QPushButton* btnEdit;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 private:
  void Store();
  TAudioFilesList* FRepository;
  Integer FKey;
};

// A WAV file into the repository under Key; a file that is not a readable
// WAV file is reported and changes nothing.
bool AddRepositoryFile(TAudioFilesList& Repository, Integer Key, const std::string& FileName);
// The repository window; true when OK kept a change.
bool ExecuteAudioFilesDialog(TAudioFilesList* Repository);
// The entry picker: the chosen key, -1 on Cancel.
Integer SelectAudioFileDialog(const TAudioFilesList* Repository);
bool EditAudioFileDialog(TAudioFilesList* Repository, Integer Key);
