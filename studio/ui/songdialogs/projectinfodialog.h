// The "Project Information" dialog: the song's name, version and author
// texts, its free text and statistics of the song.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"
#include "studio/ui/songdialogs/songdialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TSequencer;

// The comma text of lines (quoted where a line holds a blank, a comma or a
// quote) and the lines read back from one.
std::string LinesToCommaText(const std::vector<std::string>& Lines);
std::vector<std::string> CommaTextToLines(const std::string& Text);
// A stored time in days since 30 Dec 1899 as date and time text.
std::string DaysToDateTimeText(Double Days);

class TAForm_ProjectInfo : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_ProjectInfo(QWidget* Parent = nullptr);
  void ShowInfo(TSequencer* Sequencer);
  void StoreInfo(TSequencer* Sequencer) const;

  QTabWidget* PageControl1;
  QLineEdit* edtSongName;
  QLineEdit* edtVersion;
  QLabel* lblTracks;
  QLabel* lblEvents;
  QLabel* lblTempoEvents;
  QLabel* lblSoundFonts;
  QLabel* lblMeterKeys;
  QLabel* lblMarkers;
  QLabel* lblCreated;
  QLabel* lblModified;
  QLabel* lblEditingTime;
  QLineEdit* edtAuthor;
  QLineEdit* edtEmail;
  QLineEdit* edtWebsite;
  QLineEdit* edtPhone1;
  QLineEdit* edtFax;
  QLineEdit* edtStreet;
  QLineEdit* edtSuburb;
  QLineEdit* edtCity;
  QComboBox* edtCountry;
  QLineEdit* edtPostalCode;
  QPushButton* btnSetDefault;
  QPushButton* btnLoadDefault;
  QPushButton* btnMail;
  QPushButton* btnBrowse;
  QPlainTextEdit* moInfo;
  QPushButton* btnOpenText;
  QPushButton* btnSaveText;

 private:
  void OpenTextClick();
  void SaveTextClick();
  TSequencer* FSequencer = nullptr;
};

// Mail and web addresses go through these (the main window's own); the
// program sets them, tests replace them.
extern std::function<bool(const std::string& Address)> ProjectInfoMailTo;
extern std::function<bool(const std::string& Address)> ProjectInfoWebAddress;

// Shows the song's information; OK stores it, marks the song modified and
// answers true.
bool ProjectInfoDialog(TSequencer* Sequencer, QWidget* Parent = nullptr);
