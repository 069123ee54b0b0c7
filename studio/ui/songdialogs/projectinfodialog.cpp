/*
 * Shows a song's texts and statistics in a dialog of three pages and converts the song's free text
 * to and from comma text. ProjectInfoDialog drives it: ShowInfo copies the song into the widgets,
 * the dialog runs, and on OK StoreInfo copies the texts back and the song is marked modified. Both
 * use the same text indexes, and the memo comes in through CommaTextToLines and goes out through
 * LinesToCommaText, so a change to one side needs the same change to the other. ShowInfo also
 * keeps the sequencer for the two default buttons, which act on it at once.
 */
#include "studio/ui/songdialogs/projectinfodialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/project/soundfonts.h"
#include "sequencer/song/sequencer.h"

// Both are empty until somebody sets them, so the buttons test them before the call; the answer is
// not used here.
std::function<bool(const std::string& Address)> ProjectInfoMailTo;
std::function<bool(const std::string& Address)> ProjectInfoWebAddress;

namespace {

// Suggestions only: the box is editable and the song keeps the country as text, not as an index,
// so entries can be added or reordered without touching stored songs.
const char* const kCountries[] = {"Australia", "Argentina", "Brazil", "Britain", "Canada", "Chile",
                                  "China", "Japan", "Mauritius", "New Zealand", "Peru", "Phillipines",
                                  "Scotland", "Singapore", "South Africa", "Taiwan", "Thailand", "Tunisia",
                                  "Turkey", "United Kingdom", "Uruguay", "USA"};

// Song texts of the edits, by index.
enum : size_t {
  // The values count up from 0 to 11 and index TSongInfo directly. Inserting a name in the middle
  // would shift the later texts into the wrong fields; the order of the edits on the pages plays
  // no part.
  kSongName = 0, kVersion, kAuthor, kStreet, kSuburb, kCity, kCountry, kPostalCode, kPhone, kFax, kEmail, kWebsite
};

}  // namespace

// Joins the lines with commas and quotes those that could not be read back bare. The lines a, b c
// and an empty one become a,"b c","".
std::string LinesToCommaText(const std::vector<std::string>& Lines) {
  std::string Out;
  for (size_t I = 0; I < Lines.size(); ++I) {
    if (I) Out += ',';
    const std::string& L = Lines[I];
    // An empty line is quoted too: a single empty line gives "" and reads back as one line, where
    // an empty text would read back as none.
    bool Quote = L.empty();
    // Taken as unsigned so that bytes from 128 up do not turn negative and count as blanks. Tabs
    // and other control characters do count, because the reader stops a bare item at them.
    for (unsigned char C : L) Quote = Quote || C <= ' ' || C == ',' || C == '"';
    if (!Quote) {
      Out += L;
      continue;
    }
    Out += '"';
    for (char C : L) {
      // A quote inside a quoted line is doubled, so that the reader can tell it from the closing
      // one.
      if (C == '"') Out += '"';
      Out += C;
    }
    Out += '"';
  }
  return Out;
}

// Reads one item per turn, then skips blanks and at most one comma. So a,,b gives three items with
// an empty one in the middle, and an empty or blank text gives none. Each turn takes at least a
// character or a comma, which is what ends the loop.
std::vector<std::string> CommaTextToLines(const std::string& Text) {
  // Unquoted blanks separate items as commas do; a quoted item keeps them.
  std::vector<std::string> Lines;
  size_t I = 0;
  const size_t N = Text.size();
  auto SkipBlanks = [&] {
    while (I < N && static_cast<unsigned char>(Text[I]) <= ' ') ++I;
  };
  SkipBlanks();
  while (I < N) {
    std::string Item;
    // A quoted item runs to its closing quote, or to the end of the text when there is none;
    // commas and blanks inside it belong to the item.
    if (Text[I] == '"') {
      ++I;
      while (I < N) {
        if (Text[I] == '"') {
          // Two quotes in a row stand for one quote in the item; a single one closes it.
          if (I + 1 < N && Text[I + 1] == '"') {
            Item += '"';
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Item += Text[I++];
      }
    } else {
      while (I < N && Text[I] != ',' && static_cast<unsigned char>(Text[I]) > ' ') Item += Text[I++];
    }
    Lines.push_back(Item);
    SkipBlanks();
    if (I < N && Text[I] == ',') {
      ++I;
      SkipBlanks();
      // A comma with nothing but blanks after it still announces an item, so "a," gives a and an
      // empty one. The loop would end here without adding it.
      if (I >= N) Lines.emplace_back();
    }
  }
  return Lines;
}

std::string DaysToDateTimeText(Double Days) {
  const QDateTime Base(QDate(1899, 12, 30), QTime(0, 0));
  // Rounded to whole milliseconds, because a day fraction seldom holds a second exactly and
  // cutting it off could show the second before. Half a day is 43,200,000 ms.
  const QDateTime T = Base.addMSecs(qint64(std::llround(Days * 86400000.0)));
  return T.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toStdString();
}

// Builds the three pages, connects the buttons and lays out the dialog. No song data is read here;
// ShowInfo fills the widgets.
TAForm_ProjectInfo::TAForm_ProjectInfo(QWidget* Parent)
    : TSongDialog("AForm_ProjectInfo", "Project Information", 1013, Parent) {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  auto Edit = [](QWidget* Page, const char* Name) {
    auto* E = new QLineEdit(Page);
    E->setObjectName(Name);
    E->setMaxLength(255);
    return E;
  };
  auto Label = [](QWidget* Page, const char* Name) {
    auto* L = new QLabel(Page);
    L->setObjectName(Name);
    return L;
  };
  auto Button = [this](QWidget* Page, const char* Name, const char* Caption) {
    auto* B = new QPushButton(QString::fromLatin1(Caption), Page);
    B->setObjectName(Name);
    return B;
  };

  // Each page is made without a parent and gets one when addTab takes it over.
  auto* Song = new QWidget;
  Song->setObjectName("tsSong");
  edtSongName = Edit(Song, "edtSongName");
  edtVersion = Edit(Song, "edtVersion");
  auto* SongForm = new QFormLayout(Song);
  SongForm->addRow(QStringLiteral("Project Name"), edtSongName);
  SongForm->addRow(QStringLiteral("Version"), edtVersion);
  // Creates the labels in the order they are shown, one below the other; the object names follow
  // after the loop.
  for (QLabel** L : {&lblTracks, &lblEvents, &lblTempoEvents, &lblSoundFonts, &lblMeterKeys, &lblMarkers,
                     &lblCreated, &lblModified, &lblEditingTime}) {
    *L = Label(Song, "");
    SongForm->addRow(*L);
  }
  lblTracks->setObjectName("lblTracks");
  lblEvents->setObjectName("lblEvents");
  lblTempoEvents->setObjectName("lblTempoEvents");
  lblSoundFonts->setObjectName("lblSoundFonts");
  lblMeterKeys->setObjectName("lblMeterKeys");
  lblMarkers->setObjectName("lblMarkers");
  lblCreated->setObjectName("lblCreated");
  lblModified->setObjectName("lblModified");
  lblEditingTime->setObjectName("lblEditingTime");
  PageControl1->addTab(Song, QStringLiteral("Song"));

  auto* Author = new QWidget;
  Author->setObjectName("tsAuthor");
  edtAuthor = Edit(Author, "edtAuthor");
  edtEmail = Edit(Author, "edtEmail");
  edtWebsite = Edit(Author, "edtWebsite");
  edtPhone1 = Edit(Author, "edtPhone1");
  edtFax = Edit(Author, "edtFax");
  edtStreet = Edit(Author, "edtStreet");
  edtSuburb = Edit(Author, "edtSuburb");
  edtCity = Edit(Author, "edtCity");
  edtCountry = new QComboBox(Author);
  edtCountry->setObjectName("edtCountry");
  // Editable, so that a country outside the list can be typed and a stored one can be shown.
  edtCountry->setEditable(true);
  for (const char* C : kCountries) edtCountry->addItem(QString::fromLatin1(C));
  edtPostalCode = Edit(Author, "edtPostalCode");
  btnSetDefault = Button(Author, "btnSetDefault", "Set As Default");
  btnLoadDefault = Button(Author, "btnLoadDefault", "Load Default");
  btnMail = Button(Author, "btnMail", "Mail");
  btnBrowse = Button(Author, "btnBrowse", "Browse");
  auto* AuthorGrid = new QGridLayout(Author);
  // One grid row: caption, edit and, where given, a button in the third column.
  auto Row = [AuthorGrid, Author](int R, const char* Caption, QWidget* W, QWidget* Extra = nullptr) {
    AuthorGrid->addWidget(new QLabel(QString::fromLatin1(Caption), Author), R, 0);
    AuthorGrid->addWidget(W, R, 1);
    if (Extra) AuthorGrid->addWidget(Extra, R, 2);
  };
  Row(0, "Author", edtAuthor);
  Row(1, "E:Mail", edtEmail, btnMail);
  Row(2, "Website:", edtWebsite, btnBrowse);
  Row(3, "Telephone", edtPhone1);
  Row(4, "Fax", edtFax);
  Row(5, "Street Address", edtStreet);
  Row(6, "Suburb", edtSuburb);
  Row(7, "City", edtCity);
  Row(8, "Country", edtCountry);
  Row(9, "Postal Code", edtPostalCode);
  auto* Defaults = new QHBoxLayout;
  Defaults->addWidget(btnSetDefault);
  Defaults->addWidget(btnLoadDefault);
  Defaults->addStretch(1);
  // Row 10 lies below the ten edit rows, 0 to 9, and spans their three columns.
  AuthorGrid->addLayout(Defaults, 10, 0, 1, 3);
  PageControl1->addTab(Author, QStringLiteral("Author"));

  auto* Extra = new QWidget;
  Extra->setObjectName("tsExtra");
  moInfo = new QPlainTextEdit(Extra);
  moInfo->setObjectName("moInfo");
  btnOpenText = Button(Extra, "btnOpenText", "Open a text file");
  btnSaveText = Button(Extra, "btnSaveText", "Save this info to text file");
  auto* ExtraBody = new QVBoxLayout(Extra);
  ExtraBody->addWidget(moInfo, 1);
  auto* ExtraRow = new QHBoxLayout;
  ExtraRow->addWidget(btnOpenText);
  ExtraRow->addWidget(btnSaveText);
  ExtraRow->addStretch(1);
  ExtraBody->addLayout(ExtraRow);
  PageControl1->addTab(Extra, QStringLiteral("Extra"));

  connect(btnSetDefault, &QPushButton::clicked, this, [this] {
    // FSequencer is null until ShowInfo has been given a sequencer; until then the click does
    // nothing.
    if (FSequencer) FSequencer->SaveAuthorInfo();
  });
  // The edits stay as they are: OK writes them over what was loaded.
  connect(btnLoadDefault, &QPushButton::clicked, this, [this] {
    if (FSequencer) FSequencer->LoadAuthorInfo();
  });
  connect(btnMail, &QPushButton::clicked, this, [this] {
    if (ProjectInfoMailTo) ProjectInfoMailTo(QStringToAnsi(edtEmail->text()));
  });
  connect(btnBrowse, &QPushButton::clicked, this, [this] {
    // The trimming serves only the test for a blank edit; the address is passed on as typed. The
    // mail button has no such test.
    if (!edtWebsite->text().trimmed().isEmpty() && ProjectInfoWebAddress)
      ProjectInfoWebAddress(QStringToAnsi(edtWebsite->text()));
  });
  connect(btnOpenText, &QPushButton::clicked, this, [this] { OpenTextClick(); });
  connect(btnSaveText, &QPushButton::clicked, this, [this] { SaveTextClick(); });

  auto* Body = new QVBoxLayout(this);
  Body->addWidget(PageControl1, 1);
  AddButtons(Body);
  resize(460, 460);
}

// Copies the song's texts and figures into the widgets and keeps the sequencer for the default
// buttons. With null the widgets stay as they are.
void TAForm_ProjectInfo::ShowInfo(TSequencer* S) {
  FSequencer = S;
  if (!S) return;
  const TSongInfo& T = S->SongInfo();
  auto Put = [&T](QLineEdit* E, size_t I) { E->setText(AnsiToQString(T[I])); };
  Put(edtSongName, kSongName);
  Put(edtVersion, kVersion);
  Put(edtAuthor, kAuthor);
  Put(edtStreet, kStreet);
  Put(edtSuburb, kSuburb);
  Put(edtCity, kCity);
  // Sets the text rather than choosing an entry, so a country missing from the list shows as well.
  edtCountry->setCurrentText(AnsiToQString(T[kCountry]));
  Put(edtPostalCode, kPostalCode);
  Put(edtPhone1, kPhone);
  Put(edtFax, kFax);
  Put(edtEmail, kEmail);
  Put(edtWebsite, kWebsite);
  QStringList Lines;
  // Each item of the stored comma text becomes one line of the memo, the reverse of what StoreInfo
  // does.
  for (const std::string& L : CommaTextToLines(CharArrayToString(S->SongData()))) Lines << AnsiToQString(L);
  moInfo->setPlainText(S->SongData().empty() ? QString() : Lines.join('\n'));

  const Integer Events = S->EventCount();
  lblTracks->setText(QString("Number of Tracks = %1").arg(S->Tracks()->Count()));
  // Counts 40 bytes an event, so 1,000 events show 40,000 bytes. The count is widened before the
  // multiplication so that a large song cannot overflow Integer.
  lblEvents->setText(QString("Number Of Events = %1 : %2 bytes (Excluding text data)").arg(Events).arg(qint64(Events) * 40));
  lblTempoEvents->setText(QString("Number Of Tempo Events = %1").arg(S->TempoList()->Count()));
  // The sound fonts may be null and then count as 0 banks; the other lists are used without a test
  // and must exist.
  lblSoundFonts->setText(QString("Number of Soundfont banks = %1").arg(S->SoundFonts() ? S->SoundFonts()->BankCount() : 0));
  lblMeterKeys->setText(QString("Number of meter/keys = %1").arg(S->MeterKeys()->Count()));
  lblMarkers->setText(QString("Number of markers = %1").arg(S->Markers()->Count()));
  lblCreated->setText(QString("Date Created : ") + QString::fromStdString(DaysToDateTimeText(S->CreationTime())));
  lblModified->setText(QString("Last Modified : ") + QString::fromStdString(DaysToDateTimeText(S->SavedTime())));
  // The editing time is held in days. It is rounded to seconds once and then split, so the three
  // parts agree: 3725 seconds show as 1 hour, 2 minutes and 5 seconds.
  const long long Seconds = std::llround(S->EditingTime() * 86400.0);
  lblEditingTime->setText(QString("Editing Time : %1 hours : %2 minutes : %3 seconds")
                              .arg(Seconds / 3600)
                              .arg((Seconds / 60) % 60)
                              .arg(Seconds % 60));
}

// Writes the edits straight into the song's texts. It does not mark the song modified;
// ProjectInfoDialog does that.
void TAForm_ProjectInfo::StoreInfo(TSequencer* S) const {
  if (!S) return;
  TSongInfo& T = S->SongInfo();
  // Cut after the conversion, since the limit applies to the stored text. The country box has no
  // length limit of its own, so this is what bounds it.
  auto Get = [&T](const QString& Text, size_t I) { T[I] = QStringToAnsi(Text).substr(0, kShortStringMax); };
  Get(edtSongName->text(), kSongName);
  Get(edtVersion->text(), kVersion);
  Get(edtAuthor->text(), kAuthor);
  Get(edtStreet->text(), kStreet);
  Get(edtSuburb->text(), kSuburb);
  Get(edtCity->text(), kCity);
  Get(edtCountry->currentText(), kCountry);
  Get(edtPostalCode->text(), kPostalCode);
  Get(edtPhone1->text(), kPhone);
  Get(edtFax->text(), kFax);
  Get(edtEmail->text(), kEmail);
  Get(edtWebsite->text(), kWebsite);
  const QString Memo = moInfo->toPlainText();
  if (Memo.isEmpty()) return;
  std::vector<std::string> Lines;
  for (const QString& L : Memo.split('\n')) Lines.push_back(QStringToAnsi(L));
  // A memo of the two lines a b and c is stored as "a b",c.
  const std::string Text = LinesToCommaText(Lines);
  S->SongData().assign(Text.begin(), Text.end());
}

// Replaces the memo with a text file's content, asking first when there is text to lose. A
// refusal, a cancelled file choice or a file that does not open leaves the memo alone, and the
// song changes only with OK.
void TAForm_ProjectInfo::OpenTextClick() {
  if (!moInfo->toPlainText().isEmpty() && !ShowConfirmation("This will clear the current text . Continue ?")) return;
  const std::string Name = AskSongFile(false, "Open Info Text", "Text Files (*.txt);;Other Files (*.*)", "");
  if (Name.empty()) return;
  QFile F(AnsiToQString(Name));
  if (!F.open(QIODevice::ReadOnly)) {
    ShowErrorMessage("Cannot open " + Name);
    return;
  }
  moInfo->setPlainText(QString::fromLocal8Bit(F.readAll()));
}

// Writes the memo as plain lines, not as the comma text kept in the song.
void TAForm_ProjectInfo::SaveTextClick() {
  const std::string Name = AskSongFile(true, "Save Info Text", "Text Files (*.txt)", "");
  if (Name.empty()) return;
  std::string Text = QStringToAnsi(moInfo->toPlainText());
  TSafeFileStream F(Name);
  // The order matters: Commit is reached only when the stream is open and the write has succeeded.
  // A failure of any of the three gives the same message.
  if (!F.IsOpen() || !StreamWriteBytes(F, Text.data(), Text.size()) || !F.Commit())
    ShowErrorMessage("Cannot write " + Name);
}

// Answers false without showing anything when there is no sequencer. Cancel leaves before
// StoreInfo, so neither the edits nor the modified mark reach the song.
bool ProjectInfoDialog(TSequencer* Sequencer, QWidget* Parent) {
  if (!Sequencer) return false;
  TAForm_ProjectInfo Form(Parent);
  Form.ShowInfo(Sequencer);
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  Form.StoreInfo(Sequencer);
  // Set on every OK, even when no text was changed, as nothing compares the old texts with the
  // new.
  Sequencer->SetModified(true);
  return true;
}
