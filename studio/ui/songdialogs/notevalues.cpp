/*
 * Edits the values of one event in a modal form and writes them back only after OK. ShowEvent
 * loads the fields, and the chosen file's key is held in the form until StoreEvent copies
 * everything out. The file group works only for audio tracks; its key comes from an installed
 * chooser or, without one, from a built-in list. The duration can also be taken from the chosen
 * file's length at the shown time.
 */
#include "studio/ui/songdialogs/notevalues.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/ui/qnforms.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/timeedit.h"

namespace {

// A static inside the function is built on first use, so a chooser can be installed from any
// start-up code. While it is empty, Select File uses ListChooser.
TSelectAudioFile& Selector() {
  static TSelectAudioFile S;
  return S;
}

// Keys runs parallel to Items, so the position of the chosen text finds its key. Putting the key
// in front keeps entries with equal file names apart. Key is left alone when the list is empty or
// the user cancels.
bool ListChooser(TAudioFilesList* Files, Integer& Key) {
  QStringList Items;
  std::vector<Integer> Keys;
  for (Integer i = 0; i < Files->Count(); ++i) {
    const TAudioFileItem* E = Files->GetItem(i);
    Keys.push_back(E->Key);
    Items << AnsiToQString(std::to_string(E->Key) + " - " + E->FileName());
  }
  if (Items.isEmpty()) return false;
  bool Ok = false;
  QString Got = QInputDialog::getItem(QApplication::activeWindow(), QStringLiteral("Select File"),
                                      QStringLiteral("Audio file"), Items, 0, false, &Ok);
  if (!Ok) return false;
  Key = Keys[size_t(Items.indexOf(Got))];
  return true;
}

QSpinBox* Spin(QWidget* Parent, const char* Name, int Min, int Max) {
  auto* S = new QSpinBox(Parent);
  S->setObjectName(Name);
  S->setRange(Min, Max);
  return S;
}

}  // namespace

// Passing an empty function brings the built-in list back.
void SetSelectAudioFile(TSelectAudioFile Select) { Selector() = std::move(Select); }

TAForm_NoteValues::TAForm_NoteValues(QWidget* Parent) : TSongDialog("AForm_NoteValues", "Note Values", 0, Parent) {
  teTime = new TTimeEdit(this);
  teTime->setObjectName("teTime");
  teTime->SetTimeEditType(tetNormal);
  sePitch = Spin(this, "sePitch", -24, 127);
  seVelocity = Spin(this, "seVelocity", 0, 127);
  seDuration = Spin(this, "seDuration", 0, 0x7FFFFFFF);
  seChannel = Spin(this, "seChannel", 1, 16);
  gbFile = new QGroupBox(QStringLiteral("File"), this);
  gbFile->setObjectName("gbFile");
  lblFilename = new QLabel(gbFile);
  lblFilename->setObjectName("lblFilename");
  lblCaption = new QLabel(gbFile);
  lblCaption->setObjectName("lblCaption");
  btnSelectFile = new QPushButton(QStringLiteral("Select File"), gbFile);
  btnSelectFile->setObjectName("btnSelectFile");
  btnSetDuration = new QPushButton(QStringLiteral("Set Duration"), gbFile);
  btnSetDuration->setObjectName("btnSetDuration");
  auto* FileForm = new QFormLayout(gbFile);
  FileForm->addRow(QStringLiteral("Filename"), lblFilename);
  FileForm->addRow(QStringLiteral("Caption"), lblCaption);
  FileForm->addRow(btnSelectFile, btnSetDuration);
  connect(btnSelectFile, &QPushButton::clicked, this, [this] {
    TAudioFilesList* Files = FTrack ? FTrack->Owner()->Sequencer()->AudioFiles() : nullptr;
    if (!Files) return;
    // The chooser starts from the current key and works on a local copy, so FAudioKey changes only
    // when it answers true.
    Integer Key = FAudioKey;
    if ((Selector() ? Selector()(Files, Key) : ListChooser(Files, Key))) {
      FAudioKey = Key;
      ShowFile();
    }
  });
  connect(btnSetDuration, &QPushButton::clicked, this, [this] {
    TAudioFilesList* Files = FTrack ? FTrack->Owner()->Sequencer()->AudioFiles() : nullptr;
    // A key without an entry leaves the duration as it is. The length is computed from the tick
    // now in the time box, so changing the time afterwards does not update it.
    if (const TAudioFileItem* E = Files ? Files->FindEntry(FAudioKey) : nullptr)
      seDuration->setValue(E->LengthInTicks(teTime->GetTicks()));
  });
  auto* Body = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  Form->addRow(QStringLiteral("Time"), teTime);
  Form->addRow(QStringLiteral("Pitch"), sePitch);
  Form->addRow(QStringLiteral("Velocity"), seVelocity);
  Form->addRow(QStringLiteral("Duration"), seDuration);
  Form->addRow(QStringLiteral("Channel"), seChannel);
  Body->addLayout(Form);
  Body->addWidget(gbFile);
  AddButtons(Body);
}

void TAForm_NoteValues::ShowEvent(TSequencerTrack* Track, const TEventRecord& Event) {
  FTrack = Track;
  FAudioKey = Event.AudioKey;
  TSequencer* Song = Track && Track->Owner() ? Track->Owner()->Sequencer() : nullptr;
  teTime->SetSequencer(Song);
  teTime->SetTime(Event.Time);
  sePitch->setValue(Event.Data1);
  seVelocity->setValue(Event.Data2);
  seDuration->setValue(Event.Duration);
  seChannel->setValue(Event.Channel);
  // Must be set before ShowFile, which reads the group's enabled state.
  gbFile->setEnabled(Track && Track->IsAudioTrack());
  ShowFile();
}

void TAForm_NoteValues::ShowFile() {
  // The group is enabled only for an existing audio track, so this test also guards the use of
  // FTrack below.
  if (!gbFile->isEnabled()) {
    lblFilename->setText(QStringLiteral("..."));
    lblCaption->setText(QStringLiteral("..."));
    return;
  }
  const TAudioFileItem* E = FTrack->Owner()->Sequencer()->AudioFiles()->FindEntry(FAudioKey);
  // A key that is no longer in the repository is shown as such but kept, and StoreEvent writes it
  // back unchanged.
  lblFilename->setText(E ? AnsiToQString(E->FileName()) : QStringLiteral("???"));
  lblCaption->setText(E ? AnsiToQString(E->Caption) : QStringLiteral("No file in repository"));
}

// Fields of the event that the form does not show are left untouched.
void TAForm_NoteValues::StoreEvent(TEventRecord& Event) const {
  Event.Time = teTime->GetTicks();
  Event.Data1 = sePitch->value();
  Event.Data2 = seVelocity->value();
  Event.Duration = seDuration->value();
  Event.Channel = SmallInt(seChannel->value());
  Event.AudioKey = FAudioKey;
}

// On cancel the event keeps its values. The spin boxes clamp what they are given, so OK can alter
// a value nobody touched: a velocity of 200 is shown and stored as 127.
bool EditNoteValues(TSequencerTrack* Track, TEventRecord& Event) {
  TAForm_NoteValues Form(QApplication::activeWindow());
  Form.ShowEvent(Track, Event);
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  Form.StoreEvent(Event);
  return true;
}
